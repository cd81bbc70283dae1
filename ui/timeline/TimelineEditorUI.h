#pragma once

#include "engine/processor/KestruneProcessor.h"
#include "ui/timeline/AutomationTargets.h"
#include "ui/timeline/TimelineClipRef.h"
#include "ui/timeline/TimelinePalette.h"
#include "ui/timeline/TimelinePrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

namespace kst
{

/** The time read-out's form of a time: "mm:ss.hh", rounded to hundredths. */
juce::String formatTimelineTime (double seconds);

/** The editor's multi-track timeline view: toolbar, ruler, track headers and lanes, the clips of
    the six kinds, the selected track's automation, the playhead and a scrollbar. It draws the
    processor's TimelineModel straight from its records and changes it only through the model's
    operations, so undo, project files and playback see every edit. A drag changes the model on
    each move without recording and ends with one committing call: a whole drag is one undo step.

    The selection follows its tracks when the track list changes (insertions, removals, moves,
    undo, loads) and tells onTrackSelected whenever the selected track moves.

    The code is split by concern: TimelineEditorUI.cpp (life, selection, public operations),
    _Geometry, _ClipLayout (where a clip's parts and captions go), _Paint, _PaintTracks, _Mouse,
    _Keys (keys, timer, scenes, inline lyrics), _Drops, _Menus and _Prompts.

    Thread: message thread only (the 30 Hz timer included). The playhead and the transport flags
    are atomics the audio threads may change while a frame is painted.
*/
class TimelineEditorUI : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::DragAndDropTarget,
                         public juce::Timer,
                         public juce::TooltipClient
{
public:
    enum class Tool : int { Select = 0, Blade = 1, Keyframe = 2 };

    enum class DragMode : int
    {
        None = 0, Scrub, MoveClips, TrimStart, TrimEnd, FadeIn, FadeOut, Keyframe,
        Scrollbar, ZoomSlider, ReorderTrack, ResizeTrack, Marquee
    };

    enum class ToolbarButton : int
    {
        None = 0, AddTrack, GoToStart, PlayPause, Loop, SelectTool, BladeTool, KeyframeTool,
        Undo, Redo, ZoomReset, ZoomOut, ZoomSlider, ZoomIn
    };

    static constexpr int numToolbarButtons = 13;

    /** A keyframe of a track's active lane found under a point. */
    struct KeyframeHit
    {
        bool found = false;
        int track = -1;
        int index = -1;
    };

    explicit TimelineEditorUI (KestruneProcessor& processor);
    ~TimelineEditorUI() override;

    /** Called with the track index whenever the selected track moves (a click, a menu, or the
        selection following its track after the track list changed).
    */
    std::function<void (int)> onTrackSelected;

    /** Called with the track index when the selected track stayed selected but its name or
        short label changed (a rename, its undo or redo, a reorder that renumbered it).
    */
    std::function<void (int)> onSelectedTrackRelabelled;

    //==============================================================================
    // Operations of the editor.

    /** The one place that starts and stops playback; nothing while the view is disabled. */
    void togglePlayback();
    void selectTrack (int track);
    void selectLastMediaClip();
    void duplicateSelectedTrack();
    void resetView();
    void setSceneVisualMode (int mode);
    void setSceneGridSize (int rows, int columns);
    void showAddTrackPopupMenu();

    /** Lets go of the processor before it is destroyed (the editor's host freed it first): the
        timer stops, the model is no longer listened to, a running chooser closes, and from
        then on the view paints blank and edits nothing. */
    void detachFromProcessor();

    int getSelectedTrack() const noexcept                       { return selectedTrack; }

    //==============================================================================
    // What the view shows and holds (the editor, the tests).
    Tool getCurrentTool() const noexcept                         { return currentTool; }
    ClipRef getPrimaryClip() const noexcept                      { return primaryClip; }
    const std::vector<ClipRef>& getSelectedClips() const noexcept { return selectedClips; }
    const std::set<int>& getSelectedTracks() const noexcept      { return selectedTracks; }
    const ClipRecord& getClipboard() const noexcept              { return clipboard; }
    DragMode getDragMode() const noexcept                        { return dragMode; }
    double getZoom() const noexcept                              { return zoom; }
    double getViewStart() const noexcept                         { return viewStart; }
    int getVerticalScroll() const noexcept                       { return verticalScroll; }
    const juce::String& getTimeText() const noexcept             { return timeText; }
    KeyframeHit getActiveKeyframe() const noexcept               { return { activeKeyframeIndex >= 0, activeKeyframeTrack, activeKeyframeIndex }; }
    ClipRef getHoveredClip() const noexcept                      { return hoveredClip; }
    int getEditingLyricClip() const noexcept                     { return editingLyricClip; }
    juce::TextEditor& getLyricEditor() noexcept                  { return lyricEditor; }
    int getLastAppliedSceneClip() const noexcept                 { return lastAppliedSceneClip; }

    //==============================================================================
    // Geometry (local coordinates; every position follows from the current size).
    juce::Rectangle<int> getLaneAreaBounds() const;
    juce::Rectangle<int> getScrollbarBounds() const;
    double getVisibleDuration() const;
    float timeToX (double time) const;
    double xToTime (float x) const;
    int getTrackTop (int track) const;
    int trackAtY (int y) const;
    int getTotalTrackHeight() const;
    juce::Rectangle<int> getAutomationSelectorBounds (int track) const;
    int trackResizeEdgeAt (int y) const;
    ToolbarButton toolbarButtonAt (juce::Point<int> p) const;
    juce::Rectangle<int> getToolbarButtonBounds (ToolbarButton button) const;
    KeyframeHit hitTestKeyframe (juce::Point<int> p) const;

    /** The caption painted on a clip of any kind; empty for an invalid reference. */
    juce::String getClipCaption (ClipRef clip) const;

    /** Where the parts of one clip are painted, in local coordinates. */
    struct ClipLayout
    {
        juce::Rectangle<float> body;        // the clip's rectangle; empty: the clip is not drawn
        float stripHeight = 0.0f;           // its title strip along the top of the body
        juce::Rectangle<float> thumbnail;   // a media clip's thumbnail; empty: none drawn
        juce::Rectangle<float> caption;     // the area the caption is drawn into; empty: none
        juce::String text;                  // the caption drawn there (made only when it has room)

        /** True when the selected track's automation chip would cover the caption and the clip
            has no other place for it (the chip then stays away). */
        bool coveredByChip = false;
    };

    /** The layout a paint gives the clip now: captions start after a thumbnail and never lie
        under the automation chip of the selected track. */
    ClipLayout getClipLayout (ClipRef clip) const;

    /** The box of the selected track's automation hint or status chip at the top right of its
        lane; empty when none is drawn: no valid selected track, its row out of view, no room,
        or a caption of that row that would lie under it and has no other place in its clip.
    */
    juce::Rectangle<float> getAutomationChipBounds() const;

    /** The box a caption's glyphs take when drawn into `area` centred-left in the caption font:
        the text's width (at most the area's) and one line high. */
    juce::Rectangle<float> getCaptionTextBounds (const juce::String& caption, juce::Rectangle<float> area) const;

    /** The strip of the view a playhead at `time` covers (head, line and antialiasing). */
    juce::Rectangle<int> getPlayheadStrip (double time) const;

    //==============================================================================
    // The automation target tables of each track type (AutomationTargets.h).
    static std::vector<AutomationTargetInfo> getAutomationTargets (TrackType type);
    static juce::String getAutomationShortLabel (const juce::String& paramID);

    //==============================================================================
    // Zoom and the scene parameters.
    void setZoom (double newZoom, double anchorTime);
    void setZoomFromSlider (int x);

    /** Pushes the scene clip active at `time` into the processor's parameters (only when it is
        another clip than the last one pushed, unless forced).
    */
    void applySceneAtTime (double time, bool force);
    int pickFreeVisualMode (double time) const;

    //==============================================================================
    // Menus: each is built for the state when it opens; its handler works on the values captured
    // then. The builders and handlers are public so the menus can be checked item by item.
    juce::PopupMenu createAddTrackMenu (int capturedTrack) const;
    juce::PopupMenu createClipMenu (ClipRef clip) const;
    juce::PopupMenu createSceneClipMenu (int sceneClip) const;
    juce::PopupMenu createTrackHeaderMenu (int track) const;
    juce::PopupMenu createAutomationTargetMenu (int track) const;
    juce::PopupMenu createSnapFilterLaneMenu (int track) const;

    void handleAddTrackMenuResult (int id, int capturedTrack);
    void handleClipMenuResult (int id, ClipRef clip, double time);
    void handleSceneClipMenuResult (int id, int sceneClip, double time);
    void handleTrackHeaderMenuResult (int id, int track);
    /** True when the id was one of the automation target list's. */
    bool handleAutomationMenuResult (int id, int track);
    void addSnapFilterClipFromMenu (int id, int track, double time);

    void showClipContextMenu (ClipRef clip, double time);
    void showSceneClipMenu (int sceneClip, double time);
    void showTrackHeaderMenu (int track);
    void showTrackAutomationPopupMenu (int track);
    void showSnapFilterLaneMenu (int track, double time);

    // File chooser results.
    void audioOrLyricFileChosen (const juce::File& file);
    void mediaFileChosenForNewTrack (const juce::File& file);
    void mediaFileChosenForTrack (const juce::File& file, int track);
    void mediaFileChosenAtTime (const juce::File& file, double time, int track);

    // Prompts.
    void promptRenameTrack (int track);
    void promptEditKeyframeValue (int track, int point);
    void applyTrackRename (int track, int result, const juce::String& text);

    /** Applies a closed keyframe prompt; the reason when the entry was refused, else empty. */
    juce::String applyKeyframeEdit (const KeyframePromptForm& form, int result,
                                    const juce::StringPairArray& fieldTexts);

    //==============================================================================
    // Inline lyric editing.
    void beginInlineLyricEdit (int lyricClip);
    void commitInlineLyricEdit();
    void cancelInlineLyricEdit();

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void timerCallback() override;

    /** Over a track's header, the track's whole name (the header shortens a long one). */
    juce::String getTooltip() override;
    juce::String getTooltipAt (juce::Point<int> localPoint) const;

protected:
    //==============================================================================
    // The places where the view opens something of the desktop. Each is asynchronous; a test
    // stands in for them to see what would open and to answer it.
    virtual void showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> onResult);
    virtual void launchFileChooser (const juce::String& title, const juce::String& patterns,
                                    std::function<void (const juce::File&)> onChosen);
    virtual void showPrompt (const PromptForm& form,
                             std::function<void (int result, const juce::StringPairArray& fieldTexts)> onClosed);
    virtual void showNotice (const juce::String& title, const juce::String& message);

private:
    //==============================================================================
    // Selection (TimelineEditorUI.cpp).
    void clearSelection();
    void toggleClipSelection (ClipRef clip, int track, bool allowRemove);
    bool selectClipForDrag (ClipRef clip, const juce::MouseEvent& e, double clickTime, int row);
    void snapshotSelectionStarts();
    void selectTrackWithClips (int track);
    void applyMarqueeSelection (juce::Rectangle<int> r);
    bool isClipSelected (ClipRef clip) const;
    void duplicateSelectedClip();
    void pasteClipAtPlayhead();
    void copyPrimaryClip();
    void splitPrimaryClipAt (double time);
    void deleteSelection();

