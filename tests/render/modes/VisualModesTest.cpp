#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "SyntheticAnalysis.h"
#include "TestHelpers.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

#include <limits>
#include <map>
#include <optional>
#include <vector>

using kst::AudioAnalysisFrame;
using kst::VisualizerCanvas;

namespace
{
    constexpr double fixedTime = 1.25;

    /** Stands in for the camera record: the 2D looks read line thickness and fill opacity, the
        custom category changes fill opacity and the wireframe switch. */
    struct TestCamera
    {
        float lineThickness = 2.0f;
        float fillOpacity = 0.45f;
        bool wireframe = false;
    };

    /** One call that the dispatcher made into the 3D scene. */
    struct SceneCall
    {
        enum Op { Mesh, Terrain, Particles, Tunnels };
        Op op;
        int look;
        bool useModel = false;
        float fillOpacity = 0.45f;
        bool wireframe = false;

        bool operator== (const SceneCall& o) const
        {
            return op == o.op && look == o.look && useModel == o.useModel
                && fillOpacity == o.fillOpacity && wireframe == o.wireframe;
        }
    };

    std::ostream& operator<< (std::ostream& os, const SceneCall& c)
    {
        static const char* const names[] { "Mesh", "Terrain", "Particles", "Tunnels" };
        return os << names[c.op] << "(" << c.look << (c.useModel ? ", model" : "") << ", fill "
                  << c.fillOpacity << (c.wireframe ? ", wire" : "") << ")";
    }

    /** Records the dispatcher's scene calls and draws nothing. */
    struct RecordingScene
    {
        std::vector<SceneCall> calls;

        void drawMesh (juce::Graphics&, juce::Rectangle<float>, int meshType, const AudioAnalysisFrame&,
                       const TestCamera& c, const kst::ColourPalette&, double, bool useModel)
        {
            calls.push_back ({ SceneCall::Mesh, meshType, useModel, c.fillOpacity, c.wireframe });
        }
        void drawWaterfallTerrain (juce::Graphics&, juce::Rectangle<float>, int look, const AudioAnalysisFrame&,
                                   const TestCamera& c, const kst::ColourPalette&, double)
        {
            calls.push_back ({ SceneCall::Terrain, look, false, c.fillOpacity, c.wireframe });
        }
        void drawParticles (juce::Graphics&, juce::Rectangle<float>, int look, const AudioAnalysisFrame&,
                            const TestCamera& c, const kst::ColourPalette&, double)
        {
            calls.push_back ({ SceneCall::Particles, look, false, c.fillOpacity, c.wireframe });
        }
        void drawRaymarchedTunnels (juce::Graphics&, juce::Rectangle<float>, int look, const AudioAnalysisFrame&,
                                    const TestCamera& c, const kst::ColourPalette&, double)
        {
            calls.push_back ({ SceneCall::Tunnels, look, false, c.fillOpacity, c.wireframe });
        }
    };

    const kst::ColourPalette& testPalette()
    {
        static const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
        return palette;
    }

    struct Drawn
    {
        juce::Image image;
        std::vector<SceneCall> sceneCalls;
    };

    /** Draws one mode through the dispatcher into a w x h image filled with the palette's
        background. */
    Drawn drawMode (int mode, int w, int h, const AudioAnalysisFrame& analysis, bool sceneHasModel = false,
                    std::optional<juce::Rectangle<float>> bounds = std::nullopt)
    {
        Drawn result { juce::Image (juce::Image::ARGB, w, h, true), {} };
        RecordingScene scene;
        {
            juce::Graphics g (result.image);
            g.fillAll (testPalette().background);
            VisualizerCanvas::dispatchMode (scene, sceneHasModel, g, bounds.value_or (result.image.getBounds().toFloat()),
                                            mode, analysis, TestCamera {}, testPalette(), fixedTime);
        }
        result.sceneCalls = std::move (scene.calls);
        return result;
    }

