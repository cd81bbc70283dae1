#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "engine/parameters/ModulationTypes.h"
#include "engine/parameters/ParameterValues.h"
#include "render/scene3d/CameraState.h"
#include "render/effects/PostFxSettings.h"

namespace kst
{

/** The per-frame values both picture paths (the CPU frame and the OpenGL pipeline) build the
    same way from the parameters' plain values and the frame's modulation outputs
    (`modulation` is the array evaluateModulationMatrix filled). Missing parameters read as 0.
    Each reads either a ParameterValues (the live tree or an export's snapshot) or, in the
    overloads taking a tree, the tree's parameters as they are now.

    Read only atomic parameter values or the given snapshot: any thread that draws a frame.
*/

/** yaw / pitch / roll = cam_ + 90 / 45 / 90 x modulation; distance = cam_distance - 2 x
    modulation, clamped to 1.1..14; deform = mesh_deform_amount + modulation, clamped to 0..3;
    the other fields are their parameters (wireframe = mesh_wireframe > 0.5). */
CameraState buildCameraState (const ParameterValues& parameters, const float modulation[numModulationTargets]);
CameraState buildCameraState (const juce::AudioProcessorValueTreeState& parameters,
                              const float modulation[numModulationTargets]);

/** bloom, glitch and chromatic = their fx_ parameter + modulation, clamped to 0..1; kaleidoscope
    and mirror mode truncated; the rest are their fx_ parameters. */
PostFxSettings buildPostFxSettings (const ParameterValues& parameters, const float modulation[numModulationTargets]);
PostFxSettings buildPostFxSettings (const juce::AudioProcessorValueTreeState& parameters,
                                    const float modulation[numModulationTargets]);

/** getPalette (palette_index, color_pitch_to_hue x spectral centroid + color_hue_shift +
    modulation[HueShift], color_saturation, color_brightness). */
ColourPalette buildFramePalette (const ParameterValues& parameters, const AudioAnalysisFrame& analysis,
                                 const float modulation[numModulationTargets]);
ColourPalette buildFramePalette (const juce::AudioProcessorValueTreeState& parameters,
                                 const AudioAnalysisFrame& analysis,
                                 const float modulation[numModulationTargets]);

} // namespace kst
