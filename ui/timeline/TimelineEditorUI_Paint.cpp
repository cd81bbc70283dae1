// Painting of the timeline view's frame: the toolbar, the ruler, the scrollbar, the playhead and
// the marquee. The rows, clips and automation are in TimelineEditorUI_PaintTracks.cpp. Every
// part is skipped when it lies outside the area being repainted, so a repaint of the playhead's
// strips costs only those strips.
#include "ui/timeline/TimelineEditorUI.h"

#include "ui/timeline/TimelinePalette.h"
#include "ui/timeline/TimelineRuler.h"

namespace kst
{

using namespace timeline_palette;

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    void fillTriangle (juce::Graphics& g, float x1, float y1, float x2, float y2, float x3, float y3)
    {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        g.fillPath (p);
    }

    void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
    {
        g.drawLine (x1, y1, x2, y2, thickness);
    }
}

void TimelineEditorUI::paint (juce::Graphics& g)
{
    g.fillAll (background);

    // The background fill has already run, so a detached view still shows a plain surface.
    // Returning here keeps the parts below, which read the timeline, from running after the
    // detachment.
    if (detachedFromProcessor)
        return;

    // The toolbar's area is tested here, while the ruler, the scrollbar and the other parts make
    // the same test inside their own methods.
    if (g.clipRegionIntersects ({ 0, 0, getWidth(), 34 }))
        paintToolbar (g);

    // The calls from here on run from back to front. Clips cover their lanes, the automation curve
    // lies over the clips, and the playhead and marquee stay on top, so swapping two calls changes
    // what hides what.
    paintRuler (g);
    paintScrollbar (g);
    paintTrackRows (g);
    // The chip of the selected track, placed once: the captions of its row make way for it.
    const auto chip = getAutomationChipBounds();
    paintClips (g, chip);
    paintAutomationOverlay (g, chip);
    paintPlayhead (g);
    paintMarquee (g);
}

//==============================================================================
void TimelineEditorUI::drawToolButtonBackground (juce::Graphics& g, juce::Rectangle<int> r, ToolbarButton id, bool active)
{
    // On return the graphics context holds the colour for the icon: accent when active, bright
    // when hovered, dim otherwise. The tool icons are drawn straight after this call without
    // setting a colour, so each branch has to end with the right one.
    const auto inner = r.reduced (1).toFloat();

    // Active is tested before hover, so the current tool looks the same whether or not the mouse
    // is over it.
    if (active)
    {
        g.setColour (juce::Colour (0xff282830));
        g.fillRoundedRectangle (inner, 2.5f);
        g.setColour (accent);
        // An accent bar along the bottom edge, inset by 5 px on each side, marks the current tool.
        g.fillRoundedRectangle (inner.getX() + 5.0f, inner.getBottom() - 2.2f, inner.getWidth() - 10.0f, 2.2f, 1.0f);
        return;
    }

    if (id == hoveredToolbarButton)
    {
        g.setColour (juce::Colour (0xff23232a));
        g.fillRoundedRectangle (inner, 2.5f);
        g.setColour (bright);
        return;
    }

    g.setColour (dim);
}

// Fills a diamond 5.2 px wide and high around the given centre. It uses whatever colour is
// current, so the caller sets that first.
void TimelineEditorUI::drawKeyframeDiamond (juce::Graphics& g, float cx, float cy)
{
    juce::Path p;
    p.startNewSubPath (cx, cy - 2.6f);
    p.lineTo (cx + 2.6f, cy);
    p.lineTo (cx, cy + 2.6f);
    p.lineTo (cx - 2.6f, cy);
    p.closeSubPath();
    g.fillPath (p);
}

