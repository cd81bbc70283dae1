/*
 * Draws one filter over a rectangle of the frame, its strength set by the clip's intensity and,
 * for some filters, by the audio analysis. drawClipFx validates its input, clamps the intensity
 * and dispatches on the filter type. Washes, radial gradients and trail copies run as pixel passes
 * split into row bands over the workers, while the line-based filters draw through a
 * juce::Graphics created just for their case. The trail is only read here, and the frame is
 * changed in place.
 */
#include "render/effects/SnapFilters.h"

#include "engine/timeline/TimelineRecords.h"
#include "render/effects/EffectDrawing.h"
#include "render/effects/FramePixels.h"

namespace kst
{

using namespace fxdraw;

namespace
{
// Upper limit for the bar count; drawGlitchFilter sets its 2 fixed bars aside from it before
// bounding the variable part.
constexpr int maximumGlitchBars = 64;

/** What a filter draws into: the frame's pixels, the covered part of the area, and the workers
    that split the pixel passes by rows. */
struct Target
{
    // These are references, so a Target must not outlive the frame, area and workers it was built
    // from.
    juce::Image& frame;
    const Area& area;
    FrameWorkers& workers;
    // Computed from the members above when the struct is initialised with three values, so it must
    // stay declared after frame and area.
    pixels::Coverage cover = pixels::Coverage::of (area.bounds(), frame.getBounds());
};

void wash (const Target& t, juce::Colour colour)
{
    if (t.cover.isEmpty())
        return;

    // The pixel view is opened once on the calling thread and shared by the bands, which write
    // different rows.
    const juce::Image::BitmapData pixels (t.frame, juce::Image::BitmapData::readWrite);
    t.workers.forEachRowBand (t.cover.y0, t.cover.y1, [&] (int top, int bottom)
                              { pixels::fillColour (pixels, t.cover, colour, top, bottom); });
}

void radial (const Target& t, const pixels::RadialGradient& gradient)
{
    // A fully transparent gradient would leave the pixels as they are, so the pass is skipped.
    if (t.cover.isEmpty() || gradient.isInvisible())
        return;

    const juce::Image::BitmapData pixels (t.frame, juce::Image::BitmapData::readWrite);
    const pixels::RadialGradient* const gradients[] { &gradient };
    t.workers.forEachRowBand (t.cover.y0, t.cover.y1, [&] (int top, int bottom)
                              { pixels::fillRadial (pixels, t.cover, gradients, 1, top, bottom); });
}

void stretchTrail (const Target& t, const juce::Image& trail, juce::Rectangle<float> into, float opacity)
{
    if (! trail.isValid())
        return;

    // Coverage comes from the destination rectangle, not t.cover: an enlarged trail may spill past
    // the area and is cut only at the frame's edges.
    const auto cover = pixels::Coverage::of (into, t.frame.getBounds());
    if (cover.isEmpty())
        return;

    const juce::Image::BitmapData source (trail, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (t.frame, juce::Image::BitmapData::readWrite);
    // Stretch keeps a reference to source, so source has to stay in scope until the bands are
    // done.
    const pixels::Stretch stretch { source, into, opacity };
    t.workers.forEachRowBand (cover.y0, cover.y1, [&] (int top, int bottom)
                              { pixels::drawStretched (pixels, cover, stretch, top, bottom); });
}

void drawGlitchFilter (juce::Graphics& g, const Area& a, float e, const AudioAnalysisFrame& analysis,
                       const ColourPalette& palette, double time)
{
    // Silence still gives 0.35 e; with beatPulse and highMid both at 1 the level reaches 1.45 e,
    // so it can exceed 1.
    const auto l = (analysis.beatPulse * 0.65f + 0.35f + analysis.highMid * 0.45f) * e;
    drawGlitchBars (g, a, glitchSeed (time), 2 + boundedCount (12.0f * l, maximumGlitchBars - 2),
                    palette.primary, palette.accent, 0.38f * l, 0.35f * l, 16.0f * l);
}

void drawBloomGlow (const Target& t, float e, const AudioAnalysisFrame& analysis, const ColourPalette& palette)
{
    const auto& a = t.area;
    // At e = 1 silence gives 0.45 and an inner alpha of 0.189; rms and beatPulse at 1 give 1.3,
    // where 0.546 is cut to 0.48.
    const auto l = (analysis.rms * 0.45f + 0.45f + analysis.beatPulse * 0.4f) * e;
    // The edge point lies diagonally from the centre, so the radius is 0.45 of the area's
    // diagonal: 225 for a 400 x 300 area, past its left and right sides.
    radial (t, pixels::RadialGradient ({ a.cx, a.cy }, { a.cx + 0.45f * a.w, a.cy + 0.45f * a.h },
                                       alpha (palette.accent, juce::jlimit (0.0f, 0.48f, 0.42f * l)), transparent,
                                       0.4, alpha (palette.primary, juce::jlimit (0.0f, 0.32f, 0.28f * l))));
}

void drawFeedbackTrails (const Target& t, float e, const juce::Image& trail)
{
    const auto& a = t.area;
    // Full intensity enlarges by 6 % about the centre: a 400 wide area gets a 424 wide copy
    // starting 12 to the left.
    const auto k = 1.0f + 0.06f * e;
    stretchTrail (t, trail, { a.x + (a.w - k * a.w) * 0.5f, a.y + (a.h - k * a.h) * 0.5f, k * a.w, k * a.h }, 0.38f * e);
}

juce::Colour hueSpectrumColour (float e, double time)
{
    // One turn of the hue takes 4 s; a negative time is wrapped back, so -1 gives 0.75 rather than
    // -0.25.
    auto hue = std::fmod (0.25 * time, 1.0);
    if (hue < 0.0)
        hue += 1.0;
    return juce::Colour ((float) hue, 0.85f, 0.95f, juce::jlimit (0.0f, 1.0f, 0.28f * e));
}
} // namespace

// Must name the same types as the cases of drawClipFx that use `trail`, so keep both in step when
// a filter changes.
bool snapFilterReadsTrail (int filterType) noexcept
{
    return filterType == (int) SnapFilterType::MirrorSymmetry || filterType == (int) SnapFilterType::FeedbackTrails;
}

void drawClipFx (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area,
                 int filterType, float intensity, const AudioAnalysisFrame& analysis,
                 const ColourPalette& palette, double time, FrameWorkers& workers)
{
    const Area a (area);
    // Written as a negated comparison so that a NaN intensity is rejected too; the format test is
    // needed because the pixel passes handle ARGB rows only.
    if (! a.isDrawable() || ! (intensity > 0.001f) || ! frame.isValid() || frame.getFormat() != juce::Image::ARGB)
        return;

    const auto e = juce::jlimit (0.0f, 1.0f, intensity);
    const Target target { frame, a, workers };

    switch (static_cast<SnapFilterType> (filterType))
    {
        case SnapFilterType::Glitch:
        {
            juce::Graphics g (frame);
            drawGlitchFilter (g, a, e, analysis, palette, time);
            break;
        }
        case SnapFilterType::BloomGlow:
            drawBloomGlow (target, e, analysis, palette);
            break;
        case SnapFilterType::ChromaticPrism:
        {
            juce::Graphics g (frame);
            drawPrismOutlines (g, a, (analysis.beatPulse * 12.0f + 4.0f) * e, 1.8f, 2.5f, 0.35f * e);
            break;
        }
        case SnapFilterType::CrtScanlines:
        {
            juce::Graphics g (frame);
            drawScanlines (g, a, alpha (black, 0.52f * e), 1.6f);
            break;
        }
        case SnapFilterType::Pixelate8Bit:
        {
            juce::Graphics g (frame);
            drawGridLines (g, a, alpha (black, 0.45f * e), 26.0f * e + 6.0f);
            break;
        }
        case SnapFilterType::InvertColors:
            wash (target, alpha (white, 0.85f * e));
            break;
        case SnapFilterType::MirrorSymmetry:
            // The whole trail, not just its left half, is squeezed between the centre and the
            // right edge, and it is not flipped.
            stretchTrail (target, trail, { a.cx, a.y, a.x + a.w - a.cx, a.h }, 0.45f * e);
            break;
        case SnapFilterType::FeedbackTrails:
            drawFeedbackTrails (target, e, trail);
            break;
        case SnapFilterType::CinemaVignette:
            // The radius runs to the top-left corner, so the corners get the full darkness; the
            // stop at 0.5 keeps the inner half of that radius clear.
            radial (target, pixels::RadialGradient ({ a.cx, a.cy }, { a.x, a.y }, transparent,
                                                    alpha (black, juce::jlimit (0.0f, 0.92f, 0.9f * e)), 0.5, transparent));
            break;
        case SnapFilterType::HueSpectrumShift:
            wash (target, hueSpectrumColour (e, time));
            break;
        case SnapFilterType::NoirMonochrome:
        {
            // The wash comes before the outline; in the other order the dark tint would also dim
            // the white line.
            wash (target, alpha (juce::Colour (0xFF18181B), 0.38f * e));
            juce::Graphics g (frame);
            g.setColour (alpha (white, 0.12f * e));
            drawOutline (g, a.bounds(), 1.5f);
            break;
        }
        case SnapFilterType::BeatStrobeFlash:
            // Weak pulses draw nothing, so the flash starts abruptly at an alpha of about 0.1 e
            // and reaches 0.65 e at a full pulse.
            if (analysis.beatPulse > 0.15f)
                wash (target, alpha (white, analysis.beatPulse * 0.65f * e));
            break;
        default:
            break;
    }
}

} // namespace kst
