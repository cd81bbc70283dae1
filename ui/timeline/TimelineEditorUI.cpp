// The timeline view's life, its selection model, the operations the editor calls and the
// selection's following of its tracks when the track list changes.
#include "ui/timeline/TimelineEditorUI.h"

#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    constexpr int timerHz = 30;
    const juce::Colour lyricEditorBackground { 0xff141417 };
    const juce::Colour accentColour { 0xffe15a3e };
}

TimelineEditorUI::TimelineEditorUI (KestruneProcessor& processor)
    : processorRef (processor), timeline (processor.timeline)
{
    setWantsKeyboardFocus (true);

    lyricEditor.setColour (juce::TextEditor::backgroundColourId, lyricEditorBackground);
    lyricEditor.setColour (juce::TextEditor::outlineColourId, accentColour);
    // Return and loss of focus both commit, so a click elsewhere ends the edit like Return does;
    // only Escape cancels it.
    lyricEditor.onReturnKey = [this] { commitInlineLyricEdit(); };
    lyricEditor.onFocusLost = [this] { commitInlineLyricEdit(); };
    lyricEditor.onEscapeKey = [this] { cancelInlineLyricEdit(); };
    // Added without being made visible: the editor stays hidden until an inline edit shows it.
    addChildComponent (lyricEditor);

    // The baseline for syncSelectionWithTracks, taken before the listener is added, so the first
    // change is compared with the list the indices were made for.
    rememberTrackList();
    lastTimerPlayhead = timeline.playheadSeconds.load();
    timeline.undoManager.addChangeListener (&modelChangeListener);

    startTimerHz (timerHz);
}

TimelineEditorUI::~TimelineEditorUI()
{
    stopTimer();

    // After detachFromProcessor the listener is already removed, and the model behind the
    // `timeline` reference must not be touched again.
    if (! detachedFromProcessor)
        timeline.undoManager.removeChangeListener (&modelChangeListener);

    fileChooser.reset();
}

// Ends whatever ties the view to the processor while the model can still be reached: the timer,
// the inline edit, an open file chooser and the undo listener. The flag goes up last; from then on
// canEdit refuses and the destructor leaves the model alone.
void TimelineEditorUI::detachFromProcessor()
{
    stopTimer();
    cancelInlineLyricEdit();
    fileChooser.reset();
    timeline.undoManager.removeChangeListener (&modelChangeListener);
    detachedFromProcessor = true;
}

// juce::UndoManager sends its change messages asynchronously, so the track list can be newer than
// the selection until this runs. That is why operations that take or use a track index call
// syncSelectionWithTracks themselves instead of relying on this callback.
void TimelineEditorUI::ModelChangeListener::changeListenerCallback (juce::ChangeBroadcaster*)
{
    view.syncSelectionWithTracks();
    view.repaint();
}

std::vector<AutomationTargetInfo> TimelineEditorUI::getAutomationTargets (TrackType type)
{
    return kst::getAutomationTargets (type);
}

juce::String TimelineEditorUI::getAutomationShortLabel (const juce::String& paramID)
{
    return kst::getAutomationShortLabel (paramID);
}

//==============================================================================
bool TimelineEditorUI::canEdit() const
{
    // The editor disables the view while an export runs; a view without its processor edits nothing.
    return isEnabled() && ! detachedFromProcessor;
}

void TimelineEditorUI::writeParameter (const char* paramID, float plainValue)
{
    setParameterPlainValueAsSystem (processorRef.parameters, paramID, plainValue);
}

// Tells the editor of a selection and records what it was told: uid, name and short label. An
// invalid index, such as the -1 of an empty track list, tells nothing and leaves the record as it
// was.
void TimelineEditorUI::notifyTrackSelected (int track)
{
    if (! timeline.isValidTrackIndex (track))
        return;

    // Recorded before the callback runs, so a handler that comes back into syncSelectionWithTracks
    // finds nothing new to tell.
    toldTrackUid = timeline.tracks[(size_t) track].uid;
    toldTrackName = timeline.tracks[(size_t) track].name;
    toldTrackLabel = timeline.getTrackShortLabel (track);

    if (onTrackSelected != nullptr)
        onTrackSelected (track);
}

