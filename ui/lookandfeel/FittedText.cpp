/*
 * Fits a text into a box by trying, in order, one line, wrapped lines, smaller sizes and finally
 * shortening with an ellipsis. fit makes these decisions and returns the font and the lines; draw
 * only places and paints them. wholeAt tests a single size, wrapAtSpaces breaks greedily and
 * shortenAtWord cuts what is still too long. Nothing is kept between calls but the constant
 * ellipsis string.
 */
#include "ui/lookandfeel/FittedText.h"

#include <optional>

namespace kst
{

namespace
{
    constexpr float sizeStep = 0.5f;

    const juce::String& ellipsis()
    {
        static const juce::String text = juce::String::charToString ((juce::juce_wchar) 0x2026);
        return text;
    }

    juce::StringArray wordsOf (const juce::String& text)
    {
        juce::StringArray words;
        // Only spaces separate words, and with no quote characters given a quoted phrase breaks
        // too. Runs of spaces leave empty tokens, removed below.
        words.addTokens (text, " ", {});
        words.removeEmptyStrings();
        return words;
    }

    bool fitsIn (const juce::Font& font, const juce::String& text, float width)
    {
        return font.getStringWidthFloat (text) <= width;
    }

    /** The lines the box holds at `font`: at least one, at most `most` (and maximumLines). */
    int linesFor (const juce::Font& font, float height, int most)
    {
        const int cap = juce::jlimit (1, FittedText::maximumLines, most);
        // The 0.001 keeps a box of exactly two lines from losing one to rounding: 24 / 12 gives 2,
        // 23 / 12 gives 1. A box lower than one line still gets 1.
        return juce::jlimit (1, cap, (int) std::floor (height / font.getHeight() + 0.001f));
    }

    /** The text on the lines the box holds at `font`, when it fits there whole. */
    std::optional<juce::StringArray> wholeAt (const juce::String& text, const juce::Font& font, float width, float height,
                                              int most)
    {
        // Tried before the height is looked at: one line is taken even in a box lower than the
        // font.
        if (fitsIn (font, text, width))
            return juce::StringArray (text);

        const int lineCount = linesFor (font, height, most);
        if (lineCount < 2)
            return std::nullopt;

        auto lines = FittedText::wrapAtSpaces (text, font, width);
        // Counting the lines is not enough, since a word wider than the box has a line of its own
        // and would stick out.
        const bool fits = lines.size() <= lineCount
                       && std::all_of (lines.begin(), lines.end(), [&] (const juce::String& l) { return fitsIn (font, l, width); });
        return fits ? std::optional<juce::StringArray> (lines) : std::nullopt;
    }
}

juce::StringArray FittedText::wrapAtSpaces (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    juce::String line;

    for (const auto& word : wordsOf (text))
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;

        // The first word of a line is taken whatever its width, so no line comes out empty.
        if (line.isNotEmpty() && ! fitsIn (font, longer, width))
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = longer;
        }
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

juce::String FittedText::shortenAtWord (const juce::String& text, const juce::Font& font, float width)
{
    const auto trimmed = text.trim();
    if (fitsIn (font, trimmed, width))
        return trimmed;

    const auto words = wordsOf (trimmed);
    juce::String kept;

    for (const auto& word : words)
    {
        const auto longer = kept.isEmpty() ? word : kept + " " + word;
        // Measured with the ellipsis, so that adding it after the loop cannot overflow the width.
        if (! fitsIn (font, longer + ellipsis(), width))
            break;
        kept = longer;
    }

    if (kept.isNotEmpty())
        return kept + ellipsis();

    // Not even the first word fits: as much of it as does.
    const auto first = words[0];
    for (int length = first.length() - 1; length > 0; --length)
        if (const auto part = first.substring (0, length) + ellipsis(); fitsIn (font, part, width))
            return part;

    return fitsIn (font, ellipsis(), width) ? ellipsis() : juce::String();
}

FittedText::Layout FittedText::fit (const juce::String& text, juce::Font font, float width, float height, Size size,
                                    int mostLines)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return { font, {}, false };

    // A font already below 8.5 keeps its size, so the limit never enlarges a text.
    const float smallest = size == Size::mayShrink ? std::min (smallestFontHeight, font.getHeight()) : font.getHeight();

    for (auto at = font;; at.setHeight (at.getHeight() - sizeStep))
    {
        if (auto lines = wholeAt (trimmed, at, width, height, mostLines))
            return { at, *lines, false };

        // Stops before a step would pass the limit: 15 goes down to 8.5, 10.3 ends at 8.8, and a
        // fixed size is tried once.
        if (at.getHeight() - sizeStep < smallest - 0.001f)
        {
            font = at;
            break;
        }
    }

    // Too long at the smallest size it may take: the lines the box holds, the last shortened.
    const int lineCount = linesFor (font, height, mostLines);
    const auto wrapped = wrapAtSpaces (trimmed, font, width);
    juce::StringArray lines;

    // Leaves at least one wrapped line for the rest below. With room for two lines and five
    // wrapped, the first stays and the other four are joined and shortened onto the second.
    for (int i = 0; i < lineCount - 1 && i < wrapped.size() - 1; ++i)
        lines.add (shortenAtWord (wrapped[i], font, width));

    juce::StringArray rest;
    for (int i = lines.size(); i < wrapped.size(); ++i)
        rest.add (wrapped[i]);

    lines.add (shortenAtWord (rest.joinIntoString (" "), font, width));
    return { font, lines, true };
}

void FittedText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                       juce::Justification justification, Size size, int mostLines)
{
    const auto layout = fit (text, font, area.getWidth(), area.getHeight(), size, mostLines);
    if (layout.lines.isEmpty())
        return;

    const float lineHeight = layout.font.getHeight();
    const float blockHeight = lineHeight * (float) layout.lines.size();

    // Top unless the flags say otherwise; two 12 px lines centred in 30 px start 3 px down.
    float y = area.getY();
    if (justification.testFlags (juce::Justification::bottom))
        y = area.getBottom() - blockHeight;
    else if (justification.testFlags (juce::Justification::verticallyCentred))
        y = area.getY() + (area.getHeight() - blockHeight) * 0.5f;

    juce::GlyphArrangement glyphs;

    for (const auto& line : layout.lines)
    {
        const float lineWidth = layout.font.getStringWidthFloat (line);
        float x = area.getX();

        if (justification.testFlags (juce::Justification::right))
            x = area.getRight() - lineWidth;
        else if (justification.testFlags (juce::Justification::horizontallyCentred))
            x = area.getX() + (area.getWidth() - lineWidth) * 0.5f;

        // addLineOfText takes the baseline, hence the ascent added to the line's top.
        glyphs.addLineOfText (layout.font, line, x, y + layout.font.getAscent());
        y += lineHeight;
    }

    glyphs.draw (g);
}

} // namespace kst
