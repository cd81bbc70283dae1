#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/AudioAnalysisFrame.h"

namespace kst
{

/** Small drawing helpers shared by the Scene3D looks. Pure functions; any thread. */
namespace Scene3DDrawing
{
    /** The colour with its alpha replaced by a, clamped to 0..1. */
    inline juce::Colour alpha (juce::Colour c, float a) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

    /** c interpolated towards d by u. */
    inline juce::Colour mix (juce::Colour c, juce::Colour d, float u) { return c.interpolatedWith (d, u); }

    /** Spectrum band i, with the non-negative remainder mod 128. */
    inline float spec (const AudioAnalysisFrame& a, long long i)
    {
        const auto n = (long long) AudioAnalysisFrame::numSpectrumBands;
        return a.spectrum[(size_t) (((i % n) + n) % n)];
    }

    /** Depth fog: 1 near the camera, fading with depth by the fog amount, never below 0.15. */
    inline float fog (float depth, float depthFog)
    {
        return juce::jlimit (0.15f, 1.0f, 1.0f - (depth - 1.5f) * 0.12f * depthFog);
    }

    /** A filled dot of the given diameter centred on (x, y). */
    inline void dot (juce::Graphics& g, float x, float y, float diameter)
    {
        g.fillEllipse (x - diameter / 2.0f, y - diameter / 2.0f, diameter, diameter);
    }

    /** The non-negative fractional part of v (fmod(v, 1), plus 1 when negative). */
    inline float wrap01 (float v)
    {
        const float l = std::fmod (v, 1.0f);
        return l < 0.0f ? l + 1.0f : l;
    }
}

} // namespace kst
