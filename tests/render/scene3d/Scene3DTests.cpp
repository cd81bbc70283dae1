#include <gtest/gtest.h>

#include "render/scene3d/Scene3D.h"
#include "ModelFixtures.h"
#include "TestHelpers.h"

using kst::AudioAnalysisFrame;
using kst::CameraState;
using kst::Scene3D;
using kst::Vec3;

namespace
{
constexpr float degToRad = juce::MathConstants<float>::pi / 180.0f;

kst::ColourPalette testPalette()
{
    return { "test", juce::Colour (0xffff2060), juce::Colour (0xff20c0ff), juce::Colour (0xfff0f020), juce::Colours::black };
}

AudioAnalysisFrame loudFrame()
{
    AudioAnalysisFrame a;
    a.sub = 0.8f;
    a.bass = 0.9f;
    a.lowMid = 0.5f;
    a.highMid = 0.4f;
    a.beatPulse = 0.6f;
    for (int i = 0; i < AudioAnalysisFrame::numSpectrumBands; ++i)
        a.spectrum[i] = 0.5f + 0.5f * std::sin ((float) i * 0.3f);
    for (int r = 0; r < AudioAnalysisFrame::numHistoryRows; ++r)
        for (int c = 0; c < AudioAnalysisFrame::numHistoryColumns; ++c)
            a.history[r][c] = 0.5f + 0.5f * std::sin ((float) (r + c) * 0.4f);
    return a;
}

int countPaintedPixels (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += data.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

template <typename Draw>
juce::Image render (Draw&& draw, int w = 320, int h = 180)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g, juce::Rectangle<float> (0, 0, (float) w, (float) h));
    return image;
}

float length (Vec3 v) { return std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z); }
} // namespace

TEST (Scene3D, BuiltInMeshes)
{
    Scene3D scene;
    struct Case { int slot; size_t vertices, edges, triangles; };
    for (const auto& c : { Case { 0, 330, 616, 616 }, Case { 1, 336, 672, 672 }, Case { 2, 12, 60, 20 }, Case { 3, 16, 32, 0 } })
    {
        SCOPED_TRACE (c.slot);
        const auto& m = scene.getMesh (c.slot);
        EXPECT_EQ (m.positions.size(), c.vertices);
        EXPECT_EQ (m.normals.size(), c.vertices);
        EXPECT_EQ (m.edges.size(), c.edges);
        EXPECT_EQ (m.triangles.size(), c.triangles);

        for (const auto& e : m.edges)
            ASSERT_TRUE (e.first >= 0 && e.second >= 0 && (size_t) e.first < c.vertices && (size_t) e.second < c.vertices);
        for (const auto& t : m.triangles)
            for (int v : t)
                ASSERT_TRUE (v >= 0 && (size_t) v < c.vertices);
    }

    EXPECT_FALSE (scene.hasModel());
    EXPECT_TRUE (scene.getMesh (4).positions.empty());

    // Sphere vertex k * 22 + s: ring 7, segment 5.
    const auto& sphere = scene.getMesh (0);
    const float phi = juce::MathConstants<float>::pi * 7 / 14, theta = juce::MathConstants<float>::twoPi * 5 / 22;
    const auto v = sphere.positions[7 * 22 + 5];
    EXPECT_NEAR (v.x, std::cos (theta) * std::sin (phi), 1e-6f);
    EXPECT_NEAR (v.y, std::cos (phi), 1e-6f);
    EXPECT_NEAR (v.z, std::sin (theta) * std::sin (phi), 1e-6f);
    EXPECT_EQ (sphere.triangles[1], (std::array<int, 3> { 1, 22, 23 }));

    // Icosahedron: every vertex at radius 1.25 with its unit normal pointing outwards.
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& ico = scene.getMesh (2);
        EXPECT_NEAR (length (ico.positions[i]), 1.25f, 1e-5f);
        EXPECT_NEAR (ico.normals[i].x * 1.25f, ico.positions[i].x, 1e-5f);
    }

    // Double cube: the last eight edges join the two cubes' corners.
    const auto& cube = scene.getMesh (3);
    EXPECT_EQ (cube.edges[24], (std::pair<int, int> (0, 8)));
    EXPECT_NEAR (cube.positions[7].x, 1.15f, 1e-6f);
    EXPECT_NEAR (cube.positions[8].y, -0.58f, 1e-6f);
}

