// Whole composited frames through a canvas, as the live view and the exporter draw them, at
// 1280 x 720 and 1920 x 1080, on one worker (the single-threaded path) and on the program's
// shared workers. Goals at 1280 x 720: the default frame at most 4 ms, a 3 x 3 wall at most 8 ms,
// the frame with bloom, mirror, vignette and the motion trail at most 8 ms; at 1920 x 1080 each at
// most 2.25 times its 1280 x 720 figure.
//
//   build/tests/bench/quorvane_bench --benchmark_filter=Frame/

#include <benchmark/benchmark.h>

#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"
#include "render/parallel/FrameWorkers.h"

#include <functional>
#include <string>

namespace
{
    struct FrameCase
    {
        std::string name;
        double playhead;
        bool isExport;
        std::function<void (kst::KestruneProcessor&)> setUp;
    };

    void set (kst::KestruneProcessor& p, const char* id, float value) { kst::setParameterPlainValueAsSystem (p.parameters, id, value); }

    const std::vector<FrameCase>& frameCases()
    {
        static const std::vector<FrameCase> cases {
            // The demo timeline's first scene, as the live view shows it (with the HUD).
            { "Default", 1.0, false, [] (kst::KestruneProcessor&) {} },
            // Past the demo's scenes: the live picture as a 3 x 3 wall.
            { "Wall3x3", 100.0, false, [] (kst::KestruneProcessor& p) { set (p, "grid_rows", 3.0f); set (p, "grid_cols", 3.0f); } },
            // The default frame with bloom, the quad mirror, the vignette and the motion trail.
            { "BloomMirrorVignetteTrail", 1.0, false, [] (kst::KestruneProcessor& p)
              {
                  set (p, "fx_bloom", 1.0f);
                  set (p, "fx_mirror_mode", 3.0f);
                  set (p, "fx_vignette", 1.0f);
                  set (p, "fx_feedback_trail", 0.6f);
              } },
            // An exported frame of the demo's 3 x 3 scene.
            { "Scene3x3Export", 13.0, true, [] (kst::KestruneProcessor&) {} },
        };
        return cases;
    }

    void drawFrames (benchmark::State& state, const FrameCase& frame, int width, int height, int workers)
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas (processor);
        canvas.setFrameWorkers (workers == 1 ? std::make_shared<kst::FrameWorkers> (1) : kst::FrameWorkers::getShared());
        processor.timeline.playheadSeconds = frame.playhead;
        frame.setUp (processor);

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        double time = frame.playhead;

        for (auto _ : state)
        {
            canvas.renderFrame (g, image.getBounds().toFloat(), time, frame.isExport);
            time += 1.0 / 60.0;
        }
    }

    const bool registered = []
    {
        for (const auto& frame : frameCases())
            for (const auto [w, h] : { std::pair { 1280, 720 }, std::pair { 1920, 1080 } })
                for (const int workers : { 1, 0 })
                {
                    const auto name = "Frame/" + frame.name + "/" + std::to_string (w) + "x" + std::to_string (h)
                                    + (workers == 1 ? "/workers:1" : "/workers:shared");
                    benchmark::RegisterBenchmark (name.c_str(), [&frame, w = w, h = h, workers] (benchmark::State& s)
                                                  { drawFrames (s, frame, w, h, workers); })
                        ->Unit (benchmark::kMillisecond);
                }
        return true;
    }();
}
