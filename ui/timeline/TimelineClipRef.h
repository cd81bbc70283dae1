#pragma once

#include "engine/timeline/TimelineModel.h"

#include <variant>

namespace kst
{

/*  How the timeline view names a clip (its kind and its index into that kind's vector of the
    model) and the model operations it runs on a clip of any kind. Every function checks the
    index against the model's current vectors: an invalid reference does nothing.

    Thread: message thread (the view's), like the model operations they call.
*/

/** A clip of the model by kind and index. */
struct ClipRef
{
    SelectedClipKind kind = SelectedClipKind::None;
    int index = -1;

    bool isSet() const noexcept                         { return kind != SelectedClipKind::None && index >= 0; }
    bool operator== (const ClipRef& other) const noexcept { return kind == other.kind && index == other.index; }
    bool operator!= (const ClipRef& other) const noexcept { return ! operator== (other); }
};

/** The kinds in the order the view walks them (painting, marquee, multi-delete). */
constexpr SelectedClipKind allClipKinds[] = { SelectedClipKind::Audio, SelectedClipKind::Scene,
                                              SelectedClipKind::Lyric, SelectedClipKind::Logo,
                                              SelectedClipKind::Media, SelectedClipKind::SnapFilter };

/** A copy of one clip record, held by the view's clipboard; monostate when empty. */
using ClipRecord = std::variant<std::monostate, AudioClip, SceneClip, LyricClip, LogoClip, MediaClip, FXClip>;

namespace timeline_clips
{
    /** The track type whose rows hold clips of a kind (None gives Audio). */
    TrackType trackTypeOf (SelectedClipKind kind) noexcept;

    /** The clip kind of a track type's rows. */
    SelectedClipKind kindOf (TrackType type) noexcept;

    int count (const TimelineModel& model, SelectedClipKind kind) noexcept;
    bool isValid (const TimelineModel& model, ClipRef clip) noexcept;

    /** Start, end (lyric: its end) and track of a valid clip; 0, 0 and -1 otherwise. */
    double startOf (const TimelineModel& model, ClipRef clip) noexcept;
    double endOf (const TimelineModel& model, ClipRef clip) noexcept;
    int trackOf (const TimelineModel& model, ClipRef clip) noexcept;

    /** The model's move of the clip's kind; a track of another type keeps the clip's own. */
    bool move (TimelineModel& model, ClipRef clip, double start, int track, bool commit);

    /** The model's split and remove of the clip's kind. */
    bool split (TimelineModel& model, ClipRef clip, double time);
    bool remove (TimelineModel& model, ClipRef clip);

    /** The model's duplicate of the clip's kind (time < 0: right after the source); the copy, or
        an unset reference when it failed.
    */
    ClipRef duplicate (TimelineModel& model, ClipRef clip, int targetTrack, double time);

    /** A copy of the clip's record (monostate for an invalid reference). */
    ClipRecord copyRecord (const TimelineModel& model, ClipRef clip);

    /** Pastes a held record with the model's paste of its kind; unset for an empty record. */
    ClipRef paste (TimelineModel& model, const ClipRecord& record, int targetTrack, double time);
}

} // namespace kst
