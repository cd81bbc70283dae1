/*
 * Paints a component through a software renderer that notes each glyph on its way to the image,
 * then turns those notes into lines of text that a test can check. The renderer converts a glyph
 * number back to a character and stores its ink box, clip and size in pixels. The notes are joined
 * into runs purely by geometry and drawing order, since the renderer is handed single glyphs and
 * not strings. The readability check and the area filter work on the finished runs and paint
 * nothing themselves.
 */
#include "DrawnText.h"

#include <map>

namespace qvtest
{

namespace
{
    constexpr juce::juce_wchar ellipsisCharacter = 0x2026;

    /** Which character a glyph of a typeface stands for, for printable ASCII and the ellipsis. */
    juce::juce_wchar characterOf (juce::Typeface& typeface, int glyph)
    {
        // Filled once per typeface name and style, then kept for the life of the process. No lock
        // guards it, so callers must stay on one thread.
        static std::map<juce::String, std::map<int, juce::juce_wchar>> maps;
        auto& map = maps[typeface.getName() + "/" + typeface.getStyle()];

        if (map.empty())
        {
            juce::String characters;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                characters << juce::String::charToString (c);
            characters << juce::String::charToString (ellipsisCharacter);

            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (characters, glyphs, offsets);

            // Glyph i is paired with character i. When two characters share a glyph, emplace keeps
            // the first.
            for (int i = 0; i < glyphs.size() && i < characters.length(); ++i)
                map.emplace (glyphs[i], characters[i]);
        }

        const auto found = map.find (glyph);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }

    /** The software renderer, noting every glyph it is handed. */
    class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit RecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            if (stack->clip != nullptr)
            {
                const auto& font = stack->font;
                const auto where = stack->transform.getTransformWith (transform);

                DrawnGlyph glyph;
                juce::Path outline;
                if (auto typeface = font.getTypefacePtr())
                {
                    typeface->getOutlineForGlyph (glyphNumber, outline);
                    glyph.character = characterOf (*typeface, glyphNumber);
                }

                // The outline is scaled from unit height before it is placed: a font of height 20
                // with horizontal scale 0.9 stretches it by 18 across and 20 down.
                glyph.ink = outline.getBoundsTransformed (juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(),
                                                                                        font.getHeight()).followedBy (where));
                glyph.clip = stack->clip->getClipBounds();
                float x = 0, y = 0;
                where.transformPoint (x, y);
                glyph.baseline = y;
                // The size as seen on the image: a 10 px font under a transform that doubles x is
                // recorded as 20.
                glyph.fontHeight = font.getHeight() * std::abs (where.mat11);
                glyph.horizontalScale = font.getHorizontalScale();
                glyph.bold = font.isBold();

                // A glyph wholly outside its clip is not seen at all (a list row scrolled away).
                if (glyph.clip.toFloat().intersects (glyph.ink))
                    glyphs.push_back (glyph);
            }

            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
        }

        std::vector<DrawnGlyph> glyphs;
    };

    // Whether the glyph extends the run. It must match in size, weight and baseline, start no
    // further left than the last glyph, and leave a gap smaller than the font height. The run must
    // already hold a glyph.
    bool continues (const DrawnRun& run, const DrawnGlyph& glyph)
    {
        const auto& last = run.glyphs.back();
        return std::abs (last.fontHeight - glyph.fontHeight) < 0.01f && last.bold == glyph.bold
            && std::abs (last.baseline - glyph.baseline) < 0.5f
            && glyph.ink.getX() >= last.ink.getX()
            && glyph.ink.getX() - last.ink.getRight() < glyph.fontHeight;
    }
}

juce::String DrawnRun::describe() const
{
    return "\"" + text + "\" at " + juce::String (fontHeight, 2) + " px, ink " + ink.toString();
}

std::vector<DrawnRun> paintAndMeasureText (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    RecordingRenderer renderer (image);

    {
        juce::Graphics g (renderer);
        component.paintEntireComponent (g, false);
    }

    std::vector<DrawnRun> runs;

    for (const auto& glyph : renderer.glyphs)
    {
        if (runs.empty() || ! continues (runs.back(), glyph))
        {
            runs.push_back ({});
            runs.back().fontHeight = glyph.fontHeight;
            runs.back().horizontalScale = glyph.horizontalScale;
            runs.back().ink = glyph.ink;
        }
        else if (glyph.ink.getX() - runs.back().glyphs.back().ink.getRight() > 0.2f * glyph.fontHeight)
        {
            // Spaces are rebuilt from gaps: at 10 px, a gap of 3 px adds one, a gap of 1 px adds
            // none, and 10 px or more has already begun a new run.
            runs.back().text << " ";
        }

        auto& run = runs.back();
        run.text << juce::String::charToString (glyph.character);
        run.ink = run.ink.getUnion (glyph.ink);
        // Ink may pass the clip by half a pixel before it counts as cut. One cut glyph marks the
        // whole run.
        run.cut = run.cut || ! glyph.clip.toFloat().expanded (0.5f).contains (glyph.ink);
        run.glyphs.push_back (glyph);
    }

    return runs;
}

::testing::AssertionResult isReadable (const std::vector<DrawnRun>& runs,
                                       const std::vector<juce::Rectangle<float>>& scrolling, float smallest)
{
    // Touching a scrolling area is enough, and it excuses a run from the cut check alone.
    const auto scrolls = [&] (const DrawnRun& run)
    {
        return std::any_of (scrolling.begin(), scrolling.end(), [&] (auto area) { return area.intersects (run.ink); });
    };

    juce::StringArray faults;

    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];

        if (run.fontHeight < smallest - 0.01f)
            faults.add ("too small: " + run.describe());
        if (run.horizontalScale < 0.99f)
            faults.add ("squeezed to " + juce::String (run.horizontalScale, 2) + ": " + run.describe());
        if (run.cut && ! scrolls (run))
            faults.add ("cut by the edge of its area: " + run.describe());

        // Starting at i + 1 reports each pair once. Shrinking both boxes by half a pixel per side
        // lets neighbours overlap by up to 1 px.
        for (size_t j = i + 1; j < runs.size(); ++j)
            if (run.ink.reduced (0.5f).intersects (runs[j].ink.reduced (0.5f)))
                faults.add ("crossing: " + run.describe() + " and " + runs[j].describe());
    }

    // An empty list of runs also succeeds.
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << faults.joinIntoString ("\n");
}

std::vector<DrawnRun> runsInside (const std::vector<DrawnRun>& runs, juce::Rectangle<float> area)
{
    std::vector<DrawnRun> inside;
    // A run that is only partly inside the area is left out.
    std::copy_if (runs.begin(), runs.end(), std::back_inserter (inside), [&] (const DrawnRun& r) { return area.contains (r.ink); });
    return inside;
}

} // namespace qvtest
