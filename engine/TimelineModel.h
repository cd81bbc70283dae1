#pragma once

#include "engine/TimelineRecords.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <optional>

namespace kst
{

/** Everything the timeline knows: typed tracks, six kinds of clips, automation lanes, the
    transport, the selected track, the visual layering mode and the undo history.

    Threads: every edit, undo, import and load runs on the message thread. The record vectors
    change only there, under `lock`, so message-thread code may read them directly; any other
    thread goes through the locked operations. The audio threads take the lock once per block
    to mix. The transport fields are atomics read and written without the lock; selectedTrack
    and visualLayeringMode are plain message-thread values.

    Clips and FX routes name tracks by index; every track insertion, removal and move rewrites
    those indices. Audio tracks always occupy indices 0..n-1.
*/
class TimelineModel
{
public:
    TimelineModel();
    ~TimelineModel();

    //==============================================================================
    /** One recorded edit: the whole content before and after it. */
    class SnapshotUndoAction : public juce::UndoableAction
    {
    public:
        SnapshotUndoAction (TimelineModel& ownerModel, TimelineSnapshot beforeEdit, TimelineSnapshot afterEdit);
        ~SnapshotUndoAction() override;

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

        TimelineModel& owner;
        TimelineSnapshot before;
        TimelineSnapshot after;
    };

    //==============================================================================
    // Members, in construction order.
    juce::AudioFormatManager formatManager;
    juce::CriticalSection lock;                 // re-entrant; the model's only lock

    // Every step weighs one unit: about the last 100 steps are kept, never fewer than 30.
    static constexpr int maxUndoSteps = 100;
    static constexpr int minUndoSteps = 30;
    juce::UndoManager undoManager { maxUndoSteps, minUndoSteps };

    std::vector<TimelineTrack> tracks;
    std::vector<AudioClip> audioClips;
    std::vector<SceneClip> sceneClips;
    std::vector<LyricClip> lyricClips;
    std::vector<LogoClip> logoClips;
    std::vector<MediaClip> mediaClips;
    std::vector<FXClip> fxClips;
    std::vector<AutomationLane> automationLanes; // global lanes, tied to no track

    // The video frame cache member (kst::VideoFrameCache) is declared here, after the record
    // vectors and before the transport, so that it is destroyed (and its worker joined) after
    // the transport and before the records.

    std::atomic<bool> playing { false };
    std::atomic<bool> looping { true };
    std::atomic<double> playheadSeconds { 0.0 };

    int selectedTrack = 1;
    int visualLayeringMode = (int) VisualLayeringMode::TopTrackIsFront;

    //==============================================================================
    // Track management (message thread; every operation holds the lock for its body).
    static constexpr int minTrackHeight = 18;
    static constexpr int maxTrackHeight = 320;
    static constexpr int defaultTrackHeight = 42;

    int addTrack (TrackType type, const juce::String& name, const juce::String& paramID);
    int duplicateTrack (int index, bool withClips, bool withAutomation);
    bool removeTrack (int index);
    bool reorderTrack (int from, int to);
    bool renameTrack (int index, const juce::String& text);
    void setTrackMuted (int index, bool muted);
    void setTrackHeight (int index, int height);
    void setAllTrackHeights (int height);
    void adjustAllTrackHeights (int delta);
    int getTrackHeight (int index) const;
    juce::String getTrackActiveAutomationParam (int index) const;
    int findFirstTrackOfType (TrackType type) const;
    int findFreeTrack (TrackType type, double start, double end);
    int countAudioTracks() const;
    int countNonAudioTracks() const;
    juce::String getTrackShortLabel (int index) const;
    juce::String getVisualLayerLabel (int index) const;
    std::vector<int> getVisualTrackIndices() const;
    std::vector<int> getVisualTrackDrawOrder() const;

    bool isValidTrackIndex (int index) const noexcept   { return index >= 0 && index < (int) tracks.size(); }
    static bool isVisualTrackType (TrackType type) noexcept;

    //==============================================================================
    // Snapshots and undo (message thread).
    TimelineSnapshot captureSnapshot() const;
    void restoreSnapshot (const TimelineSnapshot& snapshot);

    /** Records one named step whose before-state is `before` (or the state kept by
        noteUncommittedChange, when an uncommitted change is pending) and whose after-state is
        the current content.
    */
    void pushUndoSnapshot (const juce::String& name, TimelineSnapshot before);

    /** Call before changing the content in place without recording (a drag's commit=false
        call). The first such change since the last recorded step keeps the state before it;
        the next recorded step takes that state as its before-state, so the whole gesture
        undoes as one step.
    */
    void noteUncommittedChange();
    bool hasUncommittedChange() const noexcept  { return pendingGestureBefore.has_value(); }

