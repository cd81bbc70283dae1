// The stage window on a real (virtual) display: how its canvas is set up from the main canvas,
// its size, the full-screen keys and the close button. Without a window manager the tests check
// what the window itself controls (the peer's full-screen state), not how a desktop shows it.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/stage/PopoutWindow.h"

#include <memory>

namespace
{
using qvgltest::pumpMessages;
} // namespace

TEST (PopoutWindow, StageCanvasTakesTheMainCanvasClockHidesTheHudAndOpensCentredAt1280x720)
{
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas mainCanvas (processor);

    for (const bool mainHud : { true, false })
    {
        SCOPED_TRACE (mainHud ? "main canvas shows its HUD" : "main canvas hides its HUD");
        mainCanvas.showHud = mainHud;
        mainCanvas.animationTime = 123.25;

        kst::PopoutWindow window (processor, mainCanvas, [] {});
        pumpMessages (50);

        ASSERT_NE (window.stageCanvas, nullptr);
        EXPECT_EQ (window.pendingCanvas, nullptr);
        EXPECT_EQ (window.getContentComponent(), window.stageCanvas);
        EXPECT_NE (window.stageCanvas, &mainCanvas);
        EXPECT_EQ (&window.stageCanvas->processor, &processor);

        EXPECT_FALSE (window.stageCanvas->showHud);
        EXPECT_TRUE (window.stageCanvas->isStageOutput);
        EXPECT_FALSE (window.stageCanvas->openGLEnabled);
        // Copied at opening; the two clocks run on their own afterwards.
        EXPECT_GE (window.stageCanvas->animationTime, 123.25);
        EXPECT_LT (window.stageCanvas->animationTime, 123.25 + 5.0);

        // The main canvas is left as it was.
        EXPECT_EQ (mainCanvas.showHud, mainHud);
        EXPECT_FALSE (mainCanvas.isStageOutput);

        EXPECT_EQ (window.getName(), juce::String ("Quorvane Studio // Live Stage Output (F11 for Fullscreen)"));
        EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff000000));
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (window.isVisible());
        EXPECT_TRUE (window.isResizable());
        EXPECT_FALSE (window.isFullScreen());

        EXPECT_EQ (window.getWidth(), 1280);
        EXPECT_EQ (window.getHeight(), 720);
        EXPECT_EQ (window.stageCanvas->getWidth(), 1280);
        EXPECT_EQ (window.stageCanvas->getHeight(), 720);

        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
        EXPECT_EQ (window.getBounds().getCentre(), area.getCentre()) << window.getBounds().toString();
    }
}

TEST (PopoutWindow, OpensWithOpenGLWhenTheMainCanvasRunsItAndDetachesOnDeletion)
{
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas mainCanvas (processor);
    mainCanvas.setOpenGLEnabled (true);

    auto window = std::make_unique<kst::PopoutWindow> (processor, mainCanvas, [] {});
    juce::Component::SafePointer<kst::VisualizerCanvas> stage (window->stageCanvas);
    ASSERT_NE (stage.getComponent(), nullptr);
    EXPECT_TRUE (stage->openGLEnabled);
    EXPECT_TRUE (stage->glContext.isAttached());

    // Let the context come up and render on the GL render thread before the window goes: that
    // thread takes a pending shader recompile (clears the flag) once it draws.
    stage->shaderDirty = true;
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    while (stage->shaderDirty.load() && juce::Time::getMillisecondCounter() < giveUp)
        pumpMessages (20);
    EXPECT_FALSE (stage->shaderDirty.load()) << "the stage canvas never rendered through OpenGL";

    window.reset();
    EXPECT_EQ (stage.getComponent(), nullptr) << "the window must delete its canvas";
    EXPECT_TRUE (mainCanvas.openGLEnabled);

    mainCanvas.setOpenGLEnabled (false);
}

