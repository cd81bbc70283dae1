// The real standalone program on a display of its own, driven as a person drives it.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "ProgramLayout.h"

namespace
{
constexpr int startTimeoutMs = 30000;
constexpr const char* mainTitle = "^Quorvane Studio$";

/** A session with a display and one running program whose main window has come up. */
struct RunningProgram
{
    explicit RunningProgram (const juce::String& name) : session (name) {}

    bool start()
    {
        if (! session.startDisplay())
            return false;

        program = session.startProgram();
        window = session.findWindow (mainTitle, startTimeoutMs);
        return window.isNotEmpty();
    }

    qve2e::E2ESession session;
    int program = -1;
    juce::String window;
};

#define START_OR_SKIP(p)                                                              \
    if (! (p).start())                                                                \
    {                                                                                 \
        if ((p).session.problem.isNotEmpty())                                         \
            GTEST_SKIP() << "no display for the program: " << (p).session.problem;    \
        FAIL() << "the main window did not appear; log:\n" << (p).session.programLog (0); \
    }

/** No report of the sanitizers in a program's output (they run in the sanitizer build). */
void expectCleanLog (const juce::String& log)
{
    for (auto marker : { "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer" })
        EXPECT_FALSE (log.contains (marker)) << log;
}
} // namespace

TEST (StandaloneProgram, OpensItsTitledWindowWithItsLimitsAndColoursAndClosesWithExitCodeZero)
{
    RunningProgram p ("window_limits_colours_close");
    START_OR_SKIP (p)

    auto& s = p.session;
    EXPECT_TRUE (s.windowProperty (p.window, "WM_NAME").contains ("\"Quorvane Studio\""));

    // The window manager is told the limits of what the user works in.
    const auto hints = s.windowProperty (p.window, "WM_NORMAL_HINTS");
    EXPECT_TRUE (s.waitFor ([&] { return s.windowProperty (p.window, "WM_NORMAL_HINTS").contains ("minimum size: 1024 by 620"); }, 5000))
        << s.windowProperty (p.window, "WM_NORMAL_HINTS");
    EXPECT_TRUE (s.windowProperty (p.window, "WM_NORMAL_HINTS").contains ("maximum size: 7680 by 4320"));

    const auto g = s.windowGeometry (p.window);
    EXPECT_EQ (g.getWidth(), 1340);
    EXPECT_EQ (g.getHeight(), 840);

    // The program starts on the hub; Escape shows the editor behind it.
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));

    struct Probe { const char* what; int x, y; juce::uint32 colour; };
    const Probe probes[] = {
        { "header band", 600, 2, 0xff1e1e24 },
        { "header line", 600, 36, 0xff0d0d10 },
        { "editor background", 1, 38, 0xff111114 },
        { "tab bar line", 100, 840 - 30, 0xff0d0d10 },
        { "tab bar", 100, 840 - 3, 0xff1b1b20 },
    };
    auto allProbesMatch = [&] (const juce::Image& shot)
    {
        for (const auto& probe : probes)
            if (! qve2e::near (qve2e::pixelAt (shot, g.getX() + probe.x, g.getY() + probe.y), juce::Colour (probe.colour)))
                return false;
        return true;
    };

    // The hub goes and the editor paints: wait for it rather than guess how long that takes.
    juce::Image shot;
    const bool painted = s.waitFor ([&] { shot = s.screenshot ("editor"); return allProbesMatch (shot); }, 15000);
    ASSERT_TRUE (shot.isValid());
    for (const auto& probe : probes)
    {
        const auto c = qve2e::pixelAt (shot, g.getX() + probe.x, g.getY() + probe.y);
        EXPECT_TRUE (painted && qve2e::near (c, juce::Colour (probe.colour))) << probe.what << ": " << c.toDisplayString (false);
    }

    // F11 gives the editor the whole display without the title bar (the framework's own full
    // screen only maximised the window, title bar and all); F11 or Escape bring the framed
    // window back where it was, the second time as the first.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    auto topOfFrame = [&]
    {
        juce::StringArray extents;   // left, right, top, bottom
        extents.addTokens (s.windowProperty (p.window, "_NET_FRAME_EXTENTS").fromFirstOccurrenceOf ("=", false, false), ",", {});
        return extents.size() == 4 ? extents[2].trim().getIntValue() : -1;
    };
    auto findMainWindow = [&]
    {
        // The native window is made anew on the way in and out.
        p.window = s.findWindow (mainTitle, 5000);
        return p.window.isNotEmpty();
    };
    const auto framed = s.windowGeometry (p.window);
    ASSERT_GT (topOfFrame(), 0);

    for (const char* keyBack : { "F11", "Escape" })
    {
        SCOPED_TRACE (juce::String ("back with ") + keyBack);
        ASSERT_TRUE (s.activate (p.window));
        ASSERT_TRUE (s.key ("F11"));
        EXPECT_TRUE (s.waitFor ([&] { return findMainWindow() && s.windowGeometry (p.window) == screen; }, 10000))
            << s.windowGeometry (p.window).toString() << ", " << s.windowProperty (p.window, "_NET_WM_STATE");
        EXPECT_LE (topOfFrame(), 0) << "a title bar stays on the screen";

        // The editor itself fills the display: its header band along the top, its tab bar along the bottom.
        juce::Image full;
        EXPECT_TRUE (s.waitForScreen ("full-screen", [&] (const juce::Image& shot)
        {
            return qve2e::near (qve2e::pixelAt (shot, 960, 2), juce::Colour (0xff1e1e24))
                && qve2e::near (qve2e::pixelAt (shot, 100, 1080 - 3), juce::Colour (0xff1b1b20));
        }, 10000, full)) << "top: " << qve2e::pixelAt (full, 960, 2).toDisplayString (false)
                         << ", bottom: " << qve2e::pixelAt (full, 100, 1080 - 3).toDisplayString (false);

        // The keys stay with the window made anew: no click is needed to go back.
        ASSERT_TRUE (s.key (keyBack));
        EXPECT_TRUE (s.waitFor ([&] { return findMainWindow() && s.windowGeometry (p.window) == framed && topOfFrame() > 0; }, 10000))
            << "came back at " << s.windowGeometry (p.window).toString() << " instead of " << framed.toString()
            << "; frame: " << s.windowProperty (p.window, "_NET_FRAME_EXTENTS");
    }

    // Nothing was changed, so the close button ends the program at once and cleanly.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_EQ (s.waitForProgramExit (p.program, 20000), 0) << s.programLog (p.program);
    expectCleanLog (s.programLog (p.program));
}

