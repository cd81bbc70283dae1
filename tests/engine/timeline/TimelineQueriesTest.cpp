// What the timeline answers about a moment: active clips and their order, lyric texts, logo
// visibility, the length and the display names.
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"

using kst::TimelineModel;
using kst::TrackType;

namespace
{
    /** The four default tracks (A1, M1, V1, T1) and no clips. */
    struct EmptyTimeline
    {
        // A new model holds the demo clips. Resetting it leaves only the tracks, so a test finds
        // just the clips it adds itself, with indices from 0.
        EmptyTimeline() { model.resetToDefault(); }
        TimelineModel model;
    };

    kst::SceneClip scene (int track, double start, double duration, const char* name)
    {
        kst::SceneClip c;
        c.track = track;
        c.start = start;
        c.duration = duration;
        c.name = name;
        return c;
    }

    kst::MediaClip media (int track, double start, double duration, const char* name)
    {
        kst::MediaClip c;
        c.track = track;
        c.timelineStart = start;
        c.duration = duration;
        c.name = name;
        return c;
    }

    // The third argument is the end time, not a length as in scene() and media(): lyric (3, 4.0,
    // 8.0, ...) covers the same span as scene (2, 4.0, 4.0, ...).
    kst::LyricClip lyric (int track, double start, double end, const char* text)
    {
        kst::LyricClip c;
        c.track = track;
        c.start = start;
        c.end = end;
        c.text = text;
        return c;
    }

    // Keeps the order of the vector, so one joined string checks both which clips are active and
    // how they are sorted.
    template <typename Clip>
    juce::StringArray namesOf (const std::vector<Clip>& clips)
    {
        juce::StringArray names;
        for (const auto& c : clips)
            names.add (c.name);
        return names;
    }
}

TEST (TimelineQueries, CoverageCountsTheEndOnlyForLyricsLogosAndTheMediaSearch)
{
    EmptyTimeline t;
    auto& m = t.model;
    m.sceneClips.push_back (scene (2, 4.0, 4.0, "s"));
    m.mediaClips.push_back (media (1, 4.0, 4.0, "m"));
    m.lyricClips.push_back (lyric (3, 4.0, 8.0, "words"));
    // The last three values are track, start and duration. Visibility goes by the track index in
    // the clip, so a logo clip on the lyric track serves here.
    m.logoClips.push_back ({ "logo", {}, 3, 4.0, 4.0 });

    struct Row { double time; bool scene, media, mediaSearch, lyric, logo; };
    // All clips span 4 to 8 s. Leaving the end out for scenes and active media means that two
    // clips meeting at a cut are never both active; the row at 8.0 shows the queries that still
    // include it.
    const Row table[] = {
        { 3.999, false, false, false, false, false },
        { 4.0, true, true, true, true, true },
        { 7.999, true, true, true, true, true },
        { 8.0, false, false, true, true, true },
        { 8.001, false, false, false, false, false },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.time);
        EXPECT_EQ (m.getActiveSceneClips (row.time).size() == 1, row.scene);
        EXPECT_EQ (m.findActiveSceneClip (row.time, -1) == 0, row.scene);
        EXPECT_EQ (m.getActiveMediaClips (row.time).size() == 1, row.media);
        EXPECT_EQ (m.findMediaClipAt (row.time, -1) == 0, row.mediaSearch);
        EXPECT_EQ (m.getLyricTextAt (row.time) == "words", row.lyric);
        EXPECT_EQ (m.isLogoTrackVisibleAt (3, row.time), row.logo);
    }
}

