// Read-only questions about a moment of the timeline, asked by the renderer, the exporter and
// the timeline view.
#include "engine/timeline/TimelineModel.h"

namespace kst
{

namespace
{
    const char* const lyricSeparator = "  //  ";
    // Stands for the master pass, and is returned for an index that names no track, such as the -1
    // of an FX track without a target.
    const char* const masterRouteName = "Master (All Visuals)";

    /** A clip is skipped when its track exists and is muted; any other index counts as unmuted. */
    bool liesOnMutedTrack (const std::vector<TimelineTrack>& tracks, int track) noexcept
    {
        // The range tests come first because a clip may carry an index with no track behind it,
        // and the subscript must not be reached with one.
        return track >= 0 && track < (int) tracks.size() && tracks[(size_t) track].muted;
    }

    // Scene, media and filter clips cover [start, end): the end no longer counts.
    template <typename Clip>
    bool coversHalfOpen (const Clip& clip, double time) noexcept
    {
        // With clips [2, 4) and [4, 6), time 4.0 finds only the second, so a cut between
        // neighbours never shows both at once.
        return getClipStart (clip) <= time && time < getClipEnd (clip);
    }

    // Lyric and logo clips (and the media clip search) cover [start, end]: both ends count.
    template <typename Clip>
    bool coversClosed (const Clip& clip, double time) noexcept
    {
        // With clips [2, 4] and [4, 6], time 4.0 finds both, so adjoining lyric lines are joined
        // for that one instant.
        return getClipStart (clip) <= time && time <= getClipEnd (clip);
    }

    // The mode is held as an int. A value other than TopTrackIsBase, even an unknown one, gives
    // front-first layering.
    bool drawsTopTrackFirst (int layeringMode) noexcept
    {
        return layeringMode == (int) VisualLayeringMode::TopTrackIsBase;
    }

    // Real track indices start at 0, so -1 cannot be mistaken for one.
    constexpr int anyTrack = -1;

