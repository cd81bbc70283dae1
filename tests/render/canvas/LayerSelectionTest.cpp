// Picking, moving and resizing canvas layers with the mouse steps of the canvas, the clamps of
// the layer geometry and the undo steps the drags leave.
#include <gtest/gtest.h>

#include "engine/parameters/ParameterAccess.h"
#include "render/canvas/LayerSelection.h"
#include "render/canvas/VisualizerCanvas.h"

using kst::KestruneProcessor;
using kst::LayerHandle;
using kst::LayerKind;
using kst::TrackType;
using kst::VisualizerCanvas;

namespace
{
    constexpr float W = 640.0f, H = 360.0f;

    struct LayerFixture : public ::testing::Test
    {
        KestruneProcessor processor;
        VisualizerCanvas canvas { processor };
        kst::TimelineModel& timeline = processor.timeline;

        LayerFixture()
        {
            canvas.setSize ((int) W, (int) H);
            timeline.playheadSeconds = 1.0;
        }

        float get (const char* id) { return kst::getParameterPlainValue (processor.parameters, id); }
        int trackOf (TrackType type) { return timeline.findFirstTrackOfType (type); }
        int undoUnits() { return timeline.undoManager.getNumberOfUnitsTakenUpByStoredCommands(); }

        /** A media clip covering 0..8 s, added straight into the model. */
        int addMedia (int track, float cx, float cy, float w, float h, const juce::String& name = "intro.mp4")
        {
            kst::MediaClip clip;
            clip.name = name;
            clip.track = track;
            clip.timelineStart = 0.0;
            clip.duration = 8.0;
            clip.posX = cx;
            clip.posY = cy;
            clip.scaleX = w;
            clip.scaleY = h;
            timeline.mediaClips.push_back (clip);
            return (int) timeline.mediaClips.size() - 1;
        }

        const kst::MediaClip& media (int i) { return timeline.mediaClips[(size_t) i]; }

        void drag (juce::Point<float> from, juce::Point<float> by, bool alt = false, bool shift = false)
        {
            ASSERT_TRUE (canvas.beginLayerDrag (from, alt));
            canvas.continueLayerDrag (from + by, alt, shift);
        }
    };
}

//==============================================================================
TEST (LayerGeometry, HandlesAreFoundCornersFirstWithinElevenPixels)
{
    const juce::Rectangle<float> r (100, 100, 200, 100);
    struct Row { float x, y; LayerHandle handle; };
    const Row rows[] = {
        { 100, 100, LayerHandle::TopLeft }, { 107, 107, LayerHandle::TopLeft }, { 108, 108, LayerHandle::Body },
        { 300, 100, LayerHandle::TopRight }, { 100, 200, LayerHandle::BottomLeft }, { 300, 200, LayerHandle::BottomRight },
        { 200, 100, LayerHandle::Top }, { 200, 200, LayerHandle::Bottom }, { 100, 150, LayerHandle::Left },
        { 311, 150, LayerHandle::Right }, { 312, 150, LayerHandle::None }, { 200, 150, LayerHandle::Body },
        { 50, 50, LayerHandle::None },
    };
    for (const auto& row : rows)
        EXPECT_EQ (kst::hitTestLayerHandle ({ row.x, row.y }, r), row.handle) << row.x << "," << row.y;

    // On a tiny layer every point is near a corner: the corners win.
    EXPECT_EQ (kst::hitTestLayerHandle ({ 105, 105 }, { 100, 100, 10, 10 }), LayerHandle::TopLeft);

    // Screen rectangles clamp the size to 0.05..4.
    EXPECT_EQ (kst::getLayerScreenRect (0.5f, 0.5f, 0.0f, 10.0f, { 0, 0, W, H }),
               juce::Rectangle<float> (320 - 16, 180 - 720, 32, 1440));
}

// The overlay's label sits above its layer when there is room, else inside the layer's top, and
// never over the HUD line (the top 36 pixels of the view while the HUD shows).
TEST (LayerGeometry, TheLabelKeepsClearOfTheHudLine)
{
    const juce::Rectangle<float> view (0, 0, W, H);
    struct Row { juce::Rectangle<float> layer; float kept; float labelTop; };
    const Row rows[] = {
        { view, 0.0f, 7.0f },                         // a full-frame layer, no HUD: inside its top
        { view, 36.0f, 42.0f },                       // the same under the HUD: below the HUD line
        { { 100, 200, 200, 100 }, 36.0f, 179.0f },    // room above the layer: above it either way
        { { 100, 200, 200, 100 }, 0.0f, 179.0f },
        { { 100, 50, 200, 100 }, 36.0f, 57.0f },      // too near the HUD for a label above it
        { { 100, 50, 200, 100 }, 0.0f, 29.0f },
    };
    for (const auto& row : rows)
    {
        const auto box = kst::getLayerLabelBox (row.layer, view, 560.0f, row.kept);
        EXPECT_FLOAT_EQ (box.getY(), row.labelTop) << row.layer.toString() << " keeping " << row.kept;
        EXPECT_GE (box.getY(), row.kept);
        EXPECT_FLOAT_EQ (box.getHeight(), 18.0f);
    }
}

