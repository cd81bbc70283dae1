// Scene3D particle swarms: 450 particles, moved incrementally by some looks (starfield, fireflies,
// digital rain) and placed by formula by the others, then drawn as depth-scaled dots or streaks.

#include "render/scene3d/Scene3D.h"
#include "render/scene3d/Scene3DDrawing.h"

namespace kst
{

using namespace Scene3DDrawing;

namespace
{
    // Matched against a plain int, so renumbering one changes the swarm a caller gets. An unlisted
    // number leaves the positions alone and still draws dots.
    enum ParticleLook
    {
        starfieldWarp = 0,
        vortexAttractor = 1,
        orbitalGalaxy = 2,
        firefliesCloud = 3,
        singularity = 4,
        digitalRain = 5,
        supernova = 6,
        fountains = 7
    };
}

// Looks that add to p use dt and V and carry on from the position the particle already has. The
// others overwrite x, y and z from t and i, so they need no earlier frame.
void Scene3D::updateParticle (Particle& p, int i, int look, const AudioAnalysisFrame& analysis, float t, float dt, float V)
{
    constexpr int N = numParticles;
    const float u = (float) i / (float) N;
    const float fi = (float) i;

    switch (look)
    {
        case starfieldWarp:
            p.z += dt * p.vz * V;
            // Adding the whole 7.5 keeps the overshoot, and with it the spacing: -2.6 becomes 4.9.
            if (p.z < -2.5f)
                p.z += 7.5f;
            break;

        case vortexAttractor:
        {
            // A funnel: h rises from -1.8 to almost 1.8, and r with it from 0.25 to about 1.87 in
            // silence. The narrow bottom turns at 3.4 radians a second, the top at about 1.6.
            const float h = 1.8f * (2.0f * u - 1.0f);
            const float q = (2.5f - 0.5f * h) * t + 0.35f * fi;
            const float r = (1.0f + 0.35f * analysis.bass) * (0.45f * (h + 1.8f) + 0.25f);
            p.x = std::cos (q) * r;
            p.y = h;
            p.z = std::sin (q) * r;
            break;
        }

        case orbitalGalaxy:
        {
            const float s = 2.4f * u + 0.15f;
            // The 2.5 * s term bends each arm into a spiral. The time term is the same at every
            // radius, so the arms never wind tighter.
            const float a = (float) (i % 3) * 2.0943952f + 2.5f * s - 0.9f * t; // three arms
            p.x = std::cos (a) * s;
            p.y = 0.15f * analysis.sub * std::sin (4.0f * s + t);
            p.z = std::sin (a) * s;
            break;
        }

        case firefliesCloud:
            p.x += 0.5f * dt * V * std::sin (1.5f * t + fi);
            p.y += 0.5f * dt * V * std::cos (0.7f * fi + 1.2f * t);
            break;

        case singularity:
            // Of the 450 particles the first 337 form the disc, whose inner edge turns at 4
            // radians a second and outer edge at about 1.1. The other 113 form two jets, odd ones
            // pointing down.
            if (i < (3 * N) / 4)
            {
                const float r = 1.9f * u + 0.55f;
                const float a = (2.2f / r) * t + fi;
                p.x = std::cos (a) * r;
                p.y = 0.05f * std::sin (3.0f * a);
                p.z = std::sin (a) * r;
            }
            else
            {
                float L = std::fmod (4.0f * u + 3.5f * t, 2.2f) * (1.0f + 0.4f * analysis.bass);
                if (i % 2 == 1)
                    L = -L;
                p.x = 0.08f * std::cos (fi);
                p.y = L;
                p.z = 0.08f * std::sin (fi);
            }
            break;

        case digitalRain:
            p.y -= (2.0f * p.phase + 1.5f) * dt * V;
            if (p.y < -2.2f)
                p.y += 4.4f;
            break;

        case supernova:
        {
            // Equal steps of u are equal steps of cos (theta), so the points don't crowd at the
            // poles. The golden-ratio turn in psi keeps successive points from lining up.
            const float theta = std::acos (1.0f - 2.0f * u);
            const float psi = (std::sqrt (5.0f) + 1.0f) * juce::MathConstants<float>::pi * fi + 0.5f * t;
            const float r = 0.65f * spec (analysis, i) + 0.75f * analysis.bass + 1.1f;
            p.x = std::cos (psi) * std::sin (theta) * r;
            p.y = std::cos (theta) * r;
            p.z = std::sin (psi) * std::sin (theta) * r;
            break;
        }

        case fountains:
        {
            // e is a drop's age. In silence its height starts at -1.2, peaks near e = 0.57 and
            // ends at -0.8.
            const float e = std::fmod (2.0f * u + 0.85f * t, 1.0f);
            const float height = (3.2f * e - 2.8f * e * e) * (1.0f + 0.4f * analysis.sub) - 1.2f;
            const float reach = (1.6f + 0.8f * analysis.bass) * e;
            p.x = std::cos (0.45f * fi) * reach;
            p.y = height;
            p.z = std::sin (0.45f * fi) * reach;
            break;
        }

        default:
            break;
    }
}

void Scene3D::drawParticles (juce::Graphics& g, juce::Rectangle<float> bounds, int look, const AudioAnalysisFrame& analysis,
                             const CameraState& camera, const ColourPalette& palette, double time)
{
    // Two swarm tiles in one frame advance it twice; a long pause advances it by 50 ms only.
    const auto dt = (float) juce::jlimit (0.001, 0.05, time - lastParticleTime);
    lastParticleTime = time;

    const auto t = (float) time;
    const float V = 1.0f + 2.5f * analysis.bass + 3.0f * analysis.beatPulse;
    const Projector project (bounds, camera, analysis, time);

    for (int i = 0; i < (int) particles.size(); ++i)
    {
        auto& p = particles[(size_t) i];
        updateParticle (p, i, look, analysis, t, dt, V);

        const auto q = project ({ p.x, p.y, p.z });

        // Tested after the update, so a particle out of view keeps moving and can come back.
        if (! q.visible)
            continue;

        // Depth 3.2 gives scale 1. The scale stops at 2.5 below depth 1.28 and at 0.2 beyond 16.
        const float s = juce::jlimit (0.2f, 2.5f, 3.2f / q.depth);
        g.setColour (alpha (mix (mix (palette.primary, palette.secondary, p.phase), palette.accent, 0.5f * analysis.beatPulse),
                            juce::jlimit (0.15f, 1.0f, 0.65f * s)));
        const float radius = (3.5f * analysis.highMid + p.size) * s;

        if (look == digitalRain)
            g.fillRect (q.x - 0.4f * radius, q.y - 2.5f * radius, 0.8f * radius, 5.0f * radius);
        else
            fillEllipse (g, q.x - radius, q.y - radius, 2.0f * radius, 2.0f * radius);
    }
}

} // namespace kst
