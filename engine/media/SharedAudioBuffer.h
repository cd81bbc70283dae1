#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kst
{

/** Decoded audio as clips hold it: shared by clip copies and undo snapshots, never written
    after it was made, so any thread may read it. */
using SharedAudioBuffer = std::shared_ptr<juce::AudioBuffer<float>>;

} // namespace kst
