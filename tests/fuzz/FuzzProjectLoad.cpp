#include "tests/fuzz/FuzzProcessor.h"

#include <unistd.h>

// Bytes -> a project file -> loadProject, as a user opens a damaged project.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = qvfuzz::sharedProcessor();

    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("qv_fuzz_project_" + juce::String ((int) ::getpid()) + ".qvproj");

    if (! file.replaceWithData (data, size))
        __builtin_trap();

    juce::String name;
    int width = 1920, height = 1080, fps = 30;
    processor.loadProject (file, &name, &width, &height, &fps);

    if (width < 1 || height < 1 || fps < 1)
        __builtin_trap();

    qvfuzz::checkProcessor (processor);
    return 0;
}