    std::string pixelBytes (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        std::string bytes;
        for (int y = 0; y < data.height; ++y)
            bytes.append (reinterpret_cast<const char*> (data.getLinePointer (y)), (size_t) (data.width * data.pixelStride));
        return bytes;
    }

    bool isBlank (const juce::Image& image, juce::Colour background)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != background)
                    return false;
        return true;
    }

    /** True when two colours differ by at most 2 in every channel (the renderer blends in 8 bits). */
    bool near (juce::Colour a, juce::Colour b)
    {
        constexpr int tolerance = 2;
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

    std::vector<int> all2DModes()
    {
        std::vector<int> modes;
        for (int mode = 0; mode < kst::numVisualModes; ++mode)
            if (kst::isSoftware2DCategory (kst::getVisualCategory (mode)))
                modes.push_back (mode);
        return modes;
    }

}

//==============================================================================================
// Every 2D mode draws something from a busy frame, touches no 3D scene, and the only modes
// that draw the very same pixels are the looks that share one drawing by design: the
// goniometer (2.0, 2.4, 2.6), the six-petal flower (3.0, 3.5) and the cell grid (8.1, 8.4, 8.6).
TEST (VisualModes, EveryTwoDModeDrawsAndOnlyTheSharedLooksMatch)
{
    constexpr int tileW = 320, tileH = 180;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    std::map<std::string, std::vector<int>> modesByPixels;
    for (const int mode : all2DModes())
    {
        auto drawn = drawMode (mode, tileW, tileH, analysis);
        EXPECT_FALSE (isBlank (drawn.image, testPalette().background)) << "mode " << mode << " drew nothing";
        EXPECT_TRUE (drawn.sceneCalls.empty()) << "mode " << mode << " called the 3D scene";
        modesByPixels[pixelBytes (drawn.image)].push_back (mode);
    }

    std::vector<std::vector<int>> identicalGroups;
    for (const auto& entry : modesByPixels)
        if (entry.second.size() > 1)
            identicalGroups.push_back (entry.second);
    std::sort (identicalGroups.begin(), identicalGroups.end());

    const std::vector<std::vector<int>> expected { { 16, 20, 22 }, { 24, 29 }, { 65, 68, 70 } };
    EXPECT_EQ (identicalGroups, expected);
}

// "Neon FFT Bars" on a 640 x 360 tile: 64 bars 10 px apart, 7 px wide starting 1.5 px into each
// pitch, standing on the baseline 6 px above the bottom and reaching 0.85 of the height times
// the band level, with a 2 px accent cap above each peak level.
TEST (VisualModes, NeonBarsStandWhereTheirGeometrySaysAtHalfLevel)
{
    auto analysis = AudioAnalysisFrame {};
    for (int i = 0; i < AudioAnalysisFrame::numSpectrumBands; ++i)
    {
        analysis.spectrum[i] = 0.5f;
        analysis.peakHold[i] = 0.75f;
    }
    const auto image = drawMode (0, 640, 360, analysis).image;
    const auto& pal = testPalette();

    // baseline 354, height 306: bar tops at 354 - 153 = 201, peak caps at 354 - 229.5 - 2 = 122.5 .. 124.5
    for (int i = 0; i < 64; ++i)
    {
        SCOPED_TRACE ("bar " + std::to_string (i));
        const int centre = 10 * i + 5;
        const auto barColour = pal.background.overlaidWith (pal.primary.interpolatedWith (pal.secondary, (float) i / 64.0f).withAlpha (0.85f));

        EXPECT_PRED2 (near, image.getPixelAt (centre, 201), barColour) << describe (image.getPixelAt (centre, 201));
        EXPECT_PRED2 (near, image.getPixelAt (centre, 300), barColour);
        EXPECT_PRED2 (near, image.getPixelAt (10 * i + 2, 300), barColour);
        EXPECT_PRED2 (near, image.getPixelAt (10 * i + 7, 300), barColour);
        EXPECT_EQ (image.getPixelAt (centre, 200), pal.background);
        EXPECT_EQ (image.getPixelAt (centre, 354), pal.background);
        EXPECT_EQ (image.getPixelAt (10 * i + 9, 300), pal.background) << "gap after the bar";
        if (i < 63)
            EXPECT_EQ (image.getPixelAt (10 * i + 10, 300), pal.background) << "gap after the bar";

        EXPECT_EQ (image.getPixelAt (centre, 123), pal.accent) << "peak cap";
        EXPECT_EQ (image.getPixelAt (centre, 121), pal.background);
        EXPECT_EQ (image.getPixelAt (centre, 125), pal.background);
    }
}