TEST (StandaloneProgram, CtrlSWithATypedNameWritesAProjectFile)
{
    RunningProgram p ("ctrl_s_save");
    START_OR_SKIP (p)

    auto& s = p.session;
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.key ("ctrl+s"));

    // A person replaces the proposed name with one of their own.
    const auto target = s.home.getChildFile ("Night Drive.qvproj");
    ASSERT_TRUE (s.chooseFileInDialog ("^Save Quorvane Project \\(\\.qvproj\\)$", target)) << "no save chooser appeared";

    ASSERT_TRUE (s.waitFor ([&] { return target.existsAsFile(); }, 15000)) << "no file at " << target.getFullPathName();
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));

    // Saved: the close button asks nothing.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_EQ (s.waitForProgramExit (p.program, 20000), 0) << s.programLog (p.program);
}

TEST (StandaloneProgram, TwoProgramsRunAtOnceWithTheirOwnWindows)
{
    qve2e::E2ESession s ("two_programs");
    if (! s.startDisplay())
        GTEST_SKIP() << "no display for the program: " << s.problem;

    const int first = s.startProgram ("first");
    ASSERT_TRUE (s.findWindow (mainTitle, startTimeoutMs).isNotEmpty());
    const int second = s.startProgram ("second");

    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (mainTitle).size() == 2; }, startTimeoutMs));
    EXPECT_TRUE (s.isProgramRunning (first));
    EXPECT_TRUE (s.isProgramRunning (second));

    for (const auto& window : s.findWindows (mainTitle))
        ASSERT_TRUE (s.close (window));

    EXPECT_EQ (s.waitForProgramExit (first, 20000), 0) << s.programLog (first);
    EXPECT_EQ (s.waitForProgramExit (second, 20000), 0) << s.programLog (second);
}

TEST (StandaloneProgram, ClosingWithUnsavedChangesAsksAndCancelKeepsTheProgram)
{
    RunningProgram p ("close_with_changes");
    START_OR_SKIP (p)

    auto& s = p.session;
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));

    // A change: the demo's first scene clip dragged to the right.
    using qve2e::layout::lanePoint;
    const int scene = qve2e::layout::demoSceneTrack;
    ASSERT_TRUE (s.drag (p.window, lanePoint (2.0, scene), lanePoint (3.0, scene)));

    // Closing asks first; Cancel (Escape) keeps the program and its work.
    ASSERT_TRUE (s.close (p.window));
    auto question = s.activateWindowNamed ("^Save changes\\?$", 20000);
    ASSERT_TRUE (question.isNotEmpty()) << "no question before closing";
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows ("^Save changes\\?$").isEmpty(); }, 10000));
    juce::Thread::sleep (500);
    EXPECT_TRUE (s.isProgramRunning (p.program));

    // Asked again, Save (Return) runs the save chooser; once saved, the program ends.
    ASSERT_TRUE (s.close (p.window));
    question = s.activateWindowNamed ("^Save changes\\?$", 20000);
    ASSERT_TRUE (question.isNotEmpty());
    ASSERT_TRUE (s.key ("Return"));

    const auto target = s.home.getChildFile ("Before Closing.qvproj");
    ASSERT_TRUE (s.chooseFileInDialog ("^Save Quorvane Project \\(\\.qvproj\\)$", target)) << "Save did not ask where";

    EXPECT_EQ (s.waitForProgramExit (p.program, 20000), 0) << s.programLog (p.program);
    ASSERT_TRUE (target.existsAsFile());
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));
}