    /** Both selected-track values: the view's and the model's. */
    void setSelectedTrackBoth (int track);
    void notifyTrackSelected (int track);

    /** Follows the selected tracks to their new places after the track list changed (by their
        uids), re-validates what lost its track, and tells onTrackSelected. Cheap when nothing
        changed; called from the timer, the event handlers and after the view's own track edits.
    */
    void syncSelectionWithTracks();
    void rememberTrackList();
    void tellIfSelectedTrackRelabelled();

    /** The keyframe tool's active point: `index` of `track`'s shown lane, remembered with the
        lane and the point's uid so it can be found again; an invalid one clears it. */
    void setActiveKeyframe (int track, int index);
    void clearActiveKeyframe();

    /** Follows the active point by its uid to wherever it now is in its lane (a move that
        re-sorted the points, points inserted or removed before it, an undo or redo of any of
        these), or clears it when it is gone or its lane is no longer the one shown. */
    void followActiveKeyframe();

    /** Forgets what the mouse was over; the next move finds it again. */
    void clearHover();

    void scrollTrackIntoView (int track);
    void clampVerticalScroll();
    bool canEdit() const;
    void writeParameter (const char* paramID, float plainValue);

    //==============================================================================
    // Painting (_Paint.cpp, _PaintTracks.cpp).
    void paintToolbar (juce::Graphics&);
    void paintToolbarIcons (juce::Graphics&);
    void paintRuler (juce::Graphics&);
    void paintScrollbar (juce::Graphics&);
    void paintTrackRows (juce::Graphics&);
    void paintTrackHeader (juce::Graphics&, int track, int top, int height, int numberOfType);
    void paintClips (juce::Graphics&, juce::Rectangle<float> chip);
    void paintAutomationOverlay (juce::Graphics&, juce::Rectangle<float> chip);
    void paintPlayhead (juce::Graphics&);
    void paintMarquee (juce::Graphics&);
    void drawToolButtonBackground (juce::Graphics&, juce::Rectangle<int> r, ToolbarButton id, bool active);
    void drawClipEdgeHandles (juce::Graphics&, juce::Rectangle<float> r, int hoveredEdge);
    void drawKeyframeDiamond (juce::Graphics&, float cx, float cy);
    bool isRowVisible (int top, int height) const;