TEST (Scene3D, ParticlesStartFromRandomSeed42)
{
    Scene3D scene;
    ASSERT_EQ (scene.getParticles().size(), 450u);
    juce::Random r (42);
    const auto& p = scene.getParticles()[0];
    EXPECT_FLOAT_EQ (p.x, 6 * r.nextFloat() - 3);
    EXPECT_FLOAT_EQ (p.y, 6 * r.nextFloat() - 3);
    EXPECT_FLOAT_EQ (p.z, 8 * r.nextFloat() - 4);
    EXPECT_FLOAT_EQ (p.vx, 0.4f * (r.nextFloat() - 0.5f));
    EXPECT_FLOAT_EQ (p.vy, 0.4f * (r.nextFloat() - 0.5f));
    EXPECT_FLOAT_EQ (p.vz, -1.5f - 2 * r.nextFloat());
    EXPECT_FLOAT_EQ (p.phase, r.nextFloat());
    EXPECT_FLOAT_EQ (p.size, 1.5f + 3 * r.nextFloat());
    // The second particle continues the same sequence.
    EXPECT_FLOAT_EQ (scene.getParticles()[1].x, 6 * r.nextFloat() - 3);
    EXPECT_EQ (scene.getLastParticleTime(), 0.0);
}

TEST (Scene3D, ProjectionOfKnownPoints)
{
    const AudioAnalysisFrame silent;
    const juce::Rectangle<float> bounds (10, 20, 200, 100);
    const float f = 1.0f / std::tan (32.5f * degToRad);
    CameraState camera; // yaw 25, pitch 18, distance 3.6, fov 65

    auto origin = Scene3D::projectPoint ({ 0, 0, 0 }, bounds, camera, silent, 0.0);
    EXPECT_TRUE (origin.visible);
    EXPECT_FLOAT_EQ (origin.x, 110);
    EXPECT_FLOAT_EQ (origin.y, 70);
    EXPECT_FLOAT_EQ (origin.depth, 3.6f);

    // (0, 1, 0): yaw does not move it; pitch tilts it towards the camera.
    auto up = Scene3D::projectPoint ({ 0, 1, 0 }, bounds, camera, silent, 0.0);
    const float depthUp = std::sin (18 * degToRad) + 3.6f;
    EXPECT_NEAR (up.depth, depthUp, 1e-5f);
    EXPECT_NEAR (up.x, 110, 1e-4f);
    EXPECT_NEAR (up.y, 70 - f * std::cos (18 * degToRad) / depthUp * 50, 1e-3f);

    // With yaw, pitch and roll 0: x is divided by the aspect ratio w / h = 2.
    CameraState flat;
    flat.yaw = flat.pitch = 0;
    auto right = Scene3D::projectPoint ({ 1, 0, 0 }, bounds, flat, silent, 0.0);
    EXPECT_NEAR (right.x, 110 + f / 2 / 3.6f * 100, 1e-3f);
    EXPECT_NEAR (right.y, 70, 1e-4f);

    // Roll 90 turns +x into screen up.
    flat.roll = 90;
    auto rolled = Scene3D::projectPoint ({ 1, 0, 0 }, bounds, flat, silent, 0.0);
    EXPECT_NEAR (rolled.x, 110, 1e-3f);
    EXPECT_NEAR (rolled.y, 70 - f / 3.6f * 50, 1e-3f);
    flat.roll = 0;

    // Auto orbit turns the yaw 45 degrees per second: after 2 s, +x has turned 90 degrees.
    flat.autoOrbit = 1;
    auto orbited = Scene3D::projectPoint ({ 1, 0, 0 }, bounds, flat, silent, 2.0);
    EXPECT_NEAR (orbited.depth, 3.6f - 1.0f, 1e-5f);
    flat.autoOrbit = 0;

    // Points at depth 0.15 or less are not visible.
    EXPECT_FALSE (Scene3D::projectPoint ({ 0, 0, -3.46f }, bounds, flat, silent, 0.0).visible);
    EXPECT_TRUE (Scene3D::projectPoint ({ 0, 0, -3.44f }, bounds, flat, silent, 0.0).visible);

    // A strong kick on a camera at distance 1 keeps the distance at 1.
    AudioAnalysisFrame kick;
    kick.beatPulse = 1;
    flat.distance = 1;
    flat.kickZoomPunch = 1;
    EXPECT_FLOAT_EQ (Scene3D::projectPoint ({ 0, 0, 0 }, bounds, flat, kick, 0.0).depth, 1.0f);
    // Out-of-range field of view is clamped to 25..130 degrees.
    flat.distance = 3.6f;
    flat.fov = 500;
    auto wide = Scene3D::projectPoint ({ 1, 0, 0 }, bounds, flat, silent, 0.0);
    EXPECT_NEAR (wide.x, 110 + 1.0f / std::tan (65 * degToRad) / 2 / 3.6f * 100, 1e-3f);
}

