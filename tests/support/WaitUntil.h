#pragma once

// Waiting for a condition with a deadline: how a test waits for what another thread or process
// does (a file, a process state, an event of a stand-in server), never sleeping and hoping.

#include <juce_core/juce_core.h>

namespace qvtest
{

/** Waits up to timeoutMs for a condition, checking every few milliseconds; false when the
    deadline passed first. */
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

} // namespace qvtest
