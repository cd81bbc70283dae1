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

    /** An XML attribute read as a whole number: its leading integer, as parseInt reads it,
        unless the digits stop at a '.' or an exponent, where the text goes on to spell another
        number ("1e308", "2.5", "1.0"): that number is taken when it is a whole number in the
        int range, and anything else ("1e308", "2.5") gives fallback, as a missing attribute
        does. Text without digits ("abc", "nan") reads as 0. */
    int intAttribute (const juce::XmlElement& e, juce::StringRef name, int fallback);

    double finiteDoubleAttribute (const juce::XmlElement& e, juce::StringRef name, double fallback);
}

} // namespace kst