void TimelineEditorUI::tellIfSelectedTrackRelabelled()
{
    // Only the track last told of: a selection that moved is onTrackSelected's to tell.
    if (! timeline.isValidTrackIndex (selectedTrack) || timeline.tracks[(size_t) selectedTrack].uid != toldTrackUid)
        return;

    const auto& name = timeline.tracks[(size_t) selectedTrack].name;
    const auto label = timeline.getTrackShortLabel (selectedTrack);

    if (name == toldTrackName && label == toldTrackLabel)
        return;

    // Stored before the call for the same reason as in notifyTrackSelected: a nested sync must not
    // report the same change twice.
    toldTrackName = name;
    toldTrackLabel = label;

    if (onSelectedTrackRelabelled != nullptr)
        onSelectedTrackRelabelled (selectedTrack);
}

// Sets the view's and the model's selected track together and tells nobody; callers follow it with
// notifyTrackSelected. Without the sync first, a later one would read the new index against the
// old list: with A, B known and X inserted in front, index 1 means A, but would be taken for B and
// moved to 2.
void TimelineEditorUI::setSelectedTrackBoth (int track)
{
    syncSelectionWithTracks();      // the index given refers to the list as it is now
    selectedTrack = track;
    timeline.selectedTrack = track;
}

//==============================================================================
void TimelineEditorUI::rememberTrackList()
{
    // Position i holds the uid of the track that index i meant when the selection was last in
    // step; syncSelectionWithTracks translates old indices through it.
    knownTrackUids.clear();

    for (const auto& track : timeline.tracks)
        knownTrackUids.push_back (track.uid);
}

// Compares the track uids with those remembered and, when they differ, moves the track indices
// held here to where their tracks are now. With 7, 8, 9 remembered and 8, 9 present, a selected
// index 1 (uid 8) becomes 0. It is cheap when nothing changed, so callers run it freely before
// they use an index.
void TimelineEditorUI::syncSelectionWithTracks()
{
    const auto& tracks = timeline.tracks;
    const int n = (int) tracks.size();

    bool unchanged = (size_t) n == knownTrackUids.size();

    for (int i = 0; unchanged && i < n; ++i)
        unchanged = tracks[(size_t) i].uid == knownTrackUids[(size_t) i];

    if (unchanged)
    {
        // The same tracks can still have changed points, names or labels, so these two are checked
        // even when the list is unchanged.
        followActiveKeyframe();
        tellIfSelectedTrackRelabelled();
        return;
    }

    bool anyTrackGone = false;

    // Where the track an old index named is now; a track that is gone gives, when asked, the
    // row now at its place (re-validated into the list), else -1.
    const auto follow = [&] (int oldIndex, bool keepARow) -> int
    {
        // An index outside the old list, such as -1 for none, named no track and so does not count
        // as one that is gone.
        if (juce::isPositiveAndBelow (oldIndex, (int) knownTrackUids.size()))
        {
            const auto uid = knownTrackUids[(size_t) oldIndex];

            for (int i = 0; i < n; ++i)
                if (tracks[(size_t) i].uid == uid)
                    return i;

            anyTrackGone = true;
        }

        if (! keepARow || n == 0)
            return -1;

        // Keeps a row selected near the old place: with three rows left, old index 5 gives 2. An
        // unset -1 gives 0, so the first row is selected once there are tracks.
        return juce::jlimit (0, n - 1, oldIndex);
    };

    // The uid is taken before the index is overwritten, because the index alone cannot show a
    // change: when the selected row 0 is removed, the next track moves up to row 0 and the
    // selection names another track under the same number.
    const auto oldSelectedUid = juce::isPositiveAndBelow (selectedTrack, (int) knownTrackUids.size())
                                    ? knownTrackUids[(size_t) selectedTrack] : juce::uint64 (0);
    const int oldSelected = selectedTrack;

    selectedTrack = follow (selectedTrack, true);
    timeline.selectedTrack = follow (timeline.selectedTrack, true);

    // Collected in a new set, since moved indices written into the old one could mix with indices
    // not yet translated. Tracks that are gone give -1 and drop out.
    std::set<int> tracksNow;
    for (auto t : selectedTracks)
        if (const int moved = follow (t, false); moved >= 0)
            tracksNow.insert (moved);
    selectedTracks = std::move (tracksNow);

    activeKeyframeTrack = follow (activeKeyframeTrack, false);
    // Runs after the track index has been moved, because it looks the point up in that track; a
    // track that is gone leaves -1 and the active point is cleared.
    followActiveKeyframe();

    hoveredKeyframeTrack = hoveredKeyframeIndex = -1;
    hoveredSelectorTrack = -1;

    // These two drags hold row numbers of the old list, so they end here instead of acting on
    // another track.
    if (dragMode == DragMode::ReorderTrack || dragMode == DragMode::ResizeTrack)
    {
        dragMode = DragMode::None;
        reorderSourceTrack = reorderTargetTrack = resizeTrack = -1;
    }

    // Removing a track removes its clips, which renumbers the clips after them: what the clip
    // selection named may now be other clips.
    if (anyTrackGone)
    {
        cancelInlineLyricEdit();
        primaryClip = {};
        selectedClips.clear();
        groupStartTimes.clear();
        clearHover();

        if (dragMode != DragMode::None)
            dragMode = DragMode::None;
    }

    // Must come after the last use of `follow`, which reads the old uids, and before the callbacks
    // below, so a handler that syncs again sees an unchanged list.
    rememberTrackList();

    // A new index for the same track counts as moved too, since the editor is told an index.
    const bool selectionMoved = selectedTrack != oldSelected
                                 || ! timeline.isValidTrackIndex (selectedTrack)
                                 || tracks[(size_t) selectedTrack].uid != oldSelectedUid;

    if (selectionMoved)
        notifyTrackSelected (selectedTrack);
    else
        tellIfSelectedTrackRelabelled();

    repaint();
}

