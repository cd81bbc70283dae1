// The canvas's OpenGL path: the context's life, the GL frame that runs before each paint while
// OpenGL is on, and which scene picture of a frame the pipeline draws.
//
// A GL frame of the framework is renderOpenGL followed by the component's paint, whose picture it
// lays over the OpenGL output (premultiplied alpha), both under its message-manager lock. So
// renderOpenGL finds the frame's picture for the pipeline and draws it, then paint composes the
// CPU frame with that picture's area left transparent, and everything the compositor draws over
// the scene lands over the pipeline's picture. When the two do not find the same picture (the
// state changed between them) or the pipeline drew nothing, paint draws the CPU picture: the
// canvas never shows a hole.

#include "render/canvas/VisualizerCanvas.h"

#include "engine/parameters/ParameterAccess.h"
#include "render/gl/OpenGLDisplaySupport.h"

namespace kst
{

namespace
{
    /** Whether the current context is OpenGL 3.2 or later, the version the pipeline asks for
        (a driver that cannot make one gives an older context instead). Versions before 3.0 do
        not know the query and leave the numbers at 0. */
    bool contextIsAtLeastOpenGL32()
    {
        using namespace juce::gl;
        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        while (glGetError() != GL_NO_ERROR) {}
        return major > 3 || (major == 3 && minor >= 2);
    }
}

//==============================================================================
void VisualizerCanvas::setOpenGLEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled == openGLEnabled)
        return;

    openGLEnabled = shouldBeEnabled;
    openGLWaitingSince.reset();

    if (! shouldBeEnabled)
    {
        glContext.detach();
        openGLStatus = OpenGLStatus::off;
        openGLFrame.reset();  // the GL render thread has stopped
        repaint();
        return;
    }

    // The framework's context cannot cope with a display without OpenGL: the CPU frame stays.
    if (! displaySupportsOpenGL())
    {
        openGLStatus = OpenGLStatus::unavailable;
        return;
    }

    openGLStatus = OpenGLStatus::starting;
    glContext.setRenderer (this);
    glContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    glContext.setComponentPaintingEnabled (true);
    glContext.setContinuousRepainting (false);
    glContext.attachTo (*this);
}

void VisualizerCanvas::checkOpenGLStart (double nowSeconds)
{
    if (! openGLEnabled || ! glContext.isAttached())
        return;

    const auto status = openGLStatus.load();
    if (status == OpenGLStatus::running)
        return;

    bool giveUp = status == OpenGLStatus::unavailable; // the driver refused the context

    // A context that never comes would leave the canvas blank: the wait counts only while the
    // canvas is showing, since the framework creates the context only then.
    if (status == OpenGLStatus::starting && isShowing())
    {
        if (! openGLWaitingSince.has_value())
            openGLWaitingSince = nowSeconds;
        giveUp = nowSeconds - *openGLWaitingSince > openGLStartLimitSeconds;
    }

    if (giveUp)
    {
        glContext.detach();
        openGLStatus = OpenGLStatus::unavailable;
        openGLFrame.reset();
        openGLWaitingSince.reset();
        repaint(); // painted by the component itself from now on
    }
}

void VisualizerCanvas::newOpenGLContextCreated()
{
    // A driver that gives an older context than asked for, or one whose shaders the pipeline's
    // programs fail on (its shading language is too old, say): the canvas goes back to painting
    // its CPU frame itself. The framework's own painting through such a context fails as well,
    // so staying attached would show black.
    if (! contextIsAtLeastOpenGL32())
    {
        openGLStatus = OpenGLStatus::unavailable;
        return;
    }

    glPipeline.create (glContext, shaderSource);
    if (! glPipeline.ready)
    {
        openGLStatus = OpenGLStatus::unavailable;
        return;
    }

    auto expected = OpenGLStatus::starting;
    openGLStatus.compare_exchange_strong (expected, OpenGLStatus::running);
}

