// Category 2: the stereo goniometer and meters.

#include "render/modes/ModeRenderers.h"
#include "render/modes/ModeDrawing.h"
#include "render/parallel/TextDrawingLock.h"

namespace kst
{

using namespace modedraw;

namespace
{
    // Draws the stereo pictures: a goniometer with a correlation bar, level meters, needle meters,
    // a radar and rings. The entry point at the end turns the bounds into a Tile, derives one
    // radius R shared by the goniometer, radar and rings, and picks the drawing by look number.
    // Samples reach the screen through goniometerPoint, while the other pictures turn band levels,
    // RMS, loudness or correlation into lengths and angles. No state is kept between calls, but
    // text drawing takes a lock shared with other drawing code, so labels must stay under it.
    constexpr int scopeSize = AudioAnalysisFrame::scopeSize;

    /** The goniometer's point for a left/right sample pair: mid upwards, side to the right. */
    juce::Point<float> goniometerPoint (const Tile& t, float R, float left, float right)
    {
        // The factor 0.7071 is 1 / sqrt (2), a 45 degree rotation: left 1, right 0 lands on the
        // circle, up and to the right. Equal samples of 1 give 1.414 and are clamped to the top.
        // Each axis is clamped alone, so the limit is a square of side 2R and a point may lie
        // outside the circle.
        return { t.cx + R * juce::jlimit (-1.0f, 1.0f, 0.7071f * (left - right)),
                 t.cy - R * juce::jlimit (-1.0f, 1.0f, 0.7071f * (left + right)) };
    }

    /** Reference circle and diameters under the goniometer trace. */
    void drawGoniometerReference (juce::Graphics& g, const Tile& t, float R, const ColourPalette& pal)
    {
        g.setColour (alpha (pal.primary, 0.22f));
        g.drawEllipse (circle (t.cx, t.cy, R), 1.0f);
        g.drawLine (t.cx - R, t.cy, t.cx + R, t.cy, 1.0f);
        g.drawLine (t.cx, t.cy - R, t.cx, t.cy + R, 1.0f);
    }

    /** Looks 0, 4, 6 (polyline) and 1 (dots). */
    void drawGoniometer (juce::Graphics& g, const Tile& t, float R, bool asDots, const AudioAnalysisFrame& a,
                         const ColourPalette& pal, float T)
    {
        drawGoniometerReference (g, t, R, pal);

        if (asDots)
        {
            // Dots have a fixed 4 px diameter; the line thickness only affects the polyline below.
            g.setColour (alpha (pal.primary, 0.75f));
            for (int k = 0; k < scopeSize; k += 2)
            {
                const auto p = goniometerPoint (t, R, a.scopeLeft[k], a.scopeRight[k]);
                g.fillEllipse (p.x - 2.0f, p.y - 2.0f, 4.0f, 4.0f);
            }
            return;
        }

        juce::Path trace;
        trace.preallocateSpace (3 * (scopeSize / 2));
        // Every second sample is used, which halves the vertices. The path is left open, because
        // closing it would draw a false line from the last sample back to the first.
        for (int k = 0; k < scopeSize; k += 2)
        {
            const auto p = goniometerPoint (t, R, a.scopeLeft[k], a.scopeRight[k]);
            addVertex (trace, p, k == 0);
        }
        g.setColour (alpha (pal.primary, 0.88f));
        stroke (g, trace, 0.85f * T);
    }

    /** The correlation bar along the bottom of the goniometer looks: a dot from -1 (left end)
        to +1 (right end), orange-red while the channels are out of phase. */
    void drawCorrelationBar (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        // All sizes keep a 16 px margin and stop at zero in small tiles. A 400 x 300 tile gives e
        // = 268, b = 20 and c = 368, so the bar spans 264 to 284 from the top.
        const float e = juce::jmax (t.h - 32.0f, 0.0f);
        const float b = juce::jmin (e, 20.0f);
        const float c = juce::jmax (t.w - 32.0f, 0.0f);
        g.setColour (alpha (juce::Colours::white, 0.15f));
        g.fillRoundedRectangle (t.x + 16.0f, t.y + 16.0f + e - b, c, b, 4.0f);

        constexpr float dotSize = 10.0f;
        // The swing is 0.48 of the bar, not half, which leaves room for the dot: with c = 368 it
        // moves 176.64 px either way and its centre stays 7.36 px from the end.
        const juce::Point<float> dot (t.x + 16.0f + c * 0.5f + 0.48f * c * a.correlation, t.y + 16.0f + e - b * 0.5f);
        g.setColour (a.correlation >= 0.0f ? pal.primary : juce::Colours::orangered);
        g.fillEllipse (circle (dot, dotSize * 0.5f));
    }

