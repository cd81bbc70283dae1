// Clip editing: snap-filter additions, duplicate, move, trim, split and remove for the six clip
// kinds. Message thread; every operation runs in the edit frame of TimelineEditFrame.h.
#include "engine/timeline/TimelineEditFrame.h"

namespace kst
{

namespace
{
    // This floor holds for adds alone: trimClip uses minTrimSeconds for this kind, so a clip added
    // at 0.25 s can later be trimmed down to 0.1 s.
    constexpr double minFXClipSeconds = 0.25;       // shortest snap-filter clip an add makes
    constexpr double minTrimSeconds = 0.1;          // audio, media, logo and snap-filter trims
    constexpr double minSceneClipSeconds = 0.2;
    // Also the floor for a moved lyric clip: moveClip stretches a shorter one to this length.
    constexpr double minLyricClipSeconds = 0.2;
    // Splits check this margin and not the trim minimum, so a cut can leave a part just over 0.05
    // s long, shorter than a trim would allow.
    constexpr double splitEdgeGuard = 0.05;         // no cut within 50 ms of either edge

    //==============================================================================
    // What sets the kinds apart for the generic edits below.
    template <typename Clip> struct ClipKind;

    // The general ClipKind template has no body, so using a generic edit with a clip type that
    // lacks a specialisation fails to compile. A new kind needs one here with the full set of
    // members, plus the span setters below.
    template <> struct ClipKind<AudioClip>
    {
        static constexpr TrackType trackType = TrackType::Audio;
        // With false, a copy without a usable target track stays on its source's track while that
        // is still of the kind. With true, placeCopy asks findFreeTrack instead.
        static constexpr bool copyGoesToFreeTrack = false;
        // Decides where splitClip stores the second part: false puts it directly behind the first
        // and shifts the later indices by one, true puts it at the end so that existing indices
        // stay valid.
        static constexpr bool splitPartIsAppended = false;
        static constexpr double minTrimLength = minTrimSeconds;
        static std::vector<AudioClip>& clips (TimelineModel& m)  { return m.audioClips; }
        static void markCopy (AudioClip& c)                      { c.name << " (Copy)"; }
        static void markSecondPart (AudioClip& c)                { c.name << " (Part 2)"; }
        // Audio is the one kind with derived data to renew. The generic edits call this after the
        // clip's span and source offset are final; a move changes neither length nor offset and
        // does not call it.
        static void refresh (AudioClip& c)                       { TimelineModel::updateWaveformPeaks (c); }
    };

    // The empty hooks let the generic edits call the same functions for kinds that have no name
    // suffix to add and nothing to renew.
    template <> struct ClipKind<SceneClip>
    {
        static constexpr TrackType trackType = TrackType::Scene;
        static constexpr bool copyGoesToFreeTrack = false;
        static constexpr bool splitPartIsAppended = false;
        static constexpr double minTrimLength = minSceneClipSeconds;
        static std::vector<SceneClip>& clips (TimelineModel& m)  { return m.sceneClips; }
        static void markCopy (SceneClip&)                        {}
        static void markSecondPart (SceneClip&)                  {}
        static void refresh (SceneClip&)                         {}
    };

    template <> struct ClipKind<LyricClip>
    {
        static constexpr TrackType trackType = TrackType::Lyric;
        static constexpr bool copyGoesToFreeTrack = false;
        static constexpr bool splitPartIsAppended = false;
        // For a lyric clip this is applied to the end, as start + 0.2, because trimClip receives
        // an end time instead of a duration.
        static constexpr double minTrimLength = minLyricClipSeconds;
        static std::vector<LyricClip>& clips (TimelineModel& m)  { return m.lyricClips; }
        static void markCopy (LyricClip&)                        {}
        static void markSecondPart (LyricClip&)                  {}
        static void refresh (LyricClip&)                         {}
    };

    template <> struct ClipKind<LogoClip>
    {
        static constexpr TrackType trackType = TrackType::Logo;
        static constexpr bool copyGoesToFreeTrack = false;
        static constexpr bool splitPartIsAppended = false;
        static constexpr double minTrimLength = minTrimSeconds;
        static std::vector<LogoClip>& clips (TimelineModel& m)   { return m.logoClips; }
        static void markCopy (LogoClip&)                         {}
        static void markSecondPart (LogoClip&)                   {}
        static void refresh (LogoClip&)                          {}
    };

