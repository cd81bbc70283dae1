// The frame compositor: whole frames of a processor's timeline rendered headless into images.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/timeline/SceneClipMode.h"
#include "render/canvas/VisualizerCanvas.h"

using kst::KestruneProcessor;
using kst::TrackType;
using kst::VisualizerCanvas;

namespace
{
    constexpr int frameW = 640, frameH = 360;
    constexpr double animTime = 2.0;
    constexpr int plasmaMode = 64; // draws every pixel, also from a silent analysis

    /** A processor with its demo timeline, the post effects off and a canvas that is never shown. */
    struct CompositorFixture : public ::testing::Test
    {
        KestruneProcessor processor;
        VisualizerCanvas canvas { processor };
        qvtest::ScratchFolder scratch;

        CompositorFixture()
        {
            canvas.showHud = false;
            canvas.vjBridge.file = scratch / "frame.bin";
        }

        void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }
        float get (const char* id) { return kst::getParameterPlainValue (processor.parameters, id); }

        juce::Image render (double playhead, bool isExport = false, double time = animTime)
        {
            processor.timeline.playheadSeconds = playhead;
            juce::Image image (juce::Image::ARGB, frameW, frameH, true);
            juce::Graphics g (image);
            canvas.renderFrame (g, image.getBounds().toFloat(), time, isExport);
            return image;
        }

        int trackOf (TrackType type) { return processor.timeline.findFirstTrackOfType (type); }

        /** A solid still on the first Media track at 0 s, a quarter of the frame, centred. */
        void addGreenStill()
        {
            juce::Image still (juce::Image::RGB, 64, 36, false);
            still.clear (still.getBounds(), juce::Colour (0xFF00FF00));
            const auto file = scratch / "green.png";
            juce::FileOutputStream out (file);
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (still, out));
            out.flush();

            ASSERT_TRUE (processor.timeline.importMediaFile (file, 0.0, trackOf (TrackType::Media)));
            ASSERT_EQ (processor.timeline.mediaClips.size(), 1u);
            processor.timeline.setMediaClipTransform (0, 0.5f, 0.5f, 0.5f, 0.5f, true);
        }
    };

    bool sameImages (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return false;
        return true;
    }

    bool sameImages (const juce::Image& a, const juce::Image& b) { return sameImages (a, b, a.getBounds()); }

    /** Largest difference of any colour channel over the area. */
    int maxChannelDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int most = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
                most = std::max ({ most, std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                   std::abs (ca.getBlue() - cb.getBlue()) });
            }
        return most;
    }

    /** Number of distinct colours on a coarse grid of sample points: a blank frame has one. */
    int colourVariety (const juce::Image& image)
    {
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                colours.insert (image.getPixelAt (x, y).getARGB());
        return (int) colours.size();
    }

    int32_t frameShareCounter (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.getSize() < 16 ? -1 : (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 12);
    }

    void writeContactSheet (const std::vector<std::pair<juce::String, juce::Image>>& frames, const juce::String& name)
    {
        constexpr int cols = 3, tw = frameW / 2, th = frameH / 2, labelH = 16;
        const int rows = ((int) frames.size() + cols - 1) / cols;
        juce::Image sheet (juce::Image::RGB, cols * tw, rows * (th + labelH), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::darkgrey);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const int x = (int) (i % cols) * tw, y = (int) (i / cols) * (th + labelH);
            g.drawImage (frames[i].second, juce::Rectangle<float> ((float) x, (float) (y + labelH), (float) tw, (float) th));
            g.setColour (juce::Colours::white);
            g.setFont (12.0f);
            g.drawText (frames[i].first, x + 4, y, tw - 8, labelH, juce::Justification::centredLeft);
        }
        juce::FileOutputStream out (qvtest::getTestOutputDirectory().getChildFile (name));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (sheet, out);
    }
}

//==============================================================================
TEST_F (CompositorFixture, TheSceneAtThePlayheadDecidesTheModeOfTheDemoTimeline)
{
    // Each 1x1 demo scene must give exactly the picture of the live fallback showing its mode:
    // both go through the same 1x1 wall, which has no tile background or outline.
    for (const double t : { 1.0, 5.0, 9.0 })
    {
        const auto clip = processor.timeline.findActiveSceneClip (t, -1);
        ASSERT_GE (clip, 0) << t;
        const auto mode = kst::resolveSceneClipVisualMode (processor.timeline.sceneClips[(size_t) clip],
                                                           processor.presetManager.presets);
        ASSERT_GE (mode, 0);

        set ("visual_mode", (float) ((mode + 1) % 80)); // the base mode is not what the scene shows
        const auto sceneFrame = render (t);
        EXPECT_GT (colourVariety (sceneFrame), 8) << t;

        set ("visual_mode", (float) mode);
        const auto liveFrame = render (processor.timeline.getTimelineLength() + 1.0); // no scene here
        EXPECT_TRUE (sameImages (sceneFrame, liveFrame)) << "scene at " << t << " s, mode " << mode;
    }
}

