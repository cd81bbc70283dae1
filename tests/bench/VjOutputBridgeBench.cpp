// Time to write one 1920 x 1080 frame to the frame-share file, as the painting thread does for
// every frame while sharing is on (16 + 1920 x 1080 x 4 bytes, about 8.3 MB). The file lies in the
// temporary folder ($TMPDIR or /tmp). For comparison, the same frame written row by row through a
// 32 KB buffered stream with a flush at the end (on this platform the flush is an fsync).
//
//   build/tests/bench/quorvane_bench --benchmark_filter=VjOutputBridge

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include "render/share/VjOutputBridge.h"

namespace
{
    juce::File benchFile (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    }

    juce::Image makeFullHdFrame()
    {
        juce::Image image (juce::Image::ARGB, 1920, 1080, false);
        image.clear (image.getBounds(), juce::Colours::darkslateblue);
        return image;
    }

    void VjOutputBridge_WriteFullHdFrame (benchmark::State& state)
    {
        const auto image = makeFullHdFrame();
        kst::VjOutputBridge bridge;
        bridge.file = benchFile ("qvbench_vj_frame.bin");
        bridge.enabled = true;

        for (auto _ : state)
            if (! bridge.writeFrame (image))
                state.SkipWithError ("write failed");

        state.SetBytesProcessed ((int64_t) state.iterations() * (16 + 1920 * 1080 * 4));
    }
    BENCHMARK (VjOutputBridge_WriteFullHdFrame)->Unit (benchmark::kMillisecond);

    void VjOutputBridge_BufferedRowsWithFlush (benchmark::State& state)
    {
        const auto image = makeFullHdFrame();
        const auto file = benchFile ("qvbench_vj_frame_flushed.bin");
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (auto _ : state)
        {
            juce::FileOutputStream out (file, 32768);
            out.setPosition (0);
            const uint32_t header[4] { kst::VjFrameHeader, 1920, 1080, 1 };
            out.write (header, sizeof (header));
            for (int y = 0; y < 1080; ++y)
                out.write (pixels.getLinePointer (y), 1920 * 4);
            out.flush();
        }

        file.deleteFile();
        state.SetBytesProcessed ((int64_t) state.iterations() * (16 + 1920 * 1080 * 4));
    }
    BENCHMARK (VjOutputBridge_BufferedRowsWithFlush)->Unit (benchmark::kMillisecond);
}
