// The title or lyric line: five styles, each a few offset shadow passes under the main text (or a
// pill box behind it), at a size that bounces with the beat and the bass.

#include "render/overlays/OverlayColour.h"
#include "render/overlays/OverlayRenderer.h"

namespace kst
{

namespace
{
    using overlay::alpha;

    constexpr float baseTextHeight = 28.0f;
    constexpr float minTextHeight = 14.0f;
    constexpr float maxTextHeight = 96.0f;
    constexpr float sideMargin = 24.0f;

    void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawText (text, box, juce::Justification::centred, true);
    }
}

void OverlayRenderer::drawText (juce::Graphics& g, juce::Rectangle<float> area, const OverlaySettings& s,
                                const AudioAnalysisFrame& a, const ColourPalette& palette) const
{
    if (! s.enabled)
        return;

    const auto& text = titleText.isNotEmpty() ? titleText : s.lyricText;

    if (text.isEmpty())
        return;

    const auto opacity = s.textOpacity;

    if (opacity <= 0.001f)
        return;

    // The passes leave a translucent colour as the current fill, which would fade the caller's
    // next image: the caller's state comes back when the text is done.
    juce::Graphics::ScopedSaveState callerState (g);

    // Below full opacity the shadows and the text fade together in one layer, so the shadow
    // never shows through the text.
    const auto useLayer = opacity < 0.999f;
    if (useLayer)
        g.beginTransparencyLayer (juce::jlimit (0.0f, 1.0f, opacity));

    const auto bounce = (a.beatPulse * 0.35f + a.bass * 0.25f) * s.textBounce + 1.0f;
    const auto size = juce::jlimit (minTextHeight, maxTextHeight, s.textScale * baseTextHeight * bounce);
    g.setFont (juce::Font (size, juce::Font::bold));

    const auto bh = 1.9f * size;
    const auto by = juce::jlimit (0.08f, 0.92f, s.textPosY) * area.getHeight() + area.getY() - bh / 2.0f;
    const auto bx = area.getX() + sideMargin;
    const auto bw = area.getWidth() - 2.0f * sideMargin;
    const juce::Rectangle<float> box (bx, by, bw, bh);

    switch (s.textStyle)
    {
        case BoldDropShadow:
            drawLine (g, text, box.translated (3.5f, 3.5f), alpha (juce::Colours::black, 0.82f));
            drawLine (g, text, box, alpha (juce::Colours::white, 0.98f));
            break;

        case GlitchRgbSplit:
        {
            const auto m = a.beatPulse * 9.0f + 2.5f + a.highMid * 4.0f;
            drawLine (g, text, box.translated (-m, -1.0f), juce::Colour (0xDDFF1744));
            drawLine (g, text, box.translated (m, 1.0f), juce::Colour (0xDD00E5FF));
            drawLine (g, text, box, alpha (juce::Colours::white, 0.96f));
            break;
        }

        case LowerThirdPillBox:
        {
            // The pill is sized from the character count; where the font's own glyphs are
            // wider than that estimate (DejaVu Sans Bold is), the measured width is used, so a
            // line that fits the box is never shortened inside a pill that is too narrow.
            const auto estimated = (float) text.length() * size * 0.62f;
            const auto measured = g.getCurrentFont().getStringWidthFloat (text);
            const auto pw = juce::jmin (juce::jmax (estimated, measured) + 36.0f, bw);
            const auto px = bx + bw / 2.0f - pw / 2.0f;
            const auto py = by + bh / 2.0f - size * 0.72f;
            const auto ph = size * 1.44f;
            const juce::Rectangle<float> pill (px, py, pw, ph);

            g.setColour (juce::Colour (0xCC111116));
            g.fillRoundedRectangle (pill, 8.0f);
            g.setColour (alpha (palette.primary, 0.85f));
            g.drawRoundedRectangle (pill, 8.0f, 1.8f);
            drawLine (g, text, { px + 10.0f, py, juce::jmax (pw - 20.0f, 0.0f), ph }, alpha (juce::Colours::white, 0.98f));
            break;
        }

        case KaraokeBeatPulse:
        {
            const auto glow = palette.primary.interpolatedWith (palette.accent,
                                                                juce::jlimit (0.0f, 1.0f, a.beatPulse * 0.6f + a.bass));
            drawLine (g, text, box.translated (0.0f, 2.0f), alpha (glow, 0.55f));
            drawLine (g, text, box, juce::Colours::white.interpolatedWith (glow, a.beatPulse * 0.35f));
            break;
        }

        case NeonGlowShadow:
        default:
            drawLine (g, text, box.translated (2.5f, 2.5f), alpha (palette.primary, 0.65f));
            drawLine (g, text, box.translated (-2.0f, -1.5f), alpha (palette.secondary, 0.45f));
            drawLine (g, text, box, alpha (juce::Colours::white, 0.96f));
            break;
    }

    if (useLayer)
        g.endTransparencyLayer();
}

} // namespace kst
