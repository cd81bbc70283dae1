/*
 * Runs the multi-pass OpenGL pipeline on a real context and judges it by the pixels it leaves in
 * an off-screen target. Each test puts its GL calls in one lambda, which GLJob runs on the render
 * thread while the test's own thread pumps messages. The lambda creates the pipeline, renders and
 * reads back through Target, releases the pipeline, and copies what it saw into structs captured
 * by reference. The expectations are checked after run() has returned, when the render thread no
 * longer touches those structs.
 */
#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include "GLTestDisplay.h"
#include "SyntheticAnalysis.h"
#include "TestHelpers.h"
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/gl/GLMultiPassPipeline.h"
#include "render/gl/ShaderSourceHolder.h"

#include <atomic>
#include <functional>
#include <set>
#include <vector>

using namespace juce::gl;
using kst::GLMultiPassPipeline;

namespace
{
/** Runs `work` once on the GL render thread of a real context (3.2 core, Mesa under Xvfb),
    attached to a small window, and pumps the message loop until it has run. */
class GLJob : public juce::OpenGLRenderer
{
public:
    explicit GLJob (std::function<void (juce::OpenGLContext&)> workToRun) : work (std::move (workToRun)) {}

    // Must be called on the message thread, since it opens a window and runs the dispatch loop.
    // Returns false when the time limit passes before the work has finished, and the captured
    // results may then be unset or half filled.
    bool run()
    {
        juce::Component window;
        window.setSize (160, 120);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        // The renderer, the version and the painting flag are set before attachTo, because
        // attaching starts the render thread and the context is created from these settings.
        context.setRenderer (this);
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        context.setComponentPaintingEnabled (false);
        // Frames keep coming without a repaint request, so the work gets its turn even if the
        // window system never asks the window to paint.
        context.setContinuousRepainting (true);
        context.attachTo (window);

        // A generous limit only so that a broken driver fails the test instead of hanging it.
        const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
        while (! done.load() && juce::Time::getMillisecondCounter() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // Detaching stops the render thread while the window still exists. After this no callback
        // can reach the work or the caller's locals it captured by reference.
        context.detach();
        return done.load();
    }

    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        // Continuous repainting calls this again until the context is detached, so later frames
        // must not repeat the work.
        if (done.load())
            return;
        work (context);
        // Set after the work returns. The atomic store makes everything the work wrote visible to
        // the thread that reads true in run().
        done = true;
    }

private:
    std::function<void (juce::OpenGLContext&)> work;
    juce::OpenGLContext context;
    std::atomic<bool> done { false };
};

/** An off-screen target: the output of the pipeline's last pass lands here. */
struct Target
{
    // Needs an active context, so targets are made inside a job's work, on the render thread.
    Target (juce::OpenGLContext& context, int w, int h) : width (w), height (h)
    {
        buffer.initialise (context, w, h);
    }

    void clear (juce::Colour colour) { buffer.clear (colour); }

    /** Binds the target, runs `draw` (with the viewport the framework would set) and reads the
        pixels back. */
    std::vector<juce::PixelARGB> drawAndRead (const std::function<void()>& draw)
    {
        // The target is bound before the draw because the pipeline has to send its last pass to
        // whatever framebuffer is current when it is called. Nothing is cleared here: pixels the
        // draw skips keep their earlier colour, which the canvas test relies on.
        buffer.makeCurrentRenderingTarget();
        glViewport (0, 0, width, height);
        draw();
        buffer.releaseAsRenderingTarget();
        return read();
    }

    std::vector<juce::PixelARGB> read()
    {
        // The buffer is sized for the full target before the read, as readPixels writes width x
        // height pixels through the raw pointer. Row 0 of the result is the bottom row.
        std::vector<juce::PixelARGB> pixels (static_cast<size_t> (width * height));
        buffer.readPixels (pixels.data(), { 0, 0, width, height });
        return pixels;
    }

