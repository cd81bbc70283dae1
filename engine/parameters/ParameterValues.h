#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <unordered_map>
#include <vector>

namespace kst
{

/** Read access to the parameters by ID: either the live tree (LiveParameterValues) or a copy
    taken from it (ParameterSnapshot). The frame compositor and the builders of its per-frame
    settings read through this, so the live view can draw from the parameters as they are while
    an export draws from a copy of its own that nothing else writes.

    Every reader is const and touches only atomics or the object's own values: any thread, as
    long as a snapshot is not written at the same time.
*/
class ParameterValues
{
public:
    virtual ~ParameterValues() = default;

    /** The plain (real-unit) value; `fallback` for an ID that names no parameter. */
    virtual float getPlain (juce::StringRef parameterID, float fallback = 0.0f) const = 0;

    /** The normalised 0..1 value; 0 for an ID that names no parameter. */
    virtual float getNormalised (juce::StringRef parameterID) const = 0;

    /** The parameter with that ID, for its range; null when there is none. Its range never
        changes, so converting through it is safe on any thread. */
    virtual const juce::RangedAudioParameter* findParameter (juce::StringRef parameterID) const = 0;
};

/** The parameters of a tree as they are at the moment of each read. */
class LiveParameterValues final : public ParameterValues
{
public:
    explicit LiveParameterValues (const juce::AudioProcessorValueTreeState& treeToRead) noexcept : tree (treeToRead) {}

    float getPlain (juce::StringRef parameterID, float fallback = 0.0f) const override;
    float getNormalised (juce::StringRef parameterID) const override;
    const juce::RangedAudioParameter* findParameter (juce::StringRef parameterID) const override;

private:
    const juce::AudioProcessorValueTreeState& tree;
};

/** A copy of every parameter value of a tree, taken at one moment, that can be changed without
    touching the tree: an export applies its scenes and automation to one of these instead of
    the shared parameters. Writes go through each parameter's own range exactly as a
    host-notifying write to the tree would, so the copy holds what the tree would hold.

    Threads: taken on any thread (it reads only atomics); afterwards used by one thread at a time.
*/
class ParameterSnapshot final : public ParameterValues
{
public:
    explicit ParameterSnapshot (const juce::AudioProcessorValueTreeState& tree);

    float getPlain (juce::StringRef parameterID, float fallback = 0.0f) const override;
    float getNormalised (juce::StringRef parameterID) const override;
    const juce::RangedAudioParameter* findParameter (juce::StringRef parameterID) const override;

    /** What setValueNotifyingHost (normalised) on the tree's parameter would leave in it.
        Unknown IDs are skipped. */
    void setNormalised (juce::StringRef parameterID, float normalised);

    /** The plain value through the parameter's range, as setParameterPlainValueAsSystem writes the tree. */
    void setPlain (juce::StringRef parameterID, float plainValue);

private:
    struct Entry
    {
        const juce::RangedAudioParameter* parameter = nullptr;
        float plain = 0.0f;
        float normalised = 0.0f;
    };

    const Entry* find (juce::StringRef parameterID) const;
    Entry* find (juce::StringRef parameterID);

    std::vector<Entry> entries;
    std::unordered_map<juce::String, size_t> indexOfId;
};

} // namespace kst
