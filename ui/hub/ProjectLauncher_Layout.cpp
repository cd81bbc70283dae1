// The hub's layout and painting: a veil over the whole editor and the centred panel with its
// header, tab column and footer.
#include "ui/hub/ProjectLauncher.h"

namespace kst
{

namespace
{
    // These sizes count from the panel's top-left corner. resized writes its y offsets as plain
    // numbers, so check them when one of these changes: closeButton ends at 4 + 30 = 34, inside
    // the header's 38, and the footer buttons start at 471, 9 below the footer's top.
    constexpr int headerHeight = 38;
    constexpr int sideColumnWidth = 175;
    constexpr int footerTop = 462;          // from the panel's top
    // 195 leaves 20 pixels to the right of the 175 wide tab column, and 195 + 525 = 720 is the
    // right edge that the hub form's fields must also reach.
    constexpr int contentLeft = 195;        // the content column, from the panel's left
    constexpr int contentWidth = 525;
}

// Places the widgets of every tab in one go, whichever tab is showing. The tabs share the same
// area, so only one tab's widgets may be visible at a time. The form's bounds depend on hubMode,
// so a change of mode needs another call.
void ProjectLauncher::resized()
{
    // Whole-pixel halving: 101 spare pixels give an offset of 50. An editor narrower than the
    // panel gives a negative offset, so the panel runs out over both sides instead of shrinking.
    const int px = (getWidth() - panelWidth) / 2;
    const int py = (getHeight() - panelHeight) / 2;
    const int cx = px + contentLeft;

    closeButton.setBounds (px + 666, py + 4, 68, 30);
    applyButton.setBounds (px + 526, py + 471, 200, 30);
    openFxLabButton.setBounds (px + 361, py + 471, 155, 30);
    footerCloseButton.setBounds (px + 14, py + 471, 100, 30);

    // A step of 38 with a height of 32 leaves 6 pixels between buttons: they start at 50, 88, 126
    // and so on.
    for (int i = 0; i < numTabs; ++i)
        tabButtons[i].setBounds (px + 10, py + 50 + 38 * i, 155, 32);

    // Tab 0: the start page above a compact project form in hub mode, the form alone otherwise.
    startHeader.setBounds (cx, py + 52, contentWidth, 18);

    // The two arrays are paired by index: each button's description must stand at the same
    // position in the second one.
    juce::TextButton* startButtons[] = { &newBlankButton, &openDemoButton, &openSavedButton };
    juce::Label* startInfos[] = { &newBlankInfo, &demoInfo, &openSavedInfo };
    for (int i = 0; i < 3; ++i)
    {
        // Each description touches the button above it. The last pair has its button at 172 and
        // its text from 200 to 216, which leaves 10 pixels before the form at 226.
        startButtons[i]->setBounds (cx, py + 76 + 48 * i, contentWidth, 28);
        startInfos[i]->setBounds (cx, py + 104 + 48 * i, contentWidth, 16);
    }

    if (hubMode)
    {
        titleCaption.setBounds (cx, py + 226, 100, 26);
        // The field starts where its caption ends, 195 + 100 = 295, and 295 + 425 = 720 keeps the
        // common right edge.
        titleEditor.setBounds (px + 295, py + 226, 425, 26);
        resolutionCaption.setBounds (cx, py + 258, 160, 26);
        resolutionBox.setBounds (px + 355, py + 258, 365, 26);
        fpsCaption.setBounds (cx, py + 290, 160, 26);
        fpsBox.setBounds (px + 355, py + 290, 365, 26);
    }
    else
    {
        // Here the form starts at 52, the same place as startHeader, so the start page's widgets
        // must be hidden in this mode.
        titleCaption.setBounds (cx, py + 52, contentWidth, 20);
        titleEditor.setBounds (cx, py + 76, contentWidth, 30);
        resolutionCaption.setBounds (cx, py + 120, contentWidth, 20);
        resolutionBox.setBounds (cx, py + 144, contentWidth, 30);
        fpsCaption.setBounds (cx, py + 188, contentWidth, 20);
        fpsBox.setBounds (cx, py + 212, contentWidth, 30);
    }

    // The hub page's caption column is narrower than its longest captions: they take two lines
    // of their row at their full size.

    // Tab 1: speaker and audio.
    deviceCaption.setBounds (cx, py + 52, contentWidth, 20);
    deviceBox.setBounds (cx, py + 76, contentWidth, 30);
    sampleRateCaption.setBounds (cx, py + 120, contentWidth, 20);
    sampleRateBox.setBounds (cx, py + 144, contentWidth, 30);

    testToneButton.setBounds (cx, py + 192, 210, 32);
    activeOutputLabel.setBounds (cx, py + 238, contentWidth, 22);

    // Tab 2: video and display.
    openGLToggle.setBounds (cx, py + 52, contentWidth, 28);
    hudToggle.setBounds (cx, py + 88, contentWidth, 28);
    vjToggle.setBounds (cx, py + 124, contentWidth, 28);
    maximizeButton.setBounds (cx, py + 170, 260, 32);

    // Tab 3: project state.
    saveStateButton.setBounds (cx, py + 52, 280, 32);
    loadStateButton.setBounds (cx, py + 94, 280, 32);
    resetGridButton.setBounds (cx, py + 144, 280, 32);
    factoryPresetButton.setBounds (cx, py + 186, 280, 32);
}

// Paints from back to front: veil, panel, header, tab column, footer, outline. Later fills cover
// earlier ones, so the order matters.
void ProjectLauncher::paint (juce::Graphics& g)
{
    // The halving is done on integers before the cast, as in resized; halving floats could put the
    // artwork half a pixel away from the widgets.
    const float px = (float) ((getWidth() - panelWidth) / 2);
    const float py = (float) ((getHeight() - panelHeight) / 2);
    const juce::Rectangle<float> panel (px, py, (float) panelWidth, (float) panelHeight);
    const juce::Colour lineColour (0xff111114);
    constexpr float corner = 6.0f;

    // The alpha of 0xd8 is 216 of 255, about 85 percent, so the editor stays faintly visible
    // behind the panel.
    g.fillAll (juce::Colour (0xd80c0c0f));

    g.setColour (juce::Colour (0xff1d1d22));
    g.fillRoundedRectangle (panel, corner);

    const auto header = panel.withHeight ((float) headerHeight);
    g.setColour (juce::Colour (0xff25252c));
    g.fillRoundedRectangle (header, corner);
    g.setColour (lineColour);
    g.fillRect (px, py + (float) headerHeight, (float) panelWidth, 1.0f);

    g.setColour (juce::Colour (0xffe4e4e7));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (hubMode ? "QUORVANE STUDIO // PROJECT HUB" : "PROJECT & SYSTEM SETTINGS",
                header.reduced (16.0f, 0.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff16161a));
    g.fillRect (px, py + (float) headerHeight, (float) sideColumnWidth, (float) (footerTop - headerHeight));
    g.setColour (lineColour);
    g.fillRect (px + (float) sideColumnWidth, py + (float) headerHeight, 1.0f, (float) (footerTop - headerHeight));

    const juce::Rectangle<float> footer (px, py + (float) footerTop, (float) panelWidth, (float) (panelHeight - footerTop));
    g.setColour (juce::Colour (0xff16161a));
    // Rounded with the panel's own radius so that the footer's lower corners do not stick out of
    // the panel.
    g.fillRoundedRectangle (footer, corner);
    g.setColour (lineColour);
    g.fillRect (footer.withHeight (1.0f));

    g.setColour (juce::Colour (0xff34343e));
    // Drawn last so that the header, tab column and footer fills do not cover the outline.
    g.drawRoundedRectangle (panel, corner, 1.0f);
}

} // namespace kst
