#include "engine/platform/OutsideNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kst
{

namespace
{
    bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
}

double OutsideNumbers::parseDouble (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const char* end = p + text.getNumBytesAsUTF8();

    while (p < end && isSpace (*p))
        ++p;

    bool negative = false;

    if (p < end && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }

    // std::from_chars accepts a minus itself, so without this test "+-5" would read as -5 instead
    // of 0.
    if (p >= end || *p == '-' || *p == '+')
        return 0.0;

    double value = 0.0;
    // Independent of the locale, and stops at the first character that does not fit: "12.5px"
    // gives 12.5.
    const auto result = std::from_chars (p, end, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
    {
        // The value is left untouched then: tell overflow from underflow by the exponent's sign.
        value = std::numeric_limits<double>::infinity();

        for (auto q = p; q < result.ptr; ++q)
            if ((*q == 'e' || *q == 'E') && q + 1 < result.ptr && q[1] == '-')
                value = 0.0;
    }
    else if (result.ec != std::errc())
    {
        return 0.0;
    }

    return negative ? -value : value;
}

double OutsideNumbers::parseFiniteDouble (const juce::String& text, double fallback)
{
    const auto value = parseDouble (text);
    return std::isfinite (value) ? value : fallback;
}

int OutsideNumbers::parseInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Gathered in 64 bits and clamped once it leaves the int range, so it cannot overflow.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    // v never exceeds 2^31, so v * 10 + 9 stays far inside 64 bits. The limit is one above the int
    // maximum so that "-2147483648" survives; positive values are cut to 2147483647 at the end.
    juce::int64 v = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        v = juce::jmin (limit, v * 10 + (c - '0'));

    if (negative)
        return (int) -v;

    return (int) juce::jmin (v, (juce::int64) std::numeric_limits<int>::max());
}

int OutsideNumbers::toIntInRange (double value, int minValue, int maxValue, int fallback)
{
    // Infinities give fallback too, not the nearer bound. NaN has to stop here because comparisons
    // in a clamp would let it through to the cast.
    if (! std::isfinite (value))
        return fallback;

    // Clamping comes before the cast, which drops the fraction: 3.9 becomes 3, and 1e300 becomes
    // maxValue.
    return (int) juce::jlimit ((double) minValue, (double) maxValue, value);
}

int OutsideNumbers::intAttribute (const juce::XmlElement& e, juce::StringRef name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;

    const auto text = e.getStringAttribute (name);
    const auto leadingInteger = parseInt (text);

    // Where the integer's digits stop at a '.' or an exponent, the text spells another number:
    // "1e308" is no 1, and "2.5" no 2. That number counts only when it is whole and fits.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p != '.' && *p != 'e' && *p != 'E')
        return leadingInteger;

    const auto number = parseDouble (text);
    const bool whole = std::isfinite (number) && std::floor (number) == number
                    && ! (number == 0.0 && leadingInteger != 0); // "1e-400" underflows to 0: a fraction
    if (whole && number >= (double) std::numeric_limits<int>::min() && number <= (double) std::numeric_limits<int>::max())
        return (int) number;

    return fallback;
}

double OutsideNumbers::finiteDoubleAttribute (const juce::XmlElement& e, juce::StringRef name, double fallback)
{
    // Here fallback also replaces a present value that is not finite, such as "inf".
    return e.hasAttribute (name) ? parseFiniteDouble (e.getStringAttribute (name), fallback) : fallback;
}

} // namespace kst
