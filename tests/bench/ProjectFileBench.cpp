/*
 * Times saving and loading a whole project file as the number of clips grows. One routine fills a
 * timeline with a repeatable mix of clips and automation; the save benchmark writes that timeline
 * over and over, while the load benchmark writes it once and then reads it back repeatedly.
 * Filling the timeline, and the load benchmark's single save, happen before the timed loops, and
 * each benchmark deletes its own temporary file at the end.
 */
#include <benchmark/benchmark.h>
#include "engine/processor/KestruneProcessor.h"

namespace
{
    constexpr int automatedLanes = 20;
    constexpr int pointsPerLane = 100;

    // A project of `totalClips` clips spread over the six kinds and 20 automated track lanes. No
    // clip names a file, so a load decodes nothing: audio clips get the shared placeholder loop
    // and media clips no pictures.
    void fillProject (kst::TimelineModel& model, int totalClips)
    {
        model.resetToDefault();

        for (int i = 0; i < automatedLanes; ++i)
            model.addTrack ((kst::TrackType) (i % 6), {}, {});

        // The kinds take turns, so 2,000 clips give 334 audio and 334 scene clips and 333 of each
        // other kind.
        for (int i = 0; i < totalClips; ++i)
        {
            // Integer division gives six clips in a row, one of each kind, the same start: clips
            // 12 to 17 all start at 4.0. A length of 1.5 then leaves a gap of 0.5 before the next
            // clip of that kind.
            const double start = (i / 6) * 2.0;
            const juce::String name ("Clip " + juce::String (i));

            switch (i % 6)
            {
                case 0:
                {
                    kst::AudioClip audio;
                    audio.name = name;
                    audio.timelineStart = start;
                    audio.duration = 1.5;
                    model.audioClips.push_back (audio);
                    break;
                }
                // Only odd values of i % 80 turn up here, because i is 1, 7, 13 and so on.
                case 1: { kst::SceneClip c;  c.name = name; c.start = start; c.visualMode = i % 80; model.sceneClips.push_back (c); break; }
                case 2: { kst::LyricClip c;  c.text = name; c.start = start; c.end = start + 1.5;   model.lyricClips.push_back (c); break; }
                case 3: { kst::LogoClip c;   c.name = name; c.start = start; c.sourceFile = "/media/none/logo.png"; model.logoClips.push_back (c); break; }
                case 4:
                {
                    kst::MediaClip c;
                    c.name = name;
                    c.timelineStart = start;
                    c.sourceFile = "/media/none/clip" + juce::String (i) + ".mp4";
                    model.mediaClips.push_back (c);
                    break;
                }
                // With i at 5, 11, 17 and so on, the filter type alternates between 5 and 11.
                default: { kst::FXClip c; c.name = name; c.start = start; c.filterType = i % 12; model.fxClips.push_back (c); break; }
            }
        }

        for (size_t t = 0; t < (size_t) automatedLanes; ++t)
        {
            // The remainder keeps the index inside the track list; with 20 tracks or more, the
            // first 20 get one lane each.
            auto& track = model.tracks[t % model.tracks.size()];
            kst::AutomationLane lane { "lane_" + juce::String ((int) t), {} };

            for (int p = 0; p < pointsPerLane; ++p)
                lane.points.push_back ({ p * 0.5, (float) (p % 10) / 10.0f, 0.0f });

            track.lanes.push_back (std::move (lane));
            // The lane has been moved from, so its ID is read back from the track. The ID is set
            // before the sync call, which concerns the active lane.
            track.activeAutomationParamID = track.lanes.back().paramID;
            track.syncActiveLane();
        }
    }

    juce::File benchFile (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    }
}

// Both take the clip count as their argument; both should grow linearly with it.
static void BM_ProjectSave (benchmark::State& state)
{
    kst::KestruneProcessor processor;
    fillProject (processor.timeline, (int) state.range (0));
    const auto file = benchFile ("qv_bench_save.qvproj");

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.saveProject (file, "Bench", 1920, 1080, 30));

    state.counters["bytes"] = (double) file.getSize();
    state.counters["clips"] = (double) state.range (0);
    file.deleteFile();
}
BENCHMARK (BM_ProjectSave)->Arg (2000)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);

static void BM_ProjectLoad (benchmark::State& state)
{
    const auto file = benchFile ("qv_bench_load.qvproj");
    {
        kst::KestruneProcessor source;
        fillProject (source.timeline, (int) state.range (0));
        source.saveProject (file, "Bench", 1920, 1080, 30);
    }

    // One processor takes all the loads, so from the second iteration on it loads over the project
    // already there.
    kst::KestruneProcessor processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.loadProject (file, nullptr, nullptr, nullptr, nullptr));

    // Adds up what the model holds after the last load instead of repeating the argument, so lost
    // clips would show as a lower figure.
    state.counters["clips"] = (double) (processor.timeline.audioClips.size() + processor.timeline.sceneClips.size()
                                        + processor.timeline.lyricClips.size() + processor.timeline.logoClips.size()
                                        + processor.timeline.mediaClips.size() + processor.timeline.fxClips.size());
    file.deleteFile();
}
BENCHMARK (BM_ProjectLoad)->Arg (2000)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);
