// The plug-in's editor in a host, on a virtual display of the test program's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "VirtualDisplay.h"
#include "Vst3EditorDisplay.h"

namespace qvvst3editor
{
juce::String displayProblem = "Xvfb was not started";
bool displayReady = false;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    qvtest::VirtualDisplay display;
    if (! GTEST_FLAG_GET (list_tests))
    {
        display.start (1920, 1080);
        qvvst3editor::displayReady = display.isReady();
        qvvst3editor::displayProblem = display.problem;
    }

    // Not a JUCEApplication: without this the first window on a display with no window manager
    // ends the process (BadAtom).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    return result;
}
