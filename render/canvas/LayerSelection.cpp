/*
 * Converts canvas layers between view fractions and pixels and works out what a mouse drag does to
 * them. A layer's fractions become a pixel rectangle, the hit test picks a handle on it, and the
 * drag step turns that handle and the mouse offset back into fractions. Each drag step starts from
 * the values held at the press, not from the previous step, so snapping and clamping do not build
 * up. No state is kept between calls.
 */
#include "render/canvas/LayerSelection.h"

#include <optional>

namespace kst
{

namespace
{
    constexpr float handleGrabRadius = 11.0f;  // px around a corner or edge midpoint
    constexpr float minEdgeGap = 20.0f;        // px an edge stays from the opposite one
    constexpr float snapStep = 0.05f;          // handles size in 5 % steps of the view
    constexpr float centreSnap = 0.018f;       // a centre this close to 0.5 snaps to it

    bool isLeftHandle (LayerHandle h)   { return h == LayerHandle::TopLeft || h == LayerHandle::Left || h == LayerHandle::BottomLeft; }
    bool isRightHandle (LayerHandle h)  { return h == LayerHandle::TopRight || h == LayerHandle::Right || h == LayerHandle::BottomRight; }
    bool isTopHandle (LayerHandle h)    { return h == LayerHandle::TopLeft || h == LayerHandle::Top || h == LayerHandle::TopRight; }
    bool isBottomHandle (LayerHandle h) { return h == LayerHandle::BottomLeft || h == LayerHandle::Bottom || h == LayerHandle::BottomRight; }

    bool isCornerHandle (LayerHandle h)
    {
        return h == LayerHandle::TopLeft || h == LayerHandle::TopRight
            || h == LayerHandle::BottomLeft || h == LayerHandle::BottomRight;
    }

    float clampSize (float v)     { return juce::jlimit (minLayerSize, maxLayerSize, v); }
    float clampPosition (float v) { return juce::jlimit (minLayerPosition, maxLayerPosition, v); }