TEST_F (CompositorFixture, TheLiveFallbackIsTheModeDrawnOverTheDarkenedBackground)
{
    set ("visual_mode", (float) plasmaMode);
    set ("grid_gap", 0.0f);
    const auto frame = render (100.0);

    // The same frame by hand: the darkened palette background, then the mode over the whole frame.
    kst::CameraState camera;
    camera.lineThickness = get ("line_thickness");
    camera.fillOpacity = get ("fill_opacity");
    const auto palette = kst::getPalette ((int) get ("palette_index"), get ("color_hue_shift"),
                                          get ("color_saturation"), get ("color_brightness"));
    juce::Image expected (juce::Image::ARGB, frameW, frameH, true);
    {
        juce::Graphics g (expected);
        g.fillAll (palette.background.darker (get ("color_bg_darkness")));
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (expected.getBounds());
        canvas.drawMode (g, expected.getBounds().toFloat(), plasmaMode, processor.analyzer.getFrame(), camera, palette, animTime);
    }
    EXPECT_TRUE (sameImages (frame, expected));

    processor.liveVisualFallback = false;
    EXPECT_EQ (colourVariety (render (100.0)), 1) << "without the fallback only the background is left";
}

TEST_F (CompositorFixture, GridWallTilesFollowSpreadOverridesAndTheirPalettes)
{
    // 640x360 with a 4 px gap: 2x2 tiles of 314x174 at whole pixels; compare tile interiors.
    set ("grid_rows", 2.0f);
    set ("grid_cols", 2.0f);
    auto interior = [] (int k) { return juce::Rectangle<int> (4 + (k % 2) * 318, 4 + (k / 2) * 178, 314, 174).reduced (4); };

    struct Row { int base, spread; int expected[4]; };
    for (const Row row : { Row { plasmaMode, 7, { 64, 71, 78, 5 } }, Row { 75, 7, { 75, 2, 9, 16 } } })
    {
        processor.clearTileOverrides();
        set ("grid_independent", 1.0f);
        set ("grid_mode_spread", (float) row.spread);
        set ("visual_mode", (float) row.base);
        const auto spreadWall = render (100.0);

        // The same modes through overrides on a wall that is not independent.
        set ("grid_independent", 0.0f);
        for (int k = 0; k < 4; ++k)
            processor.setTileOverride (k, true, row.expected[k], -1);
        const auto overrideWall = render (100.0);

        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (sameImages (spreadWall, overrideWall, interior (k))) << "base " << row.base << " tile " << k;
    }

    // Not independent, no overrides: every tile shows the base mode; one override changes only its tile.
    processor.clearTileOverrides();
    set ("visual_mode", (float) plasmaMode);
    const auto plainWall = render (100.0);
    processor.setTileOverride (1, true, 3, -1);
    const auto oneOverride = render (100.0);
    EXPECT_TRUE (sameImages (plainWall, oneOverride, interior (0)));
    EXPECT_FALSE (sameImages (plainWall, oneOverride, interior (1)));
    EXPECT_TRUE (sameImages (plainWall, oneOverride, interior (3)));

    // The override's own palette.
    processor.setTileOverride (1, true, 3, 4);
    EXPECT_FALSE (sameImages (oneOverride, render (100.0), interior (1)));

    // A 1x1 wall gets an outline only while a mode drag hovers over it: cyan.
    set ("grid_rows", 1.0f);
    set ("grid_cols", 1.0f);
    processor.clearTileOverrides();
    const auto single = render (100.0);
    canvas.hoverTile = 0;
    const auto hovered = render (100.0);
    EXPECT_NE (single.getPixelAt (4, 180), hovered.getPixelAt (4, 180));
    EXPECT_GT (hovered.getPixelAt (4, 180).getBlue(), 200);
    EXPECT_TRUE (sameImages (single, hovered, { 20, 20, 600, 320 }));
}

