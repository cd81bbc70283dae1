// The timeline view's mouse: toolbar clicks, scrubbing, the scrollbar, the header column (height,
// order, mute, selection), the keyframe tool, clip moves, trims and fades, the marquee, double
// clicks that add, and the wheel.
//
// A drag changes the model at every move with the commit flag off (the model keeps the state
// before the first such change); mouse up then repeats the last change once with the flag on,
// which records the whole drag as one named undo step.
#include "ui/timeline/TimelineEditorUI.h"

#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    // The toolbar covers y 0 to 33, the scrub strip 34 to 54, and the rows start at 55. The timer
    // repaints a strip of the same 34 pixels for the time text, so the two values must change
    // together.
    constexpr int toolbarHeight = 34;
    constexpr int headerWidth = 176;
    constexpr int rowsTop = 55;
    constexpr double minTrimSeconds = 0.1;

    /** The shortest a trim may leave a clip of a kind: what the model keeps anyway, so a trimmed
        start never pushes the clip's end.
    */
    double minimumLengthOf (SelectedClipKind kind) noexcept
    {
        return kind == SelectedClipKind::Scene || kind == SelectedClipKind::Lyric ? 0.2 : minTrimSeconds;
    }

    double clampedLength (double visibleDuration)
    {
        // A new clip takes a quarter of the visible time within limits: 10 s visible gives 2.5 s,
        // 60 s gives 4 s and 1 s gives 0.5 s.
        return juce::jlimit (0.5, 4.0, visibleDuration * 0.25);
    }
}

//==============================================================================
void TimelineEditorUI::mouseDown (const juce::MouseEvent& e)
{
    // An open lyric edit is held as a clip index, so it is committed before this click can add,
    // split or reorder anything. It runs even when editing is disallowed.
    commitInlineLyricEdit();
    grabKeyboardFocus();
    // Cleared before the early returns below, so a click that starts no drag cannot carry on with
    // an older mode.
    dragMode = DragMode::None;

    if (! canEdit())
        return;

    syncSelectionWithTracks();

    const auto pos = e.getPosition();

    // The areas are tested in a fixed order: toolbar, scrollbar, header column, lanes. Each one
    // that matches ends the click, including a toolbar click that hits no button.
    if (pos.y < toolbarHeight)
    {
        const auto button = toolbarButtonAt (pos);

        if (button != ToolbarButton::None)
            mouseDownOnToolbar (button, e);

        return;
    }

    if (getScrollbarBounds().contains (pos))
    {
        dragMode = DragMode::Scrollbar;
        scrollFromScrollbar (pos.x);
        repaint();
        return;
    }

    const int row = trackAtY (pos.y);

    // The bottom 12 pixels are left out, so a click there does not reach a header row.
    if (pos.x >= 0 && pos.x < headerWidth && pos.y >= toolbarHeight && pos.y < getHeight() - 12)
    {
        mouseDownOnHeader (e, row);
        return;
    }

    if (! getLaneAreaBounds().contains (pos))
        return;

    mouseDownOnLanes (e, xToTime ((float) pos.x), row);
}

void TimelineEditorUI::mouseDownOnToolbar (ToolbarButton button, const juce::MouseEvent& e)
{
    // Cases that break share the repaint at the end, while those that return leave drawing to the
    // function they call. The zoom slider also starts a drag, which mouseDrag continues.
    switch (button)
    {
        case ToolbarButton::AddTrack:   showAddTrackPopupMenu(); return;
        case ToolbarButton::GoToStart:  goToStart(); break;
        case ToolbarButton::PlayPause:  togglePlayback(); break;
        case ToolbarButton::Loop:       timeline.looping = ! timeline.looping.load(); break;
        case ToolbarButton::SelectTool: currentTool = Tool::Select; break;
        case ToolbarButton::BladeTool:  currentTool = Tool::Blade; break;
        case ToolbarButton::KeyframeTool: currentTool = Tool::Keyframe; break;
        case ToolbarButton::Undo:       undoOrRedo (false); return;
        case ToolbarButton::Redo:       undoOrRedo (true); return;
        case ToolbarButton::ZoomReset:  setZoom (1.0, 0.0); return;
        case ToolbarButton::ZoomOut:    setZoom (zoom / 1.5, timeline.playheadSeconds.load()); return;
        case ToolbarButton::ZoomSlider: dragMode = DragMode::ZoomSlider; setZoomFromSlider (e.x); return;
        case ToolbarButton::ZoomIn:     setZoom (zoom * 1.5, timeline.playheadSeconds.load()); return;
        case ToolbarButton::None:       return;
    }

    repaint();
}

void TimelineEditorUI::goToStart()
{
    // Playback is stopped first, through the same toggle as the button, so the playhead stays at
    // zero instead of running on from there.
    if (timeline.playing.load())
        togglePlayback();

    timeline.playheadSeconds = 0.0;
    viewStart = 0.0;
    lastAppliedSceneClip = -1;
    applySceneAtTime (0.0, true);
}

void TimelineEditorUI::undoOrRedo (bool redo)
{
    const bool done = redo ? timeline.redo() : timeline.undo();

    // With nothing to undo or redo, the selection and the applied scene are left alone.
    if (! done)
        return;

    // After the step, the same index may stand for a different scene clip, so the remembered one
    // is dropped. The selection is then synced before the repaint draws it.
    lastAppliedSceneClip = -1;
    syncSelectionWithTracks();
    repaint();
}