    int width, height;
    juce::OpenGLFrameBuffer buffer;
};

struct PixelSummary
{
    int lit = 0;       // pixels with a channel above 8
    size_t distinct = 0;
    juce::PixelARGB centre;
};

// The pixels must be non-empty and match the given size, since the centre is read by index: for 96
// x 80 it is 40 x 96 + 48 = 3888. Distinct colours are counted on the packed value, so a
// difference in alpha counts too.
PixelSummary summarise (const std::vector<juce::PixelARGB>& pixels, int width, int height)
{
    PixelSummary summary;
    std::set<juce::uint32> colours;
    for (const auto& p : pixels)
    {
        if (p.getRed() > 8 || p.getGreen() > 8 || p.getBlue() > 8)
            ++summary.lit;
        colours.insert (p.getNativeARGB());
    }
    summary.distinct = colours.size();
    summary.centre = pixels[static_cast<size_t> ((height / 2) * width + width / 2)];
    return summary;
}

// Each colour channel may be off by one to absorb rounding in the driver. Alpha is not compared,
// and an empty list counts as a match.
bool allPixelsAre (const std::vector<juce::PixelARGB>& pixels, juce::uint8 r, juce::uint8 g, juce::uint8 b)
{
    for (const auto& p : pixels)
        if (std::abs (p.getRed() - r) > 1 || std::abs (p.getGreen() - g) > 1 || std::abs (p.getBlue() - b) > 1)
            return false;
    return true;
}

// Reads the audio texture the way shaders are told to: row 0 (the spectrum) at v = 0.25 into red,
// row 1 (the scope) at v = 0.75 into green.
const char* const audioRowsShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n"
    "{\n"
    "    float unused = fragCoord.x / iResolution.x * 0.0 + iTime * 0.0;\n"
    "    fragColor = vec4(texture(iChannel0, vec2(0.5, 0.25)).r + unused,\n"
    "                     texture(iChannel0, vec2(0.5, 0.75)).r, 0.0, 1.0);\n"
    "}\n";

const char* const redShader = "void mainImage(out vec4 c, in vec2 f) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const blackShader = "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.0); }\n";

const char* const brokenShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(1.0) + ; }\n";

/** Full spectrum, silent-at-minus-one scope: row 0 reads 1, row 1 reads 0. */
kst::AudioAnalysisFrame makeRowsFrame()
{
    kst::AudioAnalysisFrame frame;
    for (auto& v : frame.spectrum)
        v = 1.0f;
    for (int i = 0; i < kst::AudioAnalysisFrame::scopeSize; ++i)
        frame.scopeLeft[i] = frame.scopeRight[i] = -1.0f;
    return frame;
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body and
// not in a helper or a job's lambda. The missing final semicolon is left to the caller.
#define QV_REQUIRE_DISPLAY()                                                  \
    if (! qvgltest::displayReady)                                             \
        GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem
} // namespace

