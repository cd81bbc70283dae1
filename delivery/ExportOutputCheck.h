#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Checks of what an export really made, for the cases where the encoder's exit code lies:
    ffmpeg ends with exit code 0 after "Error writing trailer ... No space left on device", and
    leaves an MP4 that holds no streams at all. The cloud render's download is checked with the
    same probe: a service may answer with anything.

    Threads: the caller's (the message thread for the exporter, the cloud client's call thread).
    probeStreams and checkOutputFile run ffprobe and block for at most probeTimeoutMs. */
namespace ExportOutputCheck
{
    constexpr int probeTimeoutMs = 20000;

    /** The first line of the encoder's error output that reports a failed write of the output
        (a full disk, an I/O error, a trailer or a file that could not be written), trimmed;
        empty when there is none. The output's own path is left out of the search, so a file
        name cannot pass for an error. */
    juce::String findWriteError (const juce::String& encoderErrorText, const juce::File& output);

    /** What ffprobe finds in a file. */
    struct Streams
    {
        juce::String unchecked;  // why the file could not be probed ("ffprobe did not start"); empty when it was
        bool hasVideo = false;
        bool hasAudio = false;
        double seconds = -1.0;   // of the first video stream, else of the file; -1 when unknown
        juce::String error;      // the first line ffprobe printed about the file, trimmed
    };

    /** Probes a file with ffprobe (a missing file is unchecked). Blocks for at most probeTimeoutMs. */
    Streams probeStreams (const juce::File& file);

    /** Probes a finished export with ffprobe. Empty when the file holds a video stream, an audio
        stream when one was muxed, and lasts at least what was asked (less two frames and a
        tenth of a second, which the muxer may trim); otherwise says what is wrong. */
    juce::String checkOutputFile (const juce::File& output, bool expectAudio, double expectedSeconds, int fps);
}

} // namespace kst
