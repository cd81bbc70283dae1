#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/** Stands where an editor panel goes until that panel's own component is joined to the
    editor: a dark area with the panel's name. Message thread.
*/
class PanelPlaceholder : public juce::Component
{
public:
    explicit PanelPlaceholder (const juce::String& panelName) : name (panelName) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff16161a));
        g.setColour (juce::Colour (0xff71717a));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (name, getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::String name;
};

} // namespace kst
