#include "engine/timeline/SynthLoopGenerator.h"

namespace kst
{

namespace
{
    // The generated loop is a placeholder: a project that asks for an absurd length (a damaged
    // file, say) gets at most ten minutes of audio at 48 kHz instead of an allocation that
    // cannot succeed. The clip keeps its full length; past the audio it is silent.
    constexpr int64_t maxGeneratedLoopSamples = (int64_t) 10 * 60 * 48000;
}

// A 128 BPM two-channel loop: a pitch-swept kick on every beat, a saturated 55 Hz bass
// pumping with the beat and a quarter-second two-note lead, slightly detuned on the right.
SharedAudioBuffer generateSynthLoop (double lengthSeconds, double sampleRate)
{
    const double wanted = lengthSeconds * sampleRate;
    const auto numSamples = (lengthSeconds > 0.0 && sampleRate > 0.0 && std::isfinite (wanted))
                                ? (int) std::min (wanted, (double) maxGeneratedLoopSamples)
                                : 0;

    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, numSamples);
    auto* left = buffer->getWritePointer (0);
    auto* right = buffer->getWritePointer (1);

    constexpr double beatSeconds = 0.46875;     // one beat at 128 BPM
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double limit = 0.98;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double p = std::fmod (t, beatSeconds) / beatSeconds;

        const double kick = std::sin (twoPi * p * (110.0 * std::exp (-28.0 * p) + 48.0)) * std::exp (-9.5 * p);
        const double bass = std::tanh (2.5 * std::sin (twoPi * 55.0 * t)) * std::max (std::sin (pi * p), 0.0);
        const double lead = ((int64_t) (4.0 * t) % 2) == 1 ? 659.25 : 440.0;

        const float common = (float) (0.35 * bass) + (float) (0.75 * kick);

        left[i]  = (float) juce::jlimit (-limit, limit, common + 0.15 * std::sin (twoPi * lead * t));
        right[i] = (float) juce::jlimit (-limit, limit, common + 0.15 * std::cos (twoPi * 1.005 * lead * t));
    }

    return buffer;
}

} // namespace kst
