// Saving, opening and replacing the production as the editor and the hub do it, with a scripted
// chooser and scripted answers to the questions.
#include <gtest/gtest.h>
#include "ui/project/ProjectFileActions.h"
#include "ui/project/ProjectFileRules.h"
#include "engine/processor/KestruneProcessor.h"
#include "ScriptedProjectIo.h"
#include "TestHelpers.h"

namespace
{
// The chooser and the processor are declared before actions because its initialiser uses both.
// Members are destroyed in reverse order, so actions goes first and never outlives what it was
// built from.
struct Fixture
{
    kst::KestruneProcessor processor;
    qvtest::ScriptedPrompts prompts;
    qvtest::ScriptedChooser chooser;
    kst::ProjectFileActions actions { processor, chooser.launcher() };
    kst::ProjectSettings settings;

    // The prompts are handed over as a plain pointer, so they must live as long as actions does;
    // here both are members of the same fixture.
    Fixture() { actions.prompts = &prompts; }
};
} // namespace

TEST (ProjectFileRules, SanitisedNamesAndProposals)
{
    // Ten separators stand between eleven letters, and each becomes exactly one underscore, so the
    // length of the name does not change.
    EXPECT_EQ (kst::ProjectFileRules::sanitiseProjectName ("a b/c\\d:e?f*g\"h<i>j|k"), "a_b_c_d_e_f_g_h_i_j_k");
    // The literal is split before "code" because a hex escape takes every hex digit that follows,
    // and the "c" would otherwise become part of it. Non-ASCII characters, the hyphen, the dot and
    // the digit must all come back unchanged.
    const auto unicode = juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "n" "\xc3\xaf" "code-ok.1"));
    EXPECT_EQ (kst::ProjectFileRules::sanitiseProjectName (unicode), unicode);

    qvtest::ScratchFolder dir;
    kst::KestruneProcessor processor;
    // The home folder is the expected fallback while the processor has neither a current project
    // file nor a remembered folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Blank names never propose the hidden ".qvproj".
    for (auto name : { "", "   " })
        EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, name), home.getChildFile ("Untitled_Quorvane_Project.qvproj"));
    // Neighbouring bad characters are not merged: the colon and the space after "Live" give two
    // underscores, the slash gives one.
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Live: Set/1"), home.getChildFile ("Live__Set_1.qvproj"));

    // A current file wins over the name that is passed in: "Other" is ignored and the same file is
    // proposed again.
    processor.currentProjectFile = dir / "show.qvproj";
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Other"), dir / "show.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::openStartFolder (processor), dir.get());

    // New and Load Demo forget the file, not its folder.
    kst::ProjectFileRules::forgetProjectFile (processor);
    EXPECT_EQ (processor.currentProjectFile, juce::File());
    // The proposal is now built from two sources, the remembered folder and the sanitised new
    // name, in which the space becomes an underscore.
    EXPECT_EQ (kst::ProjectFileRules::proposeSaveFile (processor, "Next Song"), dir / "Next_Song.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::openStartFolder (processor), dir.get());

    // An existing extension is replaced and a missing one is added. The rule works on the path
    // alone, since neither file exists.
    EXPECT_EQ (kst::ProjectFileRules::projectFileFor (dir / "a.xml"), dir / "a.qvproj");
    EXPECT_EQ (kst::ProjectFileRules::projectFileFor (dir / "a"), dir / "a.qvproj");
}

