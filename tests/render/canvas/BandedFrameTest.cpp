// Frames drawn as bands on several workers against the same frames drawn in one pass: every mode,
// frame after frame (what a drawing advances is advanced once per frame), grid walls, scene layers
// at an opacity and later scene layers; and a canvas destroyed while a frame is being drawn on
// another thread.

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/VisualizerCanvas.h"

#include <algorithm>
#include <thread>

using kst::FrameWorkers;
using kst::KestruneProcessor;
using kst::TrackType;
using kst::VisualizerCanvas;

namespace
{
    /** One processor with busy analysis, and two canvases on it: one drawing on a single worker,
        one on several. */
    struct BandedFixture : public ::testing::Test
    {
        KestruneProcessor processor;
        VisualizerCanvas single { processor }, banded { processor };
        qvtest::ScratchFolder scratch;

        BandedFixture()
        {
            for (auto* c : { &single, &banded })
            {
                c->showHud = false;
                c->vjBridge.file = scratch / "frame.bin";
            }
            single.setFrameWorkers (std::make_shared<FrameWorkers> (1));
            banded.setFrameWorkers (std::make_shared<FrameWorkers> (4));

            // Music for the analysis: a few hundred milliseconds of a chord with noise.
            processor.analyzer.prepare (48000.0);
            juce::AudioBuffer<float> block (2, 512);
            juce::Random random (3);
            for (int n = 0; n < 40; ++n)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const auto t = (float) (n * 512 + i) / 48000.0f;
                    const auto v = 0.4f * std::sin (6.2832f * 55.0f * t) + 0.2f * std::sin (6.2832f * 660.0f * t)
                                 + 0.1f * (random.nextFloat() - 0.5f);
                    block.setSample (0, i, v);
                    block.setSample (1, i, 0.8f * v);
                }
                processor.analyzer.pushAudio (block, 1.0f);
                processor.analyzer.update (1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
            }
        }

        void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }

        void removeVisualTracks()
        {
            auto& timeline = processor.timeline;
            for (int i = (int) timeline.tracks.size(); --i >= 0;)
                if (kst::TimelineModel::isVisualTrackType (timeline.tracks[(size_t) i].type))
                    ASSERT_TRUE (timeline.removeTrack (i));
        }

        static juce::Image render (VisualizerCanvas& canvas, int w, int h, double time, bool isExport = true)
        {
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            canvas.renderFrame (g, image.getBounds().toFloat(), time, isExport);
            return image;
        }

        struct Difference
        {
            int pixels = 0;         // pixels that differ in any channel
            int largest = 0;        // the largest difference of a channel
            int awayFromEdges = 0;  // of those, pixels more than a row away from where the first picture's bands meet
        };

        /** The rows where the bands of the frame's first picture will meet (equal bands before it
            was ever drawn). */
        std::vector<int> nextBandEdges (int h) const
        {
            std::vector<int> edges;
            const auto& sites = banded.liveState.pictureBands;
            if (sites.empty() || sites.front()->onTarget.getNumBands() <= 1)
            {
                for (int i = 1; i < 4; ++i)
                    edges.push_back (h * i / 4);
                return edges;
            }
            for (int i = 1; i < sites.front()->onTarget.getNumBands(); ++i)
                edges.push_back (sites.front()->onTarget.getRows (i).getStart());
            return edges;
        }

        /** How the two canvases' frames at these times, drawn in order, differ. */
        Difference compare (int w, int h, std::initializer_list<double> times, bool isExport = false)
        {
            Difference d;
            for (const auto t : times)
            {
                const auto edges = nextBandEdges (h);
                const auto a = render (single, w, h, t, isExport), b = render (banded, w, h, t, isExport);
                const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
                for (int y = 0; y < h; ++y)
                {
                    for (int x = 0; x < w; ++x)
                    {
                        const auto* pa = da.getPixelPointer (x, y);
                        const auto* pb = db.getPixelPointer (x, y);
                        if (std::memcmp (pa, pb, 4) == 0)
                            continue;
                        ++d.pixels;
                        if (std::none_of (edges.begin(), edges.end(), [y] (int e) { return y == e || y == e - 1; }))
                            ++d.awayFromEdges;
                        for (int c = 0; c < 4; ++c)
                            d.largest = std::max (d.largest, std::abs ((int) pa[c] - (int) pb[c]));
                    }
                }
            }
            return d;
        }

        /** A few levels at most (a level for each translucent rectangle cut there), and only on
            the two rows where bands meet (three band edges of four bands, every frame). With
            `onlyAtEdges` the rows are checked as well (for frames of one picture). */
        static ::testing::AssertionResult withinBandEdgeRounding (Difference d, int w, int frames, bool onlyAtEdges = false)
        {
            const auto limit = 2 * 3 * w * frames;
            if (d.largest <= 3 && d.pixels <= limit && (! onlyAtEdges || d.awayFromEdges == 0))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << d.pixels << " pixels differ (at most " << limit << " may), "
                                                 << d.awayFromEdges << " away from band edges, by up to " << d.largest << " levels";
        }
    };
}