void TimelineEditorUI::scrollFromScrollbar (int x)
{
    const auto s = getScrollbarBounds();
    const double length = std::max (timeline.getTimelineLength(), 1.0);
    const double visDur = getVisibleDuration();
    // The position becomes a fraction of the bar. The width is taken as at least 1, so a bar with
    // no width does not divide by zero.
    const double f = juce::jlimit (0.0, 1.0, (double) (x - s.getX()) / (double) std::max (s.getWidth(), 1));
    // The view is centred on the clicked point. With a length of 100 s and 20 s visible, a click
    // halfway gives 50 - 10 = 40 s; a click at the left end gives -10, which is limited to 0.
    viewStart = juce::jlimit (0.0, std::max (length - visDur, 0.0), f * length - visDur / 2.0);
}

void TimelineEditorUI::mouseDownOnHeader (const juce::MouseEvent& e, int row)
{
    const auto pos = e.getPosition();
    const bool right = e.mods.isRightButtonDown();

    // The resize edge is tested before the row because it lies within a row's height. A right
    // click skips it, so the menus still open there.
    if (! right)
    {
        if (const int edge = trackResizeEdgeAt (pos.y); edge >= 0)
        {
            dragMode = DragMode::ResizeTrack;
            resizeTrack = edge;
            resizeStartY = pos.y;
            // The drag works out the height from this value and the total pointer travel, so it
            // does not add up rounding from earlier moves.
            resizeStartHeight = timeline.getTrackHeight (edge);
            return;
        }
    }

    // No track lies at this height. A right click offers to add one; a left click does nothing.
    if (! timeline.isValidTrackIndex (row))
    {
        if (right)
            showAddTrackPopupMenu();

        return;
    }

    if (e.mods.isShiftDown() && ! right)
    {
        // dragMode stays None here. mouseDrag recognises Shift with no mode and a start inside the
        // header column, and extends the selection over the rows passed.
        marqueeStart = marqueeEnd = pos;
        selectTrackWithClips (row);
        repaint();
        return;
    }

    // A plain click or a right click replaces the whole selection with this row. The listener is
    // told last, once the new state is complete.
    clearSelection();
    setSelectedTrackBoth (row);
    selectedTracks = { row };
    notifyTrackSelected (row);

    if (right)
    {
        showTrackHeaderMenu (row);
    }
    else if (getAutomationSelectorBounds (row).contains (pos))
    {
        showTrackAutomationPopupMenu (row);
    }
    else if (pos.x >= 148 && pos.y - getTrackTop (row) <= 22)
    {
        // The mute area runs from x 148 to the right edge of the header, down to 22 pixels below
        // the row's top. It is tested after the automation selector, which wins where they
        // overlap.
        timeline.setTrackMuted (row, ! timeline.tracks[(size_t) row].muted);
    }
    else if (timeline.tracks.size() >= 2)
    {
        // Source and target start out equal, so a click without movement reorders nothing on mouse
        // up.
        dragMode = DragMode::ReorderTrack;
        reorderSourceTrack = reorderTargetTrack = row;
    }

    repaint();
}

ClipRef TimelineEditorUI::findClipAt (int row, double t) const
{
    if (! timeline.isValidTrackIndex (row))
        return {};

    // The track's type decides which clip list is searched, so clips of other kinds cannot match.
    const auto kind = timeline_clips::kindOf (timeline.tracks[(size_t) row].type);

    // The first match in list order wins, and both ends count as inside. With clips at 0 to 4 s
    // and 4 to 8 s, a click at exactly 4 s takes whichever comes first in the list.
    for (int i = 0; i < timeline_clips::count (timeline, kind); ++i)
    {
        const ClipRef clip { kind, i };

        if (timeline_clips::trackOf (timeline, clip) == row
            && timeline_clips::startOf (timeline, clip) <= t && t <= timeline_clips::endOf (timeline, clip))
            return clip;
    }

    return {};
}