void TimelineEditorUI::paintToolbar (juce::Graphics& g)
{
    const int w = getWidth();

    g.setColour (toolbar);
    g.fillRect (0, 0, w, 34);
    g.setColour (toolbarLine);
    // A 1 px line centred on y = 33.5 covers exactly pixel row 33, the last row of the toolbar;
    // centred on a whole number it would blur over two rows.
    drawLine (g, 0.0f, 33.5f, (float) w, 33.5f, 1.0f);
    drawLine (g, 176.0f, 0.0f, 176.0f, 34.0f, 1.0f);

    g.setColour (juce::Colour (0xff8e8e98));
    g.setFont (fonts.get (10.0f, true));
    g.drawText ("TRACKS", juce::Rectangle<int> (10, 0, 80, 34), juce::Justification::centredLeft, false);

    // Both lambdas ask again on each call, so the drawing follows the same button bounds and hover
    // state that the rest of the view uses.
    const auto hovered = [this] (ToolbarButton b) { return hoveredToolbarButton == b; };
    const auto bounds = [this] (ToolbarButton b) { return getToolbarButtonBounds (b).toFloat(); };

    // Add track.
    {
        const auto r = bounds (ToolbarButton::AddTrack);
        const bool h = hovered (ToolbarButton::AddTrack);
        g.setColour (h ? juce::Colour (0xff32323b) : juce::Colour (0xff18181c));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (h ? accent : juce::Colour (0xff363640));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        g.setColour (h ? bright : dim);
        const auto c = r.getCentre();
        drawLine (g, c.x - 4.5f, c.y, c.x + 4.5f, c.y, 1.6f);
        drawLine (g, c.x, c.y - 4.5f, c.x, c.y + 4.5f, 1.6f);
    }

    // Go to start.
    {
        const auto r = bounds (ToolbarButton::GoToStart);
        const bool h = hovered (ToolbarButton::GoToStart);

        if (h)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (r, 3.0f);
        }

        g.setColour (h ? bright : dim);
        const auto c = r.getCentre();
        // A vertical bar with a triangle whose tip points left towards it.
        drawLine (g, c.x - 4.5f, c.y - 4.5f, c.x - 4.5f, c.y + 4.5f, 1.6f);
        fillTriangle (g, c.x - 3.0f, c.y, c.x + 4.5f, c.y - 4.5f, c.x + 4.5f, c.y + 4.5f);
    }

    // Play / pause.
    {
        const auto r = bounds (ToolbarButton::PlayPause);
        const bool h = hovered (ToolbarButton::PlayPause);
        const auto c = r.getCentre();

        // While playing, the button shows two pause bars on a tinted ground and ignores hover;
        // only the stopped state has a hover look.
        if (timeline.playing.load())
        {
            g.setColour (accent.withAlpha (0.18f));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (accent);
            g.fillRoundedRectangle (c.x - 4.5f, c.y - 4.8f, 3.2f, 9.6f, 1.0f);
            g.fillRoundedRectangle (c.x + 1.3f, c.y - 4.8f, 3.2f, 9.6f, 1.0f);
        }
        else
        {
            if (h)
            {
                g.setColour (hoverFill);
                g.fillRoundedRectangle (r, 3.0f);
            }

            g.setColour (h ? bright : dim);
            fillTriangle (g, c.x - 3.8f, c.y - 5.0f, c.x - 3.8f, c.y + 5.0f, c.x + 5.2f, c.y);
        }
    }

    // Loop.
    {
        const auto r = bounds (ToolbarButton::Loop);
        const bool h = hovered (ToolbarButton::Loop);
        const auto c = r.getCentre();

        // Each of the three branches ends by setting the colour that the arc and its arrowhead
        // below are drawn in. Looping takes precedence over hover.
        if (timeline.looping.load())
        {
            g.setColour (accent.withAlpha (0.18f));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (accent);
        }
        else if (h)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (bright);
        }
        else
        {
            g.setColour (dim);
        }

        juce::Path arc;
        // Angles run clockwise from twelve o'clock in radians, so the arc goes from 0.4 round to
        // about 5.78 and leaves a gap of 0.9 at the top. The triangle on the next lines sits on
        // the end at 0.4 and turns the arc into an arrow.
        arc.addCentredArc (c.x, c.y, 4.6f, 4.6f, 0.0f, 0.4f, twoPi - 0.5f, true);
        g.strokePath (arc, juce::PathStrokeType (1.5f));
        fillTriangle (g, c.x + 1.5f, c.y - 5.8f, c.x + 5.8f, c.y - 4.5f, c.x + 3.0f, c.y - 1.8f);
    }

    // Time read-out.
    {
        const auto r = timeDisplayBounds.toFloat();
        g.setColour (juce::Colour (0xff131316));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff2c2c34));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        g.setColour (accent);
        g.setFont (fonts.get (11.5f, true));
        // The text is drawn as it stands; painting does not format the time, so whoever moves the
        // playhead has to keep timeText current.
        g.drawText (timeText, timeDisplayBounds, juce::Justification::centred, false);
    }

    // Tool group frame.
    {
        const auto r = toolGroupBounds.toFloat();
        g.setColour (juce::Colour (0xff16161a));
        g.fillRoundedRectangle (r, 3.5f);
        g.setColour (hoverFill);
        g.drawRoundedRectangle (r, 3.5f, 1.0f);
    }

    // The icons go last because the frame above is a filled box that would otherwise cover them.
    paintToolbarIcons (g);
}

