#include "engine/TimelineModel.h"

namespace kst
{

namespace
{
    // The generated loop is a placeholder: a project that asks for an absurd length (a damaged
    // file, say) gets at most ten minutes of audio at 48 kHz instead of an allocation that
    // cannot succeed. The clip keeps its full length; past the audio it is silent.
    constexpr int64_t maxGeneratedLoopSamples = (int64_t) 10 * 60 * 48000;

    // A 128 BPM two-channel loop: a pitch-swept kick on every beat, a saturated 55 Hz bass
    // pumping with the beat and a quarter-second two-note lead, slightly detuned on the right.
    SharedAudioBuffer generateSynthLoop (double lengthSeconds, double sampleRate)
    {
        const double wanted = lengthSeconds * sampleRate;
        const auto numSamples = (lengthSeconds > 0.0 && sampleRate > 0.0 && std::isfinite (wanted))
                                    ? (int) std::min (wanted, (double) maxGeneratedLoopSamples)
                                    : 0;

        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, numSamples);
        auto* left = buffer->getWritePointer (0);
        auto* right = buffer->getWritePointer (1);

        constexpr double beatSeconds = 0.46875;     // one beat at 128 BPM
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        constexpr double pi = juce::MathConstants<double>::pi;
        constexpr double limit = 0.98;

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double p = std::fmod (t, beatSeconds) / beatSeconds;

            const double kick = std::sin (twoPi * p * (110.0 * std::exp (-28.0 * p) + 48.0)) * std::exp (-9.5 * p);
            const double bass = std::tanh (2.5 * std::sin (twoPi * 55.0 * t)) * std::max (std::sin (pi * p), 0.0);
            const double lead = ((int64_t) (4.0 * t) % 2) == 1 ? 659.25 : 440.0;

            const float common = (float) (0.35 * bass) + (float) (0.75 * kick);

            left[i]  = (float) juce::jlimit (-limit, limit, common + 0.15 * std::sin (twoPi * lead * t));
            right[i] = (float) juce::jlimit (-limit, limit, common + 0.15 * std::cos (twoPi * 1.005 * lead * t));
        }

        return buffer;
    }
}

//==============================================================================
void TimelineModel::resetToDefault()
{
    const juce::ScopedLock sl (lock);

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

    addSynthDemoLoop (16.0, 48000.0, audioTrack);

    const double length = audioClips.empty() ? 16.0 : std::max (getClipEnd (audioClips.front()), 1.0);
    const double quarter = 0.25 * length;

    addSceneClip ("Intro: 3D Geodesic Core",   0.0,           quarter, 0, -1, sceneTrack, 1, 1);
    addSceneClip ("Drop: Outrun 3D Terrain",   quarter,       quarter, 1, -1, sceneTrack, 1, 1);
    addSceneClip ("Bridge: 3D Fractal Tunnel", 2.0 * quarter, quarter, 2, -1, sceneTrack, 1, 1);
    addSceneClip ("Outro: 3x3 Modular Wall",   3.0 * quarter, quarter, 6, -1, sceneTrack, 3, 3);

    addLyricClip (0.5, std::min (4.5, length), "QUORVANE STUDIO // DOUBLE-CLICK LYRIC TO EDIT", lyricTrack);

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
