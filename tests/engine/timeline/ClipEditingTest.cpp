// Clip editing: every operation with its undo step, the placement and length rules, splits,
// scene replacement, drag gestures as single steps, and scene clips with damaged modes.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/timeline/SceneClipMode.h"
#include "engine/timeline/TimelineModel.h"

#include <functional>

using kst::TimelineModel;
using kst::TrackType;

namespace
{
    // Tracks: 0 A1 (Audio), 1 M1 (Media), 2 V1 (Scene), 3 T1 (Lyric), 4 Logo 1, 5 FX 1; one clip of
    // each kind at 2..12 s on its track (audio and media with source offset 1); no undo history.
    void buildSmallTimeline (TimelineModel& m)
    {
        // Relies on the reset leaving four tracks and no clips: the two tracks added next then get
        // indices 4 and 5, and each kind's clip below sits at index 0 of its vector. Tests that
        // pass fixed track numbers or expect the first copy at index 1 depend on both.
        m.resetToDefault();
        m.addTrack (TrackType::Logo, {}, {});
        m.addTrack (TrackType::FX, {}, {});

        // The source offset of 1 is deliberately not zero, so that a split shows whether it adds
        // the cut length to the old offset (1 + 3 = 4 for a cut at 5 s) or just stores the cut
        // length.
        kst::AudioClip audio;
        audio.name = "Beat";
        audio.track = 0;
        audio.timelineStart = 2.0;
        audio.duration = 10.0;
        audio.sourceOffset = 1.0;
        m.audioClips.push_back (audio);

        // Placed on the same span and with the same offset as the audio clip, so that one split
        // time works for both and must give the same new offset.
        kst::MediaClip media;
        media.name = "Clip";
        media.track = 1;
        media.timelineStart = 2.0;
        media.duration = 10.0;
        media.sourceOffset = 1.0;
        m.mediaClips.push_back (media);

        // Positional values: name, track, start, duration, preset, visual mode, grid rows, grid
        // columns, then position and scale. Preset 3 with mode -1 means that the clip follows its
        // preset. Reordering the struct's fields could change the meaning of this line without a
        // compile error.
        m.sceneClips.push_back ({ "Scene", 2, 2.0, 10.0, 3, -1, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f });
        // Lyric clips store an end time where the other kinds store a duration, so 12.0 here is a
        // position and the clip is 10 s long like the rest.
        m.lyricClips.push_back ({ 3, 2.0, 12.0, "Words" });
        m.logoClips.push_back ({ "Logo", "logo.png", 4, 2.0, 10.0 });
        m.fxClips.push_back ({ "Glitch", 5, 2.0, 10.0, 0, 0.5f });
        // Must come last: the tests count undo steps from zero, so nothing that the setup records
        // may remain in the history.
        m.clearUndoHistory();
    }

    // Everything an edit may touch, as text, so that a whole state compares in one assertion.
    juce::String describe (const TimelineModel& m)
    {
        // The text follows vector order, so a clip that undo puts back at a different index makes
        // the comparison fail too. A new clip field that edits can change has to be written here,
        // or the undo and redo comparisons will not see it.
        juce::String s;
        // Automation lanes and track points enter as counts, so adding or removing one shows up
        // but changing a point's value does not.
        for (auto& t : m.tracks)
            s << "T " << (int) t.type << t.name << t.targetRouteTrack << t.activeAutomationParamID
              << (int) t.lanes.size() << (int) t.trackPoints.size() << "\n";
        for (auto& c : m.audioClips)
            s << "A " << c.name << c.track << " " << c.timelineStart << " " << c.duration << " " << c.sourceOffset
              << " " << c.fadeIn << " " << c.fadeOut << "\n";
        for (auto& c : m.sceneClips)
            s << "S " << c.name << c.track << " " << c.start << " " << c.duration << " " << c.factoryPreset << " "
              << c.visualMode << " " << c.gridRows << "x" << c.gridCols << " " << c.posX << " " << c.scaleY << "\n";
        for (auto& c : m.lyricClips)
            s << "L " << c.text << c.track << " " << c.start << " " << c.end << "\n";
        for (auto& c : m.logoClips)
            s << "G " << c.name << c.track << " " << c.start << " " << c.duration << "\n";
        for (auto& c : m.mediaClips)
            s << "M " << c.name << c.track << " " << c.timelineStart << " " << c.duration << " " << c.sourceOffset
              << " " << c.posX << " " << c.posY << " " << c.scaleX << "\n";
        for (auto& c : m.fxClips)
            s << "F " << c.name << c.track << " " << c.start << " " << c.duration << " " << c.filterType << " "
              << c.intensity << "\n";
        return s;
    }
}