    /** The time axis of the lanes, taken once so a paint or a hit test does not ask the model
        for the timeline's length at every clip.
    */
    struct TimeAxis
    {
        double start = 0.0;
        double duration = 1.0;
        float left = 0.0f;
        float width = 0.0f;

        float toX (double time) const noexcept  { return left + (float) ((time - start) / duration) * width; }
        double end() const noexcept             { return start + duration; }
    };

    TimeAxis getTimeAxis() const;

    // Clip layout (_ClipLayout.cpp).
    /** The rectangle of a clip from x1 to x2 in the row at `top`: at least 8 px wide, 12 high. */
    static juce::Rectangle<float> getClipBody (float x1, float x2, int top, int height);

    /** The layout of a valid `clip` with `body` (getClipBody) in a row `height` high; `chip` is
        the automation chip of the clip's row, or empty. */
    ClipLayout layoutClip (ClipRef clip, juce::Rectangle<float> body, int height, juce::Rectangle<float> chip) const;

    /** The layout of a valid `clip` placed in the row at `top` by `axis`, or an empty one when
        the clip ends left of `span` or starts right of it. */
    ClipLayout layoutClipInRow (ClipRef clip, int top, int height, const TimeAxis& axis,
                                juce::Range<float> span, juce::Rectangle<float> chip) const;