TEST_F (LayerFixture, MovingSnapsToTheCentreClampsAndRecordsOneStep)
{
    const auto clip = addMedia (trackOf (TrackType::Media), 0.5f, 0.5f, 1.0f, 1.0f);
    const auto before = undoUnits();
    const juce::Point<float> centre (320, 180);

    drag (centre, { W * 0.49f, 0 });
    EXPECT_NEAR (media (clip).posX, 0.99f, 1e-5f);
    EXPECT_EQ (undoUnits(), before) << "drag steps record nothing";

    canvas.continueLayerDrag (centre + juce::Point<float> (W * 0.01f, 0), false, false);
    EXPECT_FLOAT_EQ (media (clip).posX, 0.5f) << "0.51 snaps to the centre";

    canvas.continueLayerDrag (centre + juce::Point<float> (W * 5, -H * 5), false, false);
    EXPECT_FLOAT_EQ (media (clip).posX, 2.0f);
    EXPECT_FLOAT_EQ (media (clip).posY, -1.0f);

    canvas.continueLayerDrag (centre + juce::Point<float> (W * 0.3f, 0), false, false);
    canvas.endLayerDrag();
    EXPECT_FALSE (canvas.isDraggingLayer);
    EXPECT_NEAR (media (clip).posX, 0.8f, 1e-5f);
    EXPECT_EQ (undoUnits(), before + 1);
    EXPECT_EQ (timeline.undoManager.getUndoDescription(), "Transform Media Layer");

    ASSERT_TRUE (timeline.undo());
    EXPECT_FLOAT_EQ (media (clip).posX, 0.5f) << "the whole drag undoes as one step";
}

TEST_F (LayerFixture, AltAtThePressKeepsTheWholeDragFineTuned)
{
    const auto clip = addMedia (trackOf (TrackType::Media), 0.5f, 0.5f, 0.5f, 0.5f);

    drag ({ 320, 180 }, { 100, 0 }, true);
    canvas.continueLayerDrag ({ 420, 180 }, false, false); // Alt released
    EXPECT_TRUE (canvas.fineTune);
    EXPECT_NEAR (media (clip).scaleX, 0.5f + 100 * 0.18f / W, 1e-5f);
    EXPECT_NEAR (media (clip).scaleY, media (clip).scaleX, 1e-6f);
    EXPECT_FLOAT_EQ (media (clip).posX, 0.5f) << "fine-tuning the body scales about the centre";

    // The overlay shows the fine-tune accent on its handles (the Top handle's square).
    juce::Image image (juce::Image::ARGB, (int) W, (int) H, true);
    {
        juce::Graphics g (image);
        canvas.drawLayerTransformOverlay (g, { 0, 0, W, H });
    }
    const auto layerRect = canvas.getActiveLayerSelection ({ 0, 0, W, H }).screenRect;
    EXPECT_EQ (image.getPixelAt ((int) layerRect.getCentreX(), (int) layerRect.getY() + 3), juce::Colour (0xFF38BDF8));

    canvas.endLayerDrag();
    EXPECT_FALSE (canvas.fineTune);
}

TEST_F (LayerFixture, HandlesResizeInFivePercentStepsAndKeepTheAspectAtCorners)
{
    const auto clip = addMedia (trackOf (TrackType::Media), 0.5f, 0.5f, 0.5f, 0.5f);
    // The layer is (160, 90) .. (480, 270).

    drag ({ 480, 180 }, { 0.12f * W, 0 });
    EXPECT_NEAR (media (clip).scaleX, 0.6f, 1e-5f) << "0.62 snaps to 0.6";
    EXPECT_NEAR (media (clip).scaleY, 0.5f, 1e-5f);
    EXPECT_NEAR (media (clip).posX, (160 + 192) / W, 1e-5f) << "the left edge stays";
    canvas.endLayerDrag();

    // TopLeft keeps the aspect of the fractions...
    timeline.setMediaClipTransform (clip, 0.5f, 0.5f, 0.5f, 0.5f, true);
    drag ({ 160, 90 }, { -64, -10 });
    EXPECT_NEAR (media (clip).scaleX, 0.6f, 1e-5f);
    EXPECT_NEAR (media (clip).scaleY, 0.6f, 1e-5f);
    EXPECT_NEAR (media (clip).posX, 0.45f, 1e-5f);
    EXPECT_NEAR (media (clip).posY, 0.45f, 1e-5f);
    canvas.endLayerDrag();

    // ... unless Shift is held: then the height snaps to 5 % on its own.
    timeline.setMediaClipTransform (clip, 0.5f, 0.5f, 0.5f, 0.5f, true);
    drag ({ 160, 90 }, { -64, -10 }, false, true);
    EXPECT_NEAR (media (clip).scaleX, 0.6f, 1e-5f);
    EXPECT_NEAR (media (clip).scaleY, 0.55f, 1e-5f);
    canvas.endLayerDrag();
}

