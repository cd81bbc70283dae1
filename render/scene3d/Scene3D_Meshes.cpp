// Scene3D reactive meshes: the built-in meshes and the loaded model (deformed, painter-sorted
// faces with depth fog, then edges), and the three special looks drawn from formulas.

#include "render/scene3d/Scene3D.h"
#include "render/scene3d/Scene3DDrawing.h"

namespace kst
{

using namespace Scene3DDrawing;

// Builds one Projector for the whole mesh, then picks the look. Types 5..7 reach their own looks
// only without useModel; with useModel but no model they fold into the built-in slots, so type 6
// draws slot 1, the torus.
void Scene3D::drawMesh (juce::Graphics& g, juce::Rectangle<float> bounds, int meshType, const AudioAnalysisFrame& analysis,
                        const CameraState& camera, const ColourPalette& palette, double time, bool useModel)
{
    const Projector project (bounds, camera, analysis, time);
    const auto t = (float) time;

    if (useModel && hasModel())
    {
        drawMeshGeometry (g, (*meshes)[modelSlot], meshType == 4, project, analysis, camera, palette, t);
        return;
    }

    if (! useModel)
    {
        switch (meshType)
        {
            case 5: drawGyroscopeRings (g, project, analysis, camera, palette, t); return;
            case 6: drawLowPolyCrystal (g, project, analysis, camera, palette, t); return;
            case 7: drawHelix (g, project, analysis, camera, palette, t); return;
            default: break;
        }
    }

    // Slot 4 without a model is the sphere with spikes.
    const int slot = ((meshType % 5) + 5) % 5;
    // The double remainder keeps negative types in range: -1 becomes 4. Type 4 uses the sphere
    // even while a model is loaded, as long as useModel is false.
    drawMeshGeometry (g, (*meshes)[(size_t) (slot == 4 ? 0 : slot)], slot == 4, project, analysis, camera, palette, t);
}

// Displaces and projects each vertex once into projected, which the faces and then the edges look
// up by vertex index. That buffer and faceOrder belong to the scene, so two threads must not draw
// with the same Scene3D at once.
void Scene3D::drawMeshGeometry (juce::Graphics& g, const Mesh3D& mesh, bool spikes, const Projector& project,
                                const AudioAnalysisFrame& analysis, const CameraState& camera,
                                const ColourPalette& palette, float t)
{
    const auto n = mesh.positions.size();
    const float D = camera.deform;
    projected.resize (n);

    for (size_t k = 0; k < n; ++k)
    {
        const auto& p = mesh.positions[k];
        const auto nrm = k < mesh.normals.size() ? mesh.normals[k] : Vec3 {};
        // Steps of 3 spread neighbouring vertices over the spectrum; spec wraps the index, so with
        // 128 bands vertex 43 reads band 129 mod 128 = 1.
        const float s = spec (analysis, 3 * (long long) k);
        float a;

        if (spikes)
        {
            // wave lies in 0..1 and its cube narrows the peaks into spikes: 0.5 shrinks to 0.125
            // while 1 stays 1. The constant 0.6 keeps them moving in silence as long as deform is
            // not 0.
            const float wave = std::abs (std::cos (6.0f * p.z - 2.5f * t) * std::sin (6.0f * p.x + 3.0f * t));
            a = wave * wave * wave * (1.8f * s + 0.6f + analysis.bass) * D;
        }
        else
        {
            a = (0.25f * analysis.sub + 0.55f * s) * D;
        }

        // Displacement comes before projection, so visibility, face order and fog all follow the
        // deformed shape.
        projected[k] = project ({ p.x + a * nrm.x, p.y + a * nrm.y, p.z + a * nrm.z });
    }

    // Rejects indices outside the vertex list as well as hidden vertices. A face or edge with one
    // such corner is dropped whole, not clipped.
    auto usable = [this, n] (int index) { return index >= 0 && (size_t) index < n && projected[(size_t) index].visible; };

    if (camera.fillOpacity > 0.02f && ! mesh.triangles.empty())
    {
        faceOrder.clear();

        for (size_t i = 0; i < mesh.triangles.size(); ++i)
        {
            const auto& tri = mesh.triangles[i];

            if (usable (tri[0]) && usable (tri[1]) && usable (tri[2]))
                faceOrder.push_back ({ (projected[(size_t) tri[0]].depth + projected[(size_t) tri[1]].depth
                                        + projected[(size_t) tri[2]].depth) / 3.0f, (int) i });
        }

        // Painter's order: the farthest face first.
        std::sort (faceOrder.begin(), faceOrder.end(), [] (const FaceKey& a, const FaceKey& b) { return a.depth > b.depth; });

        juce::Path face;

        for (const auto& key : faceOrder)
        {
            const auto& tri = mesh.triangles[(size_t) key.triangle];
            const auto& a = projected[(size_t) tri[0]];
            const auto& b = projected[(size_t) tri[1]];
            const auto& c = projected[(size_t) tri[2]];
            const float f = fog (key.depth, camera.depthFog);
            // The tint follows the triangle's own number, not its place in the sorted list, so a
            // face keeps its hue while the mesh turns: triangle 48 gives 48 % 32 = 16, halfway
            // between the two colours.
            g.setColour (alpha (mix (palette.primary, palette.secondary, (float) (key.triangle % 32) / 32.0f),
                                0.45f * camera.fillOpacity * f));
            face.clear();
            face.addTriangle (a.x, a.y, b.x, b.y, c.x, c.y);
            fillPath (g, face);
        }
    }

    // Edges come after the faces and are not sorted, so those at the back still show over the
    // fill. A mesh without triangles would vanish with the wireframe off, so its edges are drawn
    // regardless.
    if (camera.wireframe || mesh.triangles.empty())
    {
        juce::Path line;

        for (size_t i = 0; i < mesh.edges.size(); ++i)
        {
            const auto& e = mesh.edges[i];

            if (! usable (e.first) || ! usable (e.second))
                continue;

            const auto& a = projected[(size_t) e.first];
            const auto& b = projected[(size_t) e.second];
            const float f = fog ((a.depth + b.depth) / 2.0f, camera.depthFog);
            g.setColour (alpha (mix (palette.primary, palette.accent, (float) (i % 64) / 64.0f), 0.88f * f));
            drawLine (g, line, a.x, a.y, b.x, b.y, f * camera.lineThickness);
        }
    }
}

void Scene3D::drawGyroscopeRings (juce::Graphics& g, const Projector& project, const AudioAnalysisFrame& analysis,
                                  const CameraState& camera, const ColourPalette& palette, float t)
{
    const float spinRates[3] = { 1.2f, -1.5f, 0.9f };
    const juce::Colour colours[3] = { palette.primary, palette.secondary, palette.accent };

    for (int i = 0; i < 3; ++i)
    {
        const float r = 0.85f + 0.32f * (float) i + 0.18f * analysis.bass;
        const float c = std::cos (spinRates[i] * t), s = std::sin (spinRates[i] * t);
        juce::Path ring;
        bool started = false;

        for (int j = 0; j <= 48; ++j)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) j / 48.0f;
            const float e = 1.0f + 0.25f * camera.deform * spec (analysis, 2 * j);
            const float ca = std::cos (a), sa = std::sin (a);
            Vec3 p;

            // e stretches ring 0 in x and y, ring 1 in y and ring 2 in z; c and s turn each ring
            // at its own spin rate.
            if (i == 0)      p = { ca * r * e, sa * r * e * c, sa * r * s };
            else if (i == 1) p = { ca * r * c, sa * r * e, ca * r * s };
            else             p = { sa * r * s, ca * r * c, sa * r * e };

            const auto q = project (p);

            // A hidden point is left out, and the next visible one is joined to the last one drawn
            // by a straight line. The path is opened by started rather than by j == 0 because the
            // first points may be hidden.
            if (! q.visible)
                continue;

            if (started)
                ring.lineTo (q.x, q.y);
            else
                ring.startNewSubPath (q.x, q.y);

            started = true;
        }

