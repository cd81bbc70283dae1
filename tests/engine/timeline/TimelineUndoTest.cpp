/*
 * Exercises the undo history of `TimelineModel` by editing a model, stepping through `undo()` and
 * `redo()`, and comparing the content with what was there before and after. Editing methods such
 * as `renameTrack()` record their own step, while a test that changes the clip vectors directly
 * must take a snapshot first and hand it to `pushUndoSnapshot()` afterwards. Changes made during a
 * drag are announced with `noteUncommittedChange()` before they happen, so that the next recorded
 * step can reach back past them. The bool returned by `undo()` and `redo()` tells whether there
 * was a step to take.
 */
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"

#include <functional>

using kst::TimelineModel;
using kst::TrackType;

namespace
{
    // Uses up the history: on return the model is in its oldest reachable state, and the counted
    // steps are waiting for `redo()`.
    int countUndoSteps (TimelineModel& model)
    {
        int steps = 0;
        while (model.undo())
            ++steps;
        return steps;
    }
}

TEST (TimelineUndo, EveryRecordedEditIsOneNamedStep)
{
    // `std::function` lets lambdas of different types share one array. The name serves both as the
    // expected description and as the trace label.
    struct Case { const char* name; std::function<void (TimelineModel&)> edit; };
    const Case cases[] = {
        { "Duplicate Track",         [] (TimelineModel& m) { m.duplicateTrack (2, true, true); } },
        { "Remove Track",            [] (TimelineModel& m) { m.removeTrack (1); } },
        { "Reorder Track",           [] (TimelineModel& m) { m.reorderTrack (1, 3); } },
        { "Rename Track",            [] (TimelineModel& m) { m.renameTrack (0, "Drums"); } },
        { "Add Synthwave Demo Loop", [] (TimelineModel& m) { m.addSynthDemoLoop (1.0, 8000.0, 0); } },
        { "Add Scene Clip",          [] (TimelineModel& m) { m.addSceneClip ("s", 1.0, 2.0, 0, -1, 2, 1, 1); } },
        { "Add Lyric Clip",          [] (TimelineModel& m) { m.addLyricClip (1.0, 2.0, "t", 3); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh model for each case means the single description and the failing second undo can
        // only come from this one edit.
        TimelineModel model;
        const auto before = model.captureSnapshot();

        c.edit (model);
        EXPECT_EQ (model.undoManager.getUndoDescription(), c.name);
        EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 1);

        // Undo brings the whole content back, redo the edit again.
        const auto after = model.captureSnapshot();
        ASSERT_TRUE (model.undo());
        EXPECT_EQ (model.tracks.size(), before.tracks.size());
        EXPECT_EQ (model.audioClips.size(), before.audioClips.size());
        EXPECT_EQ (model.sceneClips.size(), before.sceneClips.size());
        EXPECT_EQ (model.lyricClips.size(), before.lyricClips.size());
        // Reordering and renaming leave the counts unchanged, so only the names in their order
        // show that those edits were reverted.
        for (size_t i = 0; i < before.tracks.size(); ++i)
            EXPECT_EQ (model.tracks[i].name, before.tracks[i].name);
        // A failed undo must leave the redo side alone, because the redo that follows still has to
        // succeed.
        EXPECT_FALSE (model.undo());
        ASSERT_TRUE (model.redo());
        EXPECT_EQ (model.tracks.size(), after.tracks.size());
        EXPECT_EQ (model.audioClips.size(), after.audioClips.size());
        EXPECT_EQ (model.sceneClips.size(), after.sceneClips.size());
        EXPECT_EQ (model.lyricClips.size(), after.lyricClips.size());
        EXPECT_EQ (model.tracks[0].name, after.tracks[0].name);
        EXPECT_FALSE (model.redo());
    }
}

TEST (TimelineUndo, UnrecordedOperationsLeaveTheHistoryEmpty)
{
    TimelineModel model;
    model.addTrack (TrackType::Scene, {}, {});
    model.addTrack (TrackType::Audio, {}, {});
    model.setTrackMuted (1, true);
    model.setTrackHeight (1, 100);
    model.setAllTrackHeights (60);
    model.adjustAllTrackHeights (5);
    model.findFreeTrack (TrackType::Audio, 0.0, 4.0);
    // `renameTrack()`, `reorderTrack()` and `duplicateTrack()` do record when they take effect.
    // Here a blank name, a move of track 0 and an index past the tracks must leave no step behind.
    model.renameTrack (0, " ");
    model.reorderTrack (0, 3);
    model.duplicateTrack (42, true, true);
    EXPECT_FALSE (model.undoManager.canUndo());
    EXPECT_FALSE (model.undo());
    EXPECT_FALSE (model.redo());
}

TEST (TimelineUndo, RenameUndoRedoAndANewEditClearsRedo)
{
    TimelineModel model;
    // These fields are set directly to distinctive values, so an undo that restored more than the
    // content would show up below.
    model.playheadSeconds = 2.5;
    model.selectedTrack = 3;
    model.visualLayeringMode = 0;

    ASSERT_TRUE (model.renameTrack (0, "Drums"));
    ASSERT_TRUE (model.undo());
    EXPECT_EQ (model.tracks[0].name, "A1");
    ASSERT_TRUE (model.redo());
    EXPECT_EQ (model.tracks[0].name, "Drums");

    // Undo touches only the records.
    EXPECT_EQ (model.playheadSeconds.load(), 2.5);
    EXPECT_EQ (model.selectedTrack, 3);
    EXPECT_EQ (model.visualLayeringMode, 0);

    // Puts "Drums" back on the redo side, so the rename of another track has something to discard.
    ASSERT_TRUE (model.undo());
    ASSERT_TRUE (model.renameTrack (1, "Video"));
    EXPECT_FALSE (model.redo());
    EXPECT_EQ (model.tracks[0].name, "A1");
    EXPECT_EQ (model.tracks[1].name, "Video");
}

TEST (TimelineUndo, HistoryKeepsTheLastHundredSteps)
{
    TimelineModel model;
    // Step i holds the state before rename i, which is "Name i-1". Keeping 100 of 120 leaves steps
    // 21 to 120, so the oldest one restores "Name 20".
    for (int i = 1; i <= 120; ++i)
        ASSERT_TRUE (model.renameTrack (0, "Name " + juce::String (i)));

    EXPECT_EQ (countUndoSteps (model), 100);
    EXPECT_EQ (model.tracks[0].name, "Name 20");    // the first twenty steps are gone

    // Redo runs all the way forward again.
    int redone = 0;
    while (model.redo())
        ++redone;
    EXPECT_EQ (redone, 100);
    EXPECT_EQ (model.tracks[0].name, "Name 120");
}

TEST (TimelineUndo, WholeContentReplacementsClearTheHistory)
{
    TimelineModel model;
    model.renameTrack (0, "x");
    model.resetToDefault();
    EXPECT_FALSE (model.undo());

    // Fills the history again, since otherwise the second check would pass on the history already
    // emptied by the reset.
    model.renameTrack (0, "y");
    model.loadDemoTimeline();
    EXPECT_FALSE (model.undo());
    EXPECT_EQ (model.tracks[0].name, "A1");
}

TEST (TimelineUndo, UndoRestoresAudioWithoutDecodingAgain)
{
    TimelineModel model;
    model.resetToDefault();
    model.addSynthDemoLoop (1.0, 8000.0, 0);
    const auto buffer = model.audioClips[0].buffer;

    // The order matters: a snapshot taken after the clear would record a step that restores an
    // empty list.
    const auto before = model.captureSnapshot();
    model.audioClips.clear();
    model.pushUndoSnapshot ("Delete Audio Clip", before);
    EXPECT_TRUE (model.audioClips.empty());

    ASSERT_TRUE (model.undo());
    ASSERT_EQ (model.audioClips.size(), 1u);
    EXPECT_EQ (model.audioClips[0].buffer, buffer);     // the same decoded samples
    // This step reverts `addSynthDemoLoop()`. The reset before it left nothing further to undo.
    ASSERT_TRUE (model.undo());
    EXPECT_TRUE (model.audioClips.empty());
    EXPECT_FALSE (model.undo());
}

// A drag changes the content in place many times and records only its last call: the step it
// records must start from the state before the drag's first change.
TEST (TimelineUndo, UncommittedChangesJoinTheNextRecordedStep)
{
    TimelineModel model;
    model.renameTrack (0, "Drums");

    for (double start : { 1.0, 2.0, 3.0 })
    {
        // The note must come before the write. The first call has to see start 0.0, and the later
        // ones must not replace that state with 1.0 or 2.0.
        model.noteUncommittedChange();
        model.sceneClips[0].start = start;
    }
    EXPECT_TRUE (model.hasUncommittedChange());

    // The committing call of the gesture.
    auto before = model.captureSnapshot();
    model.sceneClips[0].start = 3.5;
    // `before` was captured at start 3.0, yet the undo below returns to 0.0: the state noted
    // before the drag takes precedence over the snapshot passed in.
    model.pushUndoSnapshot ("Move Scene Clip", std::move (before));
    EXPECT_FALSE (model.hasUncommittedChange());

    ASSERT_TRUE (model.undo());
    EXPECT_EQ (model.sceneClips[0].start, 0.0);
    EXPECT_EQ (model.tracks[0].name, "Drums");
    ASSERT_TRUE (model.redo());
    EXPECT_EQ (model.sceneClips[0].start, 3.5);

    // With nothing to undo, an uncommitted change is kept for the next step.
    TimelineModel fresh;
    fresh.noteUncommittedChange();
    fresh.sceneClips[0].start = 1.0;
    EXPECT_FALSE (fresh.undo());
    EXPECT_TRUE (fresh.hasUncommittedChange());
    // The rename records the step that absorbs the pending move, so a single undo reverts both the
    // clip start and the track name.
    fresh.renameTrack (1, "Video");
    ASSERT_TRUE (fresh.undo());
    EXPECT_EQ (fresh.sceneClips[0].start, 0.0);
    EXPECT_EQ (fresh.tracks[1].name, "M1");

    // Clearing the history forgets a pending change too.
    fresh.noteUncommittedChange();
    fresh.clearUndoHistory();
    EXPECT_FALSE (fresh.hasUncommittedChange());
}