TEST_F (LayerFixture, AHandlePastTheOppositeEdgeStopsShortAndSizesNeverGoBelowTheMinimum)
{
    const auto clip = addMedia (trackOf (TrackType::Media), 0.5f, 0.5f, 0.5f, 0.5f);

    for (const bool fine : { false, true })
    {
        timeline.setMediaClipTransform (clip, 0.5f, 0.5f, 0.5f, 0.5f, true);
        drag ({ 480, 180 }, { -1000 / (fine ? 0.18f : 1.0f), 0 }, fine);
        EXPECT_NEAR (media (clip).scaleX, 0.05f, 1e-5f) << fine;
        EXPECT_GE (media (clip).scaleX * W, 20.0f) << "the edge stays at least 20 px from the other";
        canvas.endLayerDrag();

        // The bottom edge dragged above the top one.
        timeline.setMediaClipTransform (clip, 0.5f, 0.5f, 0.5f, 0.5f, true);
        drag ({ 320, 270 }, { 0, -1000 / (fine ? 0.18f : 1.0f) }, fine);
        EXPECT_NEAR (media (clip).scaleY, fine ? 20 / H : 0.05f, 1e-5f) << fine;
        EXPECT_NEAR (media (clip).posY, (90 + media (clip).scaleY * H / 2) / H, 1e-4f) << "the top edge stays";
        canvas.endLayerDrag();
    }

    // The pure drag step keeps its results within the limits for wild input.
    const kst::LayerDragStart start { 0.5f, 0.5f, 1.0f, 1.0f, { 0, 0, W, H } };
    for (const auto handle : { LayerHandle::Body, LayerHandle::TopLeft, LayerHandle::Bottom, LayerHandle::Right })
        for (const float d : { -1.0e6f, 1.0e6f })
            for (const bool fine : { false, true })
            {
                const auto t = kst::computeLayerDrag (handle, start, { d, d }, W, H, fine, false);
                EXPECT_TRUE (t.width >= 0.05f && t.width <= 4.0f && t.height >= 0.05f && t.height <= 4.0f);
                EXPECT_TRUE (t.centreX >= -1.0f && t.centreX <= 2.0f && t.centreY >= -1.0f && t.centreY <= 2.0f);
            }
}

TEST_F (LayerFixture, DoubleClicksResetScenesTextAndLogo)
{
    // A scene layer: centre and full size, with an undo step.
    timeline.selectedTrack = trackOf (TrackType::Scene);
    const auto scene = timeline.findActiveSceneClip (1.0, -1);
    ASSERT_GE (scene, 0);
    timeline.setSceneClipTransform (scene, 0.2f, 0.3f, 0.4f, 0.4f, true);
    const auto before = undoUnits();
    ASSERT_TRUE (canvas.resetLayerAt ({ 128, 108 }));
    const auto& clip = timeline.sceneClips[(size_t) scene];
    EXPECT_FLOAT_EQ (clip.posX, 0.5f);
    EXPECT_FLOAT_EQ (clip.scaleY, 1.0f);
    EXPECT_EQ (undoUnits(), before + 1);
    EXPECT_EQ (timeline.undoManager.getUndoDescription(), "Transform Scene Layer");

    // The text box of a Lyric track.
    timeline.selectedTrack = trackOf (TrackType::Lyric);
    ASSERT_TRUE (canvas.resetLayerAt ({ 320, 310 }));
    EXPECT_NEAR (get ("overlay_text_pos_y"), 0.5f, 0.006f);
    EXPECT_NEAR (get ("overlay_text_scale"), 1.0f / 0.65f, 0.006f);

    // The logo box of a Logo track.
    timeline.selectedTrack = timeline.addTrack (TrackType::Logo, "L1", "overlay_logo_opacity");
    ASSERT_TRUE (canvas.resetLayerAt ({ 550, 58 }));
    EXPECT_NEAR (get ("overlay_logo_pos_x"), 0.5f, 0.006f);
    EXPECT_NEAR (get ("overlay_logo_pos_y"), 0.5f, 0.006f);
    EXPECT_FLOAT_EQ (get ("overlay_logo_scale"), 2.5f);
}

