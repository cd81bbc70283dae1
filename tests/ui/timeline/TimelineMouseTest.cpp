// Editing the timeline with synthesised mouse events on the view: every drag ends as one named
// undo step whose undo brings back the state before the drag; trims keep their minimum lengths
// and a head trim keeps the sound and the picture where they were.
#include "TimelineViewFixture.h"

using qvtest::TimelineViewTest;
using DragMode = kst::TimelineEditorUI::DragMode;
using K = kst::SelectedClipKind;

namespace
{
    constexpr double pixel = 16.0 / 1160.0;     // seconds per pixel at zoom 1
}

TEST_F (TimelineViewTest, ClipMovesAreOneUndoStepEach)
{
    // A scene clip dragged 3 s to the right in four moves.
    drag ({ xOf (2.0), rowY (scene) }, { xOf (5.0), rowY (scene) });
    EXPECT_NEAR (timeline.sceneClips[0].start, 3.0, 2 * pixel);
    EXPECT_EQ (undoName(), "Move Scene Clip");
    EXPECT_EQ (undoSteps(), 1);

    // An audio clip dragged onto the other audio track.
    drag ({ xOf (4.0), rowY (audio0) }, { xOf (5.0), rowY (audio1) });
    EXPECT_EQ (timeline.audioClips[0].track, (int) audio1);
    EXPECT_NEAR (timeline.audioClips[0].timelineStart, 3.0, 2 * pixel);
    EXPECT_EQ (undoName(), "Move Audio Clip");
    EXPECT_EQ (undoSteps(), 2);

    ASSERT_TRUE (timeline.undo());
    EXPECT_EQ (timeline.audioClips[0].track, (int) audio0);
    EXPECT_DOUBLE_EQ (timeline.audioClips[0].timelineStart, 2.0);
    ASSERT_TRUE (timeline.undo());
    EXPECT_DOUBLE_EQ (timeline.sceneClips[0].start, 0.0);
    ASSERT_TRUE (timeline.redo());
    EXPECT_NEAR (timeline.sceneClips[0].start, 3.0, 2 * pixel);

    // A click that moves nothing records nothing.
    const int steps = undoSteps();
    click ({ xOf (9.0), rowY (scene) });
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TimelineViewTest, GroupMoveStopsEachClipAtZeroAndIsOneStep)
{
    click ({ xOf (2.0), rowY (scene) });
    click ({ xOf (9.0), rowY (scene) }, left (juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (view->getSelectedClips().size(), 2u);

    // Clicking one of the group keeps both and drags both, 5 s to the left.
    drag ({ xOf (9.0), rowY (scene) }, { xOf (4.0), rowY (scene) });
    EXPECT_DOUBLE_EQ (timeline.sceneClips[0].start, 0.0);
    EXPECT_NEAR (timeline.sceneClips[1].start, 3.0, 2 * pixel);
    EXPECT_EQ (undoSteps(), 1);

    ASSERT_TRUE (timeline.undo());
    EXPECT_DOUBLE_EQ (timeline.sceneClips[1].start, 8.0);
}

TEST_F (TimelineViewTest, TrimsKeepTheirMinimumLengthsAndEnds)
{
    struct Case
    {
        const char* what;
        int track;
        double pressAt, dragTo;     // seconds
        std::function<std::pair<double, double>()> span;    // start, end after the drag
        double start, end;
        const char* undo;
    };

    const auto spanOf = [this] (K kind) { return [this, kind] { return std::pair<double, double> {
        kst::timeline_clips::startOf (timeline, { kind, 0 }), kst::timeline_clips::endOf (timeline, { kind, 0 }) }; }; };

    const Case cases[] = {
        { "scene head past its end", scene, 0.0 + 3 * pixel, 6.0,  spanOf (K::Scene), 3.8, 4.0, "Resize Scene Clip" },
        { "logo head past its end",  logo,  2.0 + 3 * pixel, 8.0,  spanOf (K::Logo),  4.9, 5.0, "Trim Logo Clip" },
        { "lyric head keeps its end", lyric, 1.0 + 3 * pixel, 10.0, spanOf (K::Lyric), 2.8, 3.0, "Resize Lyric Clip" },
        { "filter tail before start", fx,   10.0 - 3 * pixel, 3.0, spanOf (K::SnapFilter), 6.0, 6.1, "Trim Snap Filter Clip" },
        { "scene tail",              scene, 4.0 - 3 * pixel, 6.5,  spanOf (K::Scene), 0.0, 6.5, "Resize Scene Clip" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fillKnownTimeline();
        const auto from = juce::Point<int> (juce::roundToInt (178.0 + c.pressAt / pixel), rowY (c.track));
        drag (from, { xOf (c.dragTo), rowY (c.track) });

        const auto [start, end] = c.span();
        EXPECT_NEAR (start, c.start, 2 * pixel);
        EXPECT_NEAR (end, c.end, 2 * pixel);
        EXPECT_EQ (undoName(), c.undo);
        EXPECT_EQ (undoSteps(), 1);
    }
}

TEST_F (TimelineViewTest, HeadTrimKeepsTheSoundAndStopsAtTheSourceStart)
{
    // Audio clip 2..6 s playing its source from 1 s: the sound at 4 s is source time 3 s.
    const auto sourceAt = [this] (double t)
    {
        const auto& c = timeline.audioClips[0];
        return c.sourceOffset + (t - c.timelineStart);
    };

    drag ({ xOf (2.0) + 3, rowY (audio0) }, { xOf (3.0), rowY (audio0) });
    EXPECT_NEAR (timeline.audioClips[0].timelineStart, 3.0, pixel);
    EXPECT_NEAR (sourceAt (4.0), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ (getClipEnd (timeline.audioClips[0]), 6.0);
    EXPECT_EQ (undoName(), "Trim Audio Clip");

    // Dragged left past the source's start, the head stops there (timeline 3 - 2 = 1 s).
    drag ({ xOf (3.0) + 3, rowY (audio0) }, { xOf (0.0), rowY (audio0) });
    EXPECT_NEAR (timeline.audioClips[0].timelineStart, 1.0, 1e-9);
    EXPECT_NEAR (timeline.audioClips[0].sourceOffset, 0.0, 1e-9);
    EXPECT_NEAR (sourceAt (4.0), 3.0, 1e-9);

    // A video at double speed: its offset moves twice the trimmed time.
    const auto& m = timeline.mediaClips[0];
    const double frameAt6 = kst::TimelineModel::getMediaSourceTime (m, 6.0);
    drag ({ xOf (4.0) + 3, rowY (media) }, { xOf (5.0), rowY (media) });
    EXPECT_NEAR (m.timelineStart, 5.0, pixel);
    EXPECT_NEAR (kst::TimelineModel::getMediaSourceTime (m, 6.0), frameAt6, 1e-9);
    EXPECT_EQ (undoName(), "Trim Media Clip");

    drag ({ xOf (5.0) + 3, rowY (media) }, { xOf (0.0), rowY (media) });
    EXPECT_NEAR (m.timelineStart, 3.0, 1e-9);        // offset 2 at double speed: 1 s earlier than 4 s
    EXPECT_NEAR (m.sourceOffset, 0.0, 1e-9);
    EXPECT_NEAR (kst::TimelineModel::getMediaSourceTime (m, 6.0), frameAt6, 1e-9);
}

TEST_F (TimelineViewTest, FadeHandlesOnlyInTheTopOfTheRow)
{
    // Fade-in handle at 2.5 s, fade-out at 5.5 s, caught in the top 10 px.
    drag ({ xOf (2.5), rowTop (audio0) + 5 }, { xOf (3.5), rowTop (audio0) + 5 });
    EXPECT_NEAR (timeline.audioClips[0].fadeIn, 1.5, 2 * pixel);
    EXPECT_EQ (undoName(), "Adjust Clip Fades");

    drag ({ xOf (5.5), rowTop (audio0) + 5 }, { xOf (3.0), rowTop (audio0) + 5 });
    EXPECT_DOUBLE_EQ (timeline.audioClips[0].fadeOut, 2.0);  // at most half the clip
    EXPECT_EQ (undoSteps(), 2);

    // Lower in the row the same spot moves the clip.
    drag ({ xOf (3.5), rowY (audio0) }, { xOf (4.5), rowY (audio0) });
    EXPECT_EQ (undoName(), "Move Audio Clip");
}

TEST_F (TimelineViewTest, BladeSplitsAndRefusesNearEdges)
{
    view->keyPressed (juce::KeyPress ('b'));
    click ({ xOf (2.0), rowY (scene) });
    ASSERT_EQ (timeline.sceneClips.size(), 3u);
    EXPECT_NEAR (timeline.sceneClips[0].duration, 2.0, pixel);
    EXPECT_EQ (undoName(), "Split Scene Clip");

    const int steps = undoSteps();
    click ({ 179, rowY (scene) });          // 14 ms into the clip: refused
    EXPECT_EQ (timeline.sceneClips.size(), 3u);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TimelineViewTest, MarqueeSelectsClipsAndTracksItCrosses)
{
    drag ({ xOf (10.0), rowY (lyric) }, { xOf (0.5), rowY (media) }, left (juce::ModifierKeys::shiftModifier));

    const std::vector<kst::ClipRef> expected { { K::Lyric, 0 }, { K::Logo, 0 }, { K::Media, 0 } };
    EXPECT_EQ (view->getSelectedClips(), expected);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Media, 0 }));
    EXPECT_EQ (view->getSelectedTracks(), (std::set<int> { lyric, logo, media }));
    EXPECT_EQ (view->getSelectedTrack(), (int) media);
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TimelineViewTest, ScrubMovesThePlayheadAndAppliesTheScene)
{
    view->mouseDown (event ({ xOf (7.0), 45 }, left(), { xOf (7.0), 45 }));
    EXPECT_EQ (view->getDragMode(), DragMode::Scrub);
    EXPECT_NEAR (timeline.playheadSeconds.load(), 7.0, pixel);

    view->mouseDrag (event ({ xOf (9.0), 45 }, left(), { xOf (7.0), 45 }));
    EXPECT_NEAR (timeline.playheadSeconds.load(), 9.0, pixel);
    EXPECT_EQ ((int) param ("visual_mode"), 20);
    EXPECT_EQ ((int) param ("visual_category"), 2);
    EXPECT_EQ ((int) param ("grid_rows"), 1);

    view->mouseDrag (event ({ xOf (1.0), 45 }, left(), { xOf (7.0), 45 }));
    EXPECT_EQ ((int) param ("visual_mode"), 10);
    EXPECT_EQ ((int) param ("grid_cols"), 2);
    view->mouseUp (event ({ xOf (1.0), 45 }, left(), { xOf (7.0), 45 }));
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TimelineViewTest, ReorderStaysInsideItsBlock)
{
    const auto header = [] (int track) { return juce::Point<int> (60, rowTop (track) + 10); };

    // A visual track moves among the visual tracks, as one step.
    const auto sceneUid = timeline.tracks[scene].uid;
    drag (header (scene), header (media));
    EXPECT_EQ (timeline.tracks[media].uid, sceneUid);
    EXPECT_EQ (timeline.sceneClips[0].track, (int) media);
    EXPECT_EQ (undoName(), "Reorder Track");
    EXPECT_EQ (view->getSelectedTrack(), (int) media);
    EXPECT_EQ (timeline.selectedTrack, (int) media);

    // Dragged above the audio block, it stops at the first visual place.
    const auto movedUid = timeline.tracks[logo].uid;
    drag (header (logo), header (audio0));
    EXPECT_EQ (timeline.tracks[scene].uid, movedUid);

    // An audio track dragged below the audio block stays its last one.
    const auto drumsUid = timeline.tracks[audio0].uid;
    drag (header (audio0), header (fx));
    EXPECT_EQ (timeline.tracks[audio1].uid, drumsUid);
    EXPECT_EQ (timeline.countAudioTracks(), 2);

    // Dropping an audio track onto itself records nothing.
    const int steps = undoSteps();
    drag (header (audio1), header (logo));
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TimelineViewTest, ResizeEdgeSetsOneHeightOrAllWithShift)
{
    const int edge = rowTop (audio1) + 42;
    drag ({ 60, edge }, { 60, edge + 20 });
    EXPECT_EQ (timeline.getTrackHeight (audio1), 62);
    EXPECT_EQ (timeline.getTrackHeight (audio0), 42);

    drag ({ 60, edge + 20 }, { 60, edge + 400 }, left (juce::ModifierKeys::shiftModifier));
    for (int i = 0; i < (int) timeline.tracks.size(); ++i)
        EXPECT_EQ (timeline.getTrackHeight (i), 320) << i;      // clamped by the model

    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TimelineViewTest, KeyframesAddMoveAndDelete)
{
    click ({ 60, rowTop (scene) + 10 });                   // select the scene track
    ASSERT_EQ (view->getSelectedTrack(), (int) scene);
    view->keyPressed (juce::KeyPress ('k'));

    // Double-click at the lane's middle height adds a point of 0.5.
    const int range = 42 - 8;
    const int midY = rowTop (scene) + 4 + range / 2;
    doubleClick ({ xOf (6.0), midY });
    const auto& points = timeline.tracks[scene].trackPoints;
    ASSERT_EQ (points.size(), 1u);
    EXPECT_NEAR (points[0].time, 6.0, pixel);
    EXPECT_NEAR (points[0].value, 0.5f, 0.02f);
    EXPECT_EQ (undoName(), "Edit Track Automation Keyframe");
    EXPECT_TRUE (view->getActiveKeyframe().found);
    const int steps = undoSteps();

    // Dragged to the top of the lane and 2 s later: one step, undone to where it was.
    drag ({ xOf (6.0), midY }, { xOf (8.0), rowTop (scene) + 4 });
    EXPECT_NEAR (points[0].time, 8.0, pixel);
    EXPECT_FLOAT_EQ (points[0].value, 1.0f);
    EXPECT_EQ (undoName(), "Move Automation Keyframe");
    EXPECT_EQ (undoSteps(), steps + 1);

    ASSERT_TRUE (timeline.undo());
    EXPECT_NEAR (timeline.tracks[scene].trackPoints[0].time, 6.0, pixel);
    ASSERT_TRUE (timeline.redo());

    // Delete in the keyframe tool removes only the point, never a clip.
    click ({ xOf (8.0), rowTop (scene) + 4 });
    ASSERT_TRUE (view->getActiveKeyframe().found);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (timeline.tracks[scene].trackPoints.empty());
    EXPECT_EQ (timeline.sceneClips.size(), 2u);
    EXPECT_EQ (undoName(), "Delete Automation Keyframe");
}

TEST_F (TimelineViewTest, TheActiveKeyframeFollowsItsPointWhenPointsComeAndGoBeforeIt)
{
    // A lane of three points (live recording adds points only to lanes of three or more).
    for (double t : { 0.0, 8.0, 15.0 })
        ASSERT_TRUE (timeline.setAutomationKeyframe (scene, "mesh_deform_amount", t, 0.5f, 0.0f, true));

    const int range = 42 - 8;
    const int midY = rowTop (scene) + 4 + range / 2;
    const int highY = rowTop (scene) + 4 + juce::roundToInt (0.1f * (float) range);   // a value of 0.9
    auto times = [this]
    {
        juce::StringArray list;
        for (const auto& p : timeline.tracks[scene].trackPoints)
            list.add (juce::String (p.time, 2));
        return list.joinIntoString (" ");
    };

    click ({ 60, rowTop (scene) + 10 });
    view->keyPressed (juce::KeyPress ('k'));
    click ({ xOf (15.0), midY });
    ASSERT_EQ (view->getActiveKeyframe().index, 2);

    // Recording while playing inserts a point before it: Delete still removes the 15 s point.
    timeline.playing = true;
    timeline.playheadSeconds = 4.04;
    timeline.recordLiveAutomation ("mesh_deform_amount", 0.9f);
    timeline.playing = false;
    ASSERT_EQ (times(), "0.00 4.04 8.00 15.00");
    view->timerCallback();
    EXPECT_EQ (view->getActiveKeyframe().index, 3);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (times(), "0.00 4.04 8.00");

    // A point removed before it, and put back by undo: the active one stays the 8 s point,
    // found again even without a timer tick in between.
    click ({ xOf (8.0), midY });
    ASSERT_EQ (view->getActiveKeyframe().index, 2);
    ASSERT_TRUE (timeline.removeAutomationKeyframe (scene, 0));
    view->timerCallback();
    EXPECT_EQ (view->getActiveKeyframe().index, 1);
    ASSERT_TRUE (timeline.undo());
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (times(), "0.00 4.04");

    // The active point itself gone: nothing is active, and Delete removes no other point.
    click ({ xOf (4.04), highY });
    ASSERT_EQ (view->getActiveKeyframe().index, 1);
    ASSERT_TRUE (timeline.removeAutomationKeyframe (scene, 1));
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_FALSE (view->getActiveKeyframe().found);
    EXPECT_EQ (times(), "0.00");
}

TEST_F (TimelineViewTest, TheActiveKeyframeStaysItsPointThroughUndoAndRedoOfItsMove)
{
    for (double t : { 0.0, 8.0, 15.0 })
        ASSERT_TRUE (timeline.setAutomationKeyframe (scene, "mesh_deform_amount", t, 0.5f, 0.0f, true));

    const int midY = rowTop (scene) + 4 + (42 - 8) / 2;
    auto times = [this]
    {
        juce::StringArray list;
        for (const auto& p : timeline.tracks[scene].trackPoints)
            list.add (juce::String (juce::roundToInt (p.time)));
        return list.joinIntoString (" ");
    };

    click ({ 60, rowTop (scene) + 10 });
    view->keyPressed (juce::KeyPress ('k'));
    drag ({ xOf (8.0), midY }, { xOf (11.0), midY });
    ASSERT_EQ (times(), "0 11 15");
    ASSERT_EQ (view->getActiveKeyframe().index, 1);

    // Undo and redo move the point back and forth: it stays the active one, with and without a
    // timer tick in between, and Delete removes it at its undone time and nothing else.
    ASSERT_TRUE (timeline.undo());
    view->timerCallback();
    ASSERT_TRUE (timeline.redo());
    ASSERT_TRUE (timeline.undo());
    ASSERT_EQ (times(), "0 8 15");
    EXPECT_EQ (view->getActiveKeyframe().index, 1);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (times(), "0 15");
    EXPECT_EQ (undoName(), "Delete Automation Keyframe");
    EXPECT_EQ (timeline.sceneClips.size(), 2u);
}

TEST_F (TimelineViewTest, TheActiveKeyframeIsThePointMovedPastItsNeighbourThroughUndoAndRedo)
{
    // The 8 s point dragged past the 15 s one ends last in its lane; the undo puts it back in
    // the middle, the redo last again. Delete removes the moved point in either state (after the
    // undo it used to remove the 15 s point, which had taken the moved point's index).
    const int midY = rowTop (scene) + 4 + (42 - 8) / 2;
    auto times = [this]
    {
        juce::StringArray list;
        for (const auto& p : timeline.tracks[scene].trackPoints)
            list.add (juce::String (p.time, 1));
        return list.joinIntoString (" ");
    };

    struct Case { const char* what; bool redo; const char* before; const char* left; };
    const Case cases[] = {
        { "after the undo", false, "0.0 8.0 15.0", "0.0 15.0" },
        { "after the undo and the redo", true, "0.0 15.0 15.5", "0.0 15.0" },
    };

    click ({ 60, rowTop (scene) + 10 });
    view->keyPressed (juce::KeyPress ('k'));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (timeline.clearTrackAutomation (scene, {}));
        for (double t : { 0.0, 8.0, 15.0 })
            ASSERT_TRUE (timeline.setAutomationKeyframe (scene, "mesh_deform_amount", t, 0.5f, 0.0f, true));

        drag ({ xOf (8.0), midY }, { xOf (15.5), midY });
        ASSERT_EQ (times(), "0.0 15.0 15.5");
        ASSERT_EQ (view->getActiveKeyframe().index, 2);

        ASSERT_TRUE (timeline.undo());
        if (c.redo)
            ASSERT_TRUE (timeline.redo());
        ASSERT_EQ (times(), c.before);

        EXPECT_TRUE (key (juce::KeyPress::deleteKey));
        EXPECT_EQ (times(), c.left);
        EXPECT_EQ (undoName(), "Delete Automation Keyframe");
    }
}

