/*
 * Checks that edits to the track list keep everything that refers to a track by index pointing at
 * the same track. Clips hold a track number and FX tracks hold a route target, so an insert,
 * removal or move has to rewrite both. The tests start from the default tracks, make an edit and
 * compare names, clip tracks and routes with values worked out by hand. Audio tracks form a block
 * at the front of the list. Other cases cover refused calls and the undo history, name trimming,
 * height limits, the search for a free track, layer labels and draw order.
 */
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"

using kst::TimelineModel;
using kst::TrackType;

namespace
{
    // The default tracks A1, M1, V1, T1 with one clip of the matching kind on each visual
    // track, so index rewrites can be followed.
    struct DefaultTimeline
    {
        // The clips end up on audio 0, media 1, scene 2 and lyric 3. The history is cleared last,
        // so that the undo checks in a test see only that test's own edits.
        DefaultTimeline()
        {
            model.resetToDefault();
            model.addSynthDemoLoop (1.0, 8000.0, 0);
            model.mediaClips.push_back ({});    model.mediaClips.back().track = 1;
            model.addSceneClip ("s", 0.0, 2.0, 0, -1, 2, 1, 1);
            model.addLyricClip (0.0, 2.0, "t", 3);
            model.clearUndoHistory();
        }

        // Relies on a new FX track going to the end of the list, so the target index still means
        // the same track after the call. With the four default tracks, the first call returns 4
        // and the next 5.
        int addRoutedFX (int target)
        {
            const int fx = model.addTrack (TrackType::FX, {}, {});
            model.tracks[(size_t) fx].targetRouteTrack = target;
            return fx;
        }

        TimelineModel model;
    };

    std::vector<juce::String> trackNames (const TimelineModel& m)
    {
        std::vector<juce::String> names;
        for (auto& t : m.tracks) names.push_back (t.name);
        return names;
    }
}

