/*
 * Switches the panel between its four tabs by showing and hiding widgets that all exist at once.
 * selectTab stores the choice in currentTab, and updateTabVisibility and setSelectedTrack read it
 * from there. Selecting a track also stores its names and type, and may move the panel to a tab
 * that suits that type.
 */
#include "ui/inspector/FXRackPanel.h"

#include "engine/timeline/TimelineRecords.h"

namespace kst
{

namespace
{
    constexpr int sceneTab = 0, colourTab = 1, textTab = 2, audioTab = 3;
}

void FXRackPanel::selectTab (int tab)
{
    currentTab = tab;

    // No notification, so that setting the four states runs none of the buttons' own handlers.
    sceneTabButton.setToggleState (tab == sceneTab, juce::dontSendNotification);
    colorTabButton.setToggleState (tab == colourTab, juce::dontSendNotification);
    textTabButton.setToggleState (tab == textTab, juce::dontSendNotification);
    audioTabButton.setToggleState (tab == audioTab, juce::dontSendNotification);

    // Needs currentTab set above: each widget's visibility is worked out from it.
    updateTabVisibility();
    resized();
    repaint();
}

void FXRackPanel::updateTabVisibility()
{
    for (auto* row : allRows)
    {
        const bool shown = row->tab == currentTab;
        row->label.setVisible (shown);
        row->slider.setVisible (shown);
    }

    wireframeToggle.setVisible (currentTab == sceneTab);

    paletteLabel.setVisible (currentTab == colourTab);
    paletteBox.setVisible (currentTab == colourTab);

    const std::initializer_list<juce::Component*> textTabWidgets {
        &overlayLabel, &overlayTextEditor, &textStyleLabel, &textStyleBox, &logoFxLabel, &logoFxBox,
        &emblemToggle, &centerLogoButton, &loadLogoButton, &logoMediaTrackButton, &clearLogoButton
    };

    for (auto* widget : textTabWidgets)
        widget->setVisible (currentTab == textTab);
}

void FXRackPanel::setSelectedTrackNames (const juce::String& shortLabel, const juce::String& name)
{
    selectedTrackLabel = shortLabel.isNotEmpty() ? shortLabel : juce::String ("V1");
    selectedTrackName = name.isNotEmpty() ? name : juce::String ("Track");
    repaint();
}

void FXRackPanel::setSelectedTrack (int /*index*/, const juce::String& shortLabel, const juce::String& name, int type)
{
    setSelectedTrackNames (shortLabel, name);
    selectedTrackType = type;

    // The tab that fits the track's kind; Media, FX and unknown kinds leave the tab alone.
    int tab = -1;

    // A Scene track keeps the scene or colour tab but leaves text and audio for sceneTab; a Lyric
    // or Logo track already on textTab leaves tab at -1.
    switch (type)
    {
        case (int) TrackType::Audio:  tab = audioTab; break;
        case (int) TrackType::Scene:  if (currentTab == textTab || currentTab == audioTab) tab = sceneTab; break;
        case (int) TrackType::Lyric:
        case (int) TrackType::Logo:   if (currentTab != textTab) tab = textTab; break;
        default: break;
    }

    if (tab >= 0)
        selectTab (tab);
    else
        repaint();
}

} // namespace kst