    /** The font captions are measured and drawn in. */
    const juce::Font& getCaptionFont() const;

    /** The box of the automation chip as the selected track's row places it, before its
        captions are considered; empty when there is none. */
    juce::Rectangle<float> getAutomationChipCandidate() const;

    //==============================================================================
    // Mouse helpers (_Mouse.cpp).
    void mouseDownOnToolbar (ToolbarButton button, const juce::MouseEvent&);
    void mouseDownOnHeader (const juce::MouseEvent&, int row);
    void mouseDownOnLanes (const juce::MouseEvent&, double t, int row);
    void beginClipDrag (ClipRef clip, const juce::MouseEvent&, double t, int row);
    void dragPrimaryClip (double t, int row);
    void commitDrag();
    void scrollFromScrollbar (int x);
    ClipRef findClipAt (int row, double t) const;
    void goToStart();
    void undoOrRedo (bool redo);

    //==============================================================================
    // Menus, choosers and model helpers shared by them (_Menus.cpp).
    void addAutomationTargetItems (juce::PopupMenu&, int track) const;
    int addSceneTrackWithClip();
    int addLyricTrackWithClip();
    int addSynthLoopTrack();
    int addSnapFilterTrackWithClip();
    void duplicateTrackAndSelect (int track);
    void openMediaChooser (std::function<void (const juce::File&)> onChosen);