TEST (TimelineQueries, LayeringModeDecidesTheSceneWinnerAndTheOrder)
{
    EmptyTimeline t;
    auto& m = t.model;
    // The clips are added neither by track nor by start time, so the expected orders can only come
    // from sorting. The winner column holds indices into this vector.
    m.sceneClips.push_back (scene (3, 0.0, 10.0, "on 3"));
    m.sceneClips.push_back (scene (2, 3.0, 10.0, "on 2 late"));
    m.sceneClips.push_back (scene (2, 1.0, 10.0, "on 2 early"));

    struct Row { int mode; int winner; const char* order; };
    // The winner is the last name in the order: in mode 1 that is "on 2 late", index 1, and in
    // mode 0 "on 3", index 0. Within a track the earlier start comes first in both modes.
    const Row table[] = {
        { 1, 1, "on 3,on 2 early,on 2 late" },   // the lowest track wins; its latest start
        { 0, 0, "on 2 early,on 2 late,on 3" },   // the highest track wins
        { 5, 1, "on 3,on 2 early,on 2 late" },   // anything but 0 behaves as 1
    };

    for (const auto& row : table)
    {
        m.visualLayeringMode = row.mode;
        EXPECT_EQ (m.findActiveSceneClip (5.0, -1), row.winner) << "mode " << row.mode;
        EXPECT_EQ (namesOf (m.getActiveSceneClips (5.0)).joinIntoString (","), row.order) << "mode " << row.mode;
    }

    // Limited to one track; of two equal starts the later clip in the vector wins.
    m.visualLayeringMode = 1;
    EXPECT_EQ (m.findActiveSceneClip (5.0, 3), 0);
    // A track without a covering scene gives -1; there is no fallback to other tracks, unlike in
    // findMediaClipAt.
    EXPECT_EQ (m.findActiveSceneClip (5.0, 1), -1);
    m.sceneClips.push_back (scene (2, 3.0, 10.0, "on 2 late too"));
    EXPECT_EQ (m.findActiveSceneClip (5.0, 2), 3);

    // A muted track drops out; an index past the track list counts as unmuted.
    m.tracks[2].muted = true;
    EXPECT_EQ (m.findActiveSceneClip (5.0, -1), 0);
    // The timeline has only tracks 0 to 3, so looking up the mute flag of track 7 must check the
    // range first.
    m.sceneClips.push_back (scene (7, 0.0, 10.0, "on 7"));
    m.visualLayeringMode = 0;
    EXPECT_EQ (m.findActiveSceneClip (5.0, -1), 4);
    EXPECT_EQ (namesOf (m.getActiveSceneClips (5.0)).joinIntoString (","), "on 3,on 7");
}

TEST (TimelineQueries, MediaClipsComeInDrawOrderAndThePreferredTrackIsSearchedFirst)
{
    EmptyTimeline t;
    auto& m = t.model;
    // Pushed straight into the list, the track becomes index 4 and no clip has to be renumbered.
    m.tracks.push_back ({ TrackType::Media, "M2" });
    m.mediaClips.push_back (media (1, 0.0, 10.0, "a"));
    m.mediaClips.push_back (media (4, 0.0, 10.0, "b"));
    m.mediaClips.push_back (media (1, 0.0, 10.0, "c"));

    m.visualLayeringMode = 0;
    // Mode 0 sorts by rising track and mode 1 by falling track. Clips of one track keep their
    // order in the vector, so "a" stays before "c" in both.
    EXPECT_EQ (namesOf (m.getActiveMediaClips (5.0)).joinIntoString (","), "a,c,b");
    m.visualLayeringMode = 1;
    EXPECT_EQ (namesOf (m.getActiveMediaClips (5.0)).joinIntoString (","), "b,a,c");

    // The search returns the first covering clip in the vector and ignores the draw order, in
    // which "c" now comes last.
    EXPECT_EQ (m.findMediaClipAt (5.0, -1), 0);
    EXPECT_EQ (m.findMediaClipAt (5.0, 4), 1);
    EXPECT_EQ (m.findMediaClipAt (5.0, 2), 0);      // no clip there: the first covering one
    EXPECT_EQ (m.findMediaClipAt (11.0, -1), -1);

    m.tracks[1].muted = true;
    EXPECT_EQ (namesOf (m.getActiveMediaClips (5.0)).joinIntoString (","), "b");
    // Naming a muted track does not bring its clips back: the search moves on to "b" on track 4.
    EXPECT_EQ (m.findMediaClipAt (5.0, 1), 1);
}

TEST (TimelineQueries, LyricTextsJoinAndMutedTracksHideThem)
{
    EmptyTimeline t;
    auto& m = t.model;
    m.tracks.push_back ({ TrackType::Lyric, "T2" });
    m.lyricClips.push_back (lyric (3, 0.0, 10.0, "A"));
    // The empty text overlaps both others, so the result would contain a second separator if it
    // were not skipped.
    m.lyricClips.push_back (lyric (3, 0.0, 10.0, ""));
    m.lyricClips.push_back (lyric (4, 2.0, 10.0, "B"));

    EXPECT_EQ (m.getLyricTextAt (5.0), "A  //  B");
    EXPECT_EQ (m.getLyricTextAt (1.0), "A");
    EXPECT_EQ (m.getLyricTextAt (11.0), "");
    EXPECT_EQ (m.getTrackLyricTextAt (4, 5.0), "B");
    // Indices outside the track list give an empty text and must not reach the vector access.
    EXPECT_EQ (m.getTrackLyricTextAt (-1, 5.0), "");
    EXPECT_EQ (m.getTrackLyricTextAt (9, 5.0), "");

    m.tracks[3].muted = true;
    EXPECT_EQ (m.getLyricTextAt (5.0), "B");
    EXPECT_EQ (m.getTrackLyricTextAt (3, 5.0), "");
}

