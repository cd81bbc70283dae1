/*
 * Finds out which video encoders work by running ffmpeg, and turns a preset into the argument list
 * of an export. Detection fills a HardwareEncoderInfo, chooseEncoder picks an EncoderChoice from
 * it, and buildPipeArguments places that choice between the inputs and the output. The GPU codec
 * texts are shared by probe and export, so an export asks for the same settings that were seen to
 * work.
 */
#include "delivery/EncoderCommands.h"

#include "engine/platform/ChildProcessRunner.h"

namespace kst
{
namespace
{
    // Plain texts, never destroyed: the process-wide detection's thread may still be probing
    // while the process ends and its static objects go.
    constexpr const char* nvencH264 = "-c:v h264_nvenc -preset p4 -cq 18 -pix_fmt yuv420p";
    constexpr const char* amfH264 = "-c:v h264_amf -rc cqp -qp_i 18 -qp_p 18 -pix_fmt yuv420p";
    constexpr const char* qsvH264 = "-c:v h264_qsv -global_quality 18 -pix_fmt nv12";
    constexpr const char* nvencHevcProbe = "-c:v hevc_nvenc -preset p4 -cq 19 -pix_fmt yuv420p";
    constexpr const char* amfHevcProbe = "-c:v hevc_amf -rc cqp -qp_i 19 -qp_p 19 -pix_fmt yuv420p";
    // Starts with a space because it is appended to a probe text and split afterwards. It names
    // the MP4 sample entry Apple players expect for HEVC, which the probe's null output has no use
    // for.
    constexpr const char* hevcTag = " -tag:v hvc1";

