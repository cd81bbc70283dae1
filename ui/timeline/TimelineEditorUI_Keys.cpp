// The timeline view's keys, its 30 Hz timer, the scene parameters it pushes into the processor
// and the inline editing of lyric text.
#include "ui/timeline/TimelineEditorUI.h"

#include "engine/parameters/ParameterAccess.h"
#include "engine/timeline/SceneClipMode.h"

namespace kst
{

namespace
{
    constexpr double pageAtFraction = 0.92;     // playback pages once the playhead passes this
    constexpr double pageToFraction = 0.15;     // ...and puts it here in the new view

    // The letter matches in either case, because a key code can arrive as 'a' (97) or 'A' (65).
    // Modifiers are not looked at here, so each shortcut has to test them itself.
    bool isLetter (const juce::KeyPress& key, char upper)
    {
        const int code = key.getKeyCode();
        return code == upper || code == upper + ('a' - 'A');
    }

    // Shift and Alt must both be up. That keeps Ctrl+Shift+Z out of the undo branch in keyPressed,
    // so it reaches the redo test further down.
    bool isCommandOnly (const juce::ModifierKeys& mods)
    {
        return mods.isCommandDown() && ! mods.isShiftDown() && ! mods.isAltDown();
    }
}

/** "mm:ss.hh" of a time, rounded to hundredths first so 59.999 s reads 01:00.00. */
juce::String formatTimelineTime (double seconds)
{
    // The finite test comes first because llround gives no defined result for NaN or infinity.
    // Those and negative times read as 00:00.00.
    const auto hundredths = std::isfinite (seconds) ? std::max ((juce::int64) std::llround (seconds * 100.0), (juce::int64) 0)
                                                    : (juce::int64) 0;
    const auto minutes = (int) (hundredths / 6000);
    // The remainder runs from 0 to 59.99 and is padded to five characters. 75.25 s is 7525
    // hundredths, which gives 1 minute and 15.25, so "01:15.25".
    const double rest = (double) (hundredths % 6000) / 100.0;
    return juce::String::formatted ("%02d:%05.2f", minutes, rest);
}

//==============================================================================
bool TimelineEditorUI::keyPressed (const juce::KeyPress& key)
{
    // Returning false tells JUCE the key was not used, so it can be offered to the parent
    // components.
    if (! canEdit())
        return false;

    // Branches below act on stored selections such as primaryClip, so these are synced with the
    // tracks before anything reads them.
    syncSelectionWithTracks();

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const double playhead = timeline.playheadSeconds.load();

    // The tool, duplicate, split, delete and play branches fall through to the shared repaint at
    // the end. The zoom, undo, copy and paste branches return on their own.
    if (isLetter (key, 'A'))      currentTool = Tool::Select;
    else if (isLetter (key, 'B')) currentTool = Tool::Blade;
    else if (isLetter (key, 'K')) currentTool = Tool::Keyframe;
    else if (code == '+' || code == '=')
    {
        // The steps multiply, so one + followed by one - comes back to the same zoom as long as
        // setZoom accepts both values.
        setZoom (zoom * 1.5, playhead);
        return true;
    }
    else if (code == '-')
    {
        setZoom (zoom / 1.5, playhead);
        return true;
    }
    else if (code == '0')
    {
        setZoom (1.0, 0.0);
        return true;
    }
    else if (isLetter (key, 'Z') && isCommandOnly (mods))
    {
        undoOrRedo (false);
        return true;
    }
    else if ((isLetter (key, 'Y') && isCommandOnly (mods))
             || (isLetter (key, 'Z') && mods.isCommandDown() && mods.isShiftDown() && ! mods.isAltDown()))
    {
        undoOrRedo (true);
        return true;
    }
    else if (isLetter (key, 'C') && isCommandOnly (mods))
    {
        copyPrimaryClip();
        return true;
    }
    else if ((isLetter (key, 'P') || isLetter (key, 'V')) && isCommandOnly (mods))
    {
        pasteClipAtPlayhead();
        return true;
    }
    else if (isLetter (key, 'D') && isCommandOnly (mods))
    {
        // A primary clip takes precedence; the track is duplicated only when no clip is set.
        if (primaryClip.isSet())
            duplicateSelectedClip();
        else
            duplicateSelectedTrack();
    }
    else if (isLetter (key, 'S') && ! mods.isCommandDown() && ! mods.isCtrlDown())
    {
        // Only a plain S splits: Ctrl+S and Ctrl+Shift+S are the editor's save keys.
        splitPrimaryClipAt (playhead);
    }
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteSelection();
    }
    else if (code == juce::KeyPress::spaceKey)
    {
        togglePlayback();
    }
    else
    {
        return false;
    }

    repaint();
    return true;
}