void TimelineEditorUI::paintToolbarIcons (juce::Graphics& g)
{
    const auto hovered = [this] (ToolbarButton b) { return hoveredToolbarButton == b; };
    // The bounds stay in whole pixels here, unlike in paintToolbar, because
    // drawToolButtonBackground takes an integer rectangle.
    const auto bounds = [this] (ToolbarButton b) { return getToolbarButtonBounds (b); };

    // Select tool: an arrow cursor.
    {
        const auto r = bounds (ToolbarButton::SelectTool);
        // This call also chooses the colour of the arrow filled below.
        drawToolButtonBackground (g, r, ToolbarButton::SelectTool, currentTool == Tool::Select);
        const auto c = r.toFloat().getCentre();
        juce::Path p;
        p.startNewSubPath (c.x - 3.5f, c.y - 5.5f);
        p.lineTo (c.x - 3.5f, c.y + 4.8f);
        p.lineTo (c.x - 0.5f, c.y + 2.2f);
        p.lineTo (c.x + 1.8f, c.y + 6.0f);
        p.lineTo (c.x + 3.3f, c.y + 5.2f);
        p.lineTo (c.x + 1.0f, c.y + 1.5f);
        p.lineTo (c.x + 4.5f, c.y + 1.2f);
        p.closeSubPath();
        g.fillPath (p);
    }

    // Blade tool.
    {
        const auto r = bounds (ToolbarButton::BladeTool);
        drawToolButtonBackground (g, r, ToolbarButton::BladeTool, currentTool == Tool::Blade);
        const auto c = r.toFloat().getCentre();
        juce::Path p;
        p.startNewSubPath (c.x - 5.5f, c.y - 3.5f);
        p.lineTo (c.x + 3.5f, c.y - 3.5f);
        p.lineTo (c.x + 5.8f, c.y + 3.5f);
        p.lineTo (c.x - 5.5f, c.y + 3.5f);
        p.closeSubPath();
        g.strokePath (p, juce::PathStrokeType (1.4f));
        drawLine (g, c.x - 2.5f, c.y, c.x + 1.8f, c.y, 1.3f);
    }

    // Keyframe tool: a curve between two keyframes.
    {
        const auto r = bounds (ToolbarButton::KeyframeTool);
        drawToolButtonBackground (g, r, ToolbarButton::KeyframeTool, currentTool == Tool::Keyframe);
        const auto c = r.toFloat().getCentre();
        juce::Path p;
        p.startNewSubPath (c.x - 5.5f, c.y + 3.5f);
        // The control points are level with their end points, so the curve leaves and arrives
        // horizontally and reads as an eased move between the two diamonds.
        p.cubicTo (c.x - 1.0f, c.y + 3.5f, c.x + 1.0f, c.y - 3.5f, c.x + 5.5f, c.y - 3.5f);
        g.strokePath (p, juce::PathStrokeType (1.4f));
        drawKeyframeDiamond (g, c.x - 5.0f, c.y + 3.2f);
        drawKeyframeDiamond (g, c.x + 5.0f, c.y - 3.2f);
    }

    // Separator before undo and redo.
    {
        const float x = (float) bounds (ToolbarButton::Undo).getX() - 2.0f;
        g.setColour (hoverFill);
        drawLine (g, x, (float) toolGroupBounds.getY() + 4.0f, x, (float) toolGroupBounds.getBottom() - 4.0f, 1.0f);
    }

    // Undo and redo: the same arc, the redo one mirrored about the button's centre.
    for (const bool isRedo : { false, true })
    {
        const auto id = isRedo ? ToolbarButton::Redo : ToolbarButton::Undo;
        const auto r = bounds (id);
        // The undo manager is asked on each paint, so a change in what can be undone shows up at
        // the next repaint of the toolbar.
        const bool enabled = isRedo ? timeline.undoManager.canRedo() : timeline.undoManager.canUndo();
        const bool h = hovered (id);
        const auto c = r.toFloat().getCentre();

        if (enabled && h)
        {
            g.setColour (juce::Colour (0xff23232a));
            g.fillRoundedRectangle (r.reduced (1).toFloat(), 2.5f);
        }

        // Disabled is tested first: an unavailable action keeps the off colour even under the
        // mouse, just as it gets no hover fill above.
        g.setColour (! enabled ? off : (h ? bright : dim));

        juce::Path arc;
        arc.addCentredArc (isRedo ? c.x - 0.5f : c.x + 0.5f, c.y + 1.0f, 4.2f, 4.2f, 0.0f, -1.8f, 1.8f, true);

        if (isRedo)
            arc.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, c.x, 0.0f));

        g.strokePath (arc, juce::PathStrokeType (1.4f));

        // The sign flips the arrowhead's horizontal offsets. Undo has its corners 5, 1 and 1.5 px
        // left of the centre, redo the same distances to the right.
        const float s = isRedo ? -1.0f : 1.0f;
        fillTriangle (g, c.x - s * 5.0f, c.y - 1.5f, c.x - s * 1.0f, c.y - 4.2f, c.x - s * 1.5f, c.y + 0.8f);
    }

    // Zoom reset.
    {
        const auto r = bounds (ToolbarButton::ZoomReset).toFloat();
        const bool h = hovered (ToolbarButton::ZoomReset);
        // The small margin above 1 lets a zoom that is off by rounding, such as 1.005, still count
        // as fully zoomed out.
        const bool zoomedIn = zoom > 1.01;

        // The button is also filled without hover while the view is fully zoomed out, which shows
        // it as already in effect.
        if (h || ! zoomedIn)
        {
            g.setColour (zoomedIn ? juce::Colour (0xff25252d) : juce::Colour (0xff2b2b34));
            g.fillRoundedRectangle (r, 2.5f);
        }

        g.setColour (h ? bright : dim);
        const auto c = r.getCentre();
        drawLine (g, c.x - 5.5f, c.y - 4.0f, c.x - 5.5f, c.y + 4.0f, 1.4f);
        drawLine (g, c.x + 5.5f, c.y - 4.0f, c.x + 5.5f, c.y + 4.0f, 1.4f);
        drawLine (g, c.x - 3.5f, c.y, c.x + 3.5f, c.y, 1.3f);
    }

    // Zoom out.
    {
        const auto c = bounds (ToolbarButton::ZoomOut).toFloat().getCentre();
        g.setColour (hovered (ToolbarButton::ZoomOut) ? bright : dim);
        drawLine (g, c.x - 3.8f, c.y, c.x + 3.8f, c.y, 1.6f);
    }

    // Zoom slider: logarithmic from 1 to 32.
    {
        const auto r = bounds (ToolbarButton::ZoomSlider).toFloat();
        const float cy = r.getCentreY();
        g.setColour (juce::Colour (0xff131317));
        g.fillRoundedRectangle (r.getX(), cy - 2.0f, r.getWidth(), 4.0f, 2.0f);

        // Equal steps of the knob multiply the zoom equally: zoom 1 gives 0, 2 gives 0.2, 8 gives
        // 0.6 and 32 gives 1. The inner limit keeps the logarithm in range, and the outer one
        // catches rounding at the ends.
        const float f = juce::jlimit (0.0f, 1.0f, (float) (std::log (juce::jlimit (1.0, 32.0, zoom)) / std::log (32.0)));
        const float k = r.getX() + f * r.getWidth();
        g.setColour (accent.withAlpha (0.75f));
        // At zoom 1 the knob is at the left end and the filled part would have no width, so it is
        // kept at 2 px or more.
        g.fillRoundedRectangle (r.getX(), cy - 1.5f, std::max (k - r.getX(), 2.0f), 3.0f, 1.5f);
        g.setColour (hovered (ToolbarButton::ZoomSlider) ? bright : juce::Colour (0xffd4d4d8));
        g.fillEllipse (k - 4.5f, cy - 4.5f, 9.0f, 9.0f);
    }

    // Zoom in.
    {
        const auto c = bounds (ToolbarButton::ZoomIn).toFloat().getCentre();
        g.setColour (hovered (ToolbarButton::ZoomIn) ? bright : dim);
        drawLine (g, c.x - 3.8f, c.y, c.x + 3.8f, c.y, 1.6f);
        drawLine (g, c.x, c.y - 3.8f, c.x, c.y + 3.8f, 1.6f);
    }
}

