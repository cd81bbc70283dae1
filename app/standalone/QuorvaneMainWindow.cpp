#include "app/standalone/QuorvaneMainWindow.h"

namespace kst
{

QuorvaneMainWindow::QuorvaneMainWindow()
    : juce::DocumentWindow ("Quorvane Studio", juce::Colour (0xff111114), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);

    // The processor learns that it runs in the standalone program from the framework's
    // wrapper type, read while it is constructed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<KestruneProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->startPreviewOutput();

    if (auto* editor = processor->createEditorIfNeeded())
    {
        editor->setResizable (true, false);
        setContentOwned (editor, true);
    }

    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        setSize (fallbackWidth, fallbackHeight);
    else
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
}

QuorvaneMainWindow::~QuorvaneMainWindow()
{
    if (auto* editor = processor->getActiveEditor())
        processor->editorBeingDeleted (editor);

    clearContentComponent();
    processor.reset();
}

void QuorvaneMainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace kst
