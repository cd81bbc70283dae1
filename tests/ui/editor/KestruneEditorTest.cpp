// The editor shell in-process: header menus, workspaces at the largest and smallest sizes, the
// keyboard map, saves and opens through scripted choosers, and the mends around files, the
// stage window and the delivery dialog.
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "ScopedWrapperType.h"
#include "ScriptedProjectIo.h"
#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "ui/editor/KestruneEditor.h"

namespace
{
/** An editor on a processor made for one deliverable, with scripted choosers and prompts. */
struct EditorFixture
{
    // The hooks are set in the body because chooser and prompts are declared after editor and so
    // are built after it. No project or asset chooser is opened by a test before this has run.
    explicit EditorFixture (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
        : processor (makeProcessor (type)), editor (*processor)
    {
        // The launcher holds a pointer to chooser rather than a copy, so answers, hold and log
        // that a test sets on f.chooser later still take effect, and its requests can be read
        // there.
        editor.projectActions.launcher = chooser.launcher();
        editor.projectActions.prompts = &prompts;
        // Project and asset choosers share one ScriptedChooser, so its requests list them together
        // in the order they were opened, and its answers are used up in that same order.
        editor.assetLauncher = chooser.launcher();
    }

    // Static because it is called from the initialiser list, before the fixture's other members
    // exist; it may use nothing but its argument.
    static std::unique_ptr<kst::KestruneProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        // Must live until the processor is built. The return value is constructed before this
        // local is destroyed, so the framework's two values go back to Undefined just after
        // construction and do not leak into the next processor.
        qvtest::ScopedWrapperType wrapper (type);
        return std::make_unique<kst::KestruneProcessor>();
    }

    // Reads through processor, so it must not be called once a test has reset that pointer.
    float plain (const char* id) const { return kst::getParameterPlainValue (processor->parameters, id); }

    // A pointer rather than a plain member, so that a test can free the processor while the editor
    // still lives. Otherwise the declaration order holds: it is built before the editor, which
    // takes a reference to it, and destroyed after it.
    std::unique_ptr<kst::KestruneProcessor> processor;
    kst::KestruneEditor editor;
    qvtest::ScriptedChooser chooser;
    qvtest::ScriptedPrompts prompts;
};

/** Delivers a key as the framework does: from the focused component up to the editor, the
    editor's listener (registered on every component) before each component's own handling. */
bool pressKey (kst::KestruneEditor& editor, juce::Component& focused, const juce::KeyPress& key)
{
    // Walks from the focused component through its parents. For a text box inside the inspector,
    // the box is offered the key first, then what contains it, up to the editor.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
    {
        // The order of the two calls matters: when the editor takes the key, the short circuit
        // keeps the component from seeing it. That is how Space can start playback although a
        // button has the focus, and why the editor must itself decline keys meant for typing.
        if (editor.keyPressed (key, c) || c->keyPressed (key))
            return true;
        // The walk ends at the editor, after it had its turn as a component too, so nothing above
        // it is offered the key.
        if (c == &editor)
            break;
    }
    // False means that neither the editor nor a component on the way took the key; the tests use
    // it to show that a key is left free for others.
    return false;
}

// Gives one string for an item, its id and then its text, as in "4 Save Project (Ctrl+S)". One
// comparison with a list then pins the ids, the wording and the order together.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
    return items;
}

// Runs the loop for the whole time given, whatever happens in it. It is for letting timers and
// attachments work; to wait for something definite, use deliverPostedMessages or
// pumpMessagesUntil, which end as soon as it has come.
void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A click of a button as the framework delivers it (a message, shortly after). */
void clickButton (juce::Button& button)
{
    // triggerClick posts the click and returns before the button's handler has run, so a check
    // made right after it would still see the old state.
    button.triggerClick();
    // A failed ASSERT returns from this helper, not from the test that called it, and needs the
    // helper to return void. The test goes on with the failure recorded.
    ASSERT_TRUE (qvtest::deliverPostedMessages());
}

/** A change to the timeline that a load or a save has to make good. */
void makeAChange (EditorFixture& f)
{
    // Goes straight to the timeline instead of through a menu, so it works whatever the editor is
    // showing or holding open.
    f.processor->timeline.addTrack (kst::TrackType::Lyric, "Words", {});
}

/** What closing the program asks: whether a "save changes?" question came. */
bool closeAsks (EditorFixture& f)
{
    // Compares with the count before the call, so questions from earlier in the same test do not
    // matter and the helper can be used repeatedly.
    const auto before = f.prompts.asked.size();
    // The action is empty, so nothing is replaced if it runs. With no scripted answers the
    // question is cancelled, which leaves the unsaved state as it was for the next check.
    f.editor.runWhenChangesAreSafe ([] {});
    return f.prompts.asked.size() > before;
}
} // namespace

//==============================================================================
TEST (KestruneEditor, HeaderMenusHoldTheirItemsAndActAsActionMenus)
{
    EditorFixture f;
    // The ids are compared as well as the texts because the rest of the test chooses items by id:
    // a renumbered item would run another action under the same label.
    EXPECT_EQ (itemsOf (f.editor.projectMenu),
               juce::StringArray ({ "1 New Blank Project", "2 Load Demo Project", "3 Open Project... (Ctrl+O)",
                                    "4 Save Project (Ctrl+S)", "5 Save Project As...", "6 Project & Audio Settings...",
                                    "7 Deliver / Export MP4..." }));
    // The menu's order differs from its ids: 100 stands first and 7 comes before 3. Sorting or
    // renumbering either side would break this comparison.
    EXPECT_EQ (itemsOf (f.editor.newTrackMenu),
               juce::StringArray ({ "100 Duplicate Selected Track", "1 Add Video / Scene Track (V)",
                                    "2 Add Title / Lyric Track (T)", "6 Add Media Track (Video / Image) (M)",
                                    "7 Add Snap Filter Track (FX)", "3 Add Audio Track (Import Audio) (A)",
                                    "4 Add Audio Track (Test Synth Loop)" }));

    // Choosing Save twice runs it twice, and the box always shows its title again.
    for (int i = 0; i < 2; ++i)
    {
        // The synchronous notification runs the menu's handler inside this call, so the lines
        // below already see its result.
        f.editor.projectMenu.setSelectedId (4, juce::sendNotificationSync);
        // Id 0 means nothing is selected. A combo box does not notify when the same item is set
        // again, so if 4 stayed selected, the second Save would do nothing.
        EXPECT_EQ (f.editor.projectMenu.getSelectedId(), 0);
        EXPECT_EQ (f.editor.projectMenu.getText(), "");
        EXPECT_EQ (f.editor.projectMenu.getTextWhenNothingSelected(), "Project");
    }
    // Two saves, two requests. The chooser has no prepared file, which counts as a cancel, so the
    // first round leaves the project without a file and the second has to ask again.
    EXPECT_EQ (f.chooser.requests.size(), 2u);

    // Tracks from the menu: each selected, with its clip at the playhead.
    f.processor->timeline.playheadSeconds.store (2.5);
    // Pairs a menu id with the type of track it must make; the two do not run in step, as id 7
    // makes an FX track and id 4 an audio track.
    struct Case { int id; kst::TrackType type; };
    for (const auto& c : { Case { 1, kst::TrackType::Scene }, Case { 2, kst::TrackType::Lyric },
                           Case { 7, kst::TrackType::FX }, Case { 4, kst::TrackType::Audio } })
    {
        const auto before = f.processor->timeline.tracks.size();
        f.editor.newTrackMenu.setSelectedId (c.id, juce::sendNotificationSync);
        // An ASSERT, not an EXPECT, since the lines below index the track list with the new
        // selection.
        ASSERT_EQ (f.processor->timeline.tracks.size(), before + 1) << c.id;
        const int selected = f.processor->timeline.selectedTrack;
        ASSERT_TRUE (f.processor->timeline.isValidTrackIndex (selected));
        EXPECT_EQ (f.processor->timeline.tracks[(size_t) selected].type, c.type) << c.id;
        EXPECT_EQ (f.editor.newTrackMenu.getSelectedId(), 0);

        if (c.type == kst::TrackType::FX)
        {
            // Calling back() on an empty vector is undefined, so the list is checked before its
            // last clip is read.
            ASSERT_FALSE (f.processor->timeline.fxClips.empty());
            const auto& clip = f.processor->timeline.fxClips.back();
            EXPECT_EQ (clip.track, selected);
            // The playhead was put at 2.5 s, so with a length of 4.0 s the clip covers 2.5 to 6.5
            // s. Both values are exact in binary, which makes plain equality fair here.
            EXPECT_EQ (clip.start, 2.5);
            EXPECT_EQ (clip.duration, 4.0);
            EXPECT_EQ (clip.filterType, 0);
            EXPECT_EQ (clip.intensity, 1.0f);
        }
    }
}

