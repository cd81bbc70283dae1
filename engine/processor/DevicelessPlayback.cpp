/*
 * Turns timer ticks into sample counts and pulls that much audio from the timeline into a scratch
 * buffer for the analyser. Whole samples are consumed, and the fraction carries over to the next
 * tick.
 */
#include "engine/processor/DevicelessPlayback.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    constexpr int tickMs = 10;
    constexpr int maxBlock = 8192;   // a stalled message thread skips ahead instead of mixing minutes
}

DevicelessPlayback::DevicelessPlayback (KestruneProcessor& p) : processor (p)
{
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (tickMs);
}

DevicelessPlayback::~DevicelessPlayback()
{
    stopTimer();
}

void DevicelessPlayback::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    advance (now - lastTickMs);
    lastTickMs = now;
}

void DevicelessPlayback::advance (double elapsedMs)
{
    auto& timeline = processor.timeline;

    // The negated comparison also catches NaN, which would otherwise stick in pendingSamples.
    if (processor.isPreviewDeviceRunning() || ! timeline.playing.load() || ! (elapsedMs > 0.0))
    {
        pendingSamples = 0.0;
        return;
    }

    pendingSamples += elapsedMs * sampleRate / 1000.0;
    const int numSamples = juce::jmin (maxBlock, (int) pendingSamples);
    // After a one-second stall 48000 samples are due, 8192 are mixed and the other 39808 shrink to
    // 1.
    pendingSamples = juce::jmin (pendingSamples - numSamples, 1.0);

    if (numSamples <= 0)
        return;

    // The view borrows buffer's memory, so maxBlock must not exceed its 8192 samples.
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, numSamples);
    view.clear();
    timeline.advancePlayback (view, sampleRate);
    processor.analyzer.pushAudio (view, decibelsToGain (getParameterPlainValue (processor.parameters, "master_gain")));
}

} // namespace kst
