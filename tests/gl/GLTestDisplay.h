#pragma once

#include <juce_core/juce_core.h>

namespace qvgltest
{
/** Set by the GL tests' main: whether a virtual display runs, and if not, why. */
extern bool displayReady;
extern juce::String displayProblem;
}
