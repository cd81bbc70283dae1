// The real standalone program on a display of its own, driven as a person drives it.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"
#include "ProgramLayout.h"

namespace
{
using qve2e::hangMs;
using qve2e::mainTitle;
using qve2e::startTimeoutMs;

/** A session with a display and one running program whose main window has come up and is the
    active one. */
struct RunningProgram
{
    explicit RunningProgram (const juce::String& name) : session (name) {}

    bool start()
    {
        if (! session.startDisplay())
            return false;

        const auto started = session.startProgramWindow();
        program = started.program;
        window = started.window;
        return window.isNotEmpty();
    }

    /** A change to the open project: the demo's first scene clip dragged to the right. */
    bool dragTheFirstSceneClip()
    {
        using qve2e::layout::lanePoint;
        const int scene = qve2e::layout::demoSceneTrack;
        return session.drag (window, lanePoint (2.0, scene), lanePoint (3.0, scene));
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
        FAIL() << "the main window did not appear or take the focus; log:\n" << (p).session.programLog (0); \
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
    EXPECT_TRUE (s.waitFor ([&] { return s.windowProperty (p.window, "WM_NORMAL_HINTS").contains ("minimum size: 1024 by 620"); }, hangMs))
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
    const bool painted = s.waitFor ([&] { shot = s.screenshot ("editor"); return allProbesMatch (shot); }, hangMs);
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
        const auto frame = s.frameExtents (p.window);
        return frame ? frame->getTop() : -1;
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
        EXPECT_TRUE (s.waitFor ([&] { return findMainWindow() && s.windowGeometry (p.window) == screen; }, hangMs))
            << s.windowGeometry (p.window).toString() << ", " << s.windowProperty (p.window, "_NET_WM_STATE");
        EXPECT_LE (topOfFrame(), 0) << "a title bar stays on the screen";

        // The editor itself fills the display: its header band along the top, its tab bar along the bottom.
        juce::Image full;
        EXPECT_TRUE (s.waitForScreen ("full-screen", [&] (const juce::Image& shot)
        {
            return qve2e::near (qve2e::pixelAt (shot, 960, 2), juce::Colour (0xff1e1e24))
                && qve2e::near (qve2e::pixelAt (shot, 100, 1080 - 3), juce::Colour (0xff1b1b20));
        }, hangMs, full)) << "top: " << qve2e::pixelAt (full, 960, 2).toDisplayString (false)
                         << ", bottom: " << qve2e::pixelAt (full, 100, 1080 - 3).toDisplayString (false);

        // The keys stay with the window made anew: no click is needed to go back.
        ASSERT_TRUE (s.key (keyBack));
        EXPECT_TRUE (s.waitFor ([&] { return findMainWindow() && s.windowGeometry (p.window) == framed && topOfFrame() > 0; }, hangMs))
            << "came back at " << s.windowGeometry (p.window).toString() << " instead of " << framed.toString()
            << "; frame: " << s.windowProperty (p.window, "_NET_FRAME_EXTENTS");
    }

    // Nothing was changed, so the close button ends the program at once and cleanly.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_EQ (s.waitForProgramExit (p.program, hangMs), 0) << s.programLog (p.program);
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

    ASSERT_TRUE (s.waitFor ([&] { return target.existsAsFile(); }, hangMs)) << "no file at " << target.getFullPathName();
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));

    // Saved: the close button asks nothing.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_EQ (s.waitForProgramExit (p.program, hangMs), 0) << s.programLog (p.program);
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
    ASSERT_TRUE (s.waitFor ([&] { return own.existsAsFile(); }, hangMs));
    const auto firstText = own.loadFileAsString();

    // A change, then Ctrl+S: the chooser proposes the project's own file, and its Save writes
    // it at once, with no second question.
    ASSERT_TRUE (p.dragTheFirstSceneClip());
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("ctrl+s"));
    ASSERT_TRUE (s.chooseFileInDialog (saveTitle, own)) << "no save chooser appeared";
    const bool closed = s.waitFor ([&] { return s.findWindows (saveTitle).isEmpty(); }, hangMs);
    s.screenshot ("after_saving_onto_the_own_file");
    EXPECT_TRUE (s.findWindows (questionTitles).isEmpty()) << "a second question came up";
    ASSERT_TRUE (closed) << "the chooser's Save did not finish the save";
    ASSERT_TRUE (s.waitFor ([&] { return own.loadFileAsString() != firstText; }, hangMs)) << "the file was not written again";
    EXPECT_TRUE (s.holdsFor ([&] { return s.findWindows (questionTitles).isEmpty(); }, 1000)) << "a question came up after the save";
    const auto xml = juce::parseXML (own);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));

    // Another file that exists is replaced only after a question; Cancel keeps it.
    const auto other = s.home.getChildFile ("Somebody Else.qvproj");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("ctrl+s"));
    ASSERT_TRUE (s.chooseFileInDialog (saveTitle, other)) << "no save chooser appeared";
    ASSERT_TRUE (s.activateWindowNamed ("^Replace file\\?$", hangMs).isNotEmpty()) << "no question before replacing another file";
    s.screenshot ("question_before_replacing_another_file");
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (questionTitles).isEmpty(); }, hangMs));
    EXPECT_TRUE (s.holdsFor ([&] { return other.loadFileAsString() == "keep me"; }, 1000)) << "the file was replaced after Cancel";

    // Nothing is unsaved: the close button ends the program at once.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_EQ (s.waitForProgramExit (p.program, hangMs), 0) << s.programLog (p.program);
}

