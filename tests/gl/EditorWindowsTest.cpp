// The editor's own windows on a real (virtual) display: the stage window opened and closed from
// the header and from its own close button, the GPU toggle reaching both canvases, and the
// plug-in editor's full-screen toggle, which gives its host's window the display and back.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "ScopedWrapperType.h"
#include "ui/editor/KestruneEditor.h"

namespace
{
using qvgltest::pumpMessages;
using qvgltest::pumpUntil;

std::unique_ptr<kst::KestruneProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    qvtest::ScopedWrapperType wrapper (type);
    return std::make_unique<kst::KestruneProcessor>();
}

/** A host's window: a plain desktop component holding the editor. */
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content)
    {
        addAndMakeVisible (content);
        setBounds (content.getBounds().withPosition (40, 30));
        addToDesktop (0);
        setVisible (true);
    }
};
} // namespace

TEST (EditorWindows, TheStageWindowComesAndGoesFromTheHeaderAndFromItsOwnCloseButton)
{
    QV_NEED_DISPLAY();

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    kst::KestruneEditor editor (*processor);

    editor.togglePopoutWindow();
    ASSERT_NE (editor.popoutWindow, nullptr);
    EXPECT_EQ (editor.popoutButton.getButtonText(), "Close Stage");
    EXPECT_TRUE (editor.popoutButton.getToggleState());

    // The GPU toggle reaches the stage canvas too.
    editor.toggleGpuMode();
    EXPECT_TRUE (editor.canvas.openGLEnabled);
    EXPECT_TRUE (editor.popoutWindow->stageCanvas->openGLEnabled);
    EXPECT_EQ (editor.gpuButton.getButtonText(), "GPU: OpenGL Active");
    pumpMessages (200);
    editor.toggleGpuMode();
    EXPECT_FALSE (editor.popoutWindow->stageCanvas->openGLEnabled);
    EXPECT_EQ (editor.gpuButton.getButtonText(), "GPU: Hybrid 3D");

    // The header button closes it at once.
    editor.togglePopoutWindow();
    EXPECT_EQ (editor.popoutWindow, nullptr);
    EXPECT_EQ (editor.popoutButton.getButtonText(), "Pop-Out Stage");

    // Its own close button: the window is deleted after that button's call has returned, and a
    // second press meanwhile is harmless.
    editor.togglePopoutWindow();
    auto* window = editor.popoutWindow.get();
    window->closeButtonPressed();
    window->closeButtonPressed();
    EXPECT_EQ (editor.popoutWindow.get(), window);
    EXPECT_TRUE (pumpUntil ([&] { return editor.popoutWindow == nullptr; })) << "the stage window was not deleted";
    EXPECT_FALSE (editor.popoutButton.getToggleState());

    // A close requested just before the editor goes does no harm either.
    editor.togglePopoutWindow();
    editor.popoutWindow->closeButtonPressed();
}

TEST (EditorWindows, InAHostFullScreenGivesTheHostWindowTheDisplayAndTwiceGivesItsBoundsBack)
{
    QV_NEED_DISPLAY();

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    kst::KestruneEditor editor (*processor);
    HostWindow host (editor);
    pumpMessages (100);

    const auto before = host.getBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    editor.toggleFullscreen();
    EXPECT_TRUE (editor.isMaximised);
    EXPECT_EQ (host.getBounds(), display->userArea);

    // Escape with the hub hidden stays the host's: the bounds stay too.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor.isMaximised);
    EXPECT_EQ (host.getBounds(), display->userArea);

    editor.toggleFullscreen();
    EXPECT_FALSE (editor.isMaximised);
    EXPECT_EQ (host.getBounds(), before);
}
