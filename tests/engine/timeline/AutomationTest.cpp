// Automation: the curve, keyframe editing and its undo steps, the allowed IDs, writing lanes into
// the parameters, live recording, layer opacity and snap-filter routes.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/parameters/ParameterValues.h"
#include "engine/timeline/TimelineModel.h"

#include <functional>

using kst::AutomationLane;
using kst::AutomationPoint;
using kst::TimelineModel;
using kst::TrackType;

namespace
{
    // Default tracks: 0 A1 (Audio), 1 M1 (Media), 2 V1 (Scene), 3 T1 (Lyric), plus 4 FX 1.
    void buildAutomationTimeline (TimelineModel& m)
    {
        // The history is cleared last, so tests that count undo steps see their own edits and not
        // this setup.
        m.resetToDefault();
        m.addTrack (TrackType::FX, {}, {});
        m.clearUndoHistory();
    }

    // Copies the times out in stored order, so one comparison checks the number of points, their
    // order and their exact times.
    std::vector<double> timesOf (const std::vector<AutomationPoint>& points)
    {
        std::vector<double> times;
        for (auto& p : points)
            times.push_back (p.time);
        return times;
    }

    std::vector<float> valuesOf (const std::vector<AutomationPoint>& points)
    {
        std::vector<float> values;
        for (auto& p : points)
            values.push_back (p.value);
        return values;
    }

    // Reads the host-side value in 0 to 1, the same scale as the automation points. The id must
    // exist, since the result of the lookup is not checked for null.
    float normalisedValue (kst::KestruneProcessor& p, const char* id)
    {
        return p.parameters.getParameter (id)->getValue();
    }
}

