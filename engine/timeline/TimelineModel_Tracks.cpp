/*
 * Keeps the ordered track list and everything that refers to a track by its position in it. Clips
 * and FX routes hold plain track indices, so an edit that inserts, removes or moves a track must
 * renumber both in the same locked step. Audio tracks form a block at the front, and the insert
 * and reorder code preserves it because the layer labels and draw order start counting behind it.
 * Duplicate, remove, reorder and rename take a snapshot before the change and push it as an undo
 * step after the lock is released. Adding a track, muting and resizing record no undo step here.
 */
#include "engine/timeline/TimelineModel.h"

namespace kst
{

namespace
{
    // The word of a default track name ("Lyrics 3") and of the short label ("T3").
    juce::String getTrackTypeWord (TrackType type)
    {
        switch (type)
        {
            case TrackType::Audio: return "Audio";
            case TrackType::Scene: return "Scene";
            case TrackType::Lyric: return "Lyrics";
            case TrackType::Logo:  return "Logo";
            case TrackType::Media: return "Media";
            case TrackType::FX:    return "FX";
        }

        return {};
    }

    // Logo has no return of its own and shares the fallback "L". getVisualLayerLabel also writes
    // "L" and a number, but that number counts layers, not logo tracks.
    juce::String getTrackTypeLetter (TrackType type)
    {
        switch (type)
        {
            case TrackType::Audio: return "A";
            case TrackType::Scene: return "V";
            case TrackType::Lyric: return "T";
            case TrackType::Media: return "M";
            case TrackType::FX:    return "FX";
            case TrackType::Logo:  break;
        }

        return "L";
    }

    // The lane a new track shows first; numberOfType counts the new track itself.
    juce::String getDefaultAutomationParam (TrackType type, int numberOfType)
    {
        switch (type)
        {
            case TrackType::Audio: return "master_gain";
            // Only the first scene track opens on the mesh lane; the second and later ones open on
            // opacity.
            case TrackType::Scene: return numberOfType == 1 ? "mesh_deform_amount" : "track_opacity";
            // Lyric tracks alternate: numbers 1 and 3 start with the bounce lane, 2 and 4 with the
            // scale lane.
            case TrackType::Lyric: return (numberOfType % 2) == 1 ? "overlay_text_bounce" : "overlay_text_scale";
            case TrackType::Logo:  return "overlay_logo_fx_amount";
            case TrackType::Media: return "track_opacity";
            case TrackType::FX:    return "fx_target_route";
        }

        return {};
    }

    int clampTrackHeight (int height) noexcept
    {
        return juce::jlimit (TimelineModel::minTrackHeight, TimelineModel::maxTrackHeight, height);
    }

    template <typename Clip>
    void copyClipsOnTrack (std::vector<Clip>& clips, int sourceTrack, int copyTrack)
    {
        const auto count = clips.size();   // the copies are appended; do not visit them

        // Indexing is needed because push_back may move the vector's storage, which would
        // invalidate an iterator or a range-for loop.
        for (size_t i = 0; i < count; ++i)
        {
            if (clips[i].track == sourceTrack)
            {
                // A full copy is made first, so nothing refers to the old storage when the vector
                // grows. Apart from the track number the copy equals its source, including its
                // times.
                auto copy = clips[i];
                copy.track = copyTrack;
                clips.push_back (std::move (copy));
            }
        }
    }

    // The remaining clips keep their relative order, which decides ties when clips are drawn or
    // searched.
    template <typename Clip>
    void eraseClipsOnTrack (std::vector<Clip>& clips, int track)
    {
        clips.erase (std::remove_if (clips.begin(), clips.end(),
                                     [track] (const Clip& c) { return c.track == track; }),
                     clips.end());
    }