    /** Look 2: six vertical band and loudness meters with labels. The meter height is not
        clamped: a tile too low for the labels passes a negative height on unchanged. */
    void drawLoudnessMeters (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal)
    {
        // Band levels are scaled by 0.7, so a meter is full only from about 1.43. Loudness maps
        // -60 LUFS to 0 and 0 LUFS to 1, so -14 gives about 0.77. The clamp to 0..1 comes later,
        // in the loop.
        const float values[] { 0.7f * a.sub, 0.7f * a.bass, 0.7f * a.lowMid, 0.7f * a.highMid, 0.7f * a.air,
                               (a.loudnessLufs + 60.0f) / 60.0f };
        static const char* const labels[] { "SUB", "BASS", "L-MID", "H-MID", "AIR", "LUFS" };
        constexpr int lufsMeter = 5;

        const float top = t.y + 20.0f;
        // The 22 px taken off hold the label, a 4 px gap and an 18 px line. At a height of 300, e
        // is 238 and the label ends at 280, 20 px above the bottom.
        const float e = juce::jmax (t.h - 40.0f, 0.0f) - 22.0f;
        // Six equal columns, each with a 12 px gap. A width of 348 gives c = 50 and meters 38 px
        // wide, running from 30 to 318, so both sides keep 30 px.
        const float c = juce::jmax (t.w - 48.0f, 0.0f) / 6.0f;
        const float meterW = c - 12.0f;
        g.setFont (juce::Font (11.0f, juce::Font::bold));

        for (int i = 0; i < 6; ++i)
        {
            const float v = juce::jlimit (0.0f, 1.0f, values[i]);
            const float u = t.x + 30.0f + (float) i * c;

            g.setColour (alpha (juce::Colours::white, 0.08f));
            g.fillRoundedRectangle (u, top, meterW, e, 4.0f);
            g.setColour (i == lufsMeter ? pal.accent : mix (pal.primary, pal.secondary, (float) i / 5.0f));
            // The fill is anchored at the bottom: its top moves down by the part of e that v
            // leaves empty.
            g.fillRoundedRectangle (u, top + e - e * v, meterW, e * v, 4.0f);
            g.setColour (alpha (juce::Colours::white, 0.8f));
            // The guard lives to the end of the loop pass, so it covers the label alone; the fills
            // above run unlocked and other threads can take their turn between labels.
            const std::lock_guard<std::mutex> textLock (getTextDrawingLock()); // bands draw at once
            g.drawText (labels[i], juce::Rectangle<float> (u, top + e + 4.0f, meterW, 18.0f), juce::Justification::centred);
        }
    }

    /** An arc centred on 12 o'clock, clockwise from -halfSweep to +halfSweep. */
    juce::Path makeTopArc (float cx, float cy, float r, float halfSweep)
    {
        juce::Path arc;
        // The final true starts a sub-path of its own; otherwise a line would be drawn to the
        // arc's first point.
        arc.addCentredArc (cx, cy, r, r, 0.0f, -halfSweep, halfSweep, true);
        return arc;
    }

