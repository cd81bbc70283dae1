// Saving, opening and replacing the production as the editor and the hub do it, with a scripted
// chooser and scripted answers to the questions.
#include <gtest/gtest.h>
#include "ui/project/ProjectFileActions.h"
#include "ui/project/ProjectFileRules.h"
#include "engine/processor/KestruneProcessor.h"
#include "ScriptedProjectIo.h"
#include "TestHelpers.h"

#include <deque>
#include <unistd.h>

namespace
{
struct Fixture
{
    kst::KestruneProcessor processor;
    qvtest::ScriptedPrompts prompts;
    qvtest::ScriptedChooser chooser;
    // Declared after the processor and the chooser because its initialiser uses both, and members
    // are built in declaration order. Destruction runs in reverse, so the actions go before the
    // prompts they point to.
    kst::ProjectFileActions actions { processor, chooser.launcher() };
    kst::ProjectSettings settings;

    Fixture() { actions.prompts = &prompts; }
};
} // namespace

TEST (ProjectFileRules, SanitisedNamesAndProposals)
{
    // All ten separators, the space included, become one underscore each, so the name keeps its
    // length.
    EXPECT_EQ (kst::ProjectFileRules::sanitiseProjectName ("a b/c\\d:e?f*g\"h<i>j|k"), "a_b_c_d_e_f_g_h_i_j_k");
    // The literal is cut after each escape because a hex escape takes in every hex digit that
    // follows: without the cut, the "c" of "code" would join \xaf. Non-ASCII letters, the dash and
    // the dot must all survive.
    const auto unicode = juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "n" "\xc3\xaf" "code-ok.1"));
    EXPECT_EQ (kst::ProjectFileRules::sanitiseProjectName (unicode), unicode);

    qvtest::ScratchFolder dir;
    kst::KestruneProcessor processor;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Blank names never propose the hidden ".qvproj".
    for (auto name : { "", "   " })
        EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, name), home.getChildFile ("Untitled_Quorvane_Project.qvproj"));
    // Colon and space are replaced separately and the run is not collapsed, hence the double
    // underscore.
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Live: Set/1"), home.getChildFile ("Live__Set_1.qvproj"));

    processor.currentProjectFile = dir / "show.qvproj";
    // Once there is a project file, that file is proposed and the name passed in is ignored.
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Other"), dir / "show.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::openStartFolder (processor), dir.get());

    // New and Load Demo forget the file, not its folder.
    kst::ProjectFileRules::forgetProjectFile (processor);
    EXPECT_EQ (processor.currentProjectFile, juce::File());
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Next Song"), dir / "Next_Song.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::openStartFolder (processor), dir.get());

    // An ".xml" extension is replaced and a missing one added, in the same folder. The file
    // written can therefore differ from the file chosen, which the save test below depends on.
    EXPECT_EQ (kst::ProjectFileRules::projectFileFor (dir / "a.xml"), dir / "a.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::projectFileFor (dir / "a"), dir / "a.qvproj");
}

TEST (ProjectFileActions, SaveAsksBeforeReplacingAnyFileButTheProjectsOwn)
{
    qvtest::ScratchFolder dir;
    Fixture f;
    const auto song = dir / "song.qvproj";
    const auto other = dir / "other.qvproj";
    // Plain text rather than XML: the loop below recognises an overwritten file by its leading
    // "<".
    ASSERT_TRUE (other.replaceWithText ("keep me too"));

    // In order, on one production: each step chooses a file in the chooser and answers any
    // question; `current` is the project file before the step.
    struct Step
    {
        const char* what;
        juce::File current, chosen;
        std::deque<bool> answers;
        juce::StringArray asked;
        bool saved;
        juce::File written;         // the file that must hold the project afterwards
        juce::File untouched;       // a file that must still hold its old text
    };

    ASSERT_TRUE (song.replaceWithText ("keep me"));
    // The order matters. Step 1 is refused, so step 2 still starts without a project file; step 2
    // writes song.qvproj, which is then the current file for steps 3 to 6. Song can be the
    // untouched file in step 1 alone, because step 2 replaces its text; later steps watch
    // other.qvproj.
    const Step steps[] = {
        { "'song.xml' turns into the existing 'song.qvproj': refused", {}, dir / "song.xml", { false },
          juce::StringArray ("replace: song.qvproj"), false, {}, song },
        { "the same, accepted", {}, dir / "song.xml", { true }, juce::StringArray ("replace: song.qvproj"), true, song, other },
        { "Ctrl+S again onto the project's own file: no question", song, song, {}, {}, true, song, other },
        { "the own file under its '.xml' name: no question either", song, dir / "song.xml", {}, {}, true, song, other },
        { "another existing project: asked, refused", song, other, { false }, juce::StringArray ("replace: other.qvproj"),
          false, {}, other },
        { "a new name: nothing to ask", song, dir / "fresh.qvproj", {}, {}, true, dir / "fresh.qvproj", other },
    };

    for (const auto& step : steps)
    {
        // Also checks the step before: a refused step has no written file to compare, so it shows
        // here that the project file stayed as it was.
        ASSERT_EQ (f.processor.currentProjectFile, step.current) << step.what;
        // The fixture is shared by all steps and the list of questions grows, so it is emptied to
        // compare this step's questions alone.
        f.prompts.asked.clear();
        f.prompts.replaceAnswers = step.answers;
        f.chooser.answer = step.chosen;

        // Starts as the opposite of the expected result, so a callback that does not run fails the
        // step.
        bool saved = ! step.saved;
        f.actions.saveInteractive ("Save Quorvane Project (.qvproj)", f.settings, [&] (bool s) { saved = s; });

        EXPECT_EQ (saved, step.saved) << step.what;
        EXPECT_EQ (f.prompts.asked, step.asked) << step.what;
        if (step.written != juce::File())
        {
            auto xml = juce::parseXML (step.written);
            EXPECT_TRUE (xml != nullptr && xml->hasTagName ("QuorvaneProject")) << step.what;
            EXPECT_EQ (f.processor.currentProjectFile, step.written) << step.what;
        }
        EXPECT_FALSE (step.untouched.loadFileAsString().startsWith ("<")) << step.what;
        // The project goes to the matching ".qvproj", so the chosen ".xml" name must not appear on
        // disk, whether the step saved or was refused.
        EXPECT_FALSE ((dir / "song.xml").exists()) << step.what;
    }

    // The chooser itself asks nothing: the question above is the only one.
    const auto& request = f.chooser.requests.front();
    EXPECT_TRUE (request.save);
    EXPECT_EQ (request.patterns, "*.qvproj;*.xml");
    // A warning from the chooser would concern the name picked there, such as song.xml, and not
    // song.qvproj, the file really at risk.
    EXPECT_EQ (request.getFlags() & juce::FileBrowserComponent::warnAboutOverwriting, 0);
}

