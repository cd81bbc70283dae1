#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kst
{

/** What a canvas layer is. */
enum class LayerKind : int
{
    None = 0,
    MediaClip,
    SceneClip,
    TextOverlay,
    LogoOverlay
};

/** The parts of a layer's rectangle the mouse can grab. */
enum class LayerHandle : int
{
    None = 0,
    Body,
    TopLeft,
    Top,
    TopRight,
    Left,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};

/** One layer of the canvas that the user can move and resize: a media or scene clip (its
    transform lives in the timeline), or the title/lyric box or the logo (their boxes live in
    the overlay parameters). A plain value; built and read on the message thread and on the
    canvas's painting thread.
*/
struct LayerSelection
{
    LayerKind kind = LayerKind::None;
    int clipIndex = -1;          // index into mediaClips or sceneClips; -1 for the overlays
    int trackIndex = -1;         // the layer's track
    juce::String label;          // caption in the overlay and the menu
    float centreX = 0.5f;        // centre, fractions of the view
    float centreY = 0.5f;
    float width = 1.0f;          // size, fractions of the view
    float height = 1.0f;
    int sourceWidth = 1920;      // pixel size of the layer's source
    int sourceHeight = 1080;
    juce::Rectangle<float> screenRect; // the layer in the view, in pixels
};

/** Layer geometry limits: positions are clamped to -1..2 and sizes to 0.05..4 of the view
    wherever a layer is drawn or written. */
static constexpr float minLayerPosition = -1.0f;
static constexpr float maxLayerPosition = 2.0f;
static constexpr float minLayerSize = 0.05f;
static constexpr float maxLayerSize = 4.0f;

/** The rectangle of a layer with centre (cx, cy) and size (w, h) in `view`, the centre clamped
    to -1..2 and the sizes to 0.05..4: the rectangle the compositor draws scene layers into. */
juce::Rectangle<float> getLayerScreenRect (float centreX, float centreY, float width, float height,
                                           juce::Rectangle<float> view);

/** Sets selection.screenRect from its centre and size in `view`. */
void updateLayerScreenRect (LayerSelection& selection, juce::Rectangle<float> view);

/** The handle of `rect` under `p`: the first corner or edge midpoint within 11 px (corners
    first: TopLeft, TopRight, BottomLeft, BottomRight, then Top, Bottom, Left, Right), else Body
    inside the rectangle, else None. */
LayerHandle hitTestLayerHandle (juce::Point<float> p, juce::Rectangle<float> rect);

/** Where a layer drag started. */
struct LayerDragStart
{
    float centreX = 0.5f, centreY = 0.5f;
    float width = 1.0f, height = 1.0f;
    juce::Rectangle<float> rect;   // the layer in pixels
};

/** A new layer transform, fractions of the view. */
struct LayerTransform
{
    float centreX = 0.5f, centreY = 0.5f;
    float width = 1.0f, height = 1.0f;
};

/** One step of a layer drag: the transform for handle `handle` after the mouse moved by `delta`
    pixels since the press (already scaled by 0.18 while fine-tuning), in a view of viewWidth x
    viewHeight pixels (each at least 1).
      - Body, fine-tuning: scales about the centre (right/up grows it), aspect kept.
      - Body: moves; a centre within 0.018 of 0.5 snaps to 0.5; clamped to -1..2.
      - Handles: edges move, never closer than 20 px to the opposite edge; without fine-tuning
        the width steps in 5 % of the view and corners keep the start aspect unless Shift is held
        (top and bottom handles step the height in 5 %); fine-tuned corners keep the pixel aspect
        unless Shift is held.
    Every result is within the position and size limits. Pure. */
LayerTransform computeLayerDrag (LayerHandle handle, const LayerDragStart& start, juce::Point<float> delta,
                                 float viewWidth, float viewHeight, bool fineTune, bool shiftHeld);

/** The caption of the transform overlay: "[label] WxH (w% x h%)" with the fine-tune prefix or the
    snap help appended. */
juce::String getLayerOverlayLabel (const LayerSelection& selection, bool fineTune);

/** The label box of the transform overlay for a layer rectangle in the view: above the layer when
    there is room, else inside its top; at most maxWidth wide, 18 high. The top `topKeptClear`
    pixels of the view (the HUD line's) are never covered. */
juce::Rectangle<float> getLayerLabelBox (juce::Rectangle<float> layerRect, juce::Rectangle<float> view,
                                         float maxWidth, float topKeptClear = 0.0f);

} // namespace kst
