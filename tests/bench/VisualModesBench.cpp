// Draw time of every visual mode, into 1280 x 720 and 1920 x 1080, from a busy analysis frame:
//   - VisualMode/...: the mode alone through a canvas's drawMode, on one thread (the single pass);
//   - ModeFrame/...: the live picture of that mode as a whole frame (background, the mode, the
//     frame put on the target), on one worker and on the program's shared workers, which draw it
//     as bands. Goal: every mode's frame at most 4 ms at 1280 x 720.
//
//   build/tests/bench/quorvane_bench --benchmark_filter='VisualMode|ModeFrame'

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"
#include "render/parallel/FrameWorkers.h"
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

    /** The live picture of one mode as an exported frame (no HUD), the timeline's visual tracks
        removed, with busy analysis pushed through the processor's analyser. */
    void drawModeFrame (benchmark::State& state, int mode, int width, int height, int workers)
    {
        kst::KestruneProcessor processor;
        auto& timeline = processor.timeline;
        for (int i = (int) timeline.tracks.size(); --i >= 0;)
            if (kst::TimelineModel::isVisualTrackType (timeline.tracks[(size_t) i].type))
                timeline.removeTrack (i);
        kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", (float) mode);

        juce::AudioBuffer<float> block (2, 512);
        juce::Random random (3);
        for (int n = 0; n < 40; ++n)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto t = (float) (n * 512 + i) / 48000.0f;
                const auto v = 0.4f * std::sin (6.2832f * 55.0f * t) + 0.2f * std::sin (6.2832f * 660.0f * t)
                             + 0.1f * (random.nextFloat() - 0.5f);
                block.setSample (0, i, v);
                block.setSample (1, i, 0.8f * v);
            }
            processor.analyzer.pushAudio (block, 1.0f);
            processor.analyzer.update (1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
        }

        kst::VisualizerCanvas canvas (processor);
        canvas.showHud = false;
        canvas.setFrameWorkers (workers == 1 ? std::make_shared<kst::FrameWorkers> (1) : kst::FrameWorkers::getShared());
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        double time = 1.25;

        for (auto _ : state)
        {
            canvas.renderFrame (g, image.getBounds().toFloat(), time, false);
            time += 1.0 / 60.0;
        }
    }

    std::string sizeName (int w, int h) { return std::to_string (w) + "x" + std::to_string (h); }

    const bool registered = [] {
        for (int mode = 0; mode < kst::numVisualModes; ++mode)
        {
            const auto modeName = std::to_string (mode) + " (" + std::to_string (mode / 8) + "." + std::to_string (mode % 8) + ")";

            for (const auto [w, h] : { std::pair { 1280, 720 }, std::pair { 1920, 1080 } })
            {
                const auto name = "VisualMode/" + modeName + "/" + sizeName (w, h);
                benchmark::RegisterBenchmark (name.c_str(), [mode, w = w, h = h] (benchmark::State& s) { drawOneMode (s, mode, w, h); })
                    ->Unit (benchmark::kMillisecond);

                for (const int workers : { 1, 0 })
                {
                    const auto frameName = "ModeFrame/" + modeName + "/" + sizeName (w, h)
                                         + (workers == 1 ? "/workers:1" : "/workers:shared");
                    benchmark::RegisterBenchmark (frameName.c_str(), [mode, w = w, h = h, workers] (benchmark::State& s)
                                                  { drawModeFrame (s, mode, w, h, workers); })
                        ->Unit (benchmark::kMillisecond);
                }
            }
        }
        return true;
    }();
}
