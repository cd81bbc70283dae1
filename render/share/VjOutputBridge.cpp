#include "render/share/VjOutputBridge.h"

#include <filesystem>
#include <system_error>

namespace kst
{

const char* const VjOutputBridge::fileName = "quorvane_vj_frame.bin";

namespace
{
    /** True when nothing is at the path, or a plain file. The fixed name in a shared temporary
        folder must never lead the writer through a link someone else placed there, nor into a
        pipe or device whose writes could block the painting thread. */
    bool isAbsentOrRegularFile (const juce::File& f)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (f.getFullPathName().toStdString(), error);

        if (status.type() == std::filesystem::file_type::not_found)
            return true;

        return ! error && status.type() == std::filesystem::file_type::regular;
    }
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

    if (! isAbsentOrRegularFile (file))
        return false;

    // Unbuffered: the header and the pixel block each go to the file in one write whose result
    // is checked. The stream is closed without flush(), which here is an fsync that would stall
    // the painting thread on every 8 MB frame; the reader shares the page cache anyway.
    juce::FileOutputStream out (file, 0);

    if (! out.openedOk() || ! out.setPosition (0))
        return false;

    const auto width = argb.getWidth();
    const auto height = argb.getHeight();

    // Unsigned arithmetic, so that the count wraps without signed overflow.
    frameCounter = (int32_t) ((uint32_t) frameCounter + 1u);

    const uint32_t header[4] { juce::ByteOrder::swapIfBigEndian (VjFrameHeader),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) width),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) height),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) frameCounter) };

    if (! out.write (header, sizeof (header)))
        return false;

    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) width * 4;

    if ((size_t) pixels.lineStride == rowBytes && pixels.pixelStride == 4)
        return out.write (pixels.data, rowBytes * (size_t) height);

    for (int y = 0; y < height; ++y)
        if (! out.write (pixels.getLinePointer (y), rowBytes))
            return false;

    return true;
}

} // namespace kst
