#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Checks of what an export really made, for the cases where the encoder's exit code lies:
    ffmpeg ends with exit code 0 after "Error writing trailer ... No space left on device", and
    leaves an MP4 that holds no streams at all.

    Threads: the caller's (the message thread for the exporter). checkOutputFile runs ffprobe and
    blocks for at most probeTimeoutMs. */
namespace ExportOutputCheck
{
    constexpr int probeTimeoutMs = 20000;

    /** The first line of the encoder's error output that reports a failed write of the output
        (a full disk, an I/O error, a trailer or a file that could not be written), trimmed;
        empty when there is none. The output's own path is left out of the search, so a file
        name cannot pass for an error. */
    juce::String findWriteError (const juce::String& encoderErrorText, const juce::File& output);

    /** Probes a finished export with ffprobe. Empty when the file holds a video stream, an audio
        stream when one was muxed, and lasts at least what was asked (less two frames and a
        tenth of a second, which the muxer may trim); otherwise says what is wrong. */
    juce::String checkOutputFile (const juce::File& output, bool expectAudio, double expectedSeconds, int fps);
}

} // namespace kst
