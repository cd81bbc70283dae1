// Scene3D: construction, the built-in meshes, the particles' start state, model loading and the
// perspective projection every look uses.

#include "render/scene3d/Scene3D.h"
#include "render/models/ModelAssetLoader.h"

namespace kst
{

namespace
{
    constexpr float degToRad = juce::MathConstants<float>::pi / 180.0f;
    // The projection divides by depth, so this cut-off keeps the divisor positive and stops points
    // behind the camera from appearing mirrored.
    constexpr float minVisibleDepth = 0.15f; // points at or behind this depth are not drawn

    // A length of 1e-6 or less gives +y instead, so a degenerate point cannot divide by zero and
    // put NaN into the normals.
    Vec3 normalisedOrUp (Vec3 p)
    {
        const float len = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        return len > 1.0e-6f ? Vec3 { p.x / len, p.y / len, p.z / len } : Vec3 { 0.0f, 1.0f, 0.0f };
    }

    // Unit sphere of 15 rows of 22 vertices, from y = 1 down to y = -1. Each pole is a full row of
    // coincident points, which keeps the index of a vertex at segments * row + s throughout.
    Mesh3D makeSphere()
    {
        constexpr int rings = 14, segments = 22;
        Mesh3D m;

        for (int k = 0; k <= rings; ++k)
        {
            const float phi = juce::MathConstants<float>::pi * (float) k / (float) rings;

            for (int s = 0; s < segments; ++s)
            {
                const float theta = juce::MathConstants<float>::twoPi * (float) s / (float) segments;
                const Vec3 p { std::cos (theta) * std::sin (phi), std::cos (phi), std::sin (theta) * std::sin (phi) };
                m.positions.push_back (p);
                m.normals.push_back (normalisedOrUp (p));
            }
        }

        // For r = 0, s = 21 the corners are a = 21, b = 0, c = 43 and b + segments = 22: the
        // modulo closes the seam between the last column and the first.
        for (int r = 0; r < rings; ++r)
        {
            for (int s = 0; s < segments; ++s)
            {
                const int a = segments * r + s;
                const int b = segments * r + (s + 1) % segments;
                const int c = a + segments;
                m.edges.emplace_back (a, b);
                m.edges.emplace_back (a, c);
                m.triangles.push_back ({ a, c, b });
                m.triangles.push_back ({ b, c, b + segments });
            }
        }

        return m;
    }

    Mesh3D makeTorus()
    {
        constexpr int major = 28, minor = 12;
        constexpr float majorRadius = 1.05f, minorRadius = 0.38f;
        Mesh3D m;

        for (int i = 0; i < major; ++i)
        {
            const float u = juce::MathConstants<float>::twoPi * (float) i / (float) major;

            for (int l = 0; l < minor; ++l)
            {
                const float v = juce::MathConstants<float>::twoPi * (float) l / (float) minor;
                const float g = majorRadius + minorRadius * std::cos (v);
                const Vec3 p { std::cos (u) * g, minorRadius * std::sin (v), std::sin (u) * g };
                m.positions.push_back (p);
                // Subtracting the centre of the tube's circle at angle u leaves the direction out
                // of the tube, not out of the origin.
                m.normals.push_back (normalisedOrUp ({ p.x - majorRadius * std::cos (u), p.y,
                                                       p.z - majorRadius * std::sin (u) }));
            }
        }

        // Both directions wrap: for i = 27, l = 11 the corners are a = 335, b = 11, c = 0 and d =
        // 324.
        for (int i = 0; i < major; ++i)
        {
            for (int l = 0; l < minor; ++l)
            {
                const int a = minor * i + l;
                const int b = minor * ((i + 1) % major) + l;
                const int c = minor * ((i + 1) % major) + (l + 1) % minor;
                const int d = minor * i + (l + 1) % minor;
                m.edges.emplace_back (a, b);
                m.edges.emplace_back (a, d);
                m.triangles.push_back ({ a, b, c });
                m.triangles.push_back ({ a, c, d });
            }
        }

        return m;
    }

