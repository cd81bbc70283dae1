// The grid wall of visual modes and the HUD telemetry line of the live view.

#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

namespace
{
    constexpr float tileCornerRadius = 6.0f;
    const juce::Colour hoverOutline (0xFF00FFFF);
}

// Looks up the override of a tile for this frame. When the frame's inputs carry no table, the
// processor's current value is read; otherwise the table decides, and an index outside it gives a
// default TileOverride instead of reading past its end. f.inputs itself must not be null, as it is
// dereferenced without a test.
TileOverride VisualizerCanvas::frameTileOverride (int tile, const FrameValues& f) const
{
    if (f.inputs->tileOverrides == nullptr)
        return processor.getTileOverride (tile);

    return juce::isPositiveAndBelow (tile, numTileOverrides) ? (*f.inputs->tileOverrides)[(size_t) tile] : TileOverride {};
}

void VisualizerCanvas::drawModeGrid (juce::Graphics& g, juce::Rectangle<float> area, int rows, int cols,
                                     int baseMode, bool useOverrides, const FrameValues& f, Scene3D& sceneToDraw,
                                     int openGLTile)
{
    // There is a gap before the first tile and after the last, so n tiles share what n + 1 gaps
    // leave. For example, 4 columns in 1000 px with a gap of 8 are (1000 - 40) / 4 = 240 px wide,
    // and the second one starts at 8 + 248 = 256.
    const auto gap = f.gap;
    // A gap too wide for the area leaves empty tiles, never negative ones.
    const auto tileW = std::max (0.0f, (area.getWidth() - (float) (cols + 1) * gap) / (float) cols);
    const auto tileH = std::max (0.0f, (area.getHeight() - (float) (rows + 1) * gap) / (float) rows);
    const bool isWall = rows * cols > 1;

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols; ++c)
        {
            // Tiles are numbered row by row: with 3 columns, row 1 and column 2 give tile 5.
            // Overrides, the hover index and openGLTile all use this number.
            const int k = r * cols + c;
            const auto tileOverride = useOverrides ? frameTileOverride (k, f) : TileOverride {};

            // An enabled override wins over the independent spread, which wins over the base mode.
            // The double modulo keeps a spread mode in range when the sum is negative, because %
            // keeps the sign in C++: a sum of -3 ends as numVisualModes - 3.
            int mode = baseMode;
            if (tileOverride.enabled)
                mode = tileOverride.mode;
            else if (f.independent)
                mode = ((baseMode + k * f.spread) % numVisualModes + numVisualModes) % numVisualModes;

            // A negative palette in an enabled override means that the tile has its own mode but
            // keeps the frame's palette.
            const auto palette = (tileOverride.enabled && tileOverride.palette >= 0)
                                     ? getPalette (tileOverride.palette, f.hue, f.saturation, f.brightness)
                                     : f.palette;

            const juce::Rectangle<float> tile (area.getX() + gap + (float) c * (tileW + gap),
                                               area.getY() + gap + (float) r * (tileH + gap), tileW, tileH);
            if (tile.isEmpty())
                continue;

            // The saved state ends with the loop body, so the clip region of one tile does not
            // narrow that of the next.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (tile.toNearestInt());

            // A single tile gets no backdrop. This also keeps a tile left to OpenGL transparent,
            // since openGLPictureOf turns down a picture with more than one tile.
            if (useOverrides && isWall)
            {
                g.setColour (palette.background.brighter (0.05f).withAlpha (0.75f));
                g.fillRoundedRectangle (tile, tileCornerRadius);
            }

            // The OpenGL pipeline's picture shows through this tile: the frame leaves it transparent.
            if (k != openGLTile)
                dispatchMode (sceneToDraw, sceneToDraw.hasModel(), g, tile, mode, *f.analysis, f.camera, palette, f.animTime);

            const bool hovered = k == f.inputs->hoverTile;
            if (useOverrides && (isWall || hovered))
            {
                if (hovered)
                    g.setColour (hoverOutline);
                else
                    g.setColour (palette.primary.withAlpha (tileOverride.enabled ? 0.65f : 0.28f));

                const auto thickness = hovered ? 3.0f : (tileOverride.enabled ? 1.6f : 1.0f);
                g.drawRoundedRectangle (tile, tileCornerRadius, thickness);
            }
        }
    }
}

void VisualizerCanvas::drawHud (juce::Graphics& g, juce::Rectangle<float> bounds, const AudioAnalysisFrame& a,
                                const ColourPalette& palette, int mode, int rows, int cols)
{
    // A mode outside the name list shows a general title instead of indexing past the end.
    static const auto names = KestruneProcessor::getVisualModeNames(); // built once, not per frame
    juce::String text = juce::isPositiveAndBelow (mode, names.size()) ? names[mode] : juce::String ("Visual Mode");

    text << "  |  Grid: " << rows << "x" << cols
         << "  |  LUFS: " << juce::String (a.loudnessLufs, 1)
         << "  |  Sub: " << juce::String (a.sub, 2)
         << "  Bass: " << juce::String (a.bass, 2)
         << "  |  Corr: " << juce::String (a.correlation, 2)
         << "  |  " << (int) fpsAverage << " FPS";

    if (a.beatPulse > 0.4f)
        text << "  |  [BEAT]";

    // Rounding comes before the sign test, so 0.3 shows as "0ms" and 12.6 as "+13ms". A negative
    // number brings its own minus sign.
    const auto latency = juce::roundToInt (a.latencyMs);
    text << "  |  Sync: " << (latency > 0 ? "+" : "") << latency << "ms";

    if (glPipeline.hasCompileError())
        text << "  |  [GLSL ERR]";

    // The box keeps 12 px free at the left and right and stops at 850 px: a 500 px view gives 476,
    // a 1000 px view gives 850. The outer limits at 0 keep a tiny view from producing a negative
    // size.
    const auto x = bounds.getX(), y = bounds.getY(), bw = bounds.getWidth(), bh = bounds.getHeight();
    const juce::Rectangle<float> box (x + 12.0f, y + hudTop, std::max (0.0f, std::min (850.0f, bw - 24.0f)),
                                      std::min (hudHeight, std::max (0.0f, bh - 24.0f)));

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (box, 5.0f);

    g.setColour (palette.primary.brighter (0.3f));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float> (x + 20.0f, y + hudTop, std::max (0.0f, std::max (0.0f, bw - 24.0f) - 16.0f),
                                              box.getHeight()),
                juce::Justification::centredLeft, true);
}

} // namespace kst