TEST (KestruneEditor, WorkspacesLayOutWithoutOverlapsAtTheLargestAndSmallestSizes)
{
    EditorFixture f;
    auto& e = f.editor;
    e.launcher.setVisible (false);

    // Holds a window size and the height the timeline area must get in it: 278 px in a window 840
    // high, 240 in one 620 high and 310 in one 1200 high.
    struct Size { int w, h, timelineHeight; };
    for (const auto& size : { Size { 1340, 840, 278 }, Size { 1024, 620, 240 }, Size { 1600, 1200, 310 } })
    {
        e.setSize (size.w, size.h);

        for (int workspace : { 0, 1, 2 })
        {
            e.setWorkspace (workspace);

            // Gathers the direct children on show in this workspace. Hidden panels may keep old
            // bounds that cross the others, so they must not take part in the comparison.
            juce::Array<juce::Component*> shown;
            for (auto* c : e.getChildren())
                if (c->isVisible() && c != &e.launcher)
                    shown.add (c);

            for (auto* c : shown)
            {
                // A child's bounds are relative to its parent, so they can be held against the
                // editor's local bounds without any conversion.
                EXPECT_TRUE (e.getLocalBounds().contains (c->getBounds())) << size.w << "x" << size.h << " " << c->getName();
                for (auto* other : shown)
                    if (other != c)
                        EXPECT_FALSE (c->getBounds().intersects (other->getBounds()))
                            << size.w << "x" << size.h << " workspace " << workspace << ": "
                            << c->getBounds().toString() << " overlaps " << other->getBounds().toString();
            }

            // Workspace 0 shows the pool, the inspector and the timeline, 1 drops the timeline,
            // and 2 drops the pool and the inspector as well.
            EXPECT_EQ (e.gridPanel.isVisible(), workspace != 2);
            EXPECT_EQ (e.fxRack.isVisible(), workspace != 2);
            EXPECT_EQ (e.timelineView.isVisible(), workspace == 0);
        }

        // The loop ended in workspace 2, where the timeline is hidden, so it is brought back
        // before its height is read. The view is 4 px lower than its area: 274, 236 and 306 px for
        // the three sizes.
        e.setWorkspace (0);
        EXPECT_EQ (e.timelineView.getHeight(), size.timelineHeight - 4) << size.h;

        // The stage view gives the canvas everything between header and tab bar.
        e.setWorkspace (2);
        // The canvas keeps 4 px free on each side and starts at 40, the header's 36 px plus 4. At
        // 1340 x 840 it is 1332 x 766 and ends at 806, which leaves 4 px and the tab bar's 30.
        EXPECT_EQ (e.canvas.getBounds(), juce::Rectangle<int> (4, 40, size.w - 8, size.h - 36 - 30 - 8));
    }

    // Hiding the inspector keeps the workspace.
    e.setWorkspace (0);
    // Hiding the inspector must not be taken for a change of workspace, and its button has to show
    // the new state.
    e.toggleInspector();
    EXPECT_EQ (e.currentWorkspace, 0);
    EXPECT_FALSE (e.fxRack.isVisible());
    EXPECT_FALSE (e.inspectorButton.getToggleState());
}

TEST (KestruneEditor, EveryTextOfEveryWorkspaceIsReadableInTheFirstAndTheSmallestSize)
{
    EditorFixture f;
    auto& e = f.editor;
    // The demo gives the panels names and clips to draw, so that real texts are measured and not
    // an almost empty window.
    f.processor->timeline.loadDemoTimeline();
    // The timeline was filled directly and not through the project menu, so the editor has to be
    // told to take over the new content.
    e.refreshAfterProjectChange();
    e.launcher.setVisible (false);

    for (auto size : { juce::Point<int> (1340, 840), juce::Point<int> (1024, 620) })
    {
        e.setSize (size.x, size.y);

        for (int workspace : { 0, 1, 2 })
        {
            // Names the size and the workspace in a failure, as the one check inside these loops
            // would not say by itself which round it came from.
            SCOPED_TRACE (size.toString() + ", workspace " + juce::String (workspace));
            e.setWorkspace (workspace);

            // The header, the tab bar and the panels: nothing below 8.5 px, squeezed, crossing or
            // cut by its area (the pool's list scrolls its rows under its edges).
            const auto list = e.gridPanel.effectList.getBounds().translated (e.gridPanel.getX(), e.gridPanel.getY()).toFloat();
            // The list's bounds are relative to the pool panel and are moved by the panel's
            // position into the editor's coordinates, in which the texts are measured. They are
            // worked out anew each round because the layout moves the panel.
            EXPECT_TRUE (qvtest::isReadable (qvtest::paintAndMeasureText (e), { list }));
        }
    }
}