    /** The non-empty texts of the unmuted lyric clips covering `time` (only those on onlyTrack
        unless it is anyTrack), in vector order, joined with the separator.
    */
    juce::String joinLyricTexts (const std::vector<LyricClip>& clips, const std::vector<TimelineTrack>& tracks,
                                 int onlyTrack, double time)
    {
        juce::String text;

        for (const auto& clip : clips)
        {
            if ((onlyTrack != anyTrack && clip.track != onlyTrack) || clip.text.isEmpty()
                || ! coversClosed (clip, time) || liesOnMutedTrack (tracks, clip.track))
                continue;

            // Testing the text built so far, not the loop position, keeps a separator from leading
            // the result when the first clips were skipped.
            if (text.isNotEmpty())
                text << lyricSeparator;

            text << clip.text;
        }

        return text;
    }
}

//==============================================================================
std::vector<SceneClip> TimelineModel::getActiveSceneClips (double time) const
{
    // The result holds copies made under the lock, so the caller can go on using them while the
    // clip vectors change.
    const juce::ScopedLock sl (lock);

    std::vector<SceneClip> active;

    for (const auto& clip : sceneClips)
        if (coversHalfOpen (clip, time) && ! liesOnMutedTrack (tracks, clip.track))
            active.push_back (clip);

    // Drawing order, bottom layer first; on one track the earliest start first.
    const bool ascending = drawsTopTrackFirst (visualLayeringMode);

    // With clips on tracks 0 and 2, front-first layering gives 2 then 0, so track 0 is painted
    // last and ends on top. The sort must be stable: clips with equal track and start keep their
    // vector order, which findActiveSceneClip relies on for its tie rule.
    std::stable_sort (active.begin(), active.end(), [ascending] (const SceneClip& a, const SceneClip& b)
    {
        if (a.track != b.track)
            return ascending ? a.track < b.track : a.track > b.track;

        return a.start < b.start;
    });

    return active;
}

// Picks the clip that getActiveSceneClips would place last, the visible top one, without copying
// or sorting; change the ordering rules of both together. A negative track searches all tracks.
// The result is an index into sceneClips, or -1 when nothing covers the time, and it is stale once
// that vector changes.
int TimelineModel::findActiveSceneClip (double time, int track) const
{
    const juce::ScopedLock sl (lock);

    // Front-first layering: the lowest track index is on top and wins; base-first: the highest.
    const bool highestWins = drawsTopTrackFirst (visualLayeringMode);
    int winner = -1;

    for (int i = 0; i < (int) sceneClips.size(); ++i)
    {
        const auto& clip = sceneClips[(size_t) i];

        if ((track >= 0 && clip.track != track) || ! coversHalfOpen (clip, time)
            || liesOnMutedTrack (tracks, clip.track))
            continue;

        if (winner < 0)
        {
            winner = i;
            continue;
        }

        const auto& best = sceneClips[(size_t) winner];

        // On one track the latest start wins; of equal starts the later clip in the vector.
        const bool better = clip.track != best.track
                                ? (highestWins ? clip.track > best.track : clip.track < best.track)
                                : clip.start >= best.start;
        if (better)
            winner = i;
    }

    return winner;
}

//==============================================================================
std::vector<MediaClip> TimelineModel::getActiveMediaClips (double time) const
{
    const juce::ScopedLock sl (lock);

    std::vector<MediaClip> active;

    for (const auto& clip : mediaClips)
        if (coversHalfOpen (clip, time) && ! liesOnMutedTrack (tracks, clip.track))
            active.push_back (clip);

    // Drawing order, bottom layer first; clips on one track keep their vector order.
    const bool ascending = drawsTopTrackFirst (visualLayeringMode);

    // Unlike scene clips, start times play no part here: of two overlapping clips on one track,
    // the one later in the vector is drawn on top. Only a stable sort keeps that.
    std::stable_sort (active.begin(), active.end(), [ascending] (const MediaClip& a, const MediaClip& b)
    {
        return ascending ? a.track < b.track : a.track > b.track;
    });

    return active;
}

// A covering clip on the preferred track wins at once; otherwise the first covering clip in vector
// order is returned, whatever the layering mode, or -1. Since the end counts here, a clip can be
// found at its exact end time although getActiveMediaClips no longer lists it.
int TimelineModel::findMediaClipAt (double time, int preferredTrack) const
{
    const juce::ScopedLock sl (lock);

    int firstCovering = -1;

    for (int i = 0; i < (int) mediaClips.size(); ++i)
    {
        const auto& clip = mediaClips[(size_t) i];

        if (liesOnMutedTrack (tracks, clip.track) || ! coversClosed (clip, time))
            continue;

        if (preferredTrack >= 0 && clip.track == preferredTrack)
            return i;

        if (firstCovering < 0)
            firstCovering = i;
    }

    return firstCovering;
}

//==============================================================================
juce::String TimelineModel::getLyricTextAt (double time) const
{
    const juce::ScopedLock sl (lock);
    return joinLyricTexts (lyricClips, tracks, anyTrack, time);
}

juce::String TimelineModel::getTrackLyricTextAt (int track, double time) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track) || tracks[(size_t) track].muted)
        return {};

    // The index was checked above, so it cannot equal anyTrack and widen the search to all tracks.
    return joinLyricTexts (lyricClips, tracks, track, time);
}

// Overlapping lines share one opacity, the highest of their tracks: 0.3 and 0.8 give 0.8. Empty
// texts do not count, matching getLyricTextAt.
float TimelineModel::getLyricOpacityAt (double time) const
{
    const juce::ScopedLock sl (lock);

    // Muted tracks count too (their opacity is 0), so a line only on a muted track is hidden.
    bool covered = false;
    float opacity = 0.0f;

    for (const auto& clip : lyricClips)
    {
        if (clip.text.isEmpty() || ! coversClosed (clip, time))
            continue;

        covered = true;
        opacity = juce::jmax (opacity, getTrackOpacity (clip.track, time));
    }

    // The flag separates "covered, but fully faded" (0) from "no clip here" (1); the opacity alone
    // would be 0 in both cases.
    return covered ? opacity : 1.0f;
}

