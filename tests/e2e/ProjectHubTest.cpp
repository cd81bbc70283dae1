// The project hub in the real standalone program: it covers the editor at start with its
// captions on one line each, and "New Blank Project" hides it and shows the editor.
#include <gtest/gtest.h>

#include "E2ESession.h"

namespace
{
constexpr int startTimeoutMs = 30000;

// The hub's panel, 740 x 510, centred in the 1340 x 840 editor.
constexpr int panelX = (1340 - 740) / 2, panelY = (840 - 510) / 2;
const juce::Point<int> hubHeaderBand { panelX + 700, panelY + 20 };      // 0xff25252c
const juce::Point<int> hubTabColumn { panelX + 80, panelY + 400 };       // 0xff16161a
const juce::Point<int> newBlankButton { panelX + 195 + 262, panelY + 76 + 14 };
const juce::Point<int> editorHeaderBand { 600, 2 };                      // 0xff1e1e24, veiled while the hub shows
const juce::Rectangle<int> hubResolutionCaption { panelX + 195, panelY + 258, 160, 26 };
const juce::Rectangle<int> hubFrameRateCaption { panelX + 195, panelY + 290, 160, 26 };
} // namespace

TEST (ProjectHubProgram, TheHubShowsAtStartAndNewBlankProjectShowsTheEditor)
{
    qve2e::E2ESession s ("hub_new_blank");
    if (! s.startDisplay())
        GTEST_SKIP() << "no display for the program: " << s.problem;

    const int program = s.startProgram();
    const auto window = s.findWindow ("^Quorvane Studio$", startTimeoutMs);
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear; log:\n" << s.programLog (program);
    ASSERT_TRUE (s.activate (window));
    const auto client = s.windowGeometry (window).getPosition();

    auto colourAt = [&] (const juce::Image& shot, juce::Point<int> p) { return qve2e::pixelAt (shot, client.x + p.x, client.y + p.y); };
    juce::Image shot;

    // At start: the panel over a veiled editor.
    const bool hubShown = s.waitFor ([&]
    {
        shot = s.screenshot ("hub_at_start");
        return qve2e::near (colourAt (shot, hubHeaderBand), juce::Colour (0xff25252c))
            && qve2e::near (colourAt (shot, hubTabColumn), juce::Colour (0xff16161a));
    }, 10000);
    ASSERT_TRUE (hubShown) << "hub header " << colourAt (shot, hubHeaderBand).toDisplayString (false)
                           << ", tab column " << colourAt (shot, hubTabColumn).toDisplayString (false);
    EXPECT_FALSE (qve2e::near (colourAt (shot, editorHeaderBand), juce::Colour (0xff1e1e24)))
        << "the editor's header is not behind the veil";

    // The captions beside the resolution and frame-rate boxes each show as one line: the rows
    // of their boxes that hold text pixels span no more than one line of text.
    for (const auto& caption : { hubResolutionCaption, hubFrameRateCaption })
    {
        int firstRow = -1, lastRow = -1;
        for (int y = caption.getY(); y < caption.getBottom(); ++y)
            for (int x = caption.getX(); x < caption.getRight(); ++x)
                if (colourAt (shot, { x, y }).getBrightness() > 0.4f)
                {
                    firstRow = firstRow < 0 ? y : firstRow;
                    lastRow = y;
                    break;
                }

        EXPECT_GE (firstRow, 0) << "no caption text in " << caption.toString();
        EXPECT_LE (lastRow - firstRow + 1, 12) << "the caption in " << caption.toString() << " takes more than one line";
    }

    ASSERT_TRUE (s.click (window, newBlankButton.x, newBlankButton.y));

    // The hub is gone and the editor shows unveiled.
    const bool editorShown = s.waitFor ([&]
    {
        shot = s.screenshot ("after_new_blank");
        return qve2e::near (colourAt (shot, editorHeaderBand), juce::Colour (0xff1e1e24))
            && ! qve2e::near (colourAt (shot, hubHeaderBand), juce::Colour (0xff25252c));
    }, 10000);
    EXPECT_TRUE (editorShown) << "editor header " << colourAt (shot, editorHeaderBand).toDisplayString (false)
                              << ", hub header " << colourAt (shot, hubHeaderBand).toDisplayString (false);

    // A new blank project has nothing to save: the close button ends the program at once.
    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, 20000), 0) << s.programLog (program);
}