//==============================================================================
// Selection model.
void TimelineEditorUI::clearSelection()
{
    selectedClips.clear();
    selectedTracks.clear();
    groupStartTimes.clear();
}

bool TimelineEditorUI::isClipSelected (ClipRef clip) const
{
    return clip == primaryClip || std::find (selectedClips.begin(), selectedClips.end(), clip) != selectedClips.end();
}

// Adds a clip to the selection, or with allowRemove takes a selected one out, and keeps
// primaryClip on a member of the list. With A as primary and an empty list, toggling B gives A, B
// with B primary; toggling A then leaves B.
void TimelineEditorUI::toggleClipSelection (ClipRef clip, int track, bool allowRemove)
{
    // A clip can be primary without being listed; it is listed first, so that extending the
    // selection does not lose it.
    if (selectedClips.empty() && primaryClip.isSet())
    {
        selectedClips.push_back (primaryClip);

        if (selectedTrack >= 0)
            selectedTracks.insert (selectedTrack);
    }

    const auto found = std::find (selectedClips.begin(), selectedClips.end(), clip);

    if (found != selectedClips.end())
    {
        // The last selected clip cannot be toggled off; it just becomes primary again.
        if (allowRemove && selectedClips.size() >= 2)
        {
            selectedClips.erase (found);
            primaryClip = selectedClips.back();
            return;
        }
    }
    else
    {
        selectedClips.push_back (clip);
    }

    primaryClip = clip;

    if (track >= 0)
    {
        // Before the assignment, because the sync translates selectedTrack from the old list and
        // would otherwise move the new index.
        syncSelectionWithTracks();
        selectedTrack = track;
        selectedTracks.insert (track);
        notifyTrackSelected (track);
    }
}

// Handles a press on a clip in three ways. Shift toggles the clip, starts an empty marquee at the
// pointer and returns true. A press on a member of a group of two or more keeps the group, so it
// can be moved as one. Any other press selects this clip alone; the last two return false.
bool TimelineEditorUI::selectClipForDrag (ClipRef clip, const juce::MouseEvent& e, double clickTime, int row)
{
    if (e.mods.isShiftDown())
    {
        marqueeStart = marqueeEnd = e.getPosition();
        dragStartTime = clickTime;
        toggleClipSelection (clip, row, true);
        snapshotSelectionStarts();
        repaint();
        return true;
    }

    if (isClipSelected (clip) && selectedClips.size() >= 2)
    {
        primaryClip = clip;
        dragStartTime = clickTime;
        snapshotSelectionStarts();
        return false;
    }

    clearSelection();
    primaryClip = clip;
    selectedClips.push_back (clip);
    selectedTracks.insert (row);
    dragStartTime = clickTime;
    snapshotSelectionStarts();
    return false;
}

// groupStartTimes runs parallel to selectedClips, so an invalid clip still gets an entry, 0.0, to
// keep the later positions matched. It must be taken again whenever the list changes.
void TimelineEditorUI::snapshotSelectionStarts()
{
    groupStartTimes.clear();

    for (auto clip : selectedClips)
        groupStartTimes.push_back (timeline_clips::isValid (timeline, clip) ? timeline_clips::startOf (timeline, clip) : 0.0);
}

