#include "ui/stage/PopoutWindow.h"

#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

const char* const PopoutWindow::windowTitle = "Quorvane Studio // Live Stage Output (F11 for Fullscreen)";

PopoutWindow::PopoutWindow (KestruneProcessor& processor, VisualizerCanvas& mainCanvas,
                            std::function<void()> onCloseCallback)
    : FullScreenDocumentWindow (windowTitle, juce::Colour (0xff000000), juce::DocumentWindow::allButtons),
      onClose (std::move (onCloseCallback))
{
    // The native window is made once, below, with its final size and title bar: made first at
    // the framework's smallest size and then remade, it could take that size back from the
    // window manager's late reply and open as a 128 x 128 square in a corner.
    setUsingNativeTitleBar (true);

    pendingCanvas = std::make_unique<VisualizerCanvas> (processor);
    pendingCanvas->showHud = false;
    pendingCanvas->isStageOutput = true; // takes the processor's analysis frame; the main canvas runs the analyser
    pendingCanvas->animationTime = mainCanvas.animationTime;
    pendingCanvas->syncAssets();
    pendingCanvas->setOpenGLEnabled (mainCanvas.openGLEnabled);

    // The window takes ownership; its size is set below, not taken from the canvas.
    stageCanvas = pendingCanvas.get();
    setContentOwned (pendingCanvas.release(), false);

    setResizable (true, true);
    centreWithSize (initialWidth, initialHeight);
    showOnDesktopAt (getBounds());
}

PopoutWindow::~PopoutWindow()
{
    onClose = nullptr;
    pendingCanvas.reset();
    // The document window deletes its content canvas.
}

bool PopoutWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F11Key) || key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        toggleFullScreen();
        return true;
    }
    return false;
}

void PopoutWindow::closeButtonPressed()
{
    // The handler usually deletes this window: call a copy, so the callable being run is not
    // destroyed under itself, and touch no member afterwards.
    if (auto callback = onClose)
        callback();
}

} // namespace kst