void TimelineEditorUI::mouseDownOnLanes (const juce::MouseEvent& e, double t, int row)
{
    const auto pos = e.getPosition();
    const bool right = e.mods.isRightButtonDown();
    const bool shift = e.mods.isShiftDown();

    if (pos.y < rowsTop)
    {
        dragMode = DragMode::Scrub;
        timeline.playheadSeconds = std::max (t, 0.0);
        // Forced, so the scene is written even when the playhead lands in the clip that was
        // applied last.
        applySceneAtTime (t, true);
        repaint();
        return;
    }

    // In the empty area below the rows, Shift starts a marquee and keeps the selection, while a
    // plain click clears it.
    if (! timeline.isValidTrackIndex (row))
    {
        if (shift)
        {
            dragMode = DragMode::Marquee;
            marqueeStart = marqueeEnd = pos;
        }
        else
        {
            clearSelection();
        }

        repaint();
        return;
    }

    setSelectedTrackBoth (row);
    notifyTrackSelected (row);

    if (right)
    {
        // A right click on a keyframe comes before the tools and the clip menus. The point is made
        // active and repainted before the value prompt opens.
        if (const auto hit = hitTestKeyframe (pos); hit.found)
        {
            selectedTrack = hit.track;
            setActiveKeyframe (hit.track, hit.index);
            repaint();
            promptEditKeyframeValue (hit.track, hit.index);
            return;
        }
    }

    // With the keyframe tool the click ends here whether or not a point was hit, so clips under
    // the pointer are neither selected nor dragged.
    if (currentTool == Tool::Keyframe)
    {
        if (const auto hit = hitTestKeyframe (pos); hit.found)
        {
            selectedTrack = hit.track;
            setActiveKeyframe (hit.track, hit.index);
            dragMode = DragMode::Keyframe;
        }
        else
        {
            clearActiveKeyframe();
        }

        repaint();
        return;
    }

    if (const auto clip = findClipAt (row, t); clip.isSet())
    {
        // A true result means the click has been dealt with as a selection; the playhead then
        // stays where it is and no drag begins.
        if (selectClipForDrag (clip, e, t, row))
            return;

        // The playhead moves before the menus and the blade are handled, so the scene shown
        // matches the clicked time.
        timeline.playheadSeconds = std::max (t, 0.0);
        applySceneAtTime (t, true);

        if (right)
        {
            if (clip.kind == SelectedClipKind::Scene)
                showSceneClipMenu (clip.index, t);
            else
                showClipContextMenu (clip, t);

            return;
        }

        if (currentTool == Tool::Blade)
        {
            // A split changes which index covers which time, so the remembered scene is dropped.
            // Splits of other kinds leave the scene list alone.
            if (timeline_clips::split (timeline, clip, t) && clip.kind == SelectedClipKind::Scene)
                lastAppliedSceneClip = -1;

            repaint();
            return;
        }

        beginClipDrag (clip, e, t, row);
        repaint();
        return;
    }

    // An empty spot on an FX lane has its own menu. On other lanes a right click carries on below
    // and acts like a left one.
    if (right && timeline.tracks[(size_t) row].type == TrackType::FX)
    {
        showSnapFilterLaneMenu (row, t);
        return;
    }

    if (shift)
    {
        dragMode = DragMode::Marquee;
        marqueeStart = marqueeEnd = pos;
        // Shift adds this row to the selected tracks; the plain click below replaces the
        // selection.
        selectedTracks.insert (row);
    }
    else
    {
        clearSelection();
        selectedTracks = { row };
        selectedTrack = row;
        timeline.playheadSeconds = std::max (t, 0.0);
        applySceneAtTime (t, true);
    }

    repaint();
}

void TimelineEditorUI::beginClipDrag (ClipRef clip, const juce::MouseEvent& e, double t, int row)
{
    // The clip's place at the press is stored once. dragPrimaryClip computes moves and most trims
    // from these values rather than from the clip as already changed, so errors do not build up
    // from one mouse move to the next.
    const double start = timeline_clips::startOf (timeline, clip);
    const double end = timeline_clips::endOf (timeline, clip);

    dragClipStart = start;
    dragClipLength = end - start;
    // This keeps the grabbed point under the pointer. A clip starting at 10 s and grabbed at 12 s
    // gives 2, so moving the pointer to 15 s puts the start at 13 s.
    dragGrabOffset = t - start;
    // Only audio and media clips fill this in; for the other kinds it stays zero.
    dragSourceOffset = 0.0;

    if (clip.kind == SelectedClipKind::Audio)
        dragSourceOffset = timeline.audioClips[(size_t) clip.index].sourceOffset;
    else if (clip.kind == SelectedClipKind::Media)
        dragSourceOffset = timeline.mediaClips[(size_t) clip.index].sourceOffset;

    const float x = (float) e.x;
    const float x1 = timeToX (start);
    const float x2 = timeToX (end);

    if (clip.kind == SelectedClipKind::Audio)
    {
        const auto& audio = timeline.audioClips[(size_t) clip.index];
        dragMode = DragMode::None;

        // The fade handles react only in the top 10 pixels of the row. They are tested before the
        // trims because a fade of zero puts its handle exactly on the clip's edge, and lower down
        // that edge still trims.
        if (e.y - getTrackTop (row) < 10)
        {
            if (std::abs (x - timeToX (start + audio.fadeIn)) < 10.0f)
                dragMode = DragMode::FadeIn;
            else if (std::abs (x - timeToX (end - audio.fadeOut)) < 10.0f)
                dragMode = DragMode::FadeOut;
        }

        if (dragMode == DragMode::None)
        {
            if (std::abs (x - x1) < 8.0f)
                dragMode = DragMode::TrimStart;
            else if (std::abs (x - x2) < 8.0f)
                dragMode = DragMode::TrimEnd;
            else
                dragMode = DragMode::MoveClips;
        }

        return;
    }

    // The start is tested first, so on a clip 10 pixels wide or less each point trims the start.
    // To move such a clip, the view has to be zoomed in.
    if (std::abs (x - x1) <= 10.0f)
        dragMode = DragMode::TrimStart;
    else if (std::abs (x - x2) <= 10.0f)
        dragMode = DragMode::TrimEnd;
    else
        dragMode = DragMode::MoveClips;

    if (clip.kind == SelectedClipKind::Media || clip.kind == SelectedClipKind::SnapFilter)
    {
        primaryClip = clip;
        snapshotSelectionStarts();
    }
}

