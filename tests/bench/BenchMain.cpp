#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchDisplay.h"
#include "VirtualDisplay.h"

namespace qvbench
{
bool displayReady = false;
juce::String displayProblem = "Xvfb was not started";
}

int main (int argc, char** argv)
{
    // The on-screen benchmarks draw on a virtual display of their own (never on a user's
    // desktop), started before the framework opens its X connection.
    qvtest::VirtualDisplay display;
    display.start (1920, 1080);
    qvbench::displayReady = display.isReady();
    qvbench::displayProblem = display.problem;

    // Not a JUCEApplication: without this the framework's X error handlers are missing and the
    // first window on a display with no window manager ends the process (BadAtom).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
