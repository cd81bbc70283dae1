/*
 * Times three operations on a model filled with thousands of clips: copying it out to a snapshot,
 * putting a snapshot back, and one recorded edit. Each benchmark builds and fills its own model
 * before its timed loop, so the filling is not measured. The restore benchmark captures its
 * snapshot once from that same model, so each pass puts back the same content.
 */
#include <benchmark/benchmark.h>
#include "engine/timeline/TimelineModel.h"

namespace
{
    constexpr int clipsPerKind = 1000;
    constexpr int automatedLanes = 20;
    constexpr int pointsPerLane = 200;

    // A large timeline: 1000 clips of each of the six kinds spread over 20 tracks, and 20 track
    // lanes of 200 keyframes each. Audio clips share one decoded buffer and media clips one
    // thumbnail, as clips of one import do.
    void fillLargeTimeline (kst::TimelineModel& model)
    {
        model.resetToDefault();

        // The cast runs through the enum values 1 to 5 in turn: i = 0 gives 1, i = 4 gives 5 and i
        // = 5 gives 1 again, so each value is added four times.
        for (int i = 0; i < automatedLanes; ++i)
            model.addTrack ((kst::TrackType) (1 + i % 5), {}, {});

        auto sharedBuffer = std::make_shared<juce::AudioBuffer<float>> (2, 48000);
        sharedBuffer->clear();
        const juce::Image thumbnail (juce::Image::ARGB, 160, 90, true);

        for (int i = 0; i < clipsPerKind; ++i)
        {
            const double start = i * 2.0;
            const juce::String name ("Clip " + juce::String (i));

            kst::AudioClip audio;
            audio.name = name;
            audio.sourceFile = "/media/audio/track.wav";
            audio.timelineStart = start;
            audio.duration = 1.0;
            audio.buffer = sharedBuffer;
            kst::TimelineModel::updateWaveformPeaks (audio);
            model.audioClips.push_back (audio);

            kst::SceneClip scene;   scene.name = name;  scene.start = start;  model.sceneClips.push_back (scene);
            kst::LyricClip lyric;   lyric.text = name;  lyric.start = start;  model.lyricClips.push_back (lyric);
            kst::LogoClip logo;     logo.name = name;   logo.start = start;   model.logoClips.push_back (logo);

            kst::MediaClip media;
            media.name = name;
            media.sourceFile = "/media/video/clip.mp4";
            media.timelineStart = start;
            media.thumbnail = thumbnail;
            model.mediaClips.push_back (media);

            kst::FXClip fx;         fx.name = name;     fx.start = start;     model.fxClips.push_back (fx);
        }

        for (size_t t = 0; t < (size_t) automatedLanes; ++t)
        {
            // The modulo keeps the index inside the list however many tracks the model holds.
            auto& track = model.tracks[t % model.tracks.size()];
            kst::AutomationLane lane { "lane_" + juce::String ((int) t), {} };

            // Keyframes lie 0.5 s apart from 0 to 99.5 s, with values climbing from 0.0 to 0.9 and
            // starting again every ten points.
            for (int p = 0; p < pointsPerLane; ++p)
                lane.points.push_back ({ p * 0.5, (float) (p % 10) / 10.0f, 0.0f });

            track.lanes.push_back (std::move (lane));
            // The ID is read from the stored lane because the local one has just been moved from.
            // Lane and ID must both be in place before syncActiveLane runs.
            track.activeAutomationParamID = track.lanes.back().paramID;
            track.syncActiveLane();
        }
    }
}

static void BM_TimelineCaptureSnapshot (benchmark::State& state)
{
    kst::TimelineModel model;
    fillLargeTimeline (model);

    for (auto _ : state)
    {
        auto snapshot = model.captureSnapshot();
        // Keeps the compiler from dropping the unused snapshot. Its destruction at the end of the
        // pass is timed as well.
        benchmark::DoNotOptimize (snapshot);
    }
}
BENCHMARK (BM_TimelineCaptureSnapshot)->Unit (benchmark::kMillisecond);

static void BM_TimelineRestoreSnapshot (benchmark::State& state)
{
    kst::TimelineModel model;
    fillLargeTimeline (model);
    const auto snapshot = model.captureSnapshot();

    for (auto _ : state)
    {
        model.restoreSnapshot (snapshot);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_TimelineRestoreSnapshot)->Unit (benchmark::kMillisecond);

// One recorded edit as the editor makes it: capture before, change, record (capture after).
static void BM_TimelineRecordedEdit (benchmark::State& state)
{
    kst::TimelineModel model;
    fillLargeTimeline (model);
    int n = 0;

    // The counter gives each pass a name that differs from the one before, so the edit keeps
    // changing the track.
    for (auto _ : state)
        model.renameTrack (0, "Name " + juce::String (n++));
}
BENCHMARK (BM_TimelineRecordedEdit)->Unit (benchmark::kMillisecond);
