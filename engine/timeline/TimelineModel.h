#pragma once

#include "engine/media/StillImageFailureMemory.h"
#include "engine/parameters/ParameterValues.h"
#include "engine/timeline/TimelineRecords.h"
#include "engine/media/VideoFrameCache.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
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

    // Declared after the record vectors and before the transport, so that the cache is
    // destroyed (its worker stopped, a running ffmpeg killed, the thread joined) after the
    // transport and before the records. Both are thread-safe on their own and never need the
    // model lock: the frame worker touches nothing else of the model.
    StillImageFailureMemory stillFailures;  // stills that exist but do not decode
    VideoFrameCache frameCache;             // decoded video frames; its worker starts here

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
    // Project files: the "Timeline" element (message thread).

    /** The whole content as a "Timeline" element, owned by the caller; taken under the lock. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Replaces the whole timeline from a "Timeline" element: decodes the audio files (one
        decode per file), loads stills, makes thumbnails and asks for frame prefetches. Missing
        attributes take their defaults and nothing in the element makes the load fail: an audio
        file that cannot be read becomes a generated placeholder loop that still names the file.
        Playback stops first; the files are read before the lock is taken, and the new content
        goes in under the lock in one step. Afterwards the undo history is empty and the
        playhead is at 0; the looping flag and the selected track keep their values. Returns true.
    */
    bool loadFromXml (const juce::XmlElement& timeline);

    //==============================================================================
    // Ready-made timelines (message thread).
    void resetToDefault();
    void loadDemoTimeline();
    void addSynthDemoLoop (double lengthSeconds, double sampleRate, int track);

    //==============================================================================
    // Media and lyric import, and the pictures of media clips.
    // The imports run on the message thread: they decode, probe and make pictures with no lock
    // held, then take the lock only to choose the track and place the clip (one step each).

    /** Decodes a whole audio file into a new audio clip at the time (raised to 0) on the given
        Audio track, or on a free one. A video or image file goes to importMediaFile instead.
        False, with nothing changed, for missing, unreadable, empty or too large files.
    */
    bool importAudioFile (const juce::File& file, double time, int track);

    /** Decodes an audio file first and only then adds a new Audio track named `trackName` with
        the clip on it at `time`, both in one undo step "Import Audio Clip" (an undo takes the
        track away too). Returns the new track's index, or -1 with nothing added when the file
        is missing, a video or image, or not audio that decodes.
    */
    int importAudioFileToNewTrack (const juce::File& file, double time, const juce::String& trackName);

    /** One lyric clip per stamped line, each lasting until the next starts (at least 0.5 s; the
        last 4 s), on the given Lyric track or a new one named after the file. False, with nothing
        changed (no track, no step), when the file gives no stamped line.
    */
    bool importLyricsFile (const juce::File& file, int track);

    /** A media clip from a video or image file, filled from its probe (defaults when the probe
        fails), at the time on the given Media track or the first free one; a video also asks the
        frame cache to start decoding. False only for a missing file.
    */
    bool importMediaFile (const juce::File& file, double time, int track);

    /** The picture of a media clip at a timeline time: a still's image (loaded from the file when
        the clip has none; a file that does not decode is tried once until it changes), a video's
        frame from the frame cache (exact with waitForExact, else never waiting), or the clip's
        thumbnail. Takes no model lock; the frame cache and the failure memory guard themselves,
        so any thread that draws a frame may ask (the live view's, an export's render thread).
    */
    juce::Image getMediaFrame (const MediaClip& clip, double time, int width, int height, bool waitForExact);

    /** Where in its video a clip is at a timeline time: offset, speed and, for a looping clip
        whose video length is known (above 0.05 s), wrapped with fmod (negative stays negative).
    */
    static double getMediaSourceTime (const MediaClip& clip, double time);

    /** Rebuilds a media clip's pictures from its file (for project load): a still gets its image
        through the failure memory and, when it decodes, a 160 × 90 thumbnail of it; a video gets
        a thumbnail (ffmpeg, up to about 1.2 s). A missing file changes nothing. Blocks: call it
        without the model lock, on the message thread.
    */
    void loadMediaClipPictures (MediaClip& clip);

    /** Asks the frame cache to decode a video clip from its source offset; nothing for stills
        and missing files. The latest request wins.
    */
    void requestMediaClipPrefetch (const MediaClip& clip);

    //==============================================================================
    // Clip additions used by the demo timeline (message thread; each records one step).
    static constexpr int numFactoryPresets = 12;

    void addSceneClip (const juce::String& name, double start, double duration, int factoryPreset,
                       int visualMode, int track, int gridRows, int gridCols);
    void addLyricClip (double start, double end, const juce::String& text, int track);

    //==============================================================================
    // Clip editing (message thread). Each operation validates and changes the records under
    // the lock and records one named step; the drag-capable ones (with a commit flag) record
    // only when it is true, and a gesture of uncommitted calls ended by a committing call is
    // one step whose before-state is the state before the gesture. An invalid clip index
    // refuses: false, or -1 for the duplicates, with nothing changed or recorded.
    void addFXClip (const juce::String& name, int filterType, double start, double duration,
                    int track, float intensity);

    /** Copies a clip to `time` (negative: right after the source) on `targetTrack` (when it is
        of the kind) and pushes it right past colliding clips; returns the copy's index or -1.
    */
    int duplicateAudioClip (int clip, int targetTrack, double time);
    int duplicateSceneClip (int clip, int targetTrack, double time);
    int duplicateLyricClip (int clip, int targetTrack, double time);
    int duplicateLogoClip (int clip, int targetTrack, double time);
    int duplicateMediaClip (int clip, int targetTrack, double time);
    int duplicateFXClip (int clip, int targetTrack, double time);

    /** Places a copy of a clip record held outside the model (a clipboard) at `time` on
        `targetTrack` when it is of the kind, else on the record's own track when that still is
        of the kind, else on a free one; recorded under the duplicate's name. Returns the index.
    */
    int pasteClip (const AudioClip& clip, int targetTrack, double time);
    int pasteClip (const SceneClip& clip, int targetTrack, double time);
    int pasteClip (const LyricClip& clip, int targetTrack, double time);
    int pasteClip (const LogoClip& clip, int targetTrack, double time);
    int pasteClip (const MediaClip& clip, int targetTrack, double time);
    int pasteClip (const FXClip& clip, int targetTrack, double time);

    bool moveAudioClip (int clip, double newStart, bool commit, int targetTrack);
    bool moveSceneClip (int clip, double newStart, int targetTrack, bool commit);
    bool moveLyricClip (int clip, double newStart, int targetTrack, bool commit);
    bool moveLogoClip (int clip, double newStart, int targetTrack, bool commit);
    bool moveMediaClip (int clip, double newStart, int targetTrack, bool commit);
    bool moveFXClip (int clip, double newStart, int targetTrack, bool commit);

    /** A negative source offset keeps the clip's own. */
    bool trimAudioClip (int clip, double start, double duration, double sourceOffset, bool commit);
    bool trimMediaClip (int clip, double start, double duration, double sourceOffset, bool commit);
    bool trimSceneClip (int clip, double start, double duration, bool commit);
    bool trimLogoClip (int clip, double start, double duration, bool commit);
    bool trimFXClip (int clip, double start, double duration, bool commit);
    bool trimLyricClip (int clip, double start, double end, bool commit);

    /** Cuts a clip in two at `time`; refused within 50 ms of either edge or outside the clip. */
    bool splitAudioClip (int clip, double time);
    bool splitSceneClip (int clip, double time);
    bool splitLyricClip (int clip, double time);
    bool splitLogoClip (int clip, double time);
    bool splitMediaClip (int clip, double time);
    bool splitFXClip (int clip, double time);

    bool removeAudioClip (int clip);
    bool removeSceneClip (int clip);
    bool removeLyricClip (int clip);
    bool removeLogoClip (int clip);
    bool removeMediaClip (int clip);
    bool removeFXClip (int clip);

    //==============================================================================
    // Clip properties (message thread; same frame as the clip edits).
    bool setAudioClipFades (int clip, double fadeIn, double fadeOut, bool commit);
    bool setSceneClipTransform (int clip, float posX, float posY, float scaleX, float scaleY, bool commit);
    bool setMediaClipTransform (int clip, float posX, float posY, float scaleX, float scaleY, bool commit);
    bool setSceneClipGrid (int clip, int gridRows, int gridCols);
    /** Mode clamped to 0..79; the clip stops following a preset; an empty name takes the mode's. */
    bool setSceneClipVisualMode (int clip, int visualMode, const juce::String& name);
    bool setFXClipFilterType (int clip, int filterType);
    bool setFXClipIntensity (int clip, float intensity);
    bool setLyricClipText (int clip, const juce::String& text);

    /** One scene clip of `visualMode` over the whole timeline in place of every scene clip;
        clears the undo history instead of recording a step.
    */
    void replaceScenesWithVisualMode (int visualMode, int gridRows, int gridCols);

    //==============================================================================
    // Automation (lanes per track and global; values normalised 0..1). The editing operations
    // run on the message thread and record as the clip edits do; the readers run on the
    // message thread or, while a canvas renders through OpenGL, on the GL render thread.

    /** The curve of time-sorted points at `time`: held before the first and after the last
        point; between two points value(i) + (value(i+1) - value(i)) * u^(2.5^-tension(i)).
    */
    static float evaluateAutomationCurve (const std::vector<AutomationPoint>& points, double time,
                                          float defaultValue);

    /** Which lane IDs a track of `type` may automate (see TimelineModel_Automation.cpp). */
    static bool isAutomationParamAllowed (TrackType type, const juce::String& paramID);

    /** Chooses the lane the timeline view shows for a track; creates no lane, records nothing. */
    bool setTrackAutomationParam (int track, const juce::String& paramID);

    /** Sets the keyframe nearest `time` (within 0.12 s) or adds one; creates the lane. */
    bool setAutomationKeyframe (int track, const juce::String& paramID, double time, float value,
                                float tension, bool commit);
    bool setActiveAutomationKeyframe (int track, double time, float value, float tension, bool commit);

    /** Moves a point of the track's active lane; returns its new (sorted) index, or -1. */
    int moveAutomationKeyframe (int track, int pointIndex, double time, float value, bool commit);
    bool removeAutomationKeyframe (int track, int pointIndex);
    /** Removes the track's lanes with `paramID`, or all of them for an empty ID. */
    bool clearTrackAutomation (int track, const juce::String& paramID);

    bool trackHasAutomation (int track, const juce::String& paramID) const;
    float getTrackAutomationValue (int track, const juce::String& paramID, double time, float defaultValue) const;
    float getActiveAutomationValue (int track, double time, float defaultValue) const;

    /** Writes every applicable lane's value at `time` into the parameters (global lanes first,
        then the lanes of unmuted tracks in track order; the last write wins) through the
        host-notifying setter, while holding the model lock.
    */
    void applyAutomationToParameters (juce::AudioProcessorValueTreeState& parameters, double time);

    /** The same lanes and values written into a snapshot instead (an export's own parameters):
        the tree and the host hear nothing. Any thread; takes the model lock. */
    void applyAutomationTo (ParameterSnapshot& parameters, double time) const;

    /** Writes a parameter edit into the existing lanes with its ID at the playhead, only while
        the timeline plays. The changes of one gesture become one undo step when the gesture
        ends with endLiveAutomationGesture (or fold into the next recorded step).
    */
    void recordLiveAutomation (const juce::String& paramID, float normalisedValue);

    /** Ends a live-recording gesture (the slider was let go): records "Record Live Automation"
        when the gesture changed a lane; otherwise does nothing.
    */
    void endLiveAutomationGesture();
    bool liveAutomationGestureOpen = false;

    //==============================================================================
    // Layer opacity and snap-filter routes (readers: message thread or GL render thread).
    float getTrackOpacity (int track, double time) const;
    float getMediaTrackOpacity (int track, double time) const;

    /** The visual track an FX track acts on at `time`, or -1 for the master pass (only when the
        timeline has no visual track) or an FX track index that is not valid.
    */
    int getFXRouteTarget (int fxTrack, double time) const;
    bool setFXTrackRoute (int fxTrack, int targetTrack);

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

    /** The highest layer opacity over the non-empty lyric clips covering `time` (muted tracks
        give 0); 1 when none covers it.
    */
    float getLyricOpacityAt (double time) const;

    /** The highest layer opacity over the logo clips covering `time`; 1 when none covers it. */
    float getLogoOpacityAt (double time) const;

    /** The filter clips active at `time` ([start, end)) on the unmuted FX tracks whose route
        target at that time is `routeTarget` (-1 = the master pass), in track order.
    */
    std::vector<ActiveFXFilter> getActiveFXFilters (int routeTarget, double time) const;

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