TEST (PopoutWindow, F11AndEscapeToggleFullScreenInBothDirectionsOtherKeysAreNotUsed)
{
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas mainCanvas (processor);
    kst::PopoutWindow window (processor, mainCanvas, [] {});
    pumpMessages (50);
    ASSERT_FALSE (window.isFullScreen());

    using KP = juce::KeyPress;
    struct Case
    {
        const char* name;
        KP key;
        bool used;
    };
    const Case cases[] = {
        { "Escape in a window", KP (KP::escapeKey), true },
        { "Escape in full screen", KP (KP::escapeKey), true },
        { "F11 in a window", KP (KP::F11Key), true },
        { "F11 in full screen", KP (KP::F11Key), true },
        { "Shift+F11", KP (KP::F11Key, juce::ModifierKeys::shiftModifier, 0), false },
        { "Ctrl+Escape", KP (KP::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "F10", KP (KP::F10Key), false },
        { "Space", KP (KP::spaceKey), false },
        { "letter f", KP ('f'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool before = window.isFullScreen();
        EXPECT_EQ (window.keyPressed (c.key), c.used);
        EXPECT_EQ (window.isFullScreen(), c.used ? ! before : before);
        pumpMessages (20);
        EXPECT_EQ (window.isFullScreen(), c.used ? ! before : before) << "the state must survive the display's events";
    }

    EXPECT_FALSE (window.isFullScreen());
}

TEST (PopoutWindow, InFullScreenThePictureCoversTheWholeDisplayAndTheWindowComesBackAsItWas)
{
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas mainCanvas (processor);

    // With the software picture and with OpenGL (whose context follows the window's new
    // native window); twice there and back, so the state follows the window.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        mainCanvas.setOpenGLEnabled (round >= 2);
        kst::PopoutWindow window (processor, mainCanvas, [] {});
        pumpMessages (50);
        const auto windowed = window.getBounds();
        const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->totalArea;

        ASSERT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
        pumpMessages (100);
        EXPECT_TRUE (window.isFullScreen());
        EXPECT_FALSE (window.isUsingNativeTitleBar()) << "a native title bar stays on the screen";
        EXPECT_EQ (window.getScreenBounds(), display);
        EXPECT_EQ (window.stageCanvas->getScreenBounds(), display) << "the picture must fill the display alone";
        EXPECT_EQ (window.getContentComponent(), window.stageCanvas);

        ASSERT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        pumpMessages (100);
        EXPECT_FALSE (window.isFullScreen());
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_EQ (window.getBounds(), windowed);
        EXPECT_EQ (window.stageCanvas->getLocalBounds().getWidth(), windowed.getWidth());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (window.isVisible());
        EXPECT_EQ (window.stageCanvas->glContext.isAttached(), round >= 2);
    }

    mainCanvas.setOpenGLEnabled (false);
}

TEST (PopoutWindow, CloseButtonCallsOnCloseAndTheHandlerMayDeleteTheWindow)
{
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas mainCanvas (processor);

    // The window stays alive after the close button: only its owner deletes it.
    {
        int calls = 0;
        kst::PopoutWindow window (processor, mainCanvas, [&calls] { ++calls; });
        window.closeButtonPressed();
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (window.isVisible());
        EXPECT_NE (window.stageCanvas, nullptr);
    }

    // No handler: the close button does nothing.
    {
        kst::PopoutWindow window (processor, mainCanvas, nullptr);
        window.closeButtonPressed();
        EXPECT_TRUE (window.isVisible());
    }

    // The editor's handler deletes the window from inside the call, the way its button does.
    std::unique_ptr<kst::PopoutWindow> owned;
    int calls = 0;
    owned = std::make_unique<kst::PopoutWindow> (processor, mainCanvas, [&owned, &calls] {
        ++calls;
        owned.reset();
    });
    juce::Component::SafePointer<kst::VisualizerCanvas> stage (owned->stageCanvas);
    pumpMessages (50);

    owned->closeButtonPressed();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (owned, nullptr);
    EXPECT_EQ (stage.getComponent(), nullptr);
    pumpMessages (50); // the canvas's timer and pending repaints must not outlive it
}
