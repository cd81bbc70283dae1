/*
 * Judges text from the service's replies by its form alone; nothing is looked up or fetched. The
 * id and address tests stop at the first broken rule, the display functions rewrite an address for
 * the status line, and parseReply measures a reply before the JSON guard reads it. No function
 * keeps state between calls.
 */
#include "delivery/CloudReplySafety.h"

#include "engine/platform/OutsideJson.h"

namespace kst::CloudReplySafety
{

bool isSafeJobId (const juce::String& jobId)
{
    constexpr int maxJobIdLength = 128;
    // The empty test is needed because containsOnly below is true for an empty string.
    if (jobId.isEmpty() || jobId.length() > maxJobIdLength)
        return false;
    // A leading dash could be read as an option; barring a leading dot also rules out "." and ".."
    // as path segments.
    if (jobId.startsWithChar ('-') || jobId.startsWithChar ('.'))
        return false;
    return jobId.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
}

bool isFollowableUrl (const juce::String& url)
{
    constexpr int maxUrlLength = 8192;
    if (url.isEmpty() || url.length() > maxUrlLength)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || c == 0x7f)
            return false;
    }

    juce::String rest;
    if (url.startsWithIgnoreCase ("https://"))
        rest = url.substring (8);
    else if (url.startsWithIgnoreCase ("http://"))
        rest = url.substring (7);
    else
        return false;

    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    return host.isNotEmpty();
}

juce::String addressForDisplay (const juce::String& url)
{
    constexpr int maxShownLength = 160;
    auto shown = url;
    if (shown.startsWithIgnoreCase ("https://") || shown.startsWithIgnoreCase ("http://"))
        shown = shown.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    juce::String result;
    for (auto p = shown.getCharPointer(); ! p.isEmpty() && result.length() < maxShownLength; ++p)
    {
        const auto c = *p;
        const bool invisible = c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029;
        result += invisible ? juce::juce_wchar ('?') : c;
    }
    // The dots come on top of the limit: 200 characters are shown as 160 plus 3.
    if (shown.length() > maxShownLength)
        result << "...";
    return result;
}

juce::String describeRefusedAddress (const juce::String& url)
{
    return "address \"" + addressForDisplay (url) + "\" was refused (only http and https addresses are followed)";
}

juce::var parseReply (const juce::String& reply)
{
    if (reply.getNumBytesAsUTF8() > maxReplyBytes)
        return {};
    return OutsideJson::parse (reply, maxReplyNesting);
}

} // namespace kst::CloudReplySafety
