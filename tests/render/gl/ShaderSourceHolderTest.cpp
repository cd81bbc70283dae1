/*
 * Pins down how fragment shader text becomes a complete program, how a holder loads and re-reads
 * shader files, and how an audio frame is written into a 512 by 2 texture. The first test compares
 * wrapShadertoySource with its full expected text, so the later ones can use that function to work
 * out what a holder should contain. Files are written into scratch folders with a modification
 * time set by hand, because pollHotReload decides by that time. The audio test is separate and
 * checks single pixels against values worked out from the frame.
 */
#include <gtest/gtest.h>

#include "render/gl/GLShaderSources.h"
#include "render/gl/ShaderSourceHolder.h"

#include "TestHelpers.h"

#include <limits>

using kst::ShaderSourceHolder;
using kst::wrapShadertoySource;

namespace
{
// Defines mainImage but no main, so it needs wrapping. It ends without a line feed; the one after
// its closing brace in the expected text comes from the wrapper.
const char* const shadertoySource =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n"
    "{\n"
    "    fragColor = vec4(fragCoord / iResolution.xy, texture(iChannel0, vec2(0.5, 0.25)).r, 1.0);\n"
    "}";

// Has its own version line and main, so it must come through unchanged. Its text differs from
// shadertoySource, which lets the reload test tell which of the two is held.
const char* const completeSource =
    "#version 150 core\n"
    "in vec2 vUV;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(vUV, 0.0, 1.0); }\n";

// The time is set after the text, since writing the file gives it the current time. Line feeds are
// written as they are, so loaded text can be compared with the constants character by character. A
// failed assertion here ends only this helper, not the test that called it.
void writeFile (const juce::File& file, const juce::String& text, juce::Time modified)
{
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    ASSERT_TRUE (file.setLastModificationTime (modified));
}
} // namespace

TEST (ShaderSourceHolder, ShadertoySourceIsWrappedIntoACompleteProgram)
{
    // The generated main passes vUV * uResolution as the pixel position, so a shader dividing by
    // iResolution.xy gets vUV back. Inside mainImage the parameter fragColor hides the global
    // output of the same name; the colour goes to col first, and main then copies it with alpha
    // forced to 1.
    const juce::String expected = juce::String ("#version 150 core\n"
                                                "in vec2 vUV;\n"
                                                "out vec4 fragColor;\n"
                                                "uniform sampler2D uAudioFFTTexture;\n"
                                                "uniform vec2  uResolution;\n"
                                                "uniform float uTime;\n"
                                                "uniform float uSub;\n"
                                                "uniform float uBass;\n"
                                                "uniform float uMid;\n"
                                                "uniform float uHigh;\n"
                                                "uniform float uBeat;\n"
                                                "#define iResolution vec3(uResolution, 1.0)\n"
                                                "#define iTime uTime\n"
                                                "#define iChannel0 uAudioFFTTexture\n")
                                  + shadertoySource + "\n"
                                  + "void main() {\n"
                                    "    vec4 col = vec4(0.0);\n"
                                    "    mainImage(col, vUV * uResolution);\n"
                                    "    fragColor = vec4(col.rgb, 1.0);\n"
                                    "}\n";

    const auto wrapped = wrapShadertoySource (shadertoySource);
    EXPECT_EQ (wrapped, expected);
    EXPECT_EQ (wrapShadertoySource (wrapped), wrapped) << "wrapping twice must change nothing";
}

TEST (ShaderSourceHolder, SourcesThatAreNotShadertoyStyleAreUsedAsWritten)
{
    // Here mainImage and main are both present. Adding a second main would stop the program from
    // compiling, so the text must stay as it is. Empty text must also stay empty rather than
    // become a wrapper around nothing.
    const juce::String withBoth = juce::String (shadertoySource) + "\nvoid main() { }\n";
    for (const auto& source : { juce::String (completeSource), withBoth, juce::String(),
                                juce::String (kst::builtInSceneShaderSource) })
        EXPECT_EQ (wrapShadertoySource (source), source) << source;
}

