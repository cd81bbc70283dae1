/*
 * Measures single 3D draws, each timed as one frame: make a Graphics on the image, clear it to
 * black, draw. A fixture built before the loop supplies the image, the scene and fixed audio,
 * camera and palette values, so between the frames of one run only the time passed in changes, by
 * 1/60 s. The model benchmark first writes an OBJ file and loads it into the scene, also outside
 * the timing.
 */
#include <benchmark/benchmark.h>

#include "render/scene3d/Scene3D.h"
#include "render/models/ModelAssetLoader.h"

// Software 3D drawing into a 1280 x 720 ARGB image on one core: the built-in sphere, a
// 10,000-triangle model, and every terrain, particle and tunnel look.

namespace
{
struct Fixture
{
    Fixture()
    {
        palette = { "bench", juce::Colour (0xffff2060), juce::Colour (0xff20c0ff), juce::Colour (0xfff0f020), juce::Colours::black };
        audio.sub = 0.7f;
        audio.bass = 0.8f;
        audio.highMid = 0.4f;
        audio.beatPulse = 0.5f;
        // The sine is scaled and shifted to stay between 0 and 1, as is the history below.
        for (int i = 0; i < kst::AudioAnalysisFrame::numSpectrumBands; ++i)
            audio.spectrum[i] = 0.5f + 0.5f * std::sin ((float) i * 0.3f);
        for (int r = 0; r < kst::AudioAnalysisFrame::numHistoryRows; ++r)
            for (int c = 0; c < kst::AudioAnalysisFrame::numHistoryColumns; ++c)
                audio.history[r][c] = 0.5f + 0.5f * std::sin ((float) (r + c) * 0.4f);
        camera.deform = 1.0f;
    }

    juce::Image image { juce::Image::ARGB, 1280, 720, true };
    juce::Rectangle<float> bounds { 0, 0, 1280, 720 };
    kst::Scene3D scene;
    kst::AudioAnalysisFrame audio;
    kst::CameraState camera;
    kst::ColourPalette palette;
};

// A 50 x 50 x 2 cell sphere-like grid: 5,000 quads = 10,000 triangles.
juce::File tenThousandTriangleModel()
{
    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv-bench-10k.obj");
    juce::MemoryOutputStream text;
    constexpr int n = 51;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n * 2; ++j)
        {
            // Dividing by n - 1 takes phi from pole to pole, both included (i = 50 gives pi),
            // while theta divides by the full 102 points and so stops short of 2 pi, which would
            // repeat the point at j = 0.
            const float phi = juce::MathConstants<float>::pi * (float) i / (n - 1);
            const float theta = juce::MathConstants<float>::twoPi * (float) j / (n * 2);
            const float r = 1.0f + 0.2f * std::sin (5.0f * theta) * std::sin (3.0f * phi);
            text << "v " << r * std::cos (theta) * std::sin (phi) << " " << r * std::cos (phi) << " " << r * std::sin (theta) * std::sin (phi) << "\n";
        }
    // 50 x 101 cells make 5,050 quads, or 10,100 triangles when each is split in two. At the poles
    // one side of each quad shrinks to a point; without those 202 flat triangles 9,898 remain,
    // still above the 9,800 the benchmark asks for.
    for (int i = 0; i < n - 1; ++i)
        for (int j = 0; j < n * 2 - 1; ++j)
        {
            // OBJ numbers start at 1 and a ring has 102 points: i = 1, j = 0 gives a = 103, b =
            // 104, c = 205, d = 206. The face lists them as a, c, d, b to go round the quad's edge
            // without crossing it.
            const int a = i * n * 2 + j + 1, b = a + 1, c = a + n * 2, d = c + 1;
            text << "f " << a << " " << c << " " << d << " " << b << "\n";
        }
    f.replaceWithData (text.getData(), text.getDataSize());
    return f;
}
} // namespace

static void BM_DrawMeshSphere (benchmark::State& state)
{
    Fixture fx;
    double t = 0;
    for (auto _ : state)
    {
        juce::Graphics g (fx.image);
        g.fillAll (juce::Colours::black);
        fx.scene.drawMesh (g, fx.bounds, 0, fx.audio, fx.camera, fx.palette, t += 1.0 / 60, false);
    }
}
BENCHMARK (BM_DrawMeshSphere)->Unit (benchmark::kMillisecond);

static void BM_DrawMeshModel10kTriangles (benchmark::State& state)
{
    Fixture fx;
    // The mesh is looked at only after a successful load, since || stops at the first true test.
    if (! fx.scene.loadModel (tenThousandTriangleModel()) || fx.scene.getMesh (4).triangles.size() < 9800)
        state.SkipWithError ("model did not load");
    double t = 0;
    for (auto _ : state)
    {
        juce::Graphics g (fx.image);
        g.fillAll (juce::Colours::black);
        fx.scene.drawMesh (g, fx.bounds, (int) state.range (0), fx.audio, fx.camera, fx.palette, t += 1.0 / 60, true);
    }
}
BENCHMARK (BM_DrawMeshModel10kTriangles)->Arg (0)->Arg (4)->Unit (benchmark::kMillisecond);

// Operation is fixed when the template is instantiated, so each registration below times one kind
// of drawing; 3 falls to the default case. DenseRange includes both ends, giving looks 0 to 7.
template <int Operation>
static void BM_DrawLook (benchmark::State& state)
{
    Fixture fx;
    const int look = (int) state.range (0);
    double t = 0;
    for (auto _ : state)
    {
        juce::Graphics g (fx.image);
        g.fillAll (juce::Colours::black);
        t += 1.0 / 60;
        switch (Operation)
        {
            case 0: fx.scene.drawMesh (g, fx.bounds, look, fx.audio, fx.camera, fx.palette, t, false); break;
            case 1: fx.scene.drawWaterfallTerrain (g, fx.bounds, look, fx.audio, fx.camera, fx.palette, t); break;
            case 2: fx.scene.drawParticles (g, fx.bounds, look, fx.audio, fx.camera, fx.palette, t); break;
            default: fx.scene.drawRaymarchedTunnels (g, fx.bounds, look, fx.audio, fx.camera, fx.palette, t); break;
        }
    }
}
BENCHMARK_TEMPLATE (BM_DrawLook, 0)->Name ("BM_MeshLook")->DenseRange (0, 7)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DrawLook, 1)->Name ("BM_TerrainLook")->DenseRange (0, 7)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DrawLook, 2)->Name ("BM_ParticleLook")->DenseRange (0, 7)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (BM_DrawLook, 3)->Name ("BM_TunnelLook")->DenseRange (0, 7)->Unit (benchmark::kMillisecond);
