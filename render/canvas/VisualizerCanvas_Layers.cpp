// Layer selection and transform on the canvas: which layer is active, hit tests, mouse drags
// that move and resize it, where a transform is written, and the transform overlay.

#include "render/canvas/VisualizerCanvas.h"

#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    constexpr float fineTuneFactor = 0.18f;   // Alt drags move at this fraction of the mouse
    constexpr float layerHitMargin = 8.0f;    // px around a media clip that still picks it
    // These factors work in both directions: makeOverlaySelection multiplies the scale parameter
    // by them to get a box, and applyLayerTransform divides a box width by them to get the scale
    // back. A text scale of 1.2 gives a width of 0.78, and 0.78 / 0.65 is 1.2 again. Using a
    // different factor on one side would make the layer change size during a drag.
    constexpr float textBoxWidthPerScale = 0.65f;
    constexpr float textBoxHeightPerScale = 0.14f;
    constexpr float logoBoxPerScale = 0.22f;

    const juce::Colour fineTuneAccent (0xFF38BDF8);
    const juce::Colour normalAccent (0xFFE15A3E);
    const juce::Colour handleBackground (0xFF111114);

    // Alt matters for the body alone, where the cursor tells a fine move from a normal one.
    juce::MouseCursor::StandardCursorType cursorFor (LayerHandle handle, bool altHeld)
    {
        switch (handle)
        {
            case LayerHandle::Body:        return altHeld ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                                          : juce::MouseCursor::DraggingHandCursor;
            case LayerHandle::TopLeft:     return juce::MouseCursor::TopLeftCornerResizeCursor;
            case LayerHandle::TopRight:    return juce::MouseCursor::TopRightCornerResizeCursor;
            case LayerHandle::BottomLeft:  return juce::MouseCursor::BottomLeftCornerResizeCursor;
            case LayerHandle::BottomRight: return juce::MouseCursor::BottomRightCornerResizeCursor;
            case LayerHandle::Top:
            case LayerHandle::Bottom:      return juce::MouseCursor::UpDownResizeCursor;
            case LayerHandle::Left:
            case LayerHandle::Right:       return juce::MouseCursor::LeftRightResizeCursor;
            case LayerHandle::None:        break;
        }
        return juce::MouseCursor::NormalCursor;
    }

    /** The fields every clip-backed layer takes from its clip (scene and media clips share them). */
    template <typename Clip>
    void fillClipSelection (LayerSelection& sel, LayerKind kind, int clip, const Clip& c, const TimelineModel& timeline)
    {
        sel.kind = kind;
        sel.clipIndex = clip;
        sel.trackIndex = c.track;
        sel.label = timeline.getTrackShortLabel (c.track) + ": " + c.name;
        // Position is the centre of the layer and scale its size, both as fractions of the view:
        // centre 0.5, 0.5 with size 1, 1 is what the full-screen preset writes.
        sel.centreX = c.posX;
        sel.centreY = c.posY;
        sel.width = c.scaleX;
        sel.height = c.scaleY;
    }
}

//==============================================================================
LayerSelection VisualizerCanvas::makeMediaClipSelection (int clip, juce::Rectangle<float> view) const
{
    const auto& timeline = processor.timeline;
    LayerSelection sel;
    // A stale or negative index gives an empty selection. refreshDragLayer relies on this to
    // notice that the dragged clip no longer exists.
    if (! juce::isPositiveAndBelow (clip, (int) timeline.mediaClips.size()))
        return sel;

    const auto& c = timeline.mediaClips[(size_t) clip];
    fillClipSelection (sel, LayerKind::MediaClip, clip, c, timeline);
    // A clip whose video size is not known counts as 1920 x 1080, so the aspect fit in the menu
    // has a usable ratio.
    sel.sourceWidth = c.videoWidth > 0 ? c.videoWidth : 1920;
    sel.sourceHeight = c.videoHeight > 0 ? c.videoHeight : 1080;
    updateLayerScreenRect (sel, view);
    return sel;
}

LayerSelection VisualizerCanvas::makeSceneClipSelection (int clip, juce::Rectangle<float> view) const
{
    const auto& timeline = processor.timeline;
    LayerSelection sel;
    if (! juce::isPositiveAndBelow (clip, (int) timeline.sceneClips.size()))
        return sel;

    fillClipSelection (sel, LayerKind::SceneClip, clip, timeline.sceneClips[(size_t) clip], timeline);
    updateLayerScreenRect (sel, view);
    return sel;
}

