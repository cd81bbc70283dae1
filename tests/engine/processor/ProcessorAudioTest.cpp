// The processor's audio paths: MIDI triggers, the push gain, and what reaches the host buffer.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"

namespace
{
// Audio is pushed through a processor, and the tests then read back both the buffer and one
// analysis frame. The block tests call prepareToPlay, then processBlock, then analyse, in that
// order, because a frame can only show what was pushed before it. The preview test goes in through
// the device callback instead. The inputs are constant, so one scope sample is enough to tell the
// level.
constexpr float level = 0.1f;

// Channel ch holds value times ch + 1, so with 0.1 the left side is 0.1 and the right 0.2. Swapped
// or summed channels would therefore show up in the scope.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value * (float) (ch + 1), samples);
    return b;
}

/** One analysis pass with neutral settings: scope values are then the pushed samples. */
const kst::AudioAnalysisFrame& analyse (kst::KestruneProcessor& p)
{
    return *p.analyzer.update (1.0f, 0.0f, 1.0f, 1, 1, 1, 1, 1, 0.0f);
}
} // namespace

TEST (ProcessorAudio, NoteOnsBecomeTriggersAndNothingElseDoes)
{
    // MIDI treats a note-on with velocity 0 as a note-off, so that row expects no trigger.
    // Velocity 64 gives 64 / 127, about 0.504.
    struct Row { const char* what; juce::MidiMessage message; float expectedTrigger; };
    const Row table[] = {
        { "velocity 127", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 1.0f },
        { "velocity 64", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64), 64.0f / 127.0f },
        { "velocity 0", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0.0f },
        { "note-off", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 100), 0.0f },
        { "controller", juce::MidiMessage::controllerEvent (1, 7, 127), 0.0f },
        { "pitch wheel", juce::MidiMessage::pitchWheel (1, 16383), 0.0f },
    };

    for (const auto& row : table)
    {
        // A new processor for each row keeps a trigger from an earlier row out of this one.
        kst::KestruneProcessor p;
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (row.message, 10);
        const auto midiBefore = midi.getNumEvents();

        p.processBlock (buffer, midi);
        const auto& frame = analyse (p);

        EXPECT_NEAR (frame.triggerLevel, row.expectedTrigger, 1e-4) << row.what;
        EXPECT_EQ (frame.beatCount, 0) << row.what;
        EXPECT_EQ (midi.getNumEvents(), midiBefore) << row.what; // nothing written back
    }
}

TEST (ProcessorAudio, PushGainScalesOnlyWhatTheAnalyserSees)
{
    struct Row { float decibels; float gain; };
    const Row table[] = {
        { 0.0f, 1.0f },
        { -24.0f, 0.0630957f },
        { 24.0f, 15.848932f },
        { -6.0f, 0.501187f },
    };

    for (const auto& row : table)
    {
        kst::KestruneProcessor p;
        p.prepareToPlay (48000.0, 2048);
        kst::setParameterPlainValueAsSystem (p.parameters, "master_gain", row.decibels);

        auto buffer = constantBuffer (2, 2048, level);
        // processBlock works in place, so the copy has to be taken before the call.
        const auto original = buffer;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        // The host's buffer keeps its level exactly.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; i += 97)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

        const auto& frame = analyse (p);
        // The tolerance grows with the gain: at 24 dB the value is about 1.585 and may be off by
        // 0.0016, at -24 dB by only 0.0000063.
        EXPECT_NEAR (frame.scopeLeft[511], level * row.gain, 1e-4f * row.gain) << row.decibels;
        EXPECT_NEAR (frame.scopeRight[511], 2.0f * level * row.gain, 2e-4f * row.gain) << row.decibels;
    }
}

TEST (ProcessorAudio, MonoHostBufferFeedsBothAnalyserChannels)
{
    kst::KestruneProcessor p;
    p.prepareToPlay (44100.0, 1024);
    auto buffer = constantBuffer (1, 1024, level);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    const auto& frame = analyse (p);
    EXPECT_NEAR (frame.scopeLeft[511], level, 1e-6);
    // The right side repeats the single channel, so it is 0.1 and not silence.
    EXPECT_NEAR (frame.scopeRight[511], level, 1e-6);
}

TEST (ProcessorAudio, StoppedTimelineMakesThePreviewDeviceSilentAndFeedsNothing)
{
    kst::KestruneProcessor p;
    p.audioDeviceAboutToStart (nullptr);
    EXPECT_EQ (p.previewSampleRate.load(), 48000.0);
    EXPECT_TRUE (p.isPreviewDeviceRunning());

    std::vector<float> channels[3];
    float* outputs[4] = {};
    for (int i = 0; i < 3; ++i)
    {
        // Filled with 0.7 beforehand, so a zero afterwards can only have been written by the
        // callback.
        channels[i].assign (256, 0.7f);
        outputs[i] = channels[i].data();
    }
    // Output 3 is null: a device may hand out inactive channels.
    p.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 4, 256, {});

    for (auto& ch : channels)
        for (float s : ch)
            ASSERT_EQ (s, 0.0f);
    // A processor that was fed nothing reports its peak as -100 dB.
    EXPECT_EQ (analyse (p).peakDb, -100.0f);

    p.audioDeviceStopped();
    EXPECT_FALSE (p.isPreviewDeviceRunning());
}

TEST (ProcessorAudio, DestroyingAProcessorWhoseDeviceNeverStartedTouchesNoDevice)
{
    auto p = std::make_unique<kst::KestruneProcessor>();
    EXPECT_FALSE (p->previewOutputStarted.load());
    // Destroying it here keeps the destructor inside the test body; getting past this line is the
    // check.
    p.reset();
    SUCCEED();
}