//==============================================================================
void TimelineEditorUI::mouseDrag (const juce::MouseEvent& e)
{
    if (! canEdit())
        return;

    const auto pos = e.getPosition();
    const double t = xToTime ((float) pos.x);
    const int row = trackAtY (pos.y);
    const int n = (int) timeline.tracks.size();

    // More than 4 pixels of travel are needed, so a slightly shaky Shift click remains a click.
    if (e.mods.isShiftDown() && dragMode == DragMode::None && e.getDistanceFromDragStart() > 4)
    {
        if (marqueeStart.x < headerWidth)
        {
            // Both rows are limited to existing tracks, so a pointer above or below the rows still
            // gives a usable range. With no tracks the range is row 0 alone.
            const int last = std::max (n - 1, 0);
            const int a = juce::jlimit (0, last, trackAtY (marqueeStart.y));
            const int b = juce::jlimit (0, last, row);

            // Taking the smaller and larger row lets the drag go up as well as down. The mode
            // stays None, so the next move comes through here again.
            for (int track = std::min (a, b); track <= std::max (a, b); ++track)
                selectTrackWithClips (track);

            repaint();
            return;
        }

        dragMode = DragMode::Marquee;
    }

    switch (dragMode)
    {
        case DragMode::Marquee:
            marqueeEnd = pos;
            // The rectangle is built from two corners, so it is valid whichever way the pointer
            // was dragged.
            applyMarqueeSelection (juce::Rectangle<int> (marqueeStart, marqueeEnd));
            break;

        case DragMode::Scrub:
            timeline.playheadSeconds = std::max (t, 0.0);
            applySceneAtTime (t, true);
            break;

        case DragMode::Scrollbar:
            scrollFromScrollbar (pos.x);
            break;

        case DragMode::ZoomSlider:
            // This case returns instead of breaking, so it skips the repaint at the end of the
            // switch.
            setZoomFromSlider (pos.x);
            return;

        case DragMode::ReorderTrack:
        {
            if (n < 2 || ! timeline.isValidTrackIndex (reorderSourceTrack))
                break;

            const int a = timeline.countAudioTracks();

            // Rows below the audio track count are treated as the audio group, and a track stays
            // within its own group. With 2 audio tracks out of 5, dragging row 0 to row 4 gives
            // target 1, and dragging row 3 to row 0 gives target 2. The model itself is reordered
            // only on mouse up.
            if (reorderSourceTrack < a)
                reorderTargetTrack = a < 2 ? 0 : juce::jlimit (0, a - 1, row);
            else
                reorderTargetTrack = (row < 0 || row < a) ? a : std::min (row, std::max (n - 1, a));

            break;
        }

        case DragMode::ResizeTrack:
        {
            if (! timeline.isValidTrackIndex (resizeTrack))
                break;

            // A row 60 pixels high, pressed at y 200 and dragged to 230, becomes 90. With Shift
            // held, the same height goes to all tracks.
            const int h = resizeStartHeight + pos.y - resizeStartY;

            if (e.mods.isShiftDown())
                timeline.setAllTrackHeights (h);
            else
                timeline.setTrackHeight (resizeTrack, h);

            // Other heights change how far the rows can scroll, so the offset is brought back into
            // range.
            clampVerticalScroll();
            break;
        }

        case DragMode::Keyframe:
        {
            // The active point must still belong to the selected track; otherwise the move is
            // ignored.
            if (! timeline.isValidTrackIndex (activeKeyframeTrack) || activeKeyframeTrack != selectedTrack
                || activeKeyframeIndex < 0)
                break;

            const int height = timeline.getTrackHeight (activeKeyframeTrack);
            const int range = std::max (height - 8, 10);
            // The top of the lane is 1 and the bottom 0, with 4 pixels of margin at each end. In a
            // row 60 high the range is 52, so a pointer 30 pixels below the row's top gives 1 -
            // 26/52 = 0.5.
            const float v = juce::jlimit (0.0f, 1.0f, 1.0f - (float) (pos.y - (getTrackTop (activeKeyframeTrack) + 4))
                                                                 / (float) std::max (range, 1));
            const int moved = timeline.moveAutomationKeyframe (activeKeyframeTrack, activeKeyframeIndex, t, v, false);

            // The move returns the point's index, which can differ once it has passed a neighbour.
            // Following it keeps the drag on the same point; a negative result leaves the active
            // index as it was.
            if (moved >= 0)
                setActiveKeyframe (activeKeyframeTrack, moved);

            // Applied at the playhead on each move, so the edited value takes effect even while
            // playback is stopped.
            timeline.applyAutomationToParameters (processorRef.parameters, timeline.playheadSeconds.load());
            break;
        }

        case DragMode::MoveClips:
            // The two lists are read side by side, so the group move runs only while their sizes
            // match. Otherwise the primary clip is moved alone.
            if (selectedClips.size() >= 2 && groupStartTimes.size() == selectedClips.size())
            {
                // Each clip goes to its start at the press plus the pointer's travel, and is
                // limited to zero on its own. With starts of 1 and 3 s and a travel of -2 s, the
                // clips land at 0 and 1 s.
                for (size_t i = 0; i < selectedClips.size(); ++i)
                    if (timeline_clips::isValid (timeline, selectedClips[i]))
                        timeline_clips::move (timeline, selectedClips[i], std::max (t - dragStartTime + groupStartTimes[i], 0.0), -1, false);

                // The move may have put another scene under the playhead, so the scene is applied
                // again straight away.
                lastAppliedSceneClip = -1;
                applySceneAtTime (timeline.playheadSeconds.load(), true);
                break;
            }

            dragPrimaryClip (t, row);
            break;

        case DragMode::TrimStart:
        case DragMode::TrimEnd:
        case DragMode::FadeIn:
        case DragMode::FadeOut:
            dragPrimaryClip (t, row);
            break;

        case DragMode::None:
            return;
    }

    repaint();
}