    // Rounds to the nearest step: 0.437 / 0.05 = 8.74, rounds to 9, gives 0.45. Fractions below
    // about 0.025 give 0, so callers apply the size limit afterwards.
    float snapToStep (float fraction) { return std::round (fraction / snapStep) * snapStep; }
}

juce::Rectangle<float> getLayerScreenRect (float centreX, float centreY, float width, float height,
                                           juce::Rectangle<float> view)
{
    // The size is clamped before the half-size is subtracted, so a limited layer stays centred on
    // its position.
    const auto rw = view.getWidth() * clampSize (width);
    const auto rh = view.getHeight() * clampSize (height);
    return { view.getX() + clampPosition (centreX) * view.getWidth() - rw * 0.5f,
             view.getY() + clampPosition (centreY) * view.getHeight() - rh * 0.5f, rw, rh };
}

void updateLayerScreenRect (LayerSelection& selection, juce::Rectangle<float> view)
{
    selection.screenRect = getLayerScreenRect (selection.centreX, selection.centreY,
                                               selection.width, selection.height, view);
}

LayerHandle hitTestLayerHandle (juce::Point<float> p, juce::Rectangle<float> rect)
{
    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    const std::pair<juce::Point<float>, LayerHandle> points[] = {
        { { x, y }, LayerHandle::TopLeft },
        { { x + w, y }, LayerHandle::TopRight },
        { { x, y + h }, LayerHandle::BottomLeft },
        { { x + w, y + h }, LayerHandle::BottomRight },
        { { x + w / 2, y }, LayerHandle::Top },
        { { x + w / 2, y + h }, LayerHandle::Bottom },
        { { x, y + h / 2 }, LayerHandle::Left },
        { { x + w, y + h / 2 }, LayerHandle::Right },
    };

    // Grab circles reach outside the rectangle, so they are tested before the body. On a 15 px
    // square layer the corner circles cover the whole inside, and Body is not returned.
    for (const auto& [point, handle] : points)
        if (point.getDistanceFrom (p) <= handleGrabRadius)
            return handle;

    return rect.contains (p) ? LayerHandle::Body : LayerHandle::None;
}

LayerTransform computeLayerDrag (LayerHandle handle, const LayerDragStart& start, juce::Point<float> delta,
                                 float viewWidth, float viewHeight, bool fineTune, bool shiftHeld)
{
    const auto W = std::max (viewWidth, 1.0f);
    const auto H = std::max (viewHeight, 1.0f);
    const auto dx = delta.x, dy = delta.y;
    const auto w0 = start.width, h0 = start.height;

    LayerTransform out { start.centreX, start.centreY, w0, h0 };

    if (handle == LayerHandle::Body || handle == LayerHandle::None)
    {
        if (fineTune)
        {
            // Screen y grows downwards, hence the minus. With W = 1000 and a 0.4 x 0.2 start,
            // moving 30 right and 20 up gives width 0.45 and height 0.225.
            out.width = clampSize (w0 + (dx - dy) / W);
            out.height = clampSize (out.width * (w0 > 0.001f ? h0 / w0 : 1.0f));
            return out;
        }

        auto snapCentre = [] (float c) { return std::abs (c - 0.5f) <= centreSnap ? 0.5f : c; };
        out.centreX = clampPosition (snapCentre (start.centreX + dx / W));
        out.centreY = clampPosition (snapCentre (start.centreY + dy / H));
        return out;
    }

    auto left = start.rect.getX(), top = start.rect.getY();
    const auto rw = start.rect.getWidth(), rh = start.rect.getHeight();
    auto right = left + rw, bottom = top + rh;

    // A handle moves at most one edge per axis, so the gap is measured from an edge that is still
    // where the drag started.
    if (isLeftHandle (handle))   left = std::min (left + dx, right - minEdgeGap);
    if (isRightHandle (handle))  right = std::max (right + dx, left + minEdgeGap);
    if (isTopHandle (handle))    top = std::min (top + dy, bottom - minEdgeGap);
    if (isBottomHandle (handle)) bottom = std::max (bottom + dy, top + minEdgeGap);

    // Stays empty when the height needs no correction: for side handles, and for fine-tuned edges
    // that simply follow the mouse.
    std::optional<float> newHeight;

    if (fineTune)
    {
        // Pixel aspect: a 400 x 200 start dragged to 500 wide becomes 250 high. The rh test avoids
        // dividing by a vanishing height.
        if (isCornerHandle (handle) && ! shiftHeld && rh > 1.0f)
            newHeight = std::max ((right - left) / std::max (rw / rh, 0.1f), minEdgeGap);
    }
    else
    {
        if (isLeftHandle (handle) || isRightHandle (handle))
        {
            // The width is snapped and limited first, then the dragged edge is placed from the
            // fixed one, which therefore does not shift.
            const auto g = clampSize (snapToStep ((right - left) / W)) * W;
            if (isLeftHandle (handle))
                left = right - g;
            else
                right = left + g;
        }

        std::optional<float> f;
        // Uses the width already snapped above, so the height follows the aspect and need not land
        // on a 5 % step. Corners with Shift held take the next branch and step the height by
        // itself.
        if (isCornerHandle (handle) && ! shiftHeld && w0 > 0.001f)
            f = (right - left) / W * h0 / w0;
        else if (isTopHandle (handle) || isBottomHandle (handle))
            f = snapToStep ((bottom - top) / H);

        if (f.has_value())
            newHeight = *f < minLayerSize ? minLayerSize * H : std::min (*f, maxLayerSize) * H;
    }

    if (newHeight.has_value())
    {
        // Side handles never set a new height, so the else branch serves bottom handles only; the
        // edge opposite the mouse stays fixed.
        if (isTopHandle (handle))
            top = bottom - *newHeight;
        else
            bottom = top + *newHeight;
    }

    // Edges are divided by the view size without subtracting an origin, so start.rect must be
    // measured from the view's top-left corner.
    out.centreX = clampPosition (((right - left) / 2 + left) / W);
    out.centreY = clampPosition (((bottom - top) / 2 + top) / H);
    out.width = clampSize ((right - left) / W);
    out.height = clampSize ((bottom - top) / H);
    return out;
}

juce::String getLayerOverlayLabel (const LayerSelection& sel, bool fineTune)
{
    auto label = "[" + sel.label + "] "
               + juce::String (juce::roundToInt ((float) sel.sourceWidth * sel.width)) + "x"
               + juce::String (juce::roundToInt ((float) sel.sourceHeight * sel.height))
               + " (" + juce::String (sel.width * 100.0f, 1) + "% x " + juce::String (sel.height * 100.0f, 1) + "%)";

    if (fineTune)
        return "[ALT FINE-TUNE SIZE] " + label;

    return label + " [SNAP 5%]  |  Drag: Move  |  Handles: Resize (5% Snap)  |  Alt+Left-Click: Fine-Tune";
}

juce::Rectangle<float> getLayerLabelBox (juce::Rectangle<float> layerRect, juce::Rectangle<float> view, float maxWidth,
                                         float topKeptClear)
{
    const auto x = layerRect.getX(), y = layerRect.getY();
    const auto vx = view.getX(), vy = view.getY() + std::max (0.0f, topKeptClear), vw = view.getWidth();

    const auto lw = std::min (vw - 16.0f, maxWidth);
    // A layer starting left of the view gets its label 6 px inside the view. Otherwise the label
    // is pulled back to end 6 px before the right edge: in a 1000 px view, a 400 px label for a
    // layer at 700 starts at 594.
    const auto bx = (vx + 6.0f > x + 7.0f) ? vx + 6.0f : std::min (vx + vw - lw - 6.0f, x + 7.0f);
    // With the clear top at 0, a layer at y = 40 gets its label above, at 19; one at 10 gets it
    // inside, at 17; one at -50 gets it at 6.
    const auto by = (y + 1.0f > vy + 26.0f) ? y - 21.0f : std::max (y + 7.0f, vy + 6.0f);
    return { bx, by, std::max (lw, 0.0f), 18.0f };
}

} // namespace kst
