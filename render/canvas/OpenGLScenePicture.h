#pragma once

#include "engine/parameters/ColourPalette.h"

#include <juce_graphics/juce_graphics.h>

namespace kst
{

/** The one scene picture of a live frame that the OpenGL pipeline draws instead of the CPU: the
    first scene picture of the frame, in the compositor's order, that is a single tile of a mode
    the pipeline draws (categories 7 and 9). The canvas finds it before the pipeline renders (on
    the GL render thread) and again while it composes the CPU frame; the frame leaves the tile's
    area for the pipeline's picture only when both agree, and draws the CPU picture otherwise.

    A plain value: any thread.
*/
struct OpenGLScenePicture
{
    int ordinal = 0;             // which scene picture of the frame, counted from 0 in drawing order
    juce::Rectangle<int> area;   // the tile, in the frame's pixels; it may reach outside the frame
    int mode = 0;                // the tile's visual mode
    ColourPalette palette;       // the tile's palette

    /** The same picture: the same place in the frame, the same tile, the same mode. */
    bool operator== (const OpenGLScenePicture& other) const noexcept
    {
        return ordinal == other.ordinal && area == other.area && mode == other.mode;
    }
    bool operator!= (const OpenGLScenePicture& other) const noexcept { return ! operator== (other); }
};

} // namespace kst