void VisualizerCanvas::renderOpenGL()
{
    using namespace juce::gl;

    openGLFrame.reset();
    if (! openGLEnabled)
        return;

    // Nothing of an earlier frame may show where the CPU frame leaves room for this one.
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    // The frame's state is read as paint reads it, under the message-manager lock that the
    // framework holds around repaint-driven frames; a frame without it draws nothing here.
    if (openGLStatus.load() != OpenGLStatus::running
        || ! juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        return;

    auto& timeline = processor.timeline;
    OpenGLFrame frameDrawn;
    frameDrawn.playhead = timeline.playheadSeconds.load();
    timeline.applyAutomationToParameters (processor.parameters, frameDrawn.playhead);

    const LiveParameterValues liveValues (processor.parameters);
    auto inputs = makeLiveInputs (liveValues);
    inputs.playhead = frameDrawn.playhead;
    const bool blackout = liveValues.getPlain ("blackout") > 0.5f;

    std::optional<OpenGLScenePicture> wanted;
    GLMultiPassPipeline::CanvasPicture picture;

    if (! blackout)
    {
        auto frame = buildFrameValues (liveState, inputs, animationTime, false, getWidth(), getHeight());
        const auto activeScenes = timeline.getActiveSceneClips (frameDrawn.playhead);
        frame.liveFallback = activeScenes.empty() && inputs.liveVisualFallback;
        wanted = findOpenGLPicture (frame, activeScenes);

        if (wanted.has_value())
        {
            picture.mode = wanted->mode;
            picture.area = wanted->area;
            picture.canvasWidth = frame.width;
            picture.canvasHeight = frame.height;
            picture.palette = wanted->palette;
            picture.camera = frame.camera;
            picture.fx = frame.postFx;
        }
    }

    const auto result = glPipeline.renderCanvasFrame (glContext, shaderSource, shaderDirty, blackout,
                                                      wanted.has_value() ? &picture : nullptr, *inputs.analysis,
                                                      animationTime);

    // Only a picture that was drawn is left for: a pipeline that is not ready leaves the CPU frame.
    if (result == GLMultiPassPipeline::CanvasFrame::rendered)
        frameDrawn.picture = wanted;

    openGLFrame = frameDrawn;
}

void VisualizerCanvas::openGLContextClosing()
{
    glPipeline.release (glContext);
    openGLFrame.reset();
}

//==============================================================================
std::optional<OpenGLScenePicture> VisualizerCanvas::openGLPictureOf (const ScenePicture& picture, int ordinal,
                                                                    const FrameValues& f) const
{
    // The pipeline draws one picture: a wall of several tiles stays with the CPU.
    if (picture.rows != 1 || picture.cols != 1)
        return std::nullopt;

    // Tile 0's mode and palette by the wall's tile rule.
    const auto tileOverride = picture.useOverrides ? frameTileOverride (0, f) : TileOverride {};
    const auto mode = tileOverride.enabled ? tileOverride.mode : picture.mode;
    if (! isDrawnByOpenGLPipeline (mode))
        return std::nullopt;

    const auto tile = picture.area.reduced (f.gap);
    if (tile.isEmpty())
        return std::nullopt;

    OpenGLScenePicture found;
    found.ordinal = ordinal;
    found.area = tile.toNearestInt();
    found.mode = clampVisualMode (mode);
    found.palette = (tileOverride.enabled && tileOverride.palette >= 0)
                        ? getPalette (tileOverride.palette, f.hue, f.saturation, f.brightness)
                        : f.palette;

    if (found.area.getIntersection (picture.clip).getIntersection ({ f.width, f.height }).isEmpty())
        return std::nullopt; // off the view: nothing to show

    return found;
}

void VisualizerCanvas::leaveAreaForOpenGL (juce::Image& frame, juce::Rectangle<int> area, float opacity)
{
    area = area.getIntersection (frame.getBounds());
    if (area.isEmpty())
        return;

    if (opacity >= 0.999f)
    {
        frame.clear (area);
        return;
    }

    // What lies under a layer at opacity S shows at 1 - S over the pipeline's opaque picture.
    const auto keep = juce::jlimit (0, 255, juce::roundToInt ((1.0f - opacity) * 255.0f));
    const juce::Image::BitmapData pixels (frame, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->multiplyAlpha (keep);
}

} // namespace kst
