// Exports render from a state of their own: two exports of one timeline on one canvas give the
// same decoded frames however the live view painted before and between their frames, and they
// equal the export of a freshly started program.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "delivery/VideoExporter.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/platform/ChildProcessRunner.h"
#include "render/canvas/VisualizerCanvas.h"

namespace
{
    constexpr int exportW = 320, exportH = 180, exportFps = 10;
    constexpr int frameBytes = exportW * exportH * 4;
    constexpr int particleMode = 50; // a swarm look that integrates its particles frame by frame

    /** A processor with the demo timeline's audio, one particle scene over the whole timeline,
        the motion trail at 0.6, and a canvas that is never shown. */
    struct Studio
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas { processor };

        Studio()
        {
            processor.timeline.loadDemoTimeline();
            processor.timeline.replaceScenesWithVisualMode (particleMode, 1, 1);
            kst::setParameterPlainValueAsSystem (processor.parameters, "fx_feedback_trail", 0.6f);
            canvas.showHud = false;
        }

        /** One live repaint as the canvas's timer makes it, with live input reaching the
            analyser as the host's audio thread would push it. */
        void liveRepaint (int step)
        {
            juce::AudioBuffer<float> input (2, 800);
            for (int i = 0; i < input.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input.setSample (ch, i, 0.8f * (float) std::sin (0.05 * (i + step * 800) * (ch + 1)));
            processor.analyzer.pushAudio (input, 1.0f);

            canvas.runTimerStep (liveClock += 1.0 / 60.0);
            processor.timeline.playheadSeconds = 3.0 + step * 0.25; // the user scrubs
            juce::Image view (juce::Image::ARGB, 400, 300, true);
            juce::Graphics g (view);
            canvas.renderFrame (g, view.getBounds().toFloat(), canvas.animationTime, false);
        }

        double liveClock = 100.0;
    };

    kst::VideoExportSettings exportSettings (const juce::File& file)
    {
        kst::VideoExportSettings s;
        s.outputFile = file;
        s.width = exportW;
        s.height = exportH;
        s.fps = exportFps;
        s.startSeconds = 0.0;
        s.endSeconds = 1.2;
        s.includeAudio = false;
        s.encoderPreset = kst::CpuUltraFast;
        return s;
    }

    /** The frames of a video, decoded to B, G, R, A bytes, one block per frame. */
    std::vector<juce::MemoryBlock> decodeFrames (const juce::File& video)
    {
        const auto result = kst::ChildProcessRunner::run ({ "ffmpeg", "-v", "error", "-nostdin", "-i",
                                                            video.getFullPathName(), "-f", "rawvideo",
                                                            "-pix_fmt", "bgra", "-" }, 30000);
        std::vector<juce::MemoryBlock> frames;
        const auto* bytes = static_cast<const char*> (result.output.getData());
        for (size_t offset = 0; offset + frameBytes <= result.output.getSize(); offset += frameBytes)
            frames.emplace_back (bytes + offset, (size_t) frameBytes);
        return frames;
    }

    int differingPixels (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto* pa = static_cast<const uint8_t*> (a.getData());
        const auto* pb = static_cast<const uint8_t*> (b.getData());
        int count = 0;
        for (int i = 0; i < frameBytes; i += 4)
            count += std::memcmp (pa + i, pb + i, 4) != 0 ? 1 : 0;
        return count;
    }

    /** Every frame of `actual` equals the same frame of `expected`; the message names the first
        frame that does not and how many of its pixels differ. */
    ::testing::AssertionResult sameFrames (const std::vector<juce::MemoryBlock>& expected,
                                           const std::vector<juce::MemoryBlock>& actual)
    {
        if (expected.size() != actual.size() || expected.empty())
            return ::testing::AssertionFailure() << expected.size() << " frames against " << actual.size();
        for (size_t i = 0; i < expected.size(); ++i)
            if (const auto differ = differingPixels (expected[i], actual[i]); differ != 0)
                return ::testing::AssertionFailure() << "frame " << i << ": " << differ << " of "
                                                     << exportW * exportH << " pixels differ";
        return ::testing::AssertionSuccess();
    }