    //==============================================================================
    KestruneProcessor& processorRef;
    TimelineModel& timeline;

    Tool currentTool = Tool::Select;
    ClipRef primaryClip;                    // none at first: nothing is drawn selected or deleted
    int selectedTrack = 1;
    std::vector<ClipRef> selectedClips;
    std::set<int> selectedTracks;
    juce::Point<int> marqueeStart, marqueeEnd;
    std::vector<double> groupStartTimes;
    double dragStartTime = 0.0;
    DragMode dragMode = DragMode::None;
    ToolbarButton hoveredToolbarButton = ToolbarButton::None;
    int hoveredSelectorTrack = -1;
    int activeKeyframeTrack = -1, activeKeyframeIndex = -1;
    juce::String activeKeyframeLane;
    juce::uint64 activeKeyframePoint = 0;   // the AutomationPoint uid of the active point
    int hoveredKeyframeTrack = -1, hoveredKeyframeIndex = -1;
    ClipRef hoveredClip;
    int hoveredClipEdge = 0;
    int reorderSourceTrack = -1, reorderTargetTrack = -1;
    int resizeTrack = -1;
    int resizeStartY = 0;
    int resizeStartHeight = 42;
    int verticalScroll = 0;
    double zoom = 1.0;
    double viewStart = 0.0;
    juce::String timeText { "00:00.00  /  00:16.00" };
    ClipRecord clipboard;                   // a copy of the clip itself, not an index
    juce::Rectangle<int> buttonBounds[numToolbarButtons + 1];
    juce::Rectangle<int> timeDisplayBounds, toolGroupBounds;
    juce::TextEditor lyricEditor;
    int editingLyricClip = -1;
    double dragGrabOffset = 0.0;
    double dragClipStart = 0.0;
    double dragClipLength = 0.0;
    double dragSourceOffset = 0.0;
    int lastAppliedSceneClip = -1;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool detachedFromProcessor = false;

    // What the selection's track indices referred to when the track list was last seen.
    std::vector<juce::uint64> knownTrackUids;

    // The selected track as onTrackSelected or onSelectedTrackRelabelled last told of it.
    juce::uint64 toldTrackUid = 0;
    juce::String toldTrackName, toldTrackLabel;

    // Where the timer last saw the playhead and the view, to repaint only what moved.
    double lastTimerPlayhead = 0.0;
    double lastTimerViewStart = 0.0;
    double lastTimerZoom = 1.0;
    bool lastTimerPlaying = false;

    // A cache of fonts: filled by const queries too (caption widths).
    mutable timeline_palette::FontSet fonts;

    // Repaints after edits made elsewhere (other panels, the editor's undo, project loads).
    struct ModelChangeListener : public juce::ChangeListener
    {
        explicit ModelChangeListener (TimelineEditorUI& v) : view (v) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        TimelineEditorUI& view;
    };

    ModelChangeListener modelChangeListener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineEditorUI)
};

} // namespace kst
