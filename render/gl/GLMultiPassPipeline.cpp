/*
 * Runs a four-pass OpenGL frame: the scene goes into one frame buffer, two blur passes go through
 * a ping and a pong buffer, and a composite pass writes to whatever target was bound when the
 * frame began. The pong buffer is never cleared between frames of one size, so it carries the
 * motion history into the next frame. renderCanvasFrame is the canvas's entry; it settles blackout
 * and pending shader changes, works out pixel sizes and then calls render, which creates missing
 * GL objects on demand. A scene source that fails to build leaves a working program in place, and
 * its log is remembered so that the same text is not compiled again.
 */
#include "render/gl/GLMultiPassPipeline.h"

#include "render/gl/GLShaderSources.h"
#include "render/modes/ModeCatalogue.h"
#include "render/gl/ShaderSourceHolder.h"

#include <cmath>

namespace kst
{

using namespace juce::gl;

namespace
{
    // (aPos.x, aPos.y, aUV.x, aUV.y) per corner, drawn as a triangle strip.
    constexpr GLfloat quadVertices[16] = { -1.0f, -1.0f, 0.0f, 0.0f,
                                            1.0f, -1.0f, 1.0f, 0.0f,
                                           -1.0f,  1.0f, 0.0f, 1.0f,
                                            1.0f,  1.0f, 1.0f, 1.0f };
    // One vertex is four floats, 16 bytes: the position at byte 0 and the texture coordinate at
    // byte 8.
    constexpr GLsizei quadStride = 4 * sizeof (GLfloat);

    constexpr int minimumFrameBufferSize = 64;
    constexpr float maximumFeedbackDecay = 0.96f; // history must fade, never hold forever

    /** A linked program of the quad vertex shader and `fragmentSource`, or null with the log in
        `error`. */
    std::unique_ptr<juce::OpenGLShaderProgram> buildProgram (juce::OpenGLContext& context,
                                                             const juce::String& fragmentSource,
                                                             juce::String& error)
    {
        auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
        if (program->addVertexShader (getQuadVertexShaderSource())
            && program->addFragmentShader (fragmentSource)
            && program->link())
            return program;

        // The log belongs to the program object, so it is copied out before the unique_ptr
        // destroys that object on return.
        error = program->getLastError();
        return nullptr;
    }

    // Leaves `unit` as the active texture unit, so later texture calls act on it until another
    // unit is chosen.
    void bindTexture (juce::OpenGLContext& context, int unit, GLuint textureID)
    {
        context.extensions.glActiveTexture (GL_TEXTURE0 + static_cast<GLenum> (unit));
        glBindTexture (GL_TEXTURE_2D, textureID);
    }

