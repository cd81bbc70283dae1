#include "ui/inspector/FXRackPanel.h"

namespace kst
{

namespace
{
    // The painting code has its own constant of the same value; change both together, or the tab
    // buttons no longer start below the painted strip.
    constexpr int titleStripHeight = 28;
    constexpr int tabRowHeight = 24;
    constexpr int tabGap = 3;
    constexpr int labelWidth = 86;
    constexpr int controlRowHeight = 26, controlRowGap = 3;
    // The text and logo tab uses these tighter rows: its nine sliders take 9 * 24 = 216 instead of
    // 9 * 29 = 261.
    constexpr int inspectorRowHeight = 22, inspectorRowGap = 2;

    // A strip of `height` from the top of what is left, or none when less is left: a control is
    // shown whole or not at all, never cut by the panel's lower edge (in the editor's smallest
    // size the last rows of the longer tabs do not fit).
    juce::Rectangle<int> takeStrip (juce::Rectangle<int>& area, int height)
    {
        const auto strip = area.removeFromTop (height);
        return strip.getHeight() == height ? strip : strip.withHeight (0);
    }

    // A strip with a caption on its left and its control in the rest.
    void layoutLabelledStrip (juce::Rectangle<int> strip, juce::Component& label, juce::Component& control)
    {
        label.setBounds (strip.removeFromLeft (labelWidth));
        control.setBounds (strip);
    }
}

void FXRackPanel::resized()
{
    // Every removal below takes at most what is left, so a small panel never gets negative sizes.
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (getHeight(), titleStripHeight));
    area = area.reduced (8, 6);

    auto tabRow = area.removeFromTop (tabRowHeight);
    const int tabWidth = juce::jmax (0, (area.getWidth() - 3 * tabGap) / 4);

    for (auto* button : { &sceneTabButton, &colorTabButton, &textTabButton })
    {
        button->setBounds (tabRow.removeFromLeft (tabWidth));
        tabRow.removeFromLeft (tabGap);
    }

    audioTabButton.setBounds (tabRow);
    area.removeFromTop (8);

    // Only the tab shown is laid out; the hidden widgets keep their last bounds.
    switch (currentTab)
    {
        case 0:
            for (auto* row : allRows)
                if (row->tab == 0)
                    layoutControlRow (area, *row);

            area.removeFromTop (4);
            wireframeToggle.setBounds (takeStrip (area, 22));
            break;

        case 1:
            layoutLabelledStrip (takeStrip (area, controlRowHeight), paletteLabel, paletteBox);
            area.removeFromTop (6);

            for (auto* row : allRows)
                if (row->tab == 1)
                    layoutControlRow (area, *row);
            break;

        case 2:
            layoutTextAndLogoTab (area);
            break;

        case 3:
            for (auto* row : allRows)
                if (row->tab == 3)
                    layoutControlRow (area, *row);
            break;

        default:
            break;
    }
}

void FXRackPanel::layoutTextAndLogoTab (juce::Rectangle<int> area)
{
    overlayLabel.setBounds (takeStrip (area, 14));
    area.removeFromTop (2);
    overlayTextEditor.setBounds (takeStrip (area, 22));
    area.removeFromTop (3);
    layoutLabelledStrip (takeStrip (area, 22), textStyleLabel, textStyleBox);
    area.removeFromTop (3);

    for (auto& row : textRows)
        layoutInspectorRow (area, row);

    area.removeFromTop (4);
    logoFxLabel.setBounds (takeStrip (area, 14));
    area.removeFromTop (2);
    logoFxBox.setBounds (takeStrip (area, 22));
    area.removeFromTop (3);

    auto logoButtons = takeStrip (area, 22);
    loadLogoButton.setBounds (logoButtons.removeFromLeft (juce::jmax (0, (logoButtons.getWidth() - 4) / 2)));
    logoButtons.removeFromLeft (4);
    logoMediaTrackButton.setBounds (logoButtons);
    area.removeFromTop (3);

    auto emblemStrip = takeStrip (area, 22);
    emblemToggle.setBounds (emblemStrip.removeFromLeft (112));
    emblemStrip.removeFromLeft (4);
    centerLogoButton.setBounds (emblemStrip.removeFromLeft (juce::jmax (0, (emblemStrip.getWidth() - 4) / 2)));
    emblemStrip.removeFromLeft (4);
    clearLogoButton.setBounds (emblemStrip);
    area.removeFromTop (4);

    for (auto& row : logoAndAudioRows)
        if (row.tab == 2)
            layoutInspectorRow (area, row);
}

void FXRackPanel::layoutControlRow (juce::Rectangle<int>& area, InspectorRow& row)
{
    layoutLabelledStrip (takeStrip (area, controlRowHeight), row.label, row.slider);
    area.removeFromTop (controlRowGap);
}

void FXRackPanel::layoutInspectorRow (juce::Rectangle<int>& area, InspectorRow& row)
{
    layoutLabelledStrip (takeStrip (area, inspectorRowHeight), row.label, row.slider);
    area.removeFromTop (inspectorRowGap);
}

} // namespace kst
