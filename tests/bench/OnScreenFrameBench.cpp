// The frame a user sees, on screen: a 1280 x 720 canvas window on the benchmarks' own Xvfb, with
// OpenGL on (Mesa's software driver, llvmpipe: the OpenGL pipeline's picture under the CPU frame,
// composited by the framework) and off (the CPU frame painted by the window), for a raymarched
// tunnel and for a custom shader. Each iteration asks for a repaint and waits until the canvas has
// painted a new frame, pumping the message loop as the program does; the time is wall time per
// frame shown. The live picture is the mode alone (no scenes), with the HUD.
//
// The window paints its CPU frames at the display's refresh (the framework's vertical-blank timer,
// 50 Hz on Xvfb), so the CPU rows show that pace; the `compose` rows give what the same CPU frame
// costs to compose (renderFrame into an image, no window).
//
//   build/tests/bench/quorvane_bench --benchmark_filter=OnScreenFrame

#include <benchmark/benchmark.h>

#include "BenchDisplay.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

#include <atomic>

namespace
{
    constexpr int tunnelMode = 56;

    // A typical Shadertoy-style picture: a few waves per pixel and a look at the spectrum.
    const char* const customShader =
        "void mainImage(out vec4 c, in vec2 f)\n"
        "{\n"
        "    vec2 uv = (f - 0.5 * iResolution.xy) / iResolution.y;\n"
        "    float v = 0.0;\n"
        "    for (int i = 0; i < 8; ++i)\n"
        "        v += sin(uv.x * (3.0 + float(i)) + iTime) * cos(uv.y * (2.0 + float(i)) - iTime);\n"
        "    float level = texture(iChannel0, vec2(fract(length(uv)), 0.25)).r;\n"
        "    c = vec4(0.5 + 0.5 * sin(v + vec3(0.0, 2.0, 4.0)) + level, 1.0);\n"
        "}\n";

    /** The canvas, counting the frames it paints (on the GL render thread while OpenGL is on). */
    struct CountingCanvas : public kst::VisualizerCanvas
    {
        using VisualizerCanvas::VisualizerCanvas;

        void paint (juce::Graphics& g) override
        {
            VisualizerCanvas::paint (g);
            ++framesPainted;
        }

        std::atomic<int> framesPainted { 0 };
    };

    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

    /** Waits, pumping, until the canvas painted a frame after `count`; false after 20 s. */
    bool waitForFrameAfter (CountingCanvas& canvas, int count)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
        while (canvas.framesPainted.load() <= count)
        {
            if (juce::Time::getMillisecondCounter() > giveUp)
                return false;
            pump();
        }
        return true;
    }

    enum class Path { cpu, opengl, compose };

    void OnScreenFrame (benchmark::State& state, bool customShaderMode, Path path)
    {
        const bool openGL = path == Path::opengl;
        if (! qvbench::displayReady)
        {
            state.SkipWithError (("no virtual display: " + qvbench::displayProblem).toRawUTF8());
            return;
        }

        kst::KestruneProcessor processor;
        processor.timeline.resetToDefault(); // no scene: the live picture is the mode
        CountingCanvas canvas (processor);
        canvas.setBounds (0, 0, 1280, 720);
        canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        canvas.setVisible (true);

        const auto shaderFile = juce::File::createTempFile (".frag");
        if (customShaderMode)
        {
            shaderFile.replaceWithText (customShader);
            canvas.filesDropped ({ shaderFile.getFullPathName() }, 0, 0); // mode 72 with this shader
        }
        else
        {
            kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", (float) tunnelMode);
        }

        canvas.setOpenGLEnabled (openGL);

        // Until the context runs and a few frames have settled (shader compiled, buffers made).
        const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
        while (openGL && canvas.getOpenGLStatus() != kst::VisualizerCanvas::OpenGLStatus::running
               && juce::Time::getMillisecondCounter() < giveUp)
            pump();
        if (openGL && canvas.getOpenGLStatus() != kst::VisualizerCanvas::OpenGLStatus::running)
        {
            state.SkipWithError ("the OpenGL context did not start");
            return;
        }

        for (int i = 0; i < 5; ++i)
        {
            const auto count = canvas.framesPainted.load();
            canvas.repaint();
            waitForFrameAfter (canvas, count);
        }

        if (path == Path::compose)
        {
            juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
            juce::Graphics g (image);
            for (auto _ : state)
                canvas.renderFrame (g, image.getBounds().toFloat(), canvas.animationTime, false);

            shaderFile.deleteFile();
            return;
        }

        for (auto _ : state)
        {
            const auto count = canvas.framesPainted.load();
            canvas.repaint();
            if (! waitForFrameAfter (canvas, count))
            {
                state.SkipWithError ("no frame within 20 s");
                break;
            }
        }

        canvas.setOpenGLEnabled (false);
        shaderFile.deleteFile();
    }
}

BENCHMARK_CAPTURE (OnScreenFrame, tunnel_cpu, false, Path::cpu)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (OnScreenFrame, tunnel_opengl, false, Path::opengl)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (OnScreenFrame, tunnel_compose, false, Path::compose)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (OnScreenFrame, customShader_cpu, true, Path::cpu)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (OnScreenFrame, customShader_opengl, true, Path::opengl)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (OnScreenFrame, customShader_compose, true, Path::compose)->Unit (benchmark::kMillisecond)->UseRealTime();
