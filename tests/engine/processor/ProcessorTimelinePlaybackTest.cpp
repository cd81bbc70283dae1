// Both audio paths of the processor play the timeline: the host's processBlock in the plug-in,
// and the preview device callback. Neither allocates in steady state.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "AllocationCounter.h"

namespace
{
    constexpr double rate = 48000.0;
    // A flat, non-zero level, so a block the processor left alone can be told from silence and
    // from the timeline's mix.
    constexpr float hostLevel = 0.3f;

    juce::AudioBuffer<float> hostBuffer (int samples)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), hostLevel, samples);
        return b;
    }

    // The reference mix, taken straight from the timeline without going through either audio path.
    // Callers pass the time at which the block began, because the path under test has already
    // moved the playhead on.
    juce::AudioBuffer<float> timelineAudio (const kst::KestruneProcessor& p, double at, int samples)
    {
        juce::AudioBuffer<float> b (2, samples);
        p.timeline.mixAudioInto (b, at, rate);
        return b;
    }

    // Runs one analyser update and returns its frame, which shows what the audio path pushed. The
    // arguments are the same on each call, so differences between frames come from the audio.
    const kst::AudioAnalysisFrame& analyse (kst::KestruneProcessor& p)
    {
        return *p.analyzer.update (1.0f, 0.0f, 1.0f, 1, 1, 1, 1, 1, 0.0f);
    }

    /** A processor with the demo timeline playing from 2 s. */
    std::unique_ptr<kst::KestruneProcessor> playingProcessor()
    {
        // A new processor already holds the demo timeline, so nothing is loaded here. It is
        // returned by pointer because an AudioProcessor can be neither copied nor moved.
        auto p = std::make_unique<kst::KestruneProcessor>();
        p->prepareToPlay (rate, 512);
        p->timeline.playheadSeconds = 2.0;
        p->timeline.playing = true;
        return p;
    }

    /** Runs the device callback on outputs that start full of 0.7. */
    std::vector<std::vector<float>> runDevice (kst::KestruneProcessor& p, int numOutputs, int samples)
    {
        // The 0.7 shows whether the callback overwrites its outputs: a channel that was skipped,
        // or added to instead of replaced, would not match the expected mix.
        std::vector<std::vector<float>> channels ((size_t) numOutputs, std::vector<float> ((size_t) samples, 0.7f));
        std::vector<float*> outputs;
        for (auto& ch : channels)
            outputs.push_back (ch.data());
        p.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), numOutputs, samples, {});
        return channels;
    }
}

TEST (ProcessorTimelinePlayback, WithoutAPreviewDeviceTheTimelineReplacesTheHostAudio)
{
    // A host that reports no rate gets the timeline at 48 kHz, as does one at 48 kHz.
    for (const double hostRate : { 0.0, rate })
    {
        auto p = playingProcessor();
        // Calling prepareToPlay directly, as the helper does, does not record a rate in the
        // AudioProcessor base class; this call does. In the 0.0 pass it is skipped and
        // getSampleRate still answers 0.
        if (hostRate > 0.0)
            p->setRateAndBufferSizeDetails (hostRate, 512);

        auto buffer = hostBuffer (512);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        const auto expected = timelineAudio (*p, 2.0, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << ", " << i;

        // The block moves the playhead by its own length: 512 / 48000 is about 0.01067 s, so it
        // ends near 2.01067.
        EXPECT_DOUBLE_EQ (p->timeline.playheadSeconds.load(), 2.0 + 512.0 / rate);

        // The analyser saw the timeline's audio, not the host's.
        const auto& frame = analyse (*p);
        EXPECT_FLOAT_EQ (frame.scopeLeft[511], expected.getSample (0, 511));
        EXPECT_FLOAT_EQ (frame.scopeRight[511], expected.getSample (1, 511));
    }
}

TEST (ProcessorTimelinePlayback, ARunningPreviewDeviceLeavesTheHostBufferAndPushesNothing)
{
    auto p = playingProcessor();
    // Marks the preview device as running without opening any hardware. From here the device
    // callback owns playback, and processBlock must not move the shared playhead as well.
    p->audioDeviceAboutToStart (nullptr);

    auto buffer = hostBuffer (512);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), hostLevel);
    EXPECT_EQ (p->timeline.playheadSeconds.load(), 2.0);
    // With nothing pushed the peak stays at the floor of -100 dB; the host's 0.3 would have raised
    // it.
    EXPECT_EQ (analyse (*p).peakDb, -100.0f);

    // Stopped, the host buffer is live input again and reaches the analyser.
    p->timeline.playing = false;
    // The same buffer serves again because the first call left its 0.3 in place. The device still
    // counts as running, so the playing flag alone makes the difference here.
    p->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (analyse (*p).scopeLeft[511], hostLevel);
}