TEST (StandaloneProgram, TwoProgramsRunAtOnceWithTheirOwnWindows)
{
    qve2e::E2ESession s ("two_programs");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    const int first = s.startProgram ("first");
    ASSERT_TRUE (s.findWindow (mainTitle, startTimeoutMs).isNotEmpty());
    const int second = s.startProgram ("second");

    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (mainTitle).size() == 2; }, startTimeoutMs));
    EXPECT_TRUE (s.isProgramRunning (first));
    EXPECT_TRUE (s.isProgramRunning (second));

    for (const auto& window : s.findWindows (mainTitle))
        ASSERT_TRUE (s.close (window));

    EXPECT_EQ (s.waitForProgramExit (first, hangMs), 0) << s.programLog (first);
    EXPECT_EQ (s.waitForProgramExit (second, hangMs), 0) << s.programLog (second);
}

TEST (StandaloneProgram, ClosingWithUnsavedChangesAsksAndCancelKeepsTheProgram)
{
    RunningProgram p ("close_with_changes");
    START_OR_SKIP (p)

    auto& s = p.session;
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));

    ASSERT_TRUE (p.dragTheFirstSceneClip());

    // Closing asks first; Cancel (Escape) keeps the program and its work.
    ASSERT_TRUE (s.close (p.window));
    auto question = s.activateWindowNamed ("^Save changes\\?$", hangMs);
    ASSERT_TRUE (question.isNotEmpty()) << "no question before closing";
    ASSERT_TRUE (s.key ("Escape"));
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows ("^Save changes\\?$").isEmpty(); }, hangMs));
    EXPECT_TRUE (s.holdsFor ([&] { return s.isProgramRunning (p.program); }, 1000)) << "Cancel ended the program";

    // Asked again, Save (Return) runs the save chooser; once saved, the program ends.
    ASSERT_TRUE (s.close (p.window));
    question = s.activateWindowNamed ("^Save changes\\?$", hangMs);
    ASSERT_TRUE (question.isNotEmpty());
    ASSERT_TRUE (s.key ("Return"));

    const auto target = s.home.getChildFile ("Before Closing.qvproj");
    ASSERT_TRUE (s.chooseFileInDialog ("^Save Quorvane Project \\(\\.qvproj\\)$", target)) << "Save did not ask where";

    EXPECT_EQ (s.waitForProgramExit (p.program, hangMs), 0) << s.programLog (p.program);
    ASSERT_TRUE (target.existsAsFile());
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));
}

