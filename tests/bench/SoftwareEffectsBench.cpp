// The software post effects, the snap filters and the motion-trail steps over a whole frame, at
// 1280 x 720 and 1920 x 1080, on one worker and on the program's shared workers (the
// machine's cores less one, at most eight). Goals at 1280 x 720: every post effect and snap
// filter at most 1.5 ms; at 1920 x 1080 at most 2.25 times that.
//
//   build/tests/bench/quorvane_bench --benchmark_filter='PostFx|SnapFilter|Trail'

#include <benchmark/benchmark.h>

#include "engine/parameters/ColourPalette.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"
#include "render/parallel/FrameWorkers.h"

#include <functional>
#include <string>

namespace
{
juce::Image makeFrame (int w, int h)
{
    juce::Image frame (juce::Image::ARGB, w, h, true);
    juce::Graphics g (frame);
    // A linear gradient from corner to corner, so the effects work on changing colours and not on
    // one flat fill.
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0.0f, 0.0f,
                                             juce::Colours::orange, (float) w, (float) h, false));
    g.fillAll();
    return frame;
}

kst::AudioAnalysisFrame makeAnalysis()
{
    kst::AudioAnalysisFrame analysis;
    analysis.rms = 0.5f;
    analysis.beatPulse = 0.8f;
    analysis.highMid = 0.6f;
    // The remainder runs from 0 to 16, so the levels climb from 0 to 1 in steps of 1/16 and start
    // again at band 17.
    for (int i = 0; i < kst::AudioAnalysisFrame::numSpectrumBands; ++i)
        analysis.spectrum[i] = (float) (i % 17) / 16.0f;
    return analysis;
}

/** 1 worker, or the shared pool for 0. */
std::shared_ptr<kst::FrameWorkers> workersFor (int count)
{
    // The shared pool outlives a run, while a pool made here ends when the caller lets go of it.
    return count == 0 ? kst::FrameWorkers::getShared() : std::make_shared<kst::FrameWorkers> (count);
}

// One case to time: the first part of its benchmark name, and a call that draws on the frame in
// place and may only read the trail.
struct Effect
{
    std::string name;
    std::function<void (juce::Image& frame, const juce::Image& trail, double time, kst::FrameWorkers&)> draw;
};

// Starts from default settings, so whatever the callback leaves alone keeps its default. The
// std::function parameter also gives the callers' auto& lambdas their argument type.
kst::PostFxSettings only (const std::function<void (kst::PostFxSettings&)>& set)
{
    kst::PostFxSettings fx;
    set (fx);
    return fx;
}

Effect postFx (std::string name, kst::PostFxSettings fx)
{
    // The settings are captured by value because this call has returned long before the effect is
    // drawn.
    return { "PostFx/" + name, [fx] (juce::Image& frame, const juce::Image& trail, double time, kst::FrameWorkers& workers)
             {
                 // Made on the first draw and shared by all the PostFx cases, since they run this
                 // same lambda; that one setup falls inside a timed iteration.
                 static const auto analysis = makeAnalysis();
                 static const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
                 kst::drawSoftwarePostFx (trail, frame, frame.getBounds().toFloat(), fx, analysis, palette, time, workers);
             } };
}

std::vector<Effect> makeEffects()
{
    std::vector<Effect> effects {
        postFx ("Bloom", only ([] (auto& fx) { fx.bloom = 1.0f; })),
        postFx ("Kaleidoscope12", only ([] (auto& fx) { fx.kaleidoscope = 12; })),
        postFx ("MirrorQuad", only ([] (auto& fx) { fx.mirrorMode = 3; })),
        postFx ("Chromatic", only ([] (auto& fx) { fx.chromatic = 1.0f; })),
        postFx ("Glitch", only ([] (auto& fx) { fx.glitch = 1.0f; })),
        postFx ("PixelGrid", only ([] (auto& fx) { fx.pixelate = 0.05f; })),
        postFx ("Scanlines", only ([] (auto& fx) { fx.crt = 1.0f; })),
        postFx ("Vignette", only ([] (auto& fx) { fx.vignette = 1.0f; })),
        postFx ("BloomMirrorVignette", only ([] (auto& fx) { fx.bloom = fx.vignette = 1.0f; fx.mirrorMode = 3; })),
        postFx ("All", only ([] (auto& fx)
        {
            // Pixelate is 1.0 here, against 0.05 in the PixelGrid case.
            fx.bloom = fx.glitch = fx.chromatic = fx.crt = fx.pixelate = fx.vignette = 1.0f;
            fx.kaleidoscope = 12;
            fx.mirrorMode = 3;
        })),
    };

    // Each snap filter at full intensity over the whole frame.
    for (int type = 0; type < 12; ++type)
        effects.push_back ({ "SnapFilter/" + std::to_string (type),
                             [type] (juce::Image& frame, const juce::Image& trail, double time, kst::FrameWorkers& workers)
                             {
                                 static const auto analysis = makeAnalysis();
                                 static const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
                                 kst::drawClipFx (trail, frame, frame.getBounds().toFloat(), type, 1.0f, analysis, palette,
                                                  time, workers);
                             } });

    // The trail step of a frame: the half-size copy, and the echo laid under the next frame.
    effects.push_back ({ "Trail/Update", [] (juce::Image& frame, const juce::Image&, double, kst::FrameWorkers& workers)
                         {
                             // This image, not the run's own trail, is the target. Being static,
                             // it carries over between iterations and also into later runs, which
                             // may have another frame size.
                             static juce::Image trail;
                             kst::updateTrailImage (trail, frame, workers);
                         } });
    effects.push_back ({ "Trail/Draw", [] (juce::Image& frame, const juce::Image& trail, double, kst::FrameWorkers& workers)
                         { kst::drawTrailImage (trail, frame, frame.getBounds().toFloat(), 0.9f, workers); } });
    return effects;
}

// Setting this constant runs the registration during static initialisation, before main looks for
// benchmarks; the value itself only gives the lambda something to return.
const bool registered = []
{
    // 10 post effects, 12 snap filters and 2 trail steps, each at two sizes and two worker
    // settings, make 96 benchmarks.
    for (const auto& effect : makeEffects())
        for (const auto [w, h] : { std::pair { 1280, 720 }, std::pair { 1920, 1080 } })
            for (const int workers : { 1, 0 })
            {
                // Gives names such as PostFx/Bloom/1280x720/workers:1, whose first part is what
                // the filter matches.
                const auto name = effect.name + "/" + std::to_string (w) + "x" + std::to_string (h)
                                + (workers == 1 ? "/workers:1" : "/workers:shared");
                // The effect is copied because the list from makeEffects is gone by the time the
                // benchmark runs. Writing w = w makes plain copies, as C++17 does not let a lambda
                // capture structured bindings directly.
                benchmark::RegisterBenchmark (name.c_str(), [effect, w = w, h = h, workers] (benchmark::State& state)
                {
                    auto frame = makeFrame (w, h);
                    juce::Image trail;
                    // Filled from the untouched gradient and not updated in the loop, so each
                    // iteration reads the same trail.
                    kst::updateTrailImage (trail, frame);
                    // Held for the whole run, so making a pool is not part of the frame time.
                    const auto pool = workersFor (workers);
                    double time = 1.0;

                    for (auto _ : state)
                    {
                        // The frame is not reset between iterations, so each draw works on what
                        // the one before left in it.
                        effect.draw (frame, trail, time, *pool);
                        time += 1.0 / 60.0;
                    }
                })->Unit (benchmark::kMicrosecond);
            }
    return true;
}();
} // namespace