    // Sends red, green and blue only; alpha is dropped. Like the other uniform calls, it acts on
    // the program in use, so use() has to come first.
    void setColourUniform (juce::OpenGLShaderProgram& program, const char* name, juce::Colour colour)
    {
        program.setUniform (name, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());
    }
} // namespace

//==============================================================================================
void GLMultiPassPipeline::create (juce::OpenGLContext& context, const ShaderSourceHolder& holder)
{
    // Only the address is kept, so the holder must outlive each later render that may need to
    // create the pipeline again.
    sourceHolder = &holder;

    // Zero means no buffer exists yet, which makes a repeated create harmless: the quad is
    // uploaded once per context, and release sets the name back to zero.
    if (quadVbo == 0)
    {
        context.extensions.glGenBuffers (1, &quadVbo);
        context.extensions.glBindBuffer (GL_ARRAY_BUFFER, quadVbo);
        context.extensions.glBufferData (GL_ARRAY_BUFFER, sizeof (quadVertices), quadVertices, GL_STATIC_DRAW);
        context.extensions.glBindBuffer (GL_ARRAY_BUFFER, 0);
    }

    if (sceneProgram == nullptr)
    {
        // A scene that does not build leaves the built-in one running, so the pipeline is ready
        // and never goes back to building the broken source at every frame.
        if (! buildSceneProgram (context, wrapShadertoySource (holder.getFragmentSourceForRendering())) && ! builtInSceneFailed)
        {
            juce::String ignored; // the custom scene's log stays the one reported
            sceneProgram = buildProgram (context, builtInSceneShaderSource, ignored);
            runningSceneSource = builtInSceneShaderSource;
            ++sceneCompileCount;
            // Once the built-in scene has failed too, later calls skip it; otherwise a pipeline
            // that is not ready would compile it again at each frame.
            builtInSceneFailed = sceneProgram == nullptr;
        }
    }

    juce::String ignoredError; // only the scene program reports its log
    if (blurProgram == nullptr)
        blurProgram = buildProgram (context, getFeedbackBlurShaderSource(), ignoredError);
    if (compositeProgram == nullptr)
        compositeProgram = buildProgram (context, getPostFxShaderSource(), ignoredError);

    // Recomputed from the pointers rather than set to true, since each of the three builds can
    // fail by itself.
    ready = sceneProgram != nullptr && blurProgram != nullptr && compositeProgram != nullptr;
}

void GLMultiPassPipeline::setCompileError (const juce::String& error)
{
    compileError = error;
    // Other threads read only this flag, never the string, which may be changing. The release
    // store pairs with the acquire load in hasCompileError.
    compileErrorShown.store (error.isNotEmpty(), std::memory_order_release);
}

bool GLMultiPassPipeline::buildSceneProgram (juce::OpenGLContext& context, const juce::String& wrappedSource)
{
    // The running source is not built twice (a shader loaded while no context existed is built
    // at creation, then handed over once more); a source that failed is not compiled again
    // until it changes, and its log is reported again.
    if (sceneProgram != nullptr && wrappedSource == runningSceneSource)
    {
        // A different source may have failed since this one was built; asking for the running
        // source again clears that log.
        setCompileError ({});
        return true;
    }
    if (failedSceneSource.isNotEmpty() && wrappedSource == failedSceneSource)
    {
        setCompileError (failedSceneError);
        return false;
    }

    // Built into a local first, so the running program survives a failed compile or link and the
    // screen keeps its picture.
    juce::String error;
    auto program = buildProgram (context, wrappedSource, error);
    ++sceneCompileCount;
    if (program == nullptr)
    {
        setCompileError (error.isNotEmpty() ? error : juce::String ("the scene shader did not compile"));
        failedSceneSource = wrappedSource;
        // Taken from compileError, not from `error`, so the fallback text is included and a
        // repeated request reports a log that is never empty.
        failedSceneError = compileError;
        return false;
    }

    sceneProgram = std::move (program);
    runningSceneSource = wrappedSource;
    setCompileError ({});
    return true;
}

bool GLMultiPassPipeline::recompileSceneProgram (juce::OpenGLContext& context, const juce::String& fragmentSource)
{
    if (! buildSceneProgram (context, wrapShadertoySource (fragmentSource)))
        return false;

    // A scene alone is not enough: before create has built the blur and composite programs this
    // stays false, and the next render calls create, which keeps the new scene program.
    ready = blurProgram != nullptr && compositeProgram != nullptr;
    return true;
}

// Needs the context still active, since it deletes GL objects. The failed source, its log and the
// built-in failure flag stay, so a new context does not compile the same broken text again.
void GLMultiPassPipeline::release (juce::OpenGLContext& context)
{
    sceneProgram.reset();
    runningSceneSource.clear();
    blurProgram.reset();
    compositeProgram.reset();
    sceneBuffer.release();
    pingBuffer.release();
    pongBuffer.release();
    audioTexture.release();

    if (quadVbo != 0)
    {
        context.extensions.glDeleteBuffers (1, &quadVbo);
        quadVbo = 0;
    }

    // Sizes used by render are at least 64, so zero can never match and the next frame allocates
    // its buffers anew.
    fboWidth = 0;
    fboHeight = 0;
    ready = false;
}

// Expects `program` to be in use and the target and viewport to be set. The attribute locations
// are looked up at each draw because every program may number them differently.
void GLMultiPassPipeline::drawFullscreenQuad (juce::OpenGLContext& context, juce::OpenGLShaderProgram& program)
{
    auto& gl = context.extensions;
    gl.glBindBuffer (GL_ARRAY_BUFFER, quadVbo);

    const auto programID = program.getProgramID();
    const auto position = gl.glGetAttribLocation (programID, "aPos");
    const auto uv = gl.glGetAttribLocation (programID, "aUV");

    // The location is -1 when the linked program has no such active attribute; cast to unsigned it
    // would be an invalid index, so it is skipped here and when disabling below.
    if (position >= 0)
    {
        gl.glVertexAttribPointer (static_cast<GLuint> (position), 2, GL_FLOAT, GL_FALSE, quadStride, nullptr);
        gl.glEnableVertexAttribArray (static_cast<GLuint> (position));
    }
    if (uv >= 0)
    {
        // With a vertex buffer bound, the last argument is a byte offset into it, not an address:
        // two floats, 8 bytes, past the position.
        gl.glVertexAttribPointer (static_cast<GLuint> (uv), 2, GL_FLOAT, GL_FALSE, quadStride,
                                  reinterpret_cast<const void*> (2 * sizeof (GLfloat)));
        gl.glEnableVertexAttribArray (static_cast<GLuint> (uv));
    }

    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

    if (position >= 0)
        gl.glDisableVertexAttribArray (static_cast<GLuint> (position));
    if (uv >= 0)
        gl.glDisableVertexAttribArray (static_cast<GLuint> (uv));
    gl.glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void GLMultiPassPipeline::uploadAudioTexture (const juce::Image& audioImage)
{
    // Uploaded row for row, not through OpenGLTexture::loadImage: that flips the rows, which
    // would put the scope row where the shaders read the spectrum (v = 0.25 is texture row 0).
    const auto width = juce::jmin (audioImage.getWidth(), audioTextureWidth);
    // Both sides are capped so that a larger image cannot run past audioUpload. The pixels are
    // packed by the capped width: at 512 wide, pixel (3, 1) lands at index 515.
    const auto height = juce::jmin (audioImage.getHeight(), audioTextureHeight);
    if (width <= 0 || height <= 0)
        return;

    const juce::Image::BitmapData pixels (audioImage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            audioUpload[static_cast<size_t> (y * width + x)] = juce::PixelARGB (pixels.getPixelColour (x, y).getPixelARGB());

    audioTexture.loadARGB (audioUpload.data(), width, height);
}

void GLMultiPassPipeline::render (juce::OpenGLContext& context, juce::Image& audioImage, int width, int height,
                                  int subMode, const AudioAnalysisFrame& analysis, const CameraState& camera,
                                  const PostFxSettings& fx, const ColourPalette& palette, double time,
                                  juce::Rectangle<int> outputArea)
{
    if (! ready)
    {
        if (sourceHolder != nullptr)
        {
            create (context, *sourceHolder);
        }
        else
        {
            // Never created through a canvas: start from the built-in scene.
            ShaderSourceHolder builtIn;
            create (context, builtIn);
            // create has just stored the address of the local holder, which dies at the end of
            // this block; the pointer is reset so that it never dangles.
            sourceHolder = nullptr;
        }
    }
    if (! ready)
        return;

    auto& gl = context.extensions;

    // The target the context is drawing to when the call starts (the window, or whatever frame
    // buffer the caller bound): pass 4 draws there.
    GLint outputFrameBuffer = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &outputFrameBuffer);
    // Each pass must replace every pixel of its target. Blending would mix in old contents, and a
    // scissor box left by the caller would cut the passes off.
    glDisable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_SCISSOR_TEST);

    // Frame buffers: at least 64 x 64, re-created (with a black history) when the size changes.
    const auto fw = width <= minimumFrameBufferSize ? minimumFrameBufferSize : width;
    const auto fh = height <= minimumFrameBufferSize ? minimumFrameBufferSize : height;
    if (fw != fboWidth || fh != fboHeight || ! sceneBuffer.isValid() || ! pingBuffer.isValid() || ! pongBuffer.isValid())
    {
        fboWidth = fw;
        fboHeight = fh;
        // The chain stops at the first buffer that fails, so some may be valid and others not; the
        // failure branch releases all three.
        const auto created = sceneBuffer.initialise (context, fw, fh)
                             && pingBuffer.initialise (context, fw, fh)
                             && pongBuffer.initialise (context, fw, fh);
        gl.glBindFramebuffer (GL_FRAMEBUFFER, static_cast<GLuint> (outputFrameBuffer));

        if (! created)
        {
            // Too large for the driver, or out of memory: draw nothing rather than drawing the
            // passes into the output, and try again next frame.
            sceneBuffer.release();
            pingBuffer.release();
            pongBuffer.release();
            // Forgetting the size makes the comparison above fail again next frame, which is what
            // triggers the new attempt.
            fboWidth = 0;
            fboHeight = 0;
            return;
        }

        // Pass 2 reads the pong buffer before anything has been drawn into it at this size;
        // without the clear, the first frame would blend in undefined memory.
        pingBuffer.clear (juce::Colours::black);
        pongBuffer.clear (juce::Colours::black);
        gl.glBindFramebuffer (GL_FRAMEBUFFER, static_cast<GLuint> (outputFrameBuffer));
    }

    // The analysis has to be written into the image before the upload, or the shaders would show
    // the previous frame's audio.
    updateAudioTexture (audioImage, analysis);
    uploadAudioTexture (audioImage);

    const auto fwf = static_cast<GLfloat> (fw);
    const auto fhf = static_cast<GLfloat> (fh);

    // Pass 1: the scene.
    gl.glBindFramebuffer (GL_FRAMEBUFFER, sceneBuffer.getFrameBufferID());
    glViewport (0, 0, fw, fh);
    const auto background = palette.background;
    glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    sceneProgram->use();
    bindTexture (context, 0, audioTexture.getTextureID());
    sceneProgram->setUniform ("uAudioFFTTexture", (GLint) 0);
    sceneProgram->setUniform ("uResolution", fwf, fhf);
    sceneProgram->setUniform ("uTime", (GLfloat) time);
    sceneProgram->setUniform ("uSub", (GLfloat) analysis.sub);
    sceneProgram->setUniform ("uBass", (GLfloat) analysis.bass);
    // The names differ here: uMid carries the lowMid band and uHigh the highMid band.
    sceneProgram->setUniform ("uMid", (GLfloat) analysis.lowMid);
    sceneProgram->setUniform ("uHigh", (GLfloat) analysis.highMid);
    sceneProgram->setUniform ("uBeat", (GLfloat) analysis.beatPulse);
    sceneProgram->setUniform ("uCamYaw", (GLfloat) camera.yaw);
    sceneProgram->setUniform ("uCamPitch", (GLfloat) camera.pitch);
    sceneProgram->setUniform ("uCamRoll", (GLfloat) camera.roll);
    sceneProgram->setUniform ("uCamDist", (GLfloat) camera.distance);
    sceneProgram->setUniform ("uSubMode", (GLint) subMode);
    setColourUniform (*sceneProgram, "uPrimaryColor", palette.primary);
    setColourUniform (*sceneProgram, "uSecondaryColor", palette.secondary);
    setColourUniform (*sceneProgram, "uAccentColor", palette.accent);
    drawFullscreenQuad (context, *sceneProgram);

    // Pass 2: horizontal blur of the scene, over the faded history.
    gl.glBindFramebuffer (GL_FRAMEBUFFER, pingBuffer.getFrameBufferID());
    glViewport (0, 0, fw, fh);
    blurProgram->use();
    bindTexture (context, 0, sceneBuffer.getTextureID());
    // Pong still holds the previous frame's pass 3 result, and ping is the target, so neither
    // texture is read while it is being written.
    bindTexture (context, 1, pongBuffer.getTextureID());
    blurProgram->setUniform ("uCurrentTex", (GLint) 0);
    blurProgram->setUniform ("uHistoryTex", (GLint) 1);
    blurProgram->setUniform ("uTexelStep", 1.0f / fwf, 0.0f);
    // A trail setting of 1.0 is sent as 0.96, and a negative one as 0.
    blurProgram->setUniform ("uFeedbackDecay", juce::jlimit (0.0f, maximumFeedbackDecay, fx.feedbackTrail));
    blurProgram->setUniform ("uBloomWeight", (GLfloat) fx.bloom);
    drawFullscreenQuad (context, *blurProgram);

    // Pass 3: vertical blur; the pong buffer keeps it as the next frame's history.
    gl.glBindFramebuffer (GL_FRAMEBUFFER, pongBuffer.getFrameBufferID());
    glViewport (0, 0, fw, fh);
    bindTexture (context, 0, pingBuffer.getTextureID());
    // Unit 1 still has pong bound from pass 2, and pong is now the target. Sampling a texture
    // while drawing into it is undefined in OpenGL, so ping takes both units.
    bindTexture (context, 1, pingBuffer.getTextureID());
    blurProgram->setUniform ("uTexelStep", 0.0f, 1.0f / fhf);
    // The history was already mixed in by pass 2; zero keeps it from being added a second time.
    // The sampler uniforms set in pass 2 still hold, as the program has not changed.
    blurProgram->setUniform ("uFeedbackDecay", 0.0f);
    blurProgram->setUniform ("uBloomWeight", 0.65f * fx.bloom);
    drawFullscreenQuad (context, *blurProgram);

    // Pass 4: post effects onto the output.
    if (outputArea.isEmpty())
        outputArea = { width, height };

    // The viewport may be larger than the frame buffers, in which case this pass stretches the
    // picture. uResolution below is therefore the output's size, not the buffers'.
    gl.glBindFramebuffer (GL_FRAMEBUFFER, static_cast<GLuint> (outputFrameBuffer));
    glViewport (outputArea.getX(), outputArea.getY(), outputArea.getWidth(), outputArea.getHeight());
    compositeProgram->use();
    bindTexture (context, 0, pongBuffer.getTextureID());
    bindTexture (context, 1, audioTexture.getTextureID());
    compositeProgram->setUniform ("uSceneTex", (GLint) 0);
    compositeProgram->setUniform ("uAudioFFTTexture", (GLint) 1);
    compositeProgram->setUniform ("uResolution", (GLfloat) outputArea.getWidth(), (GLfloat) outputArea.getHeight());
    compositeProgram->setUniform ("uTime", (GLfloat) time);
    compositeProgram->setUniform ("uBloom", (GLfloat) fx.bloom);
    // The beat scales the effect but never silences it: the factor runs from 0.35 at pulse 0 to
    // 1.0 at pulse 1. The chromatic factor below runs from 1.0 to 2.5.
    compositeProgram->setUniform ("uGlitch", (0.65f * analysis.beatPulse + 0.35f) * fx.glitch);
    compositeProgram->setUniform ("uChromatic", (1.5f * analysis.beatPulse + 1.0f) * fx.chromatic);
    compositeProgram->setUniform ("uCRT", (GLfloat) fx.crt);
    compositeProgram->setUniform ("uKaleidoscope", (GLint) fx.kaleidoscope);
    compositeProgram->setUniform ("uMirrorMode", (GLint) fx.mirrorMode);
    compositeProgram->setUniform ("uPixelate", (GLfloat) fx.pixelate);
    compositeProgram->setUniform ("uVignette", (GLfloat) fx.vignette);
    drawFullscreenQuad (context, *compositeProgram);

    // Unit 1 is unbound first so that unit 0, the OpenGL default, is the active one when the call
    // ends.
    bindTexture (context, 1, 0);
    bindTexture (context, 0, 0);
    gl.glUseProgram (0);
    // Reached only after all four passes; the early returns above leave the count alone, and
    // renderCanvasFrame relies on that to tell whether a frame was drawn.
    ++framesDrawn;
}

GLMultiPassPipeline::CanvasFrame GLMultiPassPipeline::renderCanvasFrame (juce::OpenGLContext& context,
                                                                         ShaderSourceHolder& holder,
                                                                         std::atomic<bool>& shaderDirty, bool blackout,
                                                                         const CanvasPicture* picture,
                                                                         const AudioAnalysisFrame& analysis,
                                                                         double animationTime)
{
    // Returns before shaderDirty is taken, so a shader change made during a blackout stays pending
    // until the first frame after it.
    if (blackout)
    {
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        return CanvasFrame::blackout;
    }

    // The flag is taken before the source is read, so a change flagged during the compile is
    // picked up next frame. The result is not needed: after a failure the previous scene goes on
    // running.
    if (shaderDirty.exchange (false))
        recompileSceneProgram (context, holder.getFragmentSourceForRendering());

    if (picture == nullptr || ! isDrawnByOpenGLPipeline (picture->mode))
        return CanvasFrame::notAnOpenGLMode;

    const auto scale = context.getRenderingScale();
    const auto toPixels = [scale] (int length) { return juce::roundToInt (length * scale); };

    // Where the picture goes, in GL's pixels: the same rectangle counted from the bottom.
    const auto& area = picture->area;
    // Example: in a canvas 600 high, an area at y 100 and 200 high ends at 300, so it starts 300
    // from the bottom, or 600 pixels at scale 2. The minimum of 1 also keeps the divisions below
    // from dividing by zero.
    const juce::Rectangle<int> output (toPixels (area.getX()), toPixels (picture->canvasHeight - area.getBottom()),
                                       juce::jmax (1, toPixels (area.getWidth())), juce::jmax (1, toPixels (area.getHeight())));

    // The frame buffers follow the picture's size, shrunk (keeping its shape) to fit the canvas.
    const auto canvasW = juce::jmax (1, toPixels (picture->canvasWidth));
    const auto canvasH = juce::jmax (1, toPixels (picture->canvasHeight));
    // One factor for both sides keeps the shape. A 4000 x 1200 output on a 1000 x 600 canvas gives
    // min(1, 0.25, 0.5) = 0.25, so the passes run at 1000 x 300 and the last one stretches the
    // result.
    const auto shrink = juce::jmin (1.0, (double) canvasW / output.getWidth(), (double) canvasH / output.getHeight());
    // A thin side can round to 0 (1 pixel at 0.25) and is raised to 1 below; render then raises
    // the frame buffers themselves to at least 64.
    auto width = juce::roundToInt (output.getWidth() * shrink);
    auto height = juce::roundToInt (output.getHeight() * shrink);
    if (width < 2)
        width = 1;
    if (height < 2)
        height = 1;

    // Set before render, so that a create started there uses this holder's shader instead of the
    // built-in scene.
    sourceHolder = &holder;
    const auto drawnBefore = framesDrawn;
    render (context, holder.audioTexture, width, height, getVisualLook (picture->mode), analysis, picture->camera,
            picture->fx, picture->palette, animationTime, output);
    // render returns nothing, so the change in the count shows whether it finished or gave up
    // because a program or a frame buffer could not be made.
    return framesDrawn > drawnBefore ? CanvasFrame::rendered : CanvasFrame::notReady;
}

} // namespace kst
