#pragma once

#include "engine/parameters/ParameterLayout.h"

namespace kst
{

/** The ten categories of eight visual modes. A mode number 0..79 belongs to category mode / 8
    and draws look (sub-mode) mode % 8 of it. The names shown to the user come from the
    processor's visual mode choice list; these values only route the drawing.
    Plain constants and pure functions: safe on any thread.
*/
enum class VisualCategory
{
    SpectrumAnalyzers = 0,
    Oscilloscopes = 1,
    StereoMeters = 2,
    SacredGeometry = 3,
    ReactiveMeshes = 4,
    WaterfallTerrain = 5,
    ParticleSwarms = 6,
    RaymarchedTunnels = 7,
    PlasmaGrids = 8,
    CustomShaderAndModel = 9
};

// numVisualModes (80), modesPerCategory (8) and numVisualCategories (10) come from the
// parameter layout, whose visual_mode choice list they describe.

/** A negative mode becomes 0 ("Neon FFT Bars"), one above 79 becomes 79. */
constexpr int clampVisualMode (int mode) noexcept
{
    return mode < 0 ? 0 : (mode >= numVisualModes ? numVisualModes - 1 : mode);
}

/** Category of a mode; the mode is clamped to 0..79 first. */
constexpr VisualCategory getVisualCategory (int mode) noexcept
{
    return static_cast<VisualCategory> (clampVisualMode (mode) / modesPerCategory);
}

/** Look (sub-mode 0..7) of a mode; the mode is clamped to 0..79 first. */
constexpr int getVisualLook (int mode) noexcept
{
    return clampVisualMode (mode) % modesPerCategory;
}

/** True for the categories drawn by the canvas's own 2D renderers (0, 1, 2, 3 and 8); the others
    are drawn by the software 3D scene. */
constexpr bool isSoftware2DCategory (VisualCategory category) noexcept
{
    switch (category)
    {
        case VisualCategory::SpectrumAnalyzers:
        case VisualCategory::Oscilloscopes:
        case VisualCategory::StereoMeters:
        case VisualCategory::SacredGeometry:
        case VisualCategory::PlasmaGrids:
            return true;
        case VisualCategory::ReactiveMeshes:
        case VisualCategory::WaterfallTerrain:
        case VisualCategory::ParticleSwarms:
        case VisualCategory::RaymarchedTunnels:
        case VisualCategory::CustomShaderAndModel:
            break;
    }
    return false;
}

/** True for the modes the OpenGL pipeline draws: categories 7 (raymarched tunnels) and 9 (custom
    shader and model). */
constexpr bool isDrawnByOpenGLPipeline (int mode) noexcept
{
    const auto category = getVisualCategory (mode);
    return category == VisualCategory::RaymarchedTunnels || category == VisualCategory::CustomShaderAndModel;
}

} // namespace kst