TEST_F (CompositorFixture, ALaterSceneLayerIsOpaqueInItsAreaAndBlendedAsAWhole)
{
    auto& timeline = processor.timeline;
    const auto v1 = trackOf (TrackType::Scene);
    auto setOpacity = [&timeline] (int track, float value)
    {
        auto& lanes = timeline.tracks[(size_t) track].lanes;
        lanes.erase (std::remove_if (lanes.begin(), lanes.end(), [] (const auto& l) { return l.paramID == "track_opacity"; }), lanes.end());
        kst::AutomationLane lane;
        lane.paramID = "track_opacity";
        lane.points = { { 0.0, value, 0.0f } };
        lanes.push_back (lane);
    };

    // V1's scene shows a plasma that fills every pixel.
    const auto v1Clip = timeline.findActiveSceneClip (1.0, v1);
    ASSERT_TRUE (timeline.setSceneClipVisualMode (v1Clip, plasmaMode + 1, {}));
    setOpacity (v1, 0.5f);
    const auto halfV1 = render (1.0);

    // A second scene track below V1 is drawn first (the first track is in front), straight onto
    // the frame; V1 then goes over it as one layer with an opaque background.
    const auto v2 = timeline.addTrack (TrackType::Scene, "V2", "mesh_deform_amount");
    timeline.addSceneClip ("Small", 0.0, 8.0, -1, plasmaMode, v2, 1, 1);
    timeline.setSceneClipTransform ((int) timeline.sceneClips.size() - 1, 0.5f, 0.5f, 0.5f, 0.5f, true);

    setOpacity (v1, 1.0f);
    const auto twoScenesOpaque = render (1.0);
    timeline.tracks[(size_t) v2].muted = true;
    const auto fullV1 = render (1.0);
    EXPECT_LE (maxChannelDifference (twoScenesOpaque, fullV1, fullV1.getBounds()), 1)
        << "an opaque front layer hides the one behind";
    timeline.tracks[(size_t) v2].muted = false;

    setOpacity (v1, 0.5f);
    const auto twoScenesHalf = render (1.0);
    const juce::Rectangle<int> inside (170, 100, 300, 160), outsideTop (0, 0, frameW, 80);
    EXPECT_GT (maxChannelDifference (twoScenesHalf, halfV1, inside), 20) << "V2 shows through the half-transparent V1";
    EXPECT_LE (maxChannelDifference (twoScenesHalf, halfV1, outsideTop), 2) << "V2 draws only inside its area";
    EXPECT_GT (maxChannelDifference (halfV1, fullV1, outsideTop), 20) << "the track opacity applies";
}

TEST_F (CompositorFixture, BlackoutDrawsBlackAndLeavesTheFrameShareFileAlone)
{
    canvas.vjBridge.enabled = true;
    render (1.0);
    ASSERT_EQ (frameShareCounter (canvas.vjBridge.file), 1);

    set ("blackout", 1.0f);
    juce::Image image (juce::Image::ARGB, frameW, frameH, true);
    image.clear (image.getBounds(), juce::Colours::red);
    {
        juce::Graphics g (image);
        canvas.renderFrame (g, image.getBounds().toFloat(), animTime, false);
    }
    EXPECT_EQ (colourVariety (image), 1);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::black);
    EXPECT_EQ (frameShareCounter (canvas.vjBridge.file), 1);
}

TEST_F (CompositorFixture, AutomationIsAppliedBeforeTheFrameIsDrawn)
{
    // A global lane switches blackout on from 8 s.
    kst::AutomationLane lane;
    lane.paramID = "blackout";
    lane.points = { { 0.0, 0.0f, 0.0f }, { 7.99, 0.0f, 0.0f }, { 8.0, 1.0f, 0.0f } };
    processor.timeline.automationLanes.push_back (lane);

    EXPECT_GT (colourVariety (render (2.0)), 8);
    EXPECT_EQ (colourVariety (render (9.0)), 1);
    EXPECT_GT (get ("blackout"), 0.5f) << "the automated value stays in the parameter";

    // In export mode the frame time is the time argument, not the playhead.
    processor.timeline.playheadSeconds = 2.0;
    juce::Image image (juce::Image::ARGB, frameW, frameH, true);
    juce::Graphics g (image);
    canvas.renderFrame (g, image.getBounds().toFloat(), 9.0, true);
    EXPECT_EQ (colourVariety (image), 1);
}