// Adds the track and its clips to what is already selected. Passing false for allowRemove matters:
// clips selected before stay selected instead of being toggled off.
void TimelineEditorUI::selectTrackWithClips (int track)
{
    if (! timeline.isValidTrackIndex (track))
        return;

    syncSelectionWithTracks();
    selectedTracks.insert (track);
    selectedTrack = track;
    notifyTrackSelected (track);

    for (auto kind : allClipKinds)
        for (int i = 0; i < timeline_clips::count (timeline, kind); ++i)
            if (timeline_clips::trackOf (timeline, { kind, i }) == track)
                toggleClipSelection ({ kind, i }, track, false);
}

void TimelineEditorUI::applyMarqueeSelection (juce::Rectangle<int> r)
{
    selectedClips.clear();
    selectedTracks.clear();

    const int n = (int) timeline.tracks.size();

    for (int t = 0; t < n; ++t)
    {
        const int top = getTrackTop (t);
        const int height = timeline.getTrackHeight (t);

        // Touching edges count as a hit, so even a marquee without height selects the row it lies
        // on.
        if (top + height >= r.getY() && top <= r.getBottom())
            selectedTracks.insert (t);
    }

    for (auto kind : allClipKinds)
    {
        for (int i = 0; i < timeline_clips::count (timeline, kind); ++i)
        {
            const ClipRef clip { kind, i };
            const int track = timeline_clips::trackOf (timeline, clip);
            const int top = getTrackTop (track);
            const int height = timeline.getTrackHeight (track);

            // Clips are tested 2 pixels inside their row: for a row at 100 with height 40, the
            // marquee must reach down to 102 and start no lower than 138. A marquee can therefore
            // select a row by its edge without its clips.
            if (! (top + height - 2 >= r.getY() && r.getBottom() >= top + 2))
                continue;

            const float x1 = timeToX (timeline_clips::startOf (timeline, clip));
            const float x2 = timeToX (timeline_clips::endOf (timeline, clip));

            // Very short clips are treated as 8 pixels wide so they can be caught: one drawn from
            // 200 to 203 is hit up to 208.
            if ((float) r.getX() <= std::max (x2, x1 + 8.0f) && (float) r.getRight() >= x1)
                selectedClips.push_back (clip);
        }
    }

    if (! selectedClips.empty())
        primaryClip = selectedClips.back();

    // The set is ordered, so its last element is the lowest row touched.
    if (! selectedTracks.empty())
        selectedTrack = *selectedTracks.rbegin();
}

//==============================================================================
// Operations of the editor.
void TimelineEditorUI::togglePlayback()
{
    if (! canEdit())
        return;

    timeline.playing = ! timeline.playing.load();
    repaint();
}

// Makes one track the only selected one but leaves the clip selection as it is. The sync comes
// before the range check, so that a selection made for an older list is brought up to date even
// when the index is refused.
void TimelineEditorUI::selectTrack (int track)
{
    syncSelectionWithTracks();

    if (! timeline.isValidTrackIndex (track))
        return;

    setSelectedTrackBoth (track);
    selectedTracks = { track };
    applySceneAtTime (timeline.playheadSeconds.load(), true);
    notifyTrackSelected (track);
    repaint();
}

void TimelineEditorUI::selectLastMediaClip()
{
    syncSelectionWithTracks();

    if (! timeline.mediaClips.empty())
    {
        // The last entry of the vector, whatever its start time; it need not be the last clip
        // along the timeline.
        const int last = (int) timeline.mediaClips.size() - 1;
        const int track = timeline.mediaClips.back().track;

        clearSelection();
        setSelectedTrackBoth (track);
        primaryClip = { SelectedClipKind::Media, last };
        selectedClips = { primaryClip };
        selectedTracks = { track };
        scrollTrackIntoView (track);
        notifyTrackSelected (track);
    }

    repaint();
}

// Scrolls only as far as needed and leaves a row that is fully in view where it is. With 200
// visible pixels, no scroll, 240 pixels of rows above and a row of 60, the bottom lies at 300 and
// the scroll becomes 100. A row above the view is brought to the top.
void TimelineEditorUI::scrollTrackIntoView (int track)
{
    if (! timeline.isValidTrackIndex (track))
        return;

    const int visible = std::max (getHeight() - 68, 42);
    int above = 0;

    for (int i = 0; i < track; ++i)
        above += timeline.getTrackHeight (i);

    const int height = timeline.getTrackHeight (track);

    if (above < verticalScroll)
        verticalScroll = above;
    else if (above + height > verticalScroll + visible)
        verticalScroll = std::max (above + height - visible, 0);
}

