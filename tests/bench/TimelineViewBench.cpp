/*
 * Times how long the timeline view takes to paint into an off-screen image, once as a whole at two
 * track heights and once for just the strips that a moving playhead touches. Both benchmarks build
 * a Fixture, which fills the processor's timeline, sets the track heights and then creates the
 * view on it. The image is reused between passes, while each pass makes a new graphics context, so
 * clipping from one pass does not carry over to the next.
 */
#include <benchmark/benchmark.h>

#include "ui/timeline/TimelineEditorUI.h"

namespace
{
    constexpr int numTracks = 30;
    constexpr int numClips = 1000;
    constexpr int viewWidth = 1340, viewHeight = 300;

    // 1000 clips on 30 tracks (five of each type, audio first), 3 s each every 4 s, so that a
    // song of about two minutes fills the view at zoom 1; audio clips carry waveforms, media
    // clips thumbnails, and the selected track an automation lane of 50 points.
    void fillTimeline (kst::TimelineModel& model)
    {
        model.resetToDefault();
        model.tracks.clear();

        const kst::TrackType types[] = { kst::TrackType::Audio, kst::TrackType::Scene, kst::TrackType::Lyric,
                                         kst::TrackType::Logo, kst::TrackType::Media, kst::TrackType::FX };

        for (int i = 0; i < numTracks; ++i)
        {
            kst::TimelineTrack track;
            // Integer division picks the type: tracks 0 to 4 are audio, 5 to 9 scene, and so on to
            // 25 to 29 for FX. The track count must stay within five times the number of types, or
            // the index leaves the array.
            track.type = types[i / 5];
            track.name = "Track " + juce::String (i + 1);
            track.activeAutomationParamID = track.automationParamID = "track_opacity";
            model.tracks.push_back (track);
        }

        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, 48000 * 4);
        for (int i = 0; i < buffer->getNumSamples(); ++i)
            buffer->setSample (0, i, 0.8f * (float) std::sin (i * 0.001));

        juce::Image thumbnail (juce::Image::ARGB, 160, 90, true);
        thumbnail.clear (thumbnail.getBounds(), juce::Colours::teal);

        for (int i = 0; i < numClips; ++i)
        {
            // The clips are laid out row by row over the tracks. Clip 31 goes to track 1 at 4 s,
            // and the last one, 999, to track 9 at 33 * 4 = 132 s. The division for the start must
            // stay an integer one, or the clips would no longer line up in columns.
            const int track = i % numTracks;
            const double start = (i / numTracks) * 4.0;
            const juce::String name ("Clip " + juce::String (i));

            switch (model.tracks[(size_t) track].type)
            {
                case kst::TrackType::Audio:
                {
                    kst::AudioClip c;
                    c.name = name; c.track = track; c.timelineStart = start; c.duration = 3.0; c.buffer = buffer;
                    kst::TimelineModel::updateWaveformPeaks (c);
                    model.audioClips.push_back (c);
                    break;
                }
                case kst::TrackType::Scene:
                {
                    kst::SceneClip c; c.name = name; c.track = track; c.start = start; c.duration = 3.0; c.visualMode = i % 80;
                    model.sceneClips.push_back (c);
                    break;
                }
                // Lyric clips take an end time where the other kinds take a duration, hence start
                // + 3.0.
                case kst::TrackType::Lyric: model.lyricClips.push_back ({ track, start, start + 3.0, name }); break;
                case kst::TrackType::Logo:
                {
                    kst::LogoClip c; c.name = name; c.track = track; c.start = start; c.duration = 3.0;
                    model.logoClips.push_back (c);
                    break;
                }
                case kst::TrackType::Media:
                {
                    kst::MediaClip c; c.name = name; c.track = track; c.timelineStart = start; c.duration = 3.0;
                    c.thumbnail = thumbnail;
                    model.mediaClips.push_back (c);
                    break;
                }
                case kst::TrackType::FX:
                {
                    kst::FXClip c; c.name = name; c.track = track; c.start = start; c.duration = 3.0; c.filterType = i % 12;
                    model.fxClips.push_back (c);
                    break;
                }
            }
        }

        kst::AutomationLane lane { "master_gain", {} };
        // The points span 0 to 132.3 s, about as long as the clips. Multiplying by 37 modulo 100
        // scatters the values without a random source: 0.00, 0.37, 0.74, 0.11 and so on.
        for (int k = 0; k < 50; ++k)
            lane.points.push_back ({ k * 2.7, (float) ((k * 37) % 100) / 100.0f, 0.0f });

        auto& selected = model.tracks[1];
        // The IDs must name the new lane before syncActiveLane is called, as the track was created
        // with "track_opacity" selected.
        selected.activeAutomationParamID = selected.automationParamID = "master_gain";
        selected.lanes.push_back (lane);
        selected.syncActiveLane();

        model.selectedTrack = 1;
        model.playheadSeconds = 40.0;
        model.clearUndoHistory();
    }

    struct Fixture
    {
        // Declared before the view that is built on it, so the view is destroyed first.
        kst::KestruneProcessor processor;
        std::unique_ptr<kst::TimelineEditorUI> view;
        juce::Image image { juce::Image::ARGB, viewWidth, viewHeight, true };

        explicit Fixture (int trackHeight)
        {
            fillTimeline (processor.timeline);
            processor.timeline.setAllTrackHeights (trackHeight);
            view = std::make_unique<kst::TimelineEditorUI> (processor);
            // Without this the view's own timer could do work between or during the timed paints.
            view->stopTimer();
            view->setSize (viewWidth, viewHeight);

            // One paint first: the first text loads the typefaces.
            juce::Graphics g (image);
            view->paint (g);
        }
    };

    void paintWholeView (benchmark::State& state)
    {
        Fixture f ((int) state.range (0));

        for (auto _ : state)
        {
            juce::Graphics g (f.image);
            f.view->paint (g);
        }

        state.SetLabel ("track height " + std::to_string (state.range (0)) + " px");
    }

    // What the 30 Hz timer asks for while only the playhead moves: its old and new strips.
    void paintPlayheadStrips (benchmark::State& state)
    {
        // The track height is fixed here, as this benchmark takes no argument.
        Fixture f (42);
        auto& playhead = f.processor.timeline.playheadSeconds;

        for (auto _ : state)
        {
            // Each pass moves the playhead by one thirtieth of a second, so the old strip and the
            // new one lie close together or overlap.
            const double from = playhead.load();
            const double to = from + 1.0 / 30.0;
            playhead = to;

            juce::Graphics g (f.image);
            juce::RectangleList<int> area;
            area.add (f.view->getPlayheadStrip (from));
            area.add (f.view->getPlayheadStrip (to));
            // The list merges overlapping strips, so shared pixels count once. The clip has to be
            // set before paint, since it is what limits the drawing to the strips.
            g.reduceClipRegion (area);
            f.view->paint (g);
        }
    }
}

BENCHMARK (paintWholeView)->Arg (42)->Arg (18)->Unit (benchmark::kMillisecond);
BENCHMARK (paintPlayheadStrips)->Unit (benchmark::kMillisecond);