// The curve runs from value 0 at 0 s to value 1 at 2 s, so 1 s is halfway and an untensioned
// segment gives 0.5. Tension bends that half by an exponent: 0.4 at tension 1 and 2.5 at tension
// -1. Times outside the points hold the nearest end.
TEST (Automation, CurveHoldsTheEndsAndBendsSegmentsByTension)
{
    struct Case { float tension; double time; float expected; };
    const Case cases[] = {
        {  0.0f,  1.0, 0.5f },
        {  1.0f,  1.0, 0.7579f },   // 0.5^0.4: rises early
        { -1.0f,  1.0, 0.1768f },   // 0.5^2.5: rises late
        {  0.0f, -1.0, 0.0f },
        {  1.0f,  5.0, 1.0f },
        {  0.0f,  2.0, 1.0f },
        {  0.5f,  0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tension " << c.tension << " at " << c.time);
        // The last point carries tension -1 in every case, yet the first case still gives a
        // straight 0.5. A segment is bent by the tension of its left point alone.
        const std::vector<AutomationPoint> points { { 0.0, 0.0f, c.tension }, { 2.0, 1.0f, -1.0f } };
        EXPECT_NEAR (TimelineModel::evaluateAutomationCurve (points, c.time, 0.3f), c.expected, 1e-4f);
    }

    // The default of 0.3 is used only where there is nothing to read. With a single point, its
    // value holds on both sides, however far away the time is.
    EXPECT_EQ (TimelineModel::evaluateAutomationCurve ({}, 1.0, 0.3f), 0.3f);
    EXPECT_EQ (TimelineModel::evaluateAutomationCurve ({ { 4.0, 0.6f, 1.0f } }, -9.0, 0.3f), 0.6f);
    EXPECT_EQ (TimelineModel::evaluateAutomationCurve ({ { 4.0, 0.6f, 1.0f } }, 9.0, 0.3f), 0.6f);

    // Points that bracket no segment (a damaged time from a file) give the default.
    const std::vector<AutomationPoint> damaged { { 0.0, 0.0f, 0.0f }, { std::nan (""), 1.0f, 0.0f }, { 4.0, 0.5f, 0.0f } };
    // Every comparison with NaN is false, so neither the segment ending at the damaged point nor
    // the one starting there contains 2.0, although 2.0 lies between the first and last times.
    EXPECT_EQ (TimelineModel::evaluateAutomationCurve (damaged, 2.0, 0.3f), 0.3f);
}

// Each edit is made with its commit on a fresh model, must show its effect, must add exactly one
// step under the expected name, and must be undone by one undo.
TEST (Automation, EveryRecordedEditHasItsNamedStep)
{
    using Edit = std::function<bool (TimelineModel&)>;
    // Both callbacks take the model and return a bool: edit reports whether the change was
    // accepted, effect whether it can be seen in the model afterwards.
    struct Case { const char* undoName; Edit edit; Edit effect; };

    // The move case shows re-sorting: the lane starts at 1.0 and 2.0, point 0 goes to 9.0, the
    // times become 2.0 and 9.0, and the call returns the moved point's new index, 1.
    const Case cases[] = {
        { "Edit Track Automation Keyframe",
          [] (TimelineModel& m) { return m.setAutomationKeyframe (2, "fx_bloom", 3.0, 0.4f, 0.0f, true); },
          [] (TimelineModel& m) { return m.trackHasAutomation (2, "fx_bloom"); } },
        { "Edit Track Automation Keyframe",
          [] (TimelineModel& m) { return m.setActiveAutomationKeyframe (2, 5.0, 0.9f, 0.0f, true); },
          [] (TimelineModel& m) { return m.tracks[2].trackPoints.size() == 3; } },
        { "Move Automation Keyframe",
          [] (TimelineModel& m) { return m.moveAutomationKeyframe (2, 0, 9.0, 0.1f, true) == 1; },
          [] (TimelineModel& m) { return timesOf (m.tracks[2].trackPoints) == std::vector<double> { 2.0, 9.0 }; } },
        { "Delete Automation Keyframe",
          [] (TimelineModel& m) { return m.removeAutomationKeyframe (2, 1); },
          [] (TimelineModel& m) { return m.tracks[2].trackPoints.size() == 1; } },
        { "Clear Track Automation",
          [] (TimelineModel& m) { return m.clearTrackAutomation (2, "mesh_deform_amount"); },
          [] (TimelineModel& m) { return m.tracks[2].lanes.empty() && m.tracks[2].trackPoints.empty(); } },
        { "Clear Track Automation",     // recorded even when no lane matches
          [] (TimelineModel& m) { return m.clearTrackAutomation (2, "cam_yaw"); },
          [] (TimelineModel& m) { return m.tracks[2].lanes.size() == 1; } },
        { "Change FX Track Target Route",
          [] (TimelineModel& m) { return m.setFXTrackRoute (4, 3); },
          [] (TimelineModel& m) { return m.tracks[4].targetRouteTrack == 3; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        TimelineModel model;
        buildAutomationTimeline (model);
        // The lane is assigned directly, which records no step but also bypasses the model's own
        // upkeep. Without syncActiveLane, trackPoints would not mirror the new lane, and the edits
        // and checks that use it would start from stale points.
        model.tracks[2].lanes = { { "mesh_deform_amount", { { 1.0, 0.2f, 0.0f }, { 2.0, 0.8f, 0.0f } } } };
        model.tracks[2].syncActiveLane();
        const auto before = model.captureSnapshot();

        ASSERT_TRUE (c.edit (model));
        EXPECT_TRUE (c.effect (model));
        EXPECT_EQ (model.undoManager.getUndoDescription(), c.undoName);
        // One edit is one step. A second one would make the user press undo twice for a single
        // action.
        EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 1);

        ASSERT_TRUE (model.undo());
        EXPECT_EQ (model.tracks[2].lanes.size(), before.tracks[2].lanes.size());
        EXPECT_EQ (timesOf (model.tracks[2].trackPoints), timesOf (before.tracks[2].trackPoints));
        // Holds for every case, not just the routing one: -1 is the route the FX track has before
        // the edit.
        EXPECT_EQ (model.tracks[4].targetRouteTrack, -1);
    }
}

// A refused edit must report failure and also leave no trace, neither an undo step nor a change
// waiting to be committed.
TEST (Automation, InvalidTracksLanesAndPointsRefuseWithoutAStep)
{
    TimelineModel model;
    buildAutomationTimeline (model);

    // The model has five tracks, so index 9 is past the end. The next line has a valid track but
    // an empty id, which is refused too.
    EXPECT_FALSE (model.setAutomationKeyframe (9, "fx_bloom", 1.0, 0.5f, 0.0f, true));
    EXPECT_FALSE (model.setAutomationKeyframe (2, {}, 1.0, 0.5f, 0.0f, true));
    EXPECT_FALSE (model.setActiveAutomationKeyframe (-1, 1.0, 0.5f, 0.0f, false));
    EXPECT_EQ (model.moveAutomationKeyframe (2, 0, 1.0, 0.5f, true), -1);     // no lane yet
    EXPECT_FALSE (model.removeAutomationKeyframe (2, 0));
    EXPECT_FALSE (model.clearTrackAutomation (7, {}));
    EXPECT_FALSE (model.setFXTrackRoute (2, -1));           // a Scene track has no route
    EXPECT_FALSE (model.undoManager.canUndo());
    // Checked apart from canUndo, because a change that is pending but not committed would slip
    // into the next recorded step.
    EXPECT_FALSE (model.hasUncommittedChange());

    // The lane now has one point, at index 0, so the two refused calls that follow test one past
    // the end and a negative index on a lane that does exist.
    EXPECT_TRUE (model.setAutomationKeyframe (2, "mesh_deform_amount", 1.0, 0.5f, 0.0f, true));
    EXPECT_EQ (model.moveAutomationKeyframe (2, 1, 1.0, 0.5f, true), -1);
    EXPECT_FALSE (model.removeAutomationKeyframe (2, -1));
    // Only the accepted keyframe is in the history; the refused calls, though asked to commit,
    // added nothing.
    EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 1);
}

// Setting a keyframe close to an existing one edits that point instead of adding a neighbour. The
// existing point keeps its own time and takes the new value and tension.
TEST (Automation, KeyframesMergeWithinTheWindowAndAreClamped)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    const juce::String id = "mesh_deform_amount";

    // A lane is made for any ID, even one the track may not automate.
    EXPECT_TRUE (model.setAutomationKeyframe (0, "fx_target_route", 1.0, 0.5f, 0.0f, false));
    EXPECT_TRUE (model.tracks[0].hasAutomation ("fx_target_route"));

    // Traced: 1.10 is added; 1.00 is 0.10 s away and edits it to 0.7; 1.25 is 0.15 s away and is
    // added; 1.119 is 0.019 s from the first point and edits it to 0.3; -0.5 is clamped to 0.0 and
    // added in front.
    EXPECT_TRUE (model.setAutomationKeyframe (2, id, 1.10, 0.2f, 0.0f, true));
    EXPECT_TRUE (model.setAutomationKeyframe (2, id, 1.00, 0.7f, 0.5f, true));     // within 0.12 s: edits
    EXPECT_TRUE (model.setAutomationKeyframe (2, id, 1.25, 0.9f, 0.0f, true));     // outside: adds
    EXPECT_TRUE (model.setAutomationKeyframe (2, id, 1.119, 0.3f, 0.0f, true));    // edits the first near point
    EXPECT_TRUE (model.setAutomationKeyframe (2, id, -0.5, 1.4f, -3.0f, true));

    const auto& points = model.tracks[2].findLane (id)->points;
    EXPECT_EQ (timesOf (points), (std::vector<double> { 0.0, 1.10, 1.25 }));
    // The first value was given as 1.4 and is held to 1.0. The time in front of it came from -0.5,
    // and its tension of -3 becomes -1 below.
    EXPECT_EQ (valuesOf (points), (std::vector<float> { 1.0f, 0.3f, 0.9f }));
    EXPECT_EQ (points[0].tension, -1.0f);
    // The second call gave this point tension 0.5, and the fourth replaced it with 0, so an edit
    // overwrites the tension along with the value.
    EXPECT_EQ (points[1].tension, 0.0f);
    EXPECT_EQ (model.tracks[2].lanes.size(), 1u);
    EXPECT_EQ (timesOf (model.tracks[2].trackPoints), timesOf (points));   // the active lane's mirror

    // Exactly 0.12 s away is outside the window.
    EXPECT_TRUE (model.setAutomationKeyframe (3, "overlay_text_bounce", 2.0, 0.1f, 0.0f, true));
    EXPECT_TRUE (model.setAutomationKeyframe (3, "overlay_text_bounce", 2.5, 0.1f, 0.0f, true));
    EXPECT_TRUE (model.setAutomationKeyframe (3, "overlay_text_bounce", 2.62, 0.2f, 0.0f, true));
    // The count is read through trackPoints, so it also shows that this id is the active lane of
    // the Lyric track.
    EXPECT_EQ (model.tracks[3].trackPoints.size(), 3u);
}

