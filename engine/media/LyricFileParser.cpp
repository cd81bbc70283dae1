#include "engine/media/LyricFileParser.h"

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

    if (! isDigits (minutes) || ! isDigits (whole) || (hasFraction && ! isDigits (fraction)))
        return false;

    seconds = minutes.getDoubleValue() * 60.0 + secondsText.getDoubleValue();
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

std::vector<LyricLine> readLyricFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::StringArray lines;
    file.readLines (lines);
    return parseLyricLines (lines);
}

} // namespace kst
