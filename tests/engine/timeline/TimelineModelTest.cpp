/*
 * Pins down the state a new timeline model starts with and the rules for changing it: reset,
 * placing clips on tracks, snapshots and waveform peaks. A new model comes filled with a demo of
 * four tracks, and the other tests rely on its track indices and clip times, so a change to the
 * demo can break them too. Clips refer to tracks by index, which is why adding a track may have to
 * renumber them. The audio of the demo is compared with a second version of its formula, sample by
 * sample at chosen points.
 */
#include <gtest/gtest.h>
#include "engine/timeline/TimelineModel.h"

#include <cmath>

using kst::TimelineModel;
using kst::TrackType;

namespace
{
    // The loop's formula, written out independently of the generator.
    std::pair<float, float> expectedLoopSample (int i, double rate)
    {
        const double t = i / rate;
        // A beat at 128 BPM lasts 60 / 128 = 0.46875 s, or 22500 samples at 48 kHz. p runs from 0
        // up to 1 within each beat.
        const double p = std::fmod (t, 0.46875) / 0.46875;
        // The kick starts at 0 on the beat, its pitch drops quickly as the first exponential
        // fades, and by the end of the beat its level is down to about exp (-9.5).
        const double kick = std::sin (2.0 * M_PI * p * (110.0 * std::exp (-28.0 * p) + 48.0)) * std::exp (-9.5 * p);
        // The envelope sin (pi * p) is 0 on the beat and 1 halfway through, so the bass makes room
        // for the kick.
        const double bass = std::tanh (2.5 * std::sin (2.0 * M_PI * 55.0 * t)) * std::max (std::sin (M_PI * p), 0.0);
        // The tone changes every quarter second: sample 11999 still has 440 Hz, while sample 12000
        // is at t = 0.25, where floor (4t) = 1 is odd and selects 659.25 Hz.
        const double f = (static_cast<long long> (std::floor (4.0 * t)) % 2 == 1) ? 659.25 : 440.0;
        const double m = (double) ((float) (0.35 * bass) + (float) (0.75 * kick));
        const auto clip = [] (double v) { return (float) std::min (0.98, std::max (-0.98, v)); };
        return { clip (m + 0.15 * std::sin (2.0 * M_PI * f * t)),
                 clip (m + 0.15 * std::cos (2.0 * M_PI * 1.005 * f * t)) };
    }
}