void TimelineEditorUI::clampVerticalScroll()
{
    // Allows 20 pixels beyond the last row: 500 pixels of tracks in a lane area of 300 scroll up
    // to 220. When everything fits, the limit is 0 and the view returns to the top.
    const int limit = std::max (getTotalTrackHeight() + 20 - getLaneAreaBounds().getHeight(), 0);
    verticalScroll = juce::jlimit (0, limit, verticalScroll);
}

void TimelineEditorUI::duplicateSelectedTrack()
{
    syncSelectionWithTracks();

    if (canEdit() && timeline.isValidTrackIndex (selectedTrack))
        duplicateTrackAndSelect (selectedTrack);
}

void TimelineEditorUI::duplicateTrackAndSelect (int track)
{
    const int copy = timeline.duplicateTrack (track, true, true);

    if (copy < 0)
        return;

    setSelectedTrackBoth (copy);
    selectedTracks = { copy };
    // lastAppliedSceneClip is an index, which need not fit once scene clips are added, split or
    // removed. It is dropped before the scene is applied again, here and in the clip operations
    // below.
    lastAppliedSceneClip = -1;
    applySceneAtTime (timeline.playheadSeconds.load(), true);
    notifyTrackSelected (copy);
    repaint();
}

// Returns to the start of the timeline and the top row with no clip or keyframe selected. Text in
// an open inline lyric edit is cancelled, not committed, and selectedTrack stays on its track.
void TimelineEditorUI::resetView()
{
    cancelInlineLyricEdit();
    syncSelectionWithTracks();

    viewStart = 0.0;
    verticalScroll = 0;
    lastAppliedSceneClip = -1;
    primaryClip = {};
    dragMode = DragMode::None;
    clearSelection();
    clearActiveKeyframe();
    applySceneAtTime (timeline.playheadSeconds.load(), true);
    repaint();
}

//==============================================================================
// The keyframe tool's active point and the hover.
void TimelineEditorUI::setActiveKeyframe (int track, int index)
{
    // An invalid track or point clears the active keyframe instead of keeping the former one, so a
    // failed pick cannot leave an old point to be deleted.
    if (! timeline.isValidTrackIndex (track)
        || ! juce::isPositiveAndBelow (index, (int) timeline.tracks[(size_t) track].trackPoints.size()))
    {
        clearActiveKeyframe();
        return;
    }

    const auto& shown = timeline.tracks[(size_t) track];
    activeKeyframeTrack = track;
    activeKeyframeIndex = index;
    // Lane ID and point uid are kept beside the indices, because followActiveKeyframe needs them
    // to recognise the point after the lane was sorted, switched or restored.
    activeKeyframeLane = shown.automationParamID;
    activeKeyframePoint = shown.trackPoints[(size_t) index].uid;
}

void TimelineEditorUI::clearActiveKeyframe()
{
    activeKeyframeTrack = activeKeyframeIndex = -1;
    activeKeyframeLane.clear();
    activeKeyframePoint = 0;
}

void TimelineEditorUI::followActiveKeyframe()
{
    if (activeKeyframeIndex < 0)
        return;

    // trackPoints belongs to the lane the track shows now. When that is another lane, the picked
    // point is not in view and is let go.
    if (! timeline.isValidTrackIndex (activeKeyframeTrack)
        || timeline.tracks[(size_t) activeKeyframeTrack].automationParamID != activeKeyframeLane)
    {
        clearActiveKeyframe();
        return;
    }

    // Neither its index nor its time names the point: a move re-sorts the lane, and an undo
    // puts the points back in another order at other times. Its uid does.
    const auto& points = timeline.tracks[(size_t) activeKeyframeTrack].trackPoints;
    const auto found = std::find_if (points.begin(), points.end(),
                                     [this] (const AutomationPoint& p) { return p.uid == activeKeyframePoint; });

    // A point that moved past its right neighbour goes from index 1 to 2 and stays active; one
    // that no longer exists clears the pick.
    if (found != points.end())
        activeKeyframeIndex = (int) std::distance (points.begin(), found);
    else
        clearActiveKeyframe();
}

