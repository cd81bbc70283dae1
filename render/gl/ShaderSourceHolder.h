#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"

namespace kst
{

/** Width and height of the audio texture that hands the analysis to shaders. Row 0 (read by
    shaders at v = 0.25) holds the spectrum, row 1 (read at v = 0.75) the two scope channels. */
static constexpr int audioTextureWidth = 512;
static constexpr int audioTextureHeight = 2;

/** Writes the analysis into the 512 x 2 audio texture image (each channel trunc(value x 255) of
    a value clamped to 0..1, alpha 255):
      - row 0, column x: red = the spectrum interpolated at x / 511 x 127, green = the peak hold
        of band trunc(x / 511 x 127), blue = the beat pulse;
      - row 1, column x: with l = left x 0.5 + 0.5 and r = right x 0.5 + 0.5 (each clamped),
        red = (l + r) / 2, green = l, blue = r.
    A value that is not finite counts as 0 (a scope sample as silence). Only the part of the image inside 512 x 2 is written;
    a null image is left alone.

    Called by the canvas timer (message thread), by the frame compositor for every frame, and by
    the OpenGL pipeline on the GL render thread just before the upload.
*/
void updateAudioTexture (juce::Image& texture, const AudioAnalysisFrame& analysis);

/** Turns a Shadertoy-style source (one that defines mainImage (out vec4, in vec2) and no
    "void main()") into a complete "#version 150 core" fragment program: a header declaring
    vUV, fragColor, the audio uniforms and the iResolution / iTime / iChannel0 names, the source,
    then a main() that calls mainImage at vUV x uResolution. Any other source is returned as it
    is. Wrapping is idempotent, because a wrapped source contains "void main()".
    Pure function: any thread.
*/
juce::String wrapShadertoySource (const juce::String& source);

/** Holds the fragment source of the canvas's scene program: the built-in scene shader, or the
    custom .frag / .glsl file last loaded, reloaded when that file's modification time changes.
    It also owns the canvas's 512 x 2 audio texture image.

    Threads: loadCustomShader and pollHotReload run on the message thread, which alone writes
    fragmentSource. The GL render thread takes its copies with getFragmentSourceForRendering,
    after the canvas's shader-dirty flag has been exchanged and while the pipeline is created
    (context creation is not ordered with the message thread, so a shader may be loaded meanwhile). The audio texture image is written by the canvas timer and
    again on the GL render thread before its upload (under the framework's message-manager lock
    for repaint-driven GL frames).
*/
class ShaderSourceHolder
{
public:
    ShaderSourceHolder();

    /** Reads a custom shader file. False, changing nothing, when the file does not exist as a
        file, its text is empty, or it holds a NUL byte (a binary file, not shader text).
        Otherwise stores the file, its wrapped text and its modification time, and returns true;
        the caller then marks the shader dirty so that the GL render thread recompiles. */
    bool loadCustomShader (const juce::File& file);

    /** Called on every canvas tick: true when the custom file was saved again (its modification
        time differs from the one last read) and its new text replaced fragmentSource. False
        before any custom shader, when the file is gone, when its time is unchanged, and when its
        text is empty (the time is not taken then, so the next tick tries again). A file that
        became binary is refused and its time taken, so it is not read again until it changes. */
    bool pollHotReload();

    juce::Image audioTexture;      // ARGB 512 x 2, cleared at construction
    juce::File customFile;         // the custom shader file last loaded; none at first
    juce::String fragmentSource;   // fragment source of the scene program (written on the message thread)

    /** A copy of fragmentSource for the GL render thread. Any thread: the context may be
        created while a shader is being loaded on the message thread. */
    juce::String getFragmentSourceForRendering() const;
    juce::Time lastModified;       // modification time of customFile when it was last read

private:
    void setFragmentSource (const juce::String& source);

    juce::SpinLock sourceLock;     // guards fragmentSource between its writer and the GL copies
    enum class ReadResult { text, empty, binary };
    static ReadResult readShaderText (const juce::File& file, juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShaderSourceHolder)
};

} // namespace kst