// In silence the bars keep a minimum height of 2 px from the baseline down, with their peak caps
// right above, and the LED matrix shows only its unlit grid.
TEST (VisualModes, SilenceLeavesFlatBarsAndAnUnlitLedGrid)
{
    const AudioAnalysisFrame silence;
    const auto& pal = testPalette();

    const auto bars = drawMode (0, 640, 360, silence).image;
    for (int i = 0; i < 64; ++i)
    {
        SCOPED_TRACE ("bar " + std::to_string (i));
        const int centre = 10 * i + 5;
        const auto barColour = pal.background.overlaidWith (pal.primary.interpolatedWith (pal.secondary, (float) i / 64.0f).withAlpha (0.85f));
        EXPECT_EQ (bars.getPixelAt (centre, 351), pal.background);
        EXPECT_EQ (bars.getPixelAt (centre, 352), pal.accent);
        EXPECT_EQ (bars.getPixelAt (centre, 353), pal.accent);
        EXPECT_PRED2 (near, bars.getPixelAt (centre, 354), barColour);
        EXPECT_PRED2 (near, bars.getPixelAt (centre, 355), barColour);
        EXPECT_EQ (bars.getPixelAt (centre, 356), pal.background);
        EXPECT_EQ (bars.getPixelAt (centre, 200), pal.background);
    }

    // Unlit cells are drawn at alpha 0.08: nothing on the grid may stand out further than that.
    const auto leds = drawMode (4, 640, 360, silence).image;
    EXPECT_FALSE (isBlank (leds, pal.background));
    int brightest = 0;
    for (int y = 0; y < leds.getHeight(); ++y)
        for (int x = 0; x < leds.getWidth(); ++x)
        {
            const auto c = leds.getPixelAt (x, y);
            brightest = juce::jmax (brightest, std::abs (c.getRed() - pal.background.getRed()),
                                    std::abs (c.getGreen() - pal.background.getGreen()),
                                    std::abs (c.getBlue() - pal.background.getBlue()));
        }
    EXPECT_LE (brightest, juce::roundToInt (0.08f * 255.0f) + 1);
}

// Mode numbers outside 0..79 are taken as the nearest end of the catalogue.
TEST (VisualModes, ModeNumbersOutsideTheCatalogueAreClamped)
{
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    const auto first = drawMode (0, 160, 90, analysis);
    const auto last = drawMode (79, 160, 90, analysis);

    for (const int mode : { -1, -5, std::numeric_limits<int>::min() })
    {
        const auto drawn = drawMode (mode, 160, 90, analysis);
        EXPECT_EQ (pixelBytes (drawn.image), pixelBytes (first.image)) << "mode " << mode;
        EXPECT_TRUE (drawn.sceneCalls.empty());
    }
    for (const int mode : { 80, 1000, std::numeric_limits<int>::max() })
    {
        const auto drawn = drawMode (mode, 160, 90, analysis);
        EXPECT_EQ (pixelBytes (drawn.image), pixelBytes (last.image)) << "mode " << mode;
        EXPECT_EQ (drawn.sceneCalls, last.sceneCalls) << "mode " << mode;
    }
}

