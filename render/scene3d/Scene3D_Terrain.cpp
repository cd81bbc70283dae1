// Scene3D waterfall terrains: rows of the spectral history drawn back to front as lines over a
// ground plane, with the sun, cityscape bars and highway arches of some looks.

#include "render/scene3d/Scene3D.h"
#include "render/scene3d/Scene3DDrawing.h"

namespace kst
{

using namespace Scene3DDrawing;

namespace
{
    // Looks without a case in the row loop below draw the spectral history unshaped.
    enum TerrainLook
    {
        synthwaveOutrun = 0,
        mountainCanyon = 1,
        isometricCityscape = 2,
        oceanWaves = 3,
        wireframeHorizon = 4,
        craterValley = 5,
        neonHighway = 6
    };

    constexpr float groundY = -0.85f;

    // Both indices are clamped, so a request past the end repeats the edge row or column. The
    // callers can therefore use fixed grids, such as 32 rows of 64 points, whatever the history's
    // size.
    float historyAt (const AudioAnalysisFrame& a, int row, int column)
    {
        return a.history[juce::jlimit (0, AudioAnalysisFrame::numHistoryRows - 1, row)]
                        [juce::jlimit (0, AudioAnalysisFrame::numHistoryColumns - 1, column)];
    }
}

void Scene3D::drawWaterfallTerrain (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                    const AudioAnalysisFrame& analysis, const CameraState& cameraIn,
                                    const ColourPalette& palette, double time)
{
    // The terrain orbits more slowly than the meshes.
    auto camera = cameraIn;
    // Scaled before the projector is built from this camera, and on a copy, so the caller's camera
    // keeps its own orbit.
    camera.autoOrbit *= 0.15f;
    const Projector project (bounds, camera, analysis, time);

    const auto t = (float) time;
    const float w = bounds.getWidth(), h = bounds.getHeight();
    const float cx = bounds.getCentreX(), top = bounds.getY();
    const float T = camera.lineThickness, D = camera.deform, G = camera.depthFog;
    const auto& P = palette.primary;
    const auto& S = palette.secondary;
    const auto& A = palette.accent;

    if (look == isometricCityscape)
    {
        // Eleven rows from z = 3.5 down to -1.0, so nearer bars paint over farther ones. The 16
        // bars of a row read every fourth history column, 0 to 60.
        for (int i = 10; i >= 0; --i)
        {
            const float z = 0.45f * (float) i - 1.0f;

            for (int j = 0; j < 16; ++j)
            {
                const float x = 4.2f * ((float) j / 15.0f - 0.5f);
                const auto base = project ({ x, -0.9f, z });
                const auto tip = project ({ x, 1.6f * D * historyAt (analysis, i, 4 * j) - 0.9f, z });

                if (base.visible && tip.visible)
                {
                    g.setColour (alpha (mix (P, S, (float) j / 15.0f), 0.85f));
                    drawLine (g, base.x, base.y, tip.x, tip.y, 3.2f * T);
                }
            }
        }

        return;
    }

    if (look == synthwaveOutrun)
    {
        const float r = (0.2f + 0.04f * analysis.bass) * std::min (w, h);
        const float sunY = top + 0.3f * h;
        g.setGradientFill (juce::ColourGradient (A, cx, sunY - r, S, cx, sunY + r, false));
        fillEllipse (g, cx - r, sunY - r, 2.0f * r, 2.0f * r);
    }

    if (look == neonHighway)
    {
        for (int n = 16; n >= 0; --n)
        {
            // l falls by 0.45 a second before wrapping. As it goes from 1 to 0, an arch travels
            // from z = 4.1 to -1.4 and its opacity grows from 0.25 to 1.
            const float l = wrap01 ((float) n / 16.0f - 0.45f * t);
            const float o = 1.8f + 0.3f * analysis.bass;
            const float b = 1.2f + 0.8f * spec (analysis, 6 * n);
            const float z = 5.5f * l - 1.4f;
            const ProjectedPoint corners[4] = { project ({ -o, groundY, z }), project ({ -0.7f * o, b, z }),
                                                project ({ 0.7f * o, b, z }), project ({ o, groundY, z }) };

            if (! (corners[0].visible && corners[1].visible && corners[2].visible && corners[3].visible))
                continue;

            g.setColour (alpha (mix (P, A, 1.0f - l), 1.0f - 0.75f * l));

            // Three segments join the four corners, which leaves the arch open along the ground.
            for (int k = 0; k < 3; ++k)
                drawLine (g, corners[k].x, corners[k].y, corners[k + 1].x, corners[k + 1].y, 1.4f * T);
        }
    }

    juce::Path row, mirror;

    // There is no depth buffer, so the order matters: history row 31 lies farthest, at z = 4.0,
    // and row 0 is drawn last, at z = -1.2.
    for (int n = 31; n >= 0; --n)
    {
        const float m = (float) n / 31.0f;
        const float z = 5.2f * m - 1.2f;
        // The farthest row keeps 0.45 of its opacity without fog and 0.1 at fog 1, where the lower
        // limit takes over.
        const float fade = juce::jlimit (0.1f, 1.0f, 1.0f - (0.55f + 0.35f * G) * m);
        row.clear();
        mirror.clear();
        bool rowStarted = false, mirrorStarted = false;

        for (int i = 0; i < 64; ++i)
        {
            const float c = (float) i / 63.0f - 0.5f;
            const float x = 4.4f * c;
            float v = historyAt (analysis, n, i);

            switch (look)
            {
                // Keeps 0.15 of the height in the middle and 1.05 at the sides, which leaves a
                // valley.
                case mountainCanyon: v = (0.15f + 1.8f * std::abs (c)) * v; break;
                case oceanWaves:     v = v + 0.25f * std::sin (2.2f * x + 3.2f * t) * std::cos (1.5f * z - 2.0f * t); break;
                // Replaces the history with rings that run outward from x = 0, z = 1.2 at about
                // 1.4 units a second. Heights go from 0 to 0.7 * (bass + 0.4), so silence still
                // ripples up to 0.28.
                case craterValley:
                    v = 0.35f * (std::sin (3.5f * std::sqrt (x * x + (z - 1.2f) * (z - 1.2f)) - 5.0f * t) + 1.0f)
                        * (analysis.bass + 0.4f);
                    break;
                default: break;
            }

            const auto q = project ({ x, 1.45f * D * v + groundY, z });

            if (! q.visible)
                continue;

            // The first visible point has to open the path, because a lineTo on an empty one would
            // start at the origin. Points skipped later are bridged by a straight line.
            if (rowStarted) row.lineTo (q.x, q.y);
            else            row.startNewSubPath (q.x, q.y);
            rowStarted = true;

            if (look == wireframeHorizon)
            {
                // The second surface hangs down from y = 0.85 with a smaller swing. It is
                // projected separately and can be hidden where the ground is visible, so it needs
                // its own started flag.
                const auto mq = project ({ x, 0.85f - 1.1f * D * v, z });

                if (mq.visible)
                {
                    if (mirrorStarted) mirror.lineTo (mq.x, mq.y);
                    else               mirror.startNewSubPath (mq.x, mq.y);
                    mirrorStarted = true;
                }
            }
        }

        if (rowStarted)
        {
            g.setColour (alpha (mix (P, S, m), fade));
            strokePath (g, row, (1.1f - 0.5f * m) * T);
        }

        if (mirrorStarted)
        {
            g.setColour (alpha (A, 0.65f * fade));
            strokePath (g, mirror, (0.9f - 0.4f * m) * T);
        }
    }
}

} // namespace kst