    Mesh3D makeIcosahedron()
    {
        constexpr float phi = 1.618034f, radius = 1.25f;
        const Vec3 points[12] = { { -1, phi, 0 }, { 1, phi, 0 }, { -1, -phi, 0 }, { 1, -phi, 0 },
                                  { 0, -1, phi }, { 0, 1, phi }, { 0, -1, -phi }, { 0, 1, -phi },
                                  { phi, 0, -1 }, { phi, 0, 1 }, { -phi, 0, -1 }, { -phi, 0, 1 } };
        const int faces[20][3] = { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 }, { 0, 10, 11 },
                                   { 1, 5, 9 }, { 5, 11, 4 }, { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 },
                                   { 3, 9, 4 }, { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 }, { 3, 8, 9 },
                                   { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 }, { 8, 6, 7 }, { 9, 8, 1 } };
        Mesh3D m;

        for (const auto& p : points)
        {
            const auto n = normalisedOrUp (p);
            m.normals.push_back (n);
            m.positions.push_back ({ radius * n.x, radius * n.y, radius * n.z });
        }

        // Neighbouring faces share an edge and each adds it, so the list holds 60 entries for 30
        // distinct edges.
        for (const auto& f : faces)
        {
            m.triangles.push_back ({ f[0], f[1], f[2] });
            m.edges.emplace_back (f[0], f[1]);
            m.edges.emplace_back (f[1], f[2]);
            m.edges.emplace_back (f[2], f[0]);
        }

        return m;
    }

    // Two nested cubes with edges but no triangles; drawMeshGeometry draws the edges of such a
    // mesh even with the wireframe off.
    Mesh3D makeDoubleCube()
    {
        const float halfSizes[2] = { 1.15f, 0.58f };
        const int cubeEdges[12][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 }, { 4, 5 }, { 5, 7 },
                                       { 7, 6 }, { 6, 4 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };
        Mesh3D m;

        for (int j = 0; j < 2; ++j)
        {
            const float s = halfSizes[j];

            for (int l = 0; l < 8; ++l)
            {
                // Bits 0, 1 and 2 of l choose the sign of x, y and z: corner 5 is (+s, -s, +s).
                // cubeEdges relies on this numbering, joining corners whose numbers differ in one
                // bit.
                const Vec3 p { (l & 1) ? s : -s, (l & 2) ? s : -s, (l & 4) ? s : -s };
                m.positions.push_back (p);
                m.normals.push_back (normalisedOrUp (p));
            }
        }

        for (int j = 0; j < 2; ++j)
            for (const auto& e : cubeEdges)
                m.edges.emplace_back (e[0] + 8 * j, e[1] + 8 * j);

        for (int l = 0; l < 8; ++l)
            m.edges.emplace_back (l, l + 8);

        return m;
    }
}

Scene3D::Scene3D()
{
    buildBuiltinMeshes();

    juce::Random random (42);
    particles.reserve (numParticles);

    for (int i = 0; i < numParticles; ++i)
    {
        // The draws are made in exactly this order, so every scene starts with the same swarm.
        Particle p;
        p.x = 6.0f * random.nextFloat() - 3.0f;
        p.y = 6.0f * random.nextFloat() - 3.0f;
        p.z = 8.0f * random.nextFloat() - 4.0f;
        p.vx = 0.4f * (random.nextFloat() - 0.5f);
        p.vy = 0.4f * (random.nextFloat() - 0.5f);
        p.vz = -1.5f - 2.0f * random.nextFloat();
        p.phase = random.nextFloat();
        p.size = 1.5f + 3.0f * random.nextFloat();
        particles.push_back (p);
    }
}

// Slot 4 keeps its empty default mesh, which hasModel reads as no model.
void Scene3D::buildBuiltinMeshes()
{
    auto set = std::make_shared<MeshSet>();
    (*set)[0] = makeSphere();
    (*set)[1] = makeTorus();
    (*set)[2] = makeIcosahedron();
    (*set)[3] = makeDoubleCube();
    meshes = std::move (set);
}

