#include "ui/lookandfeel/PlaceholderTextEditor.h"
#include "ui/lookandfeel/FittedText.h"

namespace kst
{

void PlaceholderTextEditor::setPlaceholder (const juce::String& text, juce::Colour colour)
{
    placeholderColour = colour;
    setTextToShowWhenEmpty (text, colour);
}

void PlaceholderTextEditor::paintOverChildren (juce::Graphics& g)
{
    // The framework's own drawing of the placeholder cuts it at the box's edge: this draws it
    // instead, where the framework would, and then the outline as the framework does.
    const auto text = getTextToShowWhenEmpty();

    if (text.isNotEmpty() && ! hasKeyboardFocus (false) && getTotalNumChars() == 0)
    {
        g.setColour (placeholderColour);
        const auto font = getFont();
        const auto inside = getLocalBounds().reduced (getLeftIndent(), 0).toFloat();

        // On one line where the text typed would be; else on two, or smaller, over the box's height.
        if (font.getStringWidthFloat (text) <= inside.getWidth())
            FittedText::draw (g, text, inside.withTrimmedTop ((float) getTopIndent()), font, getJustificationType());
        else
            FittedText::draw (g, text, inside.reduced (0.0f, 1.0f), font,
                              getJustificationType().getOnlyHorizontalFlags() | juce::Justification::verticallyCentred,
                              FittedText::Size::mayShrink);
    }

    getLookAndFeel().drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

} // namespace kst
