#include "ui/lookandfeel/DefaultLookAndFeelScope.h"

namespace kst
{

DefaultLookAndFeelScope::DefaultLookAndFeelScope()
    : previousDefault (&juce::LookAndFeel::getDefaultLookAndFeel())
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

DefaultLookAndFeelScope::~DefaultLookAndFeelScope()
{
    // Someone else's default set meanwhile stays; ours never outlives this.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get());
}

} // namespace kst
