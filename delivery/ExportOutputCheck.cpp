/*
 * Judges a finished export from two sides: the text the encoder printed, and what ffprobe reads
 * back from the file. Both public functions answer with a string in which empty means no problem,
 * so a caller can run one after the other and show the first non-empty text as it is. The checks
 * of the file go from its existence to the probe's own outcome, then the streams, then the length,
 * and the first that fails decides the answer.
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

    // Gives -1 for a duration that is missing or not made of digits and dots, such as "N/A" or a
    // negative number, so that an unknown length differs from zero.
    double durationOf (const juce::var& object)
    {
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
        // Only the searched copy loses the path; the caller gets the whole line. An output named
        // "Conversion failed.mp4" thus does not match by its own name.
        const auto searched = path.isNotEmpty() ? line.replace (path, "") : line;
        for (auto* marker : writeErrorMarkers)
            if (searched.contains (marker))
                return line.trim();
    }
    return {};
}

juce::String ExportOutputCheck::checkOutputFile (const juce::File& output, bool expectAudio, double expectedSeconds,
                                                 int fps)
{
    if (! output.existsAsFile())
        return "the encoder left no file";

    // The path is absolute, so it can never be read as an option.
    const auto probe = ChildProcessRunner::run ({ "ffprobe", "-v", "error",
                                                  "-show_entries", "stream=codec_type,duration:format=duration",
                                                  "-of", "json", output.getFullPathName() },
                                                probeTimeoutMs);
    // A probe without a usable answer is reported as a problem too, since its text is not empty.
    if (! probe.started)
        return "the file could not be checked (ffprobe did not start)";
    if (probe.timedOut)
        return "the file could not be checked (ffprobe did not finish)";
    if (probe.outputCapped)
        return "the file could not be checked (ffprobe printed without end)";

    const auto reply = OutsideJson::parse (probe.output.getData(), probe.output.getSize());
    const auto streams = reply["streams"];
    const auto error = firstLine (probe.errorText);

    double videoSeconds = -1.0;
    bool hasVideo = false, hasAudio = false;
    if (const auto* list = streams.getArray())
    {
        for (auto& stream : *list)
        {
            const auto type = stream["codec_type"].toString();
            if (type == "video" && ! hasVideo)
            {
                hasVideo = true;
                videoSeconds = durationOf (stream);
            }
            hasAudio = hasAudio || type == "audio";
        }
    }

    if (! hasVideo)
        return "the file holds no video" + (error.isNotEmpty() ? " (" + error + ")" : juce::String());
    if (expectAudio && ! hasAudio)
        return "the file holds no audio";

    // The container's length stands in when the video stream states none. If neither does, -1
    // remains, which the message shows as 0.00 s.
    const auto seconds = videoSeconds >= 0.0 ? videoSeconds : durationOf (reply["format"]);
    // For 16 s at 60 fps the limit is 16 - 2/60 - 0.1, about 15.87 s. jmax avoids a division by a
    // frame rate of 0.
    const auto shortest = expectedSeconds - allowedShortfallFrames / juce::jmax (1, fps) - allowedShortfallSeconds;
    if (seconds < shortest)
        return "the file lasts " + juce::String (juce::jmax (0.0, seconds), 2) + " s of the "
             + juce::String (expectedSeconds, 2) + " s asked for";

    return {};
}

} // namespace kst
