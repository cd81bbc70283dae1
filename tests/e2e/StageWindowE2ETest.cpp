// The stage window in the real program under a window manager: it opens centred at 1280 x 720
// every time (made first at the framework's smallest size and then remade, it opened as a
// 128 x 128 square in the screen's corner in about one opening of four), and F11 or Escape give
// the picture the whole screen without a title bar, then bring the framed window back exactly
// where it was, however often. Closed with its close button or with Alt+F4, it leaves the keys
// with the editor: Space and F11 work at once, without a click.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"

namespace
{
constexpr const char* stageTitle = "^Quorvane Studio // Live Stage Output \\(F11 for Fullscreen\\)$";

juce::String activeWindow (qve2e::E2ESession& s)
{
    return s.run ({ "xdotool", "getactivewindow" }).output.toString().trim();
}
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

        // Where it comes to rest once the window manager has framed it: its inside centred as
        // the framework centres a window (the frame first lands there, the inside lower by it).
        juce::Rectangle<int> bounds;
        const bool settled = s.waitFor ([&]
        {
            bounds = stageBounds();
            return bounds == screen.withSizeKeepingCentre (1280, 720);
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

TEST (StageWindowE2E, SpaceAndF11ReachTheEditorWithoutAClickOnceTheStageWindowHasClosed)
{
    namespace L = qve2e::layout;
    qve2e::E2ESession s ("stage_window_keys");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    const auto started = s.startProgramWindow();
    const int program = started.program;
    auto window = started.window;   // the native window is made anew by full screen: found again then
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);

    const auto client = s.windowGeometry (window).getPosition();
    auto colourAt = [&] (const juce::Image& shot, juce::Point<int> at) { return qve2e::pixelAt (shot, client.x + at.x, client.y + at.y); };
    auto playing = [&] (const juce::Image& shot) { return qve2e::near (colourAt (shot, L::playPauseBar), juce::Colour (0xffe15a3e), 8); };

    // The demo from the hub, and the editor behind it once the hub has gone.
    ASSERT_TRUE (s.click (window, L::hubOpenDemoButton.x, L::hubOpenDemoButton.y));
    juce::Image shot;
    ASSERT_TRUE (s.waitForScreen ("demo", [&] (const juce::Image& i)
    {
        return ! qve2e::near (colourAt (i, L::hubHeaderBand), juce::Colour (0xff25252c)) && ! playing (i);
    }, qve2e::hangMs, shot)) << "the demo did not open";

    struct Way
    {
        const char* what;
        const char* shotName;
        std::function<bool (const juce::String& stage)> close;
    };
    const Way ways[] = {
        { "its close button", "close-button", [&] (const juce::String& stage) { return s.close (stage); } },
        { "Alt+F4", "alt-f4", [&] (const juce::String& stage) { return s.activate (stage) && s.key ("alt+F4"); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (juce::String ("closed with ") + way.what);
        const juce::String name (way.shotName);

        ASSERT_TRUE (s.activate (window));
        ASSERT_TRUE (s.click (window, L::popoutButton.x, L::popoutButton.y));
        const auto stage = s.findWindow (stageTitle, qve2e::hangMs);
        ASSERT_TRUE (stage.isNotEmpty()) << "the stage window did not open";
        ASSERT_TRUE (s.activate (stage));

        // A window manager may miss a request made while the window settles: asked again until it goes.
        ASSERT_TRUE (s.waitFor ([&]
        {
            way.close (stage);
            return s.waitFor ([&] { return s.findWindows (stageTitle).isEmpty(); }, 3000);
        }, qve2e::hangMs)) << "the stage window stayed";

        // The window manager makes the main window the active one again; the test clicks nothing.
        ASSERT_TRUE (s.waitFor ([&] { return activeWindow (s) == window; }, qve2e::hangMs)) << "the main window is not the active one";

        ASSERT_TRUE (s.key ("space"));
        EXPECT_TRUE (s.waitForScreen ("playing-" + name, playing, qve2e::hangMs, shot)) << "Space did not start playback";
        ASSERT_TRUE (s.key ("space"));
        EXPECT_TRUE (s.waitForScreen ("stopped-" + name, [&] (const juce::Image& i) { return ! playing (i); }, qve2e::hangMs, shot))
            << "Space did not stop playback";

        // F11 gives the editor the whole screen, and takes it back. The native window is made
        // anew each way: the one main window there is once the old one has gone.
        const juce::Rectangle<int> screen (0, 0, 1920, 1080);
        const auto framed = s.windowGeometry (window);
        auto theMainWindowIs = [&] (juce::Rectangle<int> bounds, bool withFrame)
        {
            const auto all = s.findWindows (qve2e::mainTitle);
            if (all.size() != 1)
                return false;

            window = all[0];
            const auto frame = s.frameExtents (window);
            return s.windowGeometry (window) == bounds && (frame && frame->getTop() > 0) == withFrame;
        };

        ASSERT_TRUE (s.key ("F11"));
        EXPECT_TRUE (s.waitFor ([&] { return theMainWindowIs (screen, false); }, qve2e::hangMs)) << "F11 did not give the editor the screen";
        ASSERT_TRUE (s.key ("F11"));
        EXPECT_TRUE (s.waitFor ([&] { return theMainWindowIs (framed, true); }, qve2e::hangMs)) << "the second F11 did not bring the window back";
    }

    ASSERT_TRUE (s.close (window));
    EXPECT_EQ (s.waitForProgramExit (program, qve2e::hangMs), 0) << s.programLog (program);
}