// Every mode, three frames in a row (the particle looks advance from frame to frame), as a live
// 1 x 1 picture with bands sized by their cost: the bands give the pixels of one pass, except
// that a pixel on a row next to a band edge may be one level apart (see BandedDrawing).
TEST_F (BandedFixture, EveryModeDrawsThePixelsOfOnePassInBands)
{
    removeVisualTracks();
    int identical = 0;

    for (int mode = 0; mode < kst::numVisualModes; ++mode)
    {
        set ("visual_mode", (float) mode);
        const auto d = compare (320, 180, { 1.25, 1.25 + 1.0 / 60.0, 1.25 + 2.0 / 60.0 });
        EXPECT_TRUE (withinBandEdgeRounding (d, 320, 3, true)) << "mode " << mode;
        identical += d.pixels == 0 ? 1 : 0;
        if (d.pixels > 0)
            std::printf ("    mode %d: %d pixels in 3 frames differ by up to %d levels, all on rows where bands meet\n",
                         mode, d.pixels, d.largest);
    }
    std::printf ("    %d of %d modes byte-identical in bands at 320 x 180\n", identical, kst::numVisualModes);

    for (const int mode : { 0, 18, 33, 36, 48, 56, 64, 79 })
    {
        set ("visual_mode", (float) mode);
        EXPECT_TRUE (withinBandEdgeRounding (compare (1280, 720, { 2.0, 2.0 + 1.0 / 60.0 }), 1280, 2, true)) << "mode " << mode;
    }
}

// Grid walls with independent tiles and overrides, the demo timeline's scenes, a scene track at
// half opacity (composed apart, then laid on) and a second scene layer (through the layer image).
TEST_F (BandedFixture, WallsScenesAtOpacityAndLaterLayersMatchOnePass)
{
    auto& timeline = processor.timeline;

    for (const auto playhead : { 1.0, 5.0, 9.5, 13.0 })
    {
        timeline.playheadSeconds = playhead;
        EXPECT_TRUE (withinBandEdgeRounding (compare (640, 360, { playhead, playhead + 1.0 / 30.0 }), 640, 2))
            << "demo timeline at " << playhead;
    }

    const auto v1 = timeline.findFirstTrackOfType (TrackType::Scene);
    kst::AutomationLane half;
    half.paramID = "track_opacity";
    half.points = { { 0.0, 0.5f, 0.0f } };
    timeline.tracks[(size_t) v1].lanes.push_back (half);
    timeline.playheadSeconds = 1.0;
    EXPECT_TRUE (withinBandEdgeRounding (compare (640, 360, { 1.0 }), 640, 1)) << "a scene at half opacity";

    const auto v2 = timeline.addTrack (TrackType::Scene, "V2", "mesh_deform_amount");
    timeline.addSceneClip ("Small", 0.0, 8.0, -1, 36, v2, 2, 2);
    timeline.setSceneClipTransform ((int) timeline.sceneClips.size() - 1, 0.45f, 0.55f, 0.5f, 0.6f, true);
    EXPECT_TRUE (withinBandEdgeRounding (compare (640, 360, { 1.0, 1.0 + 1.0 / 60.0 }), 640, 2)) << "a second scene layer";

    removeVisualTracks();
    set ("grid_rows", 3.0f);
    set ("grid_cols", 3.0f);
    set ("grid_gap", 5.0f);
    set ("grid_independent", 1.0f);
    set ("grid_mode_spread", 7.0f);
    set ("visual_mode", 30.0f);
    processor.setTileOverride (4, true, 48, 2);
    EXPECT_TRUE (withinBandEdgeRounding (compare (640, 360, { 3.0, 3.0 + 1.0 / 60.0 }), 640, 2)) << "a 3 x 3 wall";
}

// Exported frames keep equal bands, so they come out the same whatever the canvas drew before.
TEST_F (BandedFixture, ExportedFramesInBandsDoNotDependOnEarlierFrames)
{
    removeVisualTracks();
    VisualizerCanvas other { processor };
    other.showHud = false;
    other.setFrameWorkers (std::make_shared<FrameWorkers> (4));

    // The other canvas draws live frames first (of looks without particles, whose motion would
    // differ for good reason), so its bands have moved.
    for (const int mode : { 7, 36, 15, 64 })
    {
        set ("visual_mode", (float) mode);
        render (other, 640, 360, 1.0, false);
    }

    for (const int mode : { 7, 15, 36, 58 })
    {
        set ("visual_mode", (float) mode);
        const auto a = render (banded, 640, 360, 4.0, true), b = render (other, 640, 360, 4.0, true);
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 360; ++y)
            ASSERT_EQ (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), 640 * 4), 0) << "mode " << mode << " row " << y;
    }
}

// A frame drawn on another thread (as the OpenGL thread or an export pipeline would) while the
// canvas is being destroyed: the destructor waits for the frame, then the canvas's own workers
// stop and their threads are joined.
TEST (BandedFrames, WorkersStopCleanlyWhenTheCanvasIsDestroyedMidFrame)
{
    KestruneProcessor processor;
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_rows", 4.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_cols", 4.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_independent", 1.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_mode_spread", 3.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 32.0f);

    for (int round = 0; round < 3; ++round)
    {
        auto workers = std::make_shared<FrameWorkers> (4);
        const std::weak_ptr<FrameWorkers> watch = workers;
        auto canvas = std::make_unique<VisualizerCanvas> (processor);
        canvas->showHud = false;
        canvas->setFrameWorkers (std::move (workers));

        juce::Image image (juce::Image::ARGB, 1920, 1080, true);
        std::atomic<bool> finished { false };
        std::thread painter ([&]
        {
            juce::Graphics g (image);
            canvas->renderFrame (g, image.getBounds().toFloat(), 2.0 + round, true);
            finished = true;
        });

        while (! canvas->isDrawingFrame() && ! finished)
            std::this_thread::yield();

        canvas.reset(); // waits for the frame on the painter thread
        painter.join();
        EXPECT_TRUE (finished);
        EXPECT_TRUE (watch.expired()) << "the workers went with the canvas";
        EXPECT_NE (image.getPixelAt (960, 540), juce::Colour()) << "the frame was drawn";
    }
}