    /** Look 3: two needle VU meters, sub on the left, bass on the right, both pushed by RMS. */
    void drawVuMeters (juce::Graphics& g, const Tile& t, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        // The centres are 0.44 of the width apart, so a radius of at most 0.22 of it keeps the two
        // dials from overlapping. The height limit keeps the arc's top at 0.2 of the height or
        // lower.
        const float r = juce::jmin (0.48f * t.h, 0.22f * t.w);
        const float centreY = t.y + 0.68f * t.h;
        for (int i = 0; i < 2; ++i)
        {
            const float centreX = t.x + (i == 0 ? 0.28f : 0.72f) * t.w;
            g.setColour (alpha (pal.primary, 0.45f));
            stroke (g, makeTopArc (centreX, centreY, r, 1.1f), 3.0f);

            const float v = juce::jlimit (0.0f, 1.0f, 0.3f * (i == 0 ? a.sub : a.bass) + 1.4f * a.rms);
            // The needle swings 1.05 radians either side of the middle, just short of the 1.1
            // radian scale. At v = 0.5 the first two terms cancel and only the quarter-turn shift
            // to the top remains.
            const float angle = 2.1f * v - 1.05f - halfPi;
            g.setColour (pal.accent);
            g.drawLine (juce::Line<float> ({ centreX, centreY }, pointAt (centreX, centreY, angle, 0.95f * r)), 1.5f * T);
        }
    }

    /** Look 5: a pentagon radar over the five bands. */
    void drawBalanceRadar (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const float bands[] { a.sub, a.bass, a.lowMid, a.highMid, a.air };
        juce::Path pentagon;
        g.setColour (alpha (pal.primary, 0.25f));
        for (int i = 0; i < 5; ++i)
        {
            const float angle = twoPi * (float) i / 5.0f - halfPi;
            g.drawLine (juce::Line<float> ({ t.cx, t.cy }, pointAt (t.cx, t.cy, angle, R)), 1.0f);
            // A silent band still gives 0.2, so the pentagon never shrinks to a point. Level 1
            // gives 0.95 and level 1.2 reaches the 1.1 cap, a little past the end of the spoke.
            const auto vertex = pointAt (t.cx, t.cy, angle, R * juce::jlimit (0.15f, 1.1f, 0.2f + 0.75f * bands[i]));
            addVertex (pentagon, vertex, i == 0);
        }
        pentagon.closeSubPath();

        g.setColour (alpha (pal.primary, 0.35f));
        g.fillPath (pentagon);
        g.setColour (pal.accent);
        stroke (g, pentagon, 1.4f * T);
    }

    /** Look 7: five concentric arcs whose sweep follows the five bands. */
    void drawEnergyRings (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a, const ColourPalette& pal, float T)
    {
        const float bands[] { a.sub, a.bass, a.lowMid, a.highMid, a.air };
        for (int i = 0; i < 5; ++i)
        {
            // The 0.2 radian minimum keeps a silent ring visible, and the cap stops at one full
            // turn. Level 1 sweeps 4.2 radians, about 241 degrees; makeTopArc takes half of that
            // for each side.
            const float sweep = juce::jlimit (0.2f, twoPi, 4.2f * bands[i]);
            g.setColour (mix (pal.primary, pal.secondary, 0.25f * (float) i));
            stroke (g, makeTopArc (t.cx, t.cy, (0.22f + 0.19f * (float) i) * R, sweep * 0.5f), 2.8f * T);
        }
    }
}

// Look 2 is the one picture that ignores line thickness. A look outside 0 to 7 draws nothing.
void ModeRenderers::drawStereoMeters (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                         const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                                         float lineThickness)
{
    const Tile tile (bounds);
    const float R = 0.38f * tile.m;
    const auto T = lineThickness;

    switch (look)
    {
        case 0: case 4: case 6: // "Polar Stereo Field" and "Transient Crest Meter" share the goniometer
            drawGoniometer (g, tile, R, false, analysis, palette, T);
            // The bar is drawn after the goniometer, so it lies on top wherever the two overlap.
            drawCorrelationBar (g, tile, analysis, palette);
            break;
        case 1:
            drawGoniometer (g, tile, R, true, analysis, palette, T);
            drawCorrelationBar (g, tile, analysis, palette);
            break;
        case 2: drawLoudnessMeters (g, tile, analysis, palette); break;
        case 3: drawVuMeters (g, tile, analysis, palette, T); break;
        case 5: drawBalanceRadar (g, tile, R, analysis, palette, T); break;
        case 7: drawEnergyRings (g, tile, R, analysis, palette, T); break;
        default: break;
    }
}

} // namespace kst
