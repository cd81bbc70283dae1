#include "app/standalone/QuorvaneMainWindow.h"

namespace kst
{

QuorvaneMainWindow::QuorvaneMainWindow()
    : FullScreenDocumentWindow ("Quorvane Studio", juce::Colour (0xff111114), juce::DocumentWindow::allButtons)
{
    // The native title bar is chosen before the window goes on the desktop, so it is made once.
    setUsingNativeTitleBar (true);
    addToDesktop();

    // The processor learns that it runs in the standalone program from the framework's
    // wrapper type, read while it is constructed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<KestruneProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->startPreviewOutput();
    devicelessPlayback = std::make_unique<DevicelessPlayback> (*processor);

    if (auto* editor = processor->createEditorIfNeeded())
    {
        editor->setResizable (true, false);
        setContentOwned (editor, true);
    }

    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    const bool hasDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    if (hasDisplay)
        centreWithSize (getWidth(), getHeight());
    else
        setSize (fallbackWidth, fallbackHeight);

    setVisible (true);

    // The window manager frames the window where its inside asked to be: the inside goes back
    // to the centre once the frame is known.
    if (hasDisplay)
        keepInsideAt (getBounds());

    // Keys go to the editor (and its hub), not to the window around it: when the window is
    // activated, the focus passes to the content.
    setWantsKeyboardFocus (false);
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();

    frameWatch.tryApply = [this]
    {
        const auto* peer = getPeer();
        const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        if (! frame)
            return false;

        const int dx = frame->getLeftAndRight(), dy = frame->getTopAndBottom();
        setResizeLimits (minimumWidth + dx, minimumHeight + dy, maximumWidth + dx, maximumHeight + dy);

        // The window manager learns new limits only with new bounds: nudge the size and back.
        if (! isFullScreen())
        {
            const auto bounds = getBounds();
            setBounds (bounds.withWidth (bounds.getWidth() + 1));
            setBounds (bounds);
        }
        return true;
    };
    frameWatch.startTimer (50);
}

QuorvaneMainWindow::~QuorvaneMainWindow()
{
    frameWatch.stopTimer();

    if (auto* editor = processor->getActiveEditor())
        processor->editorBeingDeleted (editor);

    clearContentComponent();
    devicelessPlayback.reset();
    processor.reset();
}

void QuorvaneMainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace kst
