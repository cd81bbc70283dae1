#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/scene3d/CameraState.h"
#include "render/effects/PostFxSettings.h"

namespace kst
{

class ShaderSourceHolder;

/** The canvas's OpenGL path: a raymarched scene (the built-in shader or the user's fragment
    shader) drawn into a frame buffer, blurred horizontally with motion feedback from the previous
    frame, blurred vertically (that result is the next frame's history), then drawn with the post
    effects onto the context's own target.

    It exists only while an OpenGL context is attached: the canvas calls create from
    newOpenGLContextCreated, renderCanvasFrame from renderOpenGL and release from
    openGLContextClosing. Every member function runs on the GL render thread with the context
    active; nothing here is touched by another thread, except hasCompileError, which the frame
    compositor asks for the HUD while it paints (on the message thread too: the context is
    created on the GL render thread without the message-manager lock, while painting goes on).
    compileError itself is read by others only once no context is attached.
*/
class GLMultiPassPipeline
{
public:
    GLMultiPassPipeline() = default;

    /** Uploads the full-screen quad and builds the scene program (from the holder's fragment
        source, wrapped when Shadertoy-style), the blur program and the composite program; a
        program that already exists is kept. A scene source that fails stores its log in
        compileError and the built-in scene is built in its place, so the pipeline still runs
        (a context created while a broken custom shader is loaded would otherwise rebuild
        everything at every frame and draw nothing); ready is set when all three exist. The
        holder is remembered for the lazy re-creation by render. */
    void create (juce::OpenGLContext& context, const ShaderSourceHolder& holder);

    /** Builds a new scene program from `fragmentSource`. On success it replaces the running one,
        compileError is cleared and the result is true; on failure the previous program keeps
        running, compileError holds the new log and the result is false. The running source is
        not compiled again (true), nor is the source that failed last (its log comes back at
        once, false). */
    bool recompileSceneProgram (juce::OpenGLContext& context, const juce::String& fragmentSource);

    /** Draws one frame at width x height pixels (the frame buffers are at least 64 x 64):
        uploads audioImage (after updateAudioTexture with the analysis) and runs the four passes.
        The last pass draws into outputArea of the target the context is drawing to (in GL's
        pixels, origin at the bottom left; it may reach outside the target, which clips it), or
        into (0, 0, width, height) when outputArea is empty. Creates the pipeline first when it
        is not ready; draws nothing while it stays not ready. */
    void render (juce::OpenGLContext& context, juce::Image& audioImage, int width, int height, int subMode,
                 const AudioAnalysisFrame& analysis, const CameraState& camera, const PostFxSettings& fx,
                 const ColourPalette& palette, double time, juce::Rectangle<int> outputArea = {});

    /** Deletes the programs, the frame buffers, the audio texture and the quad buffer; ready is
        false afterwards. compileError is kept. */
    void release (juce::OpenGLContext& context);

    /** Draws the quad as a triangle strip with the program's "aPos" and "aUV" attributes. */
    void drawFullscreenQuad (juce::OpenGLContext& context, juce::OpenGLShaderProgram& program);

    /** What renderCanvasFrame did. */
    enum class CanvasFrame { blackout, notAnOpenGLMode, notReady, rendered };

    /** The one picture the canvas asks the pipeline for in a frame: a mode in an area of the
        canvas, with the frame's values. */
    struct CanvasPicture
    {
        int mode = 0;                       // visual mode; only 56..63 and 72..79 are drawn
        juce::Rectangle<int> area;          // in the canvas's own pixels (origin top left); may reach outside it
        int canvasWidth = 0, canvasHeight = 0;
        ColourPalette palette;
        CameraState camera;
        PostFxSettings fx;
    };

    /** The body of the canvas's renderOpenGL once OpenGL is known to be on:
          1. blackout: clears the target to black and stops;
          2. takes `shaderDirty` with one atomic exchange and, when it was set, recompiles the
             scene program from holder.fragmentSource;
          3. only a picture of a mode in 56..63 or 72..79 goes on (none: the target is left alone);
          4. renders at the picture's area times the context's rendering scale (each side at
             least 1), sub-mode mode % 8, into holder.audioTexture, at animationTime. Its frame
             buffers are never larger than the canvas: the picture of an area that reaches
             outside the canvas is drawn at a size that fits and stretched by the last pass, so
             a layer zoomed far beyond the view costs no more than one that fills it.
        The result is `rendered` only when all four passes ran. */
    CanvasFrame renderCanvasFrame (juce::OpenGLContext& context, ShaderSourceHolder& holder,
                                   std::atomic<bool>& shaderDirty, bool blackout, const CanvasPicture* picture,
                                   const AudioAnalysisFrame& analysis, double animationTime);

    bool ready = false;                     // all three programs exist
    int fboWidth = 0, fboHeight = 0;        // size of the three frame buffers
    GLuint quadVbo = 0;                     // the full-screen quad
    juce::OpenGLTexture audioTexture;       // GPU copy of the audio texture
    juce::OpenGLFrameBuffer sceneBuffer;    // pass 1: the scene
    juce::OpenGLFrameBuffer pingBuffer;     // pass 2: horizontal blur with feedback
    juce::OpenGLFrameBuffer pongBuffer;     // pass 3: vertical blur, and the next frame's history
    std::unique_ptr<juce::OpenGLShaderProgram> sceneProgram, blurProgram, compositeProgram;
    juce::String compileError;              // log of the last failed scene compilation (GL render thread)

    /** Whether compileError holds a log. Any thread: the HUD asks while it paints, which may be
        on the message thread while the GL render thread is creating the pipeline. */
    bool hasCompileError() const noexcept { return compileErrorShown.load (std::memory_order_acquire); }

    // Counts kept across release, read by tests once no context is attached.
    int sceneCompileCount = 0;              // scene programs compiled (custom or built-in)
    int framesDrawn = 0;                    // frames that ran all four passes

private:
    void uploadAudioTexture (const juce::Image& audioImage);

    /** Compiles a wrapped scene source into sceneProgram, unless it is the source that failed
        last; keeps compileError and the failed source up to date. */
    bool buildSceneProgram (juce::OpenGLContext& context, const juce::String& wrappedSource);

    void setCompileError (const juce::String& error);

    std::atomic<bool> compileErrorShown { false };
    juce::String runningSceneSource;        // wrapped source of sceneProgram
    juce::String failedSceneSource;         // wrapped source of the last scene that failed
    juce::String failedSceneError;          // and its log
    bool builtInSceneFailed = false;        // the built-in scene did not build on this driver

    const ShaderSourceHolder* sourceHolder = nullptr; // for the lazy create in render
    std::array<juce::PixelARGB, 512 * 2> audioUpload {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLMultiPassPipeline)
};

} // namespace kst