TEST (KestruneEditor, StartsAsEachDeliverableSays)
{
    // Both fixtures live at once. Each processor took its deliverable while it was being built, so
    // the second does not turn the first into a plug-in.
    EditorFixture program;
    EXPECT_EQ (program.editor.getBounds().getWidth(), 1340);
    EXPECT_EQ (program.editor.getHeight(), 840);
    EXPECT_EQ (program.editor.currentWorkspace, 0);
    EXPECT_TRUE (program.editor.launcher.isVisible());
    // The size limits depend on the deliverable too: the program may grow to 7680 px wide, the
    // plug-in to 3840 x 2160.
    EXPECT_EQ (program.editor.getConstrainer()->getMaximumWidth(), 7680);
    EXPECT_EQ (program.editor.getConstrainer()->getMinimumHeight(), 620);

    // The plug-in opens lower, in workspace 1 and without the hub in front, and must not have
    // started the preview device.
    EditorFixture plugin (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (plugin.editor.getHeight(), 680);
    EXPECT_EQ (plugin.editor.currentWorkspace, 1);
    EXPECT_FALSE (plugin.editor.launcher.isVisible());
    EXPECT_FALSE (plugin.processor->isPreviewDeviceRunning());
    EXPECT_EQ (plugin.editor.getConstrainer()->getMaximumWidth(), 3840);
    EXPECT_EQ (plugin.editor.getConstrainer()->getMaximumHeight(), 2160);
}

TEST (KestruneEditor, KeyboardMap)
{
    EditorFixture f;
    auto& e = f.editor;
    auto& timeline = f.processor->timeline;
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    // Space in the overlay text box types a space.
    auto& textBox = e.fxRack.overlayTextEditor;
    // Set without a notification, so the text box is prepared without the editor hearing of a
    // change.
    textBox.setText ("AB", juce::dontSendNotification);
    textBox.setCaretPosition (1);
    timeline.playing = false;
    // The third argument, the typed character, is needed here: the text box inserts that character
    // and not the key code. With the caret after "A", the text "AB" becomes "A B".
    EXPECT_TRUE (pressKey (e, textBox, juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_EQ (textBox.getText(), "A B");
    // Playback was set to stopped before the key press, so this shows that the editor left Space
    // to the text box.
    EXPECT_FALSE (timeline.playing.load());

    // Elsewhere it toggles playback, before the focused component sees it.
    for (juce::Component* c : { (juce::Component*) &e.canvas, (juce::Component*) &e.gridPanel, (juce::Component*) &e.deliverTab })
    {
        // The state is read anew for each component because every press flips it: from stopped,
        // the three presses give playing, stopped, playing.
        const bool was = timeline.playing.load();
        EXPECT_TRUE (pressKey (e, *c, space));
        EXPECT_NE (timeline.playing.load(), was);
    }
    // The odd number of presses above leaves playback on, so it is put back before the file
    // shortcuts.
    timeline.playing = false;

    // Ctrl+S and Ctrl+O reach the editor from a focused panel; Shift+S alone does nothing.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (pressKey (e, e.gridPanel, juce::KeyPress ('s', juce::ModifierKeys (ctrl), 's')));
    // With Shift held, the key arrives as a capital S, and it must save just as the small letter
    // does.
    EXPECT_TRUE (pressKey (e, e.fxRack, juce::KeyPress ('S', juce::ModifierKeys (ctrl | juce::ModifierKeys::shiftModifier), 'S')));
    EXPECT_FALSE (pressKey (e, e.canvas, juce::KeyPress ('S', juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 'S')));
    // The two Ctrl presses account for both requests, so Shift+S by itself opened nothing.
    ASSERT_EQ (f.chooser.requests.size(), 2u);
    EXPECT_EQ (f.chooser.requests[0].title, "Save Quorvane Project (.qvproj)");
    EXPECT_TRUE (f.chooser.requests[0].save);

    // Nothing has been changed so far, so opening goes straight to the chooser without a question
    // about saving.
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress ('o', juce::ModifierKeys (ctrl), 'o')));
    ASSERT_EQ (f.chooser.requests.size(), 3u);
    EXPECT_EQ (f.chooser.requests[2].title, "Open Quorvane Project (.qvproj)");
    EXPECT_EQ (f.chooser.requests[2].patterns, "*.qvproj;*.xml");

    // Escape hides the hub only while it shows.
    ASSERT_TRUE (e.launcher.isVisible());
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.launcher.isVisible());
    // Once the hub is hidden, Escape is no longer taken, so it stays free for whatever else wants
    // it.
    EXPECT_FALSE (pressKey (e, e.canvas, juce::KeyPress (juce::KeyPress::escapeKey)));
}

