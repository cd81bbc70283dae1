#include "render/effects/SoftwareEffects.h"

#include "render/effects/EffectDrawing.h"

namespace kst
{

using namespace fxdraw;

namespace
{
// fx_kaleidoscope's largest value: keeps the spoke count bounded whatever the caller passes.
constexpr int maximumKaleidoscope = 12;
// More glitch bars than any analysis frame of the analyser's ranges asks for.
constexpr int maximumGlitchBars = 64;

void drawBloom (juce::Graphics& g, const Area& a, float bloom, const AudioAnalysisFrame& analysis,
                const ColourPalette& palette)
{
    const auto f = (analysis.rms * 0.55f + 0.28f + analysis.beatPulse * 0.4f) * bloom;

    fillRadial (g, a, alpha (palette.primary, juce::jlimit (0.0f, 0.38f, 0.35f * f)), transparent,
                { a.cx + 0.48f * a.w, a.cy + 0.48f * a.h },
                0.45, alpha (palette.secondary, juce::jlimit (0.0f, 0.25f, 0.22f * f)));

    // The accent core: a plain two-colour gradient.
    fillRadial (g, a, alpha (palette.accent, juce::jlimit (0.0f, 0.32f, 0.28f * f)), transparent,
                { a.cx + 0.22f * a.w, a.cy + 0.22f * a.h }, -1.0, transparent);
}

void drawKaleidoscopeSpokes (juce::Graphics& g, const Area& a, int segments,
                             const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                             double time)
{
    const auto n = 2 * juce::jmin (segments, maximumKaleidoscope);
    const auto even = alpha (palette.primary, 0.32f);
    const auto odd = alpha (palette.secondary, 0.32f);
    const auto baseLength = juce::jmin (a.w, a.h) * 0.48f;
    const auto turn = 0.35 * time;

    for (int i = 0; i < n; ++i)
    {
        const auto level = analysis.spectrum[(6 * i) % AudioAnalysisFrame::numSpectrumBands];
        const auto angle = (float) (i * juce::MathConstants<double>::twoPi / n + turn);
        const auto length = baseLength * (0.65f * level + 0.35f);
        g.setColour ((i % 2) == 0 ? even : odd);
        g.drawLine (a.cx, a.cy, a.cx + length * std::cos (angle), a.cy + length * std::sin (angle), 1.5f);
    }
}

void drawMirror (juce::Graphics& g, const Area& a, int mode, const juce::Image& trail)
{
    constexpr float mirrorOpacity = 0.32f;

    if (mode == 1 || mode == 3)
        drawStretched (g, trail, { a.cx, a.y, a.x + a.w - a.cx, a.h }, mirrorOpacity);
    if (mode == 2 || mode == 3)
        drawStretched (g, trail, { a.x, a.cy, a.w, a.y + a.h - a.cy }, mirrorOpacity);
}

void drawGlitch (juce::Graphics& g, const Area& a, float glitch, const AudioAnalysisFrame& analysis,
                 const ColourPalette& palette, double time)
{
    const auto amount = (analysis.beatPulse * 0.7f + 0.3f + analysis.highMid * 0.5f) * glitch;
    if (! (amount > 0.05f))
        return;

    drawGlitchBars (g, a, glitchSeed (time), 1 + boundedCount (10.0f * amount, maximumGlitchBars - 1),
                    palette.primary, palette.accent, 0.28f * amount, 0.25f * amount, 14.0f * amount);
}

void drawVignette (juce::Graphics& g, const Area& a, float vignette)
{
    fillRadial (g, a, transparent, alpha (black, juce::jlimit (0.0f, 0.88f, 0.85f * vignette)),
                { a.x, a.y }, 0.55, transparent);
}
} // namespace

void updateTrailImage (juce::Image& trail, const juce::Image& frame)
{
    if (! frame.isValid())
        return;

    auto tw = frame.getWidth() / 2;
    auto th = frame.getHeight() / 2;
    if (tw <= minimumTrailSize)
        tw = minimumTrailSize;
    if (th <= minimumTrailSize)
        th = minimumTrailSize;

    if (! trail.isValid() || trail.getWidth() != tw || trail.getHeight() != th
        || trail.getFormat() != juce::Image::ARGB)
        trail = juce::Image (juce::Image::ARGB, tw, th, true);
    else
        trail.clear (trail.getBounds()); // a copy of this frame, not this frame over the last one

    juce::Graphics tg (trail);
    tg.drawImage (frame, juce::Rectangle<float> (0.0f, 0.0f, (float) tw, (float) th),
                  juce::RectanglePlacement::stretchToFit);
}

void drawTrailImage (const juce::Image& trail, juce::Graphics& g, juce::Rectangle<float> area,
                     float amount)
{
    if (! trail.isValid() || ! (amount > 0.02f))
        return;

    // 0.8 % larger on every side: repeated every frame, the echo slowly zooms outwards.
    constexpr float grow = 0.008f;
    const Area a (area);
    drawStretched (g, trail, { a.x - grow * a.w, a.y - grow * a.h, (1.0f + 2.0f * grow) * a.w,
                               (1.0f + 2.0f * grow) * a.h },
                   juce::jlimit (0.0f, 0.94f, amount) * 0.78f);
}

void drawSoftwarePostFx (const juce::Image& trail, juce::Graphics& g, juce::Rectangle<float> area,
                         const PostFxSettings& fx, const AudioAnalysisFrame& analysis,
                         const ColourPalette& palette, double time)
{
    const Area a (area);
    if (! a.isDrawable())
        return;

    if (fx.bloom > 0.02f)
        drawBloom (g, a, fx.bloom, analysis, palette);

    if (fx.kaleidoscope > 1)
        drawKaleidoscopeSpokes (g, a, fx.kaleidoscope, analysis, palette, time);

    if (fx.mirrorMode > 0 && trail.isValid())
        drawMirror (g, a, fx.mirrorMode, trail);

    if (fx.chromatic > 0.02f)
        drawPrismOutlines (g, a, (analysis.beatPulse * 9.0f + 3.0f) * fx.chromatic, 2.0f, 2.0f,
                           0.24f * fx.chromatic);

    drawGlitch (g, a, fx.glitch, analysis, palette, time);

    if (fx.pixelate > 0.04f)
        drawGridLines (g, a, alpha (black, 0.35f * fx.pixelate), 22.0f * fx.pixelate + 6.0f);

    if (fx.crt > 0.02f)
        drawScanlines (g, a, alpha (black, 0.42f * fx.crt), 1.5f);

    if (fx.vignette > 0.02f)
        drawVignette (g, a, fx.vignette);

    g.setOpacity (1.0f);
}

} // namespace kst
