// Whole composited frames of the demo timeline through a canvas, live (with HUD) and in export
// mode, at 1280 x 720: the live view draws up to 60 of these per second.
//
//   build/tests/bench/quorvane_bench --benchmark_filter=FrameCompositor

#include <benchmark/benchmark.h>

#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"

namespace
{
    void FrameCompositor (benchmark::State& state, double playhead, bool isExport, bool wall)
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas (processor);
        processor.timeline.playheadSeconds = playhead;
        if (wall)
        {
            kst::setParameterPlainValue (processor.parameters, "grid_rows", 3.0f);
            kst::setParameterPlainValue (processor.parameters, "grid_cols", 3.0f);
        }

        juce::Image image (juce::Image::ARGB, 1280, 720, true);
        juce::Graphics g (image);
        double time = playhead;

        for (auto _ : state)
        {
            canvas.renderFrame (g, image.getBounds().toFloat(), time, isExport);
            time += 1.0 / 60.0;
        }
    }
}

BENCHMARK_CAPTURE (FrameCompositor, scene1x1_live, 1.0, false, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (FrameCompositor, scene3x3_export, 13.0, true, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (FrameCompositor, liveWall3x3, 100.0, false, true)->Unit (benchmark::kMillisecond);
