// The stage window in the real program under a window manager: it opens centred at 1280 x 720
// every time (made first at the framework's smallest size and then remade, it opened as a
// 128 x 128 square in the screen's corner in about one opening of four), and F11 gives the
// picture the whole screen without a title bar, then brings the framed window back.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"

namespace
{
constexpr const char* stageTitle = "^Quorvane Studio // Live Stage Output \\(F11 for Fullscreen\\)$";
}

TEST (StageWindowE2E, OpensCentredAt1280x720EveryTimeAndF11GivesItTheWholeScreen)
{
    qve2e::E2ESession s ("stage_window");
    if (! s.startDisplay())
        GTEST_SKIP() << "no display for the program: " << s.problem;

    const int program = s.startProgram();
    const auto window = s.findWindow ("^Quorvane Studio$", 30000);
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear; log:\n" << s.programLog (program);
    ASSERT_TRUE (s.activate (window));
    ASSERT_TRUE (s.key ("Escape"));     // past the hub

    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    juce::String stage;
    auto stageBounds = [&]
    {
        stage = s.findWindow (stageTitle, 3000);
        return stage.isEmpty() ? juce::Rectangle<int>() : s.windowGeometry (stage);
    };

    for (int opening = 0; opening < 10; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        ASSERT_TRUE (s.click (window, qve2e::layout::popoutButton.x, qve2e::layout::popoutButton.y));

        juce::Rectangle<int> bounds;
        const bool settled = s.waitFor ([&]
        {
            bounds = stageBounds();
            return bounds.getWidth() == 1280 && bounds.getHeight() == 720;
        }, 5000);
        EXPECT_TRUE (settled) << "the stage window opened at " << bounds.toString();
        EXPECT_LT (bounds.getCentre().getDistanceFrom (screen.getCentre()), 40) << bounds.toString();

        if (opening == 0 && settled)
        {
            ASSERT_TRUE (s.activate (stage));
            ASSERT_TRUE (s.key ("F11"));
            EXPECT_TRUE (s.waitFor ([&] { return stageBounds() == screen; }, 10000)) << stageBounds().toString();
            ASSERT_TRUE (s.activate (stage));
            ASSERT_TRUE (s.key ("F11"));
            EXPECT_TRUE (s.waitFor ([&] { return stageBounds().getWidth() == 1280 && stageBounds().getHeight() == 720; }, 10000))
                << stageBounds().toString();
            EXPECT_TRUE (s.windowProperty (stage, "_NET_FRAME_EXTENTS").contains ("=")) << "the window came back without its frame";
        }

        // The header's "Close Stage" closes it again.
        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (s.click (window, qve2e::layout::popoutButton.x, qve2e::layout::popoutButton.y));
        ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (stageTitle).isEmpty(); }, 10000)) << "the stage window stayed";
    }

    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, 20000), 0) << s.programLog (program);
}
