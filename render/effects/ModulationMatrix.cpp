/*
 * Routes audio levels and two time-driven LFOs to modulation targets through four
 * parameter-defined slots. For each slot the evaluator reads source, target and depth, asks
 * getModulationSourceValue for the source's current value and adds value times depth to the
 * target's output. No state is kept between calls, so the same parameters, analysis frame and time
 * give the same outputs.
 */
#include "render/effects/ModulationMatrix.h"

#include <cmath>

namespace kst
{

namespace
{
// Parameter IDs of the slots, in slot order: source, target, depth.
const char* const slotParameterIDs[numModulationSlots][3] = {
    { "mod1_source", "mod1_target", "mod1_depth" },
    { "mod2_source", "mod2_target", "mod2_depth" },
    { "mod3_source", "mod3_target", "mod3_depth" },
    { "mod4_source", "mod4_target", "mod4_depth" },
};
} // namespace

float getModulationSourceValue (int source, const AudioAnalysisFrame& analysis, double time)
{
    switch (static_cast<ModulationSource> (source))
    {
        case ModulationSource::Sub:              return analysis.sub;
        case ModulationSource::Bass:             return analysis.bass;
        case ModulationSource::LowMid:           return analysis.lowMid;
        case ModulationSource::HighMid:          return analysis.highMid;
        case ModulationSource::Air:              return analysis.air;
        case ModulationSource::Rms:              return analysis.rms;
        case ModulationSource::Beat:             return analysis.beatPulse;
        case ModulationSource::StereoWidth:      return analysis.stereoWidth;
        case ModulationSource::SpectralCentroid: return analysis.spectralCentroid;
        case ModulationSource::LfoSine:
            // The sine is shifted into 0..1: time 0.5 gives 1, time 1 gives 0.5 and time 1.5 gives
            // 0.
            return (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::pi * time));
        case ModulationSource::LfoSaw:
        {
            // A 0..1 ramp every 2 s. fmod keeps the sign of a negative time, so wrap that back
            // into the ramp instead of returning values below 0.
            auto phase = std::fmod (0.5 * time, 1.0);
            // For time -0.5, fmod returns -0.25, which becomes 0.75, the point the ramp also has
            // at time 1.5.
            if (phase < 0.0)
                phase += 1.0;
            return (float) phase;
        }
        case ModulationSource::None:
        default:
            return 0.0f;
    }
}

void evaluateModulationMatrix (const ParameterValues& parameters,
                               const AudioAnalysisFrame& analysis, double time,
                               float out[numModulationTargets])
{
    // Clearing comes first because the slots below accumulate into out, and a target that no slot
    // reaches must read 0.
    for (int i = 0; i < numModulationTargets; ++i)
        out[i] = 0.0f;

    for (const auto& ids : slotParameterIDs)
    {
        // A missing parameter would read as 0, so presence is tested separately and the whole slot
        // is dropped.
        if (parameters.findParameter (ids[0]) == nullptr || parameters.findParameter (ids[1]) == nullptr
            || parameters.findParameter (ids[2]) == nullptr)
            continue;

        const auto source = (int) parameters.getPlain (ids[0]);
        const auto target = (int) parameters.getPlain (ids[1]);
        const auto depth = parameters.getPlain (ids[2]);

        // The target bounds also protect the array write below; index 0 is refused, so out[0]
        // stays 0.
        if (source <= 0 || target < 1 || target >= numModulationTargets)
            continue;

        // Slots sharing a target add up: 0.5 at depth 0.8 plus 1.0 at depth -0.2 leaves 0.2.
        out[target] += getModulationSourceValue (source, analysis, time) * depth;
    }
}

void evaluateModulationMatrix (const juce::AudioProcessorValueTreeState& parameters,
                               const AudioAnalysisFrame& analysis, double time,
                               float out[numModulationTargets])
{
    evaluateModulationMatrix (LiveParameterValues (parameters), analysis, time, out);
}

} // namespace kst