void TimelineEditorUI::dragPrimaryClip (double t, int row)
{
    // The clip can disappear while the button is held, and the lists below are indexed without any
    // further check.
    if (! timeline_clips::isValid (timeline, primaryClip))
        return;

    const auto kind = primaryClip.kind;
    const int index = primaryClip.index;
    // The end as it was at the press, which a start trim keeps fixed.
    const double dragEnd = dragClipStart + dragClipLength;

    switch (dragMode)
    {
        case DragMode::MoveClips:
            timeline_clips::move (timeline, primaryClip, std::max (t - dragGrabOffset, 0.0), row, false);
            break;

        case DragMode::TrimStart:
        {
            // The start may not come closer to the fixed end than the kind's minimum. A scene from
            // 10 to 14 s can have its start dragged to 13.8 s at most.
            double s = t < 0.0 ? 0.0 : std::min (t, dragEnd - minimumLengthOf (kind));

            // A head trim keeps the sound and the picture where they are: the source offset moves
            // with the start, so the head cannot go before the source's own start.
            if (kind == SelectedClipKind::Audio)
            {
                // An audio clip at 10 s with a source offset of 3 s can be extended back to 7 s,
                // where the offset reaches zero. Trimming its head to 12 s raises the offset to 5
                // s instead.
                s = std::max (s, dragClipStart - dragSourceOffset);
                timeline.trimAudioClip (index, s, dragEnd - s, std::max (dragSourceOffset + (s - dragClipStart), 0.0), false);
            }
            else if (kind == SelectedClipKind::Media)
            {
                const auto& media = timeline.mediaClips[(size_t) index];
                // The offset stays at -1 for still images and for a speed of zero. Keeping those
                // out of the block below also avoids a division by zero.
                double offset = -1.0;

                if (! media.isStaticImage && media.playbackSpeed != 0.0f)
                {
                    const double speed = (double) media.playbackSpeed;

                    // Offsets are in source time, so they are divided by the speed to get timeline
                    // time. With a start of 10 s, an offset of 4 s and speed 2, the earliest start
                    // is 8 s. In reverse a later start lowers the offset, so at speed -1 the limit
                    // is a latest start of 14 s.
                    if (speed > 0.0)
                        s = std::max (s, dragClipStart - dragSourceOffset / speed);
                    else
                        s = std::min (s, dragClipStart - dragSourceOffset / speed);

                    // At speed 2, moving the start on by 1 s skips 2 s of the source. The max only
                    // catches tiny negative values left by rounding.
                    offset = std::max (dragSourceOffset + (s - dragClipStart) * speed, 0.0);
                }

                timeline.trimMediaClip (index, s, dragEnd - s, offset, false);
            }
            else if (kind == SelectedClipKind::Lyric)
            {
                // Lyric clips store an end time rather than a length, so the fixed end is passed
                // as it is.
                timeline.trimLyricClip (index, s, dragEnd, false);
            }
            else if (kind == SelectedClipKind::Scene)
            {
                timeline.trimSceneClip (index, s, dragEnd - s, false);
            }
            else if (kind == SelectedClipKind::Logo)
            {
                timeline.trimLogoClip (index, s, dragEnd - s, false);
            }
            else
            {
                timeline.trimFXClip (index, s, dragEnd - s, false);
            }

            break;
        }

        case DragMode::TrimEnd:
        {
            // The start stays fixed and the pointer sets the end. A pointer at or before the start
            // still gives a length of 0.1 s, so no zero or negative length is sent.
            const double length = std::max (t - dragClipStart, minTrimSeconds);

            switch (kind)
            {
                case SelectedClipKind::Audio:      timeline.trimAudioClip (index, dragClipStart, length, dragSourceOffset, false); break;
                case SelectedClipKind::Media:      timeline.trimMediaClip (index, dragClipStart, length, -1.0, false); break;
                case SelectedClipKind::Scene:      timeline.trimSceneClip (index, dragClipStart, length, false); break;
                case SelectedClipKind::Logo:       timeline.trimLogoClip (index, dragClipStart, length, false); break;
                case SelectedClipKind::SnapFilter: timeline.trimFXClip (index, dragClipStart, length, false); break;
                case SelectedClipKind::Lyric:
                {
                    // Here the start is read from the clip, and the end is kept at least 0.1 s
                    // after it.
                    const double start = timeline.lyricClips[(size_t) index].start;
                    timeline.trimLyricClip (index, start, std::max (t, start + minTrimSeconds), false);
                    break;
                }
                case SelectedClipKind::None: break;
            }

            break;
        }

        case DragMode::FadeIn:
        case DragMode::FadeOut:
        {
            // Fades exist only on audio clips, and the index below is valid only for that list.
            if (kind != SelectedClipKind::Audio)
                break;

            const auto& clip = timeline.audioClips[(size_t) index];

            // Each fade is the distance from its own edge to the pointer, and the other fade is
            // passed on unchanged. On a clip from 10 to 20 s, a fade-in handle at 11.5 s gives 1.5
            // s and a fade-out handle at 18 s gives 2 s.
            if (dragMode == DragMode::FadeIn)
                timeline.setAudioClipFades (index, std::max (t - clip.timelineStart, 0.0), clip.fadeOut, false);
            else
                timeline.setAudioClipFades (index, clip.fadeIn, std::max (getClipEnd (clip) - t, 0.0), false);

            break;
        }

        case DragMode::None:
        case DragMode::Scrub:
        case DragMode::Keyframe:
        case DragMode::Scrollbar:
        case DragMode::ZoomSlider:
        case DragMode::ReorderTrack:
        case DragMode::ResizeTrack:
        case DragMode::Marquee:
            // These modes do not act on a clip, so the scene refresh below is skipped as well.
            return;
    }

    if (kind == SelectedClipKind::Scene)
    {
        // Moving or trimming a scene can change what lies under the playhead, so it is applied
        // again on each mouse move.
        lastAppliedSceneClip = -1;
        applySceneAtTime (timeline.playheadSeconds.load(), true);
    }
}