    template <typename Clip>
    bool trackHasCollidingClip (const std::vector<Clip>& clips, int track, double start, double end)
    {
        for (auto& clip : clips)
            if (clip.track == track && spanCollidesWithClip (start, end, clip))
                return true;

        return false;
    }
}

//==============================================================================
template <typename Mapping>
void TimelineModel::remapClipTracks (Mapping&& mapping)
{
    // Each clip goes through the mapping once with its old index, so the mapping has to express
    // the whole change from old to new numbering. FX routes are not touched here; callers must
    // remap those with the same rule.
    const auto remapAll = [&mapping] (auto& clips)
    {
        for (auto& clip : clips)
            clip.track = mapping (clip.track);
    };

    remapAll (audioClips);
    remapAll (sceneClips);
    remapAll (lyricClips);
    remapAll (logoClips);
    remapAll (mediaClips);
    remapAll (fxClips);
}

// Makes room for one track: with firstIndex 2, index 1 stays, 2 becomes 3 and 3 becomes 4. A route
// of -1 lies below any valid first index and so keeps meaning the master pass. The track list
// itself is not changed; the caller does the insertion.
void TimelineModel::shiftTrackIndicesFrom (int firstIndex)
{
    const auto shift = [firstIndex] (int index) { return index >= firstIndex ? index + 1 : index; };

    remapClipTracks (shift);

    for (auto& track : tracks)
        if (track.type == TrackType::FX)
            track.targetRouteTrack = shift (track.targetRouteTrack);
}

//==============================================================================
int TimelineModel::addTrack (TrackType type, const juce::String& name, const juce::String& paramID)
{
    const juce::ScopedLock sl (lock);

    // The new track is counted too, so with two lyric tracks present the next is "Lyrics 3" and,
    // being odd, starts on the bounce lane.
    const int numberOfType = 1 + (int) std::count_if (tracks.begin(), tracks.end(),
                                                      [type] (const TimelineTrack& t) { return t.type == type; });

    TimelineTrack track;
    track.type = type;
    track.name = name.isNotEmpty() ? name : getTrackTypeWord (type) + " " + juce::String (numberOfType);

    juce::String laneID = paramID.isNotEmpty() ? paramID : getDefaultAutomationParam (type, numberOfType);

    // Overrides even a parameter ID passed in by the caller.
    if (type == TrackType::FX)
    {
        laneID = "fx_target_route";     // an FX track automates nothing but its route
        track.targetRouteTrack = -1;
    }

    track.activeAutomationParamID = laneID;
    track.automationParamID = laneID;

    // Appending moves no other track, so no clip or route needs a new number.
    if (type != TrackType::Audio)
    {
        tracks.push_back (std::move (track));
        return (int) tracks.size() - 1;
    }

    // Audio tracks stay in front of every other track.
    const int insertAt = countAudioTracks();
    // With two audio tracks the new one gets index 2, and whatever pointed at 2 or above moves up
    // by one. Indices of non-audio tracks held by the caller are out of date after this.
    tracks.insert (tracks.begin() + insertAt, std::move (track));
    shiftTrackIndicesFrom (insertAt);
    return insertAt;
}

// Places the copy directly behind its source, which also keeps an audio copy inside the audio
// block. An invalid index returns -1 and leaves no undo step.
int TimelineModel::duplicateTrack (int index, bool withClips, bool withAutomation)
{
    if (! isValidTrackIndex (index))
        return -1;

    // Must be taken before the first change, since undo restores exactly this state.
    auto before = captureSnapshot();
    const int copyIndex = index + 1;

    {
        const juce::ScopedLock sl (lock);
        // This reference is good only until the insertion below, which can move the vector's
        // storage; the switch further down therefore reads the source's type from the list again.
        const auto& source = tracks[(size_t) index];

        TimelineTrack copy;
        copy.type = source.type;
        copy.name = source.name + " (Copy)";
        copy.muted = source.muted;
        copy.height = source.height;
        copy.automationParamID = source.automationParamID;
        copy.activeAutomationParamID = source.activeAutomationParamID;
        // The copy goes to the master pass, whatever target the source has.
        copy.targetRouteTrack = -1;

        // Without automation the copy still has the source's parameter IDs, but not its lanes.
        if (withAutomation)
        {
            copy.lanes = source.lanes;
            copy.syncActiveLane();
        }

        // Shifting has to come before the clips are copied. It empties copyIndex of the next
        // track's clips, while clips on the source stay put; copies made earlier would be shifted
        // on to copyIndex + 1.
        shiftTrackIndicesFrom (copyIndex);
        tracks.insert (tracks.begin() + copyIndex, std::move (copy));

        if (withClips)
        {
            // Only the vector belonging to the track's type is searched.
            switch (tracks[(size_t) index].type)
            {
                case TrackType::Audio: copyClipsOnTrack (audioClips, index, copyIndex); break;
                case TrackType::Scene: copyClipsOnTrack (sceneClips, index, copyIndex); break;
                case TrackType::Lyric: copyClipsOnTrack (lyricClips, index, copyIndex); break;
                case TrackType::Logo:  copyClipsOnTrack (logoClips,  index, copyIndex); break;
                case TrackType::Media: copyClipsOnTrack (mediaClips, index, copyIndex); break;
                case TrackType::FX:    copyClipsOnTrack (fxClips,    index, copyIndex); break;
            }
        }
    }

    pushUndoSnapshot ("Duplicate Track", std::move (before));
    return copyIndex;
}

// Refuses an invalid index and the last remaining track, so the list never becomes empty through
// this method.
bool TimelineModel::removeTrack (int index)
{
    if (! isValidTrackIndex (index) || tracks.size() <= 1)
        return false;

    auto before = captureSnapshot();

    {
        const juce::ScopedLock sl (lock);
        tracks.erase (tracks.begin() + index);

        // The track's own clips must go before the renumbering. When track 2 is removed, clips on
        // 3 become clips on 2, and erasing afterwards would delete those as well.
        eraseClipsOnTrack (audioClips, index);
        eraseClipsOnTrack (sceneClips, index);
        eraseClipsOnTrack (lyricClips, index);
        eraseClipsOnTrack (logoClips, index);
        eraseClipsOnTrack (mediaClips, index);
        eraseClipsOnTrack (fxClips, index);

        remapClipTracks ([index] (int t) { return t > index ? t - 1 : t; });

        for (auto& track : tracks)
        {
            if (track.type != TrackType::FX)
                continue;

            // The match is tested before the decrement, as the old index now belongs to the
            // following track. A route of -1 meets neither test and stays.
            if (track.targetRouteTrack == index)
                track.targetRouteTrack = -1;    // its target is gone: back to the master pass
            else if (track.targetRouteTrack > index)
                --track.targetRouteTrack;
        }
    }

    pushUndoSnapshot ("Remove Track", std::move (before));
    return true;
}

bool TimelineModel::reorderTrack (int from, int to)
{
    if (! isValidTrackIndex (from) || ! isValidTrackIndex (to) || from == to)
        return false;

    // Audio tracks move only among audio tracks, the others only among the others.
    const int audioCount = countAudioTracks();
    // True when exactly one of the two positions lies in the audio block.
    if ((from < audioCount) != (to < audioCount))
        return false;

    auto before = captureSnapshot();

    {
        const juce::ScopedLock sl (lock);

        auto moved = std::move (tracks[(size_t) from]);
        tracks.erase (tracks.begin() + from);
        // The target is the track's final position, so it needs no correction after the erase.
        // Moving 1 to 3 turns A B C D into A C D B.
        tracks.insert (tracks.begin() + to, std::move (moved));

        // Mirrors that move for stored indices. From 1 to 3: 1 becomes 3, 2 becomes 1, 3 becomes
        // 2, and 0 stays. Backwards from 3 to 1: 3 becomes 1, 1 becomes 2 and 2 becomes 3. A
        // master route of -1 falls outside both ranges and is returned unchanged.
        const auto remap = [from, to] (int t)
        {
            if (t == from)                      return to;
            if (to < from && t >= to && t < from) return t + 1;
            if (from < to && t > from && t <= to) return t - 1;
            return t;
        };

        remapClipTracks (remap);

        for (auto& track : tracks)
            if (track.type == TrackType::FX)
                track.targetRouteTrack = remap (track.targetRouteTrack);
    }

    pushUndoSnapshot ("Reorder Track", std::move (before));
    return true;
}

bool TimelineModel::renameTrack (int index, const juce::String& text)
{
    // A name of spaces alone counts as empty and is refused before a snapshot is taken.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! isValidTrackIndex (index))
        return false;

    auto before = captureSnapshot();

    {
        const juce::ScopedLock sl (lock);
        tracks[(size_t) index].name = trimmed;
    }

    pushUndoSnapshot ("Rename Track", std::move (before));
    return true;
}

//==============================================================================
void TimelineModel::setTrackMuted (int index, bool muted)
{
    const juce::ScopedLock sl (lock);

    if (isValidTrackIndex (index))
        tracks[(size_t) index].muted = muted;
}

void TimelineModel::setTrackHeight (int index, int height)
{
    const juce::ScopedLock sl (lock);

    if (isValidTrackIndex (index))
        tracks[(size_t) index].height = clampTrackHeight (height);
}

void TimelineModel::setAllTrackHeights (int height)
{
    const juce::ScopedLock sl (lock);

    for (auto& track : tracks)
        track.height = clampTrackHeight (height);
}

// Each track is clamped separately, so tracks that reach a limit lose their height differences,
// and the opposite delta does not bring them back.
void TimelineModel::adjustAllTrackHeights (int delta)
{
    const juce::ScopedLock sl (lock);

    for (auto& track : tracks)
        track.height = clampTrackHeight (track.height + delta);
}

// Clamps on reading as well, so a stored height outside the limits does not reach the caller. An
// invalid index gets the default height.
int TimelineModel::getTrackHeight (int index) const
{
    const juce::ScopedLock sl (lock);
    return isValidTrackIndex (index) ? clampTrackHeight (tracks[(size_t) index].height) : defaultTrackHeight;
}

juce::String TimelineModel::getTrackActiveAutomationParam (int index) const
{
    const juce::ScopedLock sl (lock);
    return isValidTrackIndex (index) ? tracks[(size_t) index].activeAutomationParamID : juce::String();
}

//==============================================================================
int TimelineModel::findFirstTrackOfType (TrackType type) const
{
    const juce::ScopedLock sl (lock);

    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].type == type)
            return (int) i;

    return -1;
}

