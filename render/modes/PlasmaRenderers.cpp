// Category 8: plasma, Voronoi and cyber grids. Sizes here are in pixels unless a formula scales
// them with the tile.

#include "render/modes/ModeRenderers.h"
#include "render/modes/ModeDrawing.h"

namespace kst
{

using namespace modedraw;

namespace
{
    constexpr int numBands = AudioAnalysisFrame::numSpectrumBands;

    /** Look 0: 18 drifting cells, each a translucent disc with an outline and a centre dot. */
    void drawVoronoiCells (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float time)
    {
        for (int i = 0; i < 18; ++i)
        {
            const auto fi = (float) i;
            const float px = t.cx + 0.38f * t.w * std::sin (1.7f * fi + 0.9f * time);
            const float py = t.cy + 0.38f * t.h * std::cos (2.3f * fi + 1.1f * time);
            const float r = 25.0f + 55.0f * a.spectrum[6 * i];
            const auto C = mix (pal.primary, pal.secondary, fi / 18.0f);

            g.setColour (alpha (C, 0.28f));
            g.fillEllipse (circle (px, py, r));
            g.setColour (C);
            g.drawEllipse (circle (px, py, r), 1.8f);
            g.fillEllipse (circle (px, py, 3.0f));
        }
    }

    /** Looks 1, 2, 4, 6: a 14 x 9 grid of cells that swell with a travelling wave and their band;
        look 2 draws them as ellipses, the others as rounded rectangles. */
    void drawCellGrid (juce::Graphics& g, const Tile& t, bool ellipses, const AudioAnalysisFrame& a,
                       const ColourPalette& pal, float time)
    {
        constexpr int columns = 14, rows = 9;
        const float cw = t.w / (float) columns, ch = t.h / (float) rows;
        const float s = juce::jmin (cw, ch);

        for (int r = 0; r < rows; ++r)
        {
            const float wave = std::cos (0.6f * (float) r - 1.7f * time);
            for (int c = 0; c < columns; ++c)
            {
                const float v = a.spectrum[(columns * r + c) % numBands];
                const float l = 0.5f + 0.5f * wave * std::sin (0.6f * (float) c + 2.2f * time);
                const float e = juce::jlimit (0.0f, 1.0f, 0.45f * l + 0.75f * v);
                const float d = 0.3f * s * (1.0f - e);
                const juce::Rectangle<float> cell (t.x + (float) c * cw + d, t.y + (float) r * ch + d,
                                                   juce::jmax (cw - 2.0f * d, 2.0f), juce::jmax (ch - 2.0f * d, 2.0f));

                g.setColour (alpha (mix (mix (pal.primary, pal.secondary, l), pal.accent, v), 0.25f + 0.65f * e));
                if (ellipses)
                    g.fillEllipse (cell);
                else
                    g.fillRoundedRectangle (cell, 4.0f);
            }
        }
    }

    /** Look 3: a honeycomb of hexagons sized by the tile, one band per cell in drawing order. */
    void drawHexHive (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        const float size = 0.085f * t.m;
        if (! (size > 0.0f))
            return; // an empty tile has no rows (and would never end the row loop)

        int n = 0;
        for (int k = 0;; ++k)
        {
            const float rowY = t.y + size + 1.5f * size * (float) k;
            if (! (rowY < t.y + t.h - size))
                break;

            const float rowStart = t.x + size + ((k % 2 == 1) ? 0.866f * size : 0.0f);
            for (int column = 0;; ++column)
            {
                const float px = rowStart + 1.732f * size * (float) column;
                if (! (px < t.x + t.w - size))
                    break;

                const float v = a.spectrum[(3 * n++) % numBands];
                const float radius = (0.45f + 0.52f * v) * size;
                juce::Path hexagon;
                for (int i = 0; i < 6; ++i)
                {
                    const auto p = pointAt (px, rowY, twoPi * (float) i / 6.0f, radius);
                    addVertex (hexagon, p, i == 0);
                }
                hexagon.closeSubPath();

                const auto C = mix (pal.primary, pal.accent, v);
                g.setColour (alpha (C, 0.22f + 0.65f * v));
                g.fillPath (hexagon);
                g.setColour (C);
                stroke (g, hexagon, 1.4f);
            }
        }
    }

    /** Look 5: 20 kinked circuit traces, each with a dot running along its row. */
    void drawCircuitBoard (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float time)
    {
        constexpr float kinkLength = 22.0f, margin = 16.0f, dotSize = 8.0f;
        for (int i = 0; i < 20; ++i)
        {
            const auto fi = (float) i;
            const float rowY = t.y + t.h * (fi + 1.0f) / 21.0f;
            const float kinkX = t.x + t.w * (0.25f + 0.5f * std::sin (1.3f * fi));
            const float d = (i % 2 == 0) ? kinkLength : -kinkLength;
            const float v = a.spectrum[6 * i];

            juce::Path trace;
            trace.startNewSubPath (t.x + margin, rowY);
            trace.lineTo (kinkX, rowY);
            trace.lineTo (kinkX + kinkLength, rowY + d);
            trace.lineTo (t.x + t.w - margin, rowY + d);
            g.setColour (alpha (mix (pal.primary, pal.secondary, fi / 20.0f), 0.35f + 0.65f * v));
            stroke (g, trace, 2.0f);

            // A tile of no width has no row to run along (fmod by 0 would give NaN).
            const float run = t.w > 0.0f ? std::fmod ((180.0f + 220.0f * v) * time + 45.0f * fi, t.w) : 0.0f;
            g.setColour (pal.accent);
            g.fillEllipse (circle (t.x + run, rowY, dotSize * 0.5f));
        }
    }

    /** Look 7: 14 wobbling contour rings, like a topographic map of the bass. */
    void drawNeonTopography (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float time)
    {
        for (int i = 1; i <= 14; ++i)
        {
            const float e = (float) i / 14.0f;
            juce::Path ring;
            ring.preallocateSpace (3 * 49);
            for (int j = 0; j <= 48; ++j)
            {
                const float theta = twoPi * (float) j / 48.0f;
                const float f = 1.0f + 0.22f * std::sin (3.0f * theta + 1.5f * time + 4.0f * e)
                                + 0.15f * a.bass * std::cos (5.0f * theta - 2.0f * time);
                const juce::Point<float> p (t.cx + std::cos (theta) * 0.45f * t.w * e * f,
                                            t.cy + std::sin (theta) * 0.45f * t.h * e * f);
                addVertex (ring, p, j == 0);
            }
            g.setColour (mix (pal.primary, pal.secondary, e));
            stroke (g, ring, 1.6f);
        }
    }
}

void ModeRenderers::drawPlasmaGrids (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                        const AudioAnalysisFrame& analysis, const ColourPalette& palette, double time)
{
    const Tile tile (bounds);
    const auto t = (float) time;

    switch (look)
    {
        case 0: drawVoronoiCells (g, tile, analysis, palette, t); break;
        case 1: case 4: case 6: // "Electric Plasma Storm", "Liquid Oil Interference" and "Thermal Heat Map"
            drawCellGrid (g, tile, false, analysis, palette, t);
            break;
        case 2: drawCellGrid (g, tile, true, analysis, palette, t); break;
        case 3: drawHexHive (g, tile, analysis, palette); break;
        case 5: drawCircuitBoard (g, tile, analysis, palette, t); break;
        case 7: drawNeonTopography (g, tile, analysis, palette, t); break;
        default: break;
    }
}

} // namespace kst