TEST (TimelineModel, FreshModelHoldsTheDemoTimeline)
{
    TimelineModel model;

    ASSERT_EQ (model.tracks.size(), 4u);
    // The order matters as much as the contents: clips store the index of their track, so A1 is 0,
    // M1 is 1, V1 is 2 and T1 is 3 throughout these tests.
    const struct { TrackType type; const char* name; const char* param; } expectedTracks[] = {
        { TrackType::Audio, "A1", "master_gain" },
        { TrackType::Media, "M1", "track_opacity" },
        { TrackType::Scene, "V1", "mesh_deform_amount" },
        { TrackType::Lyric, "T1", "overlay_text_bounce" },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& t = model.tracks[i];
        SCOPED_TRACE (expectedTracks[i].name);
        EXPECT_EQ (t.type, expectedTracks[i].type);
        EXPECT_EQ (t.name, expectedTracks[i].name);
        EXPECT_EQ (t.activeAutomationParamID, expectedTracks[i].param);
        EXPECT_EQ (t.automationParamID, expectedTracks[i].param);
        EXPECT_FALSE (t.muted);
        EXPECT_EQ (t.height, 42);
        // -1 routes to the master rather than to a track.
        EXPECT_EQ (t.targetRouteTrack, -1);
        EXPECT_TRUE (t.lanes.empty());
    }

    // Transport, selection, layering and history.
    EXPECT_FALSE (model.playing.load());
    EXPECT_TRUE (model.looping.load());
    EXPECT_EQ (model.playheadSeconds.load(), 0.0);
    EXPECT_EQ (model.selectedTrack, 1);
    EXPECT_EQ (model.visualLayeringMode, 1);
    // Filling in the demo must leave no undo step, or the first undo would take parts of it away.
    EXPECT_FALSE (model.undoManager.canUndo());
    EXPECT_FALSE (model.undoManager.canRedo());
    EXPECT_FALSE (model.undo());

    // One 16 s synth loop on A1.
    ASSERT_EQ (model.audioClips.size(), 1u);
    const auto& loop = model.audioClips[0];
    EXPECT_EQ (loop.name, "Synthwave Loop (128 BPM)");
    EXPECT_TRUE (loop.sourceFile.isEmpty());
    EXPECT_EQ (loop.track, 0);
    EXPECT_EQ (loop.timelineStart, 0.0);
    EXPECT_EQ (loop.sourceOffset, 0.0);
    EXPECT_EQ (loop.duration, 16.0);
    EXPECT_EQ (loop.fadeIn, 0.08);
    EXPECT_EQ (loop.fadeOut, 0.08);
    EXPECT_EQ (loop.gainLinear, 1.0f);
    EXPECT_EQ (loop.sampleRate, 48000.0);
    ASSERT_NE (loop.buffer, nullptr);
    ASSERT_EQ (loop.buffer->getNumChannels(), 2);
    ASSERT_EQ (loop.buffer->getNumSamples(), 16 * 48000);

    const auto* left = loop.buffer->getReadPointer (0);
    const auto* right = loop.buffer->getReadPointer (1);
    // At t = 0 every sine is 0, so the left channel is silent, while the cosine on the right is 1
    // and leaves its gain of 0.15.
    EXPECT_EQ (left[0], 0.0f);
    EXPECT_FLOAT_EQ (right[0], 0.15f);

    // The indices sit where the formula switches: 12000 is the first tone change, 22500 the second
    // beat, 383999 the last sample before 8 s and 767999 the last of the buffer.
    for (int i : { 1, 100, 4799, 12000, 12001, 22500, 22501, 383999, 767999 })
    {
        const auto expected = expectedLoopSample (i, 48000.0);
        EXPECT_NEAR (left[i], expected.first, 1.0e-5f) << "sample " << i;
        EXPECT_NEAR (right[i], expected.second, 1.0e-5f) << "sample " << i;
    }

    // The loop is clamped at +-0.98 and reaches that bound.
    const auto range = loop.buffer->findMinMax (0, 0, loop.buffer->getNumSamples());
    const auto rangeRight = loop.buffer->findMinMax (1, 0, loop.buffer->getNumSamples());
    EXPECT_GE (std::min (range.getStart(), rangeRight.getStart()), -0.98f);
    EXPECT_LE (std::max (range.getEnd(), rangeRight.getEnd()), 0.98f);

    // With 768000 samples in 256 bins, each peak stands for 3000 samples.
    ASSERT_EQ (loop.waveformPeaks.size(), 256u);
    EXPECT_GT (*std::max_element (loop.waveformPeaks.begin(), loop.waveformPeaks.end()), 0.5f);

    // Four 4 s scenes on V1 following the presets.
    ASSERT_EQ (model.sceneClips.size(), 4u);
    const struct { const char* name; double start; int preset; int grid; } expectedScenes[] = {
        { "Intro: 3D Geodesic Core",   0.0,  0, 1 },
        { "Drop: Outrun 3D Terrain",   4.0,  1, 1 },
        { "Bridge: 3D Fractal Tunnel", 8.0,  2, 1 },
        { "Outro: 3x3 Modular Wall",   12.0, 6, 3 },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& s = model.sceneClips[i];
        SCOPED_TRACE (expectedScenes[i].name);
        EXPECT_EQ (s.name, expectedScenes[i].name);
        EXPECT_EQ (s.track, 2);
        EXPECT_DOUBLE_EQ (s.start, expectedScenes[i].start);
        EXPECT_DOUBLE_EQ (s.duration, 4.0);
        EXPECT_EQ (s.factoryPreset, expectedScenes[i].preset);
        EXPECT_EQ (s.visualMode, -1);
        EXPECT_EQ (s.gridRows, expectedScenes[i].grid);
        EXPECT_EQ (s.gridCols, expectedScenes[i].grid);
        EXPECT_EQ (s.posX, 0.5f);
        EXPECT_EQ (s.posY, 0.5f);
        EXPECT_EQ (s.scaleX, 1.0f);
        EXPECT_EQ (s.scaleY, 1.0f);
    }

    // Two lyric lines on T1.
    ASSERT_EQ (model.lyricClips.size(), 2u);
    EXPECT_EQ (model.lyricClips[0].track, 3);
    // The two lines leave T1 free from 4.5 to 5.0 s, a gap that the clip placement test fills.
    EXPECT_DOUBLE_EQ (model.lyricClips[0].start, 0.5);
    EXPECT_DOUBLE_EQ (model.lyricClips[0].end, 4.5);
    EXPECT_EQ (model.lyricClips[0].text, "QUORVANE STUDIO // DOUBLE-CLICK LYRIC TO EDIT");
    EXPECT_EQ (model.lyricClips[1].track, 3);
    EXPECT_DOUBLE_EQ (model.lyricClips[1].start, 5.0);
    EXPECT_DOUBLE_EQ (model.lyricClips[1].end, 9.5);
    EXPECT_EQ (model.lyricClips[1].text, "DRAG EDGES TO RESIZE CLIPS OR ADD INFINITE TRACKS");

    EXPECT_TRUE (model.logoClips.empty());
    EXPECT_TRUE (model.mediaClips.empty());
    EXPECT_TRUE (model.fxClips.empty());
    EXPECT_TRUE (model.automationLanes.empty());
}

