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

    // F11 switches the window to full screen and back (the framework's full screen on X11 is the
    // window manager's maximised state, both ways).
    auto fullScreen = [&]
    {
        const auto state = s.windowProperty (p.window, "_NET_WM_STATE");
        return state.contains ("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains ("_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    ASSERT_TRUE (s.key ("F11"));
    EXPECT_TRUE (s.waitFor (fullScreen, 10000)) << s.windowProperty (p.window, "_NET_WM_STATE");
    ASSERT_TRUE (s.key ("F11"));
    EXPECT_TRUE (s.waitFor ([&] { return ! fullScreen(); }, 10000)) << s.windowProperty (p.window, "_NET_WM_STATE");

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

TEST (StandaloneProgram, CtrlSOntoTheProjectsOwnFileSavesInOneStepAndAnotherFileStillAsks)
{
    RunningProgram p ("ctrl_s_own_file");
    START_OR_SKIP (p)

    auto& s = p.session;
    const juce::String saveTitle ("^Save Quorvane Project \\(\\.qvproj\\)$");
    const juce::String questionTitles ("^(Replace file\\?|File already exists)$");
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));

    // The first save gives the project its file.
    const auto own = s.home.getChildFile ("Own File.qvproj");
    ASSERT_TRUE (s.key ("ctrl+s"));
    ASSERT_TRUE (s.chooseFile (saveTitle, own)) << "the first save did not go through";
    ASSERT_TRUE (s.waitFor ([&] { return own.existsAsFile(); }, 15000));
    const auto firstText = own.loadFileAsString();

    // A change, then Ctrl+S: the chooser proposes the project's own file, and its Save writes
    // it at once, with no second question.
    using qve2e::layout::lanePoint;
    const int scene = qve2e::layout::demoSceneTrack;
    ASSERT_TRUE (s.drag (p.window, lanePoint (2.0, scene), lanePoint (3.0, scene)));
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("ctrl+s"));
    ASSERT_TRUE (s.chooseFileInDialog (saveTitle, own)) << "no save chooser appeared";
    const bool closed = s.waitFor ([&] { return s.findWindows (saveTitle).isEmpty(); }, 15000);
    s.screenshot ("after_saving_onto_the_own_file");
    EXPECT_TRUE (s.findWindows (questionTitles).isEmpty()) << "a second question came up";
    ASSERT_TRUE (closed) << "the chooser's Save did not finish the save";
    ASSERT_TRUE (s.waitFor ([&] { return own.loadFileAsString() != firstText; }, 15000)) << "the file was not written again";
    juce::Thread::sleep (800);
    EXPECT_TRUE (s.findWindows (questionTitles).isEmpty()) << "a question came up after the save";
    const auto xml = juce::parseXML (own);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));

    // Another file that exists is replaced only after a question; Cancel keeps it.
    const auto other = s.home.getChildFile ("Somebody Else.qvproj");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("ctrl+s"));
    ASSERT_TRUE (s.chooseFileInDialog (saveTitle, other)) << "no save chooser appeared";
    ASSERT_TRUE (s.activateWindowNamed ("^Replace file\\?$", 20000).isNotEmpty()) << "no question before replacing another file";
    s.screenshot ("question_before_replacing_another_file");
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (questionTitles).isEmpty(); }, 10000));
    juce::Thread::sleep (500);
    EXPECT_EQ (other.loadFileAsString(), "keep me");

    // Nothing is unsaved: the close button ends the program at once.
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