// What the dispatcher asks of the 3D scene for every mode of categories 4-7 and 9, with and
// without a loaded model.
TEST (VisualModes, ThreeDCategoriesReachTheSceneWithTheirLooks)
{
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    using C = SceneCall;
    const float f = TestCamera {}.fillOpacity;

    for (int look = 0; look < 8; ++look)
    {
        SCOPED_TRACE ("look " + std::to_string (look));
        EXPECT_EQ (drawMode (32 + look, 64, 36, analysis).sceneCalls, (std::vector<C> { { C::Mesh, look, false, f, false } }));
        EXPECT_EQ (drawMode (40 + look, 64, 36, analysis).sceneCalls, (std::vector<C> { { C::Terrain, look, false, f, false } }));
        EXPECT_EQ (drawMode (48 + look, 64, 36, analysis).sceneCalls, (std::vector<C> { { C::Particles, look, false, f, false } }));
        EXPECT_EQ (drawMode (56 + look, 64, 36, analysis).sceneCalls, (std::vector<C> { { C::Tunnels, look, false, f, false } }));
        // A 3D mode draws nothing by itself.
        EXPECT_TRUE (isBlank (drawMode (32 + look, 64, 36, analysis).image, testPalette().background));
    }

    struct Row { int look; std::vector<C> withoutModel; std::vector<C> withModel; };
    const C deformerMesh { C::Mesh, 2, true, 0.8f, false };
    const C wireframeMesh { C::Mesh, 3, true, 0.0f, true };
    const std::vector<Row> custom {
        { 0, { { C::Tunnels, 0, false, f, false } }, { { C::Mesh, 0, true, f, false } } },
        { 1, { { C::Tunnels, 1, false, f, false } }, { { C::Mesh, 1, true, f, false } } },
        { 2, { deformerMesh }, { deformerMesh } },
        { 3, { wireframeMesh }, { wireframeMesh } },
        { 4, { { C::Tunnels, 4, false, f, false } }, { { C::Mesh, 4, true, f, false } } },
        { 5, { { C::Tunnels, 0, false, f, false }, { C::Mesh, 0, false, f, false } }, { { C::Mesh, 5, true, f, false } } },
        { 6, { { C::Tunnels, 6, false, f, false } }, { { C::Mesh, 6, true, f, false } } },
        { 7, { { C::Particles, 0, false, f, false }, { C::Mesh, 2, false, f, false } }, { { C::Mesh, 7, true, f, false } } },
    };
    for (const auto& row : custom)
    {
        SCOPED_TRACE ("custom look " + std::to_string (row.look));
        EXPECT_EQ (drawMode (72 + row.look, 64, 36, analysis, false).sceneCalls, row.withoutModel);
        EXPECT_EQ (drawMode (72 + row.look, 64, 36, analysis, true).sceneCalls, row.withModel);
    }

    // "Studio Demo Showcase" without a model puts the radial spectrum under the scene's layers;
    // with a model it is the model alone.
    auto sunburst = juce::Image (juce::Image::ARGB, 64, 36, true);
    {
        juce::Graphics g (sunburst);
        g.fillAll (testPalette().background);
        VisualizerCanvas::drawSpectrumAnalyzers (g, sunburst.getBounds().toFloat(), 2, analysis, testPalette(),
                                                 TestCamera {}.lineThickness, TestCamera {}.fillOpacity);
    }
    EXPECT_EQ (pixelBytes (drawMode (79, 64, 36, analysis, false).image), pixelBytes (sunburst));
    EXPECT_TRUE (isBlank (drawMode (79, 64, 36, analysis, true).image, testPalette().background));
}

// "Trigger-Locked Kick Scope" starts its 256-sample window at the first rising zero crossing of
// the left channel within samples 1..255, and at sample 0 when there is none.
TEST (VisualModes, TriggeredScopeLocksOntoTheFirstRisingCrossing)
{
    constexpr int w = 256, h = 200; // trace rows: +0.5 at y = 100 - 42 = 58, -0.5 at y = 142
    AudioAnalysisFrame noCrossing, crossingAt100;
    for (int k = 0; k < AudioAnalysisFrame::scopeSize; ++k)
    {
        noCrossing.scopeLeft[k] = k < 300 ? 0.5f : -0.5f;   // falls at 300, never rises
        crossingAt100.scopeLeft[k] = k < 100 ? -0.5f : 0.5f; // rises at 100: the window is all +0.5
    }

    for (const auto* frame : { &noCrossing, &crossingAt100 })
    {
        const auto image = drawMode (14, w, h, *frame).image;
        const auto& pal = testPalette();
        for (const int x : { 2, 60, 128, 200, 250 })
        {
            EXPECT_NE (image.getPixelAt (x, 58), pal.background) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, 142), pal.background) << "x " << x;
        }
    }
}

