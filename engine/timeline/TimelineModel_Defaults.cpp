/*
 * Builds the timeline's starting states: an empty one with four tracks, and a demo filled with a
 * synth loop, four scenes and lyric lines. The demo first resets, then adds the loop, whose end
 * sets the length the scenes and lyrics are fitted to. It goes through the ordinary add methods,
 * which take the same lock again; that works because a JUCE CriticalSection is re-entrant.
 */
#include "engine/timeline/TimelineModel.h"
#include "engine/timeline/SynthLoopGenerator.h"

namespace kst
{

//==============================================================================
void TimelineModel::resetToDefault()
{
    const juce::ScopedLock sl (lock);

    // Clips refer to tracks by index, so tracks and clips are emptied together; a clip left behind
    // would point at the wrong track.
    tracks.clear();
    audioClips.clear();
    sceneClips.clear();
    lyricClips.clear();
    logoClips.clear();
    mediaClips.clear();
    fxClips.clear();
    automationLanes.clear();

    addTrack (TrackType::Audio, "A1", "master_gain");
    addTrack (TrackType::Media, "M1", "track_opacity");
    addTrack (TrackType::Scene, "V1", "mesh_deform_amount");
    addTrack (TrackType::Lyric, "T1", "overlay_text_bounce");

    // The looping flag and the selected track are the user's and stay as they were.
    visualLayeringMode = (int) VisualLayeringMode::TopTrackIsFront;
    playheadSeconds = 0.0;
    playing = false;

    clearUndoHistory();
}

void TimelineModel::loadDemoTimeline()
{
    // Held throughout, so the audio threads never mix a half-built demo.
    const juce::ScopedLock sl (lock);

    resetToDefault();

    const int audioTrack = findFirstTrackOfType (TrackType::Audio);
    const int sceneTrack = findFirstTrackOfType (TrackType::Scene);
    const int lyricTrack = findFirstTrackOfType (TrackType::Lyric);

    // Must follow the reset, which empties the audio list, so that the front clip read below is
    // this loop.
    addSynthDemoLoop (16.0, 48000.0, audioTrack);

    const double length = audioClips.empty() ? 16.0 : std::max (getClipEnd (audioClips.front()), 1.0);
    // The scenes sit end to end: a length of 16 gives quarters of 4, starting at 0, 4, 8 and 12.
    const double quarter = 0.25 * length;

    addSceneClip ("Intro: 3D Geodesic Core",   0.0,           quarter, 0, -1, sceneTrack, 1, 1);
    addSceneClip ("Drop: Outrun 3D Terrain",   quarter,       quarter, 1, -1, sceneTrack, 1, 1);
    addSceneClip ("Bridge: 3D Fractal Tunnel", 2.0 * quarter, quarter, 2, -1, sceneTrack, 1, 1);
    addSceneClip ("Outro: 3x3 Modular Wall",   3.0 * quarter, quarter, 6, -1, sceneTrack, 3, 3);

    addLyricClip (0.5, std::min (4.5, length), "QUORVANE STUDIO // DOUBLE-CLICK LYRIC TO EDIT", lyricTrack);

    // Without this test a length of 4 would ask for a line from 5 to 4, which addLyricClip would
    // stretch to 5.2, past the end of the demo.
    if (length > 5.0)
        addLyricClip (5.0, std::min (9.5, length), "DRAG EDGES TO RESIZE CLIPS OR ADD INFINITE TRACKS", lyricTrack);

    // The demo is a starting point, not a series of edits.
    clearUndoHistory();
}

void TimelineModel::addSynthDemoLoop (double lengthSeconds, double sampleRate, int track)
{
    auto before = captureSnapshot();

    AudioClip clip;
    clip.name = "Synthwave Loop (128 BPM)";
    clip.timelineStart = 0.0;
    clip.sourceOffset = 0.0;
    clip.duration = lengthSeconds;
    clip.fadeIn = 0.08;
    clip.fadeOut = 0.08;
    clip.gainLinear = 1.0f;
    clip.sampleRate = sampleRate;
    // Generated before this method takes the lock, so a call on its own does not hold up other
    // threads meanwhile; loadDemoTimeline already holds it.
    clip.buffer = generateSynthLoop (lengthSeconds, sampleRate);
    updateWaveformPeaks (clip);

    {
        const juce::ScopedLock sl (lock);

        clip.track = (isValidTrackIndex (track) && tracks[(size_t) track].type == TrackType::Audio)
                         ? track
                         : findFreeTrack (TrackType::Audio, 0.0, lengthSeconds);

        audioClips.push_back (std::move (clip));
    }

    pushUndoSnapshot ("Add Synthwave Demo Loop", std::move (before));
}

} // namespace kst