// The permission check works on the type and the id alone, without a model. It matters when
// choosing which lane a track shows; setting a keyframe does not apply it.
TEST (Automation, AllowedIDsDependOnTheTrackType)
{
    struct Case { TrackType type; const char* id; bool allowed; };
    // A type outside the enum still gets track_opacity but not the route lane. An empty id is
    // refused, and the match is case-sensitive: a Scene track can select fx_bloom but not
    // FX_BLOOM.
    const Case cases[] = {
        { TrackType::Audio, "track_opacity", false },   { TrackType::Audio, "master_gain", true },
        { TrackType::Audio, "band_air_gain", true },    { TrackType::Scene, "fx_target_route", false },
        { TrackType::Scene, "cam_depth_fog", true },    { TrackType::Scene, "anim_speed", false },
        { TrackType::FX, "fx_bloom", false },           { TrackType::FX, "fx_target_route", true },
        { TrackType::Media, "cam_yaw", true },          { TrackType::Media, "anim_speed", true },
        { TrackType::Media, "line_thickness", false },  { TrackType::Lyric, "anim_speed", false },
        { TrackType::Lyric, "overlay_text_pos_y", true }, { TrackType::Logo, "overlay_logo_rotation", true },
        { (TrackType) 9, "track_opacity", true },       { (TrackType) 9, "fx_target_route", false },
        { TrackType::Scene, "", false },                { TrackType::FX, "", false },
        { TrackType::Scene, "FX_BLOOM", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimelineModel::isAutomationParamAllowed (c.type, c.id), c.allowed)
            << "type " << (int) c.type << " id " << c.id;

    TimelineModel model;
    buildAutomationTimeline (model);
    // Written directly, without a sync, so the point can only reach trackPoints through the switch
    // to cam_yaw below.
    model.tracks[2].lanes = { { "cam_yaw", { { 1.0, 0.25f, 0.0f } } } };
    EXPECT_FALSE (model.setTrackAutomationParam (2, "master_gain"));
    // A refused choice leaves the previous active lane in place instead of clearing it.
    EXPECT_EQ (model.tracks[2].activeAutomationParamID, "mesh_deform_amount");
    EXPECT_TRUE (model.setTrackAutomationParam (2, "cam_yaw"));
    EXPECT_EQ (model.tracks[2].automationParamID, "cam_yaw");
    EXPECT_EQ (model.tracks[2].trackPoints.size(), 1u);
    EXPECT_EQ (model.tracks[2].lanes.size(), 1u);      // no lane is made
    // Choosing which lane to show is a view choice, so it must not fill the undo history.
    EXPECT_FALSE (model.undoManager.canUndo());
}

// A move can change the order of the points, so callers must go on with the returned index and not
// the one they passed in.
TEST (Automation, MovedKeyframesReturnTheirNewIndex)
{
    struct Case { int point; double time; int expectedIndex; };
    // Points sit at 1, 2 and 3 s. Moving point 1 to 3.5 passes the last one and gives index 2.
    // Moving it exactly onto a neighbour, at 3.0 or 1.0, keeps index 1, so equal times do not swap
    // places. A time of -4.0 becomes 0 and goes first.
    const Case cases[] = { { 1, 3.5, 2 }, { 1, 3.0, 1 }, { 1, 0.5, 0 }, { 1, 1.0, 1 }, { 0, 2.5, 1 }, { 2, -4.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "point " << c.point << " to " << c.time);
        TimelineModel model;
        buildAutomationTimeline (model);
        for (double t : { 1.0, 2.0, 3.0 })
            model.setActiveAutomationKeyframe (2, t, 0.5f, 0.25f, true);

        // The value 2.0 lies outside the range on purpose; it must arrive as 1.0.
        EXPECT_EQ (model.moveAutomationKeyframe (2, c.point, c.time, 2.0f, true), c.expectedIndex);
        const auto& moved = model.tracks[2].trackPoints[(size_t) c.expectedIndex];
        EXPECT_EQ (moved.time, std::max (c.time, 0.0));
        EXPECT_EQ (moved.value, 1.0f);
        // A move takes no tension, so the bend set at creation has to travel with the point.
        EXPECT_EQ (moved.tension, 0.25f);
    }
}

// A keyframe drag (many uncommitted moves, one committing move) undoes to before the drag.
TEST (Automation, AKeyframeDragIsOneUndoStep)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    for (double t : { 1.0, 2.0, 3.0 })
        model.setActiveAutomationKeyframe (2, t, 0.5f, 0.0f, true);
    const auto before = model.tracks[2].trackPoints;
    // The three keyframes above were committed and have steps of their own, so the drag is
    // measured against this count and not against zero.
    const auto stepsBefore = model.undoManager.getUndoDescriptions().size();

    int index = 0;
    // Each move feeds its returned index into the next, as a real drag must. The point starts as
    // index 0, becomes 1 once it passes 2.0 (at 2.25) and 2 once it passes 3.0 (at 3.25). With a
    // fixed index the loop would begin to drag a different point.
    for (int i = 1; i <= 20; ++i)
        index = model.moveAutomationKeyframe (2, index, 0.25 * i, 0.05f * (float) i, false);
    // This repeats the position the loop ended on, 5.0 and 1.0, so the commit itself moves
    // nothing. The step must still be recorded, against the state before the first uncommitted
    // move.
    index = model.moveAutomationKeyframe (2, index, 5.0, 1.0f, true);
    EXPECT_EQ (index, 2);
    const auto after = model.tracks[2].trackPoints;

    EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), stepsBefore + 1);
    EXPECT_EQ (model.undoManager.getUndoDescription(), "Move Automation Keyframe");
    ASSERT_TRUE (model.undo());
    // Undo goes back past all twenty intermediate moves, not just to the last of them.
    EXPECT_EQ (timesOf (model.tracks[2].trackPoints), timesOf (before));
    EXPECT_EQ (valuesOf (model.tracks[2].trackPoints), valuesOf (before));
    ASSERT_TRUE (model.redo());
    EXPECT_EQ (timesOf (model.tracks[2].trackPoints), timesOf (after));
}