TEST (StandaloneProgram, EveryKindOfEditAsksBeforeClosingAndSeveralClosesAskOnce)
{
    namespace L = qve2e::layout;
    const juce::String question ("^Save changes\\?$"), saveTitle ("^Save Quorvane Project \\(\\.qvproj\\)$");

    RunningProgram p ("every_edit_asks");
    START_OR_SKIP (p)
    auto& s = p.session;
    const auto client = s.windowGeometry (p.window).getPosition();
    auto colourAt = [&] (const juce::Image& shot, juce::Point<int> at) { return qve2e::pixelAt (shot, client.x + at.x, client.y + at.y); };
    auto click = [&] (juce::Point<int> at) { return s.activate (p.window) && s.click (p.window, at.x, at.y); };
    auto drag = [&] (juce::Point<int> from, juce::Point<int> to) { return s.activate (p.window) && s.drag (p.window, from, to, 16, 40); };

    // The editor shows (the hub has gone): its header band where the hub's veil was.
    auto waitForEditor = [&] (const juce::String& shotName)
    {
        juce::Image shot;
        return s.waitForScreen (shotName, [&] (const juce::Image& i)
        {
            return qve2e::near (colourAt (i, { 600, 2 }), juce::Colour (0xff1e1e24))
                && ! qve2e::near (colourAt (i, L::hubHeaderBand), juce::Colour (0xff25252c));
        }, hangMs, shot);
    };

    // Closing asks; Cancel (Escape) keeps the program and its work. (The program takes the
    // edit's input before the close request that follows it, so the edit is made when it asks.)
    auto closingAsks = [&]
    {
        if (! s.close (p.window) || s.activateWindowNamed (question, hangMs).isEmpty())
            return false;
        s.key ("Escape");
        return s.waitFor ([&] { return s.findWindows (question).isEmpty(); }, hangMs) && s.isProgramRunning (p.program);
    };

    // Saved under a new name each time (so no chooser asks about replacing a file); the file.
    int saves = 0;
    auto save = [&]() -> std::unique_ptr<juce::XmlElement>
    {
        const auto file = s.home.getChildFile ("Edits " + juce::String (++saves) + ".qvproj");
        if (s.activate (p.window) && s.key ("ctrl+s") && s.chooseFile (saveTitle, file)
            && s.waitFor ([&] { return file.existsAsFile() && file.getSize() > 0; }, hangMs))
            return juce::parseXML (file);
        return nullptr;
    };

    // What a saved project holds: a parameter's value, the tile overrides, the name.
    auto parameter = [] (const juce::XmlElement& project, const char* id)
    {
        if (auto* state = project.getChildByName ("QuorvaneState"))
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return param->getDoubleAttribute ("value");
        return -1.0;
    };
    auto tiles = [] (const juce::XmlElement& project)
    {
        auto* state = project.getChildByName ("QuorvaneState");
        auto* list = state != nullptr ? state->getChildByName ("ModularTileOverrides") : nullptr;
        return list != nullptr ? list->getNumChildElements() : 0;
    };
    using Project = const juce::XmlElement&;

    {
        qve2e::Step step (s, "a new blank project from the hub", 120000);
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("hub", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, L::hubHeaderBand), juce::Colour (0xff25252c)); },
                                      hangMs, shot)) << "the hub did not show";
        ASSERT_TRUE (click (L::hubNewBlankButton));
        ASSERT_TRUE (waitForEditor ("new-blank-project"));
    }

    // The blank project's rows are A1, M1, V1, T1; T1 selected makes the title the canvas's layer.
    const int t1 = 3;
    const std::vector<int> heights (4, 42);
    const juce::Point<int> canvasCentre = L::canvas.getCentre();

    struct Edit
    {
        const char* what;
        std::function<bool()> make;
        std::function<bool (Project before, Project after)> saved;   // the edit is in the next save
    };
    const Edit edits[] = {
        { "a click on an effect of the pool", [&] { return click (L::poolRow (3)); },
          [&] (Project before, Project after) { return parameter (after, "visual_mode") != parameter (before, "visual_mode"); } },
        { "the pool's 3x3 wall button", [&] { return click (L::poolWallButton (2)); },
          [&] (Project, Project after) { return parameter (after, "grid_rows") == 3.0 && parameter (after, "grid_cols") == 3.0; } },
        { "an inspector slider dragged", [&]
          {
              const auto slider = L::sceneTabSlider (0);
              return drag ({ slider.getX() + 20, slider.getCentreY() }, { slider.getX() + 95, slider.getCentreY() });
          },
          [&] (Project before, Project after) { return parameter (after, "cam_distance") != parameter (before, "cam_distance"); } },
        { "the title layer dragged on the canvas", [&]
          {
              return click ({ L::timeline.getX() + 60, L::trackTop (t1, heights) + 10 })
                  && drag (canvasCentre, canvasCentre + juce::Point<int> (0, 60));
          },
          [&] (Project before, Project after) { return parameter (after, "overlay_text_pos_y") != parameter (before, "overlay_text_pos_y"); } },
        { "a mode dropped on a tile of the canvas's 3x3 wall", [&]
          {
              return drag (L::poolRow (1), { L::canvas.getX() + L::canvas.getWidth() / 6, L::canvas.getY() + L::canvas.getHeight() / 6 });
          },
          [&] (Project before, Project after) { return tiles (before) == 0 && tiles (after) == 1; } },
        { "a new name in the settings, Apply & Return", [&]
          {
              // The settings page is the hub's panel, with its column of tabs, over the veiled editor.
              juce::Image shot;
              if (! click (L::settingsButton)
                  || ! s.waitForScreen ("settings", [&] (const juce::Image& i)
                                        {
                                            return qve2e::near (colourAt (i, { L::hubX + 80, L::hubY + 400 }), juce::Colour (0xff16161a))
                                                && ! qve2e::near (colourAt (i, { 600, 2 }), juce::Colour (0xff1e1e24));
                                        }, hangMs, shot))
                  return false;
              return click (L::settingsTitleBox.getCentre()) && s.key ("ctrl+a") && s.type ("Renamed Show")
                  && click (L::hubApplyButton) && waitForEditor ("renamed");
          },
          [] (Project, Project after) { return after.getStringAttribute ("name") == "Renamed Show"; } },
    };

    auto last = save();   // the blank project as it started
    ASSERT_NE (last, nullptr) << "the new project could not be saved";

    for (const auto& edit : edits)
    {
        qve2e::Step step (s, edit.what, 120000);
        ASSERT_TRUE (edit.make()) << "the edit could not be made";
        EXPECT_TRUE (closingAsks()) << "closing did not ask after " << edit.what;

        auto saved = save();
        ASSERT_NE (saved, nullptr) << "the project could not be saved";
        EXPECT_TRUE (edit.saved (*last, *saved)) << "the save does not hold " << edit.what;
        last = std::move (saved);
    }

    {
        qve2e::Step step (s, "three close requests, one question", 120000);
        ASSERT_TRUE (click (L::poolRow (5)));

        // The first request asks; the two after it come while its question is up.
        ASSERT_TRUE (s.close (p.window));
        ASSERT_TRUE (s.waitFor ([&] { return ! s.findWindows (question).isEmpty(); }, hangMs)) << "no question";
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE (s.close (p.window));

        EXPECT_TRUE (s.holdsFor ([&] { return s.findWindows (question).size() == 1; }, 1500)) << "more than one question";
        const auto active = s.run ({ "xdotool", "getactivewindow", "getwindowname" }).output.toString().trim();
        EXPECT_EQ (active, "Save changes?") << "the question is not in front";
        s.screenshot ("one-question");

        ASSERT_TRUE (s.activateWindowNamed (question, hangMs).isNotEmpty());
        ASSERT_TRUE (s.key ("Escape"));
        ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (question).isEmpty(); }, hangMs));
        EXPECT_TRUE (s.holdsFor ([&] { return s.isProgramRunning (p.program); }, 1000)) << "Cancel ended the program";
    }

    {
        qve2e::Step step (s, "saved: closing asks nothing", 120000);
        ASSERT_NE (save(), nullptr);
        ASSERT_TRUE (s.close (p.window));
        EXPECT_EQ (s.waitForProgramExit (p.program, hangMs), 0) << s.programLog (p.program);
        expectCleanLog (s.programLog (p.program));
    }
}