TEST_F (TimelineViewTest, WheelZoomsAboutTheMouseAndScrolls)
{
    const juce::Point<int> at { xOf (8.0), rowY (scene) };
    wheel (at, 0.0f, 1.0f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_DOUBLE_EQ (view->getZoom(), 1.25);
    EXPECT_NEAR (view->timeToX (8.0), (float) at.x, 1.0f);

    for (int i = 0; i < 20; ++i)
        wheel (at, 0.0f, 1.0f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_DOUBLE_EQ (view->getZoom(), 32.0);
    EXPECT_NEAR (view->xToTime ((float) at.x), 8.0, 0.01);

    // Shift scrolls the time by a quarter of the view; Alt changes every height by 6 px.
    const double start = view->getViewStart();
    wheel (at, 0.0f, -1.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (view->getViewStart(), start + 0.25 * view->getVisibleDuration(), 1e-9);

    wheel ({ 1000, 300 }, 0.0f, 1.0f, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (timeline.getTrackHeight (fx), 48);
    EXPECT_EQ (timeline.getTrackHeight (audio0), 48);
}

TEST_F (TimelineViewTest, DoubleClickOnALyricRowAddsAndEditsInline)
{
    doubleClick ({ xOf (10.0), rowY (lyric) });
    ASSERT_EQ (timeline.lyricClips.size(), 2u);
    const auto& added = timeline.lyricClips[1];
    EXPECT_EQ (added.text, "TYPE LYRIC HERE");
    EXPECT_NEAR (added.end - added.start, 4.0, 1e-9);           // a quarter of 16 s, at most 4
    EXPECT_EQ (view->getEditingLyricClip(), 1);
    EXPECT_TRUE (view->getLyricEditor().isVisible());

    // Return stores the new text as one step; Escape keeps the old text.
    view->getLyricEditor().setText ("new words", false);
    view->commitInlineLyricEdit();
    EXPECT_EQ (timeline.lyricClips[1].text, "new words");
    EXPECT_EQ (undoName(), "Edit Lyric Text");

    view->beginInlineLyricEdit (0);
    view->getLyricEditor().setText ("never stored", false);
    view->cancelInlineLyricEdit();
    EXPECT_EQ (timeline.lyricClips[0].text, "hello");
    EXPECT_FALSE (view->getLyricEditor().isVisible());

    // A mouse-down anywhere on the view commits a pending edit.
    view->beginInlineLyricEdit (0);
    view->getLyricEditor().setText ("clicked away", false);
    click ({ xOf (12.0), rowY (logo) });
    EXPECT_EQ (timeline.lyricClips[0].text, "clicked away");
}

TEST_F (TimelineViewTest, DisabledViewNeitherPlaysNorEdits)
{
    view->setEnabled (false);
    const int steps = undoSteps();

    view->togglePlayback();
    EXPECT_FALSE (timeline.playing.load());
    EXPECT_FALSE (key (juce::KeyPress::spaceKey));

    drag ({ xOf (2.0), rowY (scene) }, { xOf (5.0), rowY (scene) });
    EXPECT_DOUBLE_EQ (timeline.sceneClips[0].start, 0.0);
    EXPECT_FALSE (view->isInterestedInFileDrag ({ "/tmp/a.wav" }));
    view->setSceneVisualMode (5);
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 10);
    EXPECT_EQ (undoSteps(), steps);
}