void TimelineEditorUI::clearHover()
{
    hoveredToolbarButton = ToolbarButton::None;
    hoveredSelectorTrack = -1;
    hoveredKeyframeTrack = hoveredKeyframeIndex = -1;
    hoveredClip = {};
    hoveredClipEdge = 0;
}

//==============================================================================
// Clip operations of keys and menus.
void TimelineEditorUI::copyPrimaryClip()
{
    // The clipboard holds a copy of the record, so it can still be pasted after the source clip is
    // deleted. Without a valid primary clip the earlier contents stay.
    if (primaryClip.isSet() && timeline_clips::isValid (timeline, primaryClip))
        clipboard = timeline_clips::copyRecord (timeline, primaryClip);
}

void TimelineEditorUI::duplicateSelectedClip()
{
    if (! primaryClip.isSet() || ! timeline_clips::isValid (timeline, primaryClip))
        return;

    const auto copy = timeline_clips::duplicate (timeline, primaryClip, selectedTrack, -1.0);

    if (! copy.isSet())
        return;

    // Before primaryClip is set, because a sync that finds a selected track gone empties it and
    // would lose the new copy.
    syncSelectionWithTracks();
    primaryClip = copy;

    if (copy.kind == SelectedClipKind::Scene)
    {
        lastAppliedSceneClip = -1;
        applySceneAtTime (timeline.playheadSeconds.load(), true);
    }

    clearSelection();
    selectedClips = { primaryClip };
    repaint();
}

void TimelineEditorUI::pasteClipAtPlayhead()
{
    if (std::holds_alternative<std::monostate> (clipboard))
        return;

    const auto copy = timeline_clips::paste (timeline, clipboard, selectedTrack, timeline.playheadSeconds.load());

    if (! copy.isSet())
        return;

    // Same order as in duplicateSelectedClip: sync first, then select the pasted clip.
    syncSelectionWithTracks();
    primaryClip = copy;

    if (copy.kind == SelectedClipKind::Scene)
    {
        lastAppliedSceneClip = -1;
        applySceneAtTime (timeline.playheadSeconds.load(), true);
    }

    clearSelection();
    selectedClips = { primaryClip };
    repaint();
}

void TimelineEditorUI::splitPrimaryClipAt (double time)
{
    // Only a split that succeeded on a scene clip resets the remembered scene; a refused split
    // leaves the scene indices as they were.
    if (primaryClip.isSet() && timeline_clips::split (timeline, primaryClip, time))
        if (primaryClip.kind == SelectedClipKind::Scene)
            lastAppliedSceneClip = -1;
}

void TimelineEditorUI::deleteSelection()
{
    // Whatever goes, the indices the hover holds may name other clips and points afterwards.
    clearHover();

    // The point the user picked, wherever recording has moved it since.
    followActiveKeyframe();

    // With the keyframe tool the active point goes first and the clips stay. When there is no such
    // point, or the model refuses to remove it, the clip selection is deleted instead.
    if (currentTool == Tool::Keyframe && activeKeyframeIndex >= 0
        && timeline.removeAutomationKeyframe (activeKeyframeTrack, activeKeyframeIndex))
    {
        clearActiveKeyframe();
        // The parameters still hold values shaped by the removed point, so the lanes are applied
        // again at the playhead.
        timeline.applyAutomationToParameters (processorRef.parameters, timeline.playheadSeconds.load());
        return;
    }

    if (selectedClips.size() >= 2)
    {
        // Highest index first within each kind, so the indices still to go stay valid.
        for (auto kind : allClipKinds)
        {
            std::vector<int> indices;

            for (auto clip : selectedClips)
                if (clip.kind == kind)
                    indices.push_back (clip.index);

            // Sorted and freed of duplicates, since a second removal of the same index would hit
            // the clip that moved into its place: 3, 1, 3 becomes 1, 3, and then 3 is removed
            // before 1.
            std::sort (indices.begin(), indices.end());
            indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

            for (auto it = indices.rbegin(); it != indices.rend(); ++it)
                timeline_clips::remove (timeline, { kind, *it });
        }
    }
    else if (primaryClip.isSet())
    {
        // With fewer than two listed clips the primary clip decides, which also covers one that
        // was never put in the list.
        timeline_clips::remove (timeline, primaryClip);
    }

    // Whatever went, nothing stays selected: the indices now name other clips.
    clearSelection();
    primaryClip = {};
    lastAppliedSceneClip = -1;
}

} // namespace kst
