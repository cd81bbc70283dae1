#include "render/share/VjOutputBridge.h"

#include <filesystem>
#include <system_error>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace kst
{

const char* const VjOutputBridge::fileName = "quorvane_vj_frame.bin";

namespace
{
#if JUCE_WINDOWS
    /** True when nothing is at the path, or a plain file. */
    bool isAbsentOrRegularFile (const juce::File& f)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (f.getFullPathName().toStdString(), error);

        if (status.type() == std::filesystem::file_type::not_found)
            return true;

        return ! error && status.type() == std::filesystem::file_type::regular;
    }
#else
    /** The frame file opened for writing, or -1. The fixed name in a shared temporary folder
        must never lead the writer through a link someone else placed there, nor into a pipe or
        device whose writes could block the painting thread; and a check of the path followed by
        an open by name could be raced by swapping the path in between. So the path is opened
        once, without following a link and without blocking, and the opened file itself is
        checked: a plain file with no second name (a hard link could name another file). */
    int openPlainFileForWriting (const juce::File& f)
    {
        const int fd = ::open (f.getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;

        struct stat st {};
        if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_nlink != 1)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    /** Closes a descriptor when it goes out of scope. */
    struct ScopedDescriptor
    {
        int fd;
        ~ScopedDescriptor() { ::close (fd); }
    };

    /** Writes all bytes at the offset; false on any failure (a full disk, a size limit). */
    bool writeAllAt (int fd, const void* data, size_t numBytes, off_t offset)
    {
        auto* bytes = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            const auto n = ::pwrite (fd, bytes, numBytes, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            numBytes -= (size_t) n;
            offset += n;
        }
        return true;
    }
#endif
}

VjOutputBridge::VjOutputBridge()
    : file (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (fileName))
{
}

VjOutputBridge::~VjOutputBridge()
{
    std::error_code error;
    if (std::filesystem::is_regular_file (std::filesystem::symlink_status (file.getFullPathName().toStdString(), error)))
        file.deleteFile();
}

bool VjOutputBridge::writeFrame (const juce::Image& image)
{
    if (! enabled || ! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return false;

    // The file holds 4-byte ARGB pixels; an RGB or single-channel image is converted first, so
    // its rows are never read past their end and its alpha comes out opaque.
    const auto argb = image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat (juce::Image::ARGB);

    const auto width = argb.getWidth();
    const auto height = argb.getHeight();
    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) width * 4;

#if JUCE_WINDOWS
    if (! isAbsentOrRegularFile (file))
        return false;

    // Unbuffered: the header and the pixel block each go to the file in one checked write. The
    // stream is closed without flush(), which would stall the painting thread on every frame.
    juce::FileOutputStream out (file, 0);

    if (! out.openedOk() || ! out.setPosition (0))
        return false;

    auto writeAt = [&out] (const void* data, size_t numBytes, juce::int64) { return out.write (data, numBytes); };
#else
    // Closed without fsync, which would stall the painting thread on every 8 MB frame; the
    // reader shares the page cache anyway.
    const int fd = openPlainFileForWriting (file);
    if (fd < 0)
        return false;

    const ScopedDescriptor closer { fd };
    auto writeAt = [fd] (const void* data, size_t numBytes, juce::int64 offset)
    {
        return writeAllAt (fd, data, numBytes, (off_t) offset);
    };
#endif

    // Unsigned arithmetic, so that the count wraps without signed overflow.
    frameCounter = (int32_t) ((uint32_t) frameCounter + 1u);

    const uint32_t header[4] { juce::ByteOrder::swapIfBigEndian (VjFrameHeader),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) width),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) height),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) frameCounter) };

    if (! writeAt (header, sizeof (header), 0))
        return false;

    if ((size_t) pixels.lineStride == rowBytes && pixels.pixelStride == 4)
        return writeAt (pixels.data, rowBytes * (size_t) height, headerSize);

    for (int y = 0; y < height; ++y)
        if (! writeAt (pixels.getLinePointer (y), rowBytes, headerSize + (juce::int64) y * (juce::int64) rowBytes))
            return false;

    return true;
}

} // namespace kst