// Returns the first track of the type with no clip in the way, and adds one if all are occupied or
// none exists. Adding an audio track renumbers the tracks behind it, so fetch other track indices
// after this call. The lock covers search and addition together, so no other thread using it can
// take the gap in between.
int TimelineModel::findFreeTrack (TrackType type, double start, double end)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        if (tracks[(size_t) i].type != type)
            continue;

        bool occupied = false;

        switch (type)
        {
            case TrackType::Audio: occupied = trackHasCollidingClip (audioClips, i, start, end); break;
            case TrackType::Scene: occupied = trackHasCollidingClip (sceneClips, i, start, end); break;
            case TrackType::Lyric: occupied = trackHasCollidingClip (lyricClips, i, start, end); break;
            case TrackType::Logo:  occupied = trackHasCollidingClip (logoClips,  i, start, end); break;
            case TrackType::Media: occupied = trackHasCollidingClip (mediaClips, i, start, end); break;
            case TrackType::FX:    occupied = trackHasCollidingClip (fxClips,    i, start, end); break;
        }

        if (! occupied)
            return i;
    }

    return addTrack (type, {}, {});
}

// Because audio tracks come first, this count is also the index of the first non-audio track, and
// it is used that way for insertion and layer numbering.
int TimelineModel::countAudioTracks() const
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (tracks.begin(), tracks.end(),
                                [] (const TimelineTrack& t) { return t.type == TrackType::Audio; });
}

