#include <benchmark/benchmark.h>
#include "engine/parameters/ColourPalette.h"

// The renderer asks for the adjusted palette on every frame of every canvas.
static void BM_GetPalette (benchmark::State& state)
{
    int index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (kst::getPalette (index++ % 10, 0.3f, 1.15f, 1.0f));
}
BENCHMARK (BM_GetPalette);