TEST (Automation, RemovingAndClearingKeepTheRightLanes)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    model.setActiveAutomationKeyframe (2, 1.0, 0.5f, 0.0f, true);
    model.setAutomationKeyframe (2, "cam_yaw", 1.0, 0.5f, 0.0f, true);

    // Removal takes no id: it acts on the track's active lane, here mesh_deform_amount, and leaves
    // cam_yaw alone even though that also has a point at index 0.
    EXPECT_TRUE (model.removeAutomationKeyframe (2, 0));
    ASSERT_NE (model.tracks[2].findLane ("mesh_deform_amount"), nullptr);   // the emptied lane stays
    // A lane without points does not count as automation, so the lane's presence and this answer
    // can differ.
    EXPECT_FALSE (model.trackHasAutomation (2, "mesh_deform_amount"));
    EXPECT_TRUE (model.trackHasAutomation (2, "cam_yaw"));

    model.undoManager.clearUndoHistory();
    // An empty id clears all lanes of the track, where a given id clears just the matching one.
    EXPECT_TRUE (model.clearTrackAutomation (2, {}));
    EXPECT_TRUE (model.tracks[2].lanes.empty());
    // Clearing removes the data but not the choice of which parameter the track shows.
    EXPECT_EQ (model.tracks[2].activeAutomationParamID, "mesh_deform_amount");
    EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 1);
}

