#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/** A text box whose placeholder (the framework's text to show when empty) is fitted into the
    box as FittedText does: on one or two lines, smaller down to 8.5 px where that makes it fit,
    and shortened at a word, never cut in the middle of one by the box's edge. The text typed
    into it is the framework's as ever. Thread: message thread.
*/
class PlaceholderTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    /** The placeholder and its colour (the framework's text to show when empty). */
    void setPlaceholder (const juce::String& text, juce::Colour colour);

    void paintOverChildren (juce::Graphics&) override;

private:
    juce::Colour placeholderColour;
};

} // namespace kst