TEST (ProjectFileActions, AFailedSaveIsReportedAndChangesNothing)
{
    qvtest::ScratchFolder dir;
    Fixture f;
    // A project file and unsaved changes are set up first, so that a failed save has something it
    // could wrongly alter.
    f.processor.currentProjectFile = dir / "before.qvproj";
    f.processor.markProjectChanged();

    f.chooser.answer = (dir / "missing-folder").getChildFile ("x.qvproj");
    // Starts true, so the false below must come from the callback.
    bool saved = true;
    f.actions.saveToChosen (f.chooser.answer, f.settings, [&] (bool s) { saved = s; });

    EXPECT_FALSE (saved);
    ASSERT_EQ (f.prompts.problems.size(), 1);
    EXPECT_TRUE (f.prompts.problems[0].startsWith ("Project not saved: The project was not saved"));
    EXPECT_TRUE (f.prompts.problems[0].contains ("No such file or directory")) << f.prompts.problems[0];
    EXPECT_EQ (f.processor.currentProjectFile, dir / "before.qvproj");
    EXPECT_TRUE (f.processor.hasUnsavedChanges());

    // A refused write says why in the user's words: here a link into a missing folder.
    const auto dangling = dir / "dangling.qvproj";
    // A link can be created without its target. The relative target counts from the link's own
    // folder, so the message must name gone/x.qvproj inside the scratch folder.
    ASSERT_EQ (::symlink ("gone/x.qvproj", dangling.getFullPathName().toRawUTF8()), 0);
    f.actions.saveToChosen (dangling, f.settings, [&] (bool s) { saved = s; });
    EXPECT_FALSE (saved);
    ASSERT_EQ (f.prompts.problems.size(), 2);
    EXPECT_TRUE (f.prompts.problems[1].contains (dangling.getFullPathName() + " is a link to "
                                                 + (dir / "gone/x.qvproj").getFullPathName() + ", whose folder does not exist"))
        << f.prompts.problems[1];
    EXPECT_EQ (f.processor.currentProjectFile, dir / "before.qvproj");

    // Cancelling the chooser saves nothing and says nothing.
    f.actions.saveToChosen ({}, f.settings, [&] (bool s) { saved = s; });
    EXPECT_FALSE (saved);
    EXPECT_EQ (f.prompts.problems.size(), 2);
}