// The fallback 0.3 differs from every value on the cam_yaw lane at the time asked for, so a wrong
// fallback and a wrong curve reading can be told apart.
TEST (Automation, ReadersFallBackToTheDefault)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    model.setAutomationKeyframe (2, "cam_yaw", 0.0, 0.0f, 0.0f, true);
    model.setAutomationKeyframe (2, "cam_yaw", 2.0, 1.0f, 0.0f, true);
    // Added directly to get a lane with no points, which must read the same as having no lane at
    // all.
    model.tracks[2].lanes.push_back ({ "fx_glitch", {} });

    EXPECT_FLOAT_EQ (model.getTrackAutomationValue (2, "cam_yaw", 1.0, 0.3f), 0.5f);
    EXPECT_EQ (model.getTrackAutomationValue (2, "fx_glitch", 1.0, 0.3f), 0.3f);
    EXPECT_EQ (model.getTrackAutomationValue (2, "fx_bloom", 1.0, 0.3f), 0.3f);
    EXPECT_EQ (model.getTrackAutomationValue (-1, "cam_yaw", 1.0, 0.3f), 0.3f);
    // The active lane is still mesh_deform_amount, so the cam_yaw keyframes do not show through
    // until the switch on the next line.
    EXPECT_EQ (model.getActiveAutomationValue (2, 1.0, 0.3f), 0.3f);         // active lane has no points
    model.setTrackAutomationParam (2, "cam_yaw");
    EXPECT_FLOAT_EQ (model.getActiveAutomationValue (2, 1.0, 0.3f), 0.5f);
    EXPECT_FALSE (model.trackHasAutomation (99, "cam_yaw"));
}

// Writes happen in order, global lanes first and then tracks from low to high index, so the last
// writer of a parameter wins. Muting a track takes its write away and uncovers the one below.
TEST (Automation, ApplicationWritesGlobalLanesThenUnmutedTracksInOrder)
{
    kst::KestruneProcessor processor;
    auto& model = processor.timeline;
    buildAutomationTimeline (model);

    // Each lane here has a single point, which holds its value at every time, so the results
    // depend on the writing order and not on the time applied.
    model.automationLanes = { { "fx_bloom", { { 0.0, 0.1f, 0.0f } } }, { "fx_glitch", { { 0.0, 0.2f, 0.0f } } } };
    model.setAutomationKeyframe (1, "fx_bloom", 0.0, 0.3f, 0.0f, true);
    model.setAutomationKeyframe (2, "fx_bloom", 0.0, 0.6f, 0.0f, true);
    model.setAutomationKeyframe (2, "track_opacity", 0.0, 0.0f, 0.0f, true);    // names no parameter
    model.setAutomationKeyframe (3, "no_such_parameter", 0.0, 0.9f, 0.0f, true);
    model.tracks[3].lanes.push_back ({ "fx_chromatic", {} });                      // no points: not applied

    // A marker value: if the empty fx_chromatic lane were applied with some default, this 0.75
    // would be overwritten.
    processor.parameters.getParameter ("fx_chromatic")->setValueNotifyingHost (0.75f);

    struct Case { const char* description; std::function<void()> setUp; float bloom; };
    // The cases build on each other and must stay in this order. Track 2 is still muted when the
    // third one mutes track 1, and only then does the global 0.1 show.
    const Case cases[] = {
        { "the higher track wins",               [] {},                                        0.6f },
        { "a muted track is skipped",            [&] { model.setTrackMuted (2, true); },       0.3f },
        { "global lanes apply under every track", [&] { model.setTrackMuted (1, true); },      0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.setUp();
        model.applyAutomationToParameters (processor.parameters, 1.0);
        EXPECT_NEAR (normalisedValue (processor, "fx_bloom"), c.bloom, 1e-5f);
        // No track has a lane for fx_glitch, so the global value stands whatever is muted.
        EXPECT_NEAR (normalisedValue (processor, "fx_glitch"), 0.2f, 1e-5f);
        EXPECT_NEAR (normalisedValue (processor, "fx_chromatic"), 0.75f, 1e-5f);
    }
}

// Applying automation to a snapshot and to the live parameters must give identical numbers, or
// whatever reads the snapshot would differ from what the parameters show.
TEST (Automation, ApplicationToASnapshotHoldsWhatTheTreeWouldAndLeavesTheTreeAlone)
{
    kst::KestruneProcessor processor;
    auto& model = processor.timeline;
    buildAutomationTimeline (model);

    // A float, a stepped float, a choice, an int and a switch, at values between their steps.
    const char* const ids[] = { "fx_bloom", "cam_yaw", "visual_mode", "grid_rows", "blackout" };
    // Values between steps force each kind of parameter to round, which is where two separate
    // write paths would most easily drift apart.
    const float values[] = { 0.337f, 0.4123f, 0.51f, 0.77f, 0.62f };
    // At 1.3 s a lane is 0.325 of the way along. For blackout that is 0.62 - 0.24 * 0.325 = 0.542,
    // again not a whole step. The 0.7 tension sits on the last point and bends nothing.
    for (size_t i = 0; i < std::size (ids); ++i)
        model.automationLanes.push_back ({ ids[i], { { 0.0, values[i], 0.0f }, { 4.0, 1.0f - values[i], 0.7f } } });
    model.tracks[2].lanes.push_back ({ "fx_bloom", { { 0.0, 0.9f, 0.0f } } }); // a track lane wins
    model.tracks[2].lanes.push_back ({ "track_opacity", { { 0.0, 0.0f, 0.0f } } }); // names no parameter

    kst::ParameterSnapshot snapshot (processor.parameters);
    // A second snapshot from the same moment serves as the reference, since the first one is about
    // to be changed.
    const kst::ParameterSnapshot before (processor.parameters);
    model.applyAutomationTo (snapshot, 1.3);

    for (const auto* id : ids)
        EXPECT_EQ (kst::getParameterPlainValue (processor.parameters, id), before.getPlain (id)) << id << " untouched";

    // Must come after the untouched check above, because this call changes the live parameters.
    model.applyAutomationToParameters (processor.parameters, 1.3);
    for (const auto* id : ids)
    {
        // Compared exactly and not within a tolerance: both paths have to snap and convert in the
        // same way.
        EXPECT_EQ (snapshot.getPlain (id), kst::getParameterPlainValue (processor.parameters, id)) << id;
        EXPECT_EQ (snapshot.getNormalised (id), normalisedValue (processor, id)) << id;
    }
    EXPECT_NEAR (snapshot.getPlain ("fx_bloom"), 0.9f, 1e-5f);
    // An unknown id returns the caller's fallback. The value -7 is used because no lane here could
    // produce it.
    EXPECT_EQ (snapshot.getPlain ("no_such_parameter", -7.0f), -7.0f);
    EXPECT_EQ (snapshot.findParameter ("track_opacity"), nullptr);
}

// Automation has to go through the parameter's notifying setter, so listeners hear of it and do
// not keep showing an old value.
TEST (Automation, ApplicationNotifiesTheHostThroughTheParameter)
{
    kst::KestruneProcessor processor;
    auto& model = processor.timeline;
    buildAutomationTimeline (model);
    model.setAutomationKeyframe (2, "cam_distance", 0.0, 0.0f, 0.0f, true);
    model.setAutomationKeyframe (2, "cam_distance", 4.0, 1.0f, 0.0f, true);

    // Counts the calls as well as keeping the last value, so a doubled notification is caught too.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override  { ++calls; last = v; }
        void parameterGestureChanged (int, bool) override   {}
        int calls = 0;
        float last = -1.0f;
    } listener;

    auto* parameter = processor.parameters.getParameter ("cam_distance");
    parameter->addListener (&listener);
    model.applyAutomationToParameters (processor.parameters, 2.0);
    // The parameter keeps a pointer to this local object, so it is taken off before the checks and
    // before it goes out of scope.
    parameter->removeListener (&listener);

    EXPECT_EQ (listener.calls, 1);
    EXPECT_NEAR (listener.last, 0.5f, 1e-3f);
    // Halfway along the lane gives 0.5 normalised, which in the parameter's own units is 1.2 + 0.5
    // * 10.8 = 6.6.
    EXPECT_NEAR (kst::getParameterPlainValue (processor.parameters, "cam_distance"), 1.2f + 0.5f * 10.8f, 0.01f);
}

