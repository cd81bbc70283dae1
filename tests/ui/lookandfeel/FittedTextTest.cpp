// How a text is fitted into its box: one line at its size, two lines where the box has the
// height, a smaller size only where the size may shrink and never below 8.5 px, and a text that
// still does not fit shortened at a word; then the same texts drawn, measured glyph by glyph.
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "ui/lookandfeel/FittedText.h"
#include "ui/lookandfeel/QuorvaneLookAndFeel.h"

using kst::FittedText;
using Size = FittedText::Size;

namespace
{
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    /** The width a text takes at a font. */
    float widthOf (const juce::String& text, const juce::Font& font) { return font.getStringWidthFloat (text); }
}

TEST (FittedText, LinesAndSizeForEachKindOfBox)
{
    const juce::Font caption (11.5f, juce::Font::bold);
    const juce::String resolution ("Timeline Resolution & Aspect Ratio");
    const float twoWords = widthOf ("Timeline Resolution &", caption) + 1.0f;

    struct Case
    {
        const char* what;
        juce::String text;
        float width, height;
        Size size;
        float fontHeight;
        juce::StringArray lines;
        bool shortened;
    };

    const Case cases[] = {
        { "fits on one line", "Project Title", 100, 24, Size::fixed, 11.5f, { "Project Title" }, false },
        { "wraps onto two lines of its row", resolution, twoWords, 24, Size::fixed, 11.5f,
          { "Timeline Resolution &", "Aspect Ratio" }, false },
        { "one line high: shortened at a word", resolution, twoWords, 16, Size::fixed, 11.5f,
          { "Timeline Resolution" + ellipsis }, true },
        { "three lines' worth in two: the second shortened", resolution, widthOf ("Resolution &", caption) + 1.0f, 24,
          Size::fixed, 11.5f, { "Timeline", "Resolution" + ellipsis }, true },
        { "a word wider than the box: cut where it must be", "Kaleidoscope", widthOf ("Kaleid", caption), 24, Size::fixed,
          11.5f, {}, true },
        { "empty", "   ", 50, 24, Size::fixed, 11.5f, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto layout = FittedText::fit (c.text, caption, c.width, c.height, c.size);
        EXPECT_FLOAT_EQ (layout.font.getHeight(), c.fontHeight);
        EXPECT_EQ (layout.shortened, c.shortened);

        if (! c.lines.isEmpty() || c.text.trim().isEmpty())
            EXPECT_EQ (layout.lines, c.lines);

        for (const auto& line : layout.lines)
            EXPECT_LE (widthOf (line, layout.font), c.width) << line;
    }

    // The cut word keeps its start and ends in the ellipsis.
    const auto cut = FittedText::fit ("Kaleidoscope", caption, widthOf ("Kaleid", caption), 24).lines;
    ASSERT_EQ (cut.size(), 1);
    EXPECT_TRUE (cut[0].startsWith ("Kal") && cut[0].endsWith (ellipsis)) << cut[0];
}

TEST (FittedText, ASizeThatMayShrinkTakesTheLargestThatFitsAndNeverLessThan8Point5)
{
    // The inspector's tabs: 44 px of text room, 22 high, the framework's button font of 14.4.
    const juce::Font buttonFont (14.4f);

    for (const char* tab : { "3D & Scene", "Color & FX", "Text & Logo", "Audio & EQ" })
    {
        SCOPED_TRACE (tab);
        const auto layout = FittedText::fit (tab, buttonFont, 44, 22, Size::mayShrink);
        EXPECT_FALSE (layout.shortened);
        EXPECT_EQ (layout.lines.size(), 2);
        EXPECT_GE (layout.font.getHeight(), 10.0f) << "two lines of the row's height, not squeezed ones";
        EXPECT_LE (layout.font.getHeight() * 2.0f, 22.0f);
        EXPECT_EQ (layout.lines.joinIntoString (" "), tab);

        // The same text whose size is a Part's keeps it, and is shortened instead.
        EXPECT_FLOAT_EQ (FittedText::fit (tab, buttonFont, 44, 22, Size::fixed).font.getHeight(), 14.4f);
    }

    // Too long even at 8.5 px: 8.5 px, shortened at a word.
    const auto layout = FittedText::fit ("Search effects (right-click FX for Favorites/Categories)...", juce::Font (14.0f), 60, 24,
                                         Size::mayShrink);
    EXPECT_FLOAT_EQ (layout.font.getHeight(), FittedText::smallestFontHeight);
    EXPECT_TRUE (layout.shortened);
    EXPECT_EQ (layout.lines.size(), 2);
    EXPECT_TRUE (layout.lines[1].endsWith (ellipsis));
}

TEST (FittedText, TheLookAndFeelsLabelsAndButtonsDrawTheirTextsReadably)
{
    kst::QuorvaneLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (400, 100);

    // A caption in a column too narrow for one line, a tab button and a toggle beside a button.
    juce::Label caption ({}, "Timeline Playback & Deliver Frame Rate");
    caption.setFont (juce::Font (11.5f, juce::Font::bold));
    caption.setBounds (0, 0, 160, 26);
    juce::TextButton tab ("Text & Logo");
    tab.setBounds (170, 0, 60, 24);
    juce::ToggleButton toggle ("Built-in Emblem");
    toggle.setBounds (240, 0, 112, 22);

    for (juce::Component* c : { (juce::Component*) &caption, (juce::Component*) &tab, (juce::Component*) &toggle })
        parent.addAndMakeVisible (c);

    const auto runs = qvtest::paintAndMeasureText (parent);
    EXPECT_TRUE (qvtest::isReadable (runs));

    // Each text whole, in its own box; the caption at its own size, on two lines.
    const auto captionRuns = qvtest::runsInside (runs, caption.getBounds().toFloat());
    ASSERT_EQ (captionRuns.size(), 2u);
    for (const auto& run : captionRuns)
        EXPECT_FLOAT_EQ (run.fontHeight, 11.5f) << run.describe();

    for (auto [component, text] : { std::pair<juce::Component*, const char*> { &caption, "Timeline Playback & Deliver Frame Rate" },
                                    { &tab, "Text & Logo" }, { &toggle, "Built-in Emblem" } })
    {
        juce::String drawn;
        for (const auto& run : qvtest::runsInside (runs, component->getBounds().toFloat()))
            drawn << run.text;
        EXPECT_EQ (drawn.removeCharacters (" "), juce::String (text).removeCharacters (" "));
    }

    parent.setLookAndFeel (nullptr);
}
