// Draw time of every visual mode on one thread, into 1280 x 720 and 1920 x 1080 images, from a
// busy analysis frame, through a canvas and its software 3D scene. Goals at 1280 x 720: every 2D
// mode at most 4 ms and every built-in 3D mode at most 8 ms, so that a full-screen live view
// leaves room for the post effects within a 60 Hz frame.
//
//   build/tests/bench/quorvane_bench --benchmark_filter=VisualMode

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include "render/canvas/VisualizerCanvas.h"
#include "tests/support/SyntheticAnalysis.h"

namespace
{
    void drawOneMode (benchmark::State& state, int mode, int width, int height)
    {
        const auto analysis = qvtest::makeSyntheticAnalysisFrame();
        const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
        kst::CameraState camera;
        camera.deform = 1.0f;
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas (processor);

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (palette.background); // once: the loop times the mode's drawing alone
        double time = 1.25;

        for (auto _ : state)
        {
            canvas.drawMode (g, image.getBounds().toFloat(), mode, analysis, camera, palette, time);
            time += 1.0 / 60.0;
        }
    }

    const bool registered = [] {
        for (int mode = 0; mode < kst::numVisualModes; ++mode)
        {
            for (const auto [w, h] : { std::pair { 1280, 720 }, std::pair { 1920, 1080 } })
            {
                const auto name = "VisualMode/" + std::to_string (mode) + " (" + std::to_string (mode / 8) + "."
                                + std::to_string (mode % 8) + ")/" + std::to_string (w) + "x" + std::to_string (h);
                benchmark::RegisterBenchmark (name.c_str(), [mode, w = w, h = h] (benchmark::State& s) { drawOneMode (s, mode, w, h); })
                    ->Unit (benchmark::kMillisecond);
            }
        }
        return true;
    }();
}