//==============================================================================
TEST (Automation, LiveRecordingWhileStoppedChangesNoKeyframe)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    model.automationLanes = { { "fx_bloom", { { 0.0, 0.1f, 0.0f }, { 20.0, 0.1f, 0.0f } } } };
    // This point is 0.1 s from the playhead set below, near enough to be overwritten if the model
    // were playing.
    model.setAutomationKeyframe (2, "fx_bloom", 10.1, 0.1f, 0.0f, true);
    model.clearUndoHistory();
    const auto before = model.captureSnapshot();

    model.playheadSeconds = 10.0;
    model.playing = false;
    model.recordLiveAutomation ("fx_bloom", 0.9f);
    // The gesture is ended as it would be after a real recording; with nothing changed, it must
    // not add an empty step.
    model.endLiveAutomationGesture();

    EXPECT_EQ (valuesOf (model.automationLanes[0].points), valuesOf (before.automationLanes[0].points));
    EXPECT_EQ (valuesOf (model.tracks[2].lanes[0].points), valuesOf (before.tracks[2].lanes[0].points));
    EXPECT_FALSE (model.hasUncommittedChange());
    EXPECT_FALSE (model.undoManager.canUndo());
}

// Global and track lanes follow different rules. A track lane changes just its near point if there
// is one, otherwise sets both points of a two-point lane, otherwise gains a point at the playhead.
// A global lane of two has both points set even when one is near; a longer one changes only a near
// point and gains none.
TEST (Automation, LiveRecordingEditsExistingLanesAtThePlayhead)
{
    struct Case
    {
        const char* description;
        std::vector<double> times;
        bool global;
        std::vector<double> expectedTimes;
        std::vector<float> expectedValues;
    };
    // The playhead is at 10.0, and points at 10.2 and 9.8 count as near, so live recording reaches
    // further than the 0.12 s window for setting keyframes. Every lane starts at 0.1, so each 0.8
    // in the results marks a written point.
    const Case cases[] = {
        { "track lane of three: a point is added",  { 0, 5, 20 }, false, { 0, 5, 10, 20 }, { 0.1f, 0.1f, 0.8f, 0.1f } },
        { "track lane of two: both points set",     { 0, 20 },    false, { 0, 20 },        { 0.8f, 0.8f } },
        { "track lane: only the near point",        { 0, 10.2, 30 }, false, { 0, 10.2, 30 }, { 0.1f, 0.8f, 0.1f } },
        { "track lane of two, one near: only it",   { 0, 10.1 },  false, { 0, 10.1 },      { 0.1f, 0.8f } },
        { "global lane of two, one near: both",     { 0, 10.1 },  true,  { 0, 10.1 },      { 0.8f, 0.8f } },
        { "global lane of three, none near: none",  { 0, 5, 20 }, true,  { 0, 5, 20 },     { 0.1f, 0.1f, 0.1f } },
        { "global lane of three, one near",         { 0, 9.8, 20 }, true, { 0, 9.8, 20 },  { 0.1f, 0.8f, 0.1f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TimelineModel model;
        buildAutomationTimeline (model);

        AutomationLane lane { "fx_bloom", {} };
        for (double t : c.times)
            lane.points.push_back ({ t, 0.1f, 0.0f });

        // The lane is placed in one of the two homes only, so each case shows one set of rules by
        // itself.
        if (c.global)
            model.automationLanes = { lane };
        else
            model.tracks[2].lanes = { lane };

        // Makes fx_bloom the active lane after the direct assignment, so that trackPoints mirrors
        // it for the check at the end.
        model.setTrackAutomationParam (2, "fx_bloom");
        model.playheadSeconds = 10.0;
        model.playing = true;
        model.recordLiveAutomation ("fx_bloom", 0.8f);

        const auto& points = c.global ? model.automationLanes[0].points : model.tracks[2].lanes[0].points;
        EXPECT_EQ (timesOf (points), c.expectedTimes);
        EXPECT_EQ (valuesOf (points), c.expectedValues);
        // Recording writes into the lane, and the mirror has to follow at once or the shown curve
        // would lag behind.
        if (! c.global)
            EXPECT_EQ (valuesOf (model.tracks[2].trackPoints), c.expectedValues);
    }

    // Lanes without points and other IDs are left alone; no lane is made.
    TimelineModel model;
    buildAutomationTimeline (model);
    model.tracks[2].lanes = { { "fx_bloom", {} } };
    // The playhead is left alone, since the three calls below must do nothing wherever it stands:
    // a lane without points, an id without a lane, and an empty id.
    model.playing = true;
    model.recordLiveAutomation ("fx_bloom", 0.8f);
    model.recordLiveAutomation ("cam_yaw", 0.8f);
    model.recordLiveAutomation ({}, 0.8f);
    EXPECT_TRUE (model.tracks[2].lanes[0].points.empty());
    EXPECT_EQ (model.tracks[2].lanes.size(), 1u);
    EXPECT_FALSE (model.hasUncommittedChange());
}

TEST (Automation, ALiveRecordingGestureIsOneUndoStep)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    // Three points with none near the start of the recording, so the first call adds a fourth
    // instead of just changing values.
    model.tracks[2].lanes = { { "fx_bloom", { { 0.0, 0.1f, 0.0f }, { 5.0, 0.1f, 0.0f }, { 20.0, 0.1f, 0.0f } } } };
    model.automationLanes = { { "fx_bloom", { { 0.0, 0.2f, 0.0f } } } };
    // An earlier step to stand on: undoing the recording must stop short of it, and the total
    // becomes two steps.
    ASSERT_TRUE (model.renameTrack (0, "Drums"));
    const auto before = model.captureSnapshot();

    model.playing = true;
    // Twelve calls move the playhead from 8.0 to 13.5 s and the value from 0 to 0.55. They all
    // belong to one gesture, which stays open until it is ended explicitly.
    for (int i = 0; i < 12; ++i)
    {
        model.playheadSeconds = 8.0 + i * 0.5;
        model.recordLiveAutomation ("fx_bloom", 0.05f * (float) i);
    }
    model.endLiveAutomationGesture();
    const auto after = model.captureSnapshot();

    EXPECT_GT (after.tracks[2].lanes[0].points.size(), 3u);
    EXPECT_EQ (model.undoManager.getUndoDescription(), "Record Live Automation");
    // The rename and the recording. One step per call would give thirteen.
    EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 2);

    ASSERT_TRUE (model.undo());
    EXPECT_EQ (timesOf (model.tracks[2].lanes[0].points), timesOf (before.tracks[2].lanes[0].points));
    // The single step covers global lanes as well as track lanes, since one gesture can write to
    // both.
    EXPECT_EQ (valuesOf (model.automationLanes[0].points), valuesOf (before.automationLanes[0].points));
    // The rename came before the gesture and must survive its undo.
    EXPECT_EQ (model.tracks[0].name, "Drums");
    ASSERT_TRUE (model.redo());
    EXPECT_EQ (timesOf (model.tracks[2].lanes[0].points), timesOf (after.tracks[2].lanes[0].points));

    // A gesture that changed nothing records nothing.
    model.endLiveAutomationGesture();
    model.recordLiveAutomation ("cam_yaw", 0.5f);
    model.endLiveAutomationGesture();
    EXPECT_EQ (model.undoManager.getUndoDescriptions().size(), 2);
}