int TimelineModel::countNonAudioTracks() const
{
    const juce::ScopedLock sl (lock);
    return (int) tracks.size() - countAudioTracks();
}

//==============================================================================
juce::String TimelineModel::getTrackShortLabel (int index) const
{
    const juce::ScopedLock sl (lock);

    if (! isValidTrackIndex (index))
        return {};

    const auto type = tracks[(size_t) index].type;
    // The range ends one past the index so that the track counts itself: for Audio, Lyric, Logo,
    // Lyric, index 3 gives "T2".
    const auto number = std::count_if (tracks.begin(), tracks.begin() + index + 1,
                                       [type] (const TimelineTrack& t) { return t.type == type; });

    return getTrackTypeLetter (type) + juce::String ((int) number);
}

// With two audio tracks and three others in front-first mode, indices 2, 3 and 4 give "L1
// [Front]", "L2" and "L3 [Base]"; the other mode swaps the two tags. Every track behind the audio
// block is numbered, with no test of its type.
juce::String TimelineModel::getVisualLayerLabel (int index) const
{
    const juce::ScopedLock sl (lock);

    const int audioCount = countAudioTracks();

    if (! isValidTrackIndex (index) || index < audioCount)
        return {};

    const int layerNumber = index - audioCount + 1;
    const bool frontFirst = visualLayeringMode != (int) VisualLayeringMode::TopTrackIsBase;
    const juce::String label = "L" + juce::String (layerNumber);

    // Tested before the last position, so a single non-audio track, which is both first and last,
    // gets the tag of the first.
    if (index == audioCount)
        return label + (frontFirst ? " [Front]" : " [Base]");

    if (index == (int) tracks.size() - 1)
        return label + (frontFirst ? " [Base]" : " [Front]");

    return label;
}

// Gives list order, regardless of layering; use getVisualTrackDrawOrder for painting.
std::vector<int> TimelineModel::getVisualTrackIndices() const
{
    const juce::ScopedLock sl (lock);

    std::vector<int> result;

    for (size_t i = 0; i < tracks.size(); ++i)
        if (isVisualTrackType (tracks[i].type))
            result.push_back ((int) i);

    return result;
}

// The last index returned is painted on top. Visual tracks 2, 3 and 5 give 5, 3, 2 in front-first
// mode and 2, 3, 5 otherwise, the same track order in which getActiveSceneClips and
// getActiveMediaClips sort their clips.
std::vector<int> TimelineModel::getVisualTrackDrawOrder() const
{
    const juce::ScopedLock sl (lock);

    std::vector<int> order;

    for (int i = countAudioTracks(); i < (int) tracks.size(); ++i)
        if (isVisualTrackType (tracks[(size_t) i].type))
            order.push_back (i);

    // Front-first layering draws the last visual track first, so the first one ends on top.
    if (visualLayeringMode != (int) VisualLayeringMode::TopTrackIsBase)
        std::reverse (order.begin(), order.end());

    return order;
}

} // namespace kst