    template <> struct ClipKind<MediaClip>
    {
        static constexpr TrackType trackType = TrackType::Media;
        // A duplicate without a valid media target leaves its source's track, even when there is
        // room behind the source.
        static constexpr bool copyGoesToFreeTrack = true;
        static constexpr bool splitPartIsAppended = true;
        static constexpr double minTrimLength = minTrimSeconds;
        static std::vector<MediaClip>& clips (TimelineModel& m)  { return m.mediaClips; }
        static void markCopy (MediaClip& c)                      { c.name << " (Copy)"; }
        static void markSecondPart (MediaClip& c)                { c.name << " (Split)"; }
        static void refresh (MediaClip&)                         {}
    };

    template <> struct ClipKind<FXClip>
    {
        static constexpr TrackType trackType = TrackType::FX;
        static constexpr bool copyGoesToFreeTrack = true;
        static constexpr bool splitPartIsAppended = true;
        static constexpr double minTrimLength = minTrimSeconds;
        static std::vector<FXClip>& clips (TimelineModel& m)     { return m.fxClips; }
        static void markCopy (FXClip& c)                         { c.name << " (Copy)"; }
        // The second part of a split keeps the first part's name unchanged, unlike audio and media
        // clips.
        static void markSecondPart (FXClip&)                     {}
        static void refresh (FXClip&)                            {}
    };

    //==============================================================================
    // Writing a clip's span: a lyric clip stores its end, the others a duration.
    void setClipStart (AudioClip& c, double s) noexcept  { c.timelineStart = s; }
    // For the duration kinds, writing the start alone shifts the whole clip. For a lyric clip it
    // leaves the end where it was and so changes the length, which is why moveClip treats that
    // kind separately.
    void setClipStart (SceneClip& c, double s) noexcept  { c.start = s; }
    void setClipStart (LyricClip& c, double s) noexcept  { c.start = s; }
    void setClipStart (LogoClip& c, double s) noexcept   { c.start = s; }
    void setClipStart (MediaClip& c, double s) noexcept  { c.timelineStart = s; }
    void setClipStart (FXClip& c, double s) noexcept     { c.start = s; }

    // A clip's length is its duration, or end - start for a lyric clip; the duration kinds keep
    // theirs as stored, so a copy or a moved clip has exactly its source's length.
    template <typename Clip>
    double getClipLength (const Clip& c) noexcept
    {
        // The branch must be chosen at compile time: the one not taken is discarded, so a clip
        // type needs just the field that its own branch names.
        if constexpr (std::is_same_v<Clip, LyricClip>)
            return c.end - c.start;
        else
            return c.duration;
    }

    /** Moves a clip's end, keeping its start. */
    template <typename Clip>
    void setClipEnd (Clip& c, double end) noexcept
    {
        // The duration is derived from the start the clip has now, so set a new start before the
        // end. With the start still at 2, an end of 10 gives a duration of 8; if the start then
        // became 5, the clip would end at 13.
        if constexpr (std::is_same_v<Clip, LyricClip>)
            c.end = end;
        else
            c.duration = end - getClipStart (c);
    }

    // Takes a length and not an end so that the duration kinds store it unchanged. Computing it
    // back as end - start could alter it slightly through floating-point rounding.
    template <typename Clip>
    void setClipStartAndLength (Clip& c, double start, double length) noexcept
    {
        setClipStart (c, start);

        if constexpr (std::is_same_v<Clip, LyricClip>)
            c.end = start + length;
        else
            c.duration = length;
    }

    // Guards the code that touches sourceOffset. It is tested with if constexpr, so the kinds it
    // excludes need no such member.
    template <typename Clip>
    constexpr bool hasSourceOffset = std::is_same_v<Clip, AudioClip> || std::is_same_v<Clip, MediaClip>;

    //==============================================================================
    template <typename Clip>
    bool isValidClip (TimelineModel& model, int index)
    {
        // False for a negative index, for one past the last clip and for an empty list, so the
        // edits may index the vector once this has passed.
        return juce::isPositiveAndBelow (index, (int) ClipKind<Clip>::clips (model).size());
    }

    // The index is checked before the track is read, so a stale or negative track number gives
    // false and placeCopy or moveClip falls back to its other choice.
    template <typename Clip>
    bool isTrackOfKind (const TimelineModel& model, int track)
    {
        return model.isValidTrackIndex (track) && model.tracks[(size_t) track].type == ClipKind<Clip>::trackType;
    }