void TimelineEditorUI::commitDrag()
{
    // Only a drag that changed something has a pending gesture to record.
    if (! timeline.hasUncommittedChange())
        return;

    switch (dragMode)
    {
        case DragMode::MoveClips:
        {
            // One committing move records every clip the gesture moved.
            auto clip = primaryClip;

            // If the primary clip has gone, the last valid clip in the selection takes its place,
            // so the gesture can still be recorded.
            if (! timeline_clips::isValid (timeline, clip))
                for (auto c : selectedClips)
                    if (timeline_clips::isValid (timeline, c))
                        clip = c;

            // The clip is moved to the start it already has, so the call keeps its position and
            // serves to pass the commit flag.
            if (timeline_clips::isValid (timeline, clip))
                timeline_clips::move (timeline, clip, timeline_clips::startOf (timeline, clip), -1, true);

            break;
        }

        case DragMode::TrimStart:
        case DragMode::TrimEnd:
        {
            if (! timeline_clips::isValid (timeline, primaryClip))
                break;

            const int i = primaryClip.index;

            switch (primaryClip.kind)
            {
                case SelectedClipKind::Audio:
                {
                    // The values are read back from the model rather than worked out from the
                    // pointer, because the model may have limited what the drag asked for. The
                    // cases below do the same for their kinds.
                    const auto& c = timeline.audioClips[(size_t) i];
                    timeline.trimAudioClip (i, c.timelineStart, c.duration, c.sourceOffset, true);
                    break;
                }
                case SelectedClipKind::Media:
                {
                    const auto& c = timeline.mediaClips[(size_t) i];
                    timeline.trimMediaClip (i, c.timelineStart, c.duration, c.sourceOffset, true);
                    break;
                }
                case SelectedClipKind::Scene:
                {
                    const auto& c = timeline.sceneClips[(size_t) i];
                    timeline.trimSceneClip (i, c.start, c.duration, true);
                    break;
                }
                case SelectedClipKind::Lyric:
                {
                    const auto& c = timeline.lyricClips[(size_t) i];
                    timeline.trimLyricClip (i, c.start, c.end, true);
                    break;
                }
                case SelectedClipKind::Logo:
                {
                    const auto& c = timeline.logoClips[(size_t) i];
                    timeline.trimLogoClip (i, c.start, c.duration, true);
                    break;
                }
                case SelectedClipKind::SnapFilter:
                {
                    const auto& c = timeline.fxClips[(size_t) i];
                    timeline.trimFXClip (i, c.start, c.duration, true);
                    break;
                }
                case SelectedClipKind::None:
                    break;
            }

            break;
        }

        case DragMode::FadeIn:
        case DragMode::FadeOut:
            if (primaryClip.kind == SelectedClipKind::Audio && timeline_clips::isValid (timeline, primaryClip))
            {
                const auto& c = timeline.audioClips[(size_t) primaryClip.index];
                timeline.setAudioClipFades (primaryClip.index, c.fadeIn, c.fadeOut, true);
            }
            break;

        case DragMode::Keyframe:
            if (timeline.isValidTrackIndex (activeKeyframeTrack) && activeKeyframeIndex >= 0)
            {
                const auto& points = timeline.tracks[(size_t) activeKeyframeTrack].trackPoints;

                if (juce::isPositiveAndBelow (activeKeyframeIndex, (int) points.size()))
                {
                    // The point is copied, not referenced, because the move below works on the
                    // very list it comes from.
                    const auto p = points[(size_t) activeKeyframeIndex];
                    const int moved = timeline.moveAutomationKeyframe (activeKeyframeTrack, activeKeyframeIndex,
                                                                       p.time, p.value, true);
                    if (moved >= 0)
                        setActiveKeyframe (activeKeyframeTrack, moved);
                }
            }
            break;

        // These modes have no commit step here. The switch has no default label, so a compiler can
        // warn when a new drag mode is not handled.
        case DragMode::None:
        case DragMode::Scrub:
        case DragMode::Scrollbar:
        case DragMode::ZoomSlider:
        case DragMode::ReorderTrack:
        case DragMode::ResizeTrack:
        case DragMode::Marquee:
            break;
    }
}

