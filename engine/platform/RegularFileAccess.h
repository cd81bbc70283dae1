#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kst
{

/** The one way this system opens a file it did not write itself (a project, a clip's audio or
    picture, a lyric file, a model, a shader): only regular files are opened, never a device,
    a FIFO or a folder, and the check itself never blocks. A FIFO would otherwise wait in
    open() for a writer that never comes, and /dev/zero would read until memory runs out.

    On POSIX the file is opened with O_NONBLOCK and checked on the open descriptor, so it cannot
    be swapped for something else between the check and the read. Stateless; any thread.
*/
namespace RegularFileAccess
{
    /** The largest file readRegularFile reads when the caller names no smaller cap. */
    static constexpr juce::int64 defaultMaxFileBytes = (juce::int64) 1 << 30;

    /** True when the path names a regular file (symbolic links followed); never opens it. */
    bool isRegularFile (const juce::File& file);

    /** Reads the whole file into dest when it is a regular file of at most maxBytes.
        followLinks false refuses a symbolic link as the last path component. On failure dest
        is left as it was. */
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& dest,
                          juce::int64 maxBytes = defaultMaxFileBytes, bool followLinks = true);

    /** A seekable stream over the file when it is a regular file, else null. The stream reads
        the file it checked, whatever the path names afterwards. */
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);
}

} // namespace kst
