#pragma once

// The texts a component draws, measured as a person sees them: the glyphs the renderer is handed
// when the component paints (its children too), with the box each one's ink covers, the size it
// is drawn at and the clip it is drawn in, grouped into runs (one line of one text).

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qvtest
{

struct DrawnGlyph
{
    juce::juce_wchar character = 0;     // printable ASCII and the ellipsis; '?' for any other
    juce::Rectangle<float> ink;         // in the painted component's pixels
    juce::Rectangle<int> clip;          // the area the glyph was drawn in
    float baseline = 0, advanceEnd = 0; // the pen's line, and where the pen went after the glyph
    float fontHeight = 0, horizontalScale = 1;
    bool bold = false;
};

/** One line of one text: glyphs in a row on one baseline at one size. */
struct DrawnRun
{
    juce::String text;                  // its characters, without the spaces between words
    juce::Rectangle<float> ink;
    float fontHeight = 0, horizontalScale = 1;
    bool cut = false;                   // some glyph lies partly outside the area it was drawn in
    std::vector<DrawnGlyph> glyphs;

    juce::String describe() const;
};

/** Paints `component` whole (children included) into an image of its size and returns the runs of
    the text it drew, in drawing order. */
std::vector<DrawnRun> paintAndMeasureText (juce::Component& component);

/** Every run drawn at `smallest` px or more, unsqueezed, uncut by the area it was drawn in, and
    no two runs crossing each other. Runs inside one of `scrolling` (a list whose rows scroll
    under its edges) may be cut by its edge. */
::testing::AssertionResult isReadable (const std::vector<DrawnRun>& runs,
                                       const std::vector<juce::Rectangle<float>>& scrolling = {}, float smallest = 8.5f);

/** The runs whose ink lies inside `area`. */
std::vector<DrawnRun> runsInside (const std::vector<DrawnRun>& runs, juce::Rectangle<float> area);

} // namespace qvtest
