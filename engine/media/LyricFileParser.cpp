/*
 * Turns the bytes of a lyric file into entries ordered by time. Control runs from the bounded file
 * read, through the choice of text encoding and the split into lines, to peeling the leading
 * stamps off each line. Lines that yield no stamp are skipped without an error, so a file that
 * cannot be read and one without stamps both end in an empty result.
 */
#include "engine/media/LyricFileParser.h"

#include "engine/platform/RegularFileAccess.h"
#include "engine/platform/Utf8Text.h"

#include <algorithm>

namespace kst
{
namespace
{
bool isDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}
} // namespace

bool parseLyricTimeStamp (const juce::String& stamp, double& seconds)
{
    if (! stamp.contains (":"))
        return false;

    const auto minutes = stamp.upToFirstOccurrenceOf (":", false, false);
    auto secondsText = stamp.fromFirstOccurrenceOf (":", false, false).replaceCharacter (',', '.');
    const auto whole = secondsText.upToFirstOccurrenceOf (".", false, false);
    const bool hasFraction = secondsText.contains (".");
    const auto fraction = secondsText.fromFirstOccurrenceOf (".", false, false);

    // Without a point, upToFirstOccurrenceOf returns the whole text, so "01:02" passes with no
    // fraction. "1:02:03" fails because its seconds part still holds a colon, and "01:02." fails
    // on its empty fraction.
    if (! isDigits (minutes) || ! isDigits (whole) || (hasFraction && ! isDigits (fraction)))
        return false;

    // Digits only, but there may be hundreds of them: a stamp beyond a day is no stamp.
    constexpr double maxStampSeconds = 24.0 * 60.0 * 60.0;
    const double value = minutes.getDoubleValue() * 60.0 + secondsText.getDoubleValue();
    // The negated comparison refuses a NaN as well; seconds is left untouched on every refusal.
    if (! (value <= maxStampSeconds))
        return false;

    seconds = value;
    return true;
}

std::vector<LyricLine> parseLyricLines (const juce::StringArray& lines)
{
    std::vector<LyricLine> result;

    for (auto& rawLine : lines)
    {
        auto rest = rawLine.trim();
        std::vector<double> stamps;

        while (rest.startsWithChar ('[') && rest.containsChar (']'))
        {
            double seconds = 0;
            // The first bracket that is no stamp ends the loop and stays in the text: "[00:05][x]
            // Hi" gives one entry at 5 s with the text "[x] Hi".
            if (! parseLyricTimeStamp (rest.substring (1).upToFirstOccurrenceOf ("]", false, false), seconds))
                break;
            stamps.push_back (seconds);
            rest = rest.fromFirstOccurrenceOf ("]", false, false).trimStart();
        }

        const auto text = rest.trim();
        for (double t : stamps)
            result.push_back ({ t, text });
    }

    std::stable_sort (result.begin(), result.end(),
                      [] (const LyricLine& a, const LyricLine& b) { return a.timeSeconds < b.timeSeconds; });
    return result;
}

std::vector<LyricLine> parseLyricText (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    const bool utf16 = numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

    // A damaged or Latin-1 file keeps its readable lines: invalid bytes become U+FFFD.
    const auto text = utf16 ? juce::String::createStringFromData (data, (int) numBytes)
                            : Utf8Text::decodeReplacingInvalid (data, numBytes);
    juce::StringArray lines;
    lines.addLines (text);
    return parseLyricLines (lines);
}

std::vector<LyricLine> readLyricFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! RegularFileAccess::readRegularFile (file, bytes, maxLyricFileBytes))
        return {};
    return parseLyricText (bytes.getData(), bytes.getSize());
}

} // namespace kst