    /** Splits a space-separated argument text; the texts here never hold quoted pieces. */
    juce::StringArray splitArguments (const juce::String& text)
    {
        // An empty text gives no arguments at all, so empty preArgs add nothing. Two spaces in a
        // row would give an empty argument, so the texts keep to single ones.
        return juce::StringArray::fromTokens (text, " ", {});
    }
}

EncoderChoice EncoderCommands::ultraFastCpuEncoder()
{
    return { {}, "-c:v libx264 -pix_fmt yuv420p -preset superfast -crf 18 -threads 0",
             "Ultra-Fast CPU H.264 (superfast / CRF 18)" };
}

bool EncoderCommands::probeEncoder (const juce::String& preArgs, const juce::String& codecArgs)
{
    juce::StringArray args { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y" };
    args.addArray (splitArguments (preArgs));
    // ffmpeg applies options to the next file named, so the source's format stands before its -i
    // and the codec arguments come after it, where they belong to the output.
    args.addArray ({ "-f", "lavfi", "-i", "color=c=black:s=256x144:r=30", "-frames:v", "1" });
    args.addArray (splitArguments (codecArgs));
    args.addArray ({ "-f", "null", "-" });

    const auto result = ChildProcessRunner::run (args, probeTimeoutMs);
    return result.started && ! result.timedOut && result.status.exitedWith (0);
}

bool EncoderCommands::isFfmpegUsable()
{
    ChildProcessRunner runner;
    if (! runner.start ({ "ffmpeg", "-version" }))
        return false;

    const auto status = runner.waitForExit (versionCheckTimeoutMs);
    // Not ended here means the wait ran out, so there is no exit code to judge yet.
    if (! status.hasEnded())
    {
        runner.detach(); // a slow start-up is not worth killing; the check simply fails
        return false;
    }
    return status.exitedWith (0);
}

HardwareEncoderInfo EncoderCommands::detectHardwareEncoders()
{
    HardwareEncoderInfo info;
    info.osName = juce::SystemStats::getOperatingSystemName();
    info.gpuDescription = "Windows DirectX / Hardware Video Encoder";
    info.recommendedPreset = CpuUltraFast;

    // Without a working ffmpeg each probe would fail too. Leaving here spares up to three of them,
    // 7.5 s at 2.5 s each.
    if (! isFfmpegUsable())
    {
        info.recommendation = "Recommended for " + info.osName
                            + ": Ultra-Fast CPU H.264 (libx264 superfast / CRF 18)";
        return info;
    }

    info.hasNvenc = probeEncoder ({}, nvencH264);
    // Stops at the first family that works: when NVENC fails and AMF passes, QuickSync is not
    // probed, so its flag says nothing about the machine.
    if (! info.hasNvenc)
        info.hasAmf = probeEncoder ({}, amfH264);
    if (! info.hasNvenc && ! info.hasAmf)
        info.hasQsv = probeEncoder ({}, qsvH264);

    const auto& gpu = info.gpuDescription;
    // Decoded explicitly, since juce::String expects plain ASCII from a char pointer.
    const auto emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
    if (info.hasNvenc || info.hasAmf || info.hasQsv)
        info.recommendedPreset = GpuH264;

    if (info.hasNvenc)
        info.recommendation = "Detected NVIDIA GPU (" + gpu
                            + ") " + emDash + " Recommended: GPU Hardware H.264 (NVENC CQ 18)";
    else if (info.hasAmf)
        info.recommendation = "Detected AMD GPU (" + gpu
                            + ") " + emDash + " Recommended: AMD AMF Hardware H.264 (CQP 18)";
    else if (info.hasQsv)
        info.recommendation = "Detected Intel GPU (" + gpu
                            + ") " + emDash + " Recommended: Intel QuickSync Hardware H.264";
    else
        info.recommendation = "Detected " + gpu
                            + " " + emDash + " Recommended: Ultra-Fast Multi-Core CPU H.264 (superfast / CRF 18)";

    return info;
}

// Each break leads to the software encoder at the end, so a preset whose hardware is absent still
// gives a usable choice. The description then names the encoder really chosen.
EncoderChoice EncoderCommands::chooseEncoder (int preset, const HardwareEncoderInfo& info,
                                              const std::function<bool (const juce::String&)>& probeHevc)
{
    switch (preset)
    {
        case GpuH264:
            if (info.hasNvenc)
                return { {}, nvencH264, "NVIDIA NVENC GPU H.264 (CQ 18)" };
            if (info.hasAmf)
                return { {}, amfH264, "AMD AMF GPU H.264 (CQP 18)" };
            if (info.hasQsv)
                return { {}, qsvH264, "Intel QuickSync GPU H.264 (ICQ 18)" };
            break;

        case GpuHevc:
            // With NVENC present, a failed HEVC probe does not go on to AMF. It falls back to
            // software H.264, as does a machine with only QuickSync, so the codec can differ from
            // the one asked for.
            if (info.hasNvenc)
            {
                if (probeHevc (nvencHevcProbe))
                    return { {}, juce::String (nvencHevcProbe) + hevcTag, "NVIDIA NVENC GPU HEVC/H.265 (CQ 19)" };
            }
            else if (info.hasAmf && probeHevc (amfHevcProbe))
            {
                return { {}, juce::String (amfHevcProbe) + hevcTag, "AMD AMF GPU HEVC/H.265 (CQP 19)" };
            }
            break;

        case CpuArchival:
            return { {}, "-c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 16 -threads 0",
                     "Studio Archival CPU H.264 (CRF 16)" };

        case CpuHevc:
            return { {}, "-c:v libx265 -pix_fmt yuv420p -preset superfast -crf 20 -tag:v hvc1",
                     "High-Efficiency CPU H.265/HEVC (CRF 20)" };

        // CpuUltraFast arrives here as well, having no case of its own.
        default:
            break;
    }
    return ultraFastCpuEncoder();
}

juce::StringArray EncoderCommands::buildPipeArguments (const VideoExportSettings& settings, const EncoderChoice& encoder,
                                                       const juce::File* mixdown, double sampleRate, const juce::File& output)
{
    juce::StringArray args { "ffmpeg", "-y" };
    args.addArray (splitArguments (encoder.preArgs));
    // Raw video has no header, so layout, size and rate must be stated before the input. ffmpeg
    // cuts the stream by them alone: at 1920 x 1080 each frame must be exactly 1920 * 1080 * 4 =
    // 8294400 bytes, or all later frames shift.
    args.addArray ({ "-f", "rawvideo", "-pixel_format", "bgra",
                     "-video_size", juce::String (settings.width) + "x" + juce::String (settings.height),
                     "-framerate", juce::String (settings.fps),
                     "-i", "-" });

    if (mixdown != nullptr)
    {
        // The second input has to come before the codec arguments, which would otherwise be taken
        // as options for reading the mixdown.
        args.addArray ({ "-i", mixdown->getFullPathName() });
        args.addArray (splitArguments (encoder.codecArgs));
        // -shortest ends the video with the shorter of the two streams. The cast drops any
        // fraction, so 44100.0 is passed as "44100".
        args.addArray ({ "-c:a", "aac", "-b:a", "320k", "-ar", juce::String ((int) sampleRate), "-shortest" });
    }
    else
    {
        args.addArray (splitArguments (encoder.codecArgs));
    }

    // juce::File always holds an absolute path, so the output can never look like an option.
    args.addArray ({ "-movflags", "+faststart", output.getFullPathName() });
    return args;
}

} // namespace kst