// Table-driven: each case runs on its own fresh timeline, where the edit must succeed, have the
// stated effect, record one step under the stated name, and survive an undo and a redo. A new
// editing operation needs just one more row.
TEST (ClipEditing, EveryOperationChangesTheTimelineAndRecordsItsNamedStep)
{
    using Check = std::function<bool (TimelineModel&)>;
    // undoName is both the exact text expected from the undo manager and the label in failure
    // output. edit returns whether the operation was accepted; effect inspects the result and must
    // leave the model alone, because the state after it is taken as the redo target.
    struct Case { const char* undoName; Check edit; Check effect; };

    // In the calls below, -1 for a track or a start time leaves the choice to the model: a copy
    // stays on the source's track and starts at its end, 2 + 10 = 12 s. Several rows pass values
    // out of range on purpose, to pin the clamping together with the step.
    const Case cases[] = {
        { "Add Scene Clip", [] (TimelineModel& m) { m.addSceneClip ("New", 20, 2, 0, -1, 2, 1, 1); return true; },
          [] (TimelineModel& m) { return m.sceneClips.size() == 2 && m.sceneClips[1].track == 2; } },
        { "Add Lyric Clip", [] (TimelineModel& m) { m.addLyricClip (20, 22, "Hi", 3); return true; },
          [] (TimelineModel& m) { return m.lyricClips.size() == 2 && m.lyricClips[1].text == "Hi"; } },
        { "Add Snap Filter Clip", [] (TimelineModel& m) { m.addFXClip ({}, 3, 20, 0.1, -1, 1.7f); return true; },
          [] (TimelineModel& m) { auto& c = m.fxClips[1];
                                  // An empty name is replaced by one that belongs to filter type
                                  // 3, the length 0.1 is raised to 0.25, the intensity 1.7 is cut
                                  // to 1.0, and track -1 resolves to the FX track.
                                  return c.name == "CRT Scanlines" && c.duration == 0.25 && c.intensity == 1.0f && c.track == 5; } },

        { "Duplicate/Paste Audio Clip", [] (TimelineModel& m) { return m.duplicateAudioClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { auto& c = m.audioClips[1];
                                  // The setup assigns no waveform peaks to the source, yet the
                                  // copy must come with 256 of them.
                                  return c.name == "Beat (Copy)" && c.timelineStart == 12.0 && c.track == 0
                                      && c.waveformPeaks.size() == 256; } },
        { "Duplicate/Paste Scene Clip", [] (TimelineModel& m) { return m.duplicateSceneClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { return m.sceneClips[1].name == "Scene" && m.sceneClips[1].start == 12.0; } },
        { "Duplicate/Paste Lyric Clip", [] (TimelineModel& m) { return m.duplicateLyricClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { auto& c = m.lyricClips[1]; return c.text == "Words" && c.start == 12.0 && c.end == 22.0; } },
        { "Duplicate/Paste Logo Clip", [] (TimelineModel& m) { return m.duplicateLogoClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { return m.logoClips[1].name == "Logo" && m.logoClips[1].start == 12.0; } },
        { "Duplicate Media Clip", [] (TimelineModel& m) { return m.duplicateMediaClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { auto& c = m.mediaClips[1]; return c.name == "Clip (Copy)" && c.track == 1 && c.timelineStart == 12.0; } },
        { "Duplicate Snap Filter Clip", [] (TimelineModel& m) { return m.duplicateFXClip (0, -1, -1) == 1; },
          [] (TimelineModel& m) { auto& c = m.fxClips[1]; return c.name == "Glitch (Copy)" && c.track == 5 && c.start == 12.0; } },

        { "Move Audio Clip", [] (TimelineModel& m) { return m.moveAudioClip (0, -2, true, -1); },
          [] (TimelineModel& m) { return m.audioClips[0].timelineStart == 0.0 && m.audioClips[0].duration == 10.0; } },
        { "Move Scene Clip", [] (TimelineModel& m) { return m.moveSceneClip (0, 30, -1, true); },
          [] (TimelineModel& m) { return m.sceneClips[0].start == 30.0; } },
        { "Move Lyric Clip", [] (TimelineModel& m) { return m.moveLyricClip (0, 30, -1, true); },
          [] (TimelineModel& m) { return m.lyricClips[0].start == 30.0 && m.lyricClips[0].end == 40.0; } },
        { "Move Logo Clip", [] (TimelineModel& m) { return m.moveLogoClip (0, 30, -1, true); },
          [] (TimelineModel& m) { return m.logoClips[0].start == 30.0; } },
        { "Move Media Clip", [] (TimelineModel& m) { return m.moveMediaClip (0, 30, -1, true); },
          [] (TimelineModel& m) { return m.mediaClips[0].timelineStart == 30.0; } },
        { "Move Snap Filter Clip", [] (TimelineModel& m) { return m.moveFXClip (0, 30, -1, true); },
          [] (TimelineModel& m) { return m.fxClips[0].start == 30.0; } },

        { "Trim Audio Clip", [] (TimelineModel& m) { return m.trimAudioClip (0, 3, 0.01, 2.5, true); },
          [] (TimelineModel& m) { auto& c = m.audioClips[0]; return c.timelineStart == 3.0 && c.duration == 0.1 && c.sourceOffset == 2.5; } },
        { "Trim Media Clip", [] (TimelineModel& m) { return m.trimMediaClip (0, 3, 4, -1, true); },
          [] (TimelineModel& m) { auto& c = m.mediaClips[0]; return c.duration == 4.0 && c.sourceOffset == 1.0; } },
        { "Resize Scene Clip", [] (TimelineModel& m) { return m.trimSceneClip (0, 2, 0.05, true); },
          [] (TimelineModel& m) { return m.sceneClips[0].duration == 0.2; } },
        { "Trim Logo Clip", [] (TimelineModel& m) { return m.trimLogoClip (0, -4, 0.05, true); },
          [] (TimelineModel& m) { return m.logoClips[0].start == 0.0 && m.logoClips[0].duration == 0.1; } },
        { "Trim Snap Filter Clip", [] (TimelineModel& m) { return m.trimFXClip (0, 2, 3, true); },
          [] (TimelineModel& m) { return m.fxClips[0].duration == 3.0; } },
        { "Resize Lyric Clip", [] (TimelineModel& m) { return m.trimLyricClip (0, 4, 1, true); },
          [] (TimelineModel& m) { return m.lyricClips[0].start == 4.0 && m.lyricClips[0].end == 4.2; } },

        { "Razor Split Audio Clip", [] (TimelineModel& m) { return m.splitAudioClip (0, 5); },
          [] (TimelineModel& m) { auto& a = m.audioClips[0]; auto& b = m.audioClips[1];
                                  // Cutting 2..12 at 5 leaves 3 s in the first part and 7 s in the
                                  // second. The second part starts 3 s further into the source, so
                                  // its offset is 1 + 3 = 4 and playback continues across the cut.
                                  return a.duration == 3.0 && a.sourceOffset == 1.0 && b.timelineStart == 5.0
                                      && b.duration == 7.0 && b.sourceOffset == 4.0 && b.name == "Beat (Part 2)"; } },
        { "Split Scene Clip", [] (TimelineModel& m) { return m.splitSceneClip (0, 5); },
          [] (TimelineModel& m) { return m.sceneClips[1].start == 5.0 && m.sceneClips[1].gridRows == 2 && m.sceneClips[1].name == "Scene"; } },
        { "Split Lyric Clip", [] (TimelineModel& m) { return m.splitLyricClip (0, 5); },
          [] (TimelineModel& m) { return m.lyricClips[0].end == 5.0 && m.lyricClips[1].start == 5.0 && m.lyricClips[1].end == 12.0; } },
        { "Split Logo Clip", [] (TimelineModel& m) { return m.splitLogoClip (0, 5); },
          [] (TimelineModel& m) { return m.logoClips[1].start == 5.0 && m.logoClips[1].sourceFile == "logo.png"; } },
        { "Split Media Clip", [] (TimelineModel& m) { return m.splitMediaClip (0, 5); },
          [] (TimelineModel& m) { auto& b = m.mediaClips[1]; return b.name == "Clip (Split)" && b.sourceOffset == 4.0; } },
        { "Split Snap Filter Clip", [] (TimelineModel& m) { return m.splitFXClip (0, 5); },
          [] (TimelineModel& m) { return m.fxClips[1].name == "Glitch" && m.fxClips[1].intensity == 0.5f; } },

        { "Delete Audio Clip", [] (TimelineModel& m) { return m.removeAudioClip (0); },
          [] (TimelineModel& m) { return m.audioClips.empty() && m.tracks.size() == 6; } },
        { "Delete Scene Clip", [] (TimelineModel& m) { return m.removeSceneClip (0); },
          [] (TimelineModel& m) { return m.sceneClips.empty(); } },
        { "Delete Lyric Clip", [] (TimelineModel& m) { return m.removeLyricClip (0); },
          [] (TimelineModel& m) { return m.lyricClips.empty(); } },
        { "Delete Logo Clip", [] (TimelineModel& m) { return m.removeLogoClip (0); },
          [] (TimelineModel& m) { return m.logoClips.empty(); } },
        { "Delete Media Clip", [] (TimelineModel& m) { return m.removeMediaClip (0); },
          [] (TimelineModel& m) { return m.mediaClips.empty(); } },
        { "Remove Snap Filter Clip", [] (TimelineModel& m) { return m.removeFXClip (0); },
          [] (TimelineModel& m) { return m.fxClips.empty(); } },

        { "Adjust Clip Fades", [] (TimelineModel& m) { return m.setAudioClipFades (0, 9, -1, true); },
          [] (TimelineModel& m) { return m.audioClips[0].fadeIn == 5.0 && m.audioClips[0].fadeOut == 0.0; } },
        { "Transform Scene Layer", [] (TimelineModel& m) { return m.setSceneClipTransform (0, 3, -4, 0, 9, true); },
          [] (TimelineModel& m) { auto& c = m.sceneClips[0];
                                  // Positions are limited to -1..2 and scales to 0.05..4, so each
                                  // of the four arguments 3, -4, 0 and 9 hits a different limit.
                                  // The lower scale limit keeps a layer from collapsing to
                                  // nothing.
                                  return c.posX == 2.0f && c.posY == -1.0f && c.scaleX == 0.05f && c.scaleY == 4.0f; } },
        { "Transform Media Layer", [] (TimelineModel& m) { return m.setMediaClipTransform (0, 0.2f, 0.3f, 0.4f, 0.6f, true); },
          [] (TimelineModel& m) { return m.mediaClips[0].posY == 0.3f && m.mediaClips[0].scaleX == 0.4f; } },
        { "Set Scene Grid Size", [] (TimelineModel& m) { return m.setSceneClipGrid (0, 0, 9); },
          [] (TimelineModel& m) { return m.sceneClips[0].gridRows == 1 && m.sceneClips[0].gridCols == 6; } },
        { "Change Scene Visual Mode", [] (TimelineModel& m) { return m.setSceneClipVisualMode (0, 95, {}); },
          [] (TimelineModel& m) { auto& c = m.sceneClips[0];
                                  // Mode 95 is clamped to 79. Choosing a mode also drops the link
                                  // to the preset, and the empty name argument is replaced by the
                                  // name of the clamped mode, not of the requested one.
                                  return c.visualMode == 79 && c.factoryPreset == -1
                                      && c.name == kst::KestruneProcessor::getVisualModeNames()[79]; } },
        { "Change Snap Filter Mode", [] (TimelineModel& m) { return m.setFXClipFilterType (0, 12); },
          [] (TimelineModel& m) { return m.fxClips[0].filterType == 12 && m.fxClips[0].name == "Video FX Filter"; } },
        { "Change Snap Filter Intensity", [] (TimelineModel& m) { return m.setFXClipIntensity (0, -2); },
          [] (TimelineModel& m) { return m.fxClips[0].intensity == 0.0f; } },
        { "Edit Lyric Text", [] (TimelineModel& m) { return m.setLyricClipText (0, {}); },
          [] (TimelineModel& m) { return m.lyricClips[0].text.isEmpty(); } },
    };

    // The rows share no state, so they can be reordered or removed freely.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        TimelineModel model;
        buildSmallTimeline (model);
        // Taken after the setup has cleared its history, so this is the state that a single undo
        // has to reach.
        const auto before = describe (model);

        // A fatal check, because many effects read element 1 of a vector, which exists only if the
        // edit went through. A failure here ends the whole test, so later rows do not run.
        ASSERT_TRUE (c.edit (model));
        EXPECT_TRUE (c.effect (model));
        const auto after = describe (model);

        // The name is compared exactly, so rewording a step in the model means changing the table
        // as well.
        EXPECT_EQ (model.undoManager.getUndoDescription(), c.undoName);
        // Exactly one step: an operation built from smaller ones, such as an add that also creates
        // a track, must not leave several entries behind.
        EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 1);

        // The whole state is compared, not just the clip that was edited, so side effects on
        // tracks or on other clips have to be reverted as well.
        ASSERT_TRUE (model.undo());
        EXPECT_EQ (describe (model), before);
        // Redo must reproduce the result of the edit, including the values the model chose itself,
        // such as generated names and clamped numbers.
        ASSERT_TRUE (model.redo());
        EXPECT_EQ (describe (model), after);
    }
}

// Refused edits must leave no trace: no changed state, no undo step and no pending change. The
// calls are a sample across the clip kinds and operations, not the full set.
TEST (ClipEditing, InvalidClipIndicesRefuseWithoutAStep)
{
    TimelineModel model;
    buildSmallTimeline (model);
    const auto before = describe (model);

    // The timeline holds one clip of each kind, so 1 is the first index past the end and -1 the
    // first below the range.
    for (int bad : { -1, 1 })
    {
        // Duplicates return the index of the new clip, so refusal is -1 where the other operations
        // return false.
        EXPECT_EQ (model.duplicateAudioClip (bad, -1, -1), -1);
        EXPECT_EQ (model.duplicateMediaClip (bad, -1, -1), -1);
        EXPECT_EQ (model.duplicateFXClip (bad, -1, -1), -1);
        EXPECT_FALSE (model.moveSceneClip (bad, 1, -1, true));
        // This call passes commit false, so a refused drag step is covered too; it must not leave
        // an uncommitted change behind, which the last check of the test looks for.
        EXPECT_FALSE (model.moveLyricClip (bad, 1, -1, false));
        EXPECT_FALSE (model.trimLogoClip (bad, 1, 1, true));
        EXPECT_FALSE (model.splitMediaClip (bad, 5));
        EXPECT_FALSE (model.removeFXClip (bad));
        EXPECT_FALSE (model.setAudioClipFades (bad, 1, 1, true));
        EXPECT_FALSE (model.setSceneClipVisualMode (bad, 3, {}));
        EXPECT_FALSE (model.setLyricClipText (bad, "x"));
    }

    // Checked once after both bad indices, so a failure here does not tell which call caused it.
    EXPECT_EQ (describe (model), before);
    EXPECT_FALSE (model.undoManager.canUndo());
    EXPECT_FALSE (model.hasUncommittedChange());
}

// The grid is first clamped to 1..6 in each direction. If it is then 1 x 1 and no explicit mode is
// given, the preset's own wall size replaces it; in the other cases the clamped grid stays.
TEST (ClipEditing, AddSceneClipTakesThePresetGridOnlyForPresetModeOnASingleTile)
{
    struct Case { int preset, mode, rows, cols, expectRows, expectCols; };
    // Columns are preset, mode, requested rows and columns, expected rows and columns. Preset 7
    // shows a preset whose wall is a single tile. In the last row 9 x -3 clamps to 6 x 1, which is
    // not a single tile, so the preset is not consulted.
    const Case cases[] = {
        { 11, -1, 1, 1, 6, 6 }, { 5, -1, 1, 1, 2, 2 }, { 6, -1, 1, 1, 3, 3 },
        { 11, -1, 2, 1, 2, 1 },     // the caller asked for a wall: it stays
        { 5, 12, 1, 1, 1, 1 },      // an explicit mode ignores the preset's wall
        { 7, -1, 1, 1, 1, 1 },
        { 6, -1, 0, 0, 3, 3 },      // clamped to 1 x 1 first, then the preset's wall
        { 4, -1, 9, -3, 6, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "preset " << c.preset << " mode " << c.mode << " grid " << c.rows << "x" << c.cols);
        // The small timeline is not needed because nothing but the grid is checked, and back()
        // finds the added clip whatever the model held before.
        TimelineModel model;
        model.addSceneClip ("s", 1, 2, c.preset, c.mode, 2, c.rows, c.cols);
        EXPECT_EQ (model.sceneClips.back().gridRows, c.expectRows);
        EXPECT_EQ (model.sceneClips.back().gridCols, c.expectCols);
    }
}

// A track argument of -1 asks for a search: the first choice is a track of the right kind that is
// free over the span, and a new track is made if there is none. The steps build on each other, so
// their order matters.
TEST (ClipEditing, AddsPlaceClipsOnFreeOrNewTracks)
{
    TimelineModel model;
    buildSmallTimeline (model);

    // A span starting 5 ms before a clip's end does not collide with it.
    model.addSceneClip ("touch", 11.995, 2, 0, -1, -1, 1, 1);
    // The existing clip ends at 12.0, so the overlap is 0.005 s, within the tolerance, and no new
    // track is made.
    EXPECT_EQ (model.sceneClips.back().track, 2);

    // Every Scene track busy: a new "Scene 2" track takes the clip.
    model.addSceneClip ("busy", 5, 2, 0, -1, -1, 1, 1);
    // The span 5..7 lies inside the clip at 2..12 on the single Scene track. Tracks 0 to 5 exist,
    // so the new one gets index 6.
    EXPECT_EQ (model.sceneClips.back().track, 6);
    EXPECT_EQ (model.tracks[6].name, "Scene 2");

    // A valid track of the kind takes the clip even over another clip.
    model.addSceneClip ("over", 5, 2, 0, -1, 2, 1, 1);
    // Naming a track skips the search for a free one, so overlapping clips on one track are a
    // legal state that other code has to cope with.
    EXPECT_EQ (model.sceneClips.back().track, 2);

    // Start -3 becomes 0 before the minimum length is applied. Measured from -3, the end at 0
    // would already be long enough; measured from 0 it has to move to 0.2.
    model.addLyricClip (-3, 0, "x", -1);
    EXPECT_EQ (model.lyricClips.back().start, 0.0);
    EXPECT_DOUBLE_EQ (model.lyricClips.back().end, 0.2);
    // The existing lyric clip begins at 2 s, so 0..0.2 is free on the default Lyric track.
    EXPECT_EQ (model.lyricClips.back().track, 3);

    // An FX clip given a Scene track goes to a free FX track.
    model.addFXClip ("named", 99, 20, 2, 2, 0.5f);
    // The FX track's own clip covers 2..12, so 20..22 is free and no track is added. The
    // mismatched track 2 is replaced rather than refused.
    EXPECT_EQ (model.fxClips.back().track, 5);
    EXPECT_EQ (model.fxClips.back().name, "named");
    // The filter type is stored unchecked, so code that reads it has to handle numbers it does not
    // know.
    EXPECT_EQ (model.fxClips.back().filterType, 99);
}

// For scene and lyric clips, a copy that would overlap a clip on its track moves to that clip's
// end, and this repeats until it fits. Media copies keep their start time and change track
// instead.
TEST (ClipEditing, DuplicatesArePushedPastCollisions)
{
    TimelineModel model;
    model.resetToDefault();
    // The remaining fields keep their defaults; placement depends on the track, start and duration
    // given here.
    model.sceneClips.push_back ({ "a", 2, 10.0, 3.0 });

    // With no start given, the copy of 10..13 begins at the source's end. The return value is the
    // index of the new clip in the vector.
    EXPECT_EQ (model.duplicateSceneClip (0, -1, -1), 1);
    EXPECT_EQ (model.sceneClips[1].start, 13.0);
    EXPECT_EQ (model.sceneClips[1].duration, 3.0);

    // Another clip over 13.5..20 pushes the next copy to its end.
    model.sceneClips.resize (1);
    model.sceneClips.push_back ({ "b", 2, 13.5, 6.5 });
    // The copy would cover 13..16, which overlaps 13.5..20, so it moves on to 20. Checking just
    // its start time would miss this, as 13 itself is free.
    EXPECT_EQ (model.duplicateSceneClip (0, -1, -1), 2);
    EXPECT_EQ (model.sceneClips[2].start, 20.0);

    // A chain: the copy lands after the source, then after the clip that follows it.
    model.sceneClips.resize (1);
    model.sceneClips.push_back ({ "c", 2, 13.0, 2.0 });
    // The requested 11..14 overlaps the source at 10..13 and moves to 13..16. That overlaps the
    // clip at 13..15, so it moves again to 15. A single pass that checked the clips in the wrong
    // order could stop at 13.
    EXPECT_EQ (model.duplicateSceneClip (0, -1, 11.0), 2);
    EXPECT_EQ (model.sceneClips[2].start, 15.0);

    // A lyric clip pasted inside itself lands at its end and keeps its text and length.
    model.lyricClips = { { 3, 1.0, 4.0, "la" } };
    // The requested 2..5 overlaps the source at 1..4, so the copy moves to 4 and its end follows
    // to 7, which keeps the 3 s length.
    EXPECT_EQ (model.duplicateLyricClip (0, 3, 2.0), 1);
    EXPECT_EQ (model.lyricClips[1].start, 4.0);
    EXPECT_EQ (model.lyricClips[1].end, 7.0);
    EXPECT_EQ (model.lyricClips[1].text, "la");

    // Media copies need a free Media track: every one busy adds one.
    kst::MediaClip media;
    media.name = "v";
    media.track = 1;
    media.timelineStart = 0.0;
    media.duration = 30.0;
    model.mediaClips = { media };
    // The old count is also the index that the added track will get.
    const auto trackCount = model.tracks.size();
    // The clip covers 0..30 on the Media track, so a copy at 5 finds no free one. It is not pushed
    // to 30: the requested start of 5 is kept on a new track.
    EXPECT_EQ (model.duplicateMediaClip (0, -1, 5.0), 1);
    ASSERT_EQ (model.tracks.size(), trackCount + 1);
    EXPECT_EQ (model.tracks.back().type, TrackType::Media);
    EXPECT_EQ (model.mediaClips[1].track, (int) trackCount);
    EXPECT_EQ (model.mediaClips[1].timelineStart, 5.0);
    EXPECT_EQ (model.mediaClips[1].name, "v (Copy)");
}

// The steps run on one timeline and each starts from the state the previous one left. The values
// come from several limits: minimum lyric length, fade length and track kind.
TEST (ClipEditing, MovesAndTrimsKeepTheirMinimums)
{
    TimelineModel model;
    buildSmallTimeline (model);

    // A target of another kind changes only the start.
    EXPECT_TRUE (model.moveSceneClip (0, 4, 3, true));
    // Track 3 is a Lyric track. The move still returns true, because an unsuitable track does not
    // make the whole move fail.
    EXPECT_EQ (model.sceneClips[0].track, 2);
    EXPECT_EQ (model.sceneClips[0].start, 4.0);

    // A new Scene track as target takes the clip.
    const int scene2 = model.addTrack (TrackType::Scene, {}, {});
    EXPECT_TRUE (model.moveSceneClip (0, 4, scene2, true));
    EXPECT_EQ (model.sceneClips[0].track, scene2);

    // A 0.1 s lyric clip from a file becomes 0.2 s long when moved.
    model.lyricClips[0].end = model.lyricClips[0].start + 0.1;
    EXPECT_TRUE (model.moveLyricClip (0, 6, -1, true));
    // Compared with a tolerance because the end is a sum such as 6 + 0.2, and subtracting 6 again
    // need not give exactly 0.2 in floating point.
    EXPECT_NEAR (model.lyricClips[0].end - model.lyricClips[0].start, 0.2, 1e-12);

    // A 1 s audio clip gets fades of at most half its length.
    EXPECT_TRUE (model.trimAudioClip (0, 2, 1, -1, true));
    // A source offset of -1 means leave it as it is, so the 1.0 from the setup survives the trim.
    EXPECT_EQ (model.audioClips[0].sourceOffset, 1.0);
    // The fade in of 2 s is cut to 0.5, half of the 1 s clip, and the negative fade out becomes 0.
    // With each fade held to half the length, the two cannot overlap.
    EXPECT_TRUE (model.setAudioClipFades (0, 2, -1, true));
    EXPECT_EQ (model.audioClips[0].fadeIn, 0.5);
    EXPECT_EQ (model.audioClips[0].fadeOut, 0.0);
}

TEST (ClipEditing, SplitsAreGuardedAt50MillisecondsFromEitherEdge)
{
    using Split = std::function<bool (TimelineModel&, double)>;
    // count reads the vector that belongs to the kind, so that a single loop can check all six
    // clip types.
    struct Kind { const char* name; Split split; std::function<size_t (TimelineModel&)> count; };
    const Kind kinds[] = {
        { "audio", [] (TimelineModel& m, double t) { return m.splitAudioClip (0, t); }, [] (TimelineModel& m) { return m.audioClips.size(); } },
        { "scene", [] (TimelineModel& m, double t) { return m.splitSceneClip (0, t); }, [] (TimelineModel& m) { return m.sceneClips.size(); } },
        { "lyric", [] (TimelineModel& m, double t) { return m.splitLyricClip (0, t); }, [] (TimelineModel& m) { return m.lyricClips.size(); } },
        { "logo",  [] (TimelineModel& m, double t) { return m.splitLogoClip (0, t); },  [] (TimelineModel& m) { return m.logoClips.size(); } },
        { "media", [] (TimelineModel& m, double t) { return m.splitMediaClip (0, t); }, [] (TimelineModel& m) { return m.mediaClips.size(); } },
        { "fx",    [] (TimelineModel& m, double t) { return m.splitFXClip (0, t); },    [] (TimelineModel& m) { return m.fxClips.size(); } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        TimelineModel model;
        buildSmallTimeline (model);

        // The first two times lie exactly 50 ms inside the clip at 2..12, so the limit itself is
        // refused. 1.0 and 13.0 lie outside the clip, and 2.0 is its start.
        for (double refused : { 2.05, 11.95, 1.0, 13.0, 2.0 })
            EXPECT_FALSE (kind.split (model, refused)) << refused;

        EXPECT_FALSE (model.undoManager.canUndo());
        // At 60 ms from the start the split is allowed and leaves a first part of 0.06 s, shorter
        // than the minimum length a trim would permit.
        EXPECT_TRUE (kind.split (model, 2.06));
        EXPECT_EQ (kind.count (model), 2u);
    }
}

// Where the new part goes in the vector decides whether the indices of other clips stay valid, so
// code that holds an index across a split has to know the kind.
TEST (ClipEditing, SplitPartsAreInsertedAfterOrAppendedByKind)
{
    TimelineModel model;
    buildSmallTimeline (model);
    // A second clip behind the first is needed to tell inserting from appending; with one clip
    // both would put the new part at index 1.
    model.audioClips.push_back (model.audioClips[0]);
    model.audioClips[1].name = "Other";
    model.fxClips.push_back (model.fxClips[0]);
    model.fxClips[1].name = "Other";

    // The insertion moves the second clip from index 1 to 2, so indices above the split clip are
    // stale afterwards.
    EXPECT_TRUE (model.splitAudioClip (0, 5));
    EXPECT_EQ (model.audioClips[1].name, "Beat (Part 2)");     // directly after the first part
    EXPECT_EQ (model.audioClips[2].name, "Other");

    // Appending leaves the indices of the existing FX clips unchanged.
    EXPECT_TRUE (model.splitFXClip (0, 5));
    EXPECT_EQ (model.fxClips[1].name, "Other");
    EXPECT_EQ (model.fxClips[2].name, "Glitch");                // at the end of the vector
    EXPECT_EQ (model.fxClips[2].start, 5.0);
    EXPECT_EQ (model.fxClips[0].duration, 3.0);
}

// Unlike the edits above, this operation cannot be undone: it replaces the scene clips with a
// single one and empties the undo history, earlier steps included.
TEST (ClipEditing, ReplaceScenesWithVisualModeRebuildsTheSceneTrackAndClearsHistory)
{
    const auto names = kst::KestruneProcessor::getVisualModeNames();

    TimelineModel model;
    model.resetToDefault();
    // Gives the replacement a scene clip to remove and an undo step to clear; without them the
    // size and undo checks would prove less.
    model.addSceneClip ("a", 0, 4, 0, -1, 2, 1, 1);
    // Arguments are mode, rows and columns, each out of range: 120 becomes 79, 0 becomes 1 and 9
    // becomes 6.
    model.replaceScenesWithVisualMode (120, 0, 9);
    ASSERT_EQ (model.sceneClips.size(), 1u);
    // This reference points into the vector that the next replacement rebuilds, so it must not be
    // used after that call.
    const auto& clip = model.sceneClips[0];
    EXPECT_EQ (clip.visualMode, 79);
    EXPECT_EQ (clip.name, names[79]);
    EXPECT_EQ (clip.factoryPreset, -1);
    EXPECT_EQ (clip.gridRows, 1);
    EXPECT_EQ (clip.gridCols, 6);
    EXPECT_EQ (clip.track, 2);
    EXPECT_EQ (clip.start, 0.0);
    // The removed scene clip was 4 s long, so the length is not taken from it.
    EXPECT_EQ (clip.duration, 16.0);
    EXPECT_FALSE (model.undo());

    // The demo's audio ends at 16 s; a longer clip sets the length.
    kst::AudioClip longAudio;
    longAudio.timelineStart = 10.0;
    longAudio.duration = 20.0;
    model.audioClips.push_back (longAudio);
    model.replaceScenesWithVisualMode (3, 2, 2);
    // The new clip runs from 0 to the end of the latest audio, 10 + 20 = 30 s.
    EXPECT_EQ (model.sceneClips[0].duration, 30.0);

    // Without a Scene track one named "Scene 1" is added first.
    model.removeTrack (2);
    model.replaceScenesWithVisualMode (3, 1, 1);
    EXPECT_EQ (model.tracks.back().name, "Scene 1");
    EXPECT_EQ (model.tracks.back().activeAutomationParamID, "mesh_deform_amount");
    // The added track goes to the end of the list, and the clip has to use that index rather than
    // the old 2, which a different track occupies once the Scene track is gone.
    EXPECT_EQ (model.sceneClips[0].track, (int) model.tracks.size() - 1);
    EXPECT_FALSE (model.undoManager.canUndo());
}

// A drag calls an edit many times with commit false and ends with one committing call. The
// whole gesture is one step: undo returns to the state before the drag and keeps the edit
// recorded before it; redo brings back the end of the drag.
TEST (ClipEditing, ADragEndedByACommittingCallIsOneHonestStep)
{
    using Drag = std::function<void (TimelineModel&, int step, bool commit)>;
    // step runs from 1 to 10 like successive mouse positions, and commit is passed straight to the
    // edit.
    struct Case { const char* undoName; Drag drag; };
    // Each row computes its values from the step number and fixed start values, not from the
    // current clip, so repeating a step gives the same state. The scene move, for example, ends at
    // 2.0 + 10 * 0.5 = 7 s.
    const Case cases[] = {
        { "Move Scene Clip",       [] (TimelineModel& m, int i, bool c) { m.moveSceneClip (0, 2.0 + i * 0.5, -1, c); } },
        { "Move Audio Clip",       [] (TimelineModel& m, int i, bool c) { m.moveAudioClip (0, 2.0 + i * 0.5, c, -1); } },
        { "Resize Lyric Clip",     [] (TimelineModel& m, int i, bool c) { m.trimLyricClip (0, 2.0, 12.0 + i, c); } },
        { "Trim Media Clip",       [] (TimelineModel& m, int i, bool c) { m.trimMediaClip (0, 2.0 + i * 0.1, 9.0, 1.0 + i * 0.1, c); } },
        { "Adjust Clip Fades",     [] (TimelineModel& m, int i, bool c) { m.setAudioClipFades (0, 0.2 * i, 0.1 * i, c); } },
        { "Transform Media Layer", [] (TimelineModel& m, int i, bool c) { m.setMediaClipTransform (0, 0.5f + 0.05f * (float) i, 0.5f, 1.0f, 1.0f, c); } },
        { "Trim Snap Filter Clip", [] (TimelineModel& m, int i, bool c) { m.trimFXClip (0, 2.0, 10.0 - i, c); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        TimelineModel model;
        buildSmallTimeline (model);
        // Puts a known step before the drag, so the test can tell undoing the gesture from undoing
        // too much.
        ASSERT_TRUE (model.renameTrack (0, "Drums"));
        const auto beforeDrag = describe (model);

        for (int i = 1; i <= 10; ++i)
            c.drag (model, i, false);
        EXPECT_FALSE (model.undoManager.getUndoDescription() == c.undoName);   // nothing recorded yet
        // Repeats step 10, so the committing call itself changes nothing. It must still record a
        // step, and that step has to reach back to the state before the first uncommitted call,
        // not just before this one.
        c.drag (model, 10, true);
        const auto afterDrag = describe (model);
        // Makes sure the drag had an effect; otherwise the undo and redo comparisons below would
        // pass without proving anything.
        EXPECT_NE (afterDrag, beforeDrag);

        // The rename and the drag: eleven calls have added a single step.
        EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 2);
        EXPECT_EQ (model.undoManager.getUndoDescription(), c.undoName);

        ASSERT_TRUE (model.undo());
        EXPECT_EQ (describe (model), beforeDrag);
        EXPECT_EQ (model.tracks[0].name, "Drums");      // the previous edit survives
        ASSERT_TRUE (model.redo());
        EXPECT_EQ (describe (model), afterDrag);
    }
}

// Changes made with commit false belong to no step. If undo comes before the committing call, the
// recorded states take their place and the move cannot be brought back.
TEST (ClipEditing, AnUncommittedMoveIsLostWithTheLastStepOnUndo)
{
    TimelineModel model;
    buildSmallTimeline (model);
    model.addSceneClip ("late", 30, 2, 0, -1, 2, 1, 1);
    EXPECT_TRUE (model.moveSceneClip (0, 7, -1, false));
    // The add is still the sole step; the move to 7 s exists just in the live state.
    EXPECT_FALSE (model.undoManager.getUndoDescriptions().size() > 1);

    ASSERT_TRUE (model.undo());
    EXPECT_EQ (model.sceneClips.size(), 1u);
    // Undo returns to the state before the add, where this clip was at 2.0, so it reverts the
    // pending move together with the added clip.
    EXPECT_EQ (model.sceneClips[0].start, 2.0);
    ASSERT_TRUE (model.redo());
    EXPECT_EQ (model.sceneClips.size(), 2u);
    // Redo restores the state as recorded right after the add, which is why the clip is at 2.0 and
    // not at the 7.0 it had when undo was called.
    EXPECT_EQ (model.sceneClips[0].start, 2.0);
}

// Additions and project files store preset indices and modes unchecked; the editing operations
// copy such clips as they are, and readers resolve the mode with bounds checks.
TEST (ClipEditing, ScenesWithDamagedPresetsOrModesAreSafeToEditAndRead)
{
    // Needed for its preset list, against which the clips' preset indices are resolved.
    kst::KestruneProcessor processor;
    const auto& presets = processor.presetManager;
    // The damaged indices below count as out of range because there are 12 presets, and preset 2
    // further down has to exist. A failure must stop the test before that element is read.
    ASSERT_EQ (presets.presets.size(), 12u);

    TimelineModel model;
    model.resetToDefault();
    // Three kinds of damage: a preset past the end without a mode, a mode past the end with a
    // negative preset, and both values negative.
    model.addSceneClip ("bad preset", 0, 4, 99, -1, 2, 1, 1);
    model.addSceneClip ("bad mode", 4, 4, -5, 300, 2, 1, 1);
    model.addSceneClip ("negative", 8, 4, -7, -3, 2, 1, 1);
    // Stored as given: adding does not clamp these two fields, while setSceneClipVisualMode does
    // clamp the mode.
    EXPECT_EQ (model.sceneClips[0].factoryPreset, 99);
    EXPECT_EQ (model.sceneClips[1].visualMode, 300);
    // Three clips exist, so the copy gets index 3. It carries the bad preset with it, and neither
    // this call nor the split may use that number to look up a preset.
    EXPECT_EQ (model.duplicateSceneClip (0, -1, -1), 3);
    EXPECT_TRUE (model.splitSceneClip (1, 6));

    for (const auto& clip : model.sceneClips)
    {
        // Covers the copy and the split part as well. The result is -1 for no mode or a number
        // from 0 to 79, so a caller has to handle -1 before using it as an index.
        const int mode = kst::resolveSceneClipVisualMode (clip, presets.presets);
        EXPECT_GE (mode, -1);
        EXPECT_LE (mode, 79);
    }

    // Without an explicit mode the preset decides, and preset 99 does not exist, so there is no
    // mode to report.
    EXPECT_EQ (kst::resolveSceneClipVisualMode (model.sceneClips[0], presets.presets), -1);
    // An explicit mode that is too large is clamped to the last one, 300 to 79, instead of being
    // dropped; the bad preset -5 plays no part.
    EXPECT_EQ (kst::resolveSceneClipVisualMode (model.sceneClips[1], presets.presets), 79);
    EXPECT_EQ (kst::resolveSceneClipVisualMode (model.sceneClips[3], presets.presets), -1);

    // Left at its defaults apart from the preset, which works here because a new clip's mode is
    // one that defers to the preset.
    kst::SceneClip followsPreset;
    followsPreset.factoryPreset = 2;
    EXPECT_EQ (kst::resolveSceneClipVisualMode (followsPreset, presets.presets), presets.presets[2].visualMode);
    // The preset is still 2, so this shows that an explicit mode takes precedence over a valid
    // preset.
    followsPreset.visualMode = 12;
    EXPECT_EQ (kst::resolveSceneClipVisualMode (followsPreset, presets.presets), 12);
}
