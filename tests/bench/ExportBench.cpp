// A local export of 10 s of the demo timeline through the exporter (frames drawn and encoded in
// its background pipeline), side by side with the same ffmpeg argument list fed the same frames
// from a file through the same kind of pipe: ratio_to_encoder is how close the export comes to
// what the encoder alone manages (1 = the encoder is the only limit). The exporter's serial
// path (each frame drawn, then written, on one thread) runs beside them for comparison. Five interleaved rounds,
// each other one with the encoder first, medians reported. Needs about 2.5 GB free in the
// temporary folder for the frames file.
//
//   build/tests/bench/quorvane_bench --benchmark_filter=ExportAgainstEncoder

#include <benchmark/benchmark.h>

#include "delivery/EncoderCommands.h"
#include "delivery/ExportFrameRenderer.h"
#include "delivery/VideoExporter.h"
#include "engine/platform/ChildProcessRunner.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
    constexpr double exportSeconds = 10.0;
    constexpr int rounds = 5;

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The frames the export draws, written to a raw file once. */
    bool writeFrames (kst::KestruneProcessor& processor, kst::VisualizerCanvas& canvas,
                      const kst::VideoExportSettings& settings, int totalFrames, const juce::File& file)
    {
        const auto rate = processor.timeline.getAudioSampleRate (48000.0);
        kst::ExportFrameRenderer renderer (processor, canvas, settings, rate, (int) (rate / settings.fps));
        juce::Image frame (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());

        file.deleteFile();
        juce::FileOutputStream out (file, 1 << 22);
        for (int k = 0; k < totalFrames && out.openedOk(); ++k)
        {
            renderer.renderFrame (k, frame);
            const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
            if (! out.write (pixels.data, (size_t) settings.width * (size_t) settings.height * 4))
                return false;
        }
        out.flush();
        return out.getStatus().wasOk();
    }

    /** The exporter's own command line fed from the file; seconds until the encoder has ended. */
    double encodeFromFile (const kst::VideoExportSettings& settings, const juce::File& frames)
    {
        const auto args = kst::EncoderCommands::buildPipeArguments (settings, kst::EncoderCommands::ultraFastCpuEncoder(),
                                                                    nullptr, 48000.0);
        kst::ChildProcessRunner::Options options;
        options.inputFromPipe = true;
        options.captureError = true;
        options.inputPipeBytes = kst::VideoExporter::encoderPipeBytes;

        const auto start = std::chrono::steady_clock::now();
        kst::ChildProcessRunner encoder;
        if (! encoder.start (args, options))
            return -1.0;

        juce::FileInputStream in (frames);
        std::vector<char> chunk ((size_t) settings.width * (size_t) settings.height * 4);
        while (! in.isExhausted())
        {
            const auto n = in.read (chunk.data(), (int) chunk.size());
            if (n <= 0 || ! encoder.writeInput (chunk.data(), (size_t) n, kst::VideoExporter::frameWriteTimeoutMs))
                return -1.0;
        }
        encoder.closeInput();
        while (! encoder.waitForExit (1000).hasEnded())
        {
        }
        return secondsSince (start);
    }

    /** The whole export through the exporter, pipelined or serial; seconds from start to a
        finished file. */
    double exportThroughExporter (kst::KestruneProcessor& processor, kst::VisualizerCanvas& canvas,
                                  const kst::VideoExportSettings& settings, bool pipelined)
    {
        const auto start = std::chrono::steady_clock::now();
        kst::VideoExporter exporter;
        if (! exporter.start (processor, canvas, settings))
            return -1.0;

        if (pipelined)
        {
            if (! exporter.startRenderingInBackground())
                return -1.0;
            while (exporter.isRenderingInBackground())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        else
        {
            while (exporter.renderNextFrame())
            {
            }
        }

        if (! exporter.finish (false))
            return -1.0;
        return secondsSince (start);
    }

    void ExportAgainstEncoder (benchmark::State& state, int width, int height, int fps)
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas (processor);
        processor.timeline.loadDemoTimeline();

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
        kst::VideoExportSettings settings;
        settings.width = width;
        settings.height = height;
        settings.fps = fps;
        settings.startSeconds = 0.0;
        settings.endSeconds = exportSeconds;
        settings.includeAudio = false;
        settings.encoderPreset = kst::CpuUltraFast;
        const int totalFrames = (int) (exportSeconds * fps);

        const auto framesFile = folder.getChildFile ("qv_bench_export_frames.raw");
        if (! writeFrames (processor, canvas, settings, totalFrames, framesFile))
        {
            framesFile.deleteFile();
            state.SkipWithError ("the frames file could not be written");
            return;
        }

        std::vector<double> exportTimes, serialTimes, encoderTimes;
        for (auto _ : state)
        {
            for (int round = 0; round < rounds; ++round)
            {
                const auto runExport = [&]
                {
                    settings.outputFile = folder.getChildFile ("qv_bench_export.mp4");
                    exportTimes.push_back (exportThroughExporter (processor, canvas, settings, true));
                };
                const auto runSerial = [&]
                {
                    settings.outputFile = folder.getChildFile ("qv_bench_export.mp4");
                    serialTimes.push_back (exportThroughExporter (processor, canvas, settings, false));
                };
                const auto runEncoder = [&]
                {
                    settings.outputFile = folder.getChildFile ("qv_bench_encoder.mp4");
                    encoderTimes.push_back (encodeFromFile (settings, framesFile));
                };

                // Neither side always runs just after the other, or after the frames file.
                if (round % 2 == 0)
                {
                    runEncoder();
                    runExport();
                    runSerial();
                }
                else
                {
                    runSerial();
                    runExport();
                    runEncoder();
                }
            }
        }

        framesFile.deleteFile();
        folder.getChildFile ("qv_bench_export.mp4").deleteFile();
        folder.getChildFile ("qv_bench_encoder.mp4").deleteFile();

        if (*std::min_element (exportTimes.begin(), exportTimes.end()) <= 0.0
            || *std::min_element (serialTimes.begin(), serialTimes.end()) <= 0.0
            || *std::min_element (encoderTimes.begin(), encoderTimes.end()) <= 0.0)
        {
            state.SkipWithError ("an export or an encoder run failed");
            return;
        }

        const auto exportFps = totalFrames / median (exportTimes);
        const auto encoderFps = totalFrames / median (encoderTimes);
        state.counters["export_fps"] = exportFps;
        state.counters["encoder_fps"] = encoderFps;
        state.counters["ratio_to_encoder"] = exportFps / encoderFps;
        state.counters["serial_fps"] = totalFrames / median (serialTimes);
        state.counters["serial_ratio_to_encoder"] = totalFrames / median (serialTimes) / encoderFps;
    }
}

BENCHMARK_CAPTURE (ExportAgainstEncoder, demo_1280x720_60fps, 1280, 720, 60)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (ExportAgainstEncoder, demo_1920x1080_30fps, 1920, 1080, 30)->Iterations (1)->Unit (benchmark::kSecond);