//==============================================================================
void TimelineEditorUI::paintRuler (juce::Graphics& g)
{
    const auto lanes = getLaneAreaBounds();
    // The ruler takes rows 35 to 54, ending where the track rows begin at 55.
    const juce::Rectangle<int> band (lanes.getX(), 35, lanes.getWidth(), 20);

    if (! g.clipRegionIntersects (band))
        return;

    const auto axis = getTimeAxis();
    const float laneX = (float) lanes.getX();
    const float laneRight = (float) lanes.getRight();

    g.setColour (juce::Colour (0xff1d1d22));
    g.fillRect (band);
    g.setColour (juce::Colour (0xff2b2b33));
    g.drawHorizontalLine (54, laneX, laneRight);

    const auto scale = timeline_ruler::chooseScale (axis.start, axis.duration, (float) lanes.getWidth());

    g.setColour (juce::Colour (0xff34343e));
    // Rounds down to a multiple of the minor interval, so ticks stay on fixed times while the view
    // scrolls. With a start of 12.3 and an interval of 0.5 this gives 12.0, which the test below
    // skips, and the first tick drawn is 12.5.
    const double firstMinor = std::floor (axis.start / scale.minorInterval) * scale.minorInterval;

    // The tick limit bounds the loop whatever scale was chosen; normally it ends earlier, at the
    // right end of the view.
    for (int k = 0; k < timeline_ruler::maxTicks; ++k)
    {
        // Multiplying from the first tick, rather than adding the interval each time, keeps
        // rounding errors from building up along the ruler.
        const double t = firstMinor + k * scale.minorInterval;

        if (t > axis.end())
            break;

        if (t >= axis.start)
        {
            const float x = axis.toX (t);
            drawLine (g, x, 50.0f, x, 55.0f, 1.0f);
        }
    }

    g.setFont (timeline_ruler::labelFont());

    for (const auto& label : timeline_ruler::labelsFor (axis.start, axis.duration, scale))
    {
        const float x = axis.toX (label.time);
        g.setColour (dim);
        // Labelled ticks start at 37 against 50 for the minor ones, and being drawn later they
        // cover a minor tick at the same time.
        drawLine (g, x, 37.0f, x, 55.0f, 1.0f);
        g.drawText (label.text, juce::Rectangle<int> ((int) x + 4, 35, 46, 18), juce::Justification::centredLeft, false);
    }
}