// Small, degenerate and empty tiles are drawn without refusing anything (the meters look passes
// a negative meter height on tiles under 62 px) and without hanging or crashing.
TEST (VisualModes, TinyAndEmptyTilesAreDrawnWithoutTrouble)
{
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    for (const int mode : all2DModes())
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        drawMode (mode, 320, 50, analysis);
        drawMode (mode, 40, 30, analysis);
        drawMode (mode, 1, 1, analysis);
        drawMode (mode, 8, 8, analysis, false, juce::Rectangle<float> (4.0f, 4.0f, 0.0f, 0.0f));
    }
    SUCCEED();
}

// The dispatcher hands each 2D family the camera values and the time that its looks read:
// line thickness to categories 0-3, fill opacity to category 0, the time to 1, 3 and 8.
TEST (VisualModes, CameraValuesAndTimeReachTheFamiliesThatReadThem)
{
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    auto draw = [&] (int mode, TestCamera camera, double time) {
        juce::Image image (juce::Image::ARGB, 160, 90, true);
        juce::Graphics g (image);
        g.fillAll (testPalette().background);
        RecordingScene scene;
        VisualizerCanvas::dispatchMode (scene, false, g, image.getBounds().toFloat(), mode, analysis, camera, testPalette(), time);
        return pixelBytes (image);
    };

    struct Row { int mode; bool readsThickness, readsFill, readsTime; };
    const Row rows[] {
        { 3, true, true, false },    // "Logarithmic Mastering Curve": filled at 0.55 x fill opacity, outlined
        { 4, false, false, false },  // "LED Matrix Analyzer": fixed cells
        { 9, true, false, true },    // "Multi-Layer Ribbon Wave"
        { 16, true, false, false },  // goniometer
        { 28, true, false, true },   // "Polyhedral Star Polygon"
        { 64, false, false, true },  // "Reactive Voronoi Cells"
        { 71, false, false, true },  // "Synth Neon Topography": fixed 1.6 px strokes
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("mode " + std::to_string (row.mode));
        const auto reference = draw (row.mode, TestCamera {}, fixedTime);
        TestCamera thick, clear;
        thick.lineThickness = 6.0f;
        clear.fillOpacity = 0.0f;
        EXPECT_EQ (draw (row.mode, thick, fixedTime) != reference, row.readsThickness);
        EXPECT_EQ (draw (row.mode, clear, fixedTime) != reference, row.readsFill);
        EXPECT_EQ (draw (row.mode, TestCamera {}, fixedTime + 0.5) != reference, row.readsTime);
    }
}

//==============================================================================================
// All 80 modes through a real canvas and its software 3D scene, as a frame draws them.
namespace
{
    /** Draws `mode` with a fresh canvas (so particle motion starts from the seeded swarm), the
        default camera with deform 1 and palette 0 at the fixed time. */
    juce::Image drawWithCanvas (int mode, int w, int h, const AudioAnalysisFrame& analysis, const juce::File& model = {})
    {
        kst::KestruneProcessor processor;
        VisualizerCanvas canvas (processor);
        if (model != juce::File())
            EXPECT_TRUE (canvas.scene.loadModel (model));

        kst::CameraState camera;
        camera.deform = 1.0f;

        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (testPalette().background);
        canvas.drawMode (g, image.getBounds().toFloat(), mode, analysis, camera, testPalette(), fixedTime);
        return image;
    }

