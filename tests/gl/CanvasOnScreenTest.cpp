// What a user sees of a canvas with OpenGL on and off, taken the way a user sees it: screenshots
// of the virtual display (ImageMagick's `import -window root`), which show what the X server shows,
// the OpenGL output under the canvas's painting included. The canvases are windows of their own
// on the GL tests' Xvfb. Every step polls screenshots until its picture shows, for at most a
// minute; a step that fails keeps its last screenshot in the build tree (gl-screenshots/).
//
// The cases without a usable OpenGL run this program again as a child, on a display without GLX
// or with Mesa told to offer an older OpenGL, since the framework's X connection and Mesa's
// driver are set up once per process.
#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include "GLTestDisplay.h"
#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/stage/PopoutWindow.h"

#include <functional>

using kst::TrackType;
using kst::VisualizerCanvas;

namespace
{
constexpr int customShaderMode = 72, tunnelMode = 56;
constexpr int screenshotTimeoutMs = 30000;
constexpr int stepTimeoutMs = 60000;

const char* const redShader = "void mainImage(out vec4 c, in vec2 f) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";

#define QV_NEED_DISPLAY()                                                                       \
    if (! qvgltest::displayReady)                                                               \
    GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem

juce::File screenshotFolder()
{
    auto root = juce::SystemStats::getEnvironmentVariable ("QV_TEST_OUTPUT_DIR", QV_DEFAULT_TEST_OUTPUT_DIR);
    return juce::File (root).getChildFile ("gl-screenshots");
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

/** The whole screen as the X server shows it; a null image when `import` fails. */
juce::Image grabScreen()
{
    // A file of this process's own: test programs run side by side.
    const juce::TemporaryFile temporary (".png");
    const auto& file = temporary.getFile();

    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0))
        return {};
    if (! import.waitForProcessToFinish (screenshotTimeoutMs))
    {
        import.kill();
        return {};
    }
    return juce::ImageFileFormat::loadFrom (file);
}

struct Rgb
{
    int r, g, b;
};

Rgb rgbAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    const auto c = pixels.getPixelColour (x, y);
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

bool isPureRed (Rgb p) { return p.r >= 235 && p.g <= 25 && p.b <= 25; }
bool isWhite (Rgb p) { return p.r >= 225 && p.g >= 225 && p.b >= 225; }

/** The share of the area's pixels for which `test` holds. */
double shareOf (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (Rgb)>& test)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (rgbAt (pixels, x, y)))
                ++n;
    return (double) n / (area.getWidth() * area.getHeight());
}

/** The same over the rectangles of a list (which must not overlap). */
double shareOf (const juce::Image& image, const juce::RectangleList<int>& areas, const std::function<bool (Rgb)>& test)
{
    double hits = 0.0, total = 0.0;
    for (const auto& r : areas)
    {
        const auto size = (double) r.getWidth() * r.getHeight();
        hits += shareOf (image, r, test) * size;
        total += size;
    }
    return total > 0.0 ? hits / total : 0.0;
}

/** The share of the area's pixels where two pictures of the same size differ by more than
    `tolerance` in a channel. */
double shareDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = rgbAt (pa, x, y), q = rgbAt (pb, x, y);
            if (std::abs (p.r - q.r) > tolerance || std::abs (p.g - q.g) > tolerance || std::abs (p.b - q.b) > tolerance)
                ++n;
        }
    return (double) n / (area.getWidth() * area.getHeight());
}

/** Takes screenshots until `check` accepts the picture of `component` (its area of the screen,
    at the component's own origin) or a minute has passed; the message loop runs between them.
    `check` says what it saw in `seen`; on a failure the last picture is kept as `name`.png. */
bool waitForScreen (juce::Component& component, const juce::String& name,
                    const std::function<bool (const juce::Image&, juce::String& seen)>& check, juce::String& seen)
{
    const auto folder = screenshotFolder();
    folder.createDirectory();
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) stepTimeoutMs;
    juce::Image picture;

    do
    {
        pump (60);
        const auto screen = grabScreen();
        if (! screen.isValid())
        {
            seen = "no screenshot";
            continue;
        }

        picture = screen.getClippedImage (component.getScreenBounds()).createCopy();
        if (check (picture, seen))
            return true;
    }
    while (juce::Time::getMillisecondCounter() < giveUp);

    if (picture.isValid())
    {
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    return false;
}

/** A processor whose timeline has tracks [audio, lyric, scene] (the scene drawn first, the lyric
    over it), a lyric line at the playhead showing the overlay title, and frozen visuals; its
    canvas is a window of its own at (40, 40), 480 x 270, with the HUD on. */
