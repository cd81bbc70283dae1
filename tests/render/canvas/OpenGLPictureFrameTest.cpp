// The CPU frame of the live view while the OpenGL pipeline draws a scene picture under it: the
// frame leaves that picture's tile for it (at the layer's opacity), draws everything that comes
// after the scene over it, keeps its own post effects out of it, and draws the CPU picture when
// the frame does not find the picture the pipeline drew. Headless: the frames are composed into
// images, with the picture handed in as the GL pass would hand it.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"

using kst::TrackType;

namespace
{
    constexpr int frameW = 320, frameH = 180;
    constexpr int customShaderMode = 72, tunnelMode = 56, plasmaMode = 64, meshMode = 40;

    struct OpenGLFrameFixture : public ::testing::Test
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas { processor };
        kst::TimelineModel& timeline = processor.timeline;

        OpenGLFrameFixture()
        {
            canvas.showHud = false;
            // Tracks [audio, lyric, scene]: the scene is drawn first, the lyric over it.
            timeline.resetToDefault();
            timeline.tracks.clear();
            timeline.addTrack (TrackType::Audio, "A1", "master_gain");
            timeline.addTrack (TrackType::Lyric, "T1", "overlay_text_bounce");
            timeline.addTrack (TrackType::Scene, "V1", "mesh_deform_amount");
            set ("grid_gap", 0.0f);
            set ("visual_mode", (float) customShaderMode);
        }

        void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }

        /** One live frame at 1 s with `picture` as the pipeline's. */
        juce::Image compose (std::optional<kst::OpenGLScenePicture> picture)
        {
            const kst::LiveParameterValues values (processor.parameters);
            kst::FrameInputs inputs;
            inputs.parameters = &values;
            inputs.analysis = &processor.analyzer.getFrame();
            inputs.presets = &processor.presetManager.presets;
            inputs.playhead = 1.0;
            inputs.openGLPicture = picture;

            EXPECT_TRUE (canvas.composeFrame (state, inputs, frameW, frameH, 2.0, false));
            return state.frameImage.createCopy();
        }

        static kst::OpenGLScenePicture picture (int ordinal, juce::Rectangle<int> area, int mode)
        {
            kst::OpenGLScenePicture p;
            p.ordinal = ordinal;
            p.area = area;
            p.mode = mode;
            return p;
        }

        kst::CanvasRenderState state;
    };

    /** Pixels of the area with alpha in [low, high]. */
    int countAlpha (const juce::Image& image, juce::Rectangle<int> area, int low, int high)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto a = image.getPixelAt (x, y).getAlpha(); a >= low && a <= high)
                    ++n;
        return n;
    }

    int pixelsIn (juce::Rectangle<int> area) { return area.getWidth() * area.getHeight(); }
} // namespace

