#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** JSON that comes from outside (ffprobe's reports, glTF models, the cloud service's replies)
    goes through here, never straight into juce::JSON::parse.

    The framework's JSON parser recurses once per nesting level, gathers a number's integer
    part in 64 bits and its exponent in an int unchecked, and reads on after a '-' that starts
    no number. So the text is first checked against the strict JSON grammar, iteratively:
    - the bytes must be valid UTF-8 with no zero byte;
    - one object or array, nothing after it but white space;
    - arrays and objects nest at most maxNesting deep;
    - numbers are JSON numbers, with at most maxIntegerDigits digits before the point and
      maxExponentDigits in the exponent; strings hold no control characters and only JSON's
      escapes.
    Only text that passes is handed to the framework's parser.

    Values taken from the result go through the conversions below, which check the range before
    converting (a 1e300 width must not become an int by undefined behaviour).
    Stateless; any thread.
*/
namespace OutsideJson
{
    constexpr int defaultMaxNesting = 64;
    constexpr int maxIntegerDigits = 18;
    constexpr int maxExponentDigits = 9;

    /** True when the bytes pass every check above. */
    bool isAcceptable (const void* data, size_t numBytes, int maxNesting = defaultMaxNesting);

    /** The parsed document when the bytes pass the checks, else a void var. */
    juce::var parse (const void* data, size_t numBytes, int maxNesting = defaultMaxNesting);

    /** As above, for text already in a string. */
    juce::var parse (const juce::String& text, int maxNesting = defaultMaxNesting);

    /** A number (or a numeric string, read by the framework's leading-number rule) clamped into
        [minValue, maxValue]; fallback for anything else and for NaN. */
    int toInt (const juce::var& value, int minValue, int maxValue, int fallback);

    /** A finite number (or numeric string); fallback for anything else. */
    double toFiniteDouble (const juce::var& value, double fallback);
}

} // namespace kst
