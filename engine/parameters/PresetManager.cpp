/*
 * Keeps a table of ready-made looks and turns one row into a run of parameter writes. The
 * constructor fills the table; applyPreset picks a row by position and sends its values to the
 * parameter tree, which is held by reference and so must outlive this object. The name and
 * category labels are not written to the tree.
 */
#include "engine/parameters/PresetManager.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree)
    : parameters (tree)
{
    // Fills the list only: no parameter is written, so a currentIndex of 0 at start does not mean
    // that the first row was applied.
    loadFactoryPresets();
}

void PresetManager::loadFactoryPresets()
{
    // Values fill VisualPreset by position, so reordering its fields means reordering these
    // columns. In each row cat equals mode / 8 in whole numbers: mode 57 gives 7, mode 12 gives 1.
    // The number of rows must match numFactoryPresets.
    presets = {
        //  name                                    category        cat mode pal rows cols dist  orbit  deform bloom glitch chrom kal
        { "1. Cyber Geodesic Core (3D)",        "3D Mesh",      4, 32, 0, 1, 1, 3.4f, 0.45f, 0.85f, 0.6f,  0.12f, 0.3f,  1 },
        { "2. Outrun Synthwave Horizon (3D)",   "3D Terrain",   5, 40, 4, 1, 1, 4.2f, 0.15f, 0.9f,  0.65f, 0.05f, 0.2f,  1 },
        { "3. Fractal Warp Tunnel (3D SDF)",    "3D Raymarch",  7, 56, 1, 1, 1, 3.0f, 0.6f,  0.8f,  0.7f,  0.2f,  0.4f,  1 },
        { "4. Supernova Particle Swarm (3D)",   "3D Particles", 6, 48, 3, 1, 1, 3.8f, 0.5f,  0.75f, 0.55f, 0.08f, 0.25f, 1 },
        { "5. Liquid Chrome Metaballs (3D)",    "3D Raymarch",  7, 57, 7, 1, 1, 3.2f, 0.3f,  0.95f, 0.5f,  0.05f, 0.35f, 1 },
        { "6. Mastering Suite 2x2 Wall",        "Modular Grid", 0, 0,  2, 2, 2, 3.6f, 0.25f, 0.6f,  0.35f, 0.0f,  0.1f,  1 },
        { "7. Live Stage 3x3 Modular Wall",     "Modular Grid", 4, 33, 0, 3, 3, 4.0f, 0.4f,  0.8f,  0.5f,  0.18f, 0.3f,  1 },
        { "8. Sacred Mandala Kaleidoscope",     "2D Geometry",  3, 24, 6, 1, 1, 3.5f, 0.3f,  0.7f,  0.65f, 0.1f,  0.25f, 6 },
        { "9. Neon Laser Oscilloscope",         "2D Scope",     1, 12, 0, 1, 1, 3.5f, 0.0f,  0.5f,  0.75f, 0.05f, 0.2f,  1 },
        { "10. Stereo Goniometer & LUFS Pro",   "Metering",     2, 16, 2, 1, 1, 3.5f, 0.0f,  0.4f,  0.3f,  0.0f,  0.05f, 1 },
        { "11. Voronoi Cyber Hive",             "Plasma/Cells", 8, 64, 8, 1, 1, 3.6f, 0.25f, 0.85f, 0.55f, 0.25f, 0.35f, 1 },
        { "12. 6x6 Festival LED Matrix Wall",   "Modular Grid", 0, 4,  9, 6, 6, 3.8f, 0.5f,  0.75f, 0.45f, 0.15f, 0.25f, 1 },
    };
}

void PresetManager::applyPreset (int index)
{
    // Positions start at 0 while the names count from 1: index 7 is preset 8, and 12 is already
    // outside. A refused index leaves currentIndex as it was.
    if (index < 0 || index >= (int) presets.size())
        return;

    currentIndex = index;
    // A reference into the vector, so presets must not be reloaded until the last write is done.
    const auto& p = presets[(size_t) index];

    // Field order is write order: hosts that record automation see the same sequence every time.
    setParameterPlainValueAsSystem (parameters, "visual_category",    (float) p.visualCategory);
    setParameterPlainValueAsSystem (parameters, "visual_mode",        (float) p.visualMode);
    setParameterPlainValueAsSystem (parameters, "palette_index",      (float) p.paletteIndex);
    setParameterPlainValueAsSystem (parameters, "grid_rows",          (float) p.gridRows);
    setParameterPlainValueAsSystem (parameters, "grid_cols",          (float) p.gridCols);
    setParameterPlainValueAsSystem (parameters, "cam_distance",       p.camDistance);
    setParameterPlainValueAsSystem (parameters, "cam_auto_orbit",     p.camAutoOrbit);
    setParameterPlainValueAsSystem (parameters, "mesh_deform_amount", p.meshDeformAmount);
    setParameterPlainValueAsSystem (parameters, "fx_bloom",           p.fxBloom);
    setParameterPlainValueAsSystem (parameters, "fx_glitch",          p.fxGlitch);
    setParameterPlainValueAsSystem (parameters, "fx_chromatic",       p.fxChromatic);
    setParameterPlainValueAsSystem (parameters, "fx_kaleidoscope",    (float) p.fxKaleidoscope);
}

} // namespace kst
