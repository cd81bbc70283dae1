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
}

/** Skips a test, saying why, when the tests' display did not start. */
#define QV_NEED_DISPLAY()                                                                       \
    if (! qvgltest::displayReady)                                                               \
    GTEST_SKIP() << "no virtual display: " << qvgltest::displayProblem
