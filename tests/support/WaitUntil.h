#pragma once

// Waiting for a condition with a deadline: how a test waits for what another thread or process
// does (a file, a process state, an event of a stand-in server), never sleeping and hoping.

#include <juce_core/juce_core.h>

namespace qvtest
{

/** How long a test waits for what another process or thread is to bring (a file, a state, a
    process's end) before it fails: a limit that only a hang reaches, on a machine busy with
    other work and under the sanitizers. A wait ends as soon as its condition holds. */
inline constexpr int hangMs = 30000;

/** Waits up to timeoutMs for a condition, checking every few milliseconds. */
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs = hangMs)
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

/** For what must not happen: checks `condition` every few milliseconds for `ms` and is false as
    soon as it does not hold. (A busy machine can only make such a check see less, never fail
    it.) */
template <typename Condition>
bool holdsFor (Condition condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return true;
        juce::Thread::sleep (2);
    }
    return false;
}

} // namespace qvtest