    bool undo();
    bool redo();

    /** Forgets every step (and a pending uncommitted before-state). */
    void clearUndoHistory();

    //==============================================================================
    // Ready-made timelines (message thread).
    void resetToDefault();
    void loadDemoTimeline();
    void addSynthDemoLoop (double lengthSeconds, double sampleRate, int track);

    //==============================================================================
    // Clip additions used by the demo timeline (message thread; each records one step).
    static constexpr int numFactoryPresets = 12;

    void addSceneClip (const juce::String& name, double start, double duration, int factoryPreset,
                       int visualMode, int track, int gridRows, int gridCols);
    void addLyricClip (double start, double end, const juce::String& text, int track);

    //==============================================================================
    /** Fills clip.waveformPeaks with 256 peaks (0..1) of channel 0 over the clip's part of its
        source. Needs no model.
    */
    static void updateWaveformPeaks (AudioClip& clip);
    static constexpr int numWaveformPeaks = 256;

    //==============================================================================
    // Timeline audio: the mix of the audio clips, the transport on the audio threads, the
    // mixdown file and the render rate.

    /** Replaces the buffer's content with the timeline's audio from startSeconds on: every
        audio clip on an unmuted track, with its gain and linear fades, read with Catmull-Rom
        interpolation. Output channel j plays the clip's channel min(j, channels - 1). Not
        limited. A rate of 0 or less leaves the buffer silent. Any thread; takes the lock;
        never allocates.
    */
    void mixAudioInto (juce::AudioBuffer<float>& buffer, double startSeconds, double sampleRate) const;

    /** While playing: mixes the block at the playhead and advances the playhead by the block's
        length, wrapping (looping) or stopping at the timeline's end. The new position is
        written only when the playhead still holds the value read at the start of the block, so
        a seek made during the block wins. Stopped: leaves the buffer untouched.
        Host audio thread or preview device thread; never allocates.
    */
    void advancePlayback (juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Writes start..end of the timeline as a 24-bit stereo WAV file, soft-clipped towards
        +-1. False for an empty span, a bad rate, or when the file cannot be opened or fully
        written; a failed file is deleted. Message thread.
    */
    bool renderAudioMixdown (const juce::File& output, double start, double end, double sampleRate) const;

    /** The rate of the first audio clip above 8000 Hz, else the fallback. Any thread. */
    double getAudioSampleRate (double fallback) const;

    static constexpr int mixdownBlockSamples = 4096;

    //==============================================================================
    // Render queries: what is active at a moment, for the renderer, the exporter and the
    // timeline view. Each takes the lock and returns copies. Scene, media and FX clips cover
    // [start, end); lyric and logo clips, and findMediaClipAt, cover [start, end]. Clips on
    // muted tracks are skipped; an index outside the track list counts as unmuted.

    /** Active scene clips in drawing order (bottom layer first), by track then start. */
    std::vector<SceneClip> getActiveSceneClips (double time) const;

    /** Index of the scene clip that drives the picture at `time` (only on `track` when it is
        >= 0), or -1.
    */
    int findActiveSceneClip (double time, int track) const;

    /** Active media clips in drawing order: a stable sort by track index. */
    std::vector<MediaClip> getActiveMediaClips (double time) const;

    /** The first media clip covering `time`, a clip on `preferredTrack` first; -1 when none. */
    int findMediaClipAt (double time, int preferredTrack) const;

    /** The non-empty lyric texts covering `time`, joined with "  //  ". */
    juce::String getLyricTextAt (double time) const;
    juce::String getTrackLyricTextAt (int track, double time) const;

    /** Whether a logo track shows its logo at `time` (always, when it has no logo clips). */
    bool isLogoTrackVisibleAt (int track, double time) const;

    /** The end of the last clip of any kind, at least 16 s. */
    double getTimelineLength() const;
    static constexpr double minimumTimelineLength = 16.0;

    /** "Master (All Visuals)" for -1 or an invalid index, else e.g. "V1 (Scene 1)". */
    juce::String getRouteTargetName (int trackIndex) const;

    /** The display name of a SnapFilterType value; "Video FX Filter" for any other value. */
    static juce::String getFilterTypeName (int filterType);

private:
    /** Adds one to every clip track index and FX route that is >= firstIndex. */
    void shiftTrackIndicesFrom (int firstIndex);

    template <typename Mapping>
    void remapClipTracks (Mapping&& mapping);

    std::optional<TimelineSnapshot> pendingGestureBefore;

    JUCE_DECLARE_NON_COPYABLE (TimelineModel)
    JUCE_DECLARE_NON_MOVEABLE (TimelineModel)
};

} // namespace kst
