#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ModulationTypes.h"
#include "engine/parameters/ParameterValues.h"

namespace kst
{

/** The four-slot modulation matrix.

    Fills out[0..12] (indexed by ModulationTarget) with the sum, per target, of
    source value x depth over the slots mod1..mod4. A slot is skipped when one of its three
    parameters is missing from the tree, when its source is None (or below) or when its target
    is outside CameraDistance..AnimSpeed. Sources read the analysis frame; the two LFOs run on
    the animation time: LfoSine = 0.5 + 0.5 sin(pi t), LfoSaw = the fractional part of t / 2
    (both one cycle every 2 s). Nothing is clamped: the caller clamps where it applies an output.

    Reads only atomic parameter values and the frame: any thread (the compositor's painting
    thread, the GL render thread).
*/
void evaluateModulationMatrix (const ParameterValues& parameters,
                               const AudioAnalysisFrame& analysis, double time,
                               float out[numModulationTargets]);

/** The same, reading the tree's parameters as they are now. */
void evaluateModulationMatrix (const juce::AudioProcessorValueTreeState& parameters,
                               const AudioAnalysisFrame& analysis, double time,
                               float out[numModulationTargets]);

/** The value a modulation source has for this analysis frame at animation time `time`;
    0 for None and for any value outside the source list. */
float getModulationSourceValue (int source, const AudioAnalysisFrame& analysis, double time);

} // namespace kst
