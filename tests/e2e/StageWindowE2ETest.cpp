// The stage window in the real program under a window manager: it opens centred at 1280 x 720
// every time (made first at the framework's smallest size and then remade, it opened as a
// 128 x 128 square in the screen's corner in about one opening of four), and F11 or Escape give
// the picture the whole screen without a title bar, then bring the framed window back exactly
// where it was, however often.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"

namespace
{
constexpr const char* stageTitle = "^Quorvane Studio // Live Stage Output \\(F11 for Fullscreen\\)$";
}

TEST (StageWindowE2E, OpensCentredAt1280x720EveryTimeAndComesBackFromFullScreenWhereItWas)
{
    qve2e::E2ESession s ("stage_window");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    const auto [program, window] = s.startProgramWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);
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

        // Where it settles once the window manager has framed it.
        juce::Rectangle<int> bounds;
        const bool settled = s.waitFor ([&]
        {
            bounds = stageBounds();
            return bounds.getWidth() == 1280 && bounds.getHeight() == 720 && bounds.getCentre().getDistanceFrom (screen.getCentre()) < 40;
        }, qve2e::hangMs);
        EXPECT_TRUE (settled) << "the stage window opened at " << bounds.toString();

        if (opening == 0 && settled)
        {
            // Ten round trips, with F11 and with Escape: the window comes back framed exactly
            // where it was every time (it used to come back lower and further right by its frame).
            const auto windowed = bounds;
            for (int trip = 0; trip < 10; ++trip)
            {
                SCOPED_TRACE ("full-screen round trip " + std::to_string (trip));
                const char* const keyThere = trip % 2 == 0 ? "F11" : "Escape";
                const char* const keyBack = trip % 2 == 0 ? "Escape" : "F11";

                ASSERT_TRUE (s.activate (stage));
                ASSERT_TRUE (s.key (keyThere));
                EXPECT_TRUE (s.waitFor ([&] { return stageBounds() == screen; }, qve2e::hangMs)) << stageBounds().toString();

                ASSERT_TRUE (s.activate (stage));
                ASSERT_TRUE (s.key (keyBack));
                auto framedAgain = [&]   // (stageBounds finds the window, which is made anew each way)
                {
                    // The title bar is back on top.
                    const auto frame = s.frameExtents (stage);
                    return frame && frame->getTop() > 0;
                };
                EXPECT_TRUE (s.waitFor ([&] { return stageBounds() == windowed && framedAgain(); }, qve2e::hangMs))
                    << "came back at " << stageBounds().toString() << " instead of " << windowed.toString()
                    << "; frame: " << s.windowProperty (stage, "_NET_FRAME_EXTENTS");
            }
        }

        // The header's "Close Stage" closes it again.
        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (s.click (window, qve2e::layout::popoutButton.x, qve2e::layout::popoutButton.y));
        ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (stageTitle).isEmpty(); }, qve2e::hangMs)) << "the stage window stayed";
    }

    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, qve2e::hangMs), 0) << s.programLog (program);
}