//==============================================================================
TEST (Automation, TrackOpacityFollowsItsLaneAndMuting)
{
    TimelineModel model;
    buildAutomationTimeline (model);
    EXPECT_EQ (model.getTrackOpacity (2, 1.0), 1.0f);       // no lane
    // An index that names no track reads as fully opaque, the same as a track with no lane, and
    // does not fail.
    EXPECT_EQ (model.getTrackOpacity (-3, 1.0), 1.0f);

    model.tracks[2].lanes = { { "track_opacity", { { 0.0, 0.0f, 0.0f }, { 2.0, 1.0f, 0.0f } } } };
    EXPECT_FLOAT_EQ (model.getTrackOpacity (2, 1.0), 0.5f);
    // Called on a Scene track: the media reader follows the same lane and gives the same half
    // opacity.
    EXPECT_FLOAT_EQ (model.getMediaTrackOpacity (2, 1.0), 0.5f);

    // Assigned directly, because setting a keyframe would already clamp the 1.7. The reader has to
    // limit it to 1.0 by itself.
    model.tracks[1].lanes = { { "track_opacity", { { 0.0, 1.7f, 0.0f } } } };   // from a damaged file
    EXPECT_EQ (model.getMediaTrackOpacity (1, 1.0), 1.0f);

    model.setTrackMuted (2, true);
    // Muting wins over the lane, which still reads 0.5 at this time.
    EXPECT_EQ (model.getTrackOpacity (2, 1.0), 0.0f);
}