    /** Places a copy of a clip at `time` (negative: where the copy ends now, i.e. right after
        its source) on `targetTrack` when that is of the kind, else on the copy's own track or,
        when that is not of the kind (or the kind always goes to a free track), on a free one;
        then pushes it right past colliding clips.
    */
    template <typename Clip>
    int placeCopy (TimelineModel& model, Clip copy, int targetTrack, double time)
    {
        using Kind = ClipKind<Clip>;

        // Both values are taken before the copy is altered. A clip at 4..6 duplicated with a
        // negative time gets length 2 and t = 6, directly behind its source.
        const double length = getClipLength (copy);
        double t = time >= 0.0 ? time : getClipEnd (copy);

        // The track has to be settled before the scan below, which compares clips on that track
        // alone. The free track is looked up for the span as requested, before any push to the
        // right.
        if (isTrackOfKind<Clip> (model, targetTrack))
            copy.track = targetTrack;
        else if (Kind::copyGoesToFreeTrack || ! isTrackOfKind<Clip> (model, copy.track))
            copy.track = model.findFreeTrack (Kind::trackType, t, t + length);

        // Push the copy right past every clip it would overlap on its track, the source
        // included; each push moves t beyond a clip's end, so the scans come to an end.
        const auto& clips = Kind::clips (model);

        // The clips are not sorted by time, so a push can land on one that this scan has already
        // passed; hence the repeat until a scan moves nothing. Example: the list holds 4..6 then
        // 0..3, and a copy of length 2 is wanted at 1. The first scan moves it to 3 because of
        // 0..3, the second to 6 because of 4..6, and the third leaves it there.
        for (bool moved = true; moved;)
        {
            moved = false;

            for (const auto& other : clips)
            {
                if (other.track == copy.track && spanCollidesWithClip (t, t + length, other))
                {
                    // Jumps to the end of the blocking clip and never looks to the left, so a gap
                    // before the requested time is not used.
                    t = getClipEnd (other);
                    moved = true;
                }
            }
        }

        // The position is written once, after the pushes, with the length measured at the start;
        // the refresh follows because it works on the finished clip.
        setClipStartAndLength (copy, t, length);
        Kind::markCopy (copy);
        Kind::refresh (copy);

        // The copy was passed by value, so growing the vector here cannot invalidate it even when
        // its source lives in the same vector. The new clip is always last, which gives the
        // returned index.
        auto& target = Kind::clips (model);
        target.push_back (std::move (copy));
        return (int) target.size() - 1;
    }

    // The clip is copied into placeCopy from inside the edit, after the index check has passed. A
    // refused index yields -1, otherwise the result is the new clip's index.
    template <typename Clip>
    int duplicateClip (TimelineModel& model, int index, int targetTrack, double time, const char* undoName)
    {
        return timeline_edit::run (model, undoName, true, -1,
            [&] { return isValidClip<Clip> (model, index); },
            [&] { return placeCopy (model, ClipKind<Clip>::clips (model)[(size_t) index], targetTrack, time); });
    }

    // Works from a record held outside the timeline, so there is no index to check. Its stored
    // track may be gone or of another kind by now; placeCopy tests for that and finds a free
    // track.
    template <typename Clip>
    int pasteClipRecord (TimelineModel& model, const Clip& clip, int targetTrack, double time, const char* undoName)
    {
        // Raising a negative time to 0 means a paste cannot trigger placeCopy's "right after the
        // source" rule, which is meant for duplicates.
        return timeline_edit::run (model, undoName, true, -1,
            [] { return true; },
            [&] { return placeCopy (model, clip, targetTrack, std::max (time, 0.0)); });
    }

