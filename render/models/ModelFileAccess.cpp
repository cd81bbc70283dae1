#include "render/models/ModelFileAccess.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace kst
{

namespace
{
#if JUCE_WINDOWS
    bool isPlainFolder (const juce::File& f) { return f.isDirectory() && ! f.isSymbolicLink(); }
#else
    bool isPlainFolder (const juce::File& f)
    {
        struct stat st {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISDIR (st.st_mode);
    }
#endif
}

bool ModelFileAccess::readRegularFile (const juce::File& file, juce::MemoryBlock& dest, bool followLinks)
{
#if JUCE_WINDOWS
    if (! file.existsAsFile() || (! followLinks && file.isSymbolicLink()))
        return false;

    auto size = file.getSize();

    if (size < 0 || size > maxFileBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    dest.setSize ((size_t) size);
    return in.read (dest.getData(), (int) size) == (int) size;
#else
    // Opened without blocking (a FIFO would otherwise wait for a writer), then checked on the
    // open descriptor, so the file cannot be swapped between the test and the read.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

    if (! followLinks)
        flags |= O_NOFOLLOW;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags);

    if (fd < 0)
        return false;

    struct stat st {};
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode)
              && st.st_size >= 0 && (juce::int64) st.st_size <= maxFileBytes;

    juce::MemoryBlock data;

    if (ok)
    {
        data.setSize ((size_t) st.st_size);
        size_t done = 0;

        while (done < data.getSize())
        {
            auto n = ::read (fd, static_cast<char*> (data.getData()) + done, data.getSize() - done);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        // A file that shrank while being read is kept at the bytes really read.
        data.setSize (done);
    }

    ::close (fd);

    if (ok)
        dest = std::move (data);

    return ok;
#endif
}

bool ModelFileAccess::isSafeRelativePath (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.containsChar (':') || relativePath.containsChar (0))
        return false;

    if (relativePath[0] == '/' || relativePath[0] == '\\')
        return false;

    juce::StringArray parts;
    parts.addTokens (relativePath, "/\\", {});

    auto current = folder;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];

        if (part.isEmpty() || part == "." || part == "..")
            return false;

        current = current.getChildFile (part);

        if (i < parts.size() - 1 && ! isPlainFolder (current))
            return false;
    }

    return current.isAChildOf (folder);
}

} // namespace kst