        g.setColour (colours[i]);
        strokePath (g, ring, 1.4f * camera.lineThickness);
    }
}

void Scene3D::drawLowPolyCrystal (juce::Graphics& g, const Projector& project, const AudioAnalysisFrame& analysis,
                                  const CameraState& camera, const ColourPalette& palette, float t)
{
    // Sub bass lengthens only the tips: with deform and sub at 1 they reach 1.65 * 1.45, about
    // 2.39, while the waist stays at 1.15.
    const float E = 1.0f + 0.45f * camera.deform * analysis.sub;
    const Vec3 vertices[6] = { { 0, 1.65f * E, 0 }, { 0, -1.65f * E, 0 }, { 1.15f, 0, 0 },
                               { -1.15f, 0, 0 }, { 0, 0, 1.15f }, { 0, 0, -1.15f } };
    // The first eight edges join the tips 0 and 1 to the waist and the last four run round it; the
    // colour choice k < 8 depends on this order.
    const int edges[12][2] = { { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 1, 2 }, { 1, 3 },
                               { 1, 4 }, { 1, 5 }, { 2, 4 }, { 4, 3 }, { 3, 5 }, { 5, 2 } };
    ProjectedPoint q[6];

    for (int k = 0; k < 6; ++k)
        q[k] = project (vertices[k]);

    for (int k = 0; k < 12; ++k)
    {
        const auto& a = q[edges[k][0]];
        const auto& b = q[edges[k][1]];

        if (a.visible && b.visible)
        {
            g.setColour (k < 8 ? palette.primary : palette.accent);
            drawLine (g, a.x, a.y, b.x, b.y, 1.5f * camera.lineThickness);
        }
    }

    g.setColour (palette.secondary);

    for (int i = 0; i < 12; ++i)
    {
        // The twelve dots circle at 1.5 radians per second and rise and fall twice per turn, each
        // pushed outwards by its own band, 0 to 88 in steps of 8.
        const float a = juce::MathConstants<float>::twoPi * (float) i / 12.0f + 1.5f * t;
        const float radius = 1.85f + 0.6f * spec (analysis, 8 * i);
        const auto p = project ({ std::cos (a) * radius, 0.4f * std::sin (2.0f * a), std::sin (a) * radius });

        if (p.visible)
            dot (g, p.x, p.y, 8.0f);
    }
}