struct OnScreenFixture : public ::testing::Test
{
    kst::KestruneProcessor processor;
    std::unique_ptr<VisualizerCanvas> canvas;
    qvtest::ScratchFolder scratch;
    kst::TimelineModel& timeline = processor.timeline;

    void SetUp() override
    {
        if (! qvgltest::displayReady)
            return;

        timeline.resetToDefault();
        timeline.tracks.clear();
        timeline.addTrack (TrackType::Audio, "A1", "master_gain");
        timeline.addTrack (TrackType::Lyric, "T1", "overlay_text_bounce");
        timeline.addTrack (TrackType::Scene, "V1", "mesh_deform_amount");
        timeline.addLyricClip (0.0, 1000.0, "LYRIC", 1);
        timeline.playheadSeconds = 1.0;
        processor.overlayTitleText = "QUORVANE TITLE";

        set ("overlay_enabled", 1.0f);
        set ("overlay_text_pos_y", 0.7f);
        set ("freeze_visuals", 1.0f); // the CPU picture stands still, so it can be compared

        canvas = makeCanvas();
    }

    void TearDown() override
    {
        if (canvas != nullptr)
            canvas->setOpenGLEnabled (false);
        canvas.reset();
        pump (50);
    }

    std::unique_ptr<VisualizerCanvas> makeCanvas()
    {
        auto c = std::make_unique<VisualizerCanvas> (processor);
        c->setBounds (40, 40, 480, 270);
        c->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c->setVisible (true);
        c->vjBridge.file = scratch / "share.bin"; // never the shared temporary one
        return c;
    }

    void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }

    /** The live picture becomes the pure-red custom shader, dropped on the canvas. */
    void dropRedShader()
    {
        const auto file = scratch / "red.frag";
        ASSERT_TRUE (file.replaceWithText (redShader));
        canvas->filesDropped ({ file.getFullPathName() }, 0, 0);
        ASSERT_EQ ((int) kst::getParameterPlainValue (processor.parameters, "visual_mode"), customShaderMode);
    }

    bool waitForStatus (VisualizerCanvas& c, VisualizerCanvas::OpenGLStatus status)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) stepTimeoutMs;
        while (c.getOpenGLStatus() != status && juce::Time::getMillisecondCounter() < giveUp)
            pump (20);
        return c.getOpenGLStatus() == status;
    }

    /** The CPU frame the canvas composes of its state now, as the screen shows it (no HUD). */
    juce::Image cpuPicture (VisualizerCanvas& c)
    {
        juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        const auto hud = c.showHud;
        c.showHud = false;
        c.renderFrame (g, image.getBounds().toFloat(), c.animationTime, false);
        c.showHud = hud;
        return image;
    }
};

/** The HUD box of a canvas of this size (12 px in, 24 px high): red dimmed by its dark box, with
    the text's brighter pixels in it. */
juce::Rectangle<int> hudBox (juce::Rectangle<int> canvas)
{
    return { 12, 12, juce::jmin (850, canvas.getWidth() - 24), 24 };
}

bool redWithHudAndTitle (const juce::Image& picture, juce::String& seen)
{
    const auto whole = picture.getBounds();
    const auto box = hudBox (whole);
    const auto red = shareOf (picture, whole, isPureRed);
    const auto dimmed = shareOf (picture, box, [] (Rgb p) { return p.r >= 100 && p.r <= 175 && p.g <= 30 && p.b <= 30; });
    const auto hudText = shareOf (picture, box, [] (Rgb p) { return p.g >= 90 || p.b >= 90; });
    const auto title = shareOf (picture, whole.withTrimmedTop (box.getBottom() + 4), isWhite);

    seen = "red " + juce::String (red, 3) + ", HUD box dimmed " + juce::String (dimmed, 3) + " with text "
         + juce::String (hudText, 4) + ", title white " + juce::String (title, 4);
    return red > 0.6 && dimmed > 0.5 && hudText > 0.01 && title > 0.004;
}

bool noRed (const juce::Image& picture, juce::String& seen)
{
    const auto red = shareOf (picture, picture.getBounds(), isPureRed);
    seen = "red " + juce::String (red, 4);
    return red < 0.002;
}
} // namespace