TEST_F (CompositorFixture, MediaLayerStillAndRoutedFilters)
{
    addGreenStill();
    const auto centre = juce::Point<int> (frameW / 2, frameH / 2);

    const auto plain = render (1.0);
    EXPECT_EQ (plain.getPixelAt (centre.x, centre.y), juce::Colour (0xFF00FF00)) << "the still is on top";
    EXPECT_NE (plain.getPixelAt (10, 10), juce::Colour (0xFF00FF00));

    // A whitening filter on an FX track, routed first to the scene track, then to the media track.
    auto& timeline = processor.timeline;
    const auto fxTrack = timeline.addTrack (TrackType::FX, "FX1", "");
    timeline.addFXClip ("Invert", (int) kst::SnapFilterType::InvertColors, 0.0, 16.0, fxTrack, 1.0f);

    ASSERT_TRUE (timeline.setFXTrackRoute (fxTrack, trackOf (TrackType::Scene)));
    const auto underMedia = render (1.0);
    EXPECT_EQ (underMedia.getPixelAt (centre.x, centre.y), juce::Colour (0xFF00FF00)) << "the media layer comes later";
    EXPECT_GT (underMedia.getPixelAt (10, 10).getRed(), 200);

    ASSERT_TRUE (timeline.setFXTrackRoute (fxTrack, trackOf (TrackType::Media)));
    const auto overMedia = render (1.0);
    EXPECT_GT (overMedia.getPixelAt (centre.x, centre.y).getRed(), 200);

    // A media track at opacity 0 draws nothing and skips its routed filters.
    kst::AutomationLane opacity;
    opacity.paramID = "track_opacity";
    opacity.points = { { 0.0, 0.0f, 0.0f } };
    timeline.tracks[(size_t) trackOf (TrackType::Media)].lanes.push_back (opacity);
    const auto hiddenMedia = render (1.0);
    EXPECT_LT (hiddenMedia.getPixelAt (centre.x, centre.y).getRed(), 200);
    EXPECT_NE (hiddenMedia.getPixelAt (centre.x, centre.y), juce::Colour (0xFF00FF00));
}

TEST_F (CompositorFixture, MasterFiltersActOnlyOnATimelineWithoutVisualTracks)
{
    auto& timeline = processor.timeline;
    for (int i = (int) timeline.tracks.size(); --i >= 0;)
        if (kst::TimelineModel::isVisualTrackType (timeline.tracks[(size_t) i].type))
            ASSERT_TRUE (timeline.removeTrack (i));

    set ("visual_mode", (float) plasmaMode);
    const auto plain = render (1.0);
    EXPECT_GT (colourVariety (plain), 8) << "the live picture after the layer pass";

    const auto fxTrack = timeline.addTrack (TrackType::FX, "FX1", "");
    timeline.addFXClip ("Invert", (int) kst::SnapFilterType::InvertColors, 0.0, 16.0, fxTrack, 1.0f);
    const auto filtered = render (1.0);
    EXPECT_GT (filtered.getPixelAt (100, 100).getRed(), 200);
    EXPECT_GT (filtered.getPixelAt (500, 300).getGreen(), 200);
}

// The trail is only made while something reads it (the echo, the mirror, a snap filter that drew
// from it), and a trail that the last frame did not make reads as none: a filter that starts
// never shows an old frame.
TEST_F (CompositorFixture, TheTrailIsOnlyMadeWhileSomethingReadsItAndNeverShowsStale)
{
    auto& timeline = processor.timeline;
    for (int i = (int) timeline.tracks.size(); --i >= 0;)
        if (kst::TimelineModel::isVisualTrackType (timeline.tracks[(size_t) i].type))
            ASSERT_TRUE (timeline.removeTrack (i));
    set ("visual_mode", (float) plasmaMode); // a live picture that changes with the time

    render (1.0, false, 1.0);
    render (1.0, false, 1.1);
    EXPECT_FALSE (canvas.liveState.trailImage.isValid()) << "nothing reads the trail";

    const auto fxTrack = timeline.addTrack (TrackType::FX, "FX1", "");
    timeline.addFXClip ("Mirror", (int) kst::SnapFilterType::MirrorSymmetry, 0.0, 16.0, fxTrack, 1.0f);
    ASSERT_EQ (timeline.fxClips.size(), 1u);

    const auto plainAt = [&] (double t)
    {
        const auto intensity = timeline.fxClips[0].intensity;
        timeline.fxClips[0].intensity = 0.0f;
        auto image = render (1.0, false, t);
        timeline.fxClips[0].intensity = intensity;
        return image;
    };

    const auto firstMirrored = render (1.0, false, 1.2);
    EXPECT_TRUE (canvas.liveState.trailIsCurrent);
    EXPECT_TRUE (sameImages (firstMirrored, plainAt (1.2))) << "no trail yet: the mirror draws nothing";

    render (1.0, false, 1.3);
    const auto mirrored = render (1.0, false, 1.4);
    EXPECT_FALSE (sameImages (mirrored, plainAt (1.4))) << "the mirror of the frame before";

    // The filter stops for a frame (plainAt): the trail is not made, and when the filter comes
    // back the trail of 1.3 s reads as none.
    EXPECT_FALSE (canvas.liveState.trailIsCurrent);
    EXPECT_TRUE (canvas.liveState.trailImage.isValid());
    EXPECT_TRUE (sameImages (render (1.0, false, 3.0), plainAt (3.0)));

    // The echo makes the trail by itself.
    timeline.fxClips.clear();
    set ("fx_feedback_trail", 0.6f);
    render (1.0, false, 4.0);
    EXPECT_TRUE (canvas.liveState.trailIsCurrent);
}

