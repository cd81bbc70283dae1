/*
 * Answers parameter reads by ID, either straight from a live tree or from entries copied out of it
 * once. The copy is a vector of entries plus a map from ID to vector position; its reads and
 * writes all go through find, and writes change only the entries. Both kinds keep using the tree's
 * own parameter objects, so the tree must outlive them.
 */
#include "engine/parameters/ParameterValues.h"

#include "engine/parameters/ParameterAccess.h"

#include <utility>

namespace kst
{

float LiveParameterValues::getPlain (juce::StringRef parameterID, float fallback) const
{
    return getParameterPlainValue (tree, parameterID, fallback);
}

float LiveParameterValues::getNormalised (juce::StringRef parameterID) const
{
    const auto* parameter = tree.getParameter (parameterID);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

const juce::RangedAudioParameter* LiveParameterValues::findParameter (juce::StringRef parameterID) const
{
    return tree.getParameter (parameterID);
}

//==============================================================================
ParameterSnapshot::ParameterSnapshot (const juce::AudioProcessorValueTreeState& tree)
{
    const auto& all = tree.processor.getParameters();
    entries.reserve ((size_t) all.size());
    indexOfId.reserve ((size_t) all.size());

    for (auto* p : all)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (withId == nullptr)
            continue;

        // Only the tree's own parameters: a plug-in wrapper may add others (its bypass).
        const auto* ranged = tree.getParameter (withId->paramID);
        if (ranged == nullptr)
            continue;

        Entry entry;
        entry.parameter = ranged;
        entry.plain = getParameterPlainValue (tree, withId->paramID);
        entry.normalised = ranged->getValue();
        // The index is the vector's size before the push below, so the first entry gets 0.
        // Swapping the two steps would leave each ID pointing one entry too far.
        indexOfId.emplace (withId->paramID, entries.size());
        entries.push_back (entry);
    }
}

const ParameterSnapshot::Entry* ParameterSnapshot::find (juce::StringRef parameterID) const
{
    const auto found = indexOfId.find (juce::String (parameterID));
    return found != indexOfId.end() ? &entries[found->second] : nullptr;
}

ParameterSnapshot::Entry* ParameterSnapshot::find (juce::StringRef parameterID)
{
    // Dropping const is legal because this overload runs only on a non-const snapshot; it keeps
    // the lookup in one place.
    return const_cast<Entry*> (std::as_const (*this).find (parameterID));
}

float ParameterSnapshot::getPlain (juce::StringRef parameterID, float fallback) const
{
    const auto* entry = find (parameterID);
    return entry != nullptr ? entry->plain : fallback;
}

float ParameterSnapshot::getNormalised (juce::StringRef parameterID) const
{
    const auto* entry = find (parameterID);
    return entry != nullptr ? entry->normalised : 0.0f;
}

const juce::RangedAudioParameter* ParameterSnapshot::findParameter (juce::StringRef parameterID) const
{
    const auto* entry = find (parameterID);
    return entry != nullptr ? entry->parameter : nullptr;
}

void ParameterSnapshot::setNormalised (juce::StringRef parameterID, float normalised)
{
    auto* entry = find (parameterID);
    if (entry == nullptr)
        return;

    // A framework parameter keeps convertFrom0to1 (normalised) and reports that in normalised
    // form; the tree's plain copy is the reported form converted back.
    const auto* p = entry->parameter;
    // Going to plain and back applies the range's clamping and step. For a range 0..4 with step 1,
    // 0.3 becomes 1.2, snaps to 1 and is stored as 0.25, with a plain value of 1.
    entry->normalised = p->convertTo0to1 (p->convertFrom0to1 (normalised));
    entry->plain = p->convertFrom0to1 (entry->normalised);
}

void ParameterSnapshot::setPlain (juce::StringRef parameterID, float plainValue)
{
    // Delegating to setNormalised gives both setters the same rounding, so the value read back can
    // differ from the one passed: with range 0..4 and step 1, 2.6 is kept as 3 and 9 as 4.
    if (const auto* entry = find (parameterID))
        setNormalised (parameterID, entry->parameter->convertTo0to1 (plainValue));
}

} // namespace kst