TEST (ShaderSourceHolder, StartsWithTheBuiltInSceneAndAClearedAudioTexture)
{
    ShaderSourceHolder holder;
    EXPECT_EQ (holder.fragmentSource, juce::String (kst::builtInSceneShaderSource));
    EXPECT_EQ (holder.customFile, juce::File());
    EXPECT_EQ (holder.lastModified, juce::Time());
    EXPECT_FALSE (holder.pollHotReload()) << "no custom shader yet";

    // The image must exist before any audio frame arrives. Its pixels start fully transparent,
    // alpha included, whereas updateAudioTexture writes alpha 255.
    ASSERT_TRUE (holder.audioTexture.isValid());
    EXPECT_EQ (holder.audioTexture.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (holder.audioTexture.getWidth(), 512);
    EXPECT_EQ (holder.audioTexture.getHeight(), 2);
    EXPECT_EQ (holder.audioTexture.getPixelAt (100, 1).getARGB(), 0u);

    // GLSL allows only blanks and comments before the version line, so nothing may be put in front
    // of it.
    for (const auto* source : { kst::builtInSceneShaderSource })
        EXPECT_TRUE (juce::String (source).startsWith ("#version 150 core\n"));
    for (const auto& source : { kst::getQuadVertexShaderSource(), kst::getFeedbackBlurShaderSource(),
                                kst::getPostFxShaderSource() })
        EXPECT_TRUE (source.startsWith ("#version 150 core\n")) << source;
}

TEST (ShaderSourceHolder, LoadsFragAndGlslFilesWrappingShadertoySources)
{
    qvtest::ScratchFolder scratch;
    struct Case { const char* name; const char* text; };
    // One case for each accepted extension, and at the same time one source that needs wrapping
    // and one that does not.
    const Case cases[] = { { "toy.frag", shadertoySource }, { "full.glsl", completeSource } };

    for (const auto& c : cases)
    {
        ShaderSourceHolder holder;
        const auto file = scratch / c.name;
        // Months count from 0 in juce::Time, so month 2 is March.
        const auto when = juce::Time (2024, 2, 3, 10, 20, 30);
        writeFile (file, c.text, when);

        ASSERT_TRUE (holder.loadCustomShader (file)) << c.name;
        EXPECT_EQ (holder.customFile, file) << c.name;
        EXPECT_EQ (holder.fragmentSource, wrapShadertoySource (c.text)) << c.name;
        // Compared with the time read back from the file, not with the one asked for, because a
        // file system may store times more coarsely.
        EXPECT_EQ (holder.lastModified, file.getLastModificationTime()) << c.name;
        EXPECT_TRUE (holder.fragmentSource.contains ("void main()")) << c.name;
    }
}

TEST (ShaderSourceHolder, RefusesMissingEmptyBinaryFilesAndFoldersChangingNothing)
{
    qvtest::ScratchFolder scratch;
    ShaderSourceHolder holder;
    const auto good = scratch / "good.frag";
    writeFile (good, shadertoySource, juce::Time (2024, 1, 1, 0, 0));
    // A good file is loaded first, so that a refusal has a file, a source and a time that it could
    // wrongly overwrite.
    ASSERT_TRUE (holder.loadCustomShader (good));
    const auto sourceBefore = holder.fragmentSource;
    const auto timeBefore = holder.lastModified;

    const auto empty = scratch / "empty.frag";
    ASSERT_TRUE (empty.create());
    const auto binary = scratch / "picture.glsl";
    // The start of a PNG file: 0x89 cannot begin a UTF-8 character, and there are zero bytes
    // further on.
    const unsigned char pngStart[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R' };
    ASSERT_TRUE (binary.replaceWithData (pngStart, sizeof (pngStart)));
    // The folder exists and has an accepted extension, so neither of those checks alone is enough
    // to refuse it.
    const auto folder = scratch / "folder.frag";
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& file : { scratch / "missing.frag", empty, binary, folder })
    {
        EXPECT_FALSE (holder.loadCustomShader (file)) << file.getFileName();
        EXPECT_EQ (holder.customFile, good) << file.getFileName();
        EXPECT_EQ (holder.fragmentSource, sourceBefore) << file.getFileName();
        EXPECT_EQ (holder.lastModified, timeBefore) << file.getFileName();
    }
}

TEST (ShaderSourceHolder, HotReloadFollowsTheModificationTime)
{
    qvtest::ScratchFolder scratch;
    ShaderSourceHolder holder;
    const auto file = scratch / "live.frag";
    const auto first = juce::Time (2024, 5, 1, 12, 0);
    writeFile (file, shadertoySource, first);
    ASSERT_TRUE (holder.loadCustomShader (file));

    EXPECT_FALSE (holder.pollHotReload()) << "unchanged file";

    // Same time, different text: the holder goes by the time alone.
    writeFile (file, completeSource, first);
    EXPECT_FALSE (holder.pollHotReload());
    EXPECT_EQ (holder.fragmentSource, wrapShadertoySource (shadertoySource));

    // Five seconds is well above the time resolution of common file systems, so the new time is
    // sure to differ from the old one.
    const auto second = first + juce::RelativeTime::seconds (5);
    writeFile (file, completeSource, second);
    EXPECT_TRUE (holder.pollHotReload());
    EXPECT_EQ (holder.fragmentSource, juce::String (completeSource));
    EXPECT_EQ (holder.lastModified, file.getLastModificationTime());
    EXPECT_FALSE (holder.pollHotReload()) << "reloaded once only";

    // An empty save is skipped and its time not taken, so the text written next (even within the
    // same clock tick) is picked up.
    const auto third = second + juce::RelativeTime::seconds (5);
    writeFile (file, {}, third);
    EXPECT_FALSE (holder.pollHotReload());
    EXPECT_FALSE (holder.pollHotReload());
    EXPECT_EQ (holder.fragmentSource, juce::String (completeSource));
    writeFile (file, shadertoySource, third);
    EXPECT_TRUE (holder.pollHotReload());
    EXPECT_EQ (holder.fragmentSource, wrapShadertoySource (shadertoySource));

    // A file that turned binary is refused once, then left alone until it changes again.
    const auto fourth = third + juce::RelativeTime::seconds (5);
    // The size is 3: the array has no terminator, and the zero byte sits between two letters.
    const char binary[] = { 'x', 0, 'y' };
    ASSERT_TRUE (file.replaceWithData (binary, sizeof (binary)));
    ASSERT_TRUE (file.setLastModificationTime (fourth));
    EXPECT_FALSE (holder.pollHotReload());
    EXPECT_EQ (holder.fragmentSource, wrapShadertoySource (shadertoySource));
    // Needs a time later than the refused one, as the holder compares times and not contents.
    writeFile (file, completeSource, fourth + juce::RelativeTime::seconds (5));
    EXPECT_TRUE (holder.pollHotReload());

    // The last source loaded, completeSource, must survive the loss of its file.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (holder.pollHotReload()) << "file gone";
    EXPECT_EQ (holder.fragmentSource, juce::String (completeSource));
}

TEST (AudioTexture, WritesSpectrumPeaksBeatAndScopesExactly)
{
    kst::AudioAnalysisFrame frame;
    // Only the spectrum and the peaks are cleared here. The pixel at (300, 1) counts on untouched
    // scope samples reading as silence.
    for (int i = 0; i < kst::AudioAnalysisFrame::numSpectrumBands; ++i)
    {
        frame.spectrum[i] = 0.0f;
        frame.peakHold[i] = 0.0f;
    }
    frame.spectrum[0] = 0.5f;      // column 0: band 0 exactly
    frame.spectrum[63] = 0.2f;     // column 256: 63.624 -> between bands 63 and 64
    frame.spectrum[64] = 0.6f;
    frame.spectrum[127] = 1.7f;    // column 511: band 127, clamped
    frame.spectrum[126] = -0.4f;
    frame.peakHold[63] = 0.25f;
    frame.peakHold[64] = 0.9f;     // not read by column 256: the peak is not interpolated
    frame.peakHold[127] = 0.75f;
    frame.beatPulse = 0.5f;
    frame.scopeLeft[0] = 0.5f;     // 0.75
    frame.scopeRight[0] = -0.5f;   // 0.25
    frame.scopeLeft[511] = 3.0f;   // clamped to 1
    frame.scopeRight[511] = -3.0f; // clamped to 0
    frame.scopeLeft[7] = std::numeric_limits<float>::quiet_NaN();

    juce::Image texture (juce::Image::ARGB, 512, 2, true);
    kst::updateAudioTexture (texture, frame);

    // Column x reads band position x * 127 / 511, so column 256 gives 63.624. Values are scaled by
    // 255 and cut off, not rounded: 0.5 gives 127.5 and is stored as 127. In row 0 red is the
    // interpolated spectrum, green the peak of the lower band and blue the beat. In row 1 green
    // and blue are the left and right scopes, mapped from -1..1 to 0..1.
    struct Expected { int x, y; int r, g, b; };
    const Expected cases[] = {
        { 0, 0, 127, 0, 127 },
        { 256, 0, 114, 63, 127 },  // (1 - 0.6243) x 0.2 + 0.6243 x 0.6 = 0.4497
        { 511, 0, 255, 191, 127 },
        { 1, 0, 95, 0, 127 },      // position 0.2485: 0.7515 x 0.5 + 0.2485 x 0 = 0.3757
        { 0, 1, 127, 191, 63 },
        { 511, 1, 127, 255, 0 },
        { 7, 1, 127, 127, 127 },   // a NaN sample counts as silence
        { 300, 1, 127, 127, 127 },
    };

    for (const auto& c : cases)
    {
        const auto r = c.r;
        const auto pixel = texture.getPixelAt (c.x, c.y);
        // JUCE keeps ARGB pixels multiplied by alpha. At alpha 255 that changes nothing, so the
        // channels below can be compared exactly.
        EXPECT_EQ (pixel.getAlpha(), 255) << c.x << "," << c.y;
        EXPECT_EQ ((int) pixel.getRed(), r) << c.x << "," << c.y;
        EXPECT_EQ ((int) pixel.getGreen(), c.g) << c.x << "," << c.y;
        EXPECT_EQ ((int) pixel.getBlue(), c.b) << c.x << "," << c.y;
    }
}