    // Unlike a duplicate or paste, a move does not push the clip past others: it may end up
    // overlapping them. A start below 0 becomes 0.
    template <typename Clip>
    bool moveClip (TimelineModel& model, int index, double newStart, int targetTrack, bool commit, const char* undoName)
    {
        return timeline_edit::runChange (model, undoName, commit,
            [&] { return isValidClip<Clip> (model, index); },
            [&]
            {
                auto& clip = ClipKind<Clip>::clips (model)[(size_t) index];
                const double start = std::max (newStart, 0.0);

                // The length is read before the start is overwritten, so the end travels along: a
                // lyric at 4..7 moved to 10 becomes 10..13. One stored as 4..4.05 becomes
                // 10..10.2.
                if constexpr (std::is_same_v<Clip, LyricClip>)
                    setClipStartAndLength (clip, start, std::max (getClipLength (clip), minLyricClipSeconds));
                else
                    setClipStart (clip, start);

                // A target of another kind is no error: the clip still takes the new start.
                if (isTrackOfKind<Clip> (model, targetTrack))
                    clip.track = targetTrack;
            });
    }

    /** Trims to [start, start + length), or to [start, end) for a lyric clip; a negative source
        offset keeps the clip's.
    */
    template <typename Clip>
    bool trimClip (TimelineModel& model, int index, double start, double lengthOrEnd, double sourceOffset,
                   bool commit, const char* undoName)
    {
        // The caller supplies the matching source offset when the left edge moves; nothing here
        // derives it from the change of start.
        return timeline_edit::runChange (model, undoName, commit,
            [&] { return isValidClip<Clip> (model, index); },
            [&]
            {
                auto& clip = ClipKind<Clip>::clips (model)[(size_t) index];
                // Clamping the start does not shorten the length of a duration kind: start -1 with
                // length 3 gives 0..3. A lyric clip with start -1 and end 2 becomes 0..2, since
                // its end is absolute.
                const double s = std::max (start, 0.0);

                setClipStart (clip, s);

                // The minimum is measured from the clamped start, so an end before the start still
                // gives a valid clip: start 5 with end 4 becomes 5..5.2.
                if constexpr (std::is_same_v<Clip, LyricClip>)
                    clip.end = std::max (lengthOrEnd, s + ClipKind<Clip>::minTrimLength);
                else
                    clip.duration = std::max (lengthOrEnd, ClipKind<Clip>::minTrimLength);

                // The kinds without an offset are called with -1.0 by their wrappers. An offset of
                // 0 is a real value and is stored.
                if constexpr (hasSourceOffset<Clip>)
                    if (sourceOffset >= 0.0)
                        clip.sourceOffset = sourceOffset;

                // Has to follow the writes to both duration and offset, so that audio peaks are
                // renewed from the new values.
                ClipKind<Clip>::refresh (clip);
            });
    }

    // Turns one clip into two that meet at the cut, reusing the first clip's slot and copying its
    // other fields to the second.
    template <typename Clip>
    bool splitClip (TimelineModel& model, int index, double time, const char* undoName)
    {
        using Kind = ClipKind<Clip>;

        return timeline_edit::runChange (model, undoName, true,
            [&]
            {
                if (! isValidClip<Clip> (model, index))
                    return false;

                const auto& clip = Kind::clips (model)[(size_t) index];
                // Both comparisons are strict. A clip at 2..10 can be cut between 2.05 and 9.95,
                // and one of 0.1 s or less cannot be cut at all.
                return getClipStart (clip) + splitEdgeGuard < time && time < getClipEnd (clip) - splitEdgeGuard;
            },
            [&]
            {
                auto& clips = Kind::clips (model);
                auto& first = clips[(size_t) index];
                // Start and end are saved first because the end of a duration kind is computed
                // from fields that the steps below overwrite.
                const double start = getClipStart (first);
                const double end = getClipEnd (first);

                // The second part runs from the cut to the old end, the first from its start to the cut.
                auto second = first;
                // The start goes first, as setClipEnd measures from it. Cutting 2..10 at 5 gives
                // the second part start 5 and duration 5, and the first part then shrinks to
                // duration 3.
                setClipStart (second, time);
                setClipEnd (second, end);
                Kind::markSecondPart (second);

                // The second part continues in the source where the first stops: with offset 1,
                // start 2 and a cut at 5, it begins at 1 + 3 = 4. The first part keeps its offset.
                if constexpr (hasSourceOffset<Clip>)
                    second.sourceOffset = first.sourceOffset + (time - start);

                setClipEnd (first, time);
                Kind::refresh (first);
                Kind::refresh (second);

                // Adding to the vector may reallocate it and leave `first` dangling, so all work
                // on the first part has to be finished before this point.
                if (Kind::splitPartIsAppended)
                    clips.push_back (std::move (second));
                else
                    clips.insert (clips.begin() + index + 1, std::move (second));
            });
    }

