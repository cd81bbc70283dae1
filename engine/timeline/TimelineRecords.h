#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/media/SharedAudioBuffer.h"

#include <memory>
#include <vector>

namespace kst
{

/*  The plain records of the timeline: tracks, the six clip kinds, automation lanes and the
    whole-content snapshot. They have value semantics and live in the vectors of TimelineModel.
    The records themselves are not thread-safe: they change only on the message thread, under
    TimelineModel::lock.
*/

/** The kind of a track (value of TimelineTrack::type). Scene, Lyric, Logo and Media tracks are
    the visual tracks; FX tracks carry snap filters. A project file may hold a value outside
    the named ones; the fixed underlying type keeps such a value intact.
*/
enum class TrackType : int
{
    Audio = 0,
    Scene = 1,
    Lyric = 2,
    Logo  = 3,
    Media = 4,
    FX    = 5
};

/** Snap filters of FX clips (value of FXClip::filterType, stored as int and never clamped). */
enum class SnapFilterType : int
{
    Glitch = 0,
    BloomGlow,
    ChromaticPrism,
    CrtScanlines,
    Pixelate8Bit,
    InvertColors,
    MirrorSymmetry,
    FeedbackTrails,
    CinemaVignette,
    HueSpectrumShift,
    NoirMonochrome,
    BeatStrobeFlash
};

/** Drawing order of the visual tracks (value of TimelineModel::visualLayeringMode). Only 0 is
    tested for: every other value behaves as TopTrackIsFront.
*/
enum class VisualLayeringMode : int
{
    TopTrackIsBase  = 0,
    TopTrackIsFront = 1
};

/** The kind of clip selected in the timeline view: the TrackType of the clip's kind plus one. */
enum class SelectedClipKind : int
{
    None = 0,
    Audio,
    Scene,
    Lyric,
    Logo,
    Media,
    SnapFilter
};

/** A number no other record made in this process carries (tracks, keyframes); any thread. */
juce::uint64 makeRecordUid() noexcept;

/** One keyframe: normalised value at a time; the tension bends the segment it starts. */
struct AutomationPoint
{
    double time = 0.0;
    float value = 0.0f;
    float tension = 0.0f;

    /** Who the point is, wherever moves, re-sorting, undo and redo put it in its lane: copies
        (snapshots, mirrors, a duplicated track) keep it, every new point gets its own. The
        timeline view follows the point the user picked by it; files never hold it. Last, so
        that brace-initialised points keep their field order.
    */
    juce::uint64 uid = makeRecordUid();
};

/** A keyframed curve for one parameter ID (or a lane-only ID such as "track_opacity"). */
struct AutomationLane
{
    juce::String paramID;
    std::vector<AutomationPoint> points;
};

struct TimelineTrack
{
    TrackType type = TrackType::Audio;
    juce::String name;
    bool muted = false;
    int height = 42;                        // pixels, kept within 18..320
    juce::String activeAutomationParamID;   // the lane the timeline view shows and edits
    int targetRouteTrack = -1;              // FX tracks: visual track filtered, -1 = master
    std::vector<AutomationLane> lanes;
    juce::String automationParamID;         // mirror of activeAutomationParamID
    std::vector<AutomationPoint> trackPoints; // mirror: points of the active lane

    /** A number no other track made in this process carries: copies of a track (snapshots,
        undo) keep it, every new track (added, duplicated, loaded) gets its own. The timeline
        view follows its selected track by it when the track list changes; files never hold it.
        Last, so that brace-initialised tracks keep their field order.
    */
    juce::uint64 uid = makeRecordUid();

    /** The first lane whose ID equals `paramID` exactly, or nullptr. */
    AutomationLane* findLane (const juce::String& paramID);
    const AutomationLane* findLane (const juce::String& paramID) const;

    /** True when the lane for `paramID` exists and has at least one point. */
    bool hasAutomation (const juce::String& paramID) const;