LayerSelection VisualizerCanvas::makeOverlaySelection (LayerKind kind, int track, juce::Rectangle<float> view) const
{
    // Overlays have no clip: their place and size come from parameters, and the track serves for
    // the label and for selecting it. Any kind other than TextOverlay is treated as the logo, so
    // callers must pass one of the two overlay kinds.
    LayerSelection sel;
    sel.kind = kind;
    sel.trackIndex = track;

    if (kind == LayerKind::TextOverlay)
    {
        const auto scale = param ("overlay_text_scale");
        sel.label = processor.timeline.getTrackShortLabel (track) + ": Title / Lyrics";
        sel.centreX = 0.5f;
        sel.centreY = param ("overlay_text_pos_y");
        // At scale 1 the box covers 0.65 of the view's width and 0.14 of its height. The limits
        // bound the box and not the parameter: a scale of 3 would give a width of 1.95 and is held
        // at 1.8.
        sel.width = juce::jlimit (0.15f, 1.8f, scale * textBoxWidthPerScale);
        sel.height = juce::jlimit (0.06f, 0.8f, scale * textBoxHeightPerScale);
    }
    else
    {
        const auto scale = param ("overlay_logo_scale");
        sel.label = processor.timeline.getTrackShortLabel (track) + ": Logo Overlay";
        sel.centreX = param ("overlay_logo_pos_x");
        sel.centreY = param ("overlay_logo_pos_y");
        // Width and height are fractions of different lengths, so the height is multiplied by the
        // view's aspect ratio. In a 1600 x 900 view at scale 1, the width 0.22 is 352 px, and the
        // height 1600 / 900 * 0.22 = 0.391 is 352 px as well.
        sel.width = juce::jlimit (0.05f, 1.5f, scale * logoBoxPerScale);
        // Square in pixels.
        sel.height = juce::jlimit (0.05f, 1.5f, view.getWidth() / std::max (view.getHeight(), 1.0f) * scale * logoBoxPerScale);
    }

    updateLayerScreenRect (sel, view);
    return sel;
}

LayerSelection VisualizerCanvas::refreshDragLayer (juce::Rectangle<float> view) const
{
    // Rebuilds the dragged layer from the timeline or the parameters, so its position and size are
    // those that the drag has written so far, while dragLayer still holds the values from the
    // press.
    LayerSelection fresh;

    switch (dragLayer.kind)
    {
        case LayerKind::MediaClip:   fresh = makeMediaClipSelection (dragLayer.clipIndex, view); break;
        case LayerKind::SceneClip:   fresh = makeSceneClipSelection (dragLayer.clipIndex, view); break;
        case LayerKind::TextOverlay:
        case LayerKind::LogoOverlay: fresh = makeOverlaySelection (dragLayer.kind, dragLayer.trackIndex, view); break;
        case LayerKind::None:        break;
    }

    if (fresh.kind == LayerKind::None)
        return fresh; // the dragged clip is gone

    // Kind, indices and label stay those of the drag.
    fresh.kind = dragLayer.kind;
    fresh.clipIndex = dragLayer.clipIndex;
    fresh.trackIndex = dragLayer.trackIndex;
    fresh.label = dragLayer.label;
    return fresh;
}

LayerSelection VisualizerCanvas::getActiveLayerSelection (juce::Rectangle<float> view) const
{
    // Picks the layer that the handles, the overlay and the menu work on. A running drag comes
    // first, then what the selected track offers, then a media clip at the playhead on whichever
    // track, then a scene clip. An empty selection means that none of these was found.
    const auto& timeline = processor.timeline;
    const auto playhead = timeline.playheadSeconds.load();

    // During a drag the dragged layer stays active while its clip exists.
    if (isDraggingLayer && dragLayer.kind != LayerKind::None)
    {
        auto fresh = refreshDragLayer (view);
        if (fresh.kind != LayerKind::None)
            return fresh;
    }

    if (timeline.isValidTrackIndex (timeline.selectedTrack))
    {
        const auto track = timeline.selectedTrack;

        switch (timeline.tracks[(size_t) track].type)
        {
            case TrackType::Media:
            {
                // The selected track is asked first; without a clip of its own at the playhead, a
                // media clip of another track may stand in before the general fallback below is
                // reached.
                auto clip = timeline.findMediaClipAt (playhead, track);
                if (clip < 0)
                    clip = timeline.findMediaClipAt (playhead, -1);
                if (clip >= 0)
                    return makeMediaClipSelection (clip, view);
                break;
            }
            // Overlay tracks are active whenever they are selected, wherever the playhead is.
            case TrackType::Logo:  return makeOverlaySelection (LayerKind::LogoOverlay, track, view);
            case TrackType::Lyric: return makeOverlaySelection (LayerKind::TextOverlay, track, view);
            case TrackType::Scene:
            {
                const auto clip = timeline.findActiveSceneClip (playhead, track);
                if (clip >= 0)
                    return makeSceneClipSelection (clip, view);
                break;
            }
            // These tracks have nothing to place on the canvas, so the search goes on with the
            // clips at the playhead.
            case TrackType::Audio:
            case TrackType::FX:
            default:
                break;
        }
    }

    // Media is asked before scenes, so a media clip at the playhead takes the handles from a scene
    // clip at the same time.
    if (const auto media = timeline.findMediaClipAt (playhead, -1); media >= 0)
        return makeMediaClipSelection (media, view);

    if (const auto sceneClip = timeline.findActiveSceneClip (playhead, -1); sceneClip >= 0)
        return makeSceneClipSelection (sceneClip, view);

    return {};
}

