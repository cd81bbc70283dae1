#pragma once

#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/PresetManager.h"
#include "engine/timeline/TimelineRecords.h"

namespace kst
{

/** The visual mode a scene clip shows. Scene clips store their preset index and mode unchecked
    (additions and project files keep whatever they are given), so every reader asks here
    instead of indexing: the clip's own mode, at most 79, when it is 0 or more; else, when its
    preset index names one of `presets`, that preset's mode clamped to 0..79; else -1, and the
    caller keeps its base mode. Any thread.
*/
inline int resolveSceneClipVisualMode (const SceneClip& clip, const std::vector<VisualPreset>& presets)
{
    constexpr int lastMode = numVisualModes - 1;

    if (clip.visualMode >= 0)
        return std::min (clip.visualMode, lastMode);

    if (juce::isPositiveAndBelow (clip.factoryPreset, (int) presets.size()))
        return juce::jlimit (0, lastMode, presets[(size_t) clip.factoryPreset].visualMode);

    return -1;
}

} // namespace kst