TEST (TrackManagement, AddTrackNamesAndDefaultLanes)
{
    TimelineModel model;
    model.tracks.clear();
    model.audioClips.clear(); model.sceneClips.clear(); model.lyricClips.clear();

    // Default names count the tracks of the same type, so the third scene is Scene 3 whatever lies
    // between. The default lane of lyric tracks alternates with that number: bounce for 1 and 3,
    // scale for 2. An explicit parameter wins for a scene (cam_yaw), but the FX track gets
    // fx_target_route although master_gain is passed. The value 9 has no type name and no lane,
    // which leaves " 1".
    const struct { TrackType type; const char* param; const char* name; const char* lane; } cases[] = {
        { TrackType::Scene, "",            "Scene 1",  "mesh_deform_amount" },
        { TrackType::Scene, "",            "Scene 2",  "track_opacity" },
        { TrackType::Lyric, "",            "Lyrics 1", "overlay_text_bounce" },
        { TrackType::Lyric, "",            "Lyrics 2", "overlay_text_scale" },
        { TrackType::Lyric, "",            "Lyrics 3", "overlay_text_bounce" },
        { TrackType::Logo,  "",            "Logo 1",   "overlay_logo_fx_amount" },
        { TrackType::Media, "",            "Media 1",  "track_opacity" },
        { TrackType::Audio, "",            "Audio 1",  "master_gain" },
        { TrackType::FX,    "master_gain", "FX 1",     "fx_target_route" },
        { TrackType::Scene, "cam_yaw",     "Scene 3",  "cam_yaw" },
        { (TrackType) 9,    "",            " 1",       "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The returned index is needed because the audio row lands at 0, not at the end. The
        // reference is taken after the call, since growing the vector could invalidate an earlier
        // one.
        const int index = model.addTrack (c.type, {}, c.param);
        const auto& t = model.tracks[(size_t) index];
        EXPECT_EQ (t.name, c.name);
        EXPECT_EQ (t.activeAutomationParamID, c.lane);
        EXPECT_EQ (t.automationParamID, c.lane);
        EXPECT_EQ (t.targetRouteTrack, -1);
        EXPECT_TRUE (t.trackPoints.empty());
    }

    // The audio track went in front of all the others; nothing was recorded.
    EXPECT_EQ (model.tracks[0].type, TrackType::Audio);
    EXPECT_EQ (model.tracks[1].name, "Scene 1");
    EXPECT_FALSE (model.undoManager.canUndo());
}

TEST (TrackManagement, AddingAnAudioTrackKeepsClipsAndRoutesOnTheirTracks)
{
    DefaultTimeline f;
    const int fx = f.addRoutedFX (2);                       // routed to V1
    f.model.fxClips.push_back ({});  f.model.fxClips.back().track = fx;

    // The new track goes in behind the last audio track, so indices from 1 up grow by one: the
    // route 2 becomes 3 and the FX clip's track 4 becomes 5.
    EXPECT_EQ (f.model.addTrack (TrackType::Audio, {}, {}), 1);

    EXPECT_EQ (trackNames (f.model), (std::vector<juce::String> { "A1", "Audio 2", "M1", "V1", "T1", "FX 1" }));
    EXPECT_EQ (f.model.tracks[5].targetRouteTrack, 3);      // still V1
    EXPECT_EQ (f.model.audioClips[0].track, 0);
    EXPECT_EQ (f.model.mediaClips[0].track, 2);
    EXPECT_EQ (f.model.sceneClips[0].track, 3);
    EXPECT_EQ (f.model.lyricClips[0].track, 4);
    EXPECT_EQ (f.model.fxClips[0].track, 5);
}

TEST (TrackManagement, DuplicateInsertsTheCopyAfterItsSource)
{
    DefaultTimeline f;
    f.addRoutedFX (3);                                      // FX 1 routed to T1
    // Written straight into the lanes, which leaves the source's trackPoints as they were. The
    // single point expected in the copy's trackPoints therefore has to come from this lane.
    f.model.tracks[2].lanes.push_back ({ "mesh_deform_amount", { { 1.0, 0.5f, 0.0f } } });
    f.model.tracks[2].muted = true;
    f.model.tracks[2].height = 77;
    f.model.addSceneClip ("s2", 4.0, 2.0, 1, -1, 2, 1, 1);
    // The new scene track is appended at 5, behind FX 1, so this clip shows that tracks far below
    // the copy are shifted too: 5 becomes 6.
    f.model.addSceneClip ("other", 0.0, 2.0, 1, -1, f.model.addTrack (TrackType::Scene, {}, {}), 1, 1);

    // The flags ask for clips and automation lanes, in that order. The copy takes 3, so T1 moves
    // to 4 and FX 1 to 5.
    EXPECT_EQ (f.model.duplicateTrack (2, true, true), 3);

    EXPECT_EQ (trackNames (f.model), (std::vector<juce::String> { "A1", "M1", "V1", "V1 (Copy)", "T1", "FX 1", "Scene 2" }));
    const auto& copy = f.model.tracks[3];
    EXPECT_TRUE (copy.muted);
    EXPECT_EQ (copy.height, 77);
    EXPECT_EQ (copy.targetRouteTrack, -1);
    ASSERT_EQ (copy.lanes.size(), 1u);
    ASSERT_EQ (copy.trackPoints.size(), 1u);                // mirrors re-derived
    EXPECT_EQ (f.model.tracks[5].targetRouteTrack, 4);      // FX 1 follows T1

    // The source's two scene clips, copied in order and appended; the others moved down.
    ASSERT_EQ (f.model.sceneClips.size(), 5u);
    EXPECT_EQ (f.model.sceneClips[0].track, 2);
    EXPECT_EQ (f.model.sceneClips[1].track, 2);
    EXPECT_EQ (f.model.sceneClips[2].track, 6);
    EXPECT_EQ (f.model.sceneClips[3].name, "s");
    EXPECT_EQ (f.model.sceneClips[3].track, 3);
    EXPECT_EQ (f.model.sceneClips[4].name, "s2");
    EXPECT_EQ (f.model.sceneClips[4].track, 3);
    EXPECT_EQ (f.model.lyricClips[0].track, 4);
    EXPECT_EQ (f.model.undoManager.getUndoDescription(), "Duplicate Track");

    // An audio copy shares the decoded buffer; without flags no clips or lanes are copied.
    EXPECT_EQ (f.model.duplicateTrack (0, true, false), 1);
    EXPECT_EQ (f.model.audioClips.back().track, 1);
    EXPECT_EQ (f.model.audioClips.back().buffer, f.model.audioClips.front().buffer);
    // V1 now sits at 3, behind the audio copy. It still has its lane and two clips, so the empty
    // copy shows that the flags were obeyed.
    EXPECT_EQ (f.model.duplicateTrack (3, false, false), 4);
    EXPECT_TRUE (f.model.tracks[4].lanes.empty());
    EXPECT_TRUE (f.model.tracks[4].trackPoints.empty());
    EXPECT_EQ (f.model.sceneClips.size(), 5u);

    // Earlier duplicates can already be undone here, so canUndo would prove nothing; the action
    // count shows that a refused index records nothing.
    const int steps = f.model.undoManager.getNumActionsInCurrentTransaction();
    EXPECT_EQ (f.model.duplicateTrack (-1, true, true), -1);
    EXPECT_EQ (f.model.duplicateTrack ((int) f.model.tracks.size(), true, true), -1);
    EXPECT_EQ (f.model.undoManager.getNumActionsInCurrentTransaction(), steps);
}

TEST (TrackManagement, RemoveTrackDropsItsClipsAndResetsRoutesToIt)
{
    DefaultTimeline f;
    // The two routes cover both outcomes: one points at the track to be removed, the other at a
    // track behind it.
    const int toV1 = f.addRoutedFX (2);
    const int toT1 = f.addRoutedFX (3);

    EXPECT_TRUE (f.model.removeTrack (2));

    EXPECT_EQ (trackNames (f.model), (std::vector<juce::String> { "A1", "M1", "T1", "FX 1", "FX 2" }));
    EXPECT_TRUE (f.model.sceneClips.empty());
    EXPECT_EQ (f.model.lyricClips[0].track, 2);
    EXPECT_EQ (f.model.mediaClips[0].track, 1);
    // Both FX tracks sat behind V1, so their saved indices are now one too high: FX 1 is at 3 and
    // FX 2 at 4.
    EXPECT_EQ (f.model.tracks[(size_t) toV1 - 1].targetRouteTrack, -1);
    EXPECT_EQ (f.model.tracks[(size_t) toT1 - 1].targetRouteTrack, 2);
    EXPECT_EQ (f.model.undoManager.getUndoDescription(), "Remove Track");

    EXPECT_FALSE (f.model.removeTrack (-1));
    // Five tracks are left, so 5 is the first index past the end.
    EXPECT_FALSE (f.model.removeTrack (5));

    // The audio track goes first, so the list may lose its whole audio block; FX 2 is the one that
    // remains.
    while (f.model.tracks.size() > 1)
        ASSERT_TRUE (f.model.removeTrack (0));
    EXPECT_FALSE (f.model.removeTrack (0));                 // the only track stays
    EXPECT_EQ (f.model.tracks.size(), 1u);
}

TEST (TrackManagement, ReorderStaysWithinItsGroupAndRemapsIndices)
{
    DefaultTimeline f;
    f.model.addTrack (TrackType::Audio, {}, {});            // A1, Audio 2, M1, V1, T1
    const int fx = f.addRoutedFX (3);                       // FX 1 at 5, routed to V1
    f.model.clearUndoHistory();

    EXPECT_FALSE (f.model.reorderTrack (0, 2));             // across the audio boundary
    EXPECT_FALSE (f.model.reorderTrack (3, 1));
    // A move onto its own place returns false and, like the refused moves, leaves no undo step.
    EXPECT_FALSE (f.model.reorderTrack (2, 2));
    EXPECT_FALSE (f.model.reorderTrack (2, 9));
    EXPECT_FALSE (f.model.undoManager.canUndo());

    // Move T1 from 4 to 2: M1 and V1 (2 and 3) shift to 3 and 4.
    EXPECT_TRUE (f.model.reorderTrack (4, 2));
    EXPECT_EQ (trackNames (f.model), (std::vector<juce::String> { "A1", "Audio 2", "T1", "M1", "V1", "FX 1" }));
    EXPECT_EQ (f.model.lyricClips[0].track, 2);
    EXPECT_EQ (f.model.mediaClips[0].track, 3);
    EXPECT_EQ (f.model.sceneClips[0].track, 4);
    // This move touches only 2 to 4, so fx is still the index of FX 1. The next one ends at 5 and
    // shifts FX 1 to 4, hence the literal index there.
    EXPECT_EQ (f.model.tracks[(size_t) fx].targetRouteTrack, 4);
    EXPECT_EQ (f.model.undoManager.getUndoDescription(), "Reorder Track");

    // And forwards: T1 from 2 to 5 pulls the tracks after it up by one.
    EXPECT_TRUE (f.model.reorderTrack (2, 5));
    EXPECT_EQ (trackNames (f.model), (std::vector<juce::String> { "A1", "Audio 2", "M1", "V1", "FX 1", "T1" }));
    EXPECT_EQ (f.model.lyricClips[0].track, 5);
    EXPECT_EQ (f.model.mediaClips[0].track, 2);
    EXPECT_EQ (f.model.sceneClips[0].track, 3);
    EXPECT_EQ (f.model.tracks[4].targetRouteTrack, 3);

    EXPECT_TRUE (f.model.reorderTrack (1, 0));              // within the audio group
    EXPECT_EQ (f.model.tracks[0].name, "Audio 2");
    EXPECT_EQ (f.model.audioClips[0].track, 1);
}

TEST (TrackManagement, RenameMuteAndHeights)
{
    DefaultTimeline f;

    // Blanks are trimmed from both ends, so a name of blanks alone counts as empty and is refused.
    EXPECT_FALSE (f.model.renameTrack (1, "   "));
    EXPECT_FALSE (f.model.renameTrack (7, "Name"));
    EXPECT_FALSE (f.model.undoManager.canUndo());
    EXPECT_TRUE (f.model.renameTrack (1, "  Clips \t"));
    EXPECT_EQ (f.model.tracks[1].name, "Clips");

    // Cleared after the successful rename, so the last check of this test covers just the calls
    // below.
    f.model.clearUndoHistory();
    f.model.setTrackMuted (2, true);
    f.model.setTrackMuted (9, true);
    EXPECT_TRUE (f.model.tracks[2].muted);

    // Heights are clamped to the range 18 to 320 when they are set.
    f.model.setTrackHeight (0, 500);
    EXPECT_EQ (f.model.tracks[0].height, 320);
    f.model.setTrackHeight (0, 5);
    EXPECT_EQ (f.model.tracks[0].height, 18);
    f.model.setAllTrackHeights (42);
    // 42 - 100 gives -58, stored as 18. The next adjustment starts from that 18, so adding 30
    // gives 48.
    f.model.adjustAllTrackHeights (-100);
    for (auto& t : f.model.tracks) EXPECT_EQ (t.height, 18);
    f.model.adjustAllTrackHeights (30);
    EXPECT_EQ (f.model.getTrackHeight (3), 48);
    f.model.tracks[3].height = 1000;                        // e.g. written directly by a loader
    // The getter clamps as well, so a stored value that bypassed the setter can't reach its
    // callers.
    EXPECT_EQ (f.model.getTrackHeight (3), 320);
    // The tracks now hold 48 and 1000, so 42 is the fallback for a bad index and not some track's
    // height.
    EXPECT_EQ (f.model.getTrackHeight (-1), 42);
    EXPECT_EQ (f.model.getTrackActiveAutomationParam (2), "mesh_deform_amount");
    EXPECT_EQ (f.model.getTrackActiveAutomationParam (4), "");
    EXPECT_FALSE (f.model.undoManager.canUndo());           // none of these is recorded
}

TEST (TrackManagement, FindFreeTrackToleratesTenMilliseconds)
{
    // Each pair holds the start of the clip in the way and the number of audio tracks expected
    // afterwards. The request runs from 0 to 4.0: a start of 3.995 overlaps it by 5 ms, which is
    // tolerated, while 3.9 overlaps by 100 ms and makes the search add a track.
    for (const auto& c : { std::pair<double, int> { 3.995, 1 }, { 3.9, 2 } })
    {
        TimelineModel model;
        model.resetToDefault();
        model.addSynthDemoLoop (1.0, 8000.0, 0);
        model.audioClips[0].timelineStart = c.first;
        model.audioClips[0].duration = 8.0 - c.first;

        const int found = model.findFreeTrack (TrackType::Audio, 0.0, 4.0);
        SCOPED_TRACE (c.first);
        // Three of the default tracks are not audio; the rest is the audio count.
        EXPECT_EQ ((int) model.tracks.size() - 3, c.second);
        EXPECT_EQ (found, c.second - 1);
        EXPECT_EQ (model.tracks[(size_t) found].name, c.second == 1 ? "A1" : "Audio 2");
    }

    TimelineModel model;
    EXPECT_EQ (model.findFreeTrack (TrackType::Lyric, 4.5, 5.0), 3);    // touches both lines
    // The earlier start alone makes T1 unusable, so a second lyric track is appended and its index
    // returned.
    EXPECT_EQ (model.findFreeTrack (TrackType::Lyric, 4.0, 5.0), 4);
    EXPECT_EQ (model.tracks[4].name, "Lyrics 2");
    EXPECT_EQ (model.findFirstTrackOfType (TrackType::FX), -1);
    EXPECT_EQ (model.findFirstTrackOfType (TrackType::Lyric), 3);
}

TEST (TrackManagement, LabelsAndDrawOrder)
{
    TimelineModel model;
    model.addTrack (TrackType::Audio, {}, {});              // A1, Audio 2, M1, V1, T1
    // Short labels come from the type and the position within it, not from the name: Audio 2 is
    // A2.
    const std::vector<juce::String> shortLabels { "A1", "A2", "M1", "V1", "T1" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (model.getTrackShortLabel (i), shortLabels[(size_t) i]);
    EXPECT_EQ (model.getTrackShortLabel (5), "");
    EXPECT_EQ (model.countAudioTracks(), 2);
    EXPECT_EQ (model.countNonAudioTracks(), 3);

    TimelineModel demo;                                     // A1, M1, V1, T1
    // Labels are listed by track index. The audio track has none, so L1 is M1. Modes 1 and 5 put
    // the first layer in front, mode 0 the last.
    struct Case { int mode; std::vector<juce::String> labels; };
    for (const auto& c : { Case { 1, { "", "L1 [Front]", "L2", "L3 [Base]" } },
                           Case { 5, { "", "L1 [Front]", "L2", "L3 [Base]" } },
                           Case { 0, { "", "L1 [Base]", "L2", "L3 [Front]" } } })
    {
        demo.visualLayeringMode = c.mode;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (demo.getVisualLayerLabel (i), c.labels[(size_t) i]) << "mode " << c.mode << " track " << i;
        EXPECT_EQ (demo.getVisualLayerLabel (4), "");
    }

    // A single non-audio track is both first and last: the first rule wins.
    TimelineModel single;
    // Removed from the back, since taking 2 first would move T1 from 3 to 2 and leave no track at
    // 3.
    single.removeTrack (3);
    single.removeTrack (2);
    EXPECT_EQ (single.getVisualLayerLabel (1), "L1 [Front]");

    // A1, M1, V1, FX1, T1: FX tracks are no visual layer but count in the labels.
    demo.visualLayeringMode = 1;
    demo.addTrack (TrackType::FX, {}, {});
    demo.reorderTrack (4, 3);
    EXPECT_EQ (demo.getVisualTrackIndices(), (std::vector<int> { 1, 2, 4 }));
    // Drawing runs from base to front, so mode 1 walks the list backwards and paints M1 last, over
    // the others.
    EXPECT_EQ (demo.getVisualTrackDrawOrder(), (std::vector<int> { 4, 2, 1 }));
    EXPECT_EQ (demo.getVisualLayerLabel (4), "L4 [Base]");
    demo.visualLayeringMode = 0;
    EXPECT_EQ (demo.getVisualTrackDrawOrder(), (std::vector<int> { 1, 2, 4 }));

    // Removing index 1 repeatedly leaves A1 alone, and an audio track is no visual layer.
    TimelineModel audioOnly;
    while (audioOnly.tracks.size() > 1) audioOnly.removeTrack (1);
    EXPECT_TRUE (audioOnly.getVisualTrackDrawOrder().empty());
}
