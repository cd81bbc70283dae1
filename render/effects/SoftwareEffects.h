#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/effects/PostFxSettings.h"
#include "render/parallel/FrameWorkers.h"

namespace kst
{

/** The motion trail and the software post effects of a finished frame.

    Free functions that draw into the caller's ARGB frame image and keep no state; the trail image
    they read and write belongs to the caller (the canvas). The image operations (bloom, mirror,
    vignette, the trail's reduction and echo) write the frame's pixels directly, row ranges at a
    time spread over `workers`; the line-drawn looks (spokes, outlines, bars, grid, scanlines) go
    through a juce::Graphics on the frame. They run on the thread that draws the frame (and, for
    the pixel passes, on the workers) and touch nothing but their arguments.

    The compositor's frame uses them in this order: fill the background, drawTrailImage (amount
    = fx_feedback_trail), the layers and master filters, updateTrailImage, drawSoftwarePostFx.
*/

/** Smallest side of the trail image. */
static constexpr int minimumTrailSize = 64;

/** Keeps `trail` as a half-size copy of `frame` (each side frame / 2, raised to 64 when 64 or
    less): the exact 2 x 2 mean when the frame is twice the trail's size, a bilinear reduction
    otherwise. The trail is re-created (ARGB) only when it is invalid, of another size or not
    ARGB; otherwise it is overwritten in place. Nothing when the frame is invalid. */
void updateTrailImage (juce::Image& trail, const juce::Image& frame, FrameWorkers& = FrameWorkers::getSerial());

/** Lays the trail under the next frame: at opacity clamp(amount, 0, 0.94) x 0.78, stretched
    0.8 % larger on every side of area. Nothing when the trail is invalid or amount <= 0.02. */
void drawTrailImage (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area, float amount,
                     FrameWorkers& = FrameWorkers::getSerial());

/** The post effects over the whole frame, in order: bloom, kaleidoscope spokes, mirror (from
    the trail, which holds the current frame just before the post effects), chromatic outlines,
    glitch bars, pixel grid, scanlines, vignette. Nothing when the area is 2 px or less on a side.
    settings.feedbackTrail is not used here. */
void drawSoftwarePostFx (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area,
                         const PostFxSettings&, const AudioAnalysisFrame&, const ColourPalette&, double time,
                         FrameWorkers& = FrameWorkers::getSerial());

} // namespace kst