TEST_F (OpenGLFrameFixture, TheLivePictureOfAPipelineModeIsLeftTransparentWithTheLyricOverIt)
{
    const juce::Rectangle<int> whole (frameW, frameH);
    set ("overlay_enabled", 1.0f);
    timeline.addLyricClip (0.0, 10.0, "QUORVANE", 1);

    struct Case
    {
        const char* what;
        int mode;              // the frame's visual_mode
        int gap;
        std::optional<kst::OpenGLScenePicture> drawn; // what the pipeline drew
        juce::Rectangle<int> left;                    // expected transparent area; empty: the CPU picture
    };
    const Case cases[] = {
        { "custom shader", customShaderMode, 0, picture (0, whole, customShaderMode), whole },
        { "tunnel", tunnelMode, 0, picture (0, whole, tunnelMode), whole },
        { "the tile inside the wall's gap", customShaderMode, 6, picture (0, whole.reduced (6), customShaderMode), whole.reduced (6) },
        { "nothing drawn by the pipeline", customShaderMode, 0, std::nullopt, {} },
        { "the pipeline drew another mode", customShaderMode, 0, picture (0, whole, tunnelMode), {} },
        { "the pipeline drew another area", customShaderMode, 0, picture (0, whole.reduced (6), customShaderMode), {} },
        { "a mode the pipeline does not draw", meshMode, 0, picture (0, whole, meshMode), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("visual_mode", (float) c.mode);
        set ("grid_gap", (float) c.gap);
        const auto frame = compose (c.drawn);

        if (c.left.isEmpty())
        {
            EXPECT_EQ (countAlpha (frame, whole, 255, 255), pixelsIn (whole)) << "the CPU picture is opaque";
            continue;
        }

        // The lyric's white text lies over the transparent tile, the rest of the tile is clear and
        // the gap around it keeps the opaque background.
        const auto opaqueInside = countAlpha (frame, c.left, 200, 255);
        EXPECT_GT (opaqueInside, 50) << "the lyric is drawn over the pipeline's picture";
        EXPECT_GT (countAlpha (frame, c.left, 0, 0), pixelsIn (c.left) * 8 / 10);
        EXPECT_EQ (countAlpha (frame, whole, 255, 255) - countAlpha (frame, c.left, 255, 255),
                   pixelsIn (whole) - pixelsIn (c.left));
    }
}

TEST_F (OpenGLFrameFixture, ALaterSceneLayerLeavesItsTileAtItsOpacityAndLaterLayersCoverIt)
{
    // Tracks [audio, scene V2, scene V1]: V1 (a full plasma) is drawn first, then V2 with a
    // custom-shader clip in the bottom-right quarter at opacity 0.5; a third track on top holds
    // a small plasma clip over the middle of that quarter.
    timeline.tracks.clear();
    timeline.addTrack (TrackType::Audio, "A1", "master_gain");
    const auto top = timeline.addTrack (TrackType::Scene, "V3", "mesh_deform_amount");
    const auto middle = timeline.addTrack (TrackType::Scene, "V2", "track_opacity");
    const auto bottom = timeline.addTrack (TrackType::Scene, "V1", "mesh_deform_amount");

    timeline.addSceneClip ("base", 0.0, 10.0, -1, plasmaMode, bottom, 1, 1);
    timeline.addSceneClip ("quarter", 0.0, 10.0, -1, customShaderMode, middle, 1, 1);
    auto& quarter = timeline.sceneClips.back();
    quarter.posX = quarter.posY = 0.75f;
    quarter.scaleX = quarter.scaleY = 0.5f;
    timeline.addSceneClip ("inset", 0.0, 10.0, -1, plasmaMode, top, 1, 1);
    auto& inset = timeline.sceneClips.back();
    inset.posX = inset.posY = 0.75f;
    inset.scaleX = inset.scaleY = 0.2f;

    kst::AutomationLane half { "track_opacity", { { 0.0, 0.5f, 0.0f }, { 100.0, 0.5f, 0.0f } } };
    timeline.tracks[(size_t) middle].lanes.push_back (half);
    ASSERT_NEAR (timeline.getTrackOpacity (middle, 1.0), 0.5f, 0.01f);

    const juce::Rectangle<int> quarterArea (frameW / 2, frameH / 2, frameW / 2, frameH / 2);
    const juce::Rectangle<int> insetArea (juce::Rectangle<float> (0.2f * frameW, 0.2f * frameH)
                                              .withCentre ({ 0.75f * frameW, 0.75f * frameH }).toNearestInt());

    const auto frame = compose (picture (1, quarterArea, customShaderMode));

    // Half of what lay under the quarter is kept, so the pipeline's picture shows at 0.5; the
    // inset on top is opaque; everything else is the plasma.
    juce::RectangleList<int> halfArea (quarterArea);
    halfArea.subtract (insetArea);
    int halfAlpha = 0;
    for (const auto& r : halfArea)
        halfAlpha += countAlpha (frame, r, 120, 135);
    EXPECT_EQ (halfAlpha, pixelsIn (quarterArea) - pixelsIn (insetArea));
    EXPECT_EQ (countAlpha (frame, insetArea, 255, 255), pixelsIn (insetArea));
    EXPECT_EQ (countAlpha (frame, { frameW / 2, frameH / 2 }, 255, 255), pixelsIn ({ frameW / 2, frameH / 2 }));

    // The first scene picture is not the pipeline's: ordinal 0 with that area finds nothing.
    const auto cpu = compose (picture (0, quarterArea, customShaderMode));
    EXPECT_EQ (countAlpha (cpu, { frameW, frameH }, 255, 255), frameW * frameH);
}

TEST_F (OpenGLFrameFixture, PostEffectsStayOffThePipelinesPictureWhichDoesItsOwn)
{
    const juce::Rectangle<int> whole (frameW, frameH);
    set ("fx_vignette", 1.0f);
    set ("fx_crt_scanlines", 1.0f);
    set ("fx_bloom", 1.0f);

    const auto frame = compose (picture (0, whole, customShaderMode));
    EXPECT_EQ (countAlpha (frame, whole, 0, 0), pixelsIn (whole));

    // And the CPU frame of the same state gets them as before.
    const auto cpu = compose (std::nullopt);
    EXPECT_EQ (countAlpha (cpu, whole, 255, 255), pixelsIn (whole));
}

TEST_F (OpenGLFrameFixture, ASnapFilterRoutedToTheSceneIsDrawnOverThePipelinesPicture)
{
    const juce::Rectangle<int> whole (frameW, frameH);
    const auto fxTrack = timeline.addTrack (TrackType::FX, "FX1", "");
    timeline.addFXClip ("Invert", (int) kst::SnapFilterType::InvertColors, 0.0, 16.0, fxTrack, 1.0f);
    ASSERT_TRUE (timeline.setFXTrackRoute (fxTrack, timeline.findFirstTrackOfType (TrackType::Scene)));

    // The whitening wash (white at 0.85) lies over the transparent tile: the pipeline's picture
    // shows through it whitened, as the CPU picture would be.
    const auto frame = compose (picture (0, whole, customShaderMode));
    EXPECT_EQ (countAlpha (frame, whole, 210, 220), pixelsIn (whole));
    EXPECT_GT (frame.getPixelAt (frameW / 2, frameH / 2).getRed(), 200);
}