TEST_F (CompositorFixture, LyricAndLogoLayersAppearWhenOverlaysAreOn)
{
    const auto withoutOverlays = render (1.0); // the demo's first lyric runs 0.5..4.5 s
    set ("overlay_enabled", 1.0f);
    const auto withLyric = render (1.0);
    EXPECT_FALSE (sameImages (withoutOverlays, withLyric));

    // Lyric lookups trail the frame time by the A/V offset: at 4.6 s the lyric ending at 4.5 s
    // still shows with an offset of 150 ms; scenes do not move (both frames show the same scene).
    const auto after = render (4.6);
    set ("av_sync_offset_ms", 150.0f);
    const auto trailing = render (4.6);
    EXPECT_FALSE (sameImages (after, trailing));
    set ("overlay_enabled", 0.0f);
    const auto sceneOnly = render (4.6);
    set ("av_sync_offset_ms", 0.0f);
    EXPECT_TRUE (sameImages (sceneOnly, render (4.6)));
    set ("overlay_enabled", 1.0f);

    set ("overlay_show_emblem", 1.0f);
    processor.timeline.addTrack (TrackType::Logo, "L1", "overlay_logo_opacity");
    const auto withLogo = render (1.0);
    // The logo box sits at its default position, top right.
    const auto logoArea = juce::Rectangle<int> (460, 0, 180, 120);
    EXPECT_FALSE (sameImages (withLyric, withLogo, logoArea));
}

TEST_F (CompositorFixture, HudOnlyInTheLiveViewAndFrameShareForEveryFrame)
{
    canvas.showHud = true;
    canvas.vjBridge.enabled = true;

    const auto exportFrame = render (2.0, true, 2.0);
    EXPECT_EQ (frameShareCounter (canvas.vjBridge.file), 1);
    const auto liveFrame = render (2.0, false, 2.0);
    EXPECT_EQ (frameShareCounter (canvas.vjBridge.file), 2);

    const juce::Rectangle<int> hudBox (12, 12, 616, 24);
    EXPECT_FALSE (sameImages (exportFrame, liveFrame, hudBox));
    EXPECT_TRUE (sameImages (exportFrame, liveFrame, { 0, 60, frameW, frameH - 60 }));

    // The frame-share file holds the frame without the HUD.
    juce::MemoryBlock block;
    canvas.vjBridge.file.loadFileAsData (block);
    ASSERT_EQ (block.getSize(), (size_t) (16 + frameW * frameH * 4));
    const auto* pixels = static_cast<const uint8_t*> (block.getData()) + 16;
    const auto expected = exportFrame.getPixelAt (20, 20);
    const auto* p = pixels + (20 * frameW + 20) * 4;
    EXPECT_EQ (juce::Colour (p[2], p[1], p[0]), expected.withAlpha ((juce::uint8) 255));
}

TEST_F (CompositorFixture, ZeroSizedBoundsGiveAOnePixelFrame)
{
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    canvas.renderFrame (g, {}, animTime, false);
    EXPECT_EQ (canvas.liveState.frameImage.getWidth(), 1);
    EXPECT_EQ (canvas.liveState.frameImage.getHeight(), 1);
}

TEST_F (CompositorFixture, ContactSheetOfCompositedFrames)
{
    set ("overlay_enabled", 1.0f);
    addGreenStill();
    processor.timeline.setMediaClipTransform (0, 0.8f, 0.75f, 0.3f, 0.3f, true);
    canvas.showHud = true;

    std::vector<std::pair<juce::String, juce::Image>> frames;
    for (const double t : { 1.0, 5.0, 9.0, 13.0 })
        frames.push_back ({ "demo at " + juce::String (t, 0) + " s", render (t, false, t) });

    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    processor.setTileOverride (4, true, plasmaMode, 3);
    frames.push_back ({ "live 3x3 wall, tile 4 override", render (100.0) });
    set ("blackout", 1.0f);
    frames.push_back ({ "blackout", render (1.0) });

    for (const auto& f : frames)
        EXPECT_TRUE (f.second.isValid());
    writeContactSheet (frames, "frame_compositor_sheet.png");
}
