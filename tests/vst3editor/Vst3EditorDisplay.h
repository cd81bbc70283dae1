#pragma once

#include <juce_core/juce_core.h>

namespace qvvst3editor
{
/** Set by the test program's main: whether its virtual display runs, and if not, why. */
extern bool displayReady;
extern juce::String displayProblem;
}