TEST (StandaloneProgram, ClosingAgainWhileTheSaveChooserIsOpenAsksNothingAndTheSaveStillEndsTheProgram)
{
    const juce::String question ("^Save changes\\?$"), saveTitle ("^Save Quorvane Project \\(\\.qvproj\\)$");

    RunningProgram p ("close_during_save_flow");
    START_OR_SKIP (p)

    auto& s = p.session;
    ASSERT_TRUE (s.activate (p.window));
    ASSERT_TRUE (s.key ("Escape"));

    ASSERT_TRUE (p.dragTheFirstSceneClip());

    // Close, Save (Return): the save chooser.
    ASSERT_TRUE (s.close (p.window));
    ASSERT_TRUE (s.activateWindowNamed (question, qve2e::hangMs).isNotEmpty()) << "no question before closing";
    ASSERT_TRUE (s.key ("Return"));
    ASSERT_TRUE (s.findWindow (saveTitle, qve2e::hangMs).isNotEmpty()) << "Save did not open the save chooser";
    ASSERT_TRUE (s.waitFor ([&] { return s.findWindows (question).isEmpty(); }, qve2e::hangMs));

    // Closing again while the chooser waits asks nothing over it (it used to ask "Save changes?"
    // once more, and that question's Save replaced the chooser); the chooser stays the one.
    ASSERT_TRUE (s.close (p.window));
    EXPECT_TRUE (s.holdsFor ([&] { return s.findWindows (question).isEmpty(); }, 3000)) << "a second question came up";
    EXPECT_EQ (s.findWindows (saveTitle).size(), 1) << "not one save chooser";
    s.screenshot ("one-chooser-after-closing-again");

    // Its Save writes the project, and the program ends as the first close asked.
    const auto target = s.home.getChildFile ("Closed While Saving.qvproj");
    ASSERT_TRUE (s.chooseFileInDialog (saveTitle, target)) << "the save chooser could not be answered";
    EXPECT_EQ (s.waitForProgramExit (p.program, qve2e::hangMs), 0) << s.programLog (p.program);
    ASSERT_TRUE (target.existsAsFile());
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneProject"));
    expectCleanLog (s.programLog (p.program));
}
