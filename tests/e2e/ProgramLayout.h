#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qve2e
{

/** Where the editor puts things at its start size of 1340 x 840 in workspace 0, and the timeline
    view's own geometry for the demo timeline (16 s over the 1152 lane pixels from x 178; rows of
    42 px from y 55), relative to the window's client area. */
namespace layout
{
    constexpr int timelineViewX = 4, timelineViewY = 534;
    constexpr double pixelsPerSecond = 1152.0 / 16.0;
    constexpr int demoSceneTrack = 2;

    /** The point in the lane of `track` at `seconds`. */
    inline juce::Point<int> lanePoint (double seconds, int track)
    {
        return { timelineViewX + 178 + juce::roundToInt (seconds * pixelsPerSecond), timelineViewY + 55 + track * 42 + 21 };
    }
}

} // namespace qve2e
