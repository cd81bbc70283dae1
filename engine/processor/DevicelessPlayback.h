#pragma once

#include <juce_events/juce_events.h>

#include "engine/processor/KestruneProcessor.h"

namespace kst
{

/** The standalone program's transport when its output device does not run (no sound card, or
    a device the system refused): the timeline still plays, silently, on a clock of its own. Each
    tick mixes the time that passed, advances the playhead and feeds the analyser, as the device
    callback would; while the device runs it does nothing.

    Thread: message thread (its timer). It touches the timeline and the analyser only while no
    device thread does.
*/
class DevicelessPlayback : private juce::Timer
{
public:
    explicit DevicelessPlayback (KestruneProcessor&);
    ~DevicelessPlayback() override;

    /** One tick of `elapsedMs` (what the timer calls with the real time that passed). */
    void advance (double elapsedMs);

    static constexpr double sampleRate = 48000.0;

private:
    void timerCallback() override;

    KestruneProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, 8192 };
    double lastTickMs = 0.0;
    double pendingSamples = 0.0;
};

} // namespace kst