//==============================================================================
TEST_F (OnScreenFixture, ARedCustomShaderShowsUnderTheHudAndTitleAndOffOnRestoresEachState)
{
    QV_NEED_DISPLAY();
    dropRedShader();
    juce::String seen;

    // Off: the CPU picture of the custom shader mode, which has no pure red in it.
    EXPECT_TRUE (waitForScreen (*canvas, "red-off-first", noRed, seen)) << seen;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round + 1));

        canvas->setOpenGLEnabled (true);
        ASSERT_TRUE (waitForStatus (*canvas, VisualizerCanvas::OpenGLStatus::running));
        EXPECT_TRUE (waitForScreen (*canvas, "red-on-" + juce::String (round), redWithHudAndTitle, seen)) << seen;

        canvas->setOpenGLEnabled (false);
        EXPECT_EQ (canvas->getOpenGLStatus(), VisualizerCanvas::OpenGLStatus::off);

        // Off again: exactly the canvas's CPU frame (the HUD's numbers change, so its rows are left out).
        const auto expected = cpuPicture (*canvas);
        const auto belowHud = expected.getBounds().withTrimmedTop (hudBox (expected.getBounds()).getBottom() + 2);
        EXPECT_TRUE (waitForScreen (*canvas, "red-off-" + juce::String (round), [&] (const juce::Image& picture, juce::String& s)
        {
            const auto differing = shareDiffering (picture, expected, belowHud, 3);
            const auto red = shareOf (picture, picture.getBounds(), isPureRed);
            s = "differs from the CPU frame in " + juce::String (differing, 4) + ", red " + juce::String (red, 4);
            return differing < 0.001 && red < 0.002;
        }, seen)) << seen;
    }
}

TEST_F (OnScreenFixture, TheSceneAreaOfAClipAndALayerOverItInTheCompositorsOrder)
{
    QV_NEED_DISPLAY();
    dropRedShader();

    // Tracks [audio, lyric, scene V2, scene V1], drawn V1, V2, lyric: V1's custom-shader clip
    // fills the bottom-right quarter, V2's small mesh clip lies over its middle.
    timeline.tracks.clear();
    timeline.addTrack (TrackType::Audio, "A1", "master_gain");
    timeline.addTrack (TrackType::Lyric, "T1", "overlay_text_bounce");
    const auto upper = timeline.addTrack (TrackType::Scene, "V2", "mesh_deform_amount");
    const auto lower = timeline.addTrack (TrackType::Scene, "V1", "mesh_deform_amount");
    timeline.lyricClips.clear(); // the audio track's insertion moved it
    timeline.addLyricClip (0.0, 1000.0, "LYRIC", 1);

    timeline.addSceneClip ("quarter", 0.0, 1000.0, -1, customShaderMode, lower, 1, 1);
    auto& quarter = timeline.sceneClips.back();
    quarter.posX = quarter.posY = 0.75f;
    quarter.scaleX = quarter.scaleY = 0.5f;
    timeline.addSceneClip ("inset", 0.0, 1000.0, -1, 40, upper, 1, 1);
    auto& inset = timeline.sceneClips.back();
    inset.posX = inset.posY = 0.75f;
    inset.scaleX = inset.scaleY = 0.2f;

    const auto w = canvas->getWidth(), h = canvas->getHeight();
    const juce::Rectangle<int> quarterArea (w / 2, h / 2, w / 2, h / 2);
    const auto insetArea = quarterArea.withSizeKeepingCentre (w / 5, h / 5);
    const juce::Rectangle<int> topLeft (w / 2, h / 2);

    canvas->setOpenGLEnabled (true);
    ASSERT_TRUE (waitForStatus (*canvas, VisualizerCanvas::OpenGLStatus::running));

    juce::String seen;
    EXPECT_TRUE (waitForScreen (*canvas, "clip-areas", [&] (const juce::Image& picture, juce::String& s)
    {
        juce::RectangleList<int> around (quarterArea.reduced (2));
        around.subtract (insetArea.expanded (2));
        const auto redAround = shareOf (picture, around, isPureRed);

        const auto redInset = shareOf (picture, insetArea.reduced (2), isPureRed);
        const auto redElsewhere = shareOf (picture, topLeft, isPureRed);
        const auto titleOverRed = shareOf (picture, quarterArea, isWhite);
        s = "red around the inset " + juce::String (redAround, 3) + ", in the inset " + juce::String (redInset, 3)
          + ", top left " + juce::String (redElsewhere, 3) + ", title white over the quarter " + juce::String (titleOverRed, 4);
        return redAround > 0.75 && redInset < 0.01 && redElsewhere < 0.002 && titleOverRed > 0.002;
    }, seen)) << seen;
}

