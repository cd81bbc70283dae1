#include "render/effects/SnapFilters.h"

#include "engine/timeline/TimelineRecords.h"
#include "render/effects/EffectDrawing.h"

namespace kst
{

using namespace fxdraw;

namespace
{
constexpr int maximumGlitchBars = 64;

void fillArea (juce::Graphics& g, const Area& a, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (a.bounds());
}

void drawGlitchFilter (juce::Graphics& g, const Area& a, float e, const AudioAnalysisFrame& analysis,
                       const ColourPalette& palette, double time)
{
    const auto l = (analysis.beatPulse * 0.65f + 0.35f + analysis.highMid * 0.45f) * e;
    drawGlitchBars (g, a, glitchSeed (time), 2 + boundedCount (12.0f * l, maximumGlitchBars - 2),
                    palette.primary, palette.accent, 0.38f * l, 0.35f * l, 16.0f * l);
}

void drawBloomGlow (juce::Graphics& g, const Area& a, float e, const AudioAnalysisFrame& analysis,
                    const ColourPalette& palette)
{
    const auto l = (analysis.rms * 0.45f + 0.45f + analysis.beatPulse * 0.4f) * e;
    fillRadial (g, a, alpha (palette.accent, juce::jlimit (0.0f, 0.48f, 0.42f * l)), transparent,
                { a.cx + 0.45f * a.w, a.cy + 0.45f * a.h },
                0.4, alpha (palette.primary, juce::jlimit (0.0f, 0.32f, 0.28f * l)));
}

void drawFeedbackTrails (juce::Graphics& g, const Area& a, float e, const juce::Image& trail)
{
    const auto k = 1.0f + 0.06f * e;
    drawStretched (g, trail, { a.x + (a.w - k * a.w) * 0.5f, a.y + (a.h - k * a.h) * 0.5f, k * a.w, k * a.h },
                   0.38f * e);
}

void drawHueSpectrumShift (juce::Graphics& g, const Area& a, float e, double time)
{
    auto hue = std::fmod (0.25 * time, 1.0);
    if (hue < 0.0)
        hue += 1.0;
    fillArea (g, a, juce::Colour ((float) hue, 0.85f, 0.95f, juce::jlimit (0.0f, 1.0f, 0.28f * e)));
}

void drawNoirMonochrome (juce::Graphics& g, const Area& a, float e)
{
    fillArea (g, a, alpha (juce::Colour (0xFF18181B), 0.38f * e));
    g.setColour (alpha (white, 0.12f * e));
    drawOutline (g, a.bounds(), 1.5f);
}
} // namespace

void drawClipFx (const juce::Image& trail, juce::Graphics& g, juce::Rectangle<float> area,
                 int filterType, float intensity, const AudioAnalysisFrame& analysis,
                 const ColourPalette& palette, double time)
{
    const Area a (area);
    if (! a.isDrawable() || ! (intensity > 0.001f))
        return;

    const auto e = juce::jlimit (0.0f, 1.0f, intensity);

    switch (static_cast<SnapFilterType> (filterType))
    {
        case SnapFilterType::Glitch:
            drawGlitchFilter (g, a, e, analysis, palette, time);
            break;
        case SnapFilterType::BloomGlow:
            drawBloomGlow (g, a, e, analysis, palette);
            break;
        case SnapFilterType::ChromaticPrism:
            drawPrismOutlines (g, a, (analysis.beatPulse * 12.0f + 4.0f) * e, 1.8f, 2.5f, 0.35f * e);
            break;
        case SnapFilterType::CrtScanlines:
            drawScanlines (g, a, alpha (black, 0.52f * e), 1.6f);
            break;
        case SnapFilterType::Pixelate8Bit:
            drawGridLines (g, a, alpha (black, 0.45f * e), 26.0f * e + 6.0f);
            break;
        case SnapFilterType::InvertColors:
            fillArea (g, a, alpha (white, 0.85f * e));
            break;
        case SnapFilterType::MirrorSymmetry:
            drawStretched (g, trail, { a.cx, a.y, a.x + a.w - a.cx, a.h }, 0.45f * e);
            break;
        case SnapFilterType::FeedbackTrails:
            drawFeedbackTrails (g, a, e, trail);
            break;
        case SnapFilterType::CinemaVignette:
            fillRadial (g, a, transparent, alpha (black, juce::jlimit (0.0f, 0.92f, 0.9f * e)),
                        { a.x, a.y }, 0.5, transparent);
            break;
        case SnapFilterType::HueSpectrumShift:
            drawHueSpectrumShift (g, a, e, time);
            break;
        case SnapFilterType::NoirMonochrome:
            drawNoirMonochrome (g, a, e);
            break;
        case SnapFilterType::BeatStrobeFlash:
            if (analysis.beatPulse > 0.15f)
                fillArea (g, a, alpha (white, analysis.beatPulse * 0.65f * e));
            break;
        default:
            break;
    }

    g.setOpacity (1.0f);
}

} // namespace kst
