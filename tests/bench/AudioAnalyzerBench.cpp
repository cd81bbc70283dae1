#include <benchmark/benchmark.h>

#include "engine/analysis/AudioAnalyzer.h"

#include <memory>

namespace
{
// A 512-frame stereo block of noise, as an audio callback delivers it.
juce::AudioBuffer<float> makeNoiseBlock()
{
    juce::Random random (42);
    juce::AudioBuffer<float> block (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return block;
}

void runUpdate (kst::AudioAnalyzer& analyzer, float latencyMs = 0.0f)
{
    benchmark::DoNotOptimize (analyzer.update (1.0f, 0.75f, 1.0f, 1.2f, 1.1f, 1.0f, 1.0f, 1.0f,
                                               latencyMs));
}
} // namespace

// The canvas's 60 Hz pass: one 512-frame push drained and analysed.
static void BM_AnalyzerUpdateAfter512Push (benchmark::State& state)
{
    auto analyzer = std::make_unique<kst::AudioAnalyzer>();
    analyzer->prepare (48000.0);
    const auto block = makeNoiseBlock();
    const auto latencyMs = (float) state.range (0);

    for (int n = 0; n < 64; ++n) // a full history of audio
    {
        analyzer->pushAudio (block, 1.0f);
        runUpdate (*analyzer, latencyMs);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        analyzer->pushAudio (block, 1.0f);
        state.ResumeTiming();
        runUpdate (*analyzer, latencyMs);
    }
}
BENCHMARK (BM_AnalyzerUpdateAfter512Push)->Arg (0)->Arg (150)->Repetitions (5)
    ->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// The analysis pass alone (nothing to drain): the fixed cost of every update, most of it the
// 2048-point transform. No paused timing, whose clock reads would cost more than the pass.
static void BM_AnalyzerAnalysisPass (benchmark::State& state)
{
    auto analyzer = std::make_unique<kst::AudioAnalyzer>();
    analyzer->prepare (48000.0);
    const auto block = makeNoiseBlock();
    for (int n = 0; n < 64; ++n)
    {
        analyzer->pushAudio (block, 1.0f);
        runUpdate (*analyzer);
    }

    for (auto _ : state)
        runUpdate (*analyzer);
}
BENCHMARK (BM_AnalyzerAnalysisPass)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// One audio callback's push; the gain argument is in percent (100 = the direct copy,
// anything else the scaled 256-frame chunks).
static void BM_AnalyzerPushAudio512 (benchmark::State& state)
{
    auto analyzer = std::make_unique<kst::AudioAnalyzer>();
    const auto block = makeNoiseBlock();
    const auto gain = (float) state.range (0) / 100.0f;
    int pushesSinceDrain = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (analyzer->pushAudio (block, gain));

        // Keep the FIFO from filling, so every push really copies.
        if (++pushesSinceDrain == 60)
        {
            state.PauseTiming();
            runUpdate (*analyzer);
            pushesSinceDrain = 0;
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_AnalyzerPushAudio512)->Arg (100)->Arg (50)->Repetitions (5)
    ->ReportAggregatesOnly (true);