LayerSelection VisualizerCanvas::hitTestLayer (juce::Point<float> p, juce::Rectangle<float> view) const
{
    // The active layer is tested first, so its handles stay within reach where another clip covers
    // them.
    const auto active = getActiveLayerSelection (view);
    if (active.kind != LayerKind::None && hitTestLayerHandle (p, active.screenRect) != LayerHandle::None)
        return active;

    const auto& timeline = processor.timeline;
    const auto playhead = timeline.playheadSeconds.load();

    // The search runs from the end of the list, so of several clips under the point the last one
    // wins. Scene clips and overlays are not searched here; they can be picked just by being the
    // active layer.
    for (int i = (int) timeline.mediaClips.size(); --i >= 0;)
    {
        const auto& clip = timeline.mediaClips[(size_t) i];
        if (timeline.isValidTrackIndex (clip.track) && timeline.tracks[(size_t) clip.track].muted)
            continue;
        // Both ends count as inside: a clip that starts at 2 s and lasts 3 s can be picked at 2.0
        // and at 5.0.
        if (playhead < clip.timelineStart || playhead > clip.timelineStart + clip.duration)
            continue;

        auto sel = makeMediaClipSelection (i, view);
        if (sel.screenRect.expanded (layerHitMargin).contains (p))
            return sel;
    }

    // Nothing else under the point: a press anywhere drags the active layer.
    return active;
}

//==============================================================================
void VisualizerCanvas::applyLayerTransform (const LayerSelection& sel, float cx, float cy, float w, float h, bool commit)
{
    // Writes a transform to the place where the layer keeps it. Clips go through the timeline,
    // which is also given the commit flag; overlays are written to their parameters at once, with
    // or without commit.
    auto& params = processor.parameters;

    switch (sel.kind)
    {
        case LayerKind::MediaClip:
            if (sel.clipIndex >= 0)
                processor.timeline.setMediaClipTransform (sel.clipIndex, cx, cy, w, h, commit);
            break;
        case LayerKind::SceneClip:
            if (sel.clipIndex >= 0)
                processor.timeline.setSceneClipTransform (sel.clipIndex, cx, cy, w, h, commit);
            break;
        case LayerKind::LogoOverlay:
            // The height is not stored, because makeOverlaySelection derives it from the scale.
            // The limits here bound the parameter itself, so a width of 0.44 becomes a scale of 2,
            // and a width of 1 stops at 2.5.
            setParameterPlainValue (params, "overlay_logo_pos_x", juce::jlimit (0.0f, 1.0f, cx));
            setParameterPlainValue (params, "overlay_logo_pos_y", juce::jlimit (0.0f, 1.0f, cy));
            setParameterPlainValue (params, "overlay_logo_scale", juce::jlimit (0.1f, 2.5f, w / logoBoxPerScale));
            break;
        case LayerKind::TextOverlay:
            // Text keeps its vertical position and a scale taken from the width. cx and h are
            // dropped, since its box is centred at 0.5 and its height follows from the scale.
            setParameterPlainValue (params, "overlay_text_pos_y", juce::jlimit (0.05f, 0.95f, cy));
            setParameterPlainValue (params, "overlay_text_scale", juce::jlimit (0.3f, 3.0f, w / textBoxWidthPerScale));
            break;
        case LayerKind::None:
            break;
    }
}