// The file name may change after the chooser has closed, so the chooser's own overwrite warning
// covers only the name the user picked. The three saves differ in whether the final name is the
// picked one and in what the user answers.
TEST (ProjectFileActions, SaveAsksBeforeReplacingAFileTheChooserDidNotAskAbout)
{
    qvtest::ScratchFolder dir;
    Fixture f;
    const auto existing = dir / "song.qvproj";
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    // "song.xml" becomes "song.qvproj", which exists: refused, nothing written.
    f.prompts.replaceAnswers = { false };
    f.chooser.answer = dir / "song.xml";
    // Starting from true means the later check fails if the callback never runs, not only if it
    // reports success.
    bool saved = true;
    f.actions.saveInteractive ("Save Quorvane Project (.qvproj)", f.settings, [&] (bool s) { saved = s; });
    EXPECT_FALSE (saved);
    // The question names the file that would really be overwritten, not the "song.xml" that was
    // picked.
    EXPECT_EQ (f.prompts.asked, juce::StringArray ("replace: song.qvproj"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_FALSE ((dir / "song.xml").exists());

    // Accepted: the project replaces it.
    f.prompts.replaceAnswers = { true };
    // The chooser still answers "song.xml", so the name is converted and the question asked a
    // second time.
    f.actions.saveInteractive ("Save Quorvane Project (.qvproj)", f.settings, [&] (bool s) { saved = s; });
    EXPECT_TRUE (saved);
    EXPECT_TRUE (juce::parseXML (existing)->hasTagName ("QuorvaneProject"));
    // The current file is the converted name, so a later plain save goes to the .qvproj file.
    EXPECT_EQ (f.processor.currentProjectFile, existing);

    // The chooser itself asked about the file it returns: no second question.
    f.prompts.asked.clear();
    f.chooser.answer = existing;
    f.actions.saveInteractive ("Save Quorvane Project (.qvproj)", f.settings, [&] (bool s) { saved = s; });
    EXPECT_TRUE (saved);
    EXPECT_TRUE (f.prompts.asked.isEmpty());

    const auto& request = f.chooser.requests.front();
    EXPECT_TRUE (request.save);
    EXPECT_EQ (request.patterns, "*.qvproj;*.xml");
    // This flag is what justifies skipping the second question: the chooser has already warned
    // about the very file it returns.
    EXPECT_NE (request.getFlags() & juce::FileBrowserComponent::warnAboutOverwriting, 0);
}

// A save that fails must leave the current file and the unsaved mark as they were, or the user
// could later close the project without being asked.
TEST (ProjectFileActions, AFailedSaveIsReportedAndChangesNothing)
{
    qvtest::ScratchFolder dir;
    Fixture f;
    f.processor.currentProjectFile = dir / "before.qvproj";
    f.processor.markProjectChanged();

    // The parent folder is never created, so writing the file fails.
    f.chooser.answer = (dir / "missing-folder").getChildFile ("x.qvproj");
    bool saved = true;
    // This entry point takes the chosen file directly, without opening the chooser.
    f.actions.saveToChosen (f.chooser.answer, f.settings, [&] (bool s) { saved = s; });

    EXPECT_FALSE (saved);
    ASSERT_EQ (f.prompts.problems.size(), 1);
    EXPECT_TRUE (f.prompts.problems[0].startsWith ("Project not saved: The project was not saved"));
    EXPECT_EQ (f.processor.currentProjectFile, dir / "before.qvproj");
    EXPECT_TRUE (f.processor.hasUnsavedChanges());

    // Cancelling the chooser saves nothing and says nothing.
    f.actions.saveToChosen ({}, f.settings, [&] (bool s) { saved = s; });
    EXPECT_FALSE (saved);
    EXPECT_EQ (f.prompts.problems.size(), 1);
}

TEST (ProjectFileActions, UnsavedWorkIsDiscardedOnlyWhenTheUserSaysSo)
{
    qvtest::ScratchFolder dir;

    // One row per way through the question; each row gets its own fixture, so no answer or edit
    // carries over.
    struct Case
    {
        const char* what;
        bool changed;
        // Left empty where no question is expected.
        std::deque<kst::UserPrompts::SaveChoice> answers;
        juce::String chooserAnswer;   // file name in the scratch folder, empty: cancelled
        bool proceeds;
        bool fileWritten;
    };

    using C = kst::UserPrompts::SaveChoice;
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
        // Adding a track is a real edit and has to count as an unsaved change without a call to
        // markProjectChanged.
        if (c.changed)
            f.processor.timeline.addTrack (kst::TrackType::Lyric, {}, {});
        f.prompts.saveAnswers = c.answers;
        f.chooser.answer = c.chooserAnswer.isEmpty() ? juce::File() : dir / c.chooserAnswer;

        bool proceeded = false;
        // The action runs only after the changes are saved or given up; a cancelled question or a
        // cancelled chooser both drop it.
        f.actions.runWhenChangesAreSafe (f.settings, [&] { proceeded = true; });

        EXPECT_EQ (proceeded, c.proceeds) << c.what;
        // Exactly one question for changed work, so a save that follows does not ask again.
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
    // The text is well-formed XML with the wrong root tag, so it is the content check that refuses
    // it, not the parser.
    const auto junk = dir / "junk.qvproj";
    ASSERT_TRUE (junk.replaceWithText ("<NotAProject/>"));
    f.settings.projectName = "Mine";
    const auto tracksBefore = f.processor.timeline.tracks.size();

    EXPECT_FALSE (f.actions.loadProjectFile (junk, f.settings));
    EXPECT_FALSE (f.actions.loadProjectFile (dir / "gone.qvproj", f.settings));
    // One problem per failed load, in call order: index 0 is the junk file, index 1 the missing
    // one.
    ASSERT_EQ (f.prompts.problems.size(), 2);
    EXPECT_TRUE (f.prompts.problems[0].contains (junk.getFullPathName()));
    EXPECT_TRUE (f.prompts.problems[1].contains ("does not exist"));
    EXPECT_EQ (f.settings.projectName, "Mine");
    EXPECT_EQ (f.processor.timeline.tracks.size(), tracksBefore);

    // A real project loads its name, size and rate.
    kst::KestruneProcessor source;
    // A second processor writes the file, so the values found after loading can only have come
    // from disk.
    ASSERT_TRUE (source.saveProject (dir / "real.qvproj", "Real", 1280, 720, 30));
    EXPECT_TRUE (f.actions.loadProjectFile (dir / "real.qvproj", f.settings));
    EXPECT_EQ (f.settings.projectName, "Real");
    EXPECT_EQ (f.settings.width, 1280);
    EXPECT_EQ (f.settings.fps, 30);

    // The open chooser starts in that project's folder.
    f.chooser.answer = juce::File();
    // An empty chooser answer means cancelled, and the callback must then not be called at all.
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
        // Holds the answer callback past the life of the object that asked, as a window still open
        // would.
        std::function<void (SaveChoice)> pendingSave;
        void askSaveChanges (const juce::String&, std::function<void (SaveChoice)> answer) override { pendingSave = std::move (answer); }
        void askReplaceFile (const juce::File&, std::function<void (bool)>) override {}
        void showProblem (const juce::String&, const juce::String&) override {}
    } later;

    kst::KestruneProcessor processor;
    // Without unsaved changes no question would be asked and pendingSave would stay empty.
    processor.markProjectChanged();
    bool proceeded = false;

    {
        // The chooser and actions end with this block, while the prompts, declared outside it,
        // stay alive with the stored callback.
        qvtest::ScriptedChooser chooser;
        kst::ProjectFileActions actions (processor, chooser.launcher());
        actions.prompts = &later;
        actions.runWhenChangesAreSafe ({}, [&] { proceeded = true; });
    }

    ASSERT_TRUE (later.pendingSave != nullptr);
    // Discard would normally run the action at once, and Save would go on to the chooser. Both
    // must notice that the owner is gone before they touch it.
    later.pendingSave (kst::UserPrompts::SaveChoice::discard);
    later.pendingSave (kst::UserPrompts::SaveChoice::save);
    EXPECT_FALSE (proceeded);
}