TEST (ProjectFileActions, UnsavedWorkIsDiscardedOnlyWhenTheUserSaysSo)
{
    qvtest::ScratchFolder dir;

    struct Case
    {
        const char* what;
        bool changed;
        std::deque<kst::UserPrompts::SaveChoice> answers;
        juce::String chooserAnswer;   // file name in the scratch folder, empty: cancelled
        bool proceeds;
        bool fileWritten;
    };

    using C = kst::UserPrompts::SaveChoice;
    // The action goes ahead when nothing changed, on Discard, or after a save that wrote a file.
    // Choosing Save is not enough: with the chooser cancelled the work is still unsaved, so the
    // action must not run.
    const Case cases[] = {
        { "nothing changed: no question", false, {}, {}, true, false },
        { "Cancel", true, { C::cancel }, {}, false, false },
        { "Discard", true, { C::discard }, {}, true, false },
        { "Save, chooser cancelled", true, { C::save }, {}, false, false },
        { "Save into a chosen file", true, { C::save }, "kept.qvproj", true, true },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        // Adding a track is enough to count as unsaved work, without a call to markProjectChanged.
        if (c.changed)
            f.processor.timeline.addTrack (kst::TrackType::Lyric, {}, {});
        f.prompts.saveAnswers = c.answers;
        f.chooser.answer = c.chooserAnswer.isEmpty() ? juce::File() : dir / c.chooserAnswer;

        bool proceeded = false;
        f.actions.runWhenChangesAreSafe (f.settings, [&] { proceeded = true; });

        EXPECT_EQ (proceeded, c.proceeds) << c.what;
        EXPECT_EQ (f.prompts.asked.size(), c.changed ? 1 : 0) << c.what;
        EXPECT_EQ ((dir / "kept.qvproj").existsAsFile(), c.fileWritten) << c.what;
        (dir / "kept.qvproj").deleteFile();
    }

    // With a current project file, Save writes it without a chooser.
    Fixture f;
    f.processor.currentProjectFile = dir / "current.qvproj";
    f.processor.markProjectChanged();
    f.prompts.saveAnswers = { C::save };
    bool proceeded = false;
    f.actions.runWhenChangesAreSafe (f.settings, [&] { proceeded = true; });
    EXPECT_TRUE (proceeded);
    EXPECT_TRUE ((dir / "current.qvproj").existsAsFile());
    EXPECT_TRUE (f.chooser.requests.empty());
}

TEST (ProjectFileActions, OpeningAFileThatIsNotAProjectSaysWhyAndChangesNothing)
{
    qvtest::ScratchFolder dir;
    Fixture f;
    const auto junk = dir / "junk.qvproj";
    // Well-formed XML with the wrong root tag, so the refusal has to come from checking the tag
    // and not from a parse error.
    ASSERT_TRUE (junk.replaceWithText ("<NotAProject/>"));
    f.settings.projectName = "Mine";
    const auto tracksBefore = f.processor.timeline.tracks.size();

    EXPECT_FALSE (f.actions.loadProjectFile (junk, f.settings));
    EXPECT_FALSE (f.actions.loadProjectFile (dir / "gone.qvproj", f.settings));
    ASSERT_EQ (f.prompts.problems.size(), 2);
    EXPECT_TRUE (f.prompts.problems[0].contains (junk.getFullPathName()));
    EXPECT_TRUE (f.prompts.problems[1].contains ("does not exist"));
    EXPECT_EQ (f.settings.projectName, "Mine");
    EXPECT_EQ (f.processor.timeline.tracks.size(), tracksBefore);

    // A real project loads its name, size and rate.
    kst::KestruneProcessor source;
    // A second processor writes the file, so the name, size and rate found after loading can't be
    // left over from the fixture's own state.
    ASSERT_TRUE (source.saveProject (dir / "real.qvproj", "Real", 1280, 720, 30));
    EXPECT_TRUE (f.actions.loadProjectFile (dir / "real.qvproj", f.settings));
    EXPECT_EQ (f.settings.projectName, "Real");
    EXPECT_EQ (f.settings.width, 1280);
    EXPECT_EQ (f.settings.fps, 30);

    // The open chooser starts in that project's folder.
    f.chooser.answer = juce::File();
    bool chosen = false;
    f.actions.openInteractive ("Open Quorvane Project (.qvproj)", [&] (const juce::File&) { chosen = true; });
    EXPECT_FALSE (chosen);
    EXPECT_EQ (f.chooser.requests.back().startLocation, dir.get());
    EXPECT_FALSE (f.chooser.requests.back().save);
}

TEST (ProjectFileActions, AnAnswerThatComesAfterTheOwnerWentDoesNothing)
{
    // Questions answered later, as the alert windows are: the owner may be gone by then.
    struct LaterPrompts : kst::UserPrompts
    {
        std::function<void (SaveChoice)> pendingSave;
        // Keeps the callback instead of calling it, so the test decides when the answer arrives.
        void askSaveChanges (const juce::String&, std::function<void (SaveChoice)> answer) override { pendingSave = std::move (answer); }
        void askReplaceFile (const juce::File&, std::function<void (bool)>) override {}
        void showProblem (const juce::String&, const juce::String&) override {}
    } later;

    // The processor and the prompts live outside the inner block and outlast it. The actions, the
    // chooser and the temporary settings are gone when the answers come.
    kst::KestruneProcessor processor;
    processor.markProjectChanged();
    bool proceeded = false;

    {
        qvtest::ScriptedChooser chooser;
        kst::ProjectFileActions actions (processor, chooser.launcher());
        actions.prompts = &later;
        actions.runWhenChangesAreSafe ({}, [&] { proceeded = true; });
    }

    ASSERT_TRUE (later.pendingSave != nullptr);
    // Discard would run the action directly and Save would first try to write the project. Both go
    // through the same kept callback, which must notice that its owner is gone and touch nothing
    // of it.
    later.pendingSave (kst::UserPrompts::SaveChoice::discard);
    later.pendingSave (kst::UserPrompts::SaveChoice::save);
    EXPECT_FALSE (proceeded);
}