//==============================================================================
TEST (KestruneEditor, SaveAndOpenThroughTheChoosers)
{
    // Declared before the fixture and so destroyed after it: the folder is deleted when the editor
    // and processor that use its files are gone.
    qvtest::ScratchFolder dir;
    EditorFixture f;
    f.editor.projectSettings.projectName = "Live: Set/1";

    // No current file: a visible name from the project's, in the home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The user types a name ending in .xml. The save writes show.qvproj instead, and the checks
    // below make sure that no show.xml is left beside it.
    f.chooser.answers = { dir / "show.xml" };
    f.editor.saveProjectInteractive();
    ASSERT_EQ (f.chooser.requests.size(), 1u);
    // The colon, the space and the slash of "Live: Set/1" each become an underscore, which gives
    // Live__Set_1 and keeps the slash from being read as a folder.
    EXPECT_EQ (f.chooser.requests[0].startLocation, home.getChildFile ("Live__Set_1.qvproj"));
    // The chooser's own overwrite warning has to be off, as it would test the typed name, while
    // the file written may have another ending. The question about replacing a file is asked
    // through the prompts instead.
    EXPECT_EQ (f.chooser.requests[0].getFlags() & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    const auto saved = dir / "show.qvproj";
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE ((dir / "show.xml").exists());
    EXPECT_EQ (f.processor->currentProjectFile, saved);
    EXPECT_FALSE (f.processor->hasUnsavedChanges());

    // Open in a second editor: name, size and rate come with it.
    EditorFixture other;
    // Saving through the processor writes the file to be opened and also gives this editor a
    // current file in the scratch folder, which is where its open chooser must then start.
    ASSERT_TRUE (other.processor->saveProject (dir / "other.qvproj", "Other", 1280, 720, 30));
    other.chooser.answers = { dir / "other.qvproj" };
    other.editor.openProjectInteractive();
    ASSERT_EQ (other.chooser.requests.size(), 1u);
    EXPECT_EQ (other.chooser.requests[0].startLocation, dir.get());
    // These values can come only from the file: the save passed them to the processor and did not
    // set them in the editor.
    EXPECT_EQ (other.editor.getProjectSettings().projectName, "Other");
    EXPECT_EQ (other.editor.getProjectSettings().width, 1280);

    // New forgets the file, not its folder.
    other.editor.projectMenu.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (other.processor->currentProjectFile, juce::File());
    // With no answers left the chooser cancels, so the next save records where it would have
    // started and writes nothing.
    other.chooser.answers.clear();
    other.editor.saveProjectInteractive();
    // New has cleared the current file, yet the chooser still starts in the scratch folder, with a
    // name made from the new project's title.
    EXPECT_EQ (other.chooser.requests.back().startLocation, dir / "New_Blank_Project.qvproj");
}

TEST (KestruneEditor, FailedSavesAndOpensAreReportedAndChangeNothing)
{
    qvtest::ScratchFolder dir;
    EditorFixture f;

    // The folder of the chosen file does not exist, so the save fails while writing, whatever
    // rights the test runs with.
    f.chooser.answers = { (dir / "no-folder").getChildFile ("x.qvproj") };
    f.editor.saveProjectInteractive();
    ASSERT_EQ (f.prompts.problems.size(), 1);
    EXPECT_TRUE (f.prompts.problems[0].contains ("was not saved"));

    // An existing target other than the chosen name is replaced only when the user agrees.
    const auto existing = dir / "keep.qvproj";
    ASSERT_TRUE (existing.replaceWithText ("precious"));
    // The chosen keep.xml does not exist, but the save would write keep.qvproj, which does. The
    // scripted "no" must leave its content untouched.
    f.prompts.replaceAnswers = { false };
    f.chooser.answers = { dir / "keep.xml" };
    f.editor.saveProjectInteractive();
    EXPECT_EQ (existing.loadFileAsString(), "precious");

    const auto junk = dir / "junk.qvproj";
    ASSERT_TRUE (junk.replaceWithText ("not xml at all"));
    // Taken just before the bad file is opened, so that the last check shows the production was
    // not cleared by a load that failed.
    const auto tracks = f.processor->timeline.tracks.size();
    f.editor.openChosenProjectFile (junk);
    // One report from the failed save and one from the junk file make two. The replacement the
    // user declined adds none, since it is a choice and not a failure.
    ASSERT_EQ (f.prompts.problems.size(), 2);
    EXPECT_TRUE (f.prompts.problems[1].contains (junk.getFullPathName()));
    EXPECT_EQ (f.processor->timeline.tracks.size(), tracks);
}

TEST (KestruneEditor, ReplacingTheProductionAsksFirstWhenThereAreUnsavedChanges)
{
    using C = kst::UserPrompts::SaveChoice;
    EditorFixture f;
    auto& timeline = f.processor->timeline;

    // Nothing changed: no question.
    f.editor.projectMenu.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (f.prompts.asked.isEmpty());

    // The demo has just replaced the production; this track is the unsaved change that the
    // questions below are about.
    timeline.addTrack (kst::TrackType::Lyric, "Words", {});
    const auto tracks = timeline.tracks.size();

    for (int id : { 1, 2 })   // New, Load Demo: Cancel keeps everything
    {
        // A fresh answer for each round, because the prompts remove an answer from the script once
        // it is used.
        f.prompts.saveAnswers = { C::cancel };
        f.editor.projectMenu.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (timeline.tracks.size(), tracks);
    }

    f.prompts.saveAnswers = { C::cancel };
    f.editor.openProjectInteractive();
    // The question comes before the chooser, so Cancel means that no chooser opens at all.
    EXPECT_TRUE (f.chooser.requests.empty());
    // One question each for New, Load Demo and Open. The first load, made before the change, is
    // not among them.
    EXPECT_EQ (f.prompts.asked.size(), 3);

    // Discard goes ahead.
    f.prompts.saveAnswers = { C::discard };
    f.editor.projectMenu.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_NE (timeline.tracks.size(), tracks);
    // The new project starts as unchanged: closing straight after New must not ask about an empty
    // production.
    EXPECT_FALSE (f.processor->hasUnsavedChanges());
}

TEST (KestruneEditor, AssetsThatFailToLoadAreReportedAndChangeNothing)
{
    qvtest::ScratchFolder dir;
    EditorFixture f;
    const auto bad = dir / "bad.bin";
    ASSERT_TRUE (bad.replaceWithText ("this is not a model, a shader body, a picture or a sound"));
    const auto broken = dir / "broken.obj";
    // A vertex line without numbers: the ending is right for a model, so it is the content that
    // makes the load fail.
    ASSERT_TRUE (broken.replaceWithText ("v nope\n"));

    // The mode and the track count are taken before the loads, as a load that fails halfway could
    // already have switched the mode or added a track.
    const float mode = f.plain ("visual_mode");
    const auto tracks = f.processor->timeline.tracks.size();

    f.editor.loadChosenModelFile (broken);
    f.editor.loadChosenLogoFile (bad);
    f.editor.importChosenAudioFile (dir / "bad.wav");        // missing: nothing, no report
    // Starts like a sound file and has the right ending but holds no audio, so the failure comes
    // from decoding and not from a missing file.
    ASSERT_TRUE ((dir / "noise.wav").replaceWithText ("RIFF but not really"));
    f.editor.importChosenAudioFile (dir / "noise.wav");

    // Three reports for four attempts: the model, the logo and noise.wav. The missing bad.wav is
    // passed over silently.
    EXPECT_EQ (f.prompts.problems.size(), 3) << f.prompts.problems.joinIntoString ("\n");
    EXPECT_EQ (f.processor->objFile, juce::File());
    EXPECT_EQ (f.processor->logoFile, juce::File());
    EXPECT_EQ (f.plain ("visual_mode"), mode);
    EXPECT_EQ (f.processor->timeline.tracks.size(), tracks) << "a failed import adds no track";
    // Every report has to give the full path, so that the user can tell which file was refused.
    for (const auto& p : f.prompts.problems)
        EXPECT_TRUE (p.contains (dir.get().getFullPathName())) << p;
}

TEST (KestruneEditor, AnAudioImportAddsItsTrackOnlyOnceItDecodedAndSelectsIt)
{
    qvtest::ScratchFolder dir;
    EditorFixture f;
    auto& timeline = f.processor->timeline;

    // The space in the name is deliberate: the track must be named after the file without its
    // ending, so "Kick Loop".
    const auto wav = dir / "Kick Loop.wav";
    {
        // 4800 samples at 48 kHz are a tenth of a second, enough to decode; the left channel
        // carries a tone and the right one is silent.
        juce::AudioBuffer<float> buffer (2, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f), buffer.setSample (1, i, 0.0f);
        juce::WavAudioFormat format;
        // The writer takes over the stream. Its end at the close of this block completes the file
        // on disk, so the import below must stay outside the block.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    const auto tracks = timeline.tracks.size();
    const auto clips = timeline.audioClips.size();
    f.chooser.answers = { wav };
    // The scripted chooser answers inside this call, so the asserts below can follow without
    // waiting for anything.
    f.editor.openCustomAudioFileChooser();

    ASSERT_EQ (f.chooser.requests.size(), 1u);
    EXPECT_EQ (f.chooser.requests[0].title, "Import Audio File into New Timeline Track");
    EXPECT_EQ (f.chooser.requests[0].patterns, "*.wav;*.mp3;*.flac;*.ogg;*.aiff");
    ASSERT_EQ (timeline.tracks.size(), tracks + 1);
    ASSERT_EQ (timeline.audioClips.size(), clips + 1);
    // The track is looked up through the new clip, which proves that the clip sits on the imported
    // track and not just that both lists grew.
    const int track = timeline.audioClips.back().track;
    EXPECT_EQ (timeline.tracks[(size_t) track].name, "Kick Loop");
    EXPECT_EQ (timeline.selectedTrack, track);

    // One undo takes the clip and its track away.
    ASSERT_TRUE (timeline.undo());
    EXPECT_EQ (timeline.tracks.size(), tracks);
}

//==============================================================================
TEST (KestruneEditor, TheInspectorsBadgeFollowsARenameOfTheSelectedTrackItsUndoAndRedoAndTheTabStays)
{
    EditorFixture f;
    auto& timeline = f.processor->timeline;
    auto& rack = f.editor.fxRack;

    const auto badgeName = [&rack]
    {
        // The area of the badge in the top right corner: 68 px wide, ending 12 px from the right
        // edge, and from 4 to 24 px down. It is worked out on each call from the rack's current
        // width.
        const juce::Rectangle<float> name ((float) rack.getWidth() - 80.0f, 4.0f, 68.0f, 20.0f);
        juce::String text;
        // A name may be drawn in several pieces, so the pieces found inside the area are joined
        // before they are compared.
        for (const auto& run : qvtest::runsInside (qvtest::paintAndMeasureText (rack), name))
            text << run.text;
        return text;
    };

    const int lyric = timeline.addTrack (kst::TrackType::Lyric, "Words", {});
    f.editor.timelineView.selectTrack (lyric);
    // Lets whatever the selection posted arrive before the panel is painted and read.
    ASSERT_TRUE (qvtest::deliverPostedMessages());
    EXPECT_EQ (badgeName(), "Words");
    EXPECT_TRUE (rack.overlayTextEditor.isVisible()) << "a lyric track shows the text tab";

    // The user turns to another tab; nothing below turns it back.
    for (auto* child : rack.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Color & FX")
            clickButton (*button);
    // The checks in the loop below mean something only if the text tab is really gone now, so the
    // test stops here if it is not.
    ASSERT_FALSE (rack.overlayTextEditor.isVisible());

    // Each step names itself, changes the timeline and says what the badge must show. The act
    // returns void, so the asserts inside the lambdas can be used.
    struct Step { const char* what; std::function<void()> act; const char* shown; };
    const Step steps[] {
        { "rename", [&] { f.editor.timelineView.applyTrackRename (lyric, 1, "Chorus"); }, "Chorus" },
        { "undo",   [&] { ASSERT_TRUE (timeline.undo()); }, "Words" },
        { "redo",   [&] { ASSERT_TRUE (timeline.redo()); }, "Chorus" },
    };

    // The steps build on one another in this order: undo needs the rename, and redo needs the
    // undo. The badge goes Chorus, Words, Chorus.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        ASSERT_TRUE (qvtest::deliverPostedMessages());
        EXPECT_EQ (badgeName(), step.shown);
        // Refreshing the badge must not rebuild the panel as if the track had been selected anew,
        // which would bring the text tab back.
        EXPECT_FALSE (rack.overlayTextEditor.isVisible());
        EXPECT_EQ (f.editor.timelineView.getSelectedTrack(), lyric);
    }
}

TEST (KestruneEditor, TheDeliveryDialogTogglesClosesLaterAndLocksTheProductionWhileAJobRuns)
{
    // Declared first so that it is destroyed last: the export writes into this folder, which must
    // outlast the editor and its dialog.
    qvtest::ScratchFolder dir;
    EditorFixture f;
    auto& e = f.editor;
    auto& timeline = f.processor->timeline;

    // Playback is started on purpose, to show that opening the dialog stops it.
    timeline.playing = true;
    e.exportVideoInteractive();
    ASSERT_NE (e.deliverDialog, nullptr);
    EXPECT_FALSE (timeline.playing.load());
    // The dialog is 680 x 440 and centred: in the first window of 1340 x 840 its corner is at 330,
    // 200.
    EXPECT_EQ (e.deliverDialog->getBounds(), e.getLocalBounds().withSizeKeepingCentre (680, 440));

    // Pressing DELIVER MP4 again without a job closes it.
    e.exportVideoInteractive();
    EXPECT_EQ (e.deliverDialog, nullptr);

    // Its own Close button asks for its deletion; that happens after the button's call returned.
    e.exportVideoInteractive();
    e.deliverDialog->onClose();
    // The dialog must survive this call. In real use onClose runs inside the dialog's own button
    // handler, and deleting it there would destroy the object whose code is still running.
    EXPECT_NE (e.deliverDialog, nullptr);
    ASSERT_TRUE (qvtest::deliverPostedMessages());
    EXPECT_EQ (e.deliverDialog, nullptr);

    // A running job: playback, edits and menus behind the dialog do nothing; the tab brings the
    // dialog forward instead of ending its job.
    e.exportVideoInteractive();
    auto settings = e.deliverDialog->makeLocalExportSettings();
    // The file goes into the scratch folder and the picture is small, so the job costs little and
    // leaves nothing behind.
    settings.outputFile = dir / "locked.mp4";
    settings.width = 320;
    settings.height = 180;
    e.deliverDialog->startLocalExportWith (settings);
    // Everything below needs a running job, so on a machine where the export cannot start the test
    // is skipped with the dialog's own explanation.
    if (! e.deliverDialog->isJobRunning())
        GTEST_SKIP() << "the export did not start (is ffmpeg installed?): " << e.deliverDialog->getStatusText();

    // The editor's job watch (a timer) locks the timeline while the job runs.
    EXPECT_TRUE (qvtest::pumpMessagesUntil ([&] { return ! e.timelineView.isEnabled(); })) << "the timeline was not locked";
    const auto tracks = timeline.tracks.size();
    // The key is still taken, so that nothing else reacts to it, but playback stays off.
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (timeline.playing.load());

    // Ctrl+S and Ctrl+O are taken, and neither opens a chooser (as the menu's Save and Open).
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress ('s', ctrl, 's')));
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress ('o', ctrl, 'o')));
    EXPECT_TRUE (f.chooser.requests.empty());
    // One attempt to add a track and one to start a new project. The track count must survive
    // both, as the job is still reading the production.
    e.newTrackMenu.setSelectedId (1, juce::sendNotificationSync);
    e.handleProjectMenuSelection (1);
    EXPECT_EQ (timeline.tracks.size(), tracks);
    EXPECT_FALSE (e.timelineView.isEnabled());

    // The plain pointer is kept to show that the same dialog is still there. A dialog closed and
    // opened again would also be non-null, but its job would be gone.
    auto* dialog = e.deliverDialog.get();
    e.exportVideoInteractive();
    EXPECT_EQ (e.deliverDialog.get(), dialog);
    EXPECT_TRUE (dialog->isJobRunning());

    dialog->closeOrCancel();
    // The lock is lifted by the editor's timer and not by the cancel call, so the message loop has
    // to run until it notices that the job has ended.
    EXPECT_TRUE (qvtest::pumpMessagesUntil ([&] { return e.timelineView.isEnabled(); })) << "the timeline stayed locked";
}