//==============================================================================
bool VisualizerCanvas::beginLayerDrag (juce::Point<float> mouse, bool altHeld)
{
    // Starts a drag on the layer that hitTestLayer finds. Without one it returns false and leaves
    // the drag state and the selected track as they were.
    const auto view = getLocalBounds().toFloat();
    const auto sel = hitTestLayer (mouse, view);
    if (sel.kind == LayerKind::None)
        return false;

    // Selecting the layer's track makes getActiveLayerSelection look there first once the drag is
    // over.
    if (sel.trackIndex >= 0)
        processor.timeline.selectedTrack = sel.trackIndex;

    isDraggingLayer = true;
    // A drag begun with Alt stays fine to its end, even if the key is let go; otherwise fine
    // tuning follows the key during the drag.
    altAtDragStart = fineTune = altHeld;
    // A press that picked the layer without touching one of its handles, for instance in the
    // margin around a clip or on empty canvas, moves the layer as a whole.
    dragHandle = hitTestLayerHandle (mouse, sel.screenRect);
    if (dragHandle == LayerHandle::None)
        dragHandle = LayerHandle::Body;
    // The drag works from this snapshot. continueLayerDrag computes each new transform from these
    // start values and the total mouse distance, so rounding and limits of earlier steps do not
    // add up.
    dragLayer = sel;
    dragStartMouse = mouse;
    dragStartCentre = { sel.centreX, sel.centreY };
    dragStartSize = { sel.width, sel.height };
    dragStartRect = sel.screenRect;
    repaint();
    return true;
}

void VisualizerCanvas::continueLayerDrag (juce::Point<float> mouse, bool altHeld, bool shiftHeld)
{
    // Mouse drags also arrive when no layer was picked, such as after a right click, and must then
    // change nothing.
    if (! isDraggingLayer || dragLayer.kind == LayerKind::None)
        return;

    fineTune = altHeld || altAtDragStart;
    // The distance is measured from the press and not from the previous event. In fine mode, 100
    // px of mouse travel count as 18 px.
    const auto delta = (mouse - dragStartMouse) * (fineTune ? fineTuneFactor : 1.0f);

    const LayerDragStart start { dragStartCentre.x, dragStartCentre.y, dragStartSize.x, dragStartSize.y, dragStartRect };
    const auto t = computeLayerDrag (dragHandle, start, delta, (float) std::max (getWidth(), 1),
                                     (float) std::max (getHeight(), 1), fineTune, shiftHeld);

    // These steps are written without commit; endLayerDrag commits once at the end.
    applyLayerTransform (dragLayer, t.centreX, t.centreY, t.width, t.height, false);
    repaint();
}

void VisualizerCanvas::endLayerDrag()
{
    // Only the dragged layer itself is committed: when its clip vanished during the drag, no
    // other layer gets a step it was never dragged for.
    if (isDraggingLayer && dragLayer.kind != LayerKind::None)
    {
        // The layer's current values are read back and written again unchanged, this time with
        // commit, so the final step holds exactly what the last movement left.
        const auto dragged = refreshDragLayer (getLocalBounds().toFloat());
        if (dragged.kind != LayerKind::None)
            applyLayerTransform (dragged, dragged.centreX, dragged.centreY, dragged.width, dragged.height, true);
    }

    // dragLayer keeps its old contents, so isDraggingLayer must be cleared here: it is what stops
    // getActiveLayerSelection from returning the finished drag's layer.
    isDraggingLayer = altAtDragStart = fineTune = false;
    dragHandle = LayerHandle::None;
    repaint();
}

bool VisualizerCanvas::resetLayerAt (juce::Point<float> mouse)
{
    const auto sel = hitTestLayer (mouse, getLocalBounds().toFloat());
    if (sel.kind == LayerKind::None)
        return false;

    // For a clip this is the full view. For overlays applyLayerTransform turns the width 1 into a
    // scale, so text ends at 1 / 0.65 = 1.54 and the logo at its limit of 2.5.
    applyLayerTransform (sel, 0.5f, 0.5f, 1.0f, 1.0f, true);
    repaint();
    return true;
}

LayerHandle VisualizerCanvas::updateHoveredHandle (juce::Point<float> mouse)
{
    // Handles are tested on the active layer alone, the same one that drawLayerTransformOverlay
    // draws them for. A repaint is asked for just when the handle changes, not on every mouse
    // move.
    const auto active = getActiveLayerSelection (getLocalBounds().toFloat());
    const auto handle = active.kind == LayerKind::None ? LayerHandle::None : hitTestLayerHandle (mouse, active.screenRect);

    if (handle != hoveredHandle)
    {
        hoveredHandle = handle;
        repaint();
    }
    return handle;
}