void Scene3D::drawHelix (juce::Graphics& g, const Projector& project, const AudioAnalysisFrame& analysis,
                         const CameraState& camera, const ColourPalette& palette, float t)
{
    const float T = camera.lineThickness;
    ProjectedPoint previousA, previousB;
    bool previousVisible = false;

    for (int i = 0; i < 32; ++i)
    {
        // Dividing by 31 rather than 32 puts the two ends at -1 and 1, so 4.5 * u winds each
        // strand through 9 radians, about 1.4 turns.
        const float u = 2.0f * (float) i / 31.0f - 1.0f;
        const float a = 4.5f * u + 2.2f * t;
        const float radius = 0.85f + 0.45f * camera.deform * spec (analysis, 3 * i);
        const float b = a + juce::MathConstants<float>::pi;
        const auto pa = project ({ std::cos (a) * radius, 1.9f * u, std::sin (a) * radius });
        const auto pb = project ({ std::cos (b) * radius, 1.9f * u, std::sin (b) * radius });
        const bool visible = pa.visible && pb.visible;

        if (visible)
        {
            g.setColour (alpha (palette.accent, 0.75f));
            drawLine (g, pa.x, pa.y, pb.x, pb.y, 0.9f * T);
            g.setColour (palette.primary);
            dot (g, pa.x, pa.y, 7.0f);
            g.setColour (palette.secondary);
            dot (g, pb.x, pb.y, 7.0f);

            // Strands are drawn only between two visible pairs. The previous pair is stored even
            // when hidden, so a hidden step leaves a gap instead of a line across it.
            if (i > 0 && previousVisible)
            {
                g.setColour (palette.primary);
                drawLine (g, previousA.x, previousA.y, pa.x, pa.y, 1.3f * T);
                g.setColour (palette.secondary);
                drawLine (g, previousB.x, previousB.y, pb.x, pb.y, 1.3f * T);
            }
        }

        previousA = pa;
        previousB = pb;
        previousVisible = visible;
    }
}

} // namespace kst
