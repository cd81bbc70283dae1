#pragma once

#include <juce_core/juce_core.h>

namespace qvbench
{
/** Set by the benchmarks' main: whether their virtual display runs, and if not, why. */
extern bool displayReady;
extern juce::String displayProblem;
}