TEST_F (OnScreenFixture, ATunnelDiffersFromItsCpuRenderingOnScreen)
{
    QV_NEED_DISPLAY();
    set ("visual_mode", (float) tunnelMode);
    canvas->showHud = false;

    const auto cpu = cpuPicture (*canvas);
    juce::String seen;
    const auto lit = [] (Rgb p) { return p.r > 12 || p.g > 12 || p.b > 12; };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round + 1));
        canvas->setOpenGLEnabled (true);
        ASSERT_TRUE (waitForStatus (*canvas, VisualizerCanvas::OpenGLStatus::running));
        EXPECT_TRUE (waitForScreen (*canvas, "tunnel-on-" + juce::String (round), [&] (const juce::Image& picture, juce::String& s)
        {
            const auto differing = shareDiffering (picture, cpu, picture.getBounds(), 40);
            const auto shown = shareOf (picture, picture.getBounds(), lit);
            s = "differs from the CPU tunnel in " + juce::String (differing, 3) + ", lit " + juce::String (shown, 3);
            return differing > 0.25 && shown > 0.2;
        }, seen)) << seen;

        canvas->setOpenGLEnabled (false);
        EXPECT_TRUE (waitForScreen (*canvas, "tunnel-off-" + juce::String (round), [&] (const juce::Image& picture, juce::String& s)
        {
            const auto differing = shareDiffering (picture, cpu, picture.getBounds(), 3);
            s = "differs from the CPU tunnel in " + juce::String (differing, 4);
            return differing < 0.001;
        }, seen)) << seen;
    }
}

TEST_F (OnScreenFixture, TheStageWindowShowsTheSameAndTheFrameShareFileKeepsTheCpuFrame)
{
    QV_NEED_DISPLAY();
    dropRedShader();
    canvas->vjBridge.enabled = true;
    canvas->setOpenGLEnabled (true);
    ASSERT_TRUE (waitForStatus (*canvas, VisualizerCanvas::OpenGLStatus::running));

    kst::PopoutWindow window (processor, *canvas, [] {});
    window.setBounds (560, 340, 480, 300);
    auto& stage = *window.stageCanvas;
    ASSERT_TRUE (stage.openGLEnabled);
    ASSERT_TRUE (waitForStatus (stage, VisualizerCanvas::OpenGLStatus::running));

    // The stage shows the pipeline's red with the title over it and no HUD.
    juce::String seen;
    EXPECT_TRUE (waitForScreen (stage, "stage-on", [] (const juce::Image& picture, juce::String& s)
    {
        const auto red = shareOf (picture, picture.getBounds(), isPureRed);
        const auto title = shareOf (picture, picture.getBounds(), isWhite);
        const auto hudCorner = shareOf (picture, hudBox (picture.getBounds()), isPureRed);
        s = "red " + juce::String (red, 3) + ", title white " + juce::String (title, 4) + ", red where a HUD would be "
          + juce::String (hudCorner, 3);
        return red > 0.6 && title > 0.004 && hudCorner > 0.9;
    }, seen)) << seen;
    EXPECT_TRUE (waitForScreen (*canvas, "main-with-stage", redWithHudAndTitle, seen)) << seen;

    // The frame-share file has the main canvas's CPU frame: opaque, without the pipeline's red.
    juce::MemoryBlock share;
    ASSERT_TRUE (canvas->vjBridge.file.loadFileAsData (share));
    ASSERT_GE (share.getSize(), (size_t) kst::VjOutputBridge::headerSize);
    const auto* bytes = static_cast<const juce::uint8*> (share.getData());
    const auto width = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto height = (int) juce::ByteOrder::littleEndianInt (bytes + 8);
    ASSERT_EQ (width, canvas->getWidth());
    ASSERT_EQ (height, canvas->getHeight());
    ASSERT_GE (share.getSize(), (size_t) kst::VjOutputBridge::headerSize + (size_t) (width * height * 4));

    int opaque = 0, red = 0;
    for (int i = 0; i < width * height; ++i)
    {
        const auto* p = bytes + kst::VjOutputBridge::headerSize + 4 * i; // blue, green, red, alpha
        opaque += p[3] == 255 ? 1 : 0;
        red += isPureRed ({ p[2], p[1], p[0] }) ? 1 : 0;
    }
    EXPECT_EQ (opaque, width * height);
    EXPECT_LT (red, width * height / 500);

    // Off on both, as the editor's switch does: both show their CPU frames.
    canvas->setOpenGLEnabled (false);
    stage.setOpenGLEnabled (false);
    EXPECT_TRUE (waitForScreen (stage, "stage-off", noRed, seen)) << seen;
    EXPECT_TRUE (waitForScreen (*canvas, "main-off", noRed, seen)) << seen;
}

