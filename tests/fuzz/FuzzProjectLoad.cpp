#include "tests/fuzz/FuzzProcessor.h"

#include <unistd.h>

// Bytes -> a project file -> loadProject, as a user opens a damaged project.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = qvfuzz::sharedProcessor();

    // In memory where the machine has it: a disk would make each input wait for the file system.
    // The file goes when the run ends.
    static const struct ScratchFile
    {
        ScratchFile()
        {
            const juce::File shm ("/dev/shm");
            const auto folder = shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            file = folder.getChildFile ("qv_fuzz_project_" + juce::String ((int) ::getpid()) + ".qvproj");
        }

        ~ScratchFile() { file.deleteFile(); }

        juce::File file;
    } scratch;

    const auto& file = scratch.file;

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! out.write (data, size))
            __builtin_trap();
    }

    juce::String name;
    int width = 1920, height = 1080, fps = 30;
    const bool loaded = processor.loadProject (file, &name, &width, &height, &fps);

    if (width < 1 || height < 1 || fps < 1)
        __builtin_trap();

    // A refused file changed nothing: only a load is worth the full check.
    if (loaded)
        qvfuzz::checkProcessor (processor);

    return 0;
}