    /** Re-derives the two mirrors after the lanes or the active ID changed. */
    void syncActiveLane();
};

struct AudioClip
{
    juce::String name;
    juce::String sourceFile;                // empty for generated audio
    int track = 0;
    double timelineStart = 0.0;
    double sourceOffset = 0.0;
    double duration = 0.0;
    double fadeIn = 0.08;
    double fadeOut = 0.08;
    float gainLinear = 1.0f;
    double sampleRate = 48000.0;
    SharedAudioBuffer buffer;               // two channels; shared by copies and snapshots
    std::vector<float> waveformPeaks;       // 256 bins, 0..1
};

struct SceneClip
{
    juce::String name;
    int track = 1;
    double start = 0.0;
    double duration = 8.0;
    int factoryPreset = 0;                  // -1 = none
    int visualMode = -1;                    // -1 = the preset's mode
    int gridRows = 1;
    int gridCols = 1;
    float posX = 0.5f;
    float posY = 0.5f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct LyricClip
{
    int track = 2;
    double start = 0.0;
    double end = 4.0;                       // an end time, not a length
    juce::String text;
};

struct LogoClip
{
    juce::String name;
    juce::String sourceFile;
    int track = 3;
    double start = 0.0;
    double duration = 8.0;
};

struct MediaClip
{
    juce::String name;
    juce::String sourceFile;
    int track = 0;
    double timelineStart = 0.0;
    double sourceOffset = 0.0;
    double duration = 8.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    float opacity = 1.0f;
    float playbackSpeed = 1.0f;
    bool looping = true;
    bool isStaticImage = false;
    int videoWidth = 1920;
    int videoHeight = 1080;
    double videoFps = 30.0;
    double videoDuration = 0.0;
    float posX = 0.5f;
    float posY = 0.5f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    juce::Image thumbnail;
    juce::Image stillImage;
};

struct FXClip
{
    juce::String name;
    int track = 0;
    double start = 0.0;
    double duration = 4.0;
    int filterType = 0;                     // SnapFilterType value, unchecked
    float intensity = 1.0f;
};

/** One snap filter active at a moment on a route target: what the compositor applies. */
struct ActiveFXFilter
{
    int filterType = 0;                     // SnapFilterType value
    float intensity = 1.0f;
};

/** A value copy of the eight record vectors of a TimelineModel, in member order. Copies share
    the decoded audio buffers and the (reference-counted) images; nothing is decoded again.
    Holds neither the transport, the selection nor the layering mode.
*/
struct TimelineSnapshot
{
    std::vector<TimelineTrack> tracks;
    std::vector<AudioClip> audioClips;
    std::vector<SceneClip> sceneClips;
    std::vector<LyricClip> lyricClips;
    std::vector<LogoClip> logoClips;
    std::vector<MediaClip> mediaClips;
    std::vector<FXClip> fxClips;
    std::vector<AutomationLane> automationLanes;
};

//==============================================================================
// Where each kind of clip starts and ends on the timeline (a lyric clip stores its end).
inline double getClipStart (const AudioClip& c) noexcept  { return c.timelineStart; }
inline double getClipStart (const SceneClip& c) noexcept  { return c.start; }
inline double getClipStart (const LyricClip& c) noexcept  { return c.start; }
inline double getClipStart (const LogoClip& c) noexcept   { return c.start; }
inline double getClipStart (const MediaClip& c) noexcept  { return c.timelineStart; }
inline double getClipStart (const FXClip& c) noexcept     { return c.start; }

inline double getClipEnd (const AudioClip& c) noexcept    { return c.timelineStart + c.duration; }
inline double getClipEnd (const SceneClip& c) noexcept    { return c.start + c.duration; }
inline double getClipEnd (const LyricClip& c) noexcept    { return c.end; }
inline double getClipEnd (const LogoClip& c) noexcept     { return c.start + c.duration; }
inline double getClipEnd (const MediaClip& c) noexcept    { return c.timelineStart + c.duration; }
inline double getClipEnd (const FXClip& c) noexcept       { return c.start + c.duration; }

/** A span [start, end) collides with a clip when it overlaps it by more than 10 ms: touching
    spans and slight overlaps left by dragging do not count.
*/
template <typename Clip>
bool spanCollidesWithClip (double start, double end, const Clip& clip) noexcept
{
    constexpr double tolerance = 0.01;
    return start < getClipEnd (clip) - tolerance && end > getClipStart (clip) + tolerance;
}

} // namespace kst