//==============================================================================
void TimelineEditorUI::timerCallback()
{
    syncSelectionWithTracks();

    // An empty timeline still counts as one second long, which keeps the range for the view start
    // valid.
    const double length = std::max (timeline.getTimelineLength(), 1.0);
    const double visDur = getVisibleDuration();
    const double maxStart = std::max (length - visDur, 0.0);
    // The length or the zoom may have changed since the last tick, so the start is limited again
    // each time. NaN would pass straight through jlimit, hence the separate finite test.
    viewStart = std::isfinite (viewStart) ? juce::jlimit (0.0, maxStart, viewStart) : 0.0;

    const double p = timeline.playheadSeconds.load();
    const auto text = formatTimelineTime (p) + "  /  " + formatTimelineTime (length);

    if (text != timeText)
    {
        timeText = text;
        repaint (0, 0, getWidth(), 34);
    }

    // With editing disallowed this is false even while the transport runs, so the view stops
    // paging and nothing below writes to the parameters.
    const bool playing = timeline.playing.load() && canEdit();

    if (playing)
    {
        // With 10 s visible, the page turns once the playhead is more than 9.2 s into the view,
        // and the new view starts 1.5 s before it. A playhead behind the view, as after a jump
        // back, turns the page too.
        if (zoom > 1.01 && (p > viewStart + visDur * pageAtFraction || p < viewStart))
            viewStart = juce::jlimit (0.0, maxStart, p - visDur * pageToFraction);

        // Without force the scene is written only when another clip becomes active, while
        // automation is applied on each playing tick. Automation runs second, so it has the last
        // word on a parameter both of them write.
        applySceneAtTime (p, false);
        timeline.applyAutomationToParameters (processorRef.parameters, p);
    }

    // Only what moved is repainted: the whole view when it scrolled, zoomed or the transport
    // changed, else the playhead's old and new strips and the automation status chip.
    const bool viewChanged = viewStart != lastTimerViewStart || zoom != lastTimerZoom;

    if (viewChanged || playing != lastTimerPlaying)
    {
        repaint();
    }
    else if (p != lastTimerPlayhead)
    {
        repaint (getPlayheadStrip (lastTimerPlayhead));
        repaint (getPlayheadStrip (p));

        // The status chip shows the lane's value at the playhead (an empty lane's hint stays as it is).
        if (timeline.isValidTrackIndex (selectedTrack) && ! timeline.tracks[(size_t) selectedTrack].trackPoints.empty())
            if (const auto chip = getAutomationChipCandidate(); ! chip.isEmpty())
                repaint (chip.getSmallestIntegerContainer().expanded (2));
    }

    // These are stored after the comparisons above, ready for the next tick. The playing value
    // includes canEdit, so losing edit access during playback also causes a full repaint.
    lastTimerPlayhead = p;
    lastTimerViewStart = viewStart;
    lastTimerZoom = zoom;
    lastTimerPlaying = playing;
}

//==============================================================================
void TimelineEditorUI::applySceneAtTime (double time, bool force)
{
    if (! canEdit())
        return;     // an export drives the scene parameters itself

    const int i = timeline.findActiveSceneClip (time, -1);

    // In a gap between scenes the parameters keep their values and lastAppliedSceneClip stays as
    // it was. Playing out of a clip and back into the same one therefore writes nothing.
    if (! juce::isPositiveAndBelow (i, (int) timeline.sceneClips.size()))
        return;

    // The index alone decides whether a scene is new. Code that edits, moves or replaces scene
    // clips must reset it to -1 or pass force, or the changed values wait until another clip
    // becomes active.
    if (! force && i == lastAppliedSceneClip)
        return;

    lastAppliedSceneClip = i;
    const auto& clip = timeline.sceneClips[(size_t) i];
    const int mode = resolveSceneClipVisualMode (clip, processorRef.presetManager.presets);

    // A negative mode leaves the visual mode and its category untouched, but the clip's grid is
    // still written.
    if (mode >= 0)
    {
        writeParameter ("visual_mode", (float) mode);
        writeParameter ("visual_category", (float) (mode / modesPerCategory));
    }

    writeParameter ("grid_rows", (float) clip.gridRows);
    writeParameter ("grid_cols", (float) clip.gridCols);
}

void TimelineEditorUI::setSceneVisualMode (int mode)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    const int m = juce::jlimit (0, numVisualModes - 1, mode);
    // The parameter is written before any clip is looked at, so the mode changes even when no
    // scene clip is selected.
    writeParameter ("visual_mode", (float) m);

    bool changedAny = false;

    // The setter stands to the left of the || so that it runs for each selected scene clip. The
    // other way round, the first success would skip the rest.
    for (auto clip : selectedClips)
        if (clip.kind == SelectedClipKind::Scene && timeline_clips::isValid (timeline, clip))
            changedAny = timeline.setSceneClipVisualMode (clip.index, m, {}) || changedAny;

    if (changedAny)
    {
        // Clearing the index makes the next playing tick write the scene under the playhead again.
        lastAppliedSceneClip = -1;
        repaint();
        return;
    }

    if (primaryClip.kind == SelectedClipKind::Scene && timeline_clips::isValid (timeline, primaryClip)
        && timeline.setSceneClipVisualMode (primaryClip.index, m, {}))
    {
        // The primary clip's new mode has just been written to the parameter, so the clip is
        // marked as applied.
        lastAppliedSceneClip = primaryClip.index;
        repaint();
    }
}