TEST (Scene3D, ParticleTimeStepIsClamped)
{
    Scene3D scene;
    const AudioAnalysisFrame silent;
    const CameraState camera;
    const auto palette = testPalette();
    juce::Image image (juce::Image::ARGB, 64, 36, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> bounds (0, 0, 64, 36);

    auto expectStep = [&] (double time, float dt) {
        auto before = scene.getParticles();
        scene.drawParticles (g, bounds, 0, silent, camera, palette, time);
        EXPECT_EQ (scene.getLastParticleTime(), time);
        for (size_t i = 0; i < before.size(); ++i)
        {
            float z = before[i].z + dt * before[i].vz; // V = 1 with silent audio
            if (z < -2.5f)
                z += 7.5f;
            ASSERT_NEAR (scene.getParticles()[i].z, z, 1e-5f) << "particle " << i << " at " << time;
        }
    };

    expectStep (1.0, 0.05f);      // a long pause advances by 50 ms only
    expectStep (1.0, 0.001f);     // a second swarm tile in the same frame
    expectStep (1.0 + 1.0 / 30, 1.0f / 30); // one export frame at 30 fps

    // The formula looks overwrite positions; the digital rain moves y only.
    auto before = scene.getParticles();
    scene.drawParticles (g, bounds, 5, silent, camera, palette, 1.1);
    EXPECT_EQ (scene.getParticles()[3].x, before[3].x);
    EXPECT_NE (scene.getParticles()[3].y, before[3].y);
}

TEST (Scene3D, MeshFacesAndEdgesFollowFillAndWireframe)
{
    Scene3D scene;
    const AudioAnalysisFrame silent;
    const auto palette = testPalette();
    auto draw = [&] (int meshType, float fill, bool wireframe, bool useModel = false) {
        CameraState camera;
        camera.fillOpacity = fill;
        camera.wireframe = wireframe;
        return countPaintedPixels (render ([&] (juce::Graphics& g, juce::Rectangle<float> b) {
            scene.drawMesh (g, b, meshType, silent, camera, palette, 0.5, useModel);
        }));
    };

    EXPECT_EQ (draw (0, 0.02f, false), 0);  // no faces at fill 0.02 and no edges without wireframe
    EXPECT_GT (draw (0, 0.03f, false), 0);
    EXPECT_GT (draw (0, 0.0f, true), 0);
    EXPECT_GT (draw (3, 0.45f, false), 0);  // the double cube has no faces: it always draws edges
    EXPECT_GT (draw (3, 0.0f, false, true), 0); // useModel without a model: the built-in mesh
}

TEST (Scene3D, LoadedModelAndSpikes)
{
    qvtest::ScratchFolder dir;
    Scene3D scene;
    auto bad = dir / "bad.obj";
    bad.replaceWithText ("# nothing\n");
    EXPECT_FALSE (scene.loadModel (bad));
    EXPECT_FALSE (scene.hasModel());

    auto good = dir / "m.obj";
    good.replaceWithText ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 1 4 3 2\n");
    ASSERT_TRUE (scene.loadModel (good));
    ASSERT_TRUE (scene.hasModel());
    EXPECT_EQ (scene.getMesh (4).positions.size(), 5u);

    // A later failure keeps the model.
    EXPECT_FALSE (scene.loadModel (dir / "missing.fbx"));
    EXPECT_EQ (scene.getMesh (4).positions.size(), 5u);

    // With a model, every mesh type but 4 pushes along the normals; type 4 adds the spikes.
    const auto audio = loudFrame();
    const auto palette = testPalette();
    CameraState camera;
    camera.deform = 1.5f;
    auto draw = [&] (int meshType) {
        return render ([&] (juce::Graphics& g, juce::Rectangle<float> b) {
            scene.drawMesh (g, b, meshType, audio, camera, palette, 0.7, true);
        });
    };
    const auto push0 = draw (0), push2 = draw (2), spikes = draw (4);
    EXPECT_GT (countPaintedPixels (push0), 0);
    EXPECT_TRUE (sameImages (push0, push2));
    EXPECT_FALSE (sameImages (push0, spikes));
}

// Copies of a scene (one per band of a frame, an export's fresh state) share the meshes instead
// of copying a large model, take over the particles' motion, and keep the model they were made
// with when the original loads another.
TEST (Scene3D, CopiesShareTheMeshesAndFollowTheMotion)
{
    qvtest::ScratchFolder dir;
    Scene3D scene;
    auto model = dir / "m.obj";
    model.replaceWithText ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.5 0.5 1\nf 1 2 4\nf 2 3 4\nf 3 1 4\n");
    ASSERT_TRUE (scene.loadModel (model));

    Scene3D copy (scene);
    EXPECT_EQ (&copy.getMesh (Scene3D::modelSlot), &scene.getMesh (Scene3D::modelSlot)) << "no copy of the model";
    EXPECT_EQ (copy.getModelVersion(), scene.getModelVersion());

    const auto audio = loudFrame();
    CameraState camera;
    render ([&] (juce::Graphics& g, juce::Rectangle<float> b) { scene.drawParticles (g, b, 0, audio, camera, testPalette(), 1.0); });
    EXPECT_NE (copy.getParticles()[0].z, scene.getParticles()[0].z) << "the starfield moved";
    copy.copyMotionFrom (scene);
    EXPECT_EQ (copy.getParticles()[0].z, scene.getParticles()[0].z);
    EXPECT_EQ (copy.getLastParticleTime(), scene.getLastParticleTime());

    auto other = dir / "n.obj";
    other.replaceWithText ("v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n");
    ASSERT_TRUE (scene.loadModel (other));
    EXPECT_NE (copy.getModelVersion(), scene.getModelVersion());
    EXPECT_EQ (copy.getMesh (Scene3D::modelSlot).positions.size(), 4u) << "the copy keeps its model";
    EXPECT_EQ (scene.getMesh (Scene3D::modelSlot).positions.size(), 3u);
}

TEST (Scene3D, FacesTouchingAPointBehindTheCameraAreSkipped)
{
    // Face 1 has a vertex at z = -1.2 after normalisation; with the camera at distance 1.1 that
    // vertex lies behind it, so face 1 is not drawn and the picture equals the model without it.
    qvtest::ScratchFolder dir;
    const juce::String vertices = "v -1 -1 1\nv 1 -1 1\nv 0 1 1\nv -1 0 1\nv 1 0 1\nv 0 0 -1\n";
    auto both = dir / "both.obj", first = dir / "first.obj";
    both.replaceWithText (vertices + "f 1 2 3\nf 4 5 6\n");
    first.replaceWithText (vertices + "f 1 2 3\n");

    const AudioAnalysisFrame silent;
    CameraState camera;
    camera.distance = 1.1f;
    camera.yaw = camera.pitch = 0;
    camera.wireframe = false;
    ASSERT_LE (Scene3D::projectPoint ({ 0, 0, -1.2f }, { 0, 0, 320, 180 }, camera, silent, 0.0).depth, 0.15f);

    auto draw = [&] (const juce::File& model) {
        Scene3D scene;
        EXPECT_TRUE (scene.loadModel (model));
        return render ([&] (juce::Graphics& g, juce::Rectangle<float> b) {
            scene.drawMesh (g, b, 0, silent, camera, testPalette(), 0.0, true);
        });
    };

    const auto withBoth = draw (both);
    EXPECT_GT (countPaintedPixels (withBoth), 0);
    EXPECT_TRUE (sameImages (withBoth, draw (first)));
}

// Every look of every 3D operation draws something with lively audio and a default camera;
// the pictures go to the build folder as a gallery for the eye.
TEST (Scene3D, EveryLookDraws)
{
    Scene3D scene;
    const auto audio = loudFrame();
    const auto palette = testPalette();
    CameraState camera;
    camera.deform = 1;
    const auto gallery = qvtest::getTestOutputDirectory().getChildFile ("scene3d-gallery");
    gallery.createDirectory();

    const char* names[] = { "mesh", "terrain", "particles", "tunnels" };

    for (int op = 0; op < 4; ++op)
    {
        for (int look = 0; look < 8; ++look)
        {
            SCOPED_TRACE (juce::String (names[op]) + " " + juce::String (look));
            auto image = render ([&] (juce::Graphics& g, juce::Rectangle<float> b) {
                g.fillAll (juce::Colours::black.withAlpha (0.0f));
                switch (op)
                {
                    case 0: scene.drawMesh (g, b, look, audio, camera, palette, 1.3, false); break;
                    case 1: scene.drawWaterfallTerrain (g, b, look, audio, camera, palette, 1.3); break;
                    case 2: scene.drawParticles (g, b, look, audio, camera, palette, 1.3 + 0.02 * look); break;
                    default: scene.drawRaymarchedTunnels (g, b, look, audio, camera, palette, 1.3); break;
                }
            });
            EXPECT_GT (countPaintedPixels (image), 50);

            juce::FileOutputStream out (gallery.getChildFile (juce::String (names[op]) + "-" + juce::String (look) + ".png"));
            if (out.openedOk())
            {
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }
    }
}

TEST (Scene3D, FlatTerrainWithoutDeform)
{
    // With deform 0 every row lies on the ground plane: looks 0 (unchanged heights) and 5 (the
    // crater formula) draw the same rows, whatever the history holds.
    Scene3D scene;
    const auto audio = loudFrame();
    CameraState camera;
    camera.deform = 0;
    auto draw = [&] (int look) {
        return render ([&] (juce::Graphics& g, juce::Rectangle<float> b) {
            scene.drawWaterfallTerrain (g, b, look, audio, camera, testPalette(), 2.0);
        });
    };
    EXPECT_TRUE (sameImages (draw (1), draw (5)));
    EXPECT_TRUE (sameImages (draw (3), draw (7)));
}
