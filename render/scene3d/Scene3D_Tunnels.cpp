// Scene3D software forms of the raymarched tunnel and signed-distance looks: receding polygon
// rings, gradient metaballs, tendrils, a Klein-bottle loop and flat light wedges.

#include "render/scene3d/Scene3D.h"
#include "render/scene3d/Scene3DDrawing.h"

namespace kst
{

using namespace Scene3DDrawing;

namespace
{
    enum TunnelLook
    {
        fractalTunnel = 0,
        chromeMetaballs = 1,
        mengerChamber = 2,
        warpWormhole = 3,
        bioluminescence = 4,
        neonCathedral = 5,
        kleinBottle = 6,
        rayClouds = 7
    };

    // Corner count of a ring; 24 is enough to pass for a circle, and fractalTunnel takes the
    // default of 8.
    int ringSides (int look)
    {
        switch (look)
        {
            case mengerChamber: return 4;
            case warpWormhole:  return 24;
            case neonCathedral: return 6;
            default:            return 8;
        }
    }
}

void Scene3D::drawRaymarchedTunnels (juce::Graphics& g, juce::Rectangle<float> bounds, int look,
                                     const AudioAnalysisFrame& analysis, const CameraState& camera,
                                     const ColourPalette& palette, double time)
{
    const Projector project (bounds, camera, analysis, time);
    const auto t = (float) time;
    // Ring, metaball and ray sizes scale with the shorter side of the bounds through E; the
    // bioluminescence and kleinBottle radii are plain pixel counts.
    const float E = 0.55f * std::min (bounds.getWidth(), bounds.getHeight());
    const float T = camera.lineThickness, D = camera.deform;
    const auto& P = palette.primary;
    const auto& S = palette.secondary;
    const auto& A = palette.accent;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    switch (look)
    {
        case fractalTunnel:
        case mengerChamber:
        case warpWormhole:
        case neonCathedral:
        {
            const int K = ringSides (look);
            const bool wormhole = look == warpWormhole;
            juce::Path ring;

            for (int n = 27; n >= 0; --n)
            {
                // l is the place along the tunnel, and time lowers it, so the rings approach. In
                // silence one covers the whole length, z = 4.7 to -1.8, in 4 seconds.
                const float l = wrap01 ((float) n / 28.0f - (0.25f + 0.2f * analysis.bass) * t);
                const float a = (wormhole ? 6.0f : 3.2f) * l + 0.8f * t;
                const float o = wormhole ? 0.65f : 0.3f;
                // The factor 1 - l centres the far end on the axis and swings the near end out by
                // o. Over the length a turns by 6 radians in the wormhole and 3.2 in the others,
                // which sets how tightly the tunnel coils.
                const auto c = project ({ std::sin (a) * o * (1.0f - l), std::cos (a) * o * (1.0f - l), 6.5f * l - 1.8f });

                if (! c.visible)
                    continue;

                g.setColour (alpha (mix (mix (P, S, l), A, 0.4f * analysis.beatPulse),
                                    juce::jlimit (0.08f, 0.95f, 0.9f * (1.0f - l))));
                // Only the centre is projected; the ring itself is a flat polygon sized by depth.
                // The floor of 0.5 prevents a division by almost zero and caps a silent ring at
                // 2.8 * E.
                const float R = 1.4f * E * (1.0f + 0.45f * D * spec (analysis, 4 * n)) / std::max (c.depth, 0.5f);
                ring.clear();

                for (int i = 0; i <= K; ++i)
                {
                    // Adding a turns each ring a little against its neighbours, so the corners
                    // twist along the tunnel.
                    const float angle = twoPi * (float) i / (float) K + a;
                    const float px = c.x + R * std::cos (angle), py = c.y + R * std::sin (angle);

                    if (i == 0) ring.startNewSubPath (px, py);
                    else        ring.lineTo (px, py);
                }

                ring.closeSubPath();
                strokePath (g, ring, (1.3f - 0.8f * l) * T);
            }
            break;
        }

        case chromeMetaballs:
            for (int i = 0; i < 8; ++i)
            {
                // All eight balls follow one looping path, 0.9 apart in q. With steady audio, each
                // reaches the place of the next after about 0.8 seconds.
                const float q = 0.9f * (float) i + 1.1f * t;
                const auto c = project ({ std::sin (1.3f * q) * (1.1f + 0.5f * analysis.bass),
                                          std::cos (0.9f * q) * (0.8f + 0.4f * analysis.sub), std::sin (0.7f * q) });

                if (! c.visible)
                    continue;

                const float r = (1.0f + 0.8f * spec (analysis, 12 * i)) * 0.38f * E / std::max (0.45f * c.depth, 0.8f);
                // The bright centre sits a quarter radius up and left, like a highlight. The
                // colour fades out 1.27 * r from there, so the lower right edge melts away while
                // the upper left one stays visible.
                juce::ColourGradient shine (alpha (A, 0.85f), c.x - r / 4.0f, c.y - r / 4.0f,
                                            alpha (P, 0.0f), c.x, c.y + r, true);
                shine.addColour (0.5, alpha (S, 0.55f));
                g.setGradientFill (shine);
                fillEllipse (g, c.x - r, c.y - r, 2.0f * r, 2.0f * r);
            }
            break;

        case bioluminescence:
            for (int i = 0; i < 8; ++i)
            {
                for (int j = 0; j < 14; ++j)
                {
                    const float v = (float) j / 13.0f;
                    // Eight tendrils of 14 dots start together at the centre, where v = 0 makes r
                    // zero. The sine of 5 * v - 3 * t sends a bend from root to tip.
                    const float a = twoPi * (float) i / 8.0f + 0.35f * t + 0.35f * std::sin (5.0f * v - 3.0f * t);
                    const float r = (1.8f + 0.5f * analysis.bass) * v;
                    const auto c = project ({ std::cos (a) * r, std::sin (a) * r, 0.8f * std::sin (3.14f * v + t) });

                    if (! c.visible)
                        continue;

                    const float radius = 18.0f * (1.0f - 0.65f * v) * (1.0f + spec (analysis, j + 8 * i));
                    g.setColour (alpha (mix (P, A, v), 0.8f));
                    fillEllipse (g, c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
                }
            }
            break;

        case kleinBottle:
            for (int i = 0; i < 32; ++i)
            {
                const float a = twoPi * (float) i / 32.0f + 0.8f * t;
                const float s = std::sin (a), c = std::cos (a);
                // A figure eight, 1.6 to each side, that passes through the centre twice per turn,
                // at a = pi/2 and 3 * pi/2. The divisor is at least 1, so it needs no guard.
                const auto q = project ({ 1.6f * c / (1.0f + s * s), 1.6f * s * c / (1.0f + s * s), 0.65f * std::sin (2.0f * a) });

                if (! q.visible)
                    continue;

                // Below depth 2 the circles stop growing, at 35 pixels in silence.
                const float radius = (28.0f + 32.0f * spec (analysis, 4 * i)) / std::max (0.4f * q.depth, 0.8f);
                g.setColour (alpha (mix (P, S, (float) i / 32.0f), 0.82f));
                drawEllipse (g, q.x - radius, q.y - radius, 2.0f * radius, 2.0f * radius, T);
            }
            break;

        case rayClouds:
        {
            const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
            juce::Path wedge;

            for (int i = 0; i < 32; ++i)
            {
                // Drawn straight on the screen without the projector, so the camera does not move
                // the rays. They stand about 0.196 radians apart and are 0.08 wide, which leaves
                // gaps between them.
                const float b = twoPi * (float) i / 32.0f + 0.25f * t;
                const float r = (0.4f + 0.9f * spec (analysis, 4 * i)) * E;
                wedge.clear();
                wedge.addTriangle (cx, cy, cx + r * std::cos (b - 0.04f), cy + r * std::sin (b - 0.04f),
                                   cx + r * std::cos (b + 0.04f), cy + r * std::sin (b + 0.04f));
                g.setColour (alpha (mix (P, A, (float) i / 32.0f), 0.32f));
                fillPath (g, wedge);
            }
            break;
        }

        default:
            break;
    }
}

} // namespace kst