TEST (TimelineModel, ResetToDefaultKeepsLoopingAndSelection)
{
    TimelineModel model;
    // These values differ from those of a new model, so the checks can tell what the reset
    // restores from what it leaves alone.
    model.looping = false;
    model.selectedTrack = 3;
    model.visualLayeringMode = 0;
    model.playheadSeconds = 7.5;
    model.playing = true;
    model.renameTrack (0, "Drums");

    model.resetToDefault();

    ASSERT_EQ (model.tracks.size(), 4u);
    EXPECT_EQ (model.tracks[0].name, "A1");
    EXPECT_EQ (model.tracks[1].name, "M1");
    EXPECT_EQ (model.tracks[2].name, "V1");
    EXPECT_EQ (model.tracks[3].name, "T1");
    // Only the constructor adds the demo clips; a reset gives the four tracks without them.
    EXPECT_TRUE (model.audioClips.empty());
    EXPECT_TRUE (model.sceneClips.empty());
    EXPECT_TRUE (model.lyricClips.empty());
    EXPECT_FALSE (model.undo());
    EXPECT_FALSE (model.looping.load());
    EXPECT_EQ (model.selectedTrack, 3);
    // Unlike looping and the selected track, the layering mode goes back to its default, and the
    // transport is stopped at 0.
    EXPECT_EQ (model.visualLayeringMode, 1);
    EXPECT_EQ (model.playheadSeconds.load(), 0.0);
    EXPECT_FALSE (model.playing.load());
}

TEST (TimelineModel, SynthLoopGoesOnAFreeAudioTrack)
{
    TimelineModel model;
    model.resetToDefault();

    // A1 is free at 0..2 s: the loop lands there.
    model.addSynthDemoLoop (2.0, 48000.0, -1);
    ASSERT_EQ (model.audioClips.size(), 1u);
    EXPECT_EQ (model.audioClips[0].track, 0);
    EXPECT_EQ (model.audioClips[0].duration, 2.0);
    EXPECT_EQ (model.audioClips[0].buffer->getNumSamples(), 96000);
    EXPECT_EQ (model.undoManager.getUndoDescription(), "Add Synthwave Demo Loop");

    // On the demo A1 is busy: a new "Audio 2" goes right after it and the others move down.
    TimelineModel demo;
    // The loop of 16 s already covers 0 to 2 s on A1, and -1 names no track to prefer.
    demo.addSynthDemoLoop (2.0, 48000.0, -1);
    ASSERT_EQ (demo.tracks.size(), 5u);
    EXPECT_EQ (demo.tracks[1].name, "Audio 2");
    EXPECT_EQ (demo.tracks[1].type, TrackType::Audio);
    EXPECT_EQ (demo.audioClips.back().track, 1);
    EXPECT_EQ (demo.audioClips.front().track, 0);
    // Inserting a track at index 1 must raise the index in each clip behind it: scenes go from 2
    // to 3 and lyrics from 3 to 4. The first audio clip on track 0 keeps its index.
    for (auto& s : demo.sceneClips) EXPECT_EQ (s.track, 3);
    for (auto& l : demo.lyricClips) EXPECT_EQ (l.track, 4);

    // A damaged length or rate generates nothing rather than failing.
    for (double bad : { -1.0, 0.0, std::nan ("") })
    {
        // NaN compares false with everything, so a guard such as "value <= 0" would let it
        // through.
        TimelineModel m;
        m.addSynthDemoLoop (bad, 48000.0, 0);
        // A clip is still added, with an empty buffer rather than a null one. Without a new clip,
        // back() would be the demo loop with its 768000 samples.
        EXPECT_EQ (m.audioClips.back().buffer->getNumSamples(), 0) << bad;
        m.addSynthDemoLoop (1.0, bad, 0);
        EXPECT_EQ (m.audioClips.back().buffer->getNumSamples(), 0) << bad;
    }
}

