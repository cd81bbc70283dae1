#include "engine/media/StillImageFailureMemory.h"

#include "engine/media/MediaTools.h"

namespace kst
{

StillImageFailureMemory::FileState StillImageFailureMemory::stateOf (const juce::File& file)
{
    return { file.getLastModificationTime().toMilliseconds(), file.getSize() };
}

bool StillImageFailureMemory::hasFailed (const juce::File& file) const
{
    const auto now = stateOf (file);
    std::lock_guard<std::mutex> guard (mutex);
    auto it = failures.find (file.getFullPathName());
    return it != failures.end() && it->second == now;
}

void StillImageFailureMemory::rememberFailure (const juce::File& file)
{
    const auto now = stateOf (file);
    std::lock_guard<std::mutex> guard (mutex);
    failures[file.getFullPathName()] = now;
}

juce::Image StillImageFailureMemory::loadStillImage (const juce::File& file)
{
    if (! file.existsAsFile() || hasFailed (file))
        return {};

    // The state is taken before decoding, so a file rewritten meanwhile is tried again.
    // Decoded with no lock held: two threads asking at once may both try, which is harmless.
    const auto before = stateOf (file);
    auto image = MediaTools::loadStillImage (file);

    std::lock_guard<std::mutex> guard (mutex);
    if (image.isValid())
        failures.erase (file.getFullPathName());
    else
        failures[file.getFullPathName()] = before;
    return image;
}

} // namespace kst
