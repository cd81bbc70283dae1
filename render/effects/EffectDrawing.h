#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>

namespace kst::fxdraw
{

/** Line-drawn steps shared by the software post effects and the snap filters: the frame
    rectangle's terms, the seeded glitch bars, the line grid, the scanlines and the two offset
    outlines of the chromatic looks (the image operations are pixel passes, FramePixels.h). They
    keep no state and run on the thread that draws the frame. Every loop is limited to the part of the area
    that the graphics context can still draw into, so a huge area costs no more than the image.
*/

/** The area in the effects' notation: x, y, w, h and the centre (cx, cy). */
struct Area
{
    float x, y, w, h, cx, cy;

    explicit Area (juce::Rectangle<float> r)
        : x (r.getX()), y (r.getY()), w (r.getWidth()), h (r.getHeight()),
          cx (x + w * 0.5f), cy (y + h * 0.5f) {}

    juce::Rectangle<float> bounds() const { return { x, y, w, h }; }

    /** False for areas too small to draw on (w <= 2 or h <= 2), and for non-finite sizes. */
    bool isDrawable() const { return w > 2.0f && h > 2.0f && std::isfinite (w) && std::isfinite (h)
                                      && std::isfinite (x) && std::isfinite (y); }
};

/** Colour c with its alpha replaced by a, clamped to 0..1. */
inline juce::Colour alpha (juce::Colour c, float a)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, a));
}

inline const juce::Colour black { 0xFF000000 };
inline const juce::Colour white { 0xFFFFFFFF };
inline const juce::Colour transparent { 0x00000000 };
inline const juce::Colour prismRed { 0xFFFF0044 };
inline const juce::Colour prismCyan { 0xFF00FFFF };

/** A count from a float amount: trunc(v), 0 for negative or non-finite values, at most limit. */
inline int boundedCount (float v, int limit)
{
    if (! std::isfinite (v) || v <= 0.0f)
        return 0;
    return (int) juce::jmin ((float) limit, std::trunc (v));
}

/** The seed of the glitch generators: the integer part of 60 t, so a frame drawn twice at the
    same time shows the same bars. Non-finite times seed 0. */
inline juce::int64 glitchSeed (double time)
{
    const auto v = std::trunc (60.0 * time);
    if (! std::isfinite (v) || std::abs (v) > 9.0e18)
        return 0;
    return (juce::int64) v;
}

/** The glitch bars: `count` bars; bar i in `even` or `odd` colour at alpha `barAlpha`, filling
    (x + (r3 - 0.5) w spread, y + r1 h, w, height r2 + 2) with r1, r2, r3 drawn in that order. */
inline void drawGlitchBars (juce::Graphics& g, const Area& a, juce::int64 seed, int count,
                            juce::Colour even, juce::Colour odd, float barAlpha,
                            float spread, float height)
{
    juce::Random random (seed);
    const auto evenColour = alpha (even, barAlpha);
    const auto oddColour = alpha (odd, barAlpha);

    for (int i = 0; i < count; ++i)
    {
        const auto r1 = random.nextFloat();
        const auto r2 = random.nextFloat();
        const auto r3 = random.nextFloat();
        g.setColour ((i % 2) == 0 ? evenColour : oddColour);
        g.fillRect (juce::Rectangle<float> (a.x + (r3 - 0.5f) * a.w * spread, a.y + r1 * a.h,
                                            a.w, height * r2 + 2.0f));
    }
}

/** First index k >= 0 of the series start + k step whose item can reach `from`
    (items reach back at most `reach` before their position). */
inline int firstVisibleIndex (float start, float step, float from, float reach)
{
    const auto k = std::floor ((from - reach - start) / step);
    return k > 0.0f ? (int) juce::jmin (k, 2.0e9f) : 0;
}

/** The line grid: 1 px lines at the truncated positions x + k cell (k = 0, 1, ...) while below
    x + w, from y to y + h, and at y + k cell while below y + h, from x to x + w. */
inline void drawGridLines (juce::Graphics& g, const Area& a, juce::Colour colour, float cell)
{
    if (! (cell >= 1.0f) || ! std::isfinite (cell))
        return;

    const auto clip = g.getClipBounds().toFloat();
    g.setColour (colour);

    const auto right = juce::jmin (a.x + a.w, clip.getRight() + 1.0f);
    for (int k = firstVisibleIndex (a.x, cell, clip.getX(), 1.0f);; ++k)
    {
        const auto p = a.x + (float) k * cell;
        if (! (p < right))
            break;
        g.drawVerticalLine ((int) p, a.y, a.y + a.h);
    }

    const auto bottom = juce::jmin (a.y + a.h, clip.getBottom() + 1.0f);
    for (int k = firstVisibleIndex (a.y, cell, clip.getY(), 1.0f);; ++k)
    {
        const auto p = a.y + (float) k * cell;
        if (! (p < bottom))
            break;
        g.drawHorizontalLine ((int) p, a.x, a.x + a.w);
    }
}

/** Scanlines: rectangles (x, r, w, thickness) for r = y, y + 4, ... while below y + h. */
inline void drawScanlines (juce::Graphics& g, const Area& a, juce::Colour colour, float thickness)
{
    constexpr float pitch = 4.0f;
    const auto clip = g.getClipBounds().toFloat();
    const auto bottom = juce::jmin (a.y + a.h, clip.getBottom() + 1.0f);

    g.setColour (colour);
    for (int k = firstVisibleIndex (a.y, pitch, clip.getY(), thickness + 1.0f);; ++k)
    {
        const auto r = a.y + (float) k * pitch;
        if (! (r < bottom))
            break;
        g.fillRect (juce::Rectangle<float> (a.x, r, a.w, thickness));
    }
}

/** Outline `thickness` px of r, as juce::Graphics::drawRect draws it (top and bottom strips
    first, then the sides between them), with each strip cut to the drawable clip first: the
    framework would otherwise build coverage for the whole strip, however far outside the
    image it reaches. */
inline void drawOutline (juce::Graphics& g, juce::Rectangle<float> r, float thickness)
{
    const auto clip = g.getClipBounds().toFloat().expanded (2.0f);
    juce::RectangleList<float> strips;
    for (auto strip : { r.removeFromTop (thickness), r.removeFromBottom (thickness),
                        r.removeFromLeft (thickness), r.removeFromRight (thickness) })
        if (! (strip = strip.getIntersection (clip)).isEmpty())
            strips.addWithoutMerging (strip);

    if (! strips.isEmpty())
        g.fillRectList (strips);
}

/** The two chromatic outlines: red around the area inset by d, cyan inset by innerFactor d,
    each `thickness` px, both at alpha `outlineAlpha`. */
inline void drawPrismOutlines (juce::Graphics& g, const Area& a, float d, float innerFactor,
                               float thickness, float outlineAlpha)
{
    auto inset = [&a] (float k)
    {
        return juce::Rectangle<float> (a.x + k, a.y + k, juce::jmax (a.w - 2.0f * k, 0.0f),
                                       juce::jmax (a.h - 2.0f * k, 0.0f));
    };

    g.setColour (alpha (prismRed, outlineAlpha));
    drawOutline (g, inset (d), thickness);
    g.setColour (alpha (prismCyan, outlineAlpha));
    drawOutline (g, inset (innerFactor * d), thickness);
}

} // namespace kst::fxdraw