TEST (TimelineModel, SnapshotSharesAudioAndKeepsTransport)
{
    TimelineModel model;
    const auto snapshot = model.captureSnapshot();
    const auto* sharedBuffer = model.audioClips[0].buffer.get();
    // Sharing saves copying about 6 MB of samples per snapshot. It also means that editing samples
    // in place would change the snapshot, so new audio needs a new buffer.
    EXPECT_EQ (snapshot.audioClips[0].buffer.get(), sharedBuffer);

    model.audioClips.clear();
    model.sceneClips.clear();
    // Playhead, selection and layering mode are changed after the capture, to values unlike the
    // captured 0, 1 and 1, so restoring them by mistake would show.
    model.playheadSeconds = 3.0;
    model.selectedTrack = 2;
    model.visualLayeringMode = 0;

    model.restoreSnapshot (snapshot);
    ASSERT_EQ (model.audioClips.size(), 1u);
    // The model dropped its clip above, so the snapshot alone kept this buffer alive.
    EXPECT_EQ (model.audioClips[0].buffer.get(), sharedBuffer);
    EXPECT_EQ (model.sceneClips.size(), 4u);
    EXPECT_EQ (model.playheadSeconds.load(), 3.0);
    EXPECT_EQ (model.selectedTrack, 2);
    EXPECT_EQ (model.visualLayeringMode, 0);
}

TEST (TimelineModel, AddSceneAndLyricClipRules)
{
    struct Case { int preset; int mode; int rows; int cols; int wantRows; int wantCols; };
    // Presets 11, 5 and 6 bring their own grid, which applies only if the mode is -1 and the
    // caller asks for 1 x 1. An explicit 2 x 1 or a mode of 12 keeps the caller's grid. Rows and
    // columns are limited to 1 to 6, so 9 x 0 becomes 6 x 1.
    const Case cases[] = {
        { 11, -1, 1, 1, 6, 6 },
        { 5,  -1, 1, 1, 2, 2 },
        { 6,  -1, 1, 1, 3, 3 },
        { 11, -1, 2, 1, 2, 1 },
        { 5,  12, 1, 1, 1, 1 },
        { 0,  -1, 9, 0, 6, 1 },
    };
    for (const auto& c : cases)
    {
        TimelineModel model;
        // A start of -2 s is moved to 0 and a length of 0.05 s is raised to the minimum of 0.2 s.
        model.addSceneClip ("x", -2.0, 0.05, c.preset, c.mode, 2, c.rows, c.cols);
        const auto& clip = model.sceneClips.back();
        SCOPED_TRACE (testing::Message() << "preset " << c.preset << " mode " << c.mode << " grid " << c.rows << "x" << c.cols);
        EXPECT_EQ (clip.gridRows, c.wantRows);
        EXPECT_EQ (clip.gridCols, c.wantCols);
        EXPECT_EQ (clip.start, 0.0);
        EXPECT_EQ (clip.duration, 0.2);
        EXPECT_EQ (clip.track, 2);      // a track of the kind takes the clip even over others
    }

    TimelineModel model;
    model.addLyricClip (-3.0, 0.0, "hi", 3);
    EXPECT_EQ (model.lyricClips.back().start, 0.0);
    // The start is limited first: -3 becomes 0, and the end is then pushed to at least 0.2 s after
    // it.
    EXPECT_DOUBLE_EQ (model.lyricClips.back().end, 0.2);
    EXPECT_EQ (model.undoManager.getUndoDescription(), "Add Lyric Clip");

    // No free Scene track and no valid target: a new "Scene 2" takes the clip.
    model.addSceneClip ("busy", 1.0, 2.0, 0, -1, -1, 1, 1);
    EXPECT_EQ (model.tracks.back().name, "Scene 2");
    EXPECT_EQ (model.tracks.back().activeAutomationParamID, "track_opacity");
    // The span from 1 to 3 s collides with the intro scene on V1. The new track is appended as
    // index 4, so no existing clip has to be renumbered here.
    EXPECT_EQ (model.sceneClips.back().track, 4);
    EXPECT_EQ (model.undoManager.getUndoDescription(), "Add Scene Clip");

    // A span overlapping the demo's lyric lines by 5 ms at each end fits between them.
    model.addLyricClip (4.495, 5.005, "fits", -1);
    // T1 is index 3. A strict overlap test would have found it busy and put the clip on another
    // track.
    EXPECT_EQ (model.lyricClips.back().track, 3);
}

