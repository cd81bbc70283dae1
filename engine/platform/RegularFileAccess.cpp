/*
 * Opens files through one of two builds. On Windows the path is tested first and the file is then
 * read through the framework's own stream. Elsewhere both opening functions go through
 * openRegular, which opens first, judges the open descriptor and hands back its stat record, so
 * the size used later belongs to the file actually held. readRegularFile closes that descriptor
 * itself, while openRegularFile passes it on to a DescriptorInputStream that closes it.
 */
#include "engine/platform/RegularFileAccess.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace kst
{

#if JUCE_WINDOWS
bool RegularFileAccess::isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

bool RegularFileAccess::readRegularFile (const juce::File& file, juce::MemoryBlock& dest,
                                         juce::int64 maxBytes, bool followLinks)
{
    if (! file.existsAsFile() || (! followLinks && file.isSymbolicLink()))
        return false;

    const auto size = file.getSize();

    // The int limit is there because the read below takes and returns an int: a 3 GiB file is
    // refused even when maxBytes allows it.
    if (size < 0 || size > maxBytes || size > std::numeric_limits<int>::max())
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock data ((size_t) size);

    // A short read counts as failure, and dest is still untouched at this point.
    if (in.read (data.getData(), (int) size) != (int) size)
        return false;

    dest = std::move (data);
    return true;
}

std::unique_ptr<juce::InputStream> RegularFileAccess::openRegularFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    auto in = std::make_unique<juce::FileInputStream> (file);
    return in->openedOk() ? std::move (in) : nullptr;
}
#else
namespace
{
    /** Opens without blocking and keeps the descriptor only when it is a regular file. */
    int openRegular (const juce::File& file, bool followLinks, struct stat& st)
    {
        if (file.getFullPathName().isEmpty())
            return -1;

        // O_NONBLOCK lets the open of a FIFO return without waiting for a writer, and O_NOCTTY
        // keeps a terminal from becoming the controlling one before the type check rejects it.
        int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

        // The open then fails on a link in the last component; links among the parent folders are
        // still followed.
        if (! followLinks)
            flags |= O_NOFOLLOW;

        const int fd = ::open (file.getFullPathName().toRawUTF8(), flags);

        if (fd < 0)
            return -1;

        if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size < 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    /** Reads the descriptor it owns; closes it when destroyed. Used by one thread at a time. */
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (int fileDescriptor, juce::int64 size) : fd (fileDescriptor), length (size) {}
        ~DescriptorInputStream() override { ::close (fd); }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // Out-of-range requests are clamped, not refused: with length 100, asking for 150
            // lands on 100 and still returns true.
            position = juce::jlimit ((juce::int64) 0, length, newPosition);
            return true;
        }

        int read (void* dest, int maxBytes) override
        {
            if (maxBytes <= 0)
                return 0;

            int done = 0;

            while (done < maxBytes)
            {
                // pread takes the offset explicitly, so position is the only cursor and a seek
                // needs no system call.
                const auto n = ::pread (fd, static_cast<char*> (dest) + done, (size_t) (maxBytes - done),
                                        (off_t) position);

                if (n < 0 && errno == EINTR)
                    continue;

                // Zero or an error ends the loop, and bytes gathered before it are still returned.
                if (n <= 0)
                    break;

                done += (int) n;
                position += n;
            }

            return done;
        }

    private:
        const int fd;
        const juce::int64 length;
        juce::int64 position = 0;
    };
}

bool RegularFileAccess::isRegularFile (const juce::File& file)
{
    struct stat st {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

bool RegularFileAccess::readRegularFile (const juce::File& file, juce::MemoryBlock& dest,
                                         juce::int64 maxBytes, bool followLinks)
{
    struct stat st {};
    const int fd = openRegular (file, followLinks, st);

    if (fd < 0)
        return false;

    // Checked before allocating, so an oversized file costs no memory.
    bool ok = (juce::int64) st.st_size <= maxBytes;
    juce::MemoryBlock data;

    if (ok)
    {
        // bad_alloc is caught here so that control still reaches the close of fd below.
        try
        {
            data.setSize ((size_t) st.st_size);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }
    }

    if (ok)
    {
        size_t done = 0;

        // The target is the size fstat gave, so bytes appended meanwhile are not read.
        while (done < data.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (data.getData()) + done, data.getSize() - done);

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
}

std::unique_ptr<juce::InputStream> RegularFileAccess::openRegularFile (const juce::File& file)
{
    struct stat st {};
    const int fd = openRegular (file, true, st);

    if (fd < 0)
        return {};

    // Regular files never block; clearing the flag keeps reads plain all the same.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DescriptorInputStream> (fd, (juce::int64) st.st_size);
}
#endif

} // namespace kst
