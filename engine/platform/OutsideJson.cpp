/*
 * Checks outside bytes in three stages, cheapest first: size, then UTF-8, then a single forward
 * pass over the grammar, and hands them to juce::JSON only if all three succeed. The pass moves
 * one cursor through the text and keeps the open brackets on a heap vector, so deep input costs
 * memory, not call stack. Both parse overloads end in the same check. The conversions at the end
 * are separate: they take a var and narrow it to a range the caller chooses.
 */
#include "engine/platform/OutsideJson.h"

#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/Utf8Text.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kst
{

namespace
{
    bool isJsonSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    /** A strict, iterative reading of the JSON grammar that builds nothing. */
    class GrammarCheck
    {
    public:
        // Holds pointers into the caller's bytes, which must outlive the check. A nestingLimit of
        // 0 refuses every document, since the outermost container already counts as one level.
        GrammarCheck (const char* text, size_t size, int nestingLimit)
            : p (text), end (text + size), maxNesting (nestingLimit) {}

        bool run()
        {
            skipSpace();

            if (p >= end || (*p != '{' && *p != '['))
                return false;

            // Either a value is due (at the start, after a key or a ',' in an array), or one has
            // just ended and a ',' or the close of its container follows.
            bool valueDue = true;

            // Each turn either consumes one value or opener (valueDue) or handles what follows a
            // finished value. For [1,{}] the turns are: '[', 1, ',', the pair {}, ']', then the
            // end test.
            for (;;)
            {
                if (valueDue)
                {
                    skipSpace();

                    if (p < end && (*p == '{' || *p == '['))
                    {
                        // Tested before the push, so with a limit of 2 the third opener in [[[
                        // finds two open and is refused.
                        if ((int) open.size() >= maxNesting)
                            return false;

                        const char opener = *p++;
                        open.push_back (opener);
                        skipSpace();

                        // An empty container must be closed here, because the value branch would
                        // refuse ']' or '}' as a scalar. That is also why [1,] fails: after a
                        // comma a value is due.
                        if (p < end && *p == closerOf (opener))
                        {
                            ++p;
                            open.pop_back();
                            valueDue = false;
                        }
                        else if (opener == '{' && ! key())
                        {
                            return false;
                        }

                        // valueDue is still true for a non-empty container: its first element, or
                        // the value of the key just read, comes next.
                        continue;
                    }

                    if (! scalar())
                        return false;

                    valueDue = false;
                    continue;
                }

                skipSpace();

                // The outermost container has closed and trailing space is skipped, so any byte
                // left over, as in {} x, refuses the text.
                if (open.empty())
                    return p == end;

                if (p >= end)
                    return false;

                // Compared with the innermost opener, so [1} fails: '}' does not close '[' and is
                // not a comma either.
                if (*p == closerOf (open.back()))
                {
                    ++p;
                    open.pop_back();
                    continue;
                }

                if (*p != ',')
                    return false;

                ++p;

                // In an object a comma must lead to another key, so {"a":1,} is refused when key()
                // meets '}' instead of a quote.
                if (open.back() == '{' && ! key())
                    return false;

                valueDue = true;
            }
        }

    private:
        void skipSpace() noexcept
        {
            while (p < end && isJsonSpace (*p))
                ++p;
        }

        bool key()
        {
            skipSpace();

            if (! string())
                return false;

            skipSpace();

            if (p >= end || *p != ':')
                return false;

            ++p;
            return true;
        }

        static char closerOf (char opener) noexcept { return opener == '{' ? '}' : ']'; }

        // The first byte picks the reader. Anything unknown falls to number(), which refuses it
        // unless it starts with '-' or a digit.
        bool scalar()
        {
            if (p >= end)
                return false;

            switch (*p)
            {
                case '"':  return string();
                case 't':  return literal ("true");
                case 'f':  return literal ("false");
                case 'n':  return literal ("null");
                default:   return number();
            }
        }

        // On a mismatch p stays part-way through the word, which does no harm because the whole
        // check then fails. A longer word such as truex is caught by the caller, which finds
        // neither a comma nor a close.
        bool literal (const char* word)
        {
            for (; *word != 0; ++word, ++p)
                if (p >= end || *p != *word)
                    return false;

            return true;
        }

        bool string()
        {
            if (p >= end || *p != '"')
                return false;

            for (++p; p < end; ++p)
            {
                // Unsigned, because where char is signed the bytes of non-ASCII text are negative
                // and would fail the control-character test below.
                const auto c = (unsigned char) *p;

                if (c == '"')
                {
                    ++p;
                    return true;
                }

                if (c < 0x20)
                    return false;

                if (c == '\\')
                {
                    if (++p >= end)
                        return false;

                    switch (*p)
                    {
                        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                            break;
                        case 'u':
                            // Leaves p on the fourth hex digit; the outer loop's ++p then steps
                            // past it.
                            for (int i = 0; i < 4; ++i)
                                if (++p >= end || ! isHexDigit (*p))
                                    return false;
                            break;
                        default:
                            return false;
                    }
                }
            }

            return false;
        }

        // Returns how many digits were consumed, 0 when there are none and -1 when there are more
        // than limit, so callers that need at least one digit test for <= 0.
        int digits (int limit)
        {
            int n = 0;

            while (p < end && isDigit (*p))
            {
                if (++n > limit)
                    return -1;

                ++p;
            }

            return n;
        }

        bool number()
        {
            if (p < end && *p == '-')
                ++p;

            if (p >= end || ! isDigit (*p))
                return false;

            // A leading zero stands alone: in 012 the cursor stops at 1, which the final test
            // refuses. Otherwise 18 digits stay below the 64-bit signed maximum of about 9.22e18.
            if (*p == '0')
                ++p;
            else if (digits (OutsideJson::maxIntegerDigits) < 0)
                return false;

            if (p < end && *p == '.')
            {
                ++p;

                // The limit cannot be reached, as isAcceptable caps the text at the same size; the
                // call is there to refuse a point without digits, as in "1.".
                if (digits (std::numeric_limits<int>::max()) <= 0)
                    return false;
            }

            if (p < end && (*p == 'e' || *p == 'E'))
            {
                ++p;

                if (p < end && (*p == '+' || *p == '-'))
                    ++p;

                // Nine digits give at most 999999999, which fits an int.
                if (digits (OutsideJson::maxExponentDigits) <= 0)
                    return false;
            }

            // What follows a number must end it: the caller checks it is a ',', a close or space.
            return p >= end || isJsonSpace (*p) || *p == ',' || *p == '}' || *p == ']';
        }

        const char* p;
        const char* const end;
        const int maxNesting;
        std::vector<char> open;
    };
}

bool OutsideJson::isAcceptable (const void* data, size_t numBytes, int maxNesting)
{
    // The upper bound keeps the cast to int in parse from changing the size.
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    if (! Utf8Text::isValid (data, numBytes))
        return false;

    return GrammarCheck (static_cast<const char*> (data), numBytes, maxNesting).run();
}

juce::var OutsideJson::parse (const void* data, size_t numBytes, int maxNesting)
{
    // An accepted document has an object or array at its top, so a refusal's void var cannot be
    // confused with a parsed top-level null.
    if (! isAcceptable (data, numBytes, maxNesting))
        return {};

    return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes));
}

juce::var OutsideJson::parse (const juce::String& text, int maxNesting)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxNesting);
}

int OutsideJson::toInt (const juce::var& value, int minValue, int maxValue, int fallback)
{
    // Clamped in 64 bits before narrowing: 3000000000 with a maximum of 4096 gives 4096, where
    // casting first would wrap to a negative number. Booleans match none of these tests and give
    // fallback.
    if (value.isInt() || value.isInt64())
        return (int) juce::jlimit ((juce::int64) minValue, (juce::int64) maxValue, (juce::int64) value);

    if (value.isDouble())
        return OutsideNumbers::toIntInRange ((double) value, minValue, maxValue, fallback);

    if (value.isString())
        return juce::jlimit (minValue, maxValue, OutsideNumbers::parseInt (value.toString()));

    return fallback;
}

double OutsideJson::toFiniteDouble (const juce::var& value, double fallback)
{
    // Integers beyond 2^53 may be rounded here, as a double cannot hold them all exactly.
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto d = (double) value;
        return std::isfinite (d) ? d : fallback;
    }

    if (value.isString())
        return OutsideNumbers::parseFiniteDouble (value.toString(), fallback);

    return fallback;
}

} // namespace kst