TEST (GLMultiPassPipeline, CompilesRendersRecompilesAndKeepsThePreviousShaderOnError)
{
    QV_REQUIRE_DISPLAY();

    // Most defaults are the opposite of what is expected later, such as the "unset" error text,
    // brokenCompiled = true and a buffer name of 1. A value the job never wrote therefore fails
    // its check instead of passing by luck.
    struct Results
    {
        juce::String version;
        bool readyAfterCreate = false;
        juce::String errorAfterCreate = "unset";
        PixelSummary builtIn;
        int smallFboWidth = 0, smallFboHeight = 0;
        bool userCompiled = false;
        juce::PixelARGB userCentre;
        bool userFrameUniform = false;
        std::vector<int> trailReds;          // red of a black frame after a red one, per trail
        bool brokenCompiled = true;
        juce::String brokenError;
        bool stillReady = false;
        juce::PixelARGB afterBrokenCentre;
        bool readyAfterRelease = true;
        GLuint vboAfterRelease = 1;
        juce::String errorAfterRelease;
    } results;

    GLJob job ([&] (juce::OpenGLContext& context)
    {
        results.version = juce::String::fromUTF8 (reinterpret_cast<const char*> (glGetString (GL_VERSION)));

        kst::ShaderSourceHolder holder;
        GLMultiPassPipeline pipeline;
        pipeline.create (context, holder);
        results.readyAfterCreate = pipeline.ready;
        results.errorAfterCreate = pipeline.compileError;

        const auto analysis = qvtest::makeSyntheticAnalysisFrame();
        const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
        const kst::CameraState camera;
        const kst::PostFxSettings fx;

        Target target (context, 96, 80);
        const auto builtIn = target.drawAndRead ([&]
        {
            pipeline.render (context, holder.audioTexture, 96, 80, 0, analysis, camera, fx, palette, 1.25);
        });
        results.builtIn = summarise (builtIn, 96, 80);

        // Both sides are below 64, so this frame shows the lower limit of the pipeline's
        // framebuffer: 50 x 40 is expected to give 64 x 64.
        Target small (context, 50, 40);
        small.drawAndRead ([&]
        {
            pipeline.render (context, holder.audioTexture, 50, 40, 1, analysis, camera, fx, palette, 2.0);
        });
        results.smallFboWidth = pipeline.fboWidth;
        results.smallFboHeight = pipeline.fboHeight;

        const auto rowsFrame = makeRowsFrame();
        results.userCompiled = pipeline.recompileSceneProgram (context, audioRowsShader);
        const auto user = target.drawAndRead ([&]
        {
            pipeline.render (context, holder.audioTexture, 96, 80, 0, rowsFrame, camera, fx, palette, 0.5);
        });
        results.userCentre = summarise (user, 96, 80).centre;
        // The shader multiplies its position and time terms by zero, so the whole frame must have
        // one colour. The centre alone would not show a picture that varies or leaves an edge
        // undrawn.
        results.userFrameUniform = allPixelsAre (user, 255, 0, 0);

        // Motion trail: a red frame, then a black one that shows only the faded history.
        for (const auto trail : { 0.95f, 0.3f, 1.0f })
        {
            auto trailFx = fx;
            trailFx.feedbackTrail = trail;
            // The scene program is swapped between the two frames of each trail, and the swap must
            // leave the history buffer alone. If recompiling cleared it, the black frame would
            // read 0 instead of the faded red.
            pipeline.recompileSceneProgram (context, redShader);
            target.drawAndRead ([&] { pipeline.render (context, holder.audioTexture, 96, 80, 0, rowsFrame, camera, trailFx, palette, 0.7); });
            pipeline.recompileSceneProgram (context, blackShader);
            const auto faded = target.drawAndRead ([&] { pipeline.render (context, holder.audioTexture, 96, 80, 0, rowsFrame, camera, trailFx, palette, 0.8); });
            results.trailReds.push_back (summarise (faded, 96, 80).centre.getRed());
        }
        // Puts the red-giving shader back before the broken one is tried. Otherwise blackShader
        // would be the program that survives, and red 255 could not prove that the earlier program
        // still draws.
        pipeline.recompileSceneProgram (context, audioRowsShader);

        results.brokenCompiled = pipeline.recompileSceneProgram (context, brokenShader);
        results.brokenError = pipeline.compileError;
        results.stillReady = pipeline.ready;
        const auto afterBroken = target.drawAndRead ([&]
        {
            pipeline.render (context, holder.audioTexture, 96, 80, 0, rowsFrame, camera, fx, palette, 0.6);
        });
        results.afterBrokenCentre = summarise (afterBroken, 96, 80).centre;

        // Released here because GL objects must be deleted with their context current, which holds
        // inside the job. The members read next show the state release leaves behind.
        pipeline.release (context);
        results.readyAfterRelease = pipeline.ready;
        results.vboAfterRelease = pipeline.quadVbo;
        results.errorAfterRelease = pipeline.compileError;
    });

    // Stops the test at once on a timeout, as the results below mean nothing if the job did not
    // finish.
    ASSERT_TRUE (job.run()) << "the GL render thread never ran";
    SCOPED_TRACE ("GL_VERSION " + results.version.toStdString());

    EXPECT_TRUE (results.readyAfterCreate);
    EXPECT_EQ (results.errorAfterCreate, juce::String());

    // The built-in tunnel lights most of the frame, in many shades.
    EXPECT_GT (results.builtIn.lit, 96 * 80 / 4);
    // The lit count alone would accept a flat fill, so the number of shades is checked as well.
    EXPECT_GT (results.builtIn.distinct, 16u);

    EXPECT_EQ (results.smallFboWidth, 64);
    EXPECT_EQ (results.smallFboHeight, 64);

    // A Shadertoy source is wrapped, compiled and fed: row 0 of the texture is the spectrum.
    EXPECT_TRUE (results.userCompiled);
    // The cast makes a failure print a number, since an 8-bit channel would be printed as a
    // character.
    EXPECT_EQ ((int) results.userCentre.getRed(), 255);
    EXPECT_EQ ((int) results.userCentre.getGreen(), 0);
    EXPECT_TRUE (results.userFrameUniform);

    // The history weight is the trail amount, at most 0.96.
    ASSERT_EQ (results.trailReds.size(), 3u);
    // 0.95 x 255 = 242.25, 0.3 x 255 = 76.5 and 0.96 x 255 = 244.8. The tolerance of 1 lets the
    // middle one round either way.
    EXPECT_NEAR (results.trailReds[0], 242, 1); // 0.95 x 255
    EXPECT_NEAR (results.trailReds[1], 77, 1);  // 0.3 x 255
    EXPECT_NEAR (results.trailReds[2], 245, 1); // 1 is held to 0.96

    // A broken shader reports its log and the previous program keeps drawing.
    EXPECT_FALSE (results.brokenCompiled);
    EXPECT_TRUE (results.brokenError.isNotEmpty());
    EXPECT_TRUE (results.stillReady);
    EXPECT_EQ ((int) results.afterBrokenCentre.getRed(), 255);
    EXPECT_EQ ((int) results.afterBrokenCentre.getGreen(), 0);

    EXPECT_FALSE (results.readyAfterRelease);
    EXPECT_EQ (results.vboAfterRelease, 0u);
    EXPECT_EQ (results.errorAfterRelease, results.brokenError) << "release keeps the error text";
}

