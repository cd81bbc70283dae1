// A local export of 10 s of the demo timeline through the exporter (frames drawn and encoded in
// its background pipeline), side by side with the same ffmpeg argument list fed the same frames
// through the same kind of pipe. ratio_to_encoder is how close the export comes to what the
// encoder alone manages (1: the encoder is the only limit), taken in each of five rounds from an
// export and an encoder run made one right after the other, so both see the same load of a
// shared machine (each side goes first in every other round), then the median over the rounds.
// The exporter's serial path (each frame drawn, then written, on one thread) runs after each
// pair for comparison. The frames are written to a file once and read back into memory before
// the rounds, so no disk limits the encoder: about 2.5 GB of memory and as much free in the
// temporary folder.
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

    /** The exporter's own command line fed the frames (read from the file beforehand, so a
        disk never slows the encoder down); seconds until the encoder has ended. */
    double encodeFrames (const kst::VideoExportSettings& settings, const juce::MemoryBlock& frames)
    {
        const auto args = kst::EncoderCommands::buildPipeArguments (settings, kst::EncoderCommands::ultraFastCpuEncoder(),
                                                                    nullptr, 48000.0, settings.outputFile);
        kst::ChildProcessRunner::Options options;
        options.inputFromPipe = true;
        options.captureError = true;
        options.inputPipeBytes = kst::VideoExporter::encoderPipeBytes;

        const auto start = std::chrono::steady_clock::now();
        kst::ChildProcessRunner encoder;
        if (! encoder.start (args, options))
            return -1.0;

        const auto frameBytes = (size_t) settings.width * (size_t) settings.height * 4;
        const auto* bytes = static_cast<const char*> (frames.getData());
        for (size_t offset = 0; offset < frames.getSize(); offset += frameBytes)
            if (! encoder.writeInput (bytes + offset, juce::jmin (frameBytes, frames.getSize() - offset),
                                      kst::VideoExporter::frameWriteTimeoutMs))
                return -1.0;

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
        juce::MemoryBlock frames;
        const bool haveFrames = writeFrames (processor, canvas, settings, totalFrames, framesFile)
                             && framesFile.loadFileAsData (frames);
        framesFile.deleteFile();
        if (! haveFrames)
        {
            state.SkipWithError ("the frames file could not be written or read");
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
                    encoderTimes.push_back (encodeFrames (settings, frames));
                };

                // The pair side by side, each side first in every other round; the serial path after.
                if (round % 2 == 0)
                {
                    runEncoder();
                    runExport();
                }
                else
                {
                    runExport();
                    runEncoder();
                }
                runSerial();
            }
        }

        folder.getChildFile ("qv_bench_export.mp4").deleteFile();
        folder.getChildFile ("qv_bench_encoder.mp4").deleteFile();

        if (*std::min_element (exportTimes.begin(), exportTimes.end()) <= 0.0
            || *std::min_element (serialTimes.begin(), serialTimes.end()) <= 0.0
            || *std::min_element (encoderTimes.begin(), encoderTimes.end()) <= 0.0)
        {
            state.SkipWithError ("an export or an encoder run failed");
            return;
        }

        std::vector<double> ratios, serialRatios;
        for (size_t i = 0; i < exportTimes.size(); ++i)
        {
            ratios.push_back (encoderTimes[i] / exportTimes[i]);
            serialRatios.push_back (encoderTimes[i] / serialTimes[i]);
        }

        state.counters["export_fps"] = totalFrames / median (exportTimes);
        state.counters["encoder_fps"] = totalFrames / median (encoderTimes);
        state.counters["serial_fps"] = totalFrames / median (serialTimes);
        state.counters["ratio_to_encoder"] = median (ratios);
        state.counters["serial_ratio_to_encoder"] = median (serialRatios);
    }
}

BENCHMARK_CAPTURE (ExportAgainstEncoder, demo_1280x720_60fps, 1280, 720, 60)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (ExportAgainstEncoder, demo_1920x1080_30fps, 1920, 1080, 30)->Iterations (1)->Unit (benchmark::kSecond);