    /** Groups of modes that drew byte-identical pictures, each sorted, the list sorted. */
    std::vector<std::vector<int>> identicalGroupsOf (const std::map<int, juce::Image>& images)
    {
        std::map<std::string, std::vector<int>> modesByPixels;
        for (const auto& [mode, image] : images)
            modesByPixels[pixelBytes (image)].push_back (mode);

        std::vector<std::vector<int>> groups;
        for (const auto& entry : modesByPixels)
            if (entry.second.size() > 1)
                groups.push_back (entry.second);
        std::sort (groups.begin(), groups.end());
        return groups;
    }

    void writeFullGallery (const std::map<int, juce::Image>& images, int tileW, int tileH, const juce::String& name)
    {
        constexpr int labelH = 16;
        juce::Image sheet (juce::Image::RGB, 8 * tileW, 10 * (tileH + labelH), true);
        juce::Graphics g (sheet);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        const auto names = kst::KestruneProcessor::getVisualModeNames();
        for (const auto& [mode, image] : images)
        {
            const int x = (mode % 8) * tileW, y = (mode / 8) * (tileH + labelH);
            g.drawImageAt (image, x, y + labelH);
            g.setColour (juce::Colours::white);
            g.drawText (juce::String (mode) + "  " + names[mode], x + 4, y, tileW - 8, labelH, juce::Justification::centredLeft);
        }

        const auto file = qvtest::getTestOutputDirectory().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
}

// Without a model, category 9's looks 0, 1, 4 and 6 are the tunnels of the same looks, and its
// look 3 (wireframe, no fill) draws the double cube, which has no faces, exactly as category 4's
// look 3 does; the 2D families share their three drawings. Nothing else may match.
TEST (VisualModes, AllEightyModesDrawAndOnlyTheSharedLooksMatch)
{
    constexpr int tileW = 320, tileH = 180;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    std::map<int, juce::Image> images;
    for (int mode = 0; mode < kst::numVisualModes; ++mode)
    {
        images[mode] = drawWithCanvas (mode, tileW, tileH, analysis);
        EXPECT_FALSE (isBlank (images[mode], testPalette().background)) << "mode " << mode << " drew nothing";
    }
    writeFullGallery (images, tileW, tileH, "visual_modes_gallery.png");

    const std::vector<std::vector<int>> expected {
        { 16, 20, 22 }, { 24, 29 }, { 35, 75 }, { 56, 72 }, { 57, 73 }, { 60, 76 }, { 62, 78 }, { 65, 68, 70 },
    };
    EXPECT_EQ (identicalGroupsOf (images), expected);
}

// With a model loaded every look of category 9 draws the model: looks 0, 1, 5, 6 and 7 the very
// same way, look 2 with a denser fill, look 3 as a bare wireframe, look 4 with spikes.
TEST (VisualModes, CustomCategoryDrawsTheLoadedModel)
{
    qvtest::ScratchFolder dir;
    const auto model = dir / "pyramid.obj";
    ASSERT_TRUE (model.replaceWithText ("v 0 1 0\nv -1 -1 -1\nv 1 -1 -1\nv 1 -1 1\nv -1 -1 1\n"
                                        "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 2\nf 2 3 4 5\n"));

    constexpr int tileW = 320, tileH = 180;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    std::map<int, juce::Image> images;
    for (int mode = 72; mode < 80; ++mode)
    {
        images[mode] = drawWithCanvas (mode, tileW, tileH, analysis, model);
        EXPECT_FALSE (isBlank (images[mode], testPalette().background)) << "mode " << mode << " drew nothing";
    }

    // The model replaces the fallbacks: none of them matches its no-model picture.
    for (int mode : { 72, 73, 76, 77, 78, 79 })
        EXPECT_NE (pixelBytes (images[mode]), pixelBytes (drawWithCanvas (mode, tileW, tileH, analysis))) << mode;

    const std::vector<std::vector<int>> expected { { 72, 73, 77, 78, 79 } };
    EXPECT_EQ (identicalGroupsOf (images), expected);
}
