// A helper program for the project-save tests: saves one large project into the file its first
// argument names, then ends. The test kills it with SIGKILL in the middle of that write, as a
// crash or a user's kill would end the real program.
//
//     quorvane_save_large_project <project file> <megabytes of title text>
#include "engine/processor/KestruneProcessor.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <project file> <megabytes>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    kst::KestruneProcessor processor;

    // The title text is stored as an attribute: a long one makes a large file quickly, with no
    // media to decode.
    const auto megabytes = juce::jlimit (1, 256, std::atoi (argv[2]));
    processor.overlayTitleText = juce::String::repeatedString ("Night Drive ", megabytes * (1 << 20) / 12);

    return processor.saveProject (juce::File (juce::String::fromUTF8 (argv[1])), "Large", 1920, 1080, 60) ? 0 : 1;
}
