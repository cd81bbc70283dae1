// The fuzz build holds the engine without the user interface; the processor's editor factory
// lives beside the editor, so the fuzz targets get this stand-in. No fuzz target opens an editor.
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

juce::AudioProcessorEditor* KestruneProcessor::createEditor()
{
    return nullptr;
}

} // namespace kst