    /** Exports one file frame by frame on this thread; `betweenFrames` runs after each frame. */
    std::vector<juce::MemoryBlock> exportSerially (Studio& studio, const juce::File& file,
                                                   const std::function<void (int)>& betweenFrames = {})
    {
        kst::VideoExporter exporter;
        if (! exporter.start (studio.processor, studio.canvas, exportSettings (file)))
            return {};
        for (int frame = 0; exporter.renderNextFrame(); ++frame)
            if (betweenFrames)
                betweenFrames (frame);
        if (! exporter.finish (false))
            return {};
        return decodeFrames (file);
    }
}

TEST (ReproducibleExport, TwoExportsOnOneCanvasMatchWhateverTheLiveViewDrewAndAFreshProgramsExport)
{
    qvtest::ScratchFolder scratch;

    // The reference: a freshly started program that exports before anything was drawn.
    std::vector<juce::MemoryBlock> fresh;
    {
        Studio pristine;
        fresh = exportSerially (pristine, scratch / "fresh.mp4");
        ASSERT_EQ (fresh.size(), 12u);
    }

    Studio studio;
    for (int step = 0; step < 30; ++step) // live frames before the first export
        studio.liveRepaint (step);

    const auto first = exportSerially (studio, scratch / "first.mp4", [&] (int frame) { studio.liveRepaint (frame); });
    for (int step = 0; step < 7; ++step)
        studio.liveRepaint (100 + step);
    const auto second = exportSerially (studio, scratch / "second.mp4",
                                        [&] (int frame) { for (int i = 0; i <= frame % 3; ++i) studio.liveRepaint (200 + frame + i); });

    EXPECT_TRUE (sameFrames (fresh, first));
    EXPECT_TRUE (sameFrames (first, second));

    // The frames move: the trail and the swarm carry from frame to frame.
    ASSERT_EQ (first.size(), 12u);
    EXPECT_GT (differingPixels (first[0], first[11]), exportW * exportH / 10);
}

TEST (ReproducibleExport, APipelinedExportWithTheLiveViewPaintingMeanwhileDecodesToTheSerialExportsFrames)
{
    qvtest::ScratchFolder scratch;
    Studio studio;
    const auto serial = exportSerially (studio, scratch / "serial.mp4");
    ASSERT_EQ (serial.size(), 12u);

    // The live view keeps painting on this thread while the export draws and encodes on its own.
    const auto file = scratch / "pipelined.mp4";
    kst::VideoExporter exporter;
    ASSERT_TRUE (exporter.start (studio.processor, studio.canvas, exportSettings (file)));
    ASSERT_TRUE (exporter.startRenderingInBackground());
    int repaints = 0;
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
    while (exporter.isRenderingInBackground() && juce::Time::getMillisecondCounter() < giveUp)
        studio.liveRepaint (repaints++);
    ASSERT_FALSE (exporter.isRenderingInBackground());
    ASSERT_TRUE (exporter.finish (false)) << exporter.getFailureReason();

    EXPECT_TRUE (sameFrames (serial, decodeFrames (file)));
    EXPECT_GT (repaints, 0);
}

TEST (ReproducibleExport, TileOverridesChangedDuringAnExportDoNotReachIt)
{
    qvtest::ScratchFolder scratch;
    Studio studio;
    {
        // No scene: the live wall of 2 x 2 tiles, one of them overridden, fills the frames.
        const juce::ScopedLock sl (studio.processor.timeline.lock);
        studio.processor.timeline.sceneClips.clear();
    }
    kst::setParameterPlainValueAsSystem (studio.processor.parameters, "grid_rows", 2.0f);
    kst::setParameterPlainValueAsSystem (studio.processor.parameters, "grid_cols", 2.0f);
    studio.processor.setTileOverride (1, true, 64, 3);

    const auto untouched = exportSerially (studio, scratch / "untouched.mp4");
    const auto changed = exportSerially (studio, scratch / "changed.mp4", [&] (int frame)
    {
        studio.processor.setTileOverride (1, frame % 2 == 0, 10 + frame, frame % 10);
        studio.processor.setTileOverride (2, true, 70, 1);
    });

    ASSERT_EQ (untouched.size(), 12u);
    EXPECT_TRUE (sameFrames (untouched, changed));
}
