#include "engine/timeline/TimelineModel.h"

namespace kst
{

TimelineModel::TimelineModel()
{
    // The members above are built in declaration order: the empty format manager, the lock,
    // the undo manager (100 units, 30 transactions), the empty vectors, the still failure
    // memory, the frame cache (whose worker thread starts now) and the transport.
    formatManager.registerBasicFormats();

    // A new model, like a new processor, starts with the demo timeline.
    loadDemoTimeline();
}

// The members go in reverse order: the frame cache's destructor stops its worker, kills a
// decode run's ffmpeg and joins the thread within a few milliseconds, before the records die.
TimelineModel::~TimelineModel() = default;

bool TimelineModel::isVisualTrackType (TrackType type) noexcept
{
    return type == TrackType::Scene || type == TrackType::Lyric
        || type == TrackType::Logo || type == TrackType::Media;
}

} // namespace kst
