#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/*  The editor's dark look. The editor owns one instance and sets it on itself, so every child
    component (header, panels, timeline view, hub, delivery dialog) inherits it. It starts from
    juce::LookAndFeel_V4's default scheme, replaces a set of colours and draws text-button
    backgrounds, combo boxes and linear sliders itself; everything else is V4's drawing, but for
    the texts of labels, text buttons, toggles and empty combo boxes, which it fits as FittedText
    does (never squeezed, wrapped onto two lines or shortened at a word, and no smaller than 8.5 px).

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

    /** The button's text in the framework's button font, fitted into the button (a smaller
        size, down to FittedText::smallestFontHeight, where that makes it fit). */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** The framework's tick box, and the text fitted beside it as a button's is. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The label's text at the label's own font, fitted into the label less its border: wrapped
        onto two lines where it has the height, else shortened at a word. The label of a combo box
        or a slider may also take a smaller size, as a button's text. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** A combo box's text while nothing is chosen ("+ New Track"), fitted where its label is,
        as a button's text is. */
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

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
