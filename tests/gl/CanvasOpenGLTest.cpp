// The canvas with its OpenGL context attached on a real (virtual) display: a dropped shader
// reaches the GL render thread, a broken one is reported, and the context detaches cleanly.
#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include "GLTestDisplay.h"
#include "TestHelpers.h"
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"

namespace
{
/** Pumps the message loop until `condition` holds; a generous limit only so that a broken
    driver fails the test instead of hanging it. */
template <typename Condition>
bool pumpUntil (Condition&& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
    while (! condition() && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return condition();
}
} // namespace

TEST (CanvasOpenGL, DroppedShadersReachTheGLRenderThreadAndBrokenOnesAreReported)
{
    if (! qvgltest::displayReady)
        GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem;

    qvtest::ScratchFolder dir;
    const auto broken = dir / "broken.frag";
    ASSERT_TRUE (broken.replaceWithText ("void mainImage (out vec4 c, in vec2 p) { c = undefinedThing; }"));
    const auto good = dir / "good.frag";
    ASSERT_TRUE (good.replaceWithText ("void mainImage (out vec4 c, in vec2 p) { c = vec4 (p / iResolution.xy, 0.5, 1.0); }"));

    kst::KestruneProcessor processor;
    kst::VisualizerCanvas canvas (processor);
    canvas.setSize (160, 90);
    canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    canvas.setVisible (true);

    // The drop selects the first custom shader mode, which the pipeline draws.
    canvas.filesDropped ({ broken.getFullPathName() }, 0, 0);
    ASSERT_EQ ((int) kst::getParameterPlainValue (processor.parameters, "visual_mode"), 72);
    ASSERT_TRUE (canvas.shaderDirty.load());

    canvas.setOpenGLEnabled (true);
    EXPECT_TRUE (pumpUntil ([&] { return ! canvas.shaderDirty.load(); })) << "the GL render thread never took the shader";
    canvas.setOpenGLEnabled (false); // joins the GL render thread: its results are safe to read now

    EXPECT_TRUE (canvas.glPipeline.compileError.isNotEmpty());

    // A good shader afterwards compiles and clears the error.
    canvas.filesDropped ({ good.getFullPathName() }, 0, 0);
    canvas.setOpenGLEnabled (true);
    EXPECT_TRUE (pumpUntil ([&] { return ! canvas.shaderDirty.load(); }));
    canvas.setOpenGLEnabled (false);
    EXPECT_TRUE (canvas.glPipeline.compileError.isEmpty()) << canvas.glPipeline.compileError;
}