TEST (ProcessorTimelinePlayback, ASpeakerTestThatOpenedNoDeviceStillLetsTheHostPathPlay)
{
    auto p = playingProcessor();
    p->startPreviewOutput();
    // The flag records that a preview was asked for, not that a device opened. The host path must
    // go by the device's actual state, or it would stay silent on a machine without audio
    // hardware.
    ASSERT_TRUE (p->previewOutputStarted.load());
    if (p->isPreviewDeviceRunning())
        GTEST_SKIP() << "this machine has an audio device";

    auto buffer = hostBuffer (512);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    const auto expected = timelineAudio (*p, 2.0, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), expected.getSample (1, i)) << i;
}

TEST (ProcessorTimelinePlayback, PreviewDeviceMapsTheTimelineOntoItsOutputsWithTheGain)
{
    struct Row { int outputs; float decibels; };
    // A single output gets the left channel, not a sum of both. With four outputs, channels 1, 2
    // and 3 repeat the right one, which is what min (ch, 1) says in the comparison below.
    const Row table[] = { { 1, 0.0f }, { 2, -6.0f }, { 4, 0.0f } };

    for (const auto& row : table)
    {
        auto p = playingProcessor();
        p->audioDeviceAboutToStart (nullptr);
        if (auto* gain = p->parameters.getParameter ("master_gain"))
            gain->setValueNotifyingHost (gain->convertTo0to1 (row.decibels));
        // For -6 dB this gives 10^(-6/20), about 0.501. The second argument is the level at and
        // below which the gain becomes zero.
        const float gain = juce::Decibels::decibelsToGain (row.decibels, -100.0f);

        const auto out = runDevice (*p, row.outputs, 512);
        const auto expected = timelineAudio (*p, 2.0, 512);

        for (int ch = 0; ch < row.outputs; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (out[(size_t) ch][(size_t) i], expected.getSample (std::min (ch, 1), i) * gain)
                    << row.outputs << " outputs, channel " << ch << ", sample " << i;

        EXPECT_DOUBLE_EQ (p->timeline.playheadSeconds.load(), 2.0 + 512.0 / rate);
        // The analyser receives the audio after the gain, so the picture follows what is heard. At
        // -6 dB the expected sample is about half of the timeline's.
        EXPECT_NEAR (analyse (*p).scopeRight[511], expected.getSample (1, 511) * gain, 1e-6f) << row.outputs;
    }
}

TEST (ProcessorTimelinePlayback, PreviewBufferGrowsForALargeBlockAndIsReused)
{
    auto p = playingProcessor();
    p->audioDeviceAboutToStart (nullptr);

    runDevice (*p, 2, 8192);
    EXPECT_EQ (p->previewBuffer.getNumSamples(), 8192);
    const auto* storage = p->previewBuffer.getReadPointer (0);

    // Read again because the first run has already moved the playhead by 8192 / 48000, about 0.171
    // s.
    const double before = p->timeline.playheadSeconds.load();
    const auto out = runDevice (*p, 2, 1024);
    // The same address and the same size show that a smaller block neither reallocates nor shrinks
    // the buffer. Only the first 1024 samples are in use for this run.
    EXPECT_EQ (p->previewBuffer.getReadPointer (0), storage);
    EXPECT_EQ (p->previewBuffer.getNumSamples(), 8192);

    const auto expected = timelineAudio (*p, before, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ (out[0][(size_t) i], expected.getSample (0, i)) << i;
}

TEST (ProcessorTimelinePlayback, AudioPathsNeverAllocate)
{
    auto p = playingProcessor();
    juce::AudioBuffer<float> block (2, 512);
    auto host = hostBuffer (512);
    juce::MidiBuffer midi;
    // Reserving space and adding the note before the counter starts keeps the MIDI buffer's own
    // allocation out of the count.
    midi.ensureSize (64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);

    // Warm both paths once, then count. (The device callback itself does not ask whether the
    // device runs; processBlock does, and must find it stopped here.)
    p->processBlock (host, midi);
    std::vector<float> left (4096), right (4096);
    float* outputs[] = { left.data(), right.data() };
    p->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 4096, {});

    // Counting starts here, so the vectors, the buffers and the first growth inside both paths are
    // left out. Setup that allocates has to stay above this line.
    qvtest::ScopedAllocationCounter counter;

    for (int n = 0; n < 20; ++n)
    {
        p->timeline.mixAudioInto (block, 1.0 + n * 0.01, rate);
        p->timeline.advancePlayback (block, rate);
        p->processBlock (host, midi);
    }

    // Block sizes run from 512 to 2412, all below the 4096 used in the warm-up, so buffers that
    // have already grown must be enough. The output vectors are long enough for the same reason.
    for (int n = 0; n < 20; ++n)
        p->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 512 + 100 * n, {});

    // Stopped, both paths pass or silence without allocating as well.
    p->timeline.playing = false;
    p->processBlock (host, midi);
    p->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 512, {});

    EXPECT_EQ (counter.getCount(), 0u);
}
