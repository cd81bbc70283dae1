#pragma once

namespace kst
{

/** What a modulation slot listens to: the value of a slot's `modN_source` choice parameter.
    The display texts are KestruneProcessor::getModulationSourceNames(), in the same order.
*/
enum class ModulationSource : int
{
    None = 0,
    Sub,
    Bass,
    LowMid,
    HighMid,
    Air,
    Rms,
    Beat,
    StereoWidth,
    SpectralCentroid,
    LfoSine,
    LfoSaw
};

/** What a modulation slot drives: the value of a slot's `modN_target` choice parameter, and the
    index into the modulation output array. The display texts are
    KestruneProcessor::getModulationTargetNames(), in the same order.
*/
enum class ModulationTarget : int
{
    None = 0,
    CameraDistance,
    CameraYaw,
    CameraPitch,
    CameraRoll,
    MeshDeform,
    Bloom,
    Glitch,
    Chromatic,
    Kaleidoscope,
    HueShift,
    Complexity,
    AnimSpeed
};

static constexpr int numModulationSources = 12;
static constexpr int numModulationTargets = 13;
static constexpr int numModulationSlots = 4;

} // namespace kst
