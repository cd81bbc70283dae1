#include <benchmark/benchmark.h>

#include "engine/parameters/ColourPalette.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"

#include <functional>

namespace
{
constexpr int frameW = 1280, frameH = 720;
const juce::Rectangle<float> frameArea { 0.0f, 0.0f, (float) frameW, (float) frameH };

juce::Image makeFrame()
{
    juce::Image frame (juce::Image::ARGB, frameW, frameH, true);
    juce::Graphics g (frame);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0.0f, 0.0f,
                                             juce::Colours::orange, (float) frameW, (float) frameH, false));
    g.fillAll();
    return frame;
}

kst::AudioAnalysisFrame makeAnalysis()
{
    kst::AudioAnalysisFrame analysis;
    analysis.rms = 0.5f;
    analysis.beatPulse = 0.8f;
    analysis.highMid = 0.6f;
    for (int i = 0; i < kst::AudioAnalysisFrame::numSpectrumBands; ++i)
        analysis.spectrum[i] = (float) (i % 17) / 16.0f;
    return analysis;
}

/** One effect's settings: everything off except what `set` turns on. */
kst::PostFxSettings only (const std::function<void (kst::PostFxSettings&)>& set)
{
    kst::PostFxSettings fx;
    set (fx);
    return fx;
}

void runPostFx (benchmark::State& state, const kst::PostFxSettings& fx)
{
    auto frame = makeFrame();
    juce::Image trail;
    kst::updateTrailImage (trail, frame);
    const auto analysis = makeAnalysis();
    const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
    juce::Graphics g (frame);
    double time = 1.0;

    for (auto _ : state)
    {
        kst::drawSoftwarePostFx (trail, g, frameArea, fx, analysis, palette, time);
        time += 1.0 / 60.0;
    }
}
} // namespace

// Software post effects over a 1280 x 720 frame, one at a time and all together.
static void BM_PostFxBloom (benchmark::State& s)        { runPostFx (s, only ([] (auto& fx) { fx.bloom = 1.0f; })); }
static void BM_PostFxKaleidoscope12 (benchmark::State& s) { runPostFx (s, only ([] (auto& fx) { fx.kaleidoscope = 12; })); }
static void BM_PostFxMirrorQuad (benchmark::State& s)   { runPostFx (s, only ([] (auto& fx) { fx.mirrorMode = 3; })); }
static void BM_PostFxChromatic (benchmark::State& s)    { runPostFx (s, only ([] (auto& fx) { fx.chromatic = 1.0f; })); }
static void BM_PostFxGlitch (benchmark::State& s)       { runPostFx (s, only ([] (auto& fx) { fx.glitch = 1.0f; })); }
static void BM_PostFxPixelGrid (benchmark::State& s)    { runPostFx (s, only ([] (auto& fx) { fx.pixelate = 0.05f; })); }
static void BM_PostFxScanlines (benchmark::State& s)    { runPostFx (s, only ([] (auto& fx) { fx.crt = 1.0f; })); }
static void BM_PostFxVignette (benchmark::State& s)     { runPostFx (s, only ([] (auto& fx) { fx.vignette = 1.0f; })); }
static void BM_PostFxAll (benchmark::State& s)
{
    runPostFx (s, only ([] (auto& fx)
    {
        fx.bloom = fx.glitch = fx.chromatic = fx.crt = fx.pixelate = fx.vignette = 1.0f;
        fx.kaleidoscope = 12;
        fx.mirrorMode = 3;
    }));
}
BENCHMARK (BM_PostFxBloom)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxKaleidoscope12)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxMirrorQuad)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxChromatic)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxGlitch)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxPixelGrid)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxScanlines)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxVignette)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PostFxAll)->Unit (benchmark::kMicrosecond);

// Each snap filter at full intensity over the whole 1280 x 720 frame (argument = filter type).
static void BM_SnapFilter (benchmark::State& state)
{
    auto frame = makeFrame();
    juce::Image trail;
    kst::updateTrailImage (trail, frame);
    const auto analysis = makeAnalysis();
    const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
    const auto type = (int) state.range (0);
    juce::Graphics g (frame);
    double time = 1.0;

    for (auto _ : state)
    {
        kst::drawClipFx (trail, g, frameArea, type, 1.0f, analysis, palette, time);
        time += 1.0 / 60.0;
    }
}
BENCHMARK (BM_SnapFilter)->DenseRange (0, 11)->Unit (benchmark::kMicrosecond);

// The trail step of a frame: the half-size copy, and the echo laid under the next frame.
static void BM_TrailUpdate (benchmark::State& state)
{
    const auto frame = makeFrame();
    juce::Image trail;
    for (auto _ : state)
        kst::updateTrailImage (trail, frame);
}
BENCHMARK (BM_TrailUpdate)->Unit (benchmark::kMicrosecond);

static void BM_TrailDraw (benchmark::State& state)
{
    auto frame = makeFrame();
    juce::Image trail;
    kst::updateTrailImage (trail, frame);
    juce::Graphics g (frame);
    for (auto _ : state)
        kst::drawTrailImage (trail, g, frameArea, 0.9f);
}
BENCHMARK (BM_TrailDraw)->Unit (benchmark::kMicrosecond);
