// Pasting a clip record held outside the model, and the uids that let a selection follow its
// track: kept by copies and undo, new for every track made.
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"

#include <set>

using kst::TimelineModel;
using kst::TrackType;

TEST (ClipPaste, ARecordPastesAfterItsSourceIsGone)
{
    TimelineModel m;
    m.resetToDefault();     // A1, M1, V1, T1
    m.addSceneClip ("Wall", 1.0, 3.0, -1, 12, 2, 2, 2);
    const kst::SceneClip held = m.sceneClips[0];

    ASSERT_TRUE (m.removeSceneClip (0));
    const int index = m.pasteClip (held, 2, 6.0);

    ASSERT_EQ (index, 0);
    EXPECT_EQ (m.sceneClips[0].name, "Wall");
    EXPECT_EQ (m.sceneClips[0].visualMode, 12);
    EXPECT_DOUBLE_EQ (m.sceneClips[0].start, 6.0);
    EXPECT_DOUBLE_EQ (m.sceneClips[0].duration, 3.0);
    EXPECT_EQ (m.undoManager.getUndoDescription(), "Duplicate/Paste Scene Clip");

    // Onto a clip already there: pushed right past it, as a duplicate is.
    EXPECT_EQ (m.pasteClip (held, 2, 7.0), 1);
    EXPECT_DOUBLE_EQ (m.sceneClips[1].start, 9.0);
}

TEST (ClipPaste, ATrackOfAnotherKindFallsBackToItsOwnOrAFreeOne)
{
    TimelineModel m;
    m.resetToDefault();
    kst::LyricClip words { 3, 0.0, 2.0, "hi" };

    // Target is the audio track: the record's own lyric track takes it.
    EXPECT_EQ (m.pasteClip (words, 0, 1.0), 0);
    EXPECT_EQ (m.lyricClips[0].track, 3);

    // The record names a track that is no lyric track any more: a free lyric track does.
    words.track = 1;
    EXPECT_EQ (m.pasteClip (words, 0, 10.0), 1);
    EXPECT_EQ (m.tracks[(size_t) m.lyricClips[1].track].type, TrackType::Lyric);

    // Negative times paste at 0.
    EXPECT_EQ (m.pasteClip (words, 3, -5.0), 2);
    EXPECT_GE (m.lyricClips[2].start, 0.0);
}

TEST (TrackUid, CopiesKeepItNewTracksGetTheirOwn)
{
    TimelineModel m;
    m.resetToDefault();

    std::set<juce::uint64> uids;
    for (const auto& t : m.tracks)
        uids.insert (t.uid);
    EXPECT_EQ (uids.size(), m.tracks.size());

    const auto firstVisual = m.tracks[1].uid;
    const int copy = m.duplicateTrack (1, true, true);
    EXPECT_NE (m.tracks[(size_t) copy].uid, firstVisual);

    const int added = m.addTrack (TrackType::Audio, {}, {});   // goes in front of the visual tracks
    EXPECT_EQ (m.tracks[2].uid, firstVisual);
    EXPECT_EQ (uids.count (m.tracks[(size_t) added].uid), 0u);

    // Undo restores the tracks with their uids; a load makes new ones.
    ASSERT_TRUE (m.undo());                                     // back before the duplicate
    EXPECT_EQ (m.tracks[1].uid, firstVisual);
    const auto xml = m.createXml();
    m.loadFromXml (*xml);
    for (const auto& t : m.tracks)
        EXPECT_NE (t.uid, firstVisual);
}
