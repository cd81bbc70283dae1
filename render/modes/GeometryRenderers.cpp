// Category 3: the 2D sacred geometry.

#include "render/modes/ModeRenderers.h"
#include "render/modes/ModeDrawing.h"

namespace kst
{

using namespace modedraw;

namespace
{
    constexpr int numBands = AudioAnalysisFrame::numSpectrumBands;

    /** Looks 0, 3, 5, 7: a base circle with N petal circles on it, turning slowly. */
    void drawFlower (juce::Graphics& g, const Tile& t, int look, const AudioAnalysisFrame& a,
                     const ColourPalette& pal, float T, float time)
    {
        const int petals = (look % 5) * 2 + 6; // 6 for looks 0 and 5, 12 for look 3, 10 for look 7
        const float r0 = (0.18f + 0.08f * a.bass) * t.m;
        g.setColour (alpha (pal.primary, 0.75f));
        g.drawEllipse (circle (t.cx, t.cy, r0), T);

        for (int i = 0; i < petals; ++i)
        {
            const float u = (float) i / (float) petals;
            const float angle = twoPi * u + 0.45f * time;
            g.setColour (alpha (mix (pal.primary, pal.secondary, u), 0.75f));
            // Petal centres sit on the base circle. A band at 0 gives a petal radius of 0.85 r0, a
            // band at 1 gives 1.5 r0.
            g.drawEllipse (circle (pointAt (t.cx, t.cy, angle, r0), (0.85f + 0.65f * a.spectrum[wrapIndex (6 * i, numBands)]) * r0),
                           0.85f * T);
        }
    }

    /** Look 1: thirteen points (centre and two hexagon rings), every pair joined. */
    void drawMetatronsCube (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a,
                            const ColourPalette& pal, float T, float time)
    {
        constexpr int numPoints = 13;
        juce::Point<float> points[numPoints];
        points[0] = { t.cx, t.cy };
        const float breathe = 1.0f + 0.15f * a.bass;
        int n = 1;
        // Index 0 is the centre, 1 to 6 the inner ring and 7 to 12 the outer, so n ends at exactly
        // numPoints; change the ring or point counts only together with it.
        for (int ring = 1; ring <= 2; ++ring)
            for (int j = 0; j < 6; ++j)
                points[n++] = pointAt (t.cx, t.cy, twoPi * (float) j / 6.0f + 0.3f * time,
                                       breathe * (ring == 1 ? 0.45f : 0.9f) * R);

        g.setColour (alpha (pal.secondary, 0.32f));
        // Starting j at i + 1 draws each of the 78 pairs once; a pair drawn twice would look
        // denser, as the colour is translucent.
        for (int i = 0; i < numPoints; ++i)
            for (int j = i + 1; j < numPoints; ++j)
                g.drawLine (juce::Line<float> (points[i], points[j]), 0.6f * T);

        g.setColour (pal.primary);
        const float nodeRadius = 0.18f * R * (1.0f + 0.25f * a.sub);
        for (const auto& p : points)
            g.drawEllipse (circle (p, nodeRadius), T);
    }

    /** Look 2: 139 dots on the golden-angle spiral (2.3999631 rad apart). */
    void drawFibonacciGalaxy (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a,
                              const ColourPalette& pal, float time)
    {
        constexpr float goldenAngle = 2.3999631f;
        for (int i = 1; i <= 139; ++i)
        {
            const float u = (float) i / 140.0f;
            const float angle = goldenAngle * (float) i + 0.6f * time;
            // The square root spreads the dots evenly over the disc: dot 35 has u = 0.25 and a
            // base radius of half the full one, so a quarter of the dots fill a quarter of the
            // area.
            const float radius = std::sqrt (u) * R * (0.85f + 0.35f * a.spectrum[i % numBands]);
            g.setColour (mix (pal.primary, pal.accent, u));
            g.fillEllipse (circle (pointAt (t.cx, t.cy, angle, radius), 2.0f + 4.5f * u + 2.5f * a.beatPulse));
        }
    }

    /** Look 4: the {12/5} star polygon, each vertex pushed out by its band. */
    void drawStarPolygon (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a,
                          const ColourPalette& pal, float T, float time)
    {
        juce::Path star;
        for (int i = 0; i <= 12; ++i)
        {
            // Steps of 5 share no factor with 12, so k runs 0, 5, 10, 3, 8 and so on through all
            // twelve vertices. The extra pass at i = 12 returns to k = 0, with the same angle and
            // band, and so closes the star.
            const int k = (5 * i) % 12;
            // k reaches 11, so this reads bands up to 88 with no wrapping; the spectrum must hold
            // at least 89.
            const auto p = pointAt (t.cx, t.cy, twoPi * (float) k / 12.0f + 0.4f * time,
                                    (0.75f + 0.35f * a.spectrum[8 * k]) * R);
            addVertex (star, p, i == 0);
        }
        g.setColour (pal.primary);
        stroke (g, star, 1.3f * T);
    }

    /** Look 6: the five-petal rose curve rho = cos (5 theta + t). */
    void drawRoseCurve (juce::Graphics& g, const Tile& t, float R, const AudioAnalysisFrame& a,
                        const ColourPalette& pal, float T, float time)
    {
        const float scale = R * (0.75f + 0.35f * a.bass);
        juce::Path rose;
        // A path stores three floats per vertex: a marker, x and y.
        rose.preallocateSpace (3 * 241);
        for (int i = 0; i <= 240; ++i)
        {
            const float theta = twoPi * (float) i / 240.0f;
            // A negative rho lands on the opposite side of the centre. Since 5 is odd, theta and
            // theta + pi give the same point, so the full turn traces the five petals twice. Time
            // shifts the phase, which turns the figure at a fifth of its rate.
            const float rho = std::cos (5.0f * theta + time) * scale;
            const juce::Point<float> p (t.cx + rho * std::cos (theta), t.cy + rho * std::sin (theta));
            addVertex (rose, p, i == 0);
        }
        g.setColour (pal.primary);
        stroke (g, rose, 1.4f * T);
    }
}

void ModeRenderers::drawSacredGeometry (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                           const AudioAnalysisFrame& analysis, const ColourPalette& palette,
                                           float lineThickness, double time)
{
    const Tile tile (bounds);
    // A 500 by 300 tile gives R = 126, so a star vertex at its 1.1 R for a full band lies about
    // 139 from the centre, inside the half side of 150. The flower takes no R and scales from the
    // tile itself.
    const float R = 0.42f * tile.m;
    const auto T = lineThickness;
    const auto t = (float) time;

    switch (look)
    {
        case 0: case 3: case 5: case 7: drawFlower (g, tile, look, analysis, palette, T, t); break;
        case 1: drawMetatronsCube (g, tile, R, analysis, palette, T, t); break;
        case 2: drawFibonacciGalaxy (g, tile, R, analysis, palette, t); break;
        case 4: drawStarPolygon (g, tile, R, analysis, palette, T, t); break;
        case 6: drawRoseCurve (g, tile, R, analysis, palette, T, t); break;
        // A look outside 0 to 7 draws nothing; dispatchMode only passes looks within that range.
        default: break;
    }
}

} // namespace kst
