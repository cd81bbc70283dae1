// The project hub in the real standalone program: it covers the editor at start with its
// captions on one line each, and "New Blank Project" hides it and shows the editor.
#include <gtest/gtest.h>

#include "E2ESession.h"

#include <memory>

namespace
{
// The hub's panel, 740 x 510, centred in the 1340 x 840 editor.
constexpr int panelX = (1340 - 740) / 2, panelY = (840 - 510) / 2;
const juce::Point<int> hubHeaderBand { panelX + 700, panelY + 20 };      // 0xff25252c
const juce::Point<int> hubTabColumn { panelX + 80, panelY + 400 };       // 0xff16161a
const juce::Point<int> newBlankButton { panelX + 195 + 262, panelY + 76 + 14 };
const juce::Point<int> editorHeaderBand { 600, 2 };                      // 0xff1e1e24, veiled while the hub shows
const juce::Rectangle<int> hubResolutionCaption { panelX + 195, panelY + 258, 160, 26 };
const juce::Rectangle<int> hubFrameRateCaption { panelX + 195, panelY + 290, 160, 26 };
} // namespace

/** The program on a display of its own (no JACK server), its main window up and active, on the
    hub it starts on. */
class ProjectHubProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = std::make_unique<qve2e::E2ESession> (::testing::UnitTest::GetInstance()->current_test_info()->name());
        QVE2E_START_DISPLAY_OR_SKIP (*session);

        const auto started = session->startProgramWindow();
        program = started.program;
        window = started.window;
        ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << session->programLog (program);
        client = session->windowGeometry (window).getPosition();
    }

    /** Nothing to save: the close button ends the program at once, cleanly. */
    void closeTheProgram()
    {
        ASSERT_TRUE (session->close (window));
        EXPECT_EQ (session->waitForProgramExit (program, qve2e::hangMs), 0) << session->programLog (program);
    }

    std::unique_ptr<qve2e::E2ESession> session;
    int program = -1;
    juce::String window;
    juce::Point<int> client;
};

TEST_F (ProjectHubProgram, TheHubShowsAtStartAndNewBlankProjectShowsTheEditor)
{
    auto& s = *session;
    auto colourAt = [&] (const juce::Image& shot, juce::Point<int> p) { return qve2e::pixelAt (shot, client.x + p.x, client.y + p.y); };
    juce::Image shot;

    // At start: the panel over a veiled editor.
    const bool hubShown = s.waitFor ([&]
    {
        shot = s.screenshot ("hub_at_start");
        return qve2e::near (colourAt (shot, hubHeaderBand), juce::Colour (0xff25252c))
            && qve2e::near (colourAt (shot, hubTabColumn), juce::Colour (0xff16161a));
    }, qve2e::hangMs);
    ASSERT_TRUE (hubShown) << "hub header " << colourAt (shot, hubHeaderBand).toDisplayString (false)
                           << ", tab column " << colourAt (shot, hubTabColumn).toDisplayString (false);
    EXPECT_FALSE (qve2e::near (colourAt (shot, editorHeaderBand), juce::Colour (0xff1e1e24)))
        << "the editor's header is not behind the veil";

    // The captions beside the resolution and frame-rate boxes are too long for one line of
    // their narrow column at their own size (they were squeezed onto one at 7.5 px): each takes
    // two lines within its row, so the rows of its box that hold text pixels span more than one
    // line of text and no more than the row.
    for (const auto& caption : { hubResolutionCaption, hubFrameRateCaption })
    {
        const auto rows = qve2e::rowsWith (shot, caption + client, [] (juce::Colour c) { return c.getBrightness() > 0.4f; });
        EXPECT_GE (rows.first, 0) << "no caption text in " << caption.toString();
        EXPECT_GT (rows.last - rows.first + 1, 12) << "the caption in " << caption.toString() << " takes one line: it is too small";
        EXPECT_LE (rows.last - rows.first + 1, caption.getHeight()) << "the caption in " << caption.toString() << " leaves its row";
    }

    ASSERT_TRUE (s.click (window, newBlankButton.x, newBlankButton.y));

    // The hub is gone and the editor shows unveiled.
    const bool editorShown = s.waitFor ([&]
    {
        shot = s.screenshot ("after_new_blank");
        return qve2e::near (colourAt (shot, editorHeaderBand), juce::Colour (0xff1e1e24))
            && ! qve2e::near (colourAt (shot, hubHeaderBand), juce::Colour (0xff25252c));
    }, qve2e::hangMs);
    EXPECT_TRUE (editorShown) << "editor header " << colourAt (shot, editorHeaderBand).toDisplayString (false)
                              << ", hub header " << colourAt (shot, hubHeaderBand).toDisplayString (false);

    // A new blank project has nothing to save.
    closeTheProgram();
}

TEST_F (ProjectHubProgram, TheTestToneWithNoOutputDeviceSaysSoInTheStatusLine)
{
    // No JACK server and no sound card: the program runs without an output device.
    auto& s = *session;

    // The "Speaker & Audio" tab, its test tone button and the status line under it.
    const juce::Point<int> audioTab { panelX + 10 + 77, panelY + 50 + 38 + 16 };
    const juce::Point<int> testToneButton { panelX + 195 + 105, panelY + 192 + 16 };
    const juce::Rectangle<int> statusLine (client.x + panelX + 195, client.y + panelY + 238, 525, 22);
    auto textPixels = [&] (const juce::Image& shot, juce::uint32 colour)
    {
        return qve2e::countPixels (shot, statusLine, [colour] (juce::Colour c) { return qve2e::near (c, juce::Colour (colour), 40); });
    };
    constexpr juce::uint32 problemColour = 0xfffb923c, workingColour = 0xff34d399;

    ASSERT_TRUE (s.click (window, audioTab.x, audioTab.y));
    juce::Image before;
    ASSERT_TRUE (s.waitForScreen ("audio_tab", [&] (const juce::Image& shot)
    {
        return textPixels (shot, problemColour) + textPixels (shot, workingColour) > 20;
    }, qve2e::hangMs, before)) << "no status line on the audio tab";
    if (textPixels (before, workingColour) > textPixels (before, problemColour))
        GTEST_SKIP() << "this machine opened an output device for the program";

    // Before, the line only said that no device is open; after the click it also says that the
    // tone could not play for that reason: a longer line in the same colour.
    ASSERT_TRUE (s.click (window, testToneButton.x, testToneButton.y));
    juce::Image after;
    EXPECT_TRUE (s.waitForScreen ("after_test_tone", [&] (const juce::Image& shot)
    {
        return qve2e::areaDiffers (before, shot, statusLine, 40)
            && textPixels (shot, problemColour) > textPixels (before, problemColour) * 3 / 2;
    }, qve2e::hangMs, after)) << "the status line did not change: " << textPixels (before, problemColour) << " -> "
                      << textPixels (after, problemColour) << " text pixels";

    closeTheProgram();
}
