/*
 * Rewrites stored values in place in the state XML, using the tree's parameters only for lookup,
 * range and default.
 */
#include "engine/parameters/ParameterStateGuard.h"

#include "engine/platform/OutsideNumbers.h"

#include <cmath>

namespace kst
{

void guardParameterState (const juce::AudioProcessorValueTreeState& parameters, juce::XmlElement& state)
{
    static const juce::Identifier idName ("id"), valueName ("value");

    for (auto* child : state.getChildIterator())
    {
        auto* parameter = parameters.getParameter (child->getStringAttribute (idName));

        if (parameter == nullptr || ! child->hasAttribute (valueName))
            continue;

        const auto value = OutsideNumbers::parseDouble (child->getStringAttribute (valueName));
        const auto& range = parameter->getNormalisableRange();

        // This test comes first because NaN compares false against both bounds and would slip past
        // the range test below. The default is held normalised while the state stores plain
        // values, hence the conversion.
        if (! std::isfinite (value))
            child->setAttribute (valueName, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
        else if (value < (double) range.start || value > (double) range.end)
            child->setAttribute (valueName, juce::jlimit ((double) range.start, (double) range.end, value));
    }
}

} // namespace kst
