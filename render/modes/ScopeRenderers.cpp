// Category 1: the 2D oscilloscopes and waves.

#include "render/modes/ModeRenderers.h"
#include "render/modes/ModeDrawing.h"

namespace kst
{

using namespace modedraw;

namespace
{
    constexpr int scopeSize = AudioAnalysisFrame::scopeSize;

    /** A scope trace over N samples: the polyline through every second sample k = 0, 2, 4, ...
        at (x + w * k / (N - 1), yOf (k)). */
    template <typename YOf>
    juce::Path makeTrace (const Tile& t, int N, YOf&& yOf)
    {
        juce::Path trace;
        trace.preallocateSpace (3 * (N / 2 + 1));
        const float xScale = t.w / (float) (N - 1);
        for (int k = 0; k < N; k += 2)
        {
            const juce::Point<float> p (t.x + xScale * (float) k, yOf (k));
            addVertex (trace, p, k == 0);
        }
        return trace;
    }

    juce::Path makePhosphorTrace (const Tile& t, const AudioAnalysisFrame& a)
    {
        return makeTrace (t, scopeSize, [&] (int k) { return t.cy - 0.42f * t.h * a.scopeLeft[k]; });
    }

    /** Look 1: four bass-modulated layers of the left channel, primary and secondary in turn. */
    void drawRibbonWave (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T, float time)
    {
        for (int j = 0; j < 4; ++j)
        {
            const auto fj = (float) j;
            auto layer = makeTrace (t, scopeSize, [&] (int k) {
                const float wobble = 0.08f * a.bass * std::sin (0.35f * fj + 2.0f * time + 10.0f * (float) k / 511.0f);
                return t.cy - (0.42f * a.scopeLeft[k] + wobble) * t.h;
            });
            g.setColour (alpha ((j % 2 == 0) ? pal.primary : pal.secondary, 1.0f - 0.2f * fj));
            stroke (g, layer, T);
        }
    }

    /** Look 2: the left channel wrapped round a circle. */
    void drawOrbitScope (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const float R = 0.28f * t.m;
        juce::Path orbit;
        orbit.preallocateSpace (3 * scopeSize + 1);
        for (int j = 0; j < scopeSize; ++j)
        {
            const auto p = pointAt (t.cx, t.cy, twoPi * (float) j / (float) scopeSize, R * (1.0f + 0.65f * a.scopeLeft[j]));
            addVertex (orbit, p, j == 0);
        }
        orbit.closeSubPath();
        g.setColour (pal.primary);
        stroke (g, orbit, T);
    }

    /** Look 3: left channel in the upper half, right channel in the lower half. */
    void drawDualPhaseWave (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const float leftY = t.y + 0.28f * t.h, rightY = t.y + 0.72f * t.h;
        g.setColour (pal.primary);
        stroke (g, makeTrace (t, scopeSize, [&] (int k) { return leftY - 0.22f * t.h * a.scopeLeft[k]; }), T);
        g.setColour (pal.secondary);
        stroke (g, makeTrace (t, scopeSize, [&] (int k) { return rightY - 0.22f * t.h * a.scopeRight[k]; }), T);
    }

    /** Look 5: three strands, a third of a turn apart, braided round the left channel. */
    void drawBraidedWave (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T, float time)
    {
        const juce::Colour colours[] { pal.primary, pal.secondary, pal.accent };
        const float swing = 0.18f + 0.22f * a.bass;
        for (int j = 0; j < 3; ++j)
        {
            const auto fj = (float) j;
            auto strand = makeTrace (t, scopeSize, [&] (int k) {
                return t.cy - (0.25f * a.scopeLeft[k] + swing * std::sin (2.094f * fj + 3.0f * time + 14.0f * (float) k / 511.0f)) * t.h;
            });
            g.setColour (colours[j]);
            stroke (g, strand, 1.2f * T);
        }
    }

    /** Look 6: a 256-sample window that starts at the first rising zero crossing of the left
        channel among samples 1..255, or at sample 0 when there is none. */
    void drawTriggeredScope (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        int trigger = 0;
        for (int i = 1; i < 256; ++i)
        {
            if (a.scopeLeft[i - 1] <= 0.0f && a.scopeLeft[i] > 0.0f)
            {
                trigger = i;
                break;
            }
        }
        auto trace = makeTrace (t, 256, [&] (int k) {
            return t.cy - 0.42f * t.h * a.scopeLeft[wrapIndex (trigger + k, scopeSize)];
        });
        g.setColour (pal.primary);
        stroke (g, trace, T);
    }

    /** Look 7: 64 translucent columns riding a slow wave and the left channel. */
    void drawAuroraWave (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float time)
    {
        const float columnW = t.w / 64.0f;
        for (int j = 0; j < 64; ++j)
        {
            const auto fj = (float) j;
            const float b = (0.22f + 0.25f * a.spectrum[2 * j]) * t.h;
            const float yc = t.cy + (0.12f * std::sin (8.0f * fj / 63.0f + 2.0f * time) + 0.35f * a.scopeLeft[8 * j]) * t.h;
            g.setColour (alpha (mix (pal.primary, pal.secondary, fj / 63.0f), 0.55f));
            g.fillRect (t.x + t.w * fj / 64.0f, yc - b * 0.5f, columnW - 1.0f, b);
        }
    }
}

void ModeRenderers::drawOscilloscopes (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                          const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                                          float lineThickness, double time)
{
    const Tile tile (bounds);
    const auto T = lineThickness;
    const auto t = (float) time;

    switch (look)
    {
        case 0:
            g.setColour (alpha (palette.primary, 1.0f));
            stroke (g, makePhosphorTrace (tile, analysis), T);
            break;
        case 1: drawRibbonWave (g, tile, analysis, palette, T, t); break;
        case 2: drawOrbitScope (g, tile, analysis, palette, T); break;
        case 3: drawDualPhaseWave (g, tile, analysis, palette, T); break;
        case 4:
        {
            // "Neon Laser Waveform": a wide translucent glow under the phosphor trace.
            const auto trace = makePhosphorTrace (tile, analysis);
            g.setColour (alpha (palette.accent, 0.35f));
            stroke (g, trace, 4.0f * T);
            g.setColour (palette.primary);
            stroke (g, trace, T);
            break;
        }
        case 5: drawBraidedWave (g, tile, analysis, palette, T, t); break;
        case 6: drawTriggeredScope (g, tile, analysis, palette, T); break;
        case 7: drawAuroraWave (g, tile, analysis, palette, t); break;
        default: break;
    }
}

} // namespace kst
