/*
 * Paints the inspector's background, title strip and border, and the badge for the selected track.
 * The badge is drawn from the stored track label, name and type, so a change to them shows only
 * after a repaint.
 */
#include "ui/inspector/FXRackPanel.h"

#include "engine/timeline/TimelineRecords.h"

namespace kst
{

namespace
{
    constexpr int titleStripHeight = 28;

    // Takes a plain int, so a value outside the enum is possible and gets the default colour.
    juce::Colour trackBadgeColour (int type)
    {
        switch (type)
        {
            case (int) TrackType::Audio: return juce::Colour (0xff1e6b54);
            case (int) TrackType::Scene: return juce::Colour (0xff36588f);
            case (int) TrackType::Lyric: return juce::Colour (0xff854d0e);
            default:                     return juce::Colour (0xff7c3aed); // Logo, Media, FX and unknown kinds
        }
    }
}

void FXRackPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1b1f));

    const int stripHeight = juce::jmin (getHeight(), titleStripHeight);
    g.setColour (juce::Colour (0xff232329));
    g.fillRect (0, 0, getWidth(), stripHeight);
    g.setColour (juce::Colour (0xff111114));
    // The line is the strip's own last pixel row, so it stays above the area used for the
    // controls.
    g.fillRect (0, stripHeight - 1, getWidth(), 1);

    g.setColour (juce::Colour (0xffe4e4e7));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("INSPECTOR", 10, 0, getWidth() - 20, stripHeight, juce::Justification::centredLeft, false);

    if (selectedTrackLabel.isNotEmpty())
        paintTrackBadge (g);

    g.setColour (juce::Colour (0xff2a2a32));
    g.drawRect (getLocalBounds(), 1);
}

void FXRackPanel::paintTrackBadge (juce::Graphics& g)
{
    const auto colour = trackBadgeColour (selectedTrackType);
    // Leaves 8 free on the right. In a panel 300 wide the badge spans 190 to 292 and its chip 190
    // to 216.
    const juce::Rectangle<float> badge ((float) (getWidth() - 110), 4.0f, 102.0f, 20.0f);
    const auto chip = badge.withWidth (26.0f);

    g.setColour (colour.withAlpha (0.25f));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (badge, 4.0f, 1.2f);
    g.fillRoundedRectangle (chip, 3.0f);

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (juce::Colours::white);
    g.drawText (selectedTrackLabel, chip, juce::Justification::centred, false);

    g.setColour (juce::Colour (0xfff4f4f5));
    // Trimming 30 skips the chip and a gap of 4; a width of 68 leaves 4 before the badge's right
    // edge. Longer names end in an ellipsis.
    g.drawText (selectedTrackName, badge.withTrimmedLeft (30.0f).withWidth (68.0f), juce::Justification::centredLeft, true);
}

} // namespace kst
