#include "engine/media/AudioFileDecoder.h"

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

DecodedAudioFile decodeAudioFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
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
