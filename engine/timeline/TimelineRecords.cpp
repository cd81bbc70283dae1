/*
 * Finds automation lanes by linear search, rebuilds a track's mirrors from them and numbers
 * records from one process-wide counter.
 */
#include "engine/timeline/TimelineRecords.h"

#include <atomic>

namespace kst
{

AutomationLane* TimelineTrack::findLane (const juce::String& paramID)
{
    for (auto& lane : lanes)
        if (lane.paramID == paramID)
            return &lane;

    return nullptr;
}

const AutomationLane* TimelineTrack::findLane (const juce::String& paramID) const
{
    for (auto& lane : lanes)
        if (lane.paramID == paramID)
            return &lane;

    return nullptr;
}

bool TimelineTrack::hasAutomation (const juce::String& paramID) const
{
    auto* lane = findLane (paramID);
    return lane != nullptr && ! lane->points.empty();
}

void TimelineTrack::syncActiveLane()
{
    // With no active ID the mirror supplies it, so a lane named only there stays selected.
    if (activeAutomationParamID.isEmpty())
        activeAutomationParamID = automationParamID;

    automationParamID = activeAutomationParamID;

    // A copy: later edits to the lane leave trackPoints stale until the next call.
    if (auto* lane = findLane (activeAutomationParamID))
        trackPoints = lane->points;
    else
        trackPoints.clear();
}

juce::uint64 makeRecordUid() noexcept
{
    static std::atomic<juce::uint64> next { 1 };
    // Relaxed suffices: the atomic increment alone makes numbers unique, and no other data is
    // published through it.
    return next.fetch_add (1, std::memory_order_relaxed);
}

} // namespace kst
