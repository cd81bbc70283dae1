#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kst
{

/** One of the ten named four-colour palettes. */
struct ColourPalette
{
    juce::String name;
    juce::Colour primary;
    juce::Colour secondary;
    juce::Colour accent;
    juce::Colour background;
};

static constexpr int numPalettes = 10;

/** Returns palette `index` (clamped to 0..9) with its primary, secondary and accent colours
    shifted in hue by `hueShift` (0..1) and their saturation and brightness scaled by the two
    factors (each clamped to 0..1 afterwards). The background is returned unchanged.
    Reads only a constant table: safe on any thread.
*/
ColourPalette getPalette (int index, float hueShift, float saturation, float brightness);

/** The colour rule getPalette applies to primary, secondary and accent. */
juce::Colour adjustPaletteColour (juce::Colour colour, float hueShift, float saturation, float brightness);

} // namespace kst
