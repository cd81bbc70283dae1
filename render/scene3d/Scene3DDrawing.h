#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"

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

    /** Runs draw with the clip reduced to area (plus a margin for anti-aliasing).

        The software renderer builds an edge table as tall as the clip for every shape it fills,
        so a small shape drawn into a large image costs as much as a large one. Clipping each
        primitive to its own bounds first changes no pixel and makes a mesh of thousands of faces
        affordable. */
    template <typename Draw>
    void clippedTo (juce::Graphics& g, juce::Rectangle<float> area, Draw&& draw)
    {
        constexpr float limit = 1.0e6f; // projected points stay far inside this; guards the int conversion
        if (! (std::abs (area.getX()) < limit && std::abs (area.getY()) < limit
               && area.getWidth() < limit && area.getHeight() < limit))
        {
            draw();
            return;
        }

        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (area.getSmallestIntegerContainer().expanded (2)))
            draw();
    }

    inline void fillPath (juce::Graphics& g, const juce::Path& path)
    {
        clippedTo (g, path.getBounds(), [&] { g.fillPath (path); });
    }

    /** strokePath with juce::PathStrokeType (thickness): mitred joints reach at most a few
        thicknesses beyond the path. */
    inline void strokePath (juce::Graphics& g, const juce::Path& path, float thickness)
    {
        clippedTo (g, path.getBounds().expanded (3.0f * std::abs (thickness) + 1.0f),
                   [&] { g.strokePath (path, juce::PathStrokeType (thickness)); });
    }

    inline void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
    {
        const auto area = juce::Rectangle<float>::leftTopRightBottom (std::min (x1, x2), std::min (y1, y2),
                                                                      std::max (x1, x2), std::max (y1, y2));
        clippedTo (g, area.expanded (std::abs (thickness)), [&] { g.drawLine (x1, y1, x2, y2, thickness); });
    }

    /** drawLine through a caller's scratch path, which keeps its storage between calls: the same
        outline as Graphics::drawLine builds, so the same pixels, without a new path per line. */
    inline void drawLine (juce::Graphics& g, juce::Path& scratch, float x1, float y1, float x2, float y2, float thickness)
    {
        const auto area = juce::Rectangle<float>::leftTopRightBottom (std::min (x1, x2), std::min (y1, y2),
                                                                      std::max (x1, x2), std::max (y1, y2));
        scratch.clear();
        scratch.addLineSegment ({ x1, y1, x2, y2 }, thickness);
        clippedTo (g, area.expanded (std::abs (thickness)), [&] { g.fillPath (scratch); });
    }

    inline void fillEllipse (juce::Graphics& g, float x, float y, float w, float h)
    {
        clippedTo (g, { x, y, w, h }, [&] { g.fillEllipse (x, y, w, h); });
    }

    inline void drawEllipse (juce::Graphics& g, float x, float y, float w, float h, float thickness)
    {
        clippedTo (g, juce::Rectangle<float> (x, y, w, h).expanded (std::abs (thickness)),
                   [&] { g.drawEllipse (x, y, w, h, thickness); });
    }

    /** A filled dot of the given diameter centred on (x, y). */
    inline void dot (juce::Graphics& g, float x, float y, float diameter)
    {
        fillEllipse (g, x - diameter / 2.0f, y - diameter / 2.0f, diameter, diameter);
    }

    /** The non-negative fractional part of v (fmod(v, 1), plus 1 when negative). */
    inline float wrap01 (float v)
    {
        const float l = std::fmod (v, 1.0f);
        return l < 0.0f ? l + 1.0f : l;
    }
}

} // namespace kst
