#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kst
{

/** Marks the parameter writes the system makes by itself on this thread (scenes, automation,
    presets, loads, host state restores, and the tile overrides these replace) while it lives,
    so that listeners can tell them from the user's and the host's changes. Nests; each thread
    counts its own.
*/
class ScopedSystemParameterWrite
{
public:
    ScopedSystemParameterWrite() noexcept { ++depth(); }
    ~ScopedSystemParameterWrite() noexcept { --depth(); }

    /** True on a thread that is inside such a write. */
    static bool isActive() noexcept { return depth() > 0; }

    ScopedSystemParameterWrite (const ScopedSystemParameterWrite&) = delete;
    ScopedSystemParameterWrite& operator= (const ScopedSystemParameterWrite&) = delete;

private:
    static int& depth() noexcept
    {
        static thread_local int count = 0;
        return count;
    }
};

/** Writes a parameter for an edit the user made in a panel (the effects pool, a wall button,
    an inspector button, a layer dragged or a mode dropped on the canvas): looks the ID up,
    converts the plain (real-unit) value with the parameter's own range to 0..1 and sets it with
    the host-notifying setter, so a plug-in host records the change and it counts as the user's,
    like a slider attachment's. A missing ID is skipped. Message thread.
*/
inline void setParameterPlainValue (juce::AudioProcessorValueTreeState& tree,
                                    juce::StringRef parameterID, float plainValue)
{
    if (auto* parameter = tree.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Writes a parameter as one of the system's own writes (a ScopedSystemParameterWrite): the
    same lookup, conversion and host-notifying setter as the user's edit above. A missing ID is
    skipped. Message thread, or the GL render thread while automation is applied there.
*/
inline void setParameterPlainValueAsSystem (juce::AudioProcessorValueTreeState& tree,
                                            juce::StringRef parameterID, float plainValue)
{
    const ScopedSystemParameterWrite systemWrite;
    setParameterPlainValue (tree, parameterID, plainValue);
}

/** Reads a parameter's atomic plain value; any thread. A missing ID reads as `fallback`. */
inline float getParameterPlainValue (const juce::AudioProcessorValueTreeState& tree,
                                     juce::StringRef parameterID, float fallback = 0.0f)
{
    if (auto* raw = tree.getRawParameterValue (parameterID))
        return raw->load (std::memory_order_relaxed);
    return fallback;
}

/** The framework's decibels-to-gain rule used for the push gain: 10^(dB/20), 0 at or below -100 dB. */
inline float decibelsToGain (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels, -100.0f);
}

} // namespace kst
