#include "engine/processor/KestruneProcessor.h"

// The framework's VST3 wrapper calls this once per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kst::KestruneProcessor();
}
