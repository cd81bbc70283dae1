#pragma once

namespace kst
{

/** One slot of the grid wall's tile overrides: when enabled, the tile shows its own visual
    mode and, unless palette is -1, its own palette.
*/
struct TileOverride
{
    bool enabled = false;
    int mode = 0;      // visual mode 0..79
    int palette = -1;  // palette 0..9, or -1 to follow `palette_index`
};

/** One slot per tile of the largest (6 x 6) wall. */
static constexpr int numTileOverrides = 36;

} // namespace kst