TEST (KestruneEditor, TheSixChoosersAskWithTheirTitlesAndPatterns)
{
    EditorFixture f;
    auto& e = f.editor;

    // Holds a way to open a chooser and the title, patterns and direction it must ask with. The
    // model chooser appears twice, once with its defaults and once narrowed to one format.
    struct Case { std::function<void()> open; const char* title; const char* patterns; bool save; };
    const Case cases[] = {
        { [&] { e.openCustomAudioFileChooser(); }, "Import Audio File into New Timeline Track", "*.wav;*.mp3;*.flac;*.ogg;*.aiff", false },
        { [&] { e.openCustomVideoFileChooser(); }, "Import Video or Image File into Media Track (M)",
          "*.mp4;*.mov;*.webm;*.avi;*.mkv;*.m4v;*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif", false },
        { [&] { e.openCustomLogoFileChooser(); }, "Load Image / Overlay into Media Track (M)", "*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif", false },
        { [&] { e.openCustomFragFileChooser(); }, "Load Custom GLSL / Shadertoy Fragment Shader", "*.frag;*.glsl", false },
        { [&] { e.openCustomModelFileChooser(); }, "Load Custom 3D Model (OBJ, GLB, GLTF, FBX)", "*.obj;*.glb;*.gltf;*.fbx", false },
        { [&] { e.openCustomModelFileChooser ("*.fbx", "Load FBX"); }, "Load FBX", "*.fbx", false },
        { [&] { e.openProjectInteractive(); }, "Open Quorvane Project (.qvproj)", "*.qvproj;*.xml", false },
        { [&] { e.saveProjectInteractive(); }, "Save Quorvane Project (.qvproj)", "*.qvproj;*.xml", true },
    };

    for (const auto& c : cases)
    {
        // Requests are never cleared between cases, so growth by exactly one shows that this call
        // opened one chooser and no more.
        const auto before = f.chooser.requests.size();
        // The script is empty, so each chooser is cancelled. The production stays unchanged, and
        // no save question can get in the way of the later open case.
        c.open();
        ASSERT_EQ (f.chooser.requests.size(), before + 1) << c.title;
        const auto& r = f.chooser.requests.back();
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (r.patterns, c.patterns);
        EXPECT_EQ (r.save, c.save) << c.title;
    }

    // A cancelled chooser changes nothing.
    EXPECT_EQ (f.processor->fragFile, juce::File());
    EXPECT_EQ (f.processor->objFile, juce::File());
}