//==============================================================================
void VisualizerCanvas::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void VisualizerCanvas::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    // Clearing the handle lets the next mouseMove over one see a change and set its cursor again.
    hoveredHandle = LayerHandle::None;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void VisualizerCanvas::mouseMove (const juce::MouseEvent& e)
{
    mouseOver = true;
    // The old handle must be read first, because updateHoveredHandle overwrites it.
    const auto before = hoveredHandle;
    const auto handle = updateHoveredHandle (e.position);
    if (handle != before)
        setMouseCursor (cursorFor (handle, e.mods.isAltDown()));
}

void VisualizerCanvas::mouseDown (const juce::MouseEvent& e)
{
    // Returning here leaves isDraggingLayer unset, so the drag and release events that follow a
    // right click move no layer.
    if (e.mods.isRightButtonDown())
    {
        showCanvasRightClickMenu (e);
        return;
    }

    beginLayerDrag (e.position, e.mods.isAltDown());
}

void VisualizerCanvas::mouseDrag (const juce::MouseEvent& e)
{
    continueLayerDrag (e.position, e.mods.isAltDown(), e.mods.isShiftDown());
}

void VisualizerCanvas::mouseUp (const juce::MouseEvent&)
{
    endLayerDrag();
}

void VisualizerCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    resetLayerAt (e.position);
}

//==============================================================================
void VisualizerCanvas::drawLayerHandle (juce::Graphics& g, juce::Point<float> p, LayerHandle handle, juce::Colour accent)
{
    // During a drag the grabbed handle stays enlarged, even when the mouse is no longer over it.
    const bool enlarged = isDraggingLayer ? handle == dragHandle : handle == hoveredHandle;
    const auto s = enlarged ? 10.0f : 7.5f;

    // The dark square reaches 1 px further on each side and serves as a border: 9.5 px behind a
    // normal handle of 7.5.
    g.setColour (handleBackground);
    g.fillRect (p.x - s / 2 - 1, p.y - s / 2 - 1, s + 2, s + 2);
    g.setColour (enlarged ? juce::Colours::white : accent);
    g.fillRect (p.x - s / 2, p.y - s / 2, s, s);
}

void VisualizerCanvas::drawLayerTransformOverlay (juce::Graphics& g, juce::Rectangle<float> view)
{
    const auto sel = getActiveLayerSelection (view);
    if (sel.kind == LayerKind::None)
        return;

    const auto r = sel.screenRect;
    // The coloured frame sits 1 px inside the dark one, and the limits at 0 keep a very small
    // layer from giving a negative size.
    const juce::Rectangle<float> inner (r.getX() + 1, r.getY() + 1, std::max (0.0f, r.getWidth() - 2), std::max (0.0f, r.getHeight() - 2));
    const auto centre = inner.getCentre();
    const auto accent = fineTune ? fineTuneAccent : normalAccent;

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.drawRect (r, 2.0f);
    g.setColour (accent);
    g.drawRect (inner, 1.8f);

    g.setColour (accent.withAlpha (0.75f));
    g.drawLine (centre.x - 6, centre.y, centre.x + 6, centre.y, 1.3f);
    g.drawLine (centre.x, centre.y - 6, centre.x, centre.y + 6, 1.3f);

    const auto ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    // The eight points lie on the corners and edge centres of the inner frame. Body has no square
    // of its own; the cross in the centre is decoration.
    const std::pair<juce::Point<float>, LayerHandle> handles[] = {
        { { ix, iy }, LayerHandle::TopLeft },          { { ix + iw / 2, iy }, LayerHandle::Top },
        { { ix + iw, iy }, LayerHandle::TopRight },    { { ix, iy + ih / 2 }, LayerHandle::Left },
        { { ix + iw, iy + ih / 2 }, LayerHandle::Right }, { { ix, iy + ih }, LayerHandle::BottomLeft },
        { { ix + iw / 2, iy + ih }, LayerHandle::Bottom }, { { ix + iw, iy + ih }, LayerHandle::BottomRight },
    };
    for (const auto& [point, handle] : handles)
        drawLayerHandle (g, point, handle, accent);

    const auto label = getLayerOverlayLabel (sel, fineTune);
    // Below the HUD line while it shows, so that both stay readable.
    const auto box = getLayerLabelBox (r, view, fineTune ? 350.0f : 560.0f, showHud ? hudTop + hudHeight : 0.0f);

    g.setColour (handleBackground.withAlpha (0.88f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    // The text is inset by 6 px on both sides of the label box and is shortened with an ellipsis
    // when it does not fit.
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (label, juce::Rectangle<float> (box.getX() + 6, box.getY(), std::max (box.getWidth() - 12, 0.0f), 18.0f),
                juce::Justification::centredLeft, true);
}

} // namespace kst