// The file is read into a local mesh first, so a failure leaves both the meshes and the version
// count untouched.
bool Scene3D::loadModel (const juce::File& file)
{
    Mesh3D mesh;

    if (! ModelAssetLoader::loadModel (file, mesh))
        return false;

    // Other scenes may share the current set, so the model goes into a copy and only this scene's
    // pointer moves to it.
    auto set = std::make_shared<MeshSet> (*meshes);
    (*set)[modelSlot] = std::move (mesh);
    meshes = std::move (set);
    ++modelVersion;
    return true;
}

Scene3D::Projector::Projector (juce::Rectangle<float> bounds, const CameraState& camera,
                               const AudioAnalysisFrame& analysis, double time)
{
    const auto t = (float) time;
    const float theta = (camera.yaw + 45.0f * t * camera.autoOrbit) * degToRad;
    const float phi = camera.pitch * degToRad;
    const float rho = camera.roll * degToRad;
    // Half of this range is 12.5..65 degrees, which keeps the tangent in focal finite and above
    // zero.
    const float fov = juce::jlimit (25.0f, 130.0f, camera.fov);
    const float shake = 0.12f * camera.shake * analysis.bass;

    x = bounds.getX();
    y = bounds.getY();
    halfW = bounds.getWidth() / 2.0f;
    halfH = bounds.getHeight() / 2.0f;
    aspect = bounds.getWidth() / std::max (bounds.getHeight(), 1.0f);
    cosYaw = std::cos (theta);
    sinYaw = std::sin (theta);
    cosPitch = std::cos (phi);
    sinPitch = std::sin (phi);
    cosRoll = std::cos (rho);
    sinRoll = std::sin (rho);
    // A distance of 3.6 with a full beat pulse and a punch of 1 gives 2.7; the floor of 1 keeps a
    // strong punch from pulling the camera through the origin.
    dist = std::max (camera.distance - 0.9f * analysis.beatPulse * camera.kickZoomPunch, 1.0f);
    focal = 1.0f / std::tan (fov * degToRad / 2.0f);
    shakeX = shake * std::sin (43.0f * t);
    shakeY = shake * std::cos (37.0f * t);
}

// Yaw turns the point about y, then pitch about x, then roll in the picture plane. Depth does not
// depend on roll and grows away from the camera; the origin lies at depth dist.
Scene3D::ProjectedPoint Scene3D::Projector::operator() (Vec3 p) const noexcept
{
    const float xr = p.x * cosYaw + p.z * sinYaw;
    const float zr = p.z * cosYaw - p.x * sinYaw;
    const float yr = p.y * cosPitch - zr * sinPitch;
    const float depth = zr * cosPitch + p.y * sinPitch + dist;

    // The coordinates of a hidden point are placeholders, so callers must test visible before
    // using them.
    if (depth <= minVisibleDepth)
        return { 0.0f, 0.0f, depth, false };

    // Dividing by aspect makes x and y scale alike, so fov is the vertical angle. In a 200 x 100
    // tile with fov 90, no rotation or shake and dist 2, the point (1, 0, 0) lands 25 pixels right
    // of the centre and (0, 1, 0) lands 25 above it; y is subtracted because pixel rows count
    // downwards.
    const float sx = x + halfW + (cosRoll * xr - sinRoll * yr + shakeX) * focal / aspect / depth * halfW;
    const float sy = y + halfH - focal * (cosRoll * yr + sinRoll * xr + shakeY) / depth * halfH;
    return { sx, sy, depth, true };
}

Scene3D::ProjectedPoint Scene3D::projectPoint (Vec3 p, juce::Rectangle<float> bounds, const CameraState& camera,
                                               const AudioAnalysisFrame& analysis, double time)
{
    return Projector (bounds, camera, analysis, time) (p);
}

} // namespace kst
