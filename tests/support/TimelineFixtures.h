/*
 * Builds a fixed timeline model and writes the small media files its clips point to, so that tests
 * can compare a model with what a save and load give back. fillEveryKind drives the rest: it
 * writes the WAV and the PNG first, then the tracks, their lanes, the clips and the global lanes,
 * and ends with the waveform peaks. Clips refer to tracks by index, so the track order set near
 * the start must match the numbers used further down. Values come from constants and simple
 * formulas, so two calls with the same folder build the same content.
 */
#pragma once

// Timelines and audio files made at test time for the project-file tests.

#include "engine/timeline/TimelineModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace qvtest
{

/** A 16-bit WAV of a 220 Hz sine, the same in every channel. */
inline juce::File writeTestWav (const juce::File& file, double seconds, double rate, int channels)
{
    // A JUCE output stream on an existing file starts at its end, so an old file left in place
    // would keep its bytes in front of the new ones.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream and closes it when it is destroyed.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                          rate, (unsigned int) channels, 16, {}, 0));
    EXPECT_NE (writer, nullptr);

    // The length is cut to whole samples: 1.5 s at 44100 Hz gives 66150.
    juce::AudioBuffer<float> buffer (channels, (int) (seconds * rate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // The writer is destroyed on return, which completes the WAV header, so the caller can read
    // the file straight away.
    return file;
}

/** A small PNG of one colour. */
inline juce::File writeTestPng (const juce::File& file, int width, int height, juce::Colour colour)
{
    // The false leaves the pixels unset; the clear that follows fills all of them.
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    file.deleteFile();
    juce::PNGImageFormat png;
    auto out = file.createOutputStream();
    EXPECT_TRUE (out != nullptr && png.writeImageToStream (image, *out));
    return file;
}

// Makes a lane whose points can be told apart by formula. Point i lies at i * step; its value runs
// through 0, 0.37, 0.74, 0.11, 0.48 and stays below 1, and its third number cycles through -0.8,
// -0.4, 0, 0.4, 0.8. With a step of 0.75, point 3 is at 2.25 with the value 0.11.
inline kst::AutomationLane makeLane (const juce::String& id, int numPoints, double step)
{
    kst::AutomationLane lane { id, {} };
    for (int i = 0; i < numPoints; ++i)
        lane.points.push_back ({ i * step, (float) ((i * 37) % 100) / 100.0f, (float) ((i % 5) - 2) / 2.5f });
    return lane;
}

/** A timeline with every kind of track, clip, track lane and global lane, written straight into
    the model's vectors. Files go into dir: a mono WAV used by two clips and a PNG still; one
    audio clip, one video and one logo name files that do not exist. Every value is one that a
    load gives back exactly (placeholder audio runs at 48 kHz, mirrors are in sync). */
inline void fillEveryKind (kst::TimelineModel& model, const juce::File& dir)
{
    using kst::TrackType;
    const auto wav = writeTestWav (dir.getChildFile ("beat.wav"), 1.5, 44100.0, 1);
    const auto png = writeTestPng (dir.getChildFile ("still.png"), 64, 36, juce::Colours::orange);

    model.resetToDefault();
    // Drops whatever tracks the reset leaves, so that the indices below start at 0.
    model.tracks.clear();

    // The position in this list is the track index that clips use: 0 Drums, 1 Bass, 2 Visuals, 3
    // Words, 4 Brand, 5 Footage, 6 Filters. Quotes, the ampersand and angle brackets in the names
    // need escaping in XML.
    const std::tuple<TrackType, const char*, const char*> trackSpecs[] = {
        { TrackType::Audio, "Drums", "master_gain" }, { TrackType::Audio, "Bass \"low\"", "master_gain" },
        { TrackType::Scene, "Visuals", "mesh_deform_amount" }, { TrackType::Lyric, "Words & <lines>", "overlay_text_bounce" },
        { TrackType::Logo, "Brand", "overlay_logo_fx_amount" }, { TrackType::Media, "Footage", "track_opacity" },
        { TrackType::FX, "Filters", "fx_target_route" },
    };

    for (const auto& [type, name, id] : trackSpecs)
    {
        kst::TimelineTrack track;
        track.type = type;
        track.name = name;
        track.activeAutomationParamID = id;
        track.automationParamID = id;
        // The size is read before the push, so the heights run 40, 47, 54 up to 82 and no two
        // tracks share one.
        track.height = 40 + (int) model.tracks.size() * 7;
        model.tracks.push_back (track);
    }

    model.tracks[1].muted = true;
    model.tracks[6].targetRouteTrack = 2;
    model.tracks[0].lanes = { makeLane ("master_gain", 5, 0.75), makeLane ("fx_bloom", 3, 1.1) };
    model.tracks[2].lanes = { makeLane ("mesh_deform_amount", 4, 2.2) };
    model.tracks[5].lanes = { makeLane ("track_opacity", 2, 0.3) };
    model.tracks[6].lanes = { makeLane ("fx_target_route", 3, 1.0) };
    model.tracks[3].activeAutomationParamID = "overlay_text_scale"; // active ID with no lane
    // Comes after the lanes and active IDs are set, so the sync works on their final state.
    for (auto& track : model.tracks)
        track.syncActiveLane();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    // The file is mono but the buffer is stereo; the read copies the one channel into both.
    auto decoded = std::make_shared<juce::AudioBuffer<float>> (2, (int) reader->lengthInSamples);
    reader->read (decoded.get(), 0, decoded->getNumSamples(), 0, true, true);

    kst::AudioClip a;
    a.name = "Beat";
    a.sourceFile = wav.getFullPathName();
    a.track = 0;
    a.timelineStart = 0.25;
    // 0.125 + 1.2 = 1.325 s, which stays inside the 1.5 s file.
    a.sourceOffset = 0.125;
    a.duration = 1.2;
    a.fadeIn = 0.05;
    a.fadeOut = 0.3;
    a.gainLinear = 0.7f;
    a.sampleRate = 44100.0;
    a.buffer = decoded;
    model.audioClips.push_back (a);

    // Reuses the same object, so this clip keeps the track, duration and fades and shares the
    // decoded buffer with the first.
    a.name = "Beat again";
    a.timelineStart = 4.0;
    a.sourceOffset = 0.0;
    a.gainLinear = 1.3f;
    model.audioClips.push_back (a);

    kst::AudioClip missing;
    missing.name = "Lost vocal";
    missing.sourceFile = dir.getChildFile ("gone/vocal.flac").getFullPathName();
    missing.track = 1;
    missing.timelineStart = 2.0;
    missing.sourceOffset = 1.5;
    missing.duration = 3.0;
    missing.sampleRate = 48000.0;
    model.audioClips.push_back (missing);

    kst::SceneClip scene;
    scene.name = "Wall";
    scene.track = 2;
    scene.start = 0.0;
    scene.duration = 6.5;
    scene.factoryPreset = 6;
    scene.visualMode = 41;
    scene.gridRows = 2;
    scene.gridCols = 3;
    scene.posX = 0.3f;
    scene.posY = 0.65f;
    scene.scaleX = 0.75f;
    scene.scaleY = 1.1f;
    model.sceneClips.push_back (scene);
    // Starts at 6.5, exactly where the first clip ends, and keeps its grid, position and scale.
    scene.name = "Preset only";
    scene.start = 6.5;
    scene.factoryPreset = -1;
    scene.visualMode = -1;
    model.sceneClips.push_back (scene);

    // The three texts cover a non-ASCII dash with markup characters, a line break and an empty
    // string.
    model.lyricClips.push_back ({ 3, 0.5, 2.75, juce::String::fromUTF8 ("Line one \xe2\x80\x94 \"quoted\" & <tagged>") });
    model.lyricClips.push_back ({ 3, 3.0, 4.5, "two\nlines" });
    model.lyricClips.push_back ({ 3, 5.0, 5.25, {} });

    kst::LogoClip logo;
    logo.name = "Logo A";
    logo.sourceFile = png.getFullPathName();
    logo.track = 4;
    logo.start = 1.0;
    logo.duration = 3.5;
    model.logoClips.push_back (logo);
    logo.name = "Logo B";
    logo.sourceFile = dir.getChildFile ("no-such-logo.png").getFullPathName();
    logo.start = 6.0;
    model.logoClips.push_back (logo);

    kst::MediaClip still;
    still.name = "Still";
    still.sourceFile = png.getFullPathName();
    still.track = 5;
    still.timelineStart = 0.5;
    still.duration = 8.0;
    still.isStaticImage = true;
    still.videoWidth = 64;
    still.videoHeight = 36;
    still.videoFps = 0.0;
    still.videoDuration = 8.0;
    still.opacity = 0.8f;
    still.posX = -0.25f;
    still.scaleY = 0.5f;
    model.mediaClips.push_back (still);

    kst::MediaClip video;
    video.name = "Video";
    video.sourceFile = dir.getChildFile ("gone/clip.mp4").getFullPathName();
    video.track = 5;
    video.timelineStart = 9.0;
    video.sourceOffset = 2.5;
    video.duration = 4.0;
    video.fadeIn = 0.5;
    video.fadeOut = 0.25;
    video.playbackSpeed = 1.5f;
    video.looping = false;
    // This is 30000/1001, which has no short decimal form, so a save that rounds would show up.
    video.videoFps = 29.97002997002997;
    video.videoDuration = 12.5;
    model.mediaClips.push_back (video);

    kst::FXClip fx;
    fx.name = "Glitch";
    fx.track = 6;
    fx.start = 1.0;
    fx.duration = 2.0;
    fx.filterType = 0;
    fx.intensity = 0.35f;
    model.fxClips.push_back (fx);
    fx.name = "Video FX Filter";
    fx.start = 4.0;
    fx.filterType = 42;     // outside the named types: kept as it is
    model.fxClips.push_back (fx);

    model.automationLanes = { makeLane ("color_saturation", 6, 0.5), makeLane ("anim_speed", 1, 1.0) };
    model.visualLayeringMode = 0;

    // Goes by reference, so the peaks land in the model's own clips and not in the local copies
    // pushed above.
    for (auto& clip : model.audioClips)
        kst::TimelineModel::updateWaveformPeaks (clip);
}

} // namespace qvtest
