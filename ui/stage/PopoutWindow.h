#pragma once

#include "ui/platform/FullScreenDocumentWindow.h"

#include <functional>
#include <memory>

namespace kst
{

class KestruneProcessor;
class VisualizerCanvas;

/** The live stage output: a desktop window of its own that shows the picture of the editor's
    processor in a second VisualizerCanvas, so the picture can go to a second screen or a
    projector while the editor stays on the first.

    The stage canvas hides the HUD and is marked as stage output, so it takes the processor's
    current analysis frame instead of running the analyser (only the editor's main canvas
    consumes audio). Its animation clock starts from the main canvas's value, so both pictures
    start in step, and it opens with OpenGL on when the main canvas runs OpenGL.

    The editor creates and deletes the window. The window's close button only calls `onClose`
    (the editor's handler, which deletes the window); the window never deletes itself.
    F11 or Escape without modifiers switch full screen on and off. In full screen the picture
    covers the whole display alone, and the window comes back with its title bar exactly where
    it was (FullScreenDocumentWindow), however often it goes there.

    Thread: message thread only (construction, keys, close button, destruction).
*/
class PopoutWindow : public FullScreenDocumentWindow
{
public:
    /** Opens the window: the stage canvas on `processor`, set up from `mainCanvas`, centred at
        1280 x 720, resizable and visible. `onCloseCallback` is called when the close button is
        pressed. */
    PopoutWindow (KestruneProcessor& processor, VisualizerCanvas& mainCanvas,
                  std::function<void()> onCloseCallback);

    /** Deletes the stage canvas, which closes its OpenGL attachment and its frame-share file. */
    ~PopoutWindow() override;

    /** F11 or Escape (no modifier) toggles full screen and reports the key as used; every
        other key is left to others. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Calls `onClose` when it is set; the window stays alive until its owner deletes it. */
    void closeButtonPressed() override;

    static constexpr int initialWidth = 1280;
    static constexpr int initialHeight = 720;

    /** The window's title as the user sees it. */
    static const char* const windowTitle;

    //==============================================================================
    std::unique_ptr<VisualizerCanvas> pendingCanvas; // the new canvas while it is set up; empty afterwards
    VisualizerCanvas* stageCanvas = nullptr;         // the content canvas, owned by the window
    std::function<void()> onClose;                   // the editor's close handler

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopoutWindow)
};

} // namespace kst
