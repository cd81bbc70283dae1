#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/*  The editor's dark look. The editor owns one instance and sets it on itself, so every child
    component (header, panels, timeline view, hub, delivery dialog) inherits it. It starts from
    juce::LookAndFeel_V4's default scheme, replaces a set of colours and draws text-button
    backgrounds, combo boxes and linear sliders itself; everything else is V4's drawing.

    The drawing reads its colours from the component being drawn, so colours a component sets
    on itself win over the table set here.

    It is also the framework's default look-and-feel while an editor exists
    (DefaultLookAndFeelScope), so alert windows, questions, file choosers and pop-up menus, which
    inherit from no component, take its colours too: the table has theirs.

    Thread: message thread (construction, and painting wherever the framework paints components).
*/
class QuorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuorvaneLookAndFeel();
    ~QuorvaneLookAndFeel() override;

    /** Rounded fill in the button's colour (its on-colour when toggled), darker when down,
        brighter when highlighted, faded when disabled, with a thin outline. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Rounded box with an outline and a small chevron near the right edge; the button
        arguments are not used. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;

    /** Every linear slider, whatever its style, as a thin horizontal bar with a filled part up
        to the slider position and a round thumb. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneLookAndFeel)
};

} // namespace kst