void TimelineEditorUI::setSceneGridSize (int rows, int columns)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    bool changedAny = false;

    // As in setSceneVisualMode, the setter comes before the || so that one success does not stop
    // the loop's later changes.
    for (auto clip : selectedClips)
        if (clip.kind == SelectedClipKind::Scene && timeline_clips::isValid (timeline, clip))
            changedAny = timeline.setSceneClipGrid (clip.index, rows, columns) || changedAny;

    if (changedAny)
    {
        repaint();
        return;
    }

    // Reached when no selected scene clip changed. The primary scene clip is the next choice, then
    // the scene under the playhead; with neither, target stays out of range and nothing happens.
    int target = -1;

    if (primaryClip.kind == SelectedClipKind::Scene && timeline_clips::isValid (timeline, primaryClip))
        target = primaryClip.index;
    else
        target = timeline.findActiveSceneClip (timeline.playheadSeconds.load(), -1);

    if (juce::isPositiveAndBelow (target, (int) timeline.sceneClips.size()) && timeline.setSceneClipGrid (target, rows, columns))
        repaint();
}

int TimelineEditorUI::pickFreeVisualMode (double time) const
{
    constexpr int modeStep = 9;     // a different category and a different place in it
    constexpr int maxTries = 10;

    int m = juce::jlimit (0, numVisualModes - 1, (int) getParameterPlainValue (processorRef.parameters, "visual_mode"));
    const auto active = timeline.getActiveSceneClips (time);

    // Starting from the current mode, each taken mode moves the candidate on by nine, wrapping at
    // numVisualModes: 4, 13, 22 and so on. After ten taken candidates the next one is returned
    // without a test, so the result can already be in use.
    for (int attempt = 0; attempt < maxTries; ++attempt)
    {
        const bool taken = std::any_of (active.begin(), active.end(), [&] (const SceneClip& clip)
        {
            return resolveSceneClipVisualMode (clip, processorRef.presetManager.presets) == m;
        });

        if (! taken)
            break;

        m = (m + modeStep) % numVisualModes;
    }

    return m;
}

//==============================================================================
void TimelineEditorUI::beginInlineLyricEdit (int clip)
{
    if (! juce::isPositiveAndBelow (clip, (int) timeline.lyricClips.size()))
        return;

    const auto& lyric = timeline.lyricClips[(size_t) clip];
    // The index must be set before the editor is used, because commitInlineLyricEdit does nothing
    // while it is negative.
    editingLyricClip = clip;

    const int x = juce::roundToInt (timeToX (lyric.start));
    // A clip drawn 60 pixels wide still gets a 180 pixel editor, so short clips leave room to
    // type.
    const int width = std::max (juce::roundToInt (timeToX (lyric.end)) - x, 180);
    const int height = std::max (timeline.getTrackHeight (lyric.track) - 4, 16);

    lyricEditor.setBounds (x, getTrackTop (lyric.track) + 2, width, height);
    // The false argument keeps this from sending a text change notification.
    lyricEditor.setText (lyric.text, false);
    lyricEditor.setVisible (true);
    lyricEditor.grabKeyboardFocus();
    lyricEditor.selectAll();
}

void TimelineEditorUI::commitInlineLyricEdit()
{
    if (editingLyricClip < 0 || ! lyricEditor.isVisible())
        return;

    // Index and text are copied before the state is cleared, as both are needed once the editor is
    // hidden.
    const int clip = editingLyricClip;
    const auto text = lyricEditor.getText();

    editingLyricClip = -1;          // first: hiding the editor moves the focus and calls back here
    lyricEditor.setVisible (false);

    // The clip list may have changed while the editor was open, so the index is checked again.
    // Unchanged text is not sent to the model.
    if (juce::isPositiveAndBelow (clip, (int) timeline.lyricClips.size())
        && timeline.lyricClips[(size_t) clip].text != text)
        timeline.setLyricClipText (clip, text);

    repaint();
}

void TimelineEditorUI::cancelInlineLyricEdit()
{
    // Cleared before hiding, so the commit that a focus change sets off finds no edit and the
    // typed text is dropped.
    editingLyricClip = -1;
    lyricEditor.setVisible (false);
}

} // namespace kst
