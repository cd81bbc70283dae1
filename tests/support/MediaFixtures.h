#pragma once

// Media made at test time with the real ffmpeg, and frame files for fake decoders.

#include "TestHelpers.h"
#include "engine/platform/ChildProcessRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace qvtest
{

/** Runs the real ffmpeg quietly with the given arguments followed by the output file. */
inline juce::File makeMedia (const juce::File& output, juce::StringArray ffmpegArguments)
{
    juce::StringArray args { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y" };
    args.addArray (ffmpegArguments);
    args.add (output.getFullPathName());
    auto r = kst::ChildProcessRunner::run (args, 30000);
    EXPECT_TRUE (r.status.exitedWith (0)) << r.errorText;
    return output;
}

/** A still of one colour, made by ffmpeg in the format the extension names. */
inline juce::File makeStill (const juce::File& output, int width, int height, const juce::String& colour = "red")
{
    return makeMedia (output, { "-f", "lavfi", "-i", "color=c=" + colour + ":s=" + juce::String (width) + "x" + juce::String (height),
                                "-frames:v", "1" });
}

/** A short real video (H.264 in MP4, 64 x 36, half a second), made once per test program: what
    a render service may send back. */
inline const juce::File& tinyVideo()
{
    static const ScratchFolder folder;
    static const juce::File video = makeMedia (folder / "tiny.mp4", { "-f", "lavfi", "-i", "testsrc=size=64x36:rate=10",
                                                                      "-t", "0.5", "-pix_fmt", "yuv420p" });
    return video;
}

/** A file of count frames of width × height B, G, R, A pixels, all (b, g, r, a). */
inline juce::File writeBgraFrames (const juce::File& output, int width, int height, int count,
                                   uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    juce::MemoryBlock data ((size_t) width * (size_t) height * 4 * (size_t) count);
    auto* p = static_cast<uint8_t*> (data.getData());
    for (size_t i = 0; i < data.getSize(); i += 4)
    {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
        p[i + 3] = a;
    }
    output.replaceWithData (data.getData(), data.getSize());
    return output;
}

/** True when the colour is within tolerance of the expected one in every channel. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
        && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

} // namespace qvtest
