#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kst::overlay
{

/** The colour with its alpha replaced; the alpha is clamped to 0..1, since it is often a product
    of analysis levels and opacities that can pass 1. */
inline juce::Colour alpha (juce::Colour c, float a)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, a));
}

} // namespace kst::overlay
