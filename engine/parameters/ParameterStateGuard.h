#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kst
{

/** Makes a parameter state from outside (a project file, a host's state blob) safe to hand to
    AudioProcessorValueTreeState::replaceState. The framework converts each stored value to
    float unchecked, so a "nan" becomes a NaN parameter that spreads into the analysis and the
    next save, and a value beyond the float range is undefined behaviour.

    Every direct child of the state whose "id" names a parameter has its "value" checked: a
    value that is not finite (NaN, an infinity, a number beyond the double range) is replaced by
    the parameter's default; a finite value outside the parameter's range is clamped into it.
    Values already in range are left exactly as written. Message thread (whichever thread
    loads the state).
*/
void guardParameterState (const juce::AudioProcessorValueTreeState& parameters, juce::XmlElement& state);

} // namespace kst
