#pragma once

#include <juce_events/juce_events.h>

namespace qvgltest
{
/** Set by the GL tests' main: whether a virtual display runs, and if not, why. */
extern bool displayReady;
extern juce::String displayProblem;

/** Lets the message loop run for a while: repaints, timers and the window system's events. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Lets the message loop run until `condition` holds (what the window system, a timer or an
    asynchronous call brings), for at most timeoutMs: a limit that only a hang reaches, on a
    machine busy with other work and under the sanitizers. Whether it holds in the end. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 60000)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < giveUp)
        pumpMessages (10);
    return condition();
}
}

/** Skips a test, saying why, when the tests' display did not start. */
#define QV_NEED_DISPLAY()                                                                       \
    if (! qvgltest::displayReady)                                                               \
    GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem
