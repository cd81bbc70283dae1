#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <mutex>

namespace kst
{

/** Remembers still-image files that exist but could not be decoded, so that a renderer asking
    for the same broken file on every frame does not run the decoder (the ffmpeg fallback costs
    up to 1.2 s) again and again. A file is tried again once it changes: the memory is keyed by
    its full path and holds its modification time and size.

    Called from the message thread and the GL render thread; thread-safe. */
class StillImageFailureMemory
{
public:
    /** MediaTools::loadStillImage, unless this file failed before and has not changed since;
        a failure is remembered. Null for missing files and remembered failures. */
    juce::Image loadStillImage (const juce::File& file);

    /** True when the file, as it is now, failed to decode before. */
    bool hasFailed (const juce::File& file) const;

    /** Remembers that the file, as it is now, does not decode. */
    void rememberFailure (const juce::File& file);

private:
    struct FileState
    {
        juce::int64 modificationMs = 0;
        juce::int64 sizeBytes = 0;
        bool operator== (const FileState& other) const noexcept
        {
            return modificationMs == other.modificationMs && sizeBytes == other.sizeBytes;
        }
    };

    static FileState stateOf (const juce::File& file);

    mutable std::mutex mutex;
    std::map<juce::String, FileState> failures;
};

} // namespace kst
