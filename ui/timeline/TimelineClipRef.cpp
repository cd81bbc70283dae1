/*
 * Turns a clip reference, a kind plus an index, into access to the right vector of the model or a
 * call of the right typed model method. Reads go through withVector and withClip, which answer
 * with a fallback when the reference names no clip. Changes switch on the kind and hand back what
 * the model's method reports. Since a reference is only a position, it can name another clip after
 * the model's vectors change.
 */
#include "ui/timeline/TimelineClipRef.h"

namespace kst::timeline_clips
{

namespace
{
    /** Calls fn with the model's vector of the kind, or returns `fallback` for None. */
    template <typename Model, typename Result, typename Fn>
    Result withVector (Model& model, SelectedClipKind kind, Result fallback, Fn&& fn)
    {
        // The return type comes from the fallback, so a fallback of 0 makes the result an int and
        // 0.0 makes it a double. There is no default label, which lets the compiler warn when a
        // kind is added to the enum without a case here.
        switch (kind)
        {
            case SelectedClipKind::Audio:      return fn (model.audioClips);
            case SelectedClipKind::Scene:      return fn (model.sceneClips);
            case SelectedClipKind::Lyric:      return fn (model.lyricClips);
            case SelectedClipKind::Logo:       return fn (model.logoClips);
            case SelectedClipKind::Media:      return fn (model.mediaClips);
            case SelectedClipKind::SnapFilter: return fn (model.fxClips);
            case SelectedClipKind::None:       break;
        }

        return fallback;
    }

