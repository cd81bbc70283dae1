// The processor's editor: defined here, beside the editor, so that the engine never includes
// the user interface. The framework calls it on the message thread.
#include "ui/editor/KestruneEditor.h"

namespace kst
{

juce::AudioProcessorEditor* KestruneProcessor::createEditor()
{
    return new KestruneEditor (*this);
}

} // namespace kst