TEST (KestruneEditor, LaunchSettingsChooseTheWorkspaceAndReachTheNextSave)
{
    qvtest::ScratchFolder dir;
    EditorFixture f;
    auto& e = f.editor;

    kst::ProjectSettings settings;
    settings.projectName = "Launch";
    settings.width = 1080;
    settings.height = 1920;
    settings.fps = 30;
    settings.openTimeline = false;
    // Calls the hub's callback directly with chosen settings instead of filling in its fields.
    // What is tested is how the editor takes them over.
    e.launcher.onLaunch (settings);

    EXPECT_FALSE (e.launcher.isVisible());
    // With openTimeline off the editor goes to workspace 1, which has no timeline; the second
    // launch below turns it on and must lead to workspace 0.
    EXPECT_EQ (e.currentWorkspace, 1);
    EXPECT_EQ (e.gpuButton.getButtonText(), "GPU: Hybrid 3D");

    f.chooser.answers = { dir / "launched.qvproj" };
    e.saveProjectInteractive();
    // The file is read as plain XML and not through a second editor, so the attributes are checked
    // as they are stored.
    const auto xml = juce::parseXML (dir / "launched.qvproj");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Launch");
    EXPECT_EQ (xml->getIntAttribute ("width"), 1080);
    EXPECT_EQ (xml->getIntAttribute ("height"), 1920);
    EXPECT_EQ (xml->getIntAttribute ("fps"), 30);

    settings.openTimeline = true;
    e.launcher.onLaunch (settings);
    EXPECT_EQ (e.currentWorkspace, 0);
}

