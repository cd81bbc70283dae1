/*
 * Judges an encoder's result from two sides: the text it printed and the file it left behind. The
 * text search looks for known ffmpeg messages line by line. The file check runs ffprobe once,
 * turns its JSON reply into stream flags and a length, then tests these in order and returns the
 * first problem as a phrase, or an empty string when the file passes. No state is kept between
 * calls.
 */
#include "delivery/ExportOutputCheck.h"

#include "engine/platform/ChildProcessRunner.h"
#include "engine/platform/OutsideJson.h"

namespace kst
{
namespace
{
    /** Texts ffmpeg prints when the output could not be written. */
    const char* const writeErrorMarkers[] = {
        "No space left on device", "Disk quota exceeded", "File too large", "Input/output error",
        "Error writing trailer", "Error closing file", "Error muxing", "av_interleaved_write_frame()",
        "Conversion failed",
    };

    constexpr double allowedShortfallSeconds = 0.1;
    constexpr double allowedShortfallFrames = 2.0;

    juce::String firstLine (const juce::String& text)
    {
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.trim().isNotEmpty())
                return line.trim();
        return {};
    }

    double durationOf (const juce::var& object)
    {
        // Digits and points only: a missing value, "N/A" or a negative number gives -1, which
        // stands for an unknown length.
        const auto text = object["duration"].toString().trim();
        return text.containsOnly ("0123456789.") && text.isNotEmpty() ? text.getDoubleValue() : -1.0;
    }
}

juce::String ExportOutputCheck::findWriteError (const juce::String& encoderErrorText, const juce::File& output)
{
    const auto path = output.getFullPathName();

    // Progress reports end in '\r', not in a new line: each is a line of its own here.
    for (auto& line : juce::StringArray::fromLines (encoderErrorText.replaceCharacter ('\r', '\n')))
    {
        // Only the searched copy loses the path; the line returned keeps it. An empty path is
        // skipped, as there is nothing to cut out.
        const auto searched = path.isNotEmpty() ? line.replace (path, "") : line;
        for (auto* marker : writeErrorMarkers)
            if (searched.contains (marker))
                return line.trim();
    }
    return {};
}

ExportOutputCheck::Streams ExportOutputCheck::probeStreams (const juce::File& file)
{
    Streams found;
    if (! file.existsAsFile())
    {
        found.unchecked = "there is no file";
        return found;
    }

    // The path is absolute, so it can never be read as an option.
    const auto probe = ChildProcessRunner::run ({ "ffprobe", "-v", "error",
                                                  "-show_entries", "stream=codec_type,duration:format=duration",
                                                  "-of", "json", file.getFullPathName() },
                                                probeTimeoutMs);
    // The first cause that applies is kept, and with any of them set the reply is not parsed.
    if (! probe.started)
        found.unchecked = "ffprobe did not start";
    else if (probe.timedOut)
        found.unchecked = "ffprobe did not finish";
    else if (probe.outputCapped)
        found.unchecked = "ffprobe printed without end";
    if (found.unchecked.isNotEmpty())
        return found;

    const auto reply = OutsideJson::parse (probe.output.getData(), probe.output.getSize());
    // A complaint from ffprobe goes into error, not into unchecked: a damaged file counts as
    // probed, and shows up as one without video.
    found.error = firstLine (probe.errorText);

    double videoSeconds = -1.0;
    if (const auto* list = reply["streams"].getArray())
    {
        for (auto& stream : *list)
        {
            const auto type = stream["codec_type"].toString();
            if (type == "video" && ! found.hasVideo)
            {
                found.hasVideo = true;
                videoSeconds = durationOf (stream);
            }
            found.hasAudio = found.hasAudio || type == "audio";
        }
    }
    // The video's own length comes first, so a longer audio track cannot hide a short picture: 4.2
    // s of video in a 10 s file gives 4.2.
    found.seconds = videoSeconds >= 0.0 ? videoSeconds : durationOf (reply["format"]);
    return found;
}

juce::String ExportOutputCheck::checkOutputFile (const juce::File& output, bool expectAudio, double expectedSeconds,
                                                 int fps)
{
    if (! output.existsAsFile())
        return "the encoder left no file";

    const auto found = probeStreams (output);
    if (found.unchecked.isNotEmpty())
        return "the file could not be checked (" + found.unchecked + ")";
    if (! found.hasVideo)
        return "the file holds no video" + (found.error.isNotEmpty() ? " (" + found.error + ")" : juce::String());
    if (expectAudio && ! found.hasAudio)
        return "the file holds no audio";

    // For 10 s at 30 fps the limit is 10 - 2/30 - 0.1, about 9.83 s. An unknown length (-1) falls
    // below that and is reported as 0.00 s.
    const auto shortest = expectedSeconds - allowedShortfallFrames / juce::jmax (1, fps) - allowedShortfallSeconds;
    if (found.seconds < shortest)
        return "the file lasts " + juce::String (juce::jmax (0.0, found.seconds), 2) + " s of the "
             + juce::String (expectedSeconds, 2) + " s asked for";

    return {};
}

} // namespace kst
