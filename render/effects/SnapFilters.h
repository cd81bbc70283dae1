#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/parallel/FrameWorkers.h"

namespace kst
{

/** The twelve snap filters (SnapFilterType values 0..11) that timeline FX clips and media-track
    lanes apply to the whole frame or to one layer rectangle of it.

    drawClipFx draws filter `filterType` over `area` of the ARGB `frame` at intensity
    e = clamp(intensity, 0, 1); nothing when the area is 2 px or less on a side, when intensity
    <= 0.001 or for a type outside 0..11. Mirror Symmetry (6) and Feedback Trails (7) draw the
    trail image, which during the layer and master passes still holds the previous frame; they
    draw nothing without a valid trail. The washes, Bloom Glow, the two trail filters and Cinema
    Vignette write the frame's pixels directly, row ranges spread over `workers`; the line-drawn
    filters go through a juce::Graphics on the frame. Keeps no state; runs on the thread that
    draws the frame (and its workers).
*/
void drawClipFx (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area,
                 int filterType, float intensity, const AudioAnalysisFrame&, const ColourPalette&,
                 double time, FrameWorkers& = FrameWorkers::getSerial());

/** True for the filters that read the trail image (Mirror Symmetry and Feedback Trails). */
bool snapFilterReadsTrail (int filterType) noexcept;

} // namespace kst