void TimelineEditorUI::mouseUp (const juce::MouseEvent&)
{
    // The drag's changes are in the model already; recording them keeps undo honest even when
    // the view was disabled in the middle of the drag.
    commitDrag();

    if (canEdit())
    {
        // reorderTrack stands last in the condition, so it runs only with two valid and different
        // rows, and the block below runs only when it succeeded.
        if (dragMode == DragMode::ReorderTrack && timeline.isValidTrackIndex (reorderSourceTrack)
            && timeline.isValidTrackIndex (reorderTargetTrack) && reorderSourceTrack != reorderTargetTrack
            && timeline.reorderTrack (reorderSourceTrack, reorderTargetTrack))
        {
            const int target = reorderTargetTrack;
            // The selection follows the track to its new row. The scene is applied again before
            // the listener is told, as the new order may make another scene active.
            setSelectedTrackBoth (target);
            selectedTracks = { target };
            lastAppliedSceneClip = -1;
            applySceneAtTime (timeline.playheadSeconds.load(), true);
            notifyTrackSelected (target);
        }
    }

    // Reset on every mouse up, whether or not anything was committed, so no row or mode is left
    // over for the next press.
    reorderSourceTrack = reorderTargetTrack = resizeTrack = -1;
    dragMode = DragMode::None;
    repaint();
}

//==============================================================================
void TimelineEditorUI::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();

    const auto button = toolbarButtonAt (pos);

    int selector = -1;
    // The loop stops at the first row whose automation selector lies under the pointer.
    for (int i = 0; i < (int) timeline.tracks.size() && selector < 0; ++i)
    {
        const int height = timeline.getTrackHeight (i);
        const int top = getTrackTop (i);

        // Rows of 33 pixels or less have no selector to hover. In a row 60 high the area runs from
        // 21 to 40 pixels below the top, and in one 36 high from 21 to 34.
        if (height > 33 && pos.x >= 36 && pos.x <= 170 && pos.y >= top + 21 && pos.y <= top + std::min (height - 2, 40))
            selector = i;
    }

    const auto keyframe = hitTestKeyframe (pos);

    ClipRef clip;
    int edge = 0;
    const int row = trackAtY (pos.y);

    // Clip hover belongs to the select tool and leaves audio rows out, so the cursor does not
    // change at the edges of audio clips.
    if (currentTool == Tool::Select && getLaneAreaBounds().contains (pos) && pos.y >= rowsTop
        && timeline.isValidTrackIndex (row) && timeline.tracks[(size_t) row].type != TrackType::Audio)
    {
        const auto kind = timeline_clips::kindOf (timeline.tracks[(size_t) row].type);
        const auto axis = getTimeAxis();

        for (int i = 0; i < timeline_clips::count (timeline, kind); ++i)
        {
            const ClipRef c { kind, i };

            if (timeline_clips::trackOf (timeline, c) != row)
                continue;

            const float x1 = axis.toX (timeline_clips::startOf (timeline, c));
            const float x2 = axis.toX (timeline_clips::endOf (timeline, c));
            const float x = (float) pos.x;

            // The hover reaches 4 pixels past both ends of the clip, so an edge can be found from
            // just outside it.
            if (x1 - 4.0f <= x && x <= x2 + 4.0f)
            {
                clip = c;
                // -1 means the start, 1 the end and 0 the body. The start is tested first, as in
                // beginClipDrag, so on a very narrow clip both pick the same edge.
                edge = std::abs (x - x1) <= 10.0f ? -1 : (std::abs (x - x2) <= 10.0f ? 1 : 0);
                break;
            }
        }
    }

    if (pos.x < headerWidth && trackResizeEdgeAt (pos.y) >= 0)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (clip.isSet() && edge != 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    // Mouse moves arrive in quick succession, so the view is repainted only when the hovered item
    // really differs from the last one.
    const bool changed = button != hoveredToolbarButton || selector != hoveredSelectorTrack
                          || keyframe.track != hoveredKeyframeTrack || keyframe.index != hoveredKeyframeIndex
                          || clip != hoveredClip || edge != hoveredClipEdge;

    if (! changed)
        return;

    hoveredToolbarButton = button;
    hoveredSelectorTrack = selector;
    hoveredKeyframeTrack = keyframe.found ? keyframe.track : -1;
    hoveredKeyframeIndex = keyframe.found ? keyframe.index : -1;
    hoveredClip = clip;
    hoveredClipEdge = edge;
    repaint();
}