    // Calls fn with the one clip the reference names, or returns `fallback` when there is none.
    // The callable is compiled for all six record types, so it may only use what they have in
    // common.
    template <typename Result, typename Fn>
    Result withClip (const TimelineModel& model, ClipRef clip, Result fallback, Fn&& fn)
    {
        return withVector (model, clip.kind, fallback, [&] (const auto& clips)
        {
            // An index of -1, an index equal to the size and any index into an empty vector all
            // give the fallback.
            return juce::isPositiveAndBelow (clip.index, (int) clips.size()) ? fn (clips[(size_t) clip.index])
                                                                              : fallback;
        });
    }
}

// The way back is not exact for None: it gives Audio here, and kindOf turns Audio into the Audio
// kind.
TrackType trackTypeOf (SelectedClipKind kind) noexcept
{
    switch (kind)
    {
        case SelectedClipKind::Scene:      return TrackType::Scene;
        case SelectedClipKind::Lyric:      return TrackType::Lyric;
        case SelectedClipKind::Logo:       return TrackType::Logo;
        case SelectedClipKind::Media:      return TrackType::Media;
        case SelectedClipKind::SnapFilter: return TrackType::FX;
        case SelectedClipKind::Audio:
        case SelectedClipKind::None:       break;
    }

    return TrackType::Audio;
}

// The inverse of trackTypeOf for the six real kinds; the names differ in one pair, FX and
// SnapFilter.
SelectedClipKind kindOf (TrackType type) noexcept
{
    switch (type)
    {
        case TrackType::Audio: return SelectedClipKind::Audio;
        case TrackType::Scene: return SelectedClipKind::Scene;
        case TrackType::Lyric: return SelectedClipKind::Lyric;
        case TrackType::Logo:  return SelectedClipKind::Logo;
        case TrackType::Media: return SelectedClipKind::Media;
        case TrackType::FX:    return SelectedClipKind::SnapFilter;
    }

    return SelectedClipKind::None;  // a type value no kind of clip lives on
}

int count (const TimelineModel& model, SelectedClipKind kind) noexcept
{
    // None counts 0 clips, which is what makes isValid reject a None reference whatever its index.
    return withVector (model, kind, 0, [] (const auto& clips) { return (int) clips.size(); });
}

bool isValid (const TimelineModel& model, ClipRef clip) noexcept
{
    return juce::isPositiveAndBelow (clip.index, count (model, clip.kind));
}

double startOf (const TimelineModel& model, ClipRef clip) noexcept
{
    // A clip can really start at 0, so the fallback cannot be told from a real start; check
    // isValid first where that matters.
    return withClip (model, clip, 0.0, [] (const auto& c) { return getClipStart (c); });
}

double endOf (const TimelineModel& model, ClipRef clip) noexcept
{
    return withClip (model, clip, 0.0, [] (const auto& c) { return getClipEnd (c); });
}

int trackOf (const TimelineModel& model, ClipRef clip) noexcept
{
    // The fallback is -1 because 0 is a real track index.
    return withClip (model, clip, -1, [] (const auto& c) { return c.track; });
}

bool move (TimelineModel& model, ClipRef clip, double start, int track, bool commit)
{
    switch (clip.kind)
    {
        // The audio move takes commit before track, the other five take track before commit. Both
        // int and bool convert silently, so a swapped pair would still compile and move the clip
        // to the wrong track.
        case SelectedClipKind::Audio:      return model.moveAudioClip (clip.index, start, commit, track);
        case SelectedClipKind::Scene:      return model.moveSceneClip (clip.index, start, track, commit);
        case SelectedClipKind::Lyric:      return model.moveLyricClip (clip.index, start, track, commit);
        case SelectedClipKind::Logo:       return model.moveLogoClip (clip.index, start, track, commit);
        case SelectedClipKind::Media:      return model.moveMediaClip (clip.index, start, track, commit);
        case SelectedClipKind::SnapFilter: return model.moveFXClip (clip.index, start, track, commit);
        case SelectedClipKind::None:       break;
    }

    return false;
}

bool split (TimelineModel& model, ClipRef clip, double time)
{
    switch (clip.kind)
    {
        case SelectedClipKind::Audio:      return model.splitAudioClip (clip.index, time);
        case SelectedClipKind::Scene:      return model.splitSceneClip (clip.index, time);
        case SelectedClipKind::Lyric:      return model.splitLyricClip (clip.index, time);
        case SelectedClipKind::Logo:       return model.splitLogoClip (clip.index, time);
        case SelectedClipKind::Media:      return model.splitMediaClip (clip.index, time);
        case SelectedClipKind::SnapFilter: return model.splitFXClip (clip.index, time);
        case SelectedClipKind::None:       break;
    }

    return false;
}

bool remove (TimelineModel& model, ClipRef clip)
{
    switch (clip.kind)
    {
        case SelectedClipKind::Audio:      return model.removeAudioClip (clip.index);
        case SelectedClipKind::Scene:      return model.removeSceneClip (clip.index);
        case SelectedClipKind::Lyric:      return model.removeLyricClip (clip.index);
        case SelectedClipKind::Logo:       return model.removeLogoClip (clip.index);
        case SelectedClipKind::Media:      return model.removeMediaClip (clip.index);
        case SelectedClipKind::SnapFilter: return model.removeFXClip (clip.index);
        case SelectedClipKind::None:       break;
    }

    return false;
}

ClipRef duplicate (TimelineModel& model, ClipRef clip, int targetTrack, double time)
{
    int index = -1;

    switch (clip.kind)
    {
        case SelectedClipKind::Audio:      index = model.duplicateAudioClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::Scene:      index = model.duplicateSceneClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::Lyric:      index = model.duplicateLyricClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::Logo:       index = model.duplicateLogoClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::Media:      index = model.duplicateMediaClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::SnapFilter: index = model.duplicateFXClip (clip.index, targetTrack, time); break;
        case SelectedClipKind::None:       break;
    }

    // The model answers with the copy's index, or a negative number on failure. The copy lives in
    // the same vector type as its source, so the kind carries over.
    return index >= 0 ? ClipRef { clip.kind, index } : ClipRef {};
}

ClipRecord copyRecord (const TimelineModel& model, ClipRef clip)
{
    // The record's own type selects the variant's alternative. The result is a copy, so it
    // outlasts the removal of the clip it came from.
    return withClip (model, clip, ClipRecord {}, [] (const auto& c) { return ClipRecord { c }; });
}

ClipRef paste (TimelineModel& model, const ClipRecord& record, int targetTrack, double time)
{
    // The variant's content decides at run time which instance of the lambda runs. The stated
    // return type is needed because one branch returns an empty brace list.
    return std::visit ([&] (const auto& clip) -> ClipRef
    {
        using Clip = std::decay_t<decltype (clip)>;

        // This has to be decided at compile time: the call of pasteClip in the other branch must
        // not be compiled for monostate, which is no clip.
        if constexpr (std::is_same_v<Clip, std::monostate>)
        {
            return {};
        }
        else
        {
            const int index = model.pasteClip (clip, targetTrack, time);

            // The record carries no kind, so it is read off the C++ type. A clip type added to
            // ClipRecord needs a line here too: without it a successful paste would return kind
            // None, which isSet reports as unset.
            SelectedClipKind kind = SelectedClipKind::None;
            if constexpr (std::is_same_v<Clip, AudioClip>)  kind = SelectedClipKind::Audio;
            if constexpr (std::is_same_v<Clip, SceneClip>)  kind = SelectedClipKind::Scene;
            if constexpr (std::is_same_v<Clip, LyricClip>)  kind = SelectedClipKind::Lyric;
            if constexpr (std::is_same_v<Clip, LogoClip>)   kind = SelectedClipKind::Logo;
            if constexpr (std::is_same_v<Clip, MediaClip>)  kind = SelectedClipKind::Media;
            if constexpr (std::is_same_v<Clip, FXClip>)     kind = SelectedClipKind::SnapFilter;

            return index >= 0 ? ClipRef { kind, index } : ClipRef {};
        }
    }, record);
}

} // namespace kst::timeline_clips