//==============================================================================
TEST (KestruneEditor, EveryEditAProjectStoresAsksBeforeClosingAndLoadsSavesAndPlaybackDoNot)
{
    qvtest::ScratchFolder dir;

    // A project whose scene track automates the bloom, for the playback case.
    const auto automated = dir / "automated.qvproj";
    {
        // A separate processor, gone at the end of this block, so that no state but the file
        // reaches the cases below.
        kst::KestruneProcessor source;
        const int scene = source.timeline.findFirstTrackOfType (kst::TrackType::Scene);
        // The two keyframes take the bloom from 0.1 at 0 s to 0.9 at 4 s, so playing has to move a
        // stored parameter noticeably.
        ASSERT_TRUE (source.timeline.setAutomationKeyframe (scene, "fx_bloom", 0.0, 0.1f, 0.0f, true));
        ASSERT_TRUE (source.timeline.setAutomationKeyframe (scene, "fx_bloom", 4.0, 0.9f, 0.0f, true));
        ASSERT_TRUE (source.saveProject (automated, "Automated", 1920, 1080, 60));
    }

    // New Blank Project: no scene clip that a pool choice would change as well.
    const auto startBlank = [] (EditorFixture& f) { f.editor.handleProjectMenuSelection (1); };

    struct Case
    {
        const char* what;
        // May be null, in which case the case starts from the fixture's first state; the loop
        // tests for that before calling it.
        std::function<void (EditorFixture&)> prepare;   // before the production counts as saved
        std::function<void (EditorFixture&)> edit;
        bool asks;
    };

    const Case cases[] = {
        { "a click on another effect of the pool", startBlank, [] (EditorFixture& f)
          {
              auto& pool = f.editor.gridPanel;
              // Clicking the effect that is already active could leave everything as it was, so
              // the loop looks for the first effect row with another mode.
              const int current = (int) f.plain ("visual_mode");
              for (int row = 0; row < (int) pool.rows.size(); ++row)
                  if (pool.rows[(size_t) row].kind == kst::ModularGridPanel::RowKind::Effect
                      && pool.rows[(size_t) row].mode != current)
                  {
                      pool.listBoxItemClicked (row, qvtest::clickOn (pool.effectList));
                      return;
                  }
              // Reached only when no row was clicked; without it, such a case would fail later
              // with a misleading message.
              FAIL() << "no effect row";
          }, true },
        { "the pool's 3x3 wall button", startBlank, [] (EditorFixture& f) { clickButton (f.editor.gridPanel.grid3x3Button); }, true },
        { "the inspector's Center logo button", [] (EditorFixture& f)
          {
              // Moves the logo off its centre first, so that the Center button has something to
              // change. The loop marks the project as saved after this, so the preparation itself
              // does not count as an edit.
              kst::setParameterPlainValueAsSystem (f.processor->parameters, "overlay_logo_pos_x", 0.2f);
              kst::setParameterPlainValueAsSystem (f.processor->parameters, "overlay_show_emblem", 1.0f);
          },
          [] (EditorFixture& f)
          {
              auto* center = qvtest::findChildByText<juce::Button> (f.editor.fxRack, "Center");
              ASSERT_NE (center, nullptr);
              clickButton (*center);
          }, true },
        { "a text layer dragged on the canvas",
          [] (EditorFixture& f) { f.processor->timeline.selectedTrack = f.processor->timeline.findFirstTrackOfType (kst::TrackType::Lyric); },
          [] (EditorFixture& f)
          {
              auto& canvas = f.editor.canvas;
              const auto layer = canvas.getActiveLayerSelection (canvas.getLocalBounds().toFloat());
              // Makes sure that the selected lyric track really gives a text layer, since the drag
              // below would otherwise move something else or nothing.
              ASSERT_EQ (layer.kind, kst::LayerKind::TextOverlay);
              const auto centre = layer.screenRect.getCentre();
              // The drag starts at the middle of the layer's own rectangle, so it grips the layer
              // wherever the layout put it, and then goes 60 px straight down.
              ASSERT_TRUE (canvas.beginLayerDrag (centre, false));
              canvas.continueLayerDrag (centre + juce::Point<float> (0.0f, 60.0f), false, false);
              canvas.endLayerDrag();
          }, true },
        { "a mode dropped on a tile of the canvas's wall",
          [] (EditorFixture& f) { kst::setParameterPlainValueAsSystem (f.processor->parameters, "grid_rows", 3.0f);
                                  kst::setParameterPlainValueAsSystem (f.processor->parameters, "grid_cols", 3.0f); },
          [] (EditorFixture& f)
          {
              f.editor.canvas.itemDropped (juce::DragAndDropTarget::SourceDetails ("KST_MODE:12", nullptr, { 20, 20 }));
          }, true },
        { "a new name in the settings, Apply & Return", [] (EditorFixture& f) { f.editor.showProjectLauncher (false); },
          [] (EditorFixture& f)
          {
              // Set without a notification: it is the Apply button that has to pick up the new
              // title.
              f.editor.launcher.titleEditor.setText ("Renamed Show", false);
              clickButton (f.editor.launcher.applyButton);
          }, true },
        { "another frame rate in the settings, Apply & Return", [] (EditorFixture& f) { f.editor.showProjectLauncher (false); },
          [] (EditorFixture& f)
          {
              f.editor.launcher.fpsBox.setSelectedId (1, juce::sendNotificationSync);
              clickButton (f.editor.launcher.applyButton);
          }, true },
        { "the settings applied unchanged", [] (EditorFixture& f) { f.editor.showProjectLauncher (false); },
          [] (EditorFixture& f) { clickButton (f.editor.launcher.applyButton); }, false },
        { "an inspector slider", nullptr, [] (EditorFixture& f)
          {
              auto* slider = dynamic_cast<juce::Slider*> (f.editor.fxRack.findChildWithID ("fx_bloom"));
              ASSERT_NE (slider, nullptr);
              // Goes to the minimum, or to the maximum when it is there already, so that the value
              // surely changes whatever the default is.
              slider->setValue (slider->getValue() > slider->getMinimum() ? slider->getMinimum() : slider->getMaximum(),
                                juce::sendNotificationSync);
          }, true },
        { "a track from the + New Track menu", nullptr,
          [] (EditorFixture& f) { f.editor.newTrackMenu.setSelectedId (2, juce::sendNotificationSync); }, true },
        { "a title typed into the inspector", nullptr, [] (EditorFixture& f)
          {
              f.editor.fxRack.overlayTextEditor.setText ("Night Drive", true);
              // The text box reports its change through the message queue, so the edit has not
              // arrived before this.
              ASSERT_TRUE (qvtest::deliverPostedMessages());
          }, true },
        { "a project opened after changes", nullptr, [&automated] (EditorFixture& f)
          {
              // Changed first on purpose: the load has to clear the unsaved state, which would
              // prove nothing if there were none.
              makeAChange (f);
              f.editor.openChosenProjectFile (automated);
          }, false },
        { "a save after changes", nullptr, [&dir] (EditorFixture& f)
          {
              makeAChange (f);
              f.chooser.answers = { dir / "saved.qvproj" };
              f.editor.saveProjectInteractive();
          }, false },
        { "playing an opened project with automation",
          [&automated] (EditorFixture& f) { f.editor.openChosenProjectFile (automated); },
          [] (EditorFixture& f)
          {
              auto& timeline = f.processor->timeline;
              timeline.playing = true;
              juce::Image frame (juce::Image::RGB, 320, 180, true);

              // Eight moments from 0.25 to 3.75 s, all between the two keyframes.
              for (double t = 0.25; t < 4.0; t += 0.5)
              {
                  timeline.playheadSeconds = t;
                  // Called by hand so that each moment is handled for certain, without depending
                  // on when the real timer fires.
                  f.editor.timelineView.timerCallback();
                  juce::Graphics g (frame);
                  f.editor.canvas.renderFrame (g, frame.getBounds().toFloat(), t, false);
                  // A slider that follows its parameter could write the value back as if the user
                  // had moved it. Letting the loop run here gives that a chance to happen, so that
                  // the check can catch it.
                  pumpMessages (10);   // the attachments move the inspector's sliders
              }

              timeline.playing = false;
              // At 3.75 s a straight line between the keyframes gives 0.1 + 0.8 x 3.75 / 4 = 0.85.
              // Without this check, a lane that never played would pass as one that asks nothing.
              ASSERT_GT (kst::getParameterPlainValue (f.processor->parameters, "fx_bloom"), 0.5f) << "the lane played";
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new editor and processor for each case, so no edit, answer or selection carries over
        // to the next.
        EditorFixture f;
        // Calling an empty std::function throws, and several cases give nullptr here.
        if (c.prepare)
            c.prepare (f);
        f.processor->markProjectSaved();
        // Confirms the starting point: if the production already counted as changed, a question
        // after the edit would say nothing about the edit.
        ASSERT_FALSE (closeAsks (f));

        c.edit (f);
        EXPECT_EQ (closeAsks (f), c.asks);
    }
}

TEST (KestruneEditor, OneSaveQuestionAtATimeWhateverAsksAgain)
{
    using C = kst::UserPrompts::SaveChoice;
    EditorFixture f;
    auto& e = f.editor;
    f.prompts.holdSaveQuestions = true;
    // The hub has file actions of its own, which the fixture does not wire. They get the same
    // prompts here, so its questions land in the same list.
    e.launcher.fileActions.prompts = &f.prompts;
    makeAChange (f);

    int closed = 0;
    e.runWhenChangesAreSafe ([&] { ++closed; });                // the window's close button
    // The question is held and not answered, so the flow stays open through the requests that
    // follow.
    ASSERT_EQ (f.prompts.asked.size(), 1);
    EXPECT_TRUE (e.projectActions.isSaveFlowOpen());

    // Two more close requests, New, Open (Ctrl+O), Load Demo and the hub's New Blank Project
    // while the question waits: it comes to the front each time, and nothing else opens or runs.
    e.runWhenChangesAreSafe ([&] { ++closed; });
    e.runWhenChangesAreSafe ([&] { ++closed; });
    e.handleProjectMenuSelection (1);
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress ('o', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 'o')));
    e.handleProjectMenuSelection (2);
    e.launcher.startNewBlankProject();
    EXPECT_EQ (f.prompts.asked.size(), 1);
    // Two closes, New, Open, Load Demo and the hub's New make six requests, and each brings the
    // waiting question forward once.
    EXPECT_EQ (f.prompts.timesBroughtToFront, 6);
    EXPECT_TRUE (f.chooser.requests.empty());

    // Cancel: nothing closes; the next request asks again, and its Discard runs it once.
    f.prompts.answerHeldSaveQuestion (C::cancel);
    // Cancel also drops the requests made in the meantime: they were not queued behind the
    // question.
    EXPECT_EQ (closed, 0);
    EXPECT_FALSE (e.projectActions.isSaveFlowOpen());
    e.runWhenChangesAreSafe ([&] { ++closed; });
    ASSERT_EQ (f.prompts.asked.size(), 2);
    f.prompts.answerHeldSaveQuestion (C::discard);
    // One and not three or four: Discard runs the action of the request that asked, and none of
    // the earlier ones comes back.
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (f.prompts.heldSaveQuestions.empty());
}