// Follows the rule of getLyricOpacityAt for logo clips. The 1.0 for an uncovered time matters,
// because isLogoTrackVisibleAt also shows a logo track that has no clips, and that logo needs full
// opacity.
float TimelineModel::getLogoOpacityAt (double time) const
{
    const juce::ScopedLock sl (lock);

    bool covered = false;
    float opacity = 0.0f;

    for (const auto& clip : logoClips)
    {
        if (! coversClosed (clip, time))
            continue;

        covered = true;
        opacity = juce::jmax (opacity, getTrackOpacity (clip.track, time));
    }

    return covered ? opacity : 1.0f;
}

// Filters come out in track order, then in vector order within a track, not sorted by start time.
std::vector<ActiveFXFilter> TimelineModel::getActiveFXFilters (int routeTarget, double time) const
{
    const juce::ScopedLock sl (lock);
    std::vector<ActiveFXFilter> filters;

    for (int t = 0; t < (int) tracks.size(); ++t)
    {
        const auto& track = tracks[(size_t) t];
        // The route is asked for at this time, not read from the track's field, so one track can
        // serve different targets at different moments.
        if (track.type != TrackType::FX || track.muted || getFXRouteTarget (t, time) != routeTarget)
            continue;

        for (const auto& clip : fxClips)
            if (clip.track == t && coversHalfOpen (clip, time))
                filters.push_back ({ clip.filterType, clip.intensity });
    }

    return filters;
}

//==============================================================================
bool TimelineModel::isLogoTrackVisibleAt (int track, double time) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (track) || tracks[(size_t) track].muted)
        return false;

    // There are three outcomes: a covering clip shows the logo, clips that all lie elsewhere hide
    // it, and no clips at all show it.
    bool hasClips = false;

    for (const auto& clip : logoClips)
    {
        if (clip.track != track)
            continue;

        if (coversClosed (clip, time))
            return true;

        hasClips = true;
    }

    // A logo track without clips shows its logo throughout.
    return ! hasClips;
}

//==============================================================================
double TimelineModel::getTimelineLength() const
{
    const juce::ScopedLock sl (lock);

    // Also the answer for an empty timeline; clips can only lengthen it.
    double length = minimumTimelineLength;

    // The running length must stay the first argument of std::max. A comparison with NaN is false,
    // which returns the first argument; swapped, one NaN end would replace the length.
    const auto extend = [&length] (const auto& clips)
    {
        for (const auto& clip : clips)
            length = std::max (length, getClipEnd (clip)); // a NaN end is ignored
    };

    extend (audioClips);
    extend (sceneClips);
    extend (lyricClips);
    extend (logoClips);
    extend (mediaClips);
    extend (fxClips);

    return length;
}

//==============================================================================
juce::String TimelineModel::getRouteTargetName (int trackIndex) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (trackIndex))
        return masterRouteName;

    // Gives, for example, "T3 (Lyrics 3)". The label call can take the lock again because a JUCE
    // critical section is re-entrant.
    return getTrackShortLabel (trackIndex) + " (" + tracks[(size_t) trackIndex].name + ")";
}

// Takes a plain int, so a number with no case below still gets a usable general name.
juce::String TimelineModel::getFilterTypeName (int filterType)
{
    switch (filterType)
    {
        case (int) SnapFilterType::Glitch:           return "Glitch";
        case (int) SnapFilterType::BloomGlow:        return "Bloom Glow";
        case (int) SnapFilterType::ChromaticPrism:   return "Chromatic Prism";
        case (int) SnapFilterType::CrtScanlines:     return "CRT Scanlines";
        case (int) SnapFilterType::Pixelate8Bit:     return "8-Bit Pixelate";
        case (int) SnapFilterType::InvertColors:     return "Invert Colors";
        case (int) SnapFilterType::MirrorSymmetry:   return "Mirror Symmetry";
        case (int) SnapFilterType::FeedbackTrails:   return "Feedback Trails";
        case (int) SnapFilterType::CinemaVignette:   return "Cinema Vignette";
        case (int) SnapFilterType::HueSpectrumShift: return "Hue Spectrum Shift";
        case (int) SnapFilterType::NoirMonochrome:   return "Noir Monochrome";
        case (int) SnapFilterType::BeatStrobeFlash:  return "Beat Strobe Flash";
        default:                                     return "Video FX Filter";
    }
}

} // namespace kst
