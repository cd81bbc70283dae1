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
    return qvgltest::pumpUntil (std::forward<Condition> (condition), 120000);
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

TEST (CanvasOpenGL, AShaderBrokenBeforeTheContextExistsIsCompiledOnceAndTheBuiltInSceneRuns)
{
    if (! qvgltest::displayReady)
        GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem;

    qvtest::ScratchFolder dir;
    const auto broken = dir / "broken.frag";
    ASSERT_TRUE (broken.replaceWithText ("void mainImage (out vec4 c, in vec2 p) { c = undefinedThing; }"));
    const auto good = dir / "good.frag";
    ASSERT_TRUE (good.replaceWithText ("void mainImage (out vec4 c, in vec2 p) { c = vec4 (p / iResolution.xy, 0.5, 1.0); }"));

    kst::KestruneProcessor processor;
    processor.timeline.resetToDefault(); // no scene plays: the live picture shows visual_mode
    kst::VisualizerCanvas canvas (processor);
    canvas.setSize (160, 90);
    canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    canvas.setVisible (true);
    auto& pipeline = canvas.glPipeline;

    /** OpenGL on until the GL render thread took the shader flag and drew `frames` more frames
        (the canvas timer repaints), then off: the pipeline's counts are safe to read then. */
    auto runOpenGL = [&canvas] (int frames)
    {
        canvas.setOpenGLEnabled (true);
        const bool took = pumpUntil ([&] { return ! canvas.shaderDirty.load(); });
        for (int i = 0; i < frames; ++i)
        {
            canvas.repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        canvas.setOpenGLEnabled (false);
        return took;
    };

    // The broken shader is loaded while OpenGL is off, so it is already there when the
    // context is created.
    canvas.filesDropped ({ broken.getFullPathName() }, 0, 0);
    ASSERT_EQ ((int) kst::getParameterPlainValue (processor.parameters, "visual_mode"), 72);

    ASSERT_TRUE (runOpenGL (30));
    EXPECT_EQ (pipeline.sceneCompileCount, 2) << "the broken source once, then the built-in scene";
    EXPECT_GT (pipeline.framesDrawn, 1) << "the built-in scene must run";
    EXPECT_TRUE (pipeline.compileError.isNotEmpty());
    EXPECT_TRUE (pipeline.hasCompileError()) << "the HUD shows [GLSL ERR] from this";

    // Off and on again: the unchanged broken source is not compiled again.
    const int drawnBefore = pipeline.framesDrawn;
    ASSERT_TRUE (runOpenGL (30));
    EXPECT_EQ (pipeline.sceneCompileCount, 3) << "only the built-in scene again";
    EXPECT_GT (pipeline.framesDrawn, drawnBefore + 1);
    EXPECT_TRUE (pipeline.compileError.isNotEmpty());

    // A changed source compiles, and the error goes.
    canvas.filesDropped ({ good.getFullPathName() }, 0, 0);
    ASSERT_TRUE (runOpenGL (5));
    EXPECT_EQ (pipeline.sceneCompileCount, 4) << "the new source, once";
    EXPECT_TRUE (pipeline.compileError.isEmpty()) << pipeline.compileError;
    EXPECT_FALSE (pipeline.hasCompileError());

    // The broken file dropped again, while running: its error comes back without a compile.
    canvas.setOpenGLEnabled (true);
    ASSERT_TRUE (pumpUntil ([&] { return ! canvas.shaderDirty.load(); }));
    canvas.filesDropped ({ broken.getFullPathName() }, 0, 0);
    ASSERT_TRUE (runOpenGL (5));
    EXPECT_EQ (pipeline.sceneCompileCount, 5) << "the good source at creation; the broken one not again";
    EXPECT_TRUE (pipeline.compileError.isNotEmpty());
}
