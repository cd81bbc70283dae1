// Category 0: the 2D spectrum analysers.

#include "render/modes/ModeRenderers.h"
#include "render/modes/ModeDrawing.h"

namespace kst
{

using namespace modedraw;

namespace
{
    // Draws a frame's spectrum as one of eight flat pictures, picked by look number. The entry
    // point at the end builds a Tile from the bounds and passes it, with the analysis frame and
    // palette, to one drawing function. Nothing is kept between calls, so a picture depends only
    // on its arguments. Looks 2, 3 and 6 read bands at a fixed stride of 2 and reach index 126,
    // look 4 uses a stride of 4 and reaches 124; a change of band count must therefore revisit
    // those strides, while the bars and ridges scale or wrap by numBands.
    constexpr int numBands = AudioAnalysisFrame::numSpectrumBands;

    /** Looks 0, 1 and 7: n bars over the spectrum, each with a peak-hold cap. */
    void drawBars (juce::Graphics& g, const Tile& t, int look, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        const int n = look == 7 ? 24 : 64;
        const bool mirrored = look == 1;
        const float yb = mirrored ? t.cy : t.y + t.h - 6.0f;
        const float H = mirrored ? 0.45f * t.h : 0.85f * t.h;
        const float p = t.w / (float) n;
        // Slots are p wide with a 3 px gap, split evenly by the 1.5 px offset in bx. A 640 px tile
        // with 64 bars gives p = 10 and bw = 7; below p = 5 the width holds at 2 px.
        const float bw = juce::jmax (p - 3.0f, 2.0f);
        constexpr float corner = 2.5f;

        for (int i = 0; i < n; ++i)
        {
            // The product comes before the integer division, so k climbs evenly over the whole
            // spectrum and stays below numBands because i < n. Dividing first would truncate the
            // step and skew the mapping.
            const int k = numBands * i / n;
            const float bx = t.x + p * (float) i + 1.5f;
            const float v = H * a.spectrum[k];
            const auto barColour = mix (pal.primary, pal.secondary, (float) i / (float) n);

            g.setColour (alpha (barColour, 0.85f));
            // The 2 px minimum keeps a silent bar visible. The top stays at yb - v, so at v = 0
            // the stub hangs below the baseline, inside the 6 px margin of the unmirrored looks.
            g.fillRoundedRectangle (bx, yb - v, bw, juce::jmax (v, 2.0f), corner);

            if (mirrored)
            {
                g.setColour (alpha (barColour, 0.45f));
                g.fillRoundedRectangle (bx, yb, bw, juce::jmax (v, 2.0f), corner);
            }

            g.setColour (pal.accent);
            // Look 7 floats a 4 px cap that ends 1 px above the peak level; the other bars get a 2
            // px cap resting on it. In look 1 only the upper half has caps.
            if (look == 7)
                g.fillRect (bx, yb - H * a.peakHold[k] - 5.0f, bw, 4.0f);
            else
                g.fillRect (bx, yb - H * a.peakHold[k] - 2.0f, bw, 2.0f);
        }
    }

    /** Look 2: 64 spokes around a bass-breathing inner ring. */
    void drawRadialSunburst (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const float r0 = t.m * (0.16f + 0.06f * a.bass);
        for (int i = 0; i < 64; ++i)
        {
            const float angle = twoPi * (float) i / 64.0f;
            // A silent band gives r1 = r0, a spoke of no length, so the ring itself is only seen
            // through the spokes that leave it.
            const float r1 = r0 + 0.3f * t.m * a.spectrum[2 * i];
            g.setColour (mix (pal.primary, pal.secondary, (float) i / 64.0f));
            g.drawLine (juce::Line<float> (pointAt (t.cx, t.cy, angle, r0), pointAt (t.cx, t.cy, angle, r1)), 1.3f * T);
        }
    }

    /** Look 3: one filled curve over the spectrum, outlined. */
    void drawMasteringCurve (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T, float F)
    {
        const float yb = t.y + t.h - 6.0f;
        const float H = 0.85f * t.h;
        juce::Path curve;
        // Path storage takes three floats a point: 66 points and the close need 199, which fits in
        // 201.
        curve.preallocateSpace (3 * 67);
        curve.startNewSubPath (t.x, yb);
        for (int i = 0; i < 64; ++i)
        {
            // Points sit at the middle of their 64th of the width, except the first, which is
            // pulled to the left edge so that the filled area starts there.
            const float px = i == 0 ? t.x : t.x + t.w * ((float) i + 0.5f) / 64.0f;
            curve.lineTo (px, yb - H * a.spectrum[2 * i]);
        }
        curve.lineTo (t.x + t.w, yb);
        curve.closeSubPath();

        g.setColour (alpha (pal.primary, 0.55f * F));
        g.fillPath (curve);
        g.setColour (pal.primary);
        stroke (g, curve, T);
    }

