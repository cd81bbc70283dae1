#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace kst::modedraw
{

/** Small drawing vocabulary shared by the 2D mode renderers, so that every family writes its
    looks in the same terms: colour mixes, alpha replacement, points on circles and strokes.
    Pure helpers: they keep no state and run on whichever thread draws the frame.
*/

static constexpr float twoPi = juce::MathConstants<float>::twoPi;
static constexpr float halfPi = juce::MathConstants<float>::halfPi;

/** A tile's rectangle in the renderers' notation: x, y, w, h, the centre (cx, cy) and the
    shorter side m. */
struct Tile
{
    float x, y, w, h, cx, cy, m;

    explicit Tile (juce::Rectangle<float> b)
        : x (b.getX()), y (b.getY()), w (b.getWidth()), h (b.getHeight()),
          cx (x + w * 0.5f), cy (y + h * 0.5f), m (juce::jmin (w, h)) {}
};

/** Colour c moved towards d by u (0 = c, 1 = d). */
inline juce::Colour mix (juce::Colour c, juce::Colour d, float u)
{
    return c.interpolatedWith (d, u);
}

/** Colour c with its alpha replaced by a, clamped to 0..1. */
inline juce::Colour alpha (juce::Colour c, float a)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, a));
}

/** The point at angle a (radians, y growing downwards) and distance r from (px, py). */
inline juce::Point<float> pointAt (float px, float py, float a, float r)
{
    return { px + r * std::cos (a), py + r * std::sin (a) };
}

/** The square bounds of the circle of radius r around (px, py). */
inline juce::Rectangle<float> circle (float px, float py, float r)
{
    return { px - r, py - r, 2.0f * r, 2.0f * r };
}

inline juce::Rectangle<float> circle (juce::Point<float> centre, float r)
{
    return circle (centre.x, centre.y, r);
}

/** Extends an open polyline: the first vertex starts a new sub-path, every later one adds a line. */
inline void addVertex (juce::Path& path, juce::Point<float> p, bool first)
{
    if (first)
        path.startNewSubPath (p);
    else
        path.lineTo (p);
}

/** Strokes a path with thickness k, mitred joints and butt ends, no transform. */
inline void stroke (juce::Graphics& g, const juce::Path& path, float k)
{
    g.strokePath (path, juce::PathStrokeType (k));
}

/** A spectrum-style array index taken modulo n, never negative. */
inline int wrapIndex (int index, int n)
{
    const auto r = index % n;
    return r < 0 ? r + n : r;
}

} // namespace kst::modedraw
