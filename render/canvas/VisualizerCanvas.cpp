#include "render/canvas/VisualizerCanvas.h"

#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    constexpr double minTickSeconds = 0.001; // the clock never steps less than 1 ms ...
    constexpr double maxTickSeconds = 0.1;   // ... nor more than 100 ms, however late a tick comes

    double nowInSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    /** Rows or columns of a wall: the parameter truncated and clamped to 1..6. */
    int clampWallSize (float value) { return juce::jlimit (1, 6, (int) value); }
}

//==============================================================================
VisualizerCanvas::VisualizerCanvas (KestruneProcessor& processorToDraw)
    : processor (processorToDraw)
{
    setOpaque (true);
    syncAssets();
    lastTickSeconds = nowInSeconds();
    startTimer (1000 / timerHz);
}

VisualizerCanvas::~VisualizerCanvas()
{
    stopTimer();

    // The GL render thread must stop calling us before any member dies.
    if (openGLEnabled)
        glContext.detach();

    waitForFramesInFlight();
}

void VisualizerCanvas::waitForFramesInFlight()
{
    // A frame still being composed on another thread (with the workers) finishes first.
    std::unique_lock<std::mutex> lock (frameMutex);
    frameFinished.wait (lock, [this] { return framesInFlight == 0; });
}

void VisualizerCanvas::detachFromProcessor()
{
    detachedFromProcessor = true;
    stopTimer();

    if (openGLEnabled)
        setOpenGLEnabled (false);

    waitForFramesInFlight();
}

bool VisualizerCanvas::isDrawingFrame() const
{
    const std::lock_guard<std::mutex> lock (frameMutex);
    return framesInFlight > 0;
}

//==============================================================================
float VisualizerCanvas::param (const char* id) const
{
    return getParameterPlainValue (processor.parameters, id);
}

//==============================================================================
void VisualizerCanvas::paint (juce::Graphics& g)
{
    if (detachedFromProcessor)
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();

    // Painted through the OpenGL context (on its thread), over what renderOpenGL has just drawn
    // in this frame.
    const bool overOpenGL = juce::OpenGLContext::getCurrentContext() == &glContext && openGLFrame.has_value();
    renderLiveFrame (g, bounds, animationTime, false, overOpenGL ? &*openGLFrame : nullptr);

    if (! isStageOutput && (mouseOver || isDraggingLayer))
        drawLayerTransformOverlay (g, bounds);
}

void VisualizerCanvas::timerCallback()
{
    runTimerStep (nowInSeconds());
}

void VisualizerCanvas::runTimerStep (double nowSeconds)
{
    const auto dt = juce::jlimit (minTickSeconds, maxTickSeconds, nowSeconds - lastTickSeconds);
    fpsAverage = fpsAverage * 0.9f + (float) (1.0 / dt) * 0.1f;
    lastTickSeconds = nowSeconds;

    syncAssets();
    checkOpenGLStart (nowSeconds);

    // The shader file is watched even while the picture is frozen.
    if (shaderSource.pollHotReload())
        shaderDirty = true;

    if (param ("freeze_visuals") <= 0.5f)
    {
        // Only the main canvas drains the analyser; a stage canvas shows the frame it left.
        if (! isStageOutput)
            processor.analyzer.update (param ("master_reactivity"), param ("smoothing"),
                                       param ("beat_sensitivity"), param ("band_sub_gain"),
                                       param ("band_bass_gain"), param ("band_lowmid_gain"),
                                       param ("band_highmid_gain"), param ("band_air_gain"),
                                       param ("av_sync_offset_ms"));

        updateAudioTexture (shaderSource.audioTexture, processor.analyzer.getFrame());
        animationTime += (double) param ("anim_speed") * dt;
    }

    repaint();
}

//==============================================================================
void VisualizerCanvas::syncAssets()
{
    if (processor.overlayTitleText != lastSyncedTitle)
    {
        lastSyncedTitle = processor.overlayTitleText;
        overlays.titleText = lastSyncedTitle;
        shareState.reset(); // remade from the live state, with the new asset, when next needed
    }

    const auto logoPath = processor.logoFile.getFullPathName();
    if (logoPath != lastSyncedLogo)
    {
        lastSyncedLogo = logoPath;

        // A logo that does not decode leaves the one shown before.
        if (logoPath.isNotEmpty() && processor.logoFile.existsAsFile())
            overlays.loadLogo (processor.logoFile);
        else
            overlays.userLogo = juce::Image();
        shareState.reset();
    }

    const auto modelPath = processor.objFile.getFullPathName();
    if (modelPath != lastSyncedModel)
    {
        lastSyncedModel = modelPath;

        // A cleared or missing model path keeps the model loaded before.
        if (modelPath.isNotEmpty() && processor.objFile.existsAsFile())
            scene.loadModel (processor.objFile);
        shareState.reset();
    }

    const auto shaderPath = processor.fragFile.getFullPathName();
    if (shaderPath != lastSyncedShader)
    {
        lastSyncedShader = shaderPath;

        // A shader that cannot be read leaves the one compiled before.
        if (shaderPath.isNotEmpty() && shaderSource.loadCustomShader (processor.fragFile))
            shaderDirty = true;
    }
}

//==============================================================================
int VisualizerCanvas::getTileIndexAt (int x, int y) const
{
    const auto rows = clampWallSize (param ("grid_rows"));
    const auto cols = clampWallSize (param ("grid_cols"));
    const auto w = getWidth() < 2 ? 1 : getWidth();
    const auto h = getHeight() < 2 ? 1 : getHeight();

    const auto col = juce::jlimit (0, cols - 1, x * cols / w);
    const auto row = juce::jlimit (0, rows - 1, y * rows / h);
    return row * cols + col;
}

} // namespace kst
