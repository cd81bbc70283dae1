/*
 * Applies the frame-wide post effects in software and maintains the reduced trail image that feeds
 * the echo and mirror looks. updateTrailImage replaces the trail with a shrunken copy of a frame;
 * drawTrailImage and the mirror effect later blend that copy back, so what they show depends on
 * when the caller last updated it. drawSoftwarePostFx layers the enabled effects in a fixed order,
 * each over the result of the previous one. Gradients and image copies are split into row bands
 * over the workers, while line work uses one juce::Graphics on the calling thread.
 */
#include "render/effects/SoftwareEffects.h"

#include "render/effects/EffectDrawing.h"
#include "render/effects/FramePixels.h"

#include <optional>

namespace kst
{

using namespace fxdraw;

namespace
{
// fx_kaleidoscope's largest value: keeps the spoke count bounded whatever the caller passes.
constexpr int maximumKaleidoscope = 12;
// More glitch bars than any analysis frame of the analyser's ranges asks for.
constexpr int maximumGlitchBars = 64;

void drawBloom (const juce::Image::BitmapData& pixels, const pixels::Coverage& cover, const Area& a, float bloom,
                const AudioAnalysisFrame& analysis, const ColourPalette& palette, FrameWorkers& workers)
{
    // Silence leaves 0.28 of the bloom amount, and rms and beatPulse at 1 raise it to 1.23, which
    // is why the alphas below are clamped: 0.35 x 1.23 = 0.43 is cut to 0.38.
    const auto f = (analysis.rms * 0.55f + 0.28f + analysis.beatPulse * 0.4f) * bloom;

    const pixels::RadialGradient outer ({ a.cx, a.cy }, { a.cx + 0.48f * a.w, a.cy + 0.48f * a.h },
                                        alpha (palette.primary, juce::jlimit (0.0f, 0.38f, 0.35f * f)), transparent,
                                        0.45, alpha (palette.secondary, juce::jlimit (0.0f, 0.25f, 0.22f * f)));
    // The accent core: a plain two-colour gradient over the first.
    const pixels::RadialGradient core ({ a.cx, a.cy }, { a.cx + 0.22f * a.w, a.cy + 0.22f * a.h },
                                       alpha (palette.accent, juce::jlimit (0.0f, 0.32f, 0.28f * f)), transparent);
    // Order matters: the core has to follow the outer glow to lie on top. Passing both to one call
    // handles them in a single walk over the rows.
    const pixels::RadialGradient* const gradients[] { &outer, &core };

    workers.forEachRowBand (cover.y0, cover.y1, [&] (int top, int bottom)
                            { pixels::fillRadial (pixels, cover, gradients, 2, top, bottom); });
}

void drawKaleidoscopeSpokes (juce::Graphics& g, const Area& a, int segments,
                             const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                             double time)
{
    // Two spokes per segment keep the count even, so the two colours still alternate where the
    // circle closes: 6 segments give 12 spokes, and the cap allows at most 24.
    const auto n = 2 * juce::jmin (segments, maximumKaleidoscope);
    const auto even = alpha (palette.primary, 0.32f);
    const auto odd = alpha (palette.secondary, 0.32f);
    const auto baseLength = juce::jmin (a.w, a.h) * 0.48f;
    // The whole figure turns by 0.35 radians per second, clockwise on screen because y points
    // down.
    const auto turn = 0.35 * time;

    for (int i = 0; i < n; ++i)
    {
        // Spokes read every sixth band; the modulo wraps high spokes back to the start and keeps
        // the index inside the spectrum.
        const auto level = analysis.spectrum[(6 * i) % AudioAnalysisFrame::numSpectrumBands];
        const auto angle = (float) (i * juce::MathConstants<double>::twoPi / n + turn);
        // A silent band still leaves a spoke of 35 % of the base length; a level of 1 gives all of
        // it.
        const auto length = baseLength * (0.65f * level + 0.35f);
        g.setColour ((i % 2) == 0 ? even : odd);
        g.drawLine (a.cx, a.cy, a.cx + length * std::cos (angle), a.cy + length * std::sin (angle), 1.5f);
    }
}

void drawMirror (const juce::Image::BitmapData& pixels, juce::Rectangle<int> bounds, const Area& a, int mode,
                 const juce::Image& trail, FrameWorkers& workers)
{
    constexpr float mirrorOpacity = 0.32f;
    // The trail must be valid here; the caller tests that before calling.
    const juce::Image::BitmapData source (trail, juce::Image::BitmapData::readOnly);

    // Right half, then bottom half: both in one pass, each row band in that order.
    const pixels::Stretch right { source, { a.cx, a.y, a.x + a.w - a.cx, a.h }, mirrorOpacity };
    // In mode 3 the two halves overlap in the bottom right quarter, where the bottom copy is
    // blended over the right one.
    const pixels::Stretch bottom { source, { a.x, a.cy, a.w, a.y + a.h - a.cy }, mirrorOpacity };
    const auto rightCover = (mode == 1 || mode == 3) ? pixels::Coverage::of (right.target, bounds) : pixels::Coverage {};
    // A default Coverage is empty, so a half that the mode does not ask for is skipped in the
    // bands below.
    const auto bottomCover = (mode == 2 || mode == 3) ? pixels::Coverage::of (bottom.target, bounds) : pixels::Coverage {};

    // The two halves cover different rows, so the bands span the whole image and each draw touches
    // just the covered rows of its band.
    workers.forEachRowBand (bounds.getY(), bounds.getBottom(), [&] (int top, int end)
    {
        if (! rightCover.isEmpty())
            pixels::drawStretched (pixels, rightCover, right, top, end);
        if (! bottomCover.isEmpty())
            pixels::drawStretched (pixels, bottomCover, bottom, top, end);
    });
}

void drawGlitch (juce::Graphics& g, const Area& a, float amount, const ColourPalette& palette, double time)
{
    // One bar is always requested; the variable part is bounded to one less than the maximum to
    // leave room for it.
    drawGlitchBars (g, a, glitchSeed (time), 1 + boundedCount (10.0f * amount, maximumGlitchBars - 1),
                    palette.primary, palette.accent, 0.28f * amount, 0.25f * amount, 14.0f * amount);
}

void drawVignette (const juce::Image::BitmapData& pixels, const pixels::Coverage& cover, const Area& a,
                   float vignette, FrameWorkers& workers)
{
    // The radius is half the diagonal, 250 for a 400 x 300 area, and the transparent stop keeps
    // the first 55 % of it, 137.5, clear before the darkening starts.
    const pixels::RadialGradient gradient ({ a.cx, a.cy }, { a.x, a.y }, transparent,
                                           alpha (black, juce::jlimit (0.0f, 0.88f, 0.85f * vignette)), 0.55, transparent);
    const pixels::RadialGradient* const gradients[] { &gradient };

    workers.forEachRowBand (cover.y0, cover.y1, [&] (int top, int bottom)
                            { pixels::fillRadial (pixels, cover, gradients, 1, top, bottom); });
}
} // namespace

void updateTrailImage (juce::Image& trail, const juce::Image& frame, FrameWorkers& workers)
{
    if (! frame.isValid())
        return;

    // Integer division rounds down, so an odd size such as 1281 gives 640 and cannot take the
    // exact-half path below.
    auto tw = frame.getWidth() / 2;
    auto th = frame.getHeight() / 2;
    // Small frames get a trail of the minimum size, which can be larger than half the frame or
    // even than the frame itself.
    if (tw <= minimumTrailSize)
        tw = minimumTrailSize;
    if (th <= minimumTrailSize)
        th = minimumTrailSize;

    // A trail that already fits is reused, which avoids an allocation per frame. A new one is not
    // cleared, so both paths below must write every pixel.
    if (! trail.isValid() || trail.getWidth() != tw || trail.getHeight() != th
        || trail.getFormat() != juce::Image::ARGB)
        trail = juce::Image (juce::Image::ARGB, tw, th, false); // every pixel is written below

    // A copy of this frame, not this frame over the last one: every trail pixel is replaced.
    const auto argb = frame.getFormat() == juce::Image::ARGB ? frame : frame.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData source (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData destination (trail, juce::Image::BitmapData::writeOnly);

    // halve averages exact 2 x 2 blocks, so it is right only when both sizes are precisely double;
    // odd or very small frames are resampled instead.
    if (2 * tw == frame.getWidth() && 2 * th == frame.getHeight())
    {
        workers.forEachRowBand (0, th, [&] (int top, int bottom) { pixels::halve (source, destination, top, bottom); });
        return;
    }

    const pixels::Stretch stretch { source, trail.getBounds().toFloat(), 1.0f };
    const auto cover = pixels::Coverage::of (stretch.target, trail.getBounds());
    // The final argument selects replacing: the trail holds the previous picture or uninitialised
    // memory, and blending would let that show through translucent pixels.
    workers.forEachRowBand (0, th, [&] (int top, int bottom)
                            { pixels::drawStretched (destination, cover, stretch, top, bottom, true); });
}

void drawTrailImage (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area, float amount,
                     FrameWorkers& workers)
{
    // The negated comparison also turns away a NaN amount.
    if (! trail.isValid() || ! frame.isValid() || ! (amount > 0.02f) || frame.getFormat() != juce::Image::ARGB)
        return;

    // 0.8 % larger on every side: repeated every frame, the echo slowly zooms outwards.
    constexpr float grow = 0.008f;
    const Area a (area);
    const juce::Image::BitmapData source (trail, juce::Image::BitmapData::readOnly);
    // The opacity tops out at 0.94 x 0.78, about 0.73. Staying below 1 makes a repeated echo fade:
    // after three rounds about 39 % is left.
    const pixels::Stretch stretch { source,
                                    { a.x - grow * a.w, a.y - grow * a.h, (1.0f + 2.0f * grow) * a.w, (1.0f + 2.0f * grow) * a.h },
                                    juce::jlimit (0.0f, 0.94f, amount) * 0.78f };
    // The enlarged rectangle reaches beyond the area, by 8 on each side for a width of 1000, and
    // is clipped to the frame alone.
    const auto cover = pixels::Coverage::of (stretch.target, frame.getBounds());
    if (cover.isEmpty())
        return;

    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    workers.forEachRowBand (cover.y0, cover.y1, [&] (int top, int bottom)
                            { pixels::drawStretched (pixels, cover, stretch, top, bottom); });
}

void drawSoftwarePostFx (const juce::Image& trail, juce::Image& frame, juce::Rectangle<float> area,
                         const PostFxSettings& fx, const AudioAnalysisFrame& analysis,
                         const ColourPalette& palette, double time, FrameWorkers& workers)
{
    const Area a (area);
    if (! a.isDrawable() || ! frame.isValid() || frame.getFormat() != juce::Image::ARGB)
        return;

    // The direct passes share this view while the line looks draw into the same image through
    // Graphics, so the effects have to run one after another, never in parallel.
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    const auto cover = pixels::Coverage::of (a.bounds(), frame.getBounds());

    // The line-drawn looks share one graphics context, made only when one of them is on.
    std::optional<juce::Graphics> graphics;
    // The context is never reset once made, so the returned reference stays valid for the rest of
    // the function.
    auto lines = [&]() -> juce::Graphics&
    {
        if (! graphics)
            graphics.emplace (frame);
        return *graphics;
    };

    if (fx.bloom > 0.02f)
        drawBloom (pixels, cover, a, fx.bloom, analysis, palette, workers);

    // A value of 1 means no spokes; the smallest active value, 2, draws four.
    if (fx.kaleidoscope > 1)
        drawKaleidoscopeSpokes (lines(), a, fx.kaleidoscope, analysis, palette, time);

    // drawMirror opens the trail's pixels without a check of its own, so validity is settled here.
    if (fx.mirrorMode > 0 && trail.isValid())
        drawMirror (pixels, frame.getBounds(), a, fx.mirrorMode, trail, workers);

    if (fx.chromatic > 0.02f)
        drawPrismOutlines (lines(), a, (analysis.beatPulse * 9.0f + 3.0f) * fx.chromatic, 2.0f, 2.0f,
                           0.24f * fx.chromatic);

    // The threshold applies to the audio-driven level, not the setting: with fx.glitch at 0.1,
    // silence gives 0.03 and no bars, while a full beat gives 0.1 and draws them.
    const auto glitch = (analysis.beatPulse * 0.7f + 0.3f + analysis.highMid * 0.5f) * fx.glitch;
    if (glitch > 0.05f)
        drawGlitch (lines(), a, glitch, palette, time);

    if (fx.pixelate > 0.04f)
        drawGridLines (lines(), a, alpha (black, 0.35f * fx.pixelate), 22.0f * fx.pixelate + 6.0f);

    if (fx.crt > 0.02f)
        drawScanlines (lines(), a, alpha (black, 0.42f * fx.crt), 1.5f);

    // The vignette comes last so that it darkens the lines, bars and mirrored copies as well as
    // the picture.
    if (fx.vignette > 0.02f)
        drawVignette (pixels, cover, a, fx.vignette, workers);
}

} // namespace kst
