#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Numbers read from outside text (XML attributes, ffprobe fields). They follow the framework's
    reading rules (leading white space skipped, the longest leading number taken, no number
    reads as 0) without its undefined behaviour: the framework gathers an exponent in an int,
    negates INT_MIN and converts doubles beyond the float or int range unchecked.
    Stateless; any thread.
*/
namespace OutsideNumbers
{
    /** The leading decimal number of the text, as a double: NaN and infinities when the text
        spells them ("nan", "inf") or the number is beyond the double range; 0 when the text
        holds no number. */
    double parseDouble (const juce::String& text);

    /** The leading number when it is finite, else fallback. */
    double parseFiniteDouble (const juce::String& text, double fallback);

    /** The leading decimal integer ('-' allowed, '+' not, anything else reads as 0), clamped to
        the int range instead of wrapping. */
    int parseInt (const juce::String& text);

    /** Value clamped into [minValue, maxValue]; a non-finite value gives fallback. */
    int toIntInRange (double value, int minValue, int maxValue, int fallback);

    /** An XML attribute read by the rules above; a missing attribute gives fallback. */
    int intAttribute (const juce::XmlElement& e, juce::StringRef name, int fallback);
    double finiteDoubleAttribute (const juce::XmlElement& e, juce::StringRef name, double fallback);
}

} // namespace kst