//==============================================================================
// Without a usable OpenGL the canvas stays on its CPU frame, which keeps moving.

TEST (CanvasWithoutOpenGL, ChildShowsTheMovingCpuFrame)
{
    const auto caseName = juce::SystemStats::getEnvironmentVariable ("QV_OPENGL_FALLBACK_CASE", {});
    if (caseName.isEmpty())
        GTEST_SKIP() << "run by CanvasWithoutOpenGL.FallsBackToTheCpuFrame in a child process";
    QV_NEED_DISPLAY();

    kst::KestruneProcessor processor;
    processor.timeline.resetToDefault();
    kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", (float) tunnelMode);
    VisualizerCanvas canvas (processor);
    canvas.setBounds (40, 40, 320, 180);
    canvas.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    canvas.setVisible (true);

    canvas.setOpenGLEnabled (true);
    EXPECT_TRUE (canvas.openGLEnabled) << "the switch stays as the user set it";

    // The canvas gives up on OpenGL (at once, or once the context shows what it is) and detaches.
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) stepTimeoutMs;
    const auto fallenBack = [&canvas]
    {
        return canvas.getOpenGLStatus() == VisualizerCanvas::OpenGLStatus::unavailable && ! canvas.glContext.isAttached();
    };
    while (! fallenBack() && juce::Time::getMillisecondCounter() < giveUp)
        pump (20);
    ASSERT_TRUE (fallenBack()) << "status " << (int) canvas.getOpenGLStatus();

    // The CPU tunnel shows, and follows a change of palette: the canvas is neither black nor frozen.
    juce::String seen;
    const auto lit = [] (Rgb p) { return p.r > 12 || p.g > 12 || p.b > 12; };
    juce::Image first;
    EXPECT_TRUE (waitForScreen (canvas, "no-opengl-" + caseName, [&] (const juce::Image& picture, juce::String& s)
    {
        const auto shown = shareOf (picture, picture.getBounds(), lit);
        s = "lit " + juce::String (shown, 3);
        first = picture;
        return shown > 0.1;
    }, seen)) << seen;

    kst::setParameterPlainValueAsSystem (processor.parameters, "palette_index", 2.0f);
    EXPECT_TRUE (waitForScreen (canvas, "no-opengl-" + caseName + "-changed", [&] (const juce::Image& picture, juce::String& s)
    {
        const auto changed = shareDiffering (picture, first, picture.getBounds(), 24);
        s = "changed " + juce::String (changed, 3);
        return changed > 0.03;
    }, seen)) << seen;

    canvas.setOpenGLEnabled (false);
}

TEST (CanvasWithoutOpenGL, FallsBackToTheCpuFrame)
{
    QV_NEED_DISPLAY();
    if (juce::SystemStats::getEnvironmentVariable ("QV_OPENGL_FALLBACK_CASE", {}).isNotEmpty())
        GTEST_SKIP() << "the child itself";

    using Environment = std::vector<std::pair<const char*, const char*>>;
    struct Case
    {
        const char* what;
        Environment environment;   // for the child only
        const char* name;          // of the child's screenshots
    };
    const Case cases[] = {
        { "a display without GLX", { { "QV_XVFB_ARGUMENTS", "-extension GLX" } }, "no-glx" },
        { "a driver with OpenGL 3.1 only", { { "MESA_GL_VERSION_OVERRIDE", "3.1" }, { "MESA_GLSL_VERSION_OVERRIDE", "140" } }, "gl-3.1" },
        { "a driver whose shading language fails the pipeline's shaders",
          { { "MESA_GL_VERSION_OVERRIDE", "3.2" }, { "MESA_GLSL_VERSION_OVERRIDE", "140" } }, "glsl-1.40" },
    };

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The child inherits this process's environment: set for the start, taken back after.
        auto settings = c.environment;
        settings.emplace_back ("QV_OPENGL_FALLBACK_CASE", c.name);
        for (const auto& [name, value] : settings)
            setenv (name, value, 1);

        juce::ChildProcess child;
        const auto started = child.start (juce::StringArray { self.getFullPathName(),
                                                              "--gtest_filter=CanvasWithoutOpenGL.ChildShowsTheMovingCpuFrame" });
        for (const auto& [name, value] : settings)
            unsetenv (name);
        ASSERT_TRUE (started);

        const auto finished = child.waitForProcessToFinish (3 * stepTimeoutMs);
        if (! finished)
            child.kill();
        const auto output = child.readAllProcessOutput();
        EXPECT_TRUE (finished) << "the child hung:\n" << output;
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}