void TimelineEditorUI::mouseExit (const juce::MouseEvent&)
{
    // The hovered clip edge needs no test of its own, since it is nonzero only when a clip is
    // hovered.
    const bool anyHover = hoveredToolbarButton != ToolbarButton::None || hoveredSelectorTrack >= 0
                           || hoveredKeyframeTrack >= 0 || hoveredKeyframeIndex >= 0 || hoveredClip.isSet();

    if (! anyHover)
        return;

    clearHover();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

juce::String TimelineEditorUI::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String TimelineEditorUI::getTooltipAt (juce::Point<int> p) const
{
    // Only the header column below the scrub strip shows a track name. The detached flag is tested
    // first, so the timeline is not read once it is set.
    if (detachedFromProcessor || p.x < 0 || p.x >= headerWidth || p.y < rowsTop || ! isRowVisible (p.y, 0))
        return {};

    const int track = trackAtY (p.y);
    return timeline.isValidTrackIndex (track) ? timeline.tracks[(size_t) track].name : juce::String();
}

//==============================================================================
void TimelineEditorUI::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    const auto pos = e.getPosition();
    const int row = trackAtY (pos.y);

    if (! getLaneAreaBounds().contains (pos) || pos.y < rowsTop || ! timeline.isValidTrackIndex (row))
        return;

    const double t = xToTime ((float) pos.x);
    const double visDur = getVisibleDuration();

    if (currentTool == Tool::Keyframe)
    {
        // A point is added only on the selected track's lane, the one the keyframe drag also
        // insists on.
        if (row != selectedTrack)
            return;

        // The same mapping as in the keyframe drag, with 4 pixels of margin at each end, so a new
        // point lands where a dragged one would. The two must be changed together.
        const int range = std::max (timeline.getTrackHeight (row) - 8, 10);
        const float v = juce::jlimit (0.0f, 1.0f, 1.0f - (float) (pos.y - (getTrackTop (row) + 4)) / (float) std::max (range, 1));
        timeline.setActiveAutomationKeyframe (row, t, v, 0.0f, true);

        // The hit test runs again after the change to find the index of the point now under the
        // pointer.
        if (const auto hit = hitTestKeyframe (pos); hit.found)
            setActiveKeyframe (hit.track, hit.index);

        // With no mode set, mouse moves after the double click cannot drag the point.
        dragMode = DragMode::None;
        repaint();
        return;
    }

    switch (timeline.tracks[(size_t) row].type)
    {
        case TrackType::Lyric:
        {
            // A double click on an existing lyric opens it for editing; a new clip is added only
            // when none on this row covers the time.
            for (int i = 0; i < (int) timeline.lyricClips.size(); ++i)
            {
                const auto& clip = timeline.lyricClips[(size_t) i];

                if (clip.track == row && clip.start <= t && t <= clip.end)
                {
                    dragMode = DragMode::None;
                    beginInlineLyricEdit (i);
                    return;
                }
            }

            timeline.addLyricClip (t, t + clampedLength (visDur), "TYPE LYRIC HERE", row);
            syncSelectionWithTracks();
            // The new clip is taken to be the last in the list, so this depends on addLyricClip
            // appending. It also comes after the sync, as the editor is placed and opened by
            // index.
            beginInlineLyricEdit ((int) timeline.lyricClips.size() - 1);
            return;
        }

        case TrackType::Scene:
        {
            const int mode = (int) getParameterPlainValue (processorRef.parameters, "visual_mode");
            const auto names = KestruneProcessor::getVisualModeNames();
            // The new scene takes the current visual mode, and the limit keeps the name lookup
            // inside the list of names.
            timeline.addSceneClip (names[juce::jlimit (0, numVisualModes - 1, mode)], t, clampedLength (visDur),
                                   -1, mode, row, 1, 1);
            syncSelectionWithTracks();
            // The new clip may cover the playhead, so the scene is worked out again instead of
            // trusting the old index.
            lastAppliedSceneClip = -1;
            applySceneAtTime (timeline.playheadSeconds.load(), true);
            repaint();
            return;
        }

        case TrackType::Media:
            // The file is chosen later, when this component may already be gone; the SafePointer
            // is null in that case. Time and row are captured by value, so the media goes where
            // the double click was.
            openMediaChooser ([safe = juce::Component::SafePointer<TimelineEditorUI> (this), t, row] (const juce::File& file)
            {
                if (safe != nullptr)
                    safe->mediaFileChosenAtTime (file, t, row);
            });
            return;

        case TrackType::Audio:
        case TrackType::Logo:
        case TrackType::FX:
            return;
    }
}

void TimelineEditorUI::mediaFileChosenAtTime (const juce::File& file, double time, int track)
{
    // Checked again because the state may have changed while the chooser was open. A file that
    // does not exist adds nothing.
    if (! canEdit() || ! file.existsAsFile())
        return;

    timeline.importMediaFile (file, time, track);
    selectLastMediaClip();
}

//==============================================================================
void TimelineEditorUI::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! canEdit())
        return;

    const auto pos = e.getPosition();
    const float dx = wheel.deltaX;
    const float dy = wheel.deltaY;

    // Alt works anywhere in the view, while Ctrl changes the heights only over the header column
    // and zooms elsewhere. This test must therefore come before the zoom branch.
    if (e.mods.isAltDown() || (e.mods.isCtrlDown() && pos.x < headerWidth))
    {
        timeline.adjustAllTrackHeights (dy > 0.0f ? 6 : -6);
        clampVerticalScroll();
        repaint();
        return;
    }

    if (e.mods.isCtrlDown())
    {
        // 1.25 and 0.8 are reciprocals, so one step in and one step out cancel unless setZoom
        // limits the value. The time under the pointer is passed along, where the keys pass the
        // playhead.
        setZoom (dy > 0.0f ? zoom * 1.25 : zoom * 0.8, xToTime ((float) pos.x));
        return;
    }

    if (e.mods.isShiftDown() || std::abs (dx) > std::abs (dy))
    {
        // The stronger axis counts. With Shift held, a plain vertical wheel therefore scrolls
        // sideways too.
        const float d = std::abs (dx) > std::abs (dy) ? dx : dy;
        const double visDur = getVisibleDuration();
        const double length = std::max (timeline.getTimelineLength(), 1.0);
        // A full unit scrolls a quarter of the visible time: with 20 s in view, a delta of 1 moves
        // the view 5 s earlier. The start is kept between zero and the last full view.
        viewStart = juce::jlimit (0.0, std::max (length - visDur, 0.0), viewStart - (double) d * visDur * 0.25);
        repaint();
        return;
    }

    // A delta of 0.5 scrolls by 60 pixels. The offset is limited straight after, so the rows
    // cannot be scrolled out of range.
    verticalScroll -= (int) (dy * 120.0f);
    clampVerticalScroll();
    repaint();
}

} // namespace kst