TEST_F (LayerFixture, ASelectedLyricTrackMakesTheTextBoxActiveAnywhere)
{
    timeline.playheadSeconds = 20.0; // no lyric, no scene, no media here
    timeline.selectedTrack = trackOf (TrackType::Lyric);

    const auto active = canvas.getActiveLayerSelection ({ 0, 0, W, H });
    EXPECT_EQ (active.kind, LayerKind::TextOverlay);
    EXPECT_EQ (active.label, "T1: Title / Lyrics");

    const auto yBefore = get ("overlay_text_pos_y");
    drag ({ 10, 10 }, { 0, -36 }); // far from the box: the press still drags it
    EXPECT_NEAR (get ("overlay_text_pos_y"), yBefore - 0.1f, 0.006f);
    canvas.endLayerDrag();
}

TEST_F (LayerFixture, TheLaterOfTwoOverlappingClipsIsPickedAndMutedTracksAreSkipped)
{
    const auto m1 = trackOf (TrackType::Media);
    const auto first = addMedia (m1, 0.3f, 0.3f, 0.4f, 0.4f, "a.mp4");
    const auto second = addMedia (m1, 0.35f, 0.35f, 0.4f, 0.4f, "b.mp4");
    timeline.selectedTrack = trackOf (TrackType::Lyric); // the text box is active, far below

    const juce::Point<float> overlap (210, 115);
    auto picked = canvas.hitTestLayer (overlap, { 0, 0, W, H });
    EXPECT_EQ (picked.kind, LayerKind::MediaClip);
    EXPECT_EQ (picked.clipIndex, second);
    EXPECT_EQ (picked.label, "M1: b.mp4");

    // The later clip on a muted track no longer counts.
    const auto m2 = timeline.addTrack (TrackType::Media, "M2", "track_opacity");
    timeline.mediaClips[(size_t) second].track = m2;
    timeline.setTrackMuted (m2, true);
    picked = canvas.hitTestLayer (overlap, { 0, 0, W, H });
    EXPECT_EQ (picked.clipIndex, first);

    // A press on it selects its track and starts a drag of it.
    ASSERT_TRUE (canvas.beginLayerDrag (overlap, false));
    EXPECT_EQ (timeline.selectedTrack, m1);
    EXPECT_EQ (canvas.dragLayer.clipIndex, first);
    EXPECT_EQ (canvas.dragHandle, LayerHandle::Body);
    canvas.endLayerDrag();
}

TEST_F (LayerFixture, APressWithNoLayerStartsNothing)
{
    timeline.playheadSeconds = 100.0;
    timeline.selectedTrack = trackOf (TrackType::Audio);
    ASSERT_EQ (canvas.getActiveLayerSelection ({ 0, 0, W, H }).kind, LayerKind::None);

    EXPECT_FALSE (canvas.beginLayerDrag ({ 100, 100 }, false));
    EXPECT_FALSE (canvas.isDraggingLayer);
    EXPECT_EQ (timeline.selectedTrack, trackOf (TrackType::Audio));

    // Drag steps and a release without a drag change nothing.
    const auto before = undoUnits();
    canvas.continueLayerDrag ({ 300, 300 }, false, false);
    canvas.endLayerDrag();
    EXPECT_EQ (undoUnits(), before);
}

TEST_F (LayerFixture, ADragKeepsItsLayerWhenTheSelectionChangesAndEndsWhenTheClipGoes)
{
    const auto clip = addMedia (trackOf (TrackType::Media), 0.5f, 0.5f, 1.0f, 1.0f);
    drag ({ 320, 180 }, { 64, 0 });
    timeline.selectedTrack = trackOf (TrackType::Lyric);
    EXPECT_EQ (canvas.getActiveLayerSelection ({ 0, 0, W, H }).kind, LayerKind::MediaClip);

    timeline.mediaClips.erase (timeline.mediaClips.begin() + clip);
    EXPECT_EQ (canvas.getActiveLayerSelection ({ 0, 0, W, H }).kind, LayerKind::TextOverlay);
    const auto before = undoUnits();
    canvas.continueLayerDrag ({ 400, 180 }, false, false); // the model ignores the gone clip
    canvas.endLayerDrag();
    EXPECT_EQ (undoUnits(), before) << "no step for a layer that was not dragged";
    EXPECT_FALSE (canvas.isDraggingLayer);
}
