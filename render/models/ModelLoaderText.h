#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kst
{

/** Number reading shared by the text model readers (OBJ, ASCII FBX) and the glTF reader.
    The rules follow the framework's String::getFloatValue / getIntValue (leading white space
    skipped, the longest leading number taken, anything else reads as 0), without their undefined
    behaviour on values out of range. Stateless; any thread.
*/
namespace ModelLoaderText
{
    inline bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    /** A finite float from the leading number of [begin, end); non-numbers, NaN and infinities
        read as 0, magnitudes beyond the float range are clamped to it. */
    inline float readFloat (const char* begin, const char* end) noexcept
    {
        while (begin < end && isSpace (*begin))
            ++begin;

        bool negative = false;

        if (begin < end && (*begin == '-' || *begin == '+'))
        {
            negative = *begin == '-';
            ++begin;
        }

        if (begin >= end || *begin == '-' || *begin == '+')
            return 0.0f;

        double value = 0.0;
        auto result = std::from_chars (begin, end, value, std::chars_format::general);

        if (result.ec == std::errc::result_out_of_range)
        {
            // from_chars leaves value untouched here: tell overflow from underflow by the exponent.
            value = 0.0;
            for (auto p = begin; p < result.ptr; ++p)
                if (*p == 'e' || *p == 'E')
                    value = (p + 1 < result.ptr && p[1] == '-') ? 0.0 : std::numeric_limits<double>::max();
        }
        else if (result.ec != std::errc() || ! std::isfinite (value))
        {
            return 0.0f;
        }

        constexpr double maxFloat = (double) std::numeric_limits<float>::max();
        value = juce::jlimit (-maxFloat, maxFloat, value);
        return (float) (negative ? -value : value);
    }

    /** The leading decimal integer of [begin, end) with the framework's wrap-around on overflow
        ('-' allowed, '+' not, anything else reads as 0). */
    inline int readInt (const char* begin, const char* end) noexcept
    {
        while (begin < end && isSpace (*begin))
            ++begin;

        const bool negative = begin < end && *begin == '-';

        if (negative)
            ++begin;

        uint32_t v = 0;

        for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
            v = v * 10u + (uint32_t) (*begin - '0');

        return (int) (negative ? 0u - v : v);
    }

    /** The framework's int reading of a JSON value, clamped instead of undefined for doubles and
        64-bit values out of the int range; anything that is not a number reads as 0. */
    inline int readJsonInt (const juce::var& v) noexcept
    {
        if (v.isDouble())
        {
            const double d = (double) v;

            if (! std::isfinite (d))
                return 0;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(), d);
        }

        if (v.isInt64())
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

        if (v.isInt() || v.isBool())
            return (int) v;

        if (v.isString())
        {
            auto text = v.toString().toStdString();
            return readInt (text.data(), text.data() + text.size());
        }

        return 0;
    }
}

} // namespace kst
