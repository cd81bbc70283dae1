/*
 * Looks a palette up in a constant table and recolours a copy of it. Three of its four colours go
 * through one HSB adjustment, while the background keeps its table value. Indices out of range
 * land on the first or last entry, so a lookup cannot fail.
 */
#include "engine/parameters/ColourPalette.h"

#include <array>
#include <cmath>

namespace kst
{

namespace
{
    // Function-local static: built on first use, thread-safe by the language's rules.
    const std::array<ColourPalette, numPalettes>& paletteTable()
    {
        static const std::array<ColourPalette, numPalettes> table = [] {
            // Sets the alpha byte; the six-digit values alone would be fully transparent.
            auto rgb = [] (juce::uint32 value) { return juce::Colour (0xff000000u | value); };
            return std::array<ColourPalette, numPalettes> { {
                { "Cyberpunk Neon",    rgb (0x00F5FF), rgb (0xFF007F), rgb (0xB537F2), rgb (0x070812) },
                { "Solar Flare",       rgb (0xFFB700), rgb (0xFF2A00), rgb (0x9000FF), rgb (0x100508) },
                { "Matrix Phosphor",   rgb (0x00FF66), rgb (0x80FF00), rgb (0x00B386), rgb (0x040C06) },
                { "Arctic Aurora",     rgb (0x00FFCC), rgb (0x7B61FF), rgb (0xE0F7FF), rgb (0x060C17) },
                { "Synthwave Sunset",  rgb (0xFF6B00), rgb (0xFF0055), rgb (0x4A00E0), rgb (0x0B0418) },
                { "Monochrome Studio", rgb (0xF0F4F8), rgb (0x9FB3C8), rgb (0x38BDF8), rgb (0x090B0E) },
                { "Acid Rave",         rgb (0xADFF02), rgb (0xFFEA00), rgb (0x0066FF), rgb (0x080904) },
                { "Deep Ocean",        rgb (0x00D2FF), rgb (0x3A7BD5), rgb (0xFF5E62), rgb (0x030914) },
                { "Infrared Thermal",  rgb (0xFF0044), rgb (0xFFCC00), rgb (0x4400FF), rgb (0x09030F) },
                { "Rainbow Spectrum",  rgb (0xFF3366), rgb (0x33FFCC), rgb (0xFFCC33), rgb (0x08080C) },
            } };
        }();
        return table;
    }
}

juce::Colour adjustPaletteColour (juce::Colour colour, float hueShift, float saturation, float brightness)
{
    float h = 0.0f, s = 0.0f, b = 0.0f;
    colour.getHSB (h, s, b);

    // fmod keeps the sign, so a shift below zero needs the correction: 0.1 - 0.3 gives -0.2 and
    // becomes 0.8.
    float hue = std::fmod (h + hueShift, 1.0f);
    if (hue < 0.0f)
        hue += 1.0f;

    // The clamp follows the scaling: a saturation of 0.8 times 1.5 stops at 1. A pure grey has
    // saturation 0 and stays grey at any factor.
    const auto sat = juce::jlimit (0.0f, 1.0f, s * saturation);
    const auto bri = juce::jlimit (0.0f, 1.0f, b * brightness);
    return juce::Colour::fromHSV (hue, sat, bri, colour.getFloatAlpha());
}

ColourPalette getPalette (int index, float hueShift, float saturation, float brightness)
{
    // A copy, so the shared table stays as built for other threads.
    auto palette = paletteTable()[(size_t) juce::jlimit (0, numPalettes - 1, index)];
    palette.primary   = adjustPaletteColour (palette.primary,   hueShift, saturation, brightness);
    palette.secondary = adjustPaletteColour (palette.secondary, hueShift, saturation, brightness);
    palette.accent    = adjustPaletteColour (palette.accent,    hueShift, saturation, brightness);
    return palette;
}

} // namespace kst
