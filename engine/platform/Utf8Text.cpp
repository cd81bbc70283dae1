/*
 * Walks bytes one UTF-8 sequence at a time. validSequenceLength makes the decision for both
 * callers: isValid stops at its first 0, while decodeReplacingInvalid substitutes and goes on, so
 * the framework's decoder is handed only sequences that passed or the replacement.
 */
#include "engine/platform/Utf8Text.h"

namespace kst
{

size_t Utf8Text::validSequenceLength (const juce::uint8* p, const juce::uint8* end) noexcept
{
    if (p >= end)
        return 0;

    const auto lead = *p;

    if (lead == 0)
        return 0;

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    juce::uint32 lowest = 0, code = 0;

    if ((lead & 0xe0) == 0xc0)      { length = 2; lowest = 0x80;    code = lead & 0x1fu; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; lowest = 0x800;   code = lead & 0x0fu; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; lowest = 0x10000; code = lead & 0x07u; }
    else                            return 0;

    // Must come before the loop, which reads up to p[length - 1] without looking at end.
    if ((size_t) (end - p) < length)
        return 0;

    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;

        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (p[i] & 0x3fu);
    }

    // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, and is refused as overlong.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;

    return length;
}

bool Utf8Text::isValid (const void* data, size_t numBytes) noexcept
{
    auto* p = static_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;

    while (p < end)
    {
        const auto n = validSequenceLength (p, end);

        if (n == 0)
            return false;

        p += n;
    }

    return true;
}

juce::String Utf8Text::decodeReplacingInvalid (const void* data, size_t numBytes)
{
    auto* p = static_cast<const juce::uint8*> (data);
    const auto* end = p + numBytes;

    if (numBytes >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        p += 3;

    juce::MemoryOutputStream clean (numBytes + 16);
    static constexpr juce::uint8 replacement[] = { 0xef, 0xbf, 0xbd };

    while (p < end)
    {
        const auto n = validSequenceLength (p, end);

        if (n == 0)
        {
            clean.write (replacement, sizeof (replacement));
            // Only one byte is skipped, so a good character after a broken sequence survives: E2
            // 82 41 becomes two replacements and then A.
            ++p;
            continue;
        }

        clean.write (p, n);
        p += n;
    }

    return juce::String::fromUTF8 (static_cast<const char*> (clean.getData()), (int) clean.getDataSize());
}

} // namespace kst