TEST (KestruneEditor, OneSaveFlowFromItsQuestionUntilItsSaveHasEnded)
{
    using C = kst::UserPrompts::SaveChoice;
    qvtest::ScratchFolder dir;
    EditorFixture f;
    auto& e = f.editor;
    f.prompts.holdSaveQuestions = true;
    // The chooser is held as well, so the flow can be stopped at both of its windows: first the
    // question, then the save chooser.
    f.chooser.hold = true;
    e.launcher.fileActions.prompts = &f.prompts;
    e.launcher.fileActions.launcher = f.chooser.launcher();
    makeAChange (f);

    int closed = 0;
    auto closeRequest = [&] { e.runWhenChangesAreSafe ([&] { ++closed; }); };

    // Close, Save: the save chooser opens, and the flow is still open while it waits.
    closeRequest();
    // Answering Save hands the flow over from the question to the chooser. It must not count as
    // ended in between, or the next request would start a second one.
    f.prompts.answerHeldSaveQuestion (C::save);
    ASSERT_EQ (f.chooser.requests.size(), 1u);
    EXPECT_TRUE (e.projectActions.isSaveFlowOpen());

    // Closing again, New, Open, Load Demo and the hub's New Blank Project while the chooser waits
    // bring it to the front: no second question, no second chooser (which replaced the first).
    closeRequest();
    closeRequest();
    e.handleProjectMenuSelection (1);
    EXPECT_TRUE (pressKey (e, e.canvas, juce::KeyPress ('o', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 'o')));
    e.handleProjectMenuSelection (2);
    e.launcher.startNewBlankProject();
    EXPECT_EQ (f.prompts.asked.size(), 1);
    EXPECT_EQ (f.chooser.requests.size(), 1u);
    EXPECT_EQ (f.prompts.timesBroughtToFront, 6);

    // A name chosen: the save is written and the close it was for runs, once.
    f.chooser.answerHeld (dir / "Flow.qvproj");
    // Answering the held chooser writes the file inside that call, and the close runs after it, so
    // both can be checked at once.
    EXPECT_TRUE ((dir / "Flow.qvproj").existsAsFile());
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (e.projectActions.isSaveFlowOpen());

    // The chooser cancelled: nothing closes, and the flow has ended: the next request asks again.
    f.processor->currentProjectFile = juce::File();   // a project without a file of its own again
    makeAChange (f);
    closeRequest();
    f.prompts.answerHeldSaveQuestion (C::save);
    // An empty file stands for a cancelled chooser. The close must not go ahead then, as the
    // changes are still not saved.
    f.chooser.answerHeld ({});
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (e.projectActions.isSaveFlowOpen());
    closeRequest();
    // The third question: one for the first flow, one for the flow just cancelled and one for this
    // request.
    EXPECT_EQ (f.prompts.asked.size(), 3);

    // A flow whose chooser went without an answer (closed by a newer one) has no window to
    // bring to the front: the next request asks anew instead of waiting for it forever.
    f.prompts.answerHeldSaveQuestion (C::save);
    // Drops the chooser's callback without calling it, as when a chooser disappears with no
    // answer. The flow is never told that it has ended.
    f.chooser.held.clear();
    // The prompts now say that there is no window to bring forward, which is the sign for the
    // editor to give up the old flow.
    f.prompts.flowWindowShown = false;
    closeRequest();
    EXPECT_EQ (f.prompts.asked.size(), 4);
    f.prompts.answerHeldSaveQuestion (C::discard);
    // The first close followed the save and the second this Discard; the abandoned flow in between
    // added none.
    EXPECT_EQ (closed, 2);
}

TEST (KestruneEditor, AnEditorWhoseProcessorGoesFirstLetsGoOfItAndDiesQuietlyLater)
{
    using C = kst::UserPrompts::SaveChoice;
    EditorFixture f (juce::AudioProcessor::wrapperType_VST3);
    auto& e = f.editor;
    f.prompts.holdSaveQuestions = true;

    // A question left open, the timers running and the panels bound to the parameters.
    makeAChange (f);
    int replaced = 0;
    // Leaves an action waiting behind a held question, so that an answer can arrive after the
    // processor is gone.
    e.runWhenChangesAreSafe ([&] { ++replaced; });
    pumpMessages (100);

    // The host frees the processor first: the editor lets go while it is still there, and the
    // message loop, the answer that comes later and the editor's own end reach nothing of it
    // (the sanitizer build reports any read of the freed processor).
    f.processor.reset();
    EXPECT_TRUE (e.hasLostProcessor());
    EXPECT_FALSE (e.isEnabled());
    EXPECT_FALSE (e.canvas.isVisible());
    // Long enough for timers that were running before to fire again, had they not been stopped.
    pumpMessages (300);
    // Discard would normally run the waiting action. With the processor gone there is nothing left
    // to replace, so the action must be dropped.
    f.prompts.answerHeldSaveQuestion (C::discard);
    EXPECT_EQ (replaced, 0);

    juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    // Painting, a new layout and a key press are the calls that a host may still make on an editor
    // it has not yet closed.
    e.paintEntireComponent (g, false);
    e.setSize (1200, 700);
    EXPECT_FALSE (pressKey (e, e.canvas, juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST (KestruneEditor, ItsLookIsTheDefaultWhileAnyEditorLivesAndThePreviousDefaultReturnsAfterTheLast)
{
    // Alerts, choosers and menus draw with the default look-and-feel. In a plug-in, two
    // instances' editors share it, and the first to close must not take it with it.
    juce::LookAndFeel_V4 previous;
    // A known default is set first, so the end of the test can tell "put back what was there" from
    // "went back to the framework's own".
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
    // Asks for the default at each call and does not keep a reference, so the same lambda shows
    // the colour before and after an editor goes.
    const auto alertBackground = [] { return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId); };

    // Both fixtures are held by pointers so that the test itself decides which editor goes first.
    auto first = std::make_unique<EditorFixture> (juce::AudioProcessor::wrapperType_VST3);
    auto* shared = dynamic_cast<kst::QuorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (alertBackground(), juce::Colour (0xff1c1c21));
    EXPECT_EQ (&first->editor.getLookAndFeel(), shared) << "the editor and its panels draw with it too";
    EXPECT_EQ (&first->editor.launcher.getLookAndFeel(), shared);

    auto second = std::make_unique<EditorFixture> (juce::AudioProcessor::wrapperType_VST3);
    // The second editor has to join the look already in use; making its own would leave the first
    // drawing with a different object from the alerts.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "one for the process";

    first.reset();
    // The editor that installed the look is gone and the second still uses it, so its life cannot
    // hang on the first one's.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (alertBackground(), juce::Colour (0xff1c1c21));
    EXPECT_EQ (&second->editor.getLookAndFeel(), shared);

    second.reset();
    // The last editor gives back the look it found, by address and not merely one of the same
    // type.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &previous);
    // The previous look is a local of this test, so the default must let go of it before it is
    // destroyed; null brings back the framework's own.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
