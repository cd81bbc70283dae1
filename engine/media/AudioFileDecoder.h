#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/media/SharedAudioBuffer.h"

namespace kst
{

/** A whole audio file decoded into memory, as audio clips hold it. */
struct DecodedAudioFile
{
    SharedAudioBuffer buffer; // two channels (a mono file in both); null when decoding failed
    double sampleRate = 0.0;
};

/** Decodes a whole file into a new two-channel buffer: a mono file in both channels, of more
    channels the first two. Gives no buffer when the file does not open, is empty, has no rate,
    is longer than the decode limit (4 GiB of samples, about three hours at 48 kHz), or when the
    memory cannot be had. Message thread (imports and project load).
*/
DecodedAudioFile decodeAudioFile (juce::AudioFormatManager& formats, const juce::File& file);

} // namespace kst