TEST (TimelineModel, WaveformPeaksFollowTheClipSpan)
{
    kst::AudioClip clip;
    clip.sampleRate = 48000.0;
    clip.buffer = std::make_shared<juce::AudioBuffer<float>> (2, 96000);
    // The magnitude rises with the index, so a bin's peak is its last sample and shows exactly
    // which samples the bin has read.
    for (int i = 0; i < 96000; ++i)
        clip.buffer->setSample (0, i, -(float) i / 96000.0f);     // peaks use magnitudes

    // A 10 s clip on a 2 s source: 375 samples per bin over all the available audio.
    clip.duration = 10.0;
    TimelineModel::updateWaveformPeaks (clip);
    ASSERT_EQ (clip.waveformPeaks.size(), 256u);
    // Bin 0 covers samples 0 to 374 and bin 255 covers 95625 to 95999. Spreading the bins over the
    // clip's 10 s instead would leave the later ones empty.
    EXPECT_FLOAT_EQ (clip.waveformPeaks[0], 374.0f / 96000.0f);
    EXPECT_FLOAT_EQ (clip.waveformPeaks[255], 95999.0f / 96000.0f);

    // Under 512 source samples: 256 single samples from the offset on, up to the source's end.
    clip.duration = 0.005;
    // 1023 / 1024 has an exact binary form, so no rounding can shift the first sample:
    // 1.9990234375 * 48000 = 95953.125, cut down to 95953.
    clip.sourceOffset = 1.0 + 1023.0 / 1024.0;                  // sample 95953.125 exactly
    TimelineModel::updateWaveformPeaks (clip);
    EXPECT_FLOAT_EQ (clip.waveformPeaks[0], 95953.0f / 96000.0f);
    // 95953 + 46 = 95999 is the last sample of the source, so bin 47 has nothing to read and stays
    // 0.
    EXPECT_FLOAT_EQ (clip.waveformPeaks[46], 95999.0f / 96000.0f);
    EXPECT_EQ (clip.waveformPeaks[47], 0.0f);

    // No buffer, or damaged times, give silent peaks rather than a crash.
    for (double bad : { std::nan (""), 1.0e300, -1.0e300 })
    {
        // Converting NaN or a double beyond the integer range to an integer is undefined in C++,
        // so such times must be caught before they become sample positions.
        clip.sourceOffset = bad;
        clip.duration = bad;
        TimelineModel::updateWaveformPeaks (clip);
        EXPECT_EQ (clip.waveformPeaks.size(), 256u);
    }
    clip.buffer.reset();
    TimelineModel::updateWaveformPeaks (clip);
    EXPECT_EQ (*std::max_element (clip.waveformPeaks.begin(), clip.waveformPeaks.end()), 0.0f);
}