// The route lane's value picks a position in the list of visual tracks, not a track number, so the
// list has to be known to read the results.
TEST (Automation, RouteLaneSelectsAVisualTrackByBand)
{
    // Three visual tracks of three kinds, with the FX track between them.
    TimelineModel model;
    buildAutomationTimeline (model);
    // Removing a track shifts the later ones down by one, which puts the FX track at index 3. The
    // Logo track is then added behind it at index 4.
    ASSERT_TRUE (model.removeTrack (1));            // A1, V1, T1, FX 1
    model.addTrack (TrackType::Logo, {}, {});       // A1, V1, T1, FX 1, Logo 1
    const std::vector<int> visual { 1, 2, 4 };
    // Audio and FX tracks are left out, so the visual tracks are not numbered in one run.
    ASSERT_EQ (model.getVisualTrackIndices(), visual);

    struct Case { float laneValue; int expected; };
    // With three visual tracks the range splits into thirds: 0.33 is still the first, 0.34 the
    // second and 0.67 the third, which is track 4. The top value 1.0 stays on the last track and
    // does not run past the list.
    const Case cases[] = { { 0.0f, 1 }, { 0.33f, 1 }, { 0.34f, 2 }, { 0.5f, 2 }, { 0.67f, 4 }, { 1.0f, 4 } };

    for (const auto& c : cases)
    {
        model.tracks[3].lanes = { { "fx_target_route", { { 0.0, c.laneValue, 0.0f } } } };
        EXPECT_EQ (model.getFXRouteTarget (3, 5.0), c.expected) << "lane value " << c.laneValue;
    }

    // Without points the stored route decides.
    model.tracks[3].lanes = { { "fx_target_route", {} } };
    // Set directly to a visual track. The lane still exists but has no points, so it must not
    // override this route.
    model.tracks[3].targetRouteTrack = 2;
    EXPECT_EQ (model.getFXRouteTarget (3, 5.0), 2);
    EXPECT_EQ (model.getFXRouteTarget (1, 5.0), -1);     // not an FX track
}

TEST (Automation, MasterRoutesActOnTheFirstVisualTrack)
{
    TimelineModel model;
    buildAutomationTimeline (model);                  // A1, M1, V1, T1, FX 1

    struct Case { int stored; int expected; };
    // A stored route counts only if it names a visual track. Here -1 is the master route, 0 is
    // Audio, 4 is the FX track itself and 7 is past the end; all four resolve to M1 at index 1.
    // Routes 3 and 2 are used as they stand.
    const Case cases[] = { { -1, 1 }, { 0, 1 }, { 4, 1 }, { 7, 1 }, { 3, 3 }, { 2, 2 } };

    for (const auto& c : cases)
    {
        model.tracks[4].targetRouteTrack = c.stored;
        EXPECT_EQ (model.getFXRouteTarget (4, 0.0), c.expected) << "stored route " << c.stored;
    }

    // An out-of-range route is stored as given and still resolves to the first visual track.
    EXPECT_TRUE (model.setFXTrackRoute (4, 7));
    EXPECT_EQ (model.tracks[4].targetRouteTrack, 7);
    EXPECT_EQ (model.getFXRouteTarget (4, 0.0), 1);

    // With only Audio and FX tracks the filters reach the master pass.
    model.tracks = { model.tracks[0], model.tracks[4] };
    model.tracks[1].targetRouteTrack = -1;
    // With no visual track to fall back on, the result is -1, and callers must handle it before
    // using it as an index.
    EXPECT_EQ (model.getFXRouteTarget (1, 0.0), -1);
}
