// The built-in emblem: a hexagon with a cyan-to-pink gradient, a dark triangle and the letters
// "QV". It stands in for a logo when the user has loaded none and overlay_show_emblem is on.

#include "render/overlays/OverlayRenderer.h"

namespace kst
{

void OverlayRenderer::buildEmblem()
{
    emblem = juce::Image (juce::Image::ARGB, emblemSize, emblemSize, true);
    juce::Graphics g (emblem);

    constexpr float centre = 128.0f;
    constexpr float hexRadius = 97.28f; // 0.38 of the image

    // Hexagon, first point on top.
    juce::Path hexagon;
    for (int i = 0; i < 6; ++i)
    {
        const auto a = juce::degreesToRadians ((float) i * 60.0f - 90.0f);
        const juce::Point<float> p (centre + hexRadius * std::cos (a), centre + hexRadius * std::sin (a));
        if (i == 0)
            hexagon.startNewSubPath (p);
        else
            hexagon.lineTo (p);
    }
    hexagon.closeSubPath();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xCC00F5FF), 79.36f, 79.36f,
                                             juce::Colour (0xCCFF007F), 176.64f, 176.64f, false));
    g.fillPath (hexagon);
    g.setColour (juce::Colours::white);
    g.strokePath (hexagon, juce::PathStrokeType (5.0f));

    juce::Path triangle;
    triangle.addTriangle (128.0f, 71.5776f, 77.4144f, 164.9664f, 178.5856f, 164.9664f);
    g.setColour (juce::Colour (0xDD090D16));
    g.fillPath (triangle);
    g.setColour (juce::Colour (0xFF00F5FF));
    g.strokePath (triangle, juce::PathStrokeType (4.0f));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawText ("QV", juce::Rectangle<float> (96.0f, 120.0f, 64.0f, 32.0f), juce::Justification::centred, true);
}

} // namespace kst