void TimelineEditorUI::paintScrollbar (juce::Graphics& g)
{
    const auto s = getScrollbarBounds().toFloat();

    if (! g.clipRegionIntersects (getScrollbarBounds()))
        return;

    g.setColour (juce::Colour (0xff121215));
    g.fillRoundedRectangle (s, 3.0f);

    // The lower bound of one second keeps an empty timeline from causing a division by zero below.
    const double length = std::max (timeline.getTimelineLength(), 1.0);
    const double visDur = getVisibleDuration();
    const float x = s.getX() + (float) (viewStart / length) * s.getWidth();
    // The thumb is at least 28 px wide but may not pass the end of the bar. On a 1000 px bar with
    // 100 s, a 2 s view would give 20 px and is widened to 28; at a view start of 98 only 20 px
    // remain, and the thumb takes those.
    const float width = std::min (s.getRight() - x, std::max ((float) (visDur / length) * s.getWidth(), 28.0f));

    g.setColour (juce::Colour (0xff3f3f4a));
    g.fillRoundedRectangle (x, s.getY() + 1.0f, width, s.getHeight() - 2.0f, 3.0f);
}

//==============================================================================
void TimelineEditorUI::paintPlayhead (juce::Graphics& g)
{
    const auto lanes = getLaneAreaBounds();
    const float x = timeToX (timeline.playheadSeconds.load());

    // A playhead scrolled out of view is left out altogether, not held at the edge of the lanes.
    if (x < (float) lanes.getX() || x > (float) lanes.getRight())
        return;

    // The strip has to cover all that is drawn below. The head reaches 6.5 px to each side plus
    // half its outline, and a narrower strip would let a repaint skip part of it.
    if (! g.clipRegionIntersects (getPlayheadStrip (timeline.playheadSeconds.load())))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // At the left edge of the lanes half of the head would lie over the track headers; the clip
    // cuts it off there.
    g.reduceClipRegion (lanes.getX(), 0, lanes.getWidth(), getHeight());

    g.setColour (accent);
    // The line stops 13 px above the bottom, where the area of the track rows ends.
    drawLine (g, x, 35.0f, x, (float) getHeight() - 13.0f, 1.8f);

    juce::Path head;
    head.startNewSubPath (x - 6.5f, 35.0f);
    head.lineTo (x + 6.5f, 35.0f);
    head.lineTo (x + 6.5f, 43.0f);
    head.lineTo (x, 51.0f);
    head.lineTo (x - 6.5f, 43.0f);
    head.closeSubPath();
    g.fillPath (head);
    g.setColour (juce::Colours::white);
    g.strokePath (head, juce::PathStrokeType (1.2f));

    g.setColour (chipFill);
    g.fillEllipse (x - 2.0f, 40.0f, 4.0f, 4.0f);
}

void TimelineEditorUI::paintMarquee (juce::Graphics& g)
{
    if (dragMode != DragMode::Marquee)
        return;

    // A marquee that has moved at most 2 px on both axes is not drawn, so a plain click does not
    // flash a box. Moving 3 px along one axis is enough to show it.
    if (std::abs (marqueeEnd.x - marqueeStart.x) <= 2 && std::abs (marqueeEnd.y - marqueeStart.y) <= 2)
        return;

    const auto lanes = getLaneAreaBounds();
    const juce::Graphics::ScopedSaveState state (g);
    // The 68 is the 55 px above the rows plus the 13 px below them: a view 300 px high leaves 232.
    // The lower bound of 0 covers views too small for any row.
    g.reduceClipRegion (lanes.getX(), 55, lanes.getWidth(), std::max (getHeight() - 68, 0));

    // Building the rectangle from two opposite corners sorts them, so dragging up or to the left
    // works as well.
    const auto r = juce::Rectangle<int> (marqueeStart, marqueeEnd);
    g.setColour (juce::Colour (0x2ce15a3e));
    g.fillRect (r);
    g.setColour (accent);
    g.drawRect (r, 1);
}

} // namespace kst