    // The clips behind the removed one move down by one, so indices a caller has kept for them are
    // out of date afterwards.
    template <typename Clip>
    bool removeClip (TimelineModel& model, int index, const char* undoName)
    {
        return timeline_edit::runChange (model, undoName, true,
            [&] { return isValidClip<Clip> (model, index); },
            [&]
            {
                auto& clips = ClipKind<Clip>::clips (model);
                clips.erase (clips.begin() + index);
            });
    }
}

//==============================================================================
void TimelineModel::addFXClip (const juce::String& name, int filterType, double start, double duration,
                               int track, float intensity)
{
    // Clamped before the edit so that the free-track search and the stored clip use the same span:
    // start -1 with duration 0.1 becomes 0..0.25.
    start = std::max (start, 0.0);
    duration = std::max (duration, minFXClipSeconds);

    timeline_edit::runChange (*this, "Add Snap Filter Clip", true,
        [] { return true; },
        [&]
        {
            FXClip clip;
            clip.name = name.isNotEmpty() ? name : TimelineModel::getFilterTypeName (filterType);
            // A requested track of the right kind is taken as it is, with no check for clips
            // already there; findFreeTrack is asked only when the track is missing or of another
            // kind.
            clip.track = isTrackOfKind<FXClip> (*this, track) ? track
                                                               : findFreeTrack (TrackType::FX, start, start + duration);
            clip.start = start;
            clip.duration = duration;
            clip.filterType = filterType;
            // Intensity is stored in the range 0..1, while the filter type is stored as given,
            // without a range check.
            clip.intensity = juce::jlimit (0.0f, 1.0f, intensity);
            fxClips.push_back (std::move (clip));
        });
}

//==============================================================================
int TimelineModel::duplicateAudioClip (int c, int t, double at)  { return duplicateClip<AudioClip> (*this, c, t, at, "Duplicate/Paste Audio Clip"); }
// These wrappers fix the clip type and the undo text. The result is the new clip's index or -1,
// and a negative time places the copy behind its source.
int TimelineModel::duplicateSceneClip (int c, int t, double at)  { return duplicateClip<SceneClip> (*this, c, t, at, "Duplicate/Paste Scene Clip"); }
int TimelineModel::duplicateLyricClip (int c, int t, double at)  { return duplicateClip<LyricClip> (*this, c, t, at, "Duplicate/Paste Lyric Clip"); }
int TimelineModel::duplicateLogoClip (int c, int t, double at)   { return duplicateClip<LogoClip>  (*this, c, t, at, "Duplicate/Paste Logo Clip"); }
int TimelineModel::duplicateMediaClip (int c, int t, double at)  { return duplicateClip<MediaClip> (*this, c, t, at, "Duplicate Media Clip"); }
int TimelineModel::duplicateFXClip (int c, int t, double at)     { return duplicateClip<FXClip>    (*this, c, t, at, "Duplicate Snap Filter Clip"); }

// The overload is picked by the record's type, which also selects the clip list and track type.
// The undo texts match those of the duplicates, so both appear as the same step.
int TimelineModel::pasteClip (const AudioClip& c, int t, double at)  { return pasteClipRecord (*this, c, t, at, "Duplicate/Paste Audio Clip"); }
int TimelineModel::pasteClip (const SceneClip& c, int t, double at)  { return pasteClipRecord (*this, c, t, at, "Duplicate/Paste Scene Clip"); }
int TimelineModel::pasteClip (const LyricClip& c, int t, double at)  { return pasteClipRecord (*this, c, t, at, "Duplicate/Paste Lyric Clip"); }
int TimelineModel::pasteClip (const LogoClip& c, int t, double at)   { return pasteClipRecord (*this, c, t, at, "Duplicate/Paste Logo Clip"); }
int TimelineModel::pasteClip (const MediaClip& c, int t, double at)  { return pasteClipRecord (*this, c, t, at, "Duplicate Media Clip"); }
int TimelineModel::pasteClip (const FXClip& c, int t, double at)     { return pasteClipRecord (*this, c, t, at, "Duplicate Snap Filter Clip"); }

// The audio move takes its commit flag before the target track, the others after it.
bool TimelineModel::moveAudioClip (int c, double s, bool commit, int t)  { return moveClip<AudioClip> (*this, c, s, t, commit, "Move Audio Clip"); }
// Note the swap: the public order is track, then commit flag, as in moveClip itself, whereas the
// audio wrapper above has to exchange its last two arguments. An int and a bool convert silently,
// so mixing them up still compiles.
bool TimelineModel::moveSceneClip (int c, double s, int t, bool commit)  { return moveClip<SceneClip> (*this, c, s, t, commit, "Move Scene Clip"); }
bool TimelineModel::moveLyricClip (int c, double s, int t, bool commit)  { return moveClip<LyricClip> (*this, c, s, t, commit, "Move Lyric Clip"); }
bool TimelineModel::moveLogoClip (int c, double s, int t, bool commit)   { return moveClip<LogoClip>  (*this, c, s, t, commit, "Move Logo Clip"); }
bool TimelineModel::moveMediaClip (int c, double s, int t, bool commit)  { return moveClip<MediaClip> (*this, c, s, t, commit, "Move Media Clip"); }
bool TimelineModel::moveFXClip (int c, double s, int t, bool commit)     { return moveClip<FXClip>    (*this, c, s, t, commit, "Move Snap Filter Clip"); }

// Audio and media pass an offset through; a negative one leaves the stored offset alone.
bool TimelineModel::trimAudioClip (int c, double s, double d, double offset, bool commit)  { return trimClip<AudioClip> (*this, c, s, d, offset, commit, "Trim Audio Clip"); }
bool TimelineModel::trimMediaClip (int c, double s, double d, double offset, bool commit)  { return trimClip<MediaClip> (*this, c, s, d, offset, commit, "Trim Media Clip"); }
bool TimelineModel::trimSceneClip (int c, double s, double d, bool commit)  { return trimClip<SceneClip> (*this, c, s, d, -1.0, commit, "Resize Scene Clip"); }
bool TimelineModel::trimLogoClip (int c, double s, double d, bool commit)   { return trimClip<LogoClip>  (*this, c, s, d, -1.0, commit, "Trim Logo Clip"); }
bool TimelineModel::trimFXClip (int c, double s, double d, bool commit)     { return trimClip<FXClip>    (*this, c, s, d, -1.0, commit, "Trim Snap Filter Clip"); }
// The third argument is the end time here, not a duration as in the other trims: 5 and 8 give a
// clip of 3 s.
bool TimelineModel::trimLyricClip (int c, double s, double e, bool commit)  { return trimClip<LyricClip> (*this, c, s, e, -1.0, commit, "Resize Lyric Clip"); }

// The result reports whether a cut was made; a time too near an edge or outside the clip is
// refused like a bad index.
bool TimelineModel::splitAudioClip (int c, double t)  { return splitClip<AudioClip> (*this, c, t, "Razor Split Audio Clip"); }
bool TimelineModel::splitSceneClip (int c, double t)  { return splitClip<SceneClip> (*this, c, t, "Split Scene Clip"); }
bool TimelineModel::splitLyricClip (int c, double t)  { return splitClip<LyricClip> (*this, c, t, "Split Lyric Clip"); }
bool TimelineModel::splitLogoClip (int c, double t)   { return splitClip<LogoClip>  (*this, c, t, "Split Logo Clip"); }
bool TimelineModel::splitMediaClip (int c, double t)  { return splitClip<MediaClip> (*this, c, t, "Split Media Clip"); }
bool TimelineModel::splitFXClip (int c, double t)     { return splitClip<FXClip>    (*this, c, t, "Split Snap Filter Clip"); }

bool TimelineModel::removeAudioClip (int c)  { return removeClip<AudioClip> (*this, c, "Delete Audio Clip"); }
bool TimelineModel::removeSceneClip (int c)  { return removeClip<SceneClip> (*this, c, "Delete Scene Clip"); }
bool TimelineModel::removeLyricClip (int c)  { return removeClip<LyricClip> (*this, c, "Delete Lyric Clip"); }
bool TimelineModel::removeLogoClip (int c)   { return removeClip<LogoClip>  (*this, c, "Delete Logo Clip"); }
bool TimelineModel::removeMediaClip (int c)  { return removeClip<MediaClip> (*this, c, "Delete Media Clip"); }
bool TimelineModel::removeFXClip (int c)     { return removeClip<FXClip>    (*this, c, "Remove Snap Filter Clip"); }

} // namespace kst
