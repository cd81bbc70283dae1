#include "engine/TimelineModel.h"

namespace kst
{

TimelineModel::TimelineModel()
{
    // The members above are built in declaration order: the empty format manager, the lock,
    // the undo manager (100 units, 30 transactions), the empty vectors and the transport.
    formatManager.registerBasicFormats();

    // A new model, like a new processor, starts with the demo timeline.
    loadDemoTimeline();
}

TimelineModel::~TimelineModel() = default;

bool TimelineModel::isVisualTrackType (TrackType type) noexcept
{
    return type == TrackType::Scene || type == TrackType::Lyric
        || type == TrackType::Logo || type == TrackType::Media;
}

} // namespace kst
