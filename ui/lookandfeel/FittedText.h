#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/**
    How the editor fits a text into its box so that it can be read.

    A text is drawn at its font's size on one line. Where it does not fit on one line it wraps,
    at spaces, onto two lines when the box is tall enough for two at that size. A text whose
    size the look-and-feel chose (a button's) may also take a smaller size, in half pixels, down
    to smallestFontHeight, where one line or two then fit; no text is drawn smaller. A text that
    still does not fit is shortened at a word, with an ellipsis after the last word that fits
    (a single word wider than the box is shortened where it must be).

    Used by the look-and-feel for labels and text buttons, by the text boxes' placeholders and
    by panels that draw their own texts. Thread: message thread (painting and measuring).
*/
class FittedText
{
public:
    /** The smallest size any text of the editor is drawn at. */
    static constexpr float smallestFontHeight = 8.5f;

    /** The most lines a text wraps onto. */
    static constexpr int maximumLines = 2;

    enum class Size
    {
        fixed,          // the size given (a panel's own text, a caption, a label)
        mayShrink       // the look-and-feel's size: smaller where that makes the text fit
    };

    /** The font and the lines a text is drawn with. */
    struct Layout
    {
        juce::Font font;
        juce::StringArray lines;
        bool shortened = false;     // the last line ends in an ellipsis
    };

    /** Lays `text` out in a box of `width` x `height` starting at `font`, on at most `lines`
        lines (1 or 2: a text that must keep to one line, a name, passes 1). */
    static Layout fit (const juce::String& text, juce::Font font, float width, float height, Size size = Size::fixed,
                       int lines = maximumLines);

    /** Draws `text` in `area` as fit lays it out, the lines together placed by `justification`
        and each line aligned within the area's width by it, in the graphics' current colour. */
    static void draw (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                      juce::Justification justification, Size size = Size::fixed, int lines = maximumLines);

    /** The lines of `text` wrapped at spaces greedily within `width` at `font` (a word wider than
        the width has a line of its own). */
    static juce::StringArray wrapAtSpaces (const juce::String& text, const juce::Font& font, float width);

    /** `text` shortened at a word so that it and an ellipsis fit in `width` at `font`: the text
        itself when it fits. */
    static juce::String shortenAtWord (const juce::String& text, const juce::Font& font, float width);
};

} // namespace kst
