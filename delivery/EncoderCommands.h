#pragma once

#include "delivery/VideoExportSettings.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kst
{

/** One video encoder setting for the export pipe: extra arguments before the inputs, the codec
    arguments and the text the delivery dialog shows for it. */
struct EncoderChoice
{
    juce::String preArgs;
    juce::String codecArgs;
    juce::String description;
};

/** The ffmpeg command lines of a local export: the encoder probes, the one-time hardware
    detection, the encoder choice for a preset and the export pipe's argument vector.

    Every program is started from an argument vector with no shell, so no character of a file
    name is ever interpreted; files are passed as absolute paths, so a name that begins with
    "-" can never be read as an option.

    Threads: the caller's (the message thread for the exporter). The probes block their caller
    for up to 2 s (version check) and 2.5 s per encoder probe. */
namespace EncoderCommands
{
    constexpr int versionCheckTimeoutMs = 2000;
    constexpr int probeTimeoutMs = 2500;

    /** The software encoder every export falls back to. */
    EncoderChoice ultraFastCpuEncoder();

    /** Encodes one black 256 x 144 frame from ffmpeg's colour source with the given encoder
        into a null output. True exactly when ffmpeg ends within 2.5 s with exit code 0: an
        encoder that ffmpeg lists but cannot open on this machine fails here. */
    bool probeEncoder (const juce::String& preArgs, const juce::String& codecArgs);

    /** True when "ffmpeg -version" starts and ends with exit code 0 within 2 s. A version check
        that overruns is left running on its own (detached) and counts as a failure. */
    bool isFfmpegUsable();

    /** Checks ffmpeg, then probes NVENC, AMF only when NVENC failed and QuickSync only when
        both failed, and builds the recommendation. */
    HardwareEncoderInfo detectHardwareEncoders();

    /** The encoder for a preset (Auto already resolved). probeHevc runs the HEVC probes of the
        GPU HEVC preset, which are made at every export. */
    EncoderChoice chooseEncoder (int preset, const HardwareEncoderInfo& info,
                                 const std::function<bool (const juce::String& codecArgs)>& probeHevc);

    /** The export pipe's argument vector: raw BGRA frames of the settings' size and rate on
        standard input, the mixdown (when given) muxed as AAC, the MP4 written to `output`'s
        absolute path (the exporter's temporary, whose name ends in ".mp4"). */
    juce::StringArray buildPipeArguments (const VideoExportSettings& settings, const EncoderChoice& encoder,
                                          const juce::File* mixdown, double sampleRate, const juce::File& output);
}

} // namespace kst
