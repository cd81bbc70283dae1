// The end-to-end tests: each test starts its own display, window manager and programs.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;   // files, images and the process layer only: no window here
    return RUN_ALL_TESTS();
}
