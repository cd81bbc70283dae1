#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** The whole percentage a job's progress (0..1) is shown as: the same number in a status line
    and on the delivery dialog's progress bar. The small bias keeps 0.42f (stored as
    0.41999...) showing as 42. Any thread. */
inline int wholePercent (double fraction)
{
    return (int) (juce::jlimit (0.0, 1.0, fraction) * 100.0 + 0.001);
}

} // namespace kst
