#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** The model loader's only contact with the file system: reads whole files, but only regular
    files (never a device, a FIFO or a folder; engine/platform/RegularFileAccess does the
    reading), so that a model file, or a buffer a glTF file names, cannot make the program block
    or read without end. Stateless; any thread.
*/
namespace ModelFileAccess
{
    /** The largest file the loader reads into memory. */
    static constexpr juce::int64 maxFileBytes = (juce::int64) 1 << 30;

    /** Reads the whole file into dest when it is a regular file of at most maxFileBytes.
        followLinks false refuses a symbolic link as the last path component. */
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& dest, bool followLinks);

    /** True when the path below folder (components separated by '/' or '\\') is a plain relative
        name: not empty, not absolute, no scheme or drive (':'), no "." or ".." component, and
        every intermediate component an existing folder that is not a symbolic link. */
    bool isSafeRelativePath (const juce::File& folder, const juce::String& relativePath);
}

} // namespace kst
