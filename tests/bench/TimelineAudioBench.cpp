#include <benchmark/benchmark.h>

#include "engine/timeline/TimelineModel.h"

#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A timeline with `count` clips that all overlap the benchmarked blocks: half read their
    source at the output rate, half at 44.1 kHz (fractional positions), all with fades.
*/
void fillOverlappingClips (kst::TimelineModel& model, int count)
{
    model.resetToDefault();

    juce::Random random (7);
    auto source = std::make_shared<juce::AudioBuffer<float>> (2, 10 * (int) rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source->getNumSamples(); ++i)
            source->setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);

    for (int n = 0; n < count; ++n)
    {
        kst::AudioClip clip;
        clip.track = 0;
        clip.timelineStart = 0.01 * n;
        clip.duration = 8.0;
        clip.fadeIn = 1.0;          // the benchmarked blocks lie inside the fade-ins
        clip.fadeOut = 0.5;
        clip.sampleRate = (n % 2 == 0) ? rate : 44100.0;
        clip.buffer = source;
        model.audioClips.push_back (clip);
    }
}
} // namespace

// One 512-sample stereo block mixed from 32 overlapping clips; reported per output sample.
static void BM_MixAudioInto32OverlappingClips (benchmark::State& state)
{
    auto model = std::make_unique<kst::TimelineModel>();
    fillOverlappingClips (*model, (int) state.range (0));
    juce::AudioBuffer<float> block (2, blockSize);
    double start = 0.5;

    for (auto _ : state)
    {
        model->mixAudioInto (block, start, rate);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        start += blockSize / rate;
        if (start > 0.9)
            start = 0.5;
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_MixAudioInto32OverlappingClips)->Arg (32)->Arg (1)->Unit (benchmark::kMicrosecond);
