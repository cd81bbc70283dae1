#include "engine/media/AudioFileDecoder.h"

#include "engine/platform/RegularFileAccess.h"

#include <limits>
#include <new>

namespace kst
{

namespace
{
    // A damaged or absurd header must not make us reserve memory the machine does not have;
    // the buffer also counts its length in an int.
    constexpr juce::int64 maxDecodedAudioBytes = (juce::int64) 4 << 30;
    constexpr juce::int64 maxDecodedAudioSamples =
        juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                    maxDecodedAudioBytes / (2 * (juce::int64) sizeof (float)));
}

namespace
{
    /** A reader over the file when it is a regular file (a FIFO would block the open for ever):
        the format its extension names first, then every other, as the framework orders them. */
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
    {
        auto raw = RegularFileAccess::openRegularFile (file);
        if (raw == nullptr)
            return {};

        // Decoders read in small pieces (an MP3 frame at a time): one read of the file per 64 KiB.
        auto in = std::make_unique<juce::BufferedInputStream> (raw.release(), 1 << 16, true);

        if (auto* format = formats.findFormatForFileExtension (file.getFileExtension()))
        {
            if (auto* reader = format->createReaderFor (in.get(), false))
            {
                in.release(); // the reader owns the stream now
                return std::unique_ptr<juce::AudioFormatReader> (reader);
            }

            in->setPosition (0);
        }

        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (in)));
    }
}

DecodedAudioFile decodeAudioFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto reader = openReader (formats, file);
    if (reader == nullptr || ! (reader->sampleRate > 0.0))
        return {};

    const juce::int64 length = reader->lengthInSamples;
    if (length < 1 || length > maxDecodedAudioSamples)
        return {};

    SharedAudioBuffer buffer;
    try
    {
        buffer = std::make_shared<juce::AudioBuffer<float>> (2, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    if (! reader->read (buffer.get(), 0, (int) length, 0, true, true))
        return {};

    if (reader->numChannels == 1)
        buffer->copyFrom (1, 0, *buffer, 0, 0, (int) length);

    return { std::move (buffer), reader->sampleRate };
}

} // namespace kst