TEST (GLMultiPassPipeline, CanvasFrameDrawsOnlyTunnelAndCustomPicturesWhereTheCanvasAsksAndTakesTheDirtyShader)
{
    QV_REQUIRE_DISPLAY();

    qvtest::ScratchFolder scratch;
    const auto shaderFile = scratch / "red.frag";
    ASSERT_TRUE (shaderFile.replaceWithText (redShader));

    constexpr int canvasW = 80, canvasH = 60;
    const juce::Rectangle<int> wholeCanvas (canvasW, canvasH);

    // The steps run in order on one pipeline and one shader holder, so state carries over. The
    // custom shader loaded by the dirty step is still the one drawn by the two steps after it, and
    // moving them ahead of it would break their red check.
    struct Step
    {
        const char* what;
        int mode;                   // -1: the canvas asks for no picture
        juce::Rectangle<int> area;  // in the canvas's pixels, origin top left
        bool blackout;
        bool dirty;
        GLMultiPassPipeline::CanvasFrame expected;
        int fboWidth, fboHeight;    // for a rendered picture
    };
    using Frame = GLMultiPassPipeline::CanvasFrame;
    // The expected framebuffer sizes fit a side held to the canvas and then raised to at least 64.
    // The whole canvas of 80 x 60 gives 80 x 64, the 40 x 30 quarter gives 64 x 64, and 160 x 120
    // is cut to 80 x 60 and so gives 80 x 64 again.
    const Step steps[] = {
        { "no picture", -1, wholeCanvas, false, false, Frame::notAnOpenGLMode, 0, 0 },
        { "mode 40 (category 5)", 40, wholeCanvas, false, false, Frame::notAnOpenGLMode, 0, 0 },
        { "mode 56", 56, wholeCanvas, false, false, Frame::rendered, 80, 64 },
        { "mode 79", 79, wholeCanvas, false, false, Frame::rendered, 80, 64 },
        { "blackout", 56, wholeCanvas, true, false, Frame::blackout, 0, 0 },
        { "dirty custom shader", 72, wholeCanvas, false, true, Frame::rendered, 80, 64 },
        { "top-left quarter", 72, { 0, 0, 40, 30 }, false, false, Frame::rendered, 64, 64 },
        { "reaching outside, bottom right", 72, { 40, 30, 160, 120 }, false, false, Frame::rendered, 80, 64 },
    };

    struct Outcome
    {
        GLMultiPassPipeline::CanvasFrame result {};
        std::vector<juce::PixelARGB> pixels;
        bool dirtyTaken = false;
        int fboWidth = 0, fboHeight = 0;
    };
    // Sized up front so that the render thread fills entry i for step i and the checks can pair
    // them by index.
    std::vector<Outcome> outcomes (std::size (steps));

    kst::ShaderSourceHolder holder;
    std::atomic<bool> shaderDirty { false };

    GLJob job ([&] (juce::OpenGLContext& context)
    {
        GLMultiPassPipeline pipeline;
        pipeline.create (context, holder);
        const auto analysis = makeRowsFrame();
        Target target (context, canvasW, canvasH);

        for (size_t i = 0; i < std::size (steps); ++i)
        {
            const auto& step = steps[i];
            if (step.dirty)
            {
                // The source is loaded before the flag is raised, so the call that takes the flag
                // finds the new text.
                holder.loadCustomShader (shaderFile);
                shaderDirty = true;
            }

            GLMultiPassPipeline::CanvasPicture picture;
            picture.mode = step.mode;
            picture.area = step.area;
            picture.canvasWidth = canvasW;
            picture.canvasHeight = canvasH;
            picture.palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);

            // Magenta differs from both the black of a blackout and the red of the custom shader,
            // so pixels the pipeline left alone can be told from drawn ones.
            target.clear (juce::Colour (0xffff00ff));
            auto& outcome = outcomes[i];
            outcome.pixels = target.drawAndRead ([&]
            {
                // A negative mode passes a null picture, which is how the canvas says it wants
                // none. The time grows by one each step, from 1.0 for the first.
                outcome.result = pipeline.renderCanvasFrame (context, holder, shaderDirty, step.blackout,
                                                             step.mode >= 0 ? &picture : nullptr, analysis,
                                                             1.0 + (double) i);
            });
            // Also true when the flag was never raised, so it is checked for the dirty step alone.
            outcome.dirtyTaken = ! shaderDirty.load();
            outcome.fboWidth = pipeline.fboWidth;
            outcome.fboHeight = pipeline.fboHeight;
        }

        pipeline.release (context);
    });

    ASSERT_TRUE (job.run()) << "the GL render thread never ran";

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        const auto& outcome = outcomes[i];
        SCOPED_TRACE (step.what);
        EXPECT_EQ (outcome.result, step.expected);
        switch (step.expected)
        {
            case Frame::notAnOpenGLMode: EXPECT_TRUE (allPixelsAre (outcome.pixels, 255, 0, 255)) << "left alone"; break;
            case Frame::blackout:        EXPECT_TRUE (allPixelsAre (outcome.pixels, 0, 0, 0)); break;
            case Frame::rendered:
                EXPECT_GT (summarise (outcome.pixels, canvasW, canvasH).lit, canvasW * canvasH / 5);
                EXPECT_EQ (outcome.fboWidth, step.fboWidth);
                EXPECT_EQ (outcome.fboHeight, step.fboHeight);
                break;
            case Frame::notReady: break;
        }
        if (step.dirty)
            EXPECT_TRUE (outcome.dirtyTaken);

        // Once the custom shader runs, the picture is red exactly inside its area on the canvas
        // (read rows count from the bottom) and the rest of the target is left alone.
        if (step.mode == 72 && step.expected == Frame::rendered)
        {
            int wrong = 0;
            for (int y = 0; y < canvasH; ++y)
            {
                for (int x = 0; x < canvasW; ++x)
                {
                    // Areas count rows from the top, so y is flipped: y = 0 reads row 59, which
                    // starts at index 59 x 80 = 4720.
                    const auto& p = outcome.pixels[(size_t) ((canvasH - 1 - y) * canvasW + x)];
                    // The right and bottom edges are exclusive. For the area at (40, 30) that
                    // reaches outside, the canvas pixels inside are x 40 to 79 and y 30 to 59.
                    // Colours are compared exactly, so a one-pixel shift or a blended edge counts
                    // as wrong.
                    const bool inside = step.area.contains (x, y);
                    if (inside ? ! (p.getRed() == 255 && p.getGreen() == 0 && p.getBlue() == 0)
                               : ! (p.getRed() == 255 && p.getGreen() == 0 && p.getBlue() == 255))
                        ++wrong;
                }
            }
            // Mismatches are counted and checked once, so a misplaced picture gives one failure
            // with its size instead of thousands.
            EXPECT_EQ (wrong, 0);
        }
    }
}