TEST (TimelineQueries, LogoTrackVisibility)
{
    EmptyTimeline t;
    auto& m = t.model;
    // addTrack returns the index of the new track, so the test does not depend on where it is
    // inserted.
    const int logo = m.addTrack (TrackType::Logo, "Logo 1", {});
    const int other = m.addTrack (TrackType::Logo, "Logo 2", {});

    // Without clips a logo track shows its logo throughout.
    EXPECT_TRUE (m.isLogoTrackVisibleAt (logo, 0.0));
    EXPECT_TRUE (m.isLogoTrackVisibleAt (logo, 1000.0));

    m.logoClips.push_back ({ "logo", {}, logo, 2.0, 1.0 });
    EXPECT_TRUE (m.isLogoTrackVisibleAt (logo, 2.0));
    // 2.0 + 1.0 = 3.0 is the end of the clip, which still counts for logos.
    EXPECT_TRUE (m.isLogoTrackVisibleAt (logo, 3.0));
    EXPECT_FALSE (m.isLogoTrackVisibleAt (logo, 3.5));
    // Clips limit only their own track: the second logo track has none and stays visible while the
    // first is hidden.
    EXPECT_TRUE (m.isLogoTrackVisibleAt (other, 3.5));

    EXPECT_FALSE (m.isLogoTrackVisibleAt (-1, 2.5));
    EXPECT_FALSE (m.isLogoTrackVisibleAt (99, 2.5));
    m.tracks[(size_t) logo].muted = true;
    // 2.5 s lies inside the clip, so muting alone hides the logo.
    EXPECT_FALSE (m.isLogoTrackVisibleAt (logo, 2.5));
}

TEST (TimelineQueries, LengthIsTheLastClipEndAndAtLeastSixteenSeconds)
{
    EmptyTimeline t;
    auto& m = t.model;
    EXPECT_EQ (m.getTimelineLength(), 16.0);

    m.sceneClips.push_back (scene (2, 12.5, 8.0, "s"));
    // 12.5 + 8.0 = 20.5 is past the minimum of 16 s.
    EXPECT_EQ (m.getTimelineLength(), 20.5);

    // The end is 22.0 as it stands; adding it to the start like a duration would give 23. The
    // filter clip below ends earlier, at 20.0 + 1.5 = 21.5.
    m.lyricClips.push_back (lyric (3, 1.0, 22.0, "x"));        // a lyric clip's end counts
    m.fxClips.push_back ({ "fx", 0, 20.0, 1.5, 0, 1.0f });
    EXPECT_EQ (m.getTimelineLength(), 22.0);

    m.tracks[2].lanes.push_back ({ "fx_bloom", { { 90.0, 1.0f, 0.0f } } });   // automation does not
    m.audioClips.push_back ({});
    m.audioClips.back().timelineStart = 20.0;
    m.audioClips.back().duration = 3.0;
    // The audio clip ends at 20.0 + 3.0 = 23.0, while the keyframe at 90 s is ignored.
    EXPECT_EQ (m.getTimelineLength(), 23.0);
}

