/*
 * Brings two inputs into the form the shaders read: analysis values become pixels of a small
 * texture, and shader files become complete fragment programs. A file passes through reading and
 * classification, then wrapping, and replaces the current source only if it held text, so a failed
 * load or reload leaves the last source in place. The source string is shared with the render
 * thread and goes through a spin lock; the file and its time have no lock and belong to the thread
 * that loads and polls.
 */
#include "render/gl/ShaderSourceHolder.h"
#include "engine/platform/RegularFileAccess.h"

#include "render/gl/GLShaderSources.h"

#include <cmath>
#include <cstring>

namespace kst
{

namespace
{
    // The finite test comes first because converting NaN to an integer is undefined and clamping
    // would not reliably remove it. The cast truncates: 0.5 gives 127, and 255 needs a full 1.0.
    juce::uint8 toChannel (float value) noexcept
    {
        if (! std::isfinite (value))
            return 0;
        return static_cast<juce::uint8> (juce::jlimit (0.0f, 1.0f, value) * 255.0f);
    }

    // Maps -1..1 to 0..1. Silence becomes 0.5, stored as 127, which a shader expanding it with x 2
    // - 1 reads as about -0.004, not exactly 0.
    float scopeToUnit (float sample) noexcept
    {
        if (! std::isfinite (sample))
            return 0.5f; // silence
        return juce::jlimit (0.0f, 1.0f, sample * 0.5f + 0.5f);
    }
}

void updateAudioTexture (juce::Image& texture, const AudioAnalysisFrame& analysis)
{
    if (! texture.isValid())
        return;

    const auto width = juce::jmin (texture.getWidth(), audioTextureWidth);
    const auto height = juce::jmin (texture.getHeight(), audioTextureHeight);
    juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::writeOnly);

    constexpr int lastBand = AudioAnalysisFrame::numSpectrumBands - 1;
    const auto beat = toChannel (analysis.beatPulse);

    for (int x = 0; x < width; ++x)
    {
        if (height > 0)
        {
            // Dividing by width - 1 puts the last column exactly on the last band. With 128 bands,
            // column 100 falls at 24.85, so it mixes about 15% of band 24 with 85% of band 25.
            const auto position = static_cast<float> (x) / static_cast<float> (audioTextureWidth - 1)
                                  * static_cast<float> (lastBand);
            const auto band = juce::jlimit (0, lastBand, static_cast<int> (position));
            const auto fraction = position - static_cast<float> (band);
            // At the last band there is no right neighbour; repeating the band keeps the index
            // inside the array.
            const auto next = juce::jmin (band + 1, lastBand);
            const auto spectrum = (1.0f - fraction) * analysis.spectrum[band] + fraction * analysis.spectrum[next];

            // The peak is taken from the lower band without interpolation. A non-finite band makes
            // the mix non-finite in each column that touches it, and toChannel then writes 0 for
            // red there.
            pixels.setPixelColour (x, 0, juce::Colour (toChannel (spectrum), toChannel (analysis.peakHold[band]),
                                                       beat, static_cast<juce::uint8> (255)));
        }

        if (height > 1)
        {
            // Column x takes sample x directly, with no resampling, so both scope arrays must hold
            // at least as many samples as the texture is wide.
            const auto left = scopeToUnit (analysis.scopeLeft[x]);
            const auto right = scopeToUnit (analysis.scopeRight[x]);
            pixels.setPixelColour (x, 1, juce::Colour (toChannel ((left + right) * 0.5f), toChannel (left),
                                                       toChannel (right), static_cast<juce::uint8> (255)));
        }
    }
}

juce::String wrapShadertoySource (const juce::String& source)
{
    // Both tests are plain substring searches, so a match inside a comment of the shader counts
    // too.
    if (! source.contains ("mainImage") || source.contains ("void main()"))
        return source;

    juce::String wrapped;
    wrapped << "#version 150 core\n"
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
               "#define iChannel0 uAudioFFTTexture\n"
            << source << "\n"
            << "void main() {\n"
               "    vec4 col = vec4(0.0);\n"
               "    mainImage(col, vUV * uResolution);\n"
               "    fragColor = vec4(col.rgb, 1.0);\n"
               "}\n";
    return wrapped;
}

//==============================================================================================
ShaderSourceHolder::ShaderSourceHolder()
    : audioTexture (juce::Image::ARGB, audioTextureWidth, audioTextureHeight, true),
      fragmentSource (builtInSceneShaderSource)
{
}

// A failed read is reported as empty, not as an error of its own, which is what lets pollHotReload
// try again later.
ShaderSourceHolder::ReadResult ShaderSourceHolder::readShaderText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;
    constexpr juce::int64 maxShaderFileBytes = (juce::int64) 16 << 20; // far beyond any real shader
    if (! RegularFileAccess::readRegularFile (file, bytes, maxShaderFileBytes) || bytes.getSize() == 0)
        return ReadResult::empty;

    // A NUL byte means this is not shader text (an image or model saved under a shader name);
    // the string conversion would silently cut it there and hand a fragment to the compiler.
    // UTF-16 text (which starts with a byte-order mark) is the one text form that holds NULs.
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* start = static_cast<const juce::uint8*> (bytes.getData());
    const auto isUtf16 = bytes.getSize() >= 2 && ((start[0] == 0xff && start[1] == 0xfe)
                                                  || (start[0] == 0xfe && start[1] == 0xff));
    if (! isUtf16 && std::memchr (data, 0, bytes.getSize()) != nullptr)
        return ReadResult::binary;

    text = juce::String::createStringFromData (data, static_cast<int> (bytes.getSize()));
    // Bytes can still decode to no text, for example a file holding just a byte-order mark.
    return text.isEmpty() ? ReadResult::empty : ReadResult::text;
}

void ShaderSourceHolder::setFragmentSource (const juce::String& source)
{
    const juce::SpinLock::ScopedLockType guard (sourceLock);
    fragmentSource = source;
}

// The copy is made before the guard is released, so the caller owns a string that later loads
// cannot change under it.
juce::String ShaderSourceHolder::getFragmentSourceForRendering() const
{
    const juce::SpinLock::ScopedLockType guard (sourceLock);
    return fragmentSource;
}

bool ShaderSourceHolder::loadCustomShader (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::String text;
    if (readShaderText (file, text) != ReadResult::text)
        return false;

    // Reached only with usable text: a rejected file leaves the previous one in place and still
    // watched for changes.
    customFile = file;
    setFragmentSource (wrapShadertoySource (text));
    lastModified = file.getLastModificationTime();
    return true;
}

bool ShaderSourceHolder::pollHotReload()
{
    if (! customFile.existsAsFile())
        return false;

    // Taken before the text is read. If the file is saved again during the read, its time will
    // differ from this one and the next poll picks it up.
    const auto modified = customFile.getLastModificationTime();
    // Tests for a difference, not for a later time, so restoring an older copy of the file also
    // reloads it.
    if (modified == lastModified)
        return false;

    juce::String text;
    switch (readShaderText (customFile, text))
    {
        case ReadResult::empty:
            return false; // a save in progress: try again next tick
        case ReadResult::binary:
            lastModified = modified;
            return false;
        case ReadResult::text:
            break;
    }

    setFragmentSource (wrapShadertoySource (text));
    lastModified = modified;
    return true;
}

} // namespace kst