    /** Look 4: a 32 x 16 LED matrix, unlit cells faintly visible. Column i lights its rows
        j < round (16 * level), row 0 at the bottom. */
    void drawLedMatrix (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        constexpr int columns = 32, rows = 16;
        constexpr float inset = 1.5f, corner = 2.0f;
        const float cellW = t.w / (float) columns, cellH = t.h / (float) rows;
        const float ledW = juce::jmax (cellW - 2.0f * inset, 2.0f), ledH = juce::jmax (cellH - 2.0f * inset, 2.0f);

        int litRows[columns];
        // A level of 0.5 lights 8 rows. No clamp is needed: a count above 16 just lights the full
        // column and a negative one lights nothing, since it is only compared with j.
        for (int i = 0; i < columns; ++i)
            litRows[i] = juce::roundToInt ((float) rows * a.spectrum[4 * i]);

        auto rowColour = [&] (int j) {
            const float level = (float) j / 15.0f;
            // Row 12 gives 12 / 15 = 0.8 and is still blended, so the accent colour goes to the
            // top three rows, 13 to 15.
            return level > 0.8f ? pal.accent : mix (pal.primary, pal.secondary, level);
        };
        auto ledBounds = [&] (int i, int j) {
            return juce::Rectangle<float> (t.x + (float) i * cellW + inset, t.y + t.h - (float) (j + 1) * cellH + inset, ledW, ledH);
        };

        // Cells at least 1 px apart share no pixel, so the cells of one colour can be filled as one
        // path: the same pixels, but one scan-converted row band instead of 32 separate cells,
        // which keeps the blending in cache. Smaller tiles overlap their 2 px minimum cells and
        // are drawn cell by cell, column by column, so that the overlaps blend in that order.
        const bool cellsApart = cellW - ledW >= 1.0f && cellH - ledH >= 1.0f;
        // The inset leaves 3 px between cells from 5 px up; smaller cells hold a 2 px LED and keep
        // a 1 px gap down to 3 px. The fast path thus needs a tile of about 96 x 48 or more.
        if (! cellsApart)
        {
            for (int i = 0; i < columns; ++i)
                for (int j = 0; j < rows; ++j)
                {
                    g.setColour (j < litRows[i] ? rowColour (j) : alpha (rowColour (j), 0.08f));
                    g.fillRoundedRectangle (ledBounds (i, j), corner);
                }
            return;
        }

        juce::Path lit, unlit;
        for (int j = 0; j < rows; ++j)
        {
            // Both paths are reused from row to row and must be emptied, or earlier rows would be
            // filled again in this row's colour.
            lit.clear();
            unlit.clear();
            for (int i = 0; i < columns; ++i)
                (j < litRows[i] ? lit : unlit).addRoundedRectangle (ledBounds (i, j), corner);

            g.setColour (rowColour (j));
            g.fillPath (lit);
            g.setColour (alpha (rowColour (j), 0.08f));
            g.fillPath (unlit);
        }
    }

    /** Look 5: three filled ridges, back to front. */
    void drawLiquidMountains (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const juce::Colour colours[] { pal.primary, pal.secondary, pal.accent };
        // Ridge 2 is painted first, with its base raised by 0.24 of the height and the lowest
        // opacity, 0.35. Ridge 0 comes last, with no lift and 0.75, so it covers the others.
        for (int n = 2; n >= 0; --n)
        {
            const auto fn = (float) n;
            juce::Path ridge;
            ridge.preallocateSpace (3 * 67);
            ridge.startNewSubPath (t.x, t.y + t.h);
            for (int i = 0; i < 64; ++i)
            {
                // Each ridge starts 7 bands after the one before, which keeps the outlines from
                // being copies. The index reaches 140 at n = 2, i = 63, hence the wrap.
                const float level = a.spectrum[wrapIndex (7 * n + 2 * i, numBands)];
                ridge.lineTo (t.x + t.w * (float) i / 63.0f,
                              t.y + t.h - 0.12f * t.h * fn - (0.45f + 0.16f * (2.0f - fn)) * t.h * level);
            }
            ridge.lineTo (t.x + t.w, t.y + t.h);
            ridge.closeSubPath();

            g.setColour (alpha (colours[n], 0.35f + 0.2f * (2.0f - fn)));
            g.fillPath (ridge);
            g.setColour (colours[n]);
            stroke (g, ridge, T);
        }
    }

    /** Look 6: 64 horizontal bars growing out from the centre line, lowest band at the bottom. */
    void drawSplitBars (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        const float rowH = t.h / 64.0f;
        for (int i = 0; i < 64; ++i)
        {
            const float hw = 0.46f * t.w * a.spectrum[2 * i];
            g.setColour (alpha (mix (pal.primary, pal.secondary, (float) i / 64.0f), 0.88f));
            // The subtraction leaves a 1.5 px gap between rows; once rowH drops below 3 px the bar
            // height holds at 1.5 px and the gap shrinks.
            g.fillRect (t.cx - hw, t.y + t.h - (float) (i + 1) * rowH, 2.0f * hw, juce::jmax (rowH - 1.5f, 1.5f));
        }
    }
}

// Line thickness reaches only looks 2, 3 and 5, and fill opacity only look 3. A look outside 0 to
// 7 draws nothing.
void ModeRenderers::drawSpectrumAnalyzers (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                              const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                                              float lineThickness, float fillOpacity)
{
    const Tile tile (bounds);
    switch (look)
    {
        // The look number is passed on because drawBars picks the bar count, mirroring and cap
        // style from it.
        case 0: case 1: case 7: drawBars (g, tile, look, analysis, palette); break;
        case 2: drawRadialSunburst (g, tile, analysis, palette, lineThickness); break;
        case 3: drawMasteringCurve (g, tile, analysis, palette, lineThickness, fillOpacity); break;
        case 4: drawLedMatrix (g, tile, analysis, palette); break;
        case 5: drawLiquidMountains (g, tile, analysis, palette, lineThickness); break;
        case 6: drawSplitBars (g, tile, analysis, palette); break;
        default: break;
    }
}

} // namespace kst