TEST (TimelineQueries, RouteAndFilterNames)
{
    EmptyTimeline t;
    auto& m = t.model;
    EXPECT_EQ (m.getRouteTargetName (-1), "Master (All Visuals)");
    // An index past the track list falls back to the master, just as -1 does.
    EXPECT_EQ (m.getRouteTargetName (99), "Master (All Visuals)");
    EXPECT_EQ (m.getRouteTargetName (2), "V1 (V1)");
    m.renameTrack (1, "Backdrop");
    // Renaming changes only the part in brackets; the short label in front does not come from the
    // track's name.
    EXPECT_EQ (m.getRouteTargetName (1), "M1 (Backdrop)");

    // The position in this list is the number stored in a clip's filterType, so a new order would
    // change the meaning of existing clips: 0 is Glitch and 5 is Invert Colors.
    const char* names[] = { "Glitch", "Bloom Glow", "Chromatic Prism", "CRT Scanlines", "8-Bit Pixelate",
                            "Invert Colors", "Mirror Symmetry", "Feedback Trails", "Cinema Vignette",
                            "Hue Spectrum Shift", "Noir Monochrome", "Beat Strobe Flash" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (TimelineModel::getFilterTypeName (i), names[i]) << i;

    EXPECT_EQ (TimelineModel::getFilterTypeName (12), "Video FX Filter");
    EXPECT_EQ (TimelineModel::getFilterTypeName (-1), "Video FX Filter");
}

TEST (TimelineQueries, LyricAndLogoOpacityFollowTheirTracks)
{
    EmptyTimeline t;
    auto& m = t.model;
    const int lyrics2 = m.addTrack (TrackType::Lyric, "T2", {});
    const int logo = m.addTrack (TrackType::Logo, "Logo 1", {});

    // Nothing covers the time: fully opaque.
    EXPECT_FLOAT_EQ (m.getLyricOpacityAt (1.0), 1.0f);
    EXPECT_FLOAT_EQ (m.getLogoOpacityAt (1.0), 1.0f);

    m.lyricClips.push_back (lyric (3, 0.0, 10.0, "A"));
    m.lyricClips.push_back (lyric (lyrics2, 0.0, 10.0, ""));  // empty texts do not count
    m.logoClips.push_back ({ "logo", {}, logo, 0.0, 10.0 });
    // A single keyframe at 0 s holds its value from then on, so 0.3 still applies at 5 s.
    ASSERT_TRUE (m.setAutomationKeyframe (3, "track_opacity", 0.0, 0.3f, 0.0f, true));
    ASSERT_TRUE (m.setAutomationKeyframe (logo, "track_opacity", 0.0, 0.6f, 0.0f, true));
    EXPECT_NEAR (m.getLyricOpacityAt (5.0), 0.3f, 1e-6);
    EXPECT_NEAR (m.getLogoOpacityAt (5.0), 0.6f, 1e-6);

    // The highest covering clip wins; an invalid track index counts as fully opaque.
    m.lyricClips.push_back (lyric (lyrics2, 4.0, 6.0, "B"));
    // "B" lies on the higher lyric track, which has no keyframe, so its opacity of 1 replaces the
    // 0.3 of "A". It ends at 6 s, and at 7 s "A" decides again.
    EXPECT_FLOAT_EQ (m.getLyricOpacityAt (5.0), 1.0f);
    EXPECT_NEAR (m.getLyricOpacityAt (7.0), 0.3f, 1e-6);
    // Track 42 does not exist, yet its index is the highest, so this clip wins from 4 to 6 s and
    // gives 1 instead of 0.6.
    m.logoClips.push_back ({ "stray", {}, 42, 4.0, 2.0 });
    EXPECT_FLOAT_EQ (m.getLogoOpacityAt (5.0), 1.0f);

    // Covering clips only on muted tracks give 0.
    m.tracks[3].muted = true;
    // This differs from a time that no clip covers, which gives 1: here "A" does cover 7 s, but
    // its track is muted.
    EXPECT_FLOAT_EQ (m.getLyricOpacityAt (7.0), 0.0f);
    m.tracks[(size_t) logo].muted = true;
    EXPECT_FLOAT_EQ (m.getLogoOpacityAt (7.0), 0.0f);
}

TEST (TimelineQueries, ActiveFiltersByRouteCoverageAndMute)
{
    EmptyTimeline t;
    auto& m = t.model;
    const int fx = m.addTrack (TrackType::FX, "FX 1", {});
    const int firstVisual = 1; // M1 of the default timeline

    kst::FXClip glitch;
    glitch.track = fx;
    glitch.start = 2.0;
    glitch.duration = 2.0;
    glitch.filterType = 0;
    glitch.intensity = 0.4f;
    // The copy keeps track, length and intensity, so the spans are 2 to 4 s for the first filter
    // and 3 to 5 s for this one. Both are active only from 3 s until just before 4 s.
    kst::FXClip invert = glitch;
    invert.filterType = 5;
    invert.start = 3.0;
    m.fxClips = { glitch, invert };

    // Routed to the master, the track acts on the first visual track of a timeline that has one.
    EXPECT_TRUE (m.getActiveFXFilters (-1, 3.5).empty());
    // The filters are reported under the first visual track and not under -1, so a caller that
    // asks for both does not get them twice. They come in the order of fxClips.
    const auto active = m.getActiveFXFilters (firstVisual, 3.5);
    ASSERT_EQ (active.size(), 2u);
    EXPECT_EQ (active[0].filterType, 0);
    EXPECT_FLOAT_EQ (active[0].intensity, 0.4f);
    EXPECT_EQ (active[1].filterType, 5);

    EXPECT_EQ (m.getActiveFXFilters (firstVisual, 2.0).size(), 1u); // the start counts
    EXPECT_EQ (m.getActiveFXFilters (firstVisual, 4.0).size(), 1u); // the end does not
    // Track 2 is a visual track as well, but only the first one receives what is routed to the
    // master.
    EXPECT_TRUE (m.getActiveFXFilters (2, 3.5).empty());

    m.tracks[(size_t) fx].muted = true;
    EXPECT_TRUE (m.getActiveFXFilters (firstVisual, 3.5).empty());
}
