// The canvas's right-click menu: the active layer's transform presets, the override of the tile
// under the mouse and the frame-share output.

#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

namespace
{
    // Ids shared by the menu builder and the result handler. 0 stays unused because JUCE reports a
    // dismissed menu as 0. Modes and palettes each take a run of ids counted up from their first
    // item: mode 7 is 107, palette 3 is 204. The mode run must end before 200, since the handler
    // tests it ahead of the palette ids.
    enum MenuId
    {
        resetTile = 1,
        resetAllTiles = 2,
        toggleFrameShare = 3,
        layerFullScreen = 10,
        layerFitAspect = 11,
        layerCentre = 12,
        layerPipTopRight = 13,
        layerPipBottomRight = 14,
        layerPipBottomLeft = 15,
        firstModeItem = 100,   // 100 + mode
        globalPalette = 200,
        firstPaletteItem = 201 // 201 + palette
    };

    // Share of the view per axis. A corner preset centred at 0.8 spans 0.625 to 0.975, which
    // leaves a margin of 0.025 to the edge.
    constexpr float pipSize = 0.35f;

    // Indexed by category, so it needs an entry for each of the numVisualCategories, in the order
    // of the mode blocks.
    const char* const categoryTitles[] = {
        "1. 2D Spectrum Analyzers", "2. 2D Oscilloscopes & Waves", "3. Stereo Goniometer & Meters",
        "4. 2D Sacred Geometry", "5. 3D Reactive Meshes", "6. 3D FFT Waterfall Terrain",
        "7. 3D Particle Swarms", "8. 3D Raymarched Tunnels & SDF", "9. Plasma, Voronoi & Cyber Grids",
        "10. Custom GLSL & .OBJ 3D Loader"
    };
}

//==============================================================================
VisualizerCanvas::CanvasMenuContext VisualizerCanvas::makeCanvasMenuContext (juce::Point<int> position)
{
    // A snapshot taken at the click: the menu answers later, and the choice must go to the tile
    // and layer it was opened on.
    CanvasMenuContext context;
    context.tile = getTileIndexAt (position.x, position.y);
    context.tileOverride = processor.getTileOverride (context.tile);
    context.layer = getActiveLayerSelection (getLocalBounds().toFloat());
    return context;
}

juce::PopupMenu VisualizerCanvas::buildCanvasMenu (const CanvasMenuContext& context)
{
    juce::PopupMenu menu;
    const auto& ov = context.tileOverride;

    if (context.layer.kind != LayerKind::None)
    {
        menu.addSectionHeader ("Layer Transform (" + context.layer.label + ")");
        menu.addItem (layerFullScreen, "Reset Position & Size (100% Full Screen)");
        menu.addItem (layerFitAspect, "Fit to Source Aspect Ratio");
        menu.addItem (layerCentre, "Center Layer on Screen");
        menu.addItem (layerPipTopRight, "Picture-in-Picture: Top-Right (35%)");
        menu.addItem (layerPipBottomRight, "Picture-in-Picture: Bottom-Right (35%)");
        menu.addItem (layerPipBottomLeft, "Picture-in-Picture: Bottom-Left (35%)");
        menu.addSeparator();
    }

    // The limit keeps the divisor below at 1 or more. Tiles count row by row: with 4 columns, tile
    // 6 is shown as [2,3].
    const auto cols = juce::jlimit (1, 6, (int) param ("grid_cols"));
    menu.addSectionHeader ("Tile [" + juce::String (context.tile / cols + 1) + "," + juce::String (context.tile % cols + 1)
                           + "] Custom Override");

    const auto modeNames = KestruneProcessor::getVisualModeNames();
    for (int category = 0; category < numVisualCategories; ++category)
    {
        juce::PopupMenu sub;
        for (int look = 0; look < modesPerCategory; ++look)
        {
            // Modes are numbered in consecutive blocks of modesPerCategory. The tick also needs
            // ov.enabled, as a tile without an override still carries a mode number.
            const auto mode = category * modesPerCategory + look;
            sub.addItem (firstModeItem + mode, modeNames[mode], true, ov.enabled && ov.mode == mode);
        }
        menu.addSubMenu (categoryTitles[category], sub);
    }

    juce::PopupMenu palettes;
    // A negative palette stands for the global one, so exactly this item is ticked when no palette
    // override is set.
    palettes.addItem (globalPalette, "Use Global Palette", true, ov.palette < 0);
    const auto paletteNames = KestruneProcessor::getPaletteNames();
    for (int p = 0; p < numPalettes; ++p)
        palettes.addItem (firstPaletteItem + p, paletteNames[p], true, ov.palette == p);
    menu.addSubMenu ("Tile Color Palette Override", palettes);
    menu.addSeparator();

    menu.addItem (resetTile, "Reset This Tile to Auto Grid", ov.enabled);
    menu.addItem (resetAllTiles, "Reset All 36 Tiles to Auto Grid");
    menu.addSeparator();
    menu.addItem (toggleFrameShare, "Live VJ Shared-Memory Output Bridge", true, vjBridge.enabled);
    return menu;
}

void VisualizerCanvas::showCanvasRightClickMenu (const juce::MouseEvent& e)
{
    const auto context = makeCanvasMenuContext (e.getPosition());
    // The menu is asynchronous and the canvas may be deleted while it is open. The callback
    // therefore holds a pointer that turns null and its own copy of the context.
    juce::Component::SafePointer<VisualizerCanvas> safeThis (this);

    buildCanvasMenu (context).showMenuAsync (juce::PopupMenu::Options(), [safeThis, context] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleCanvasMenuResult (id, context);
    });
}

void VisualizerCanvas::handleCanvasMenuResult (int id, const CanvasMenuContext& context)
{
    // Most choices below reach into the processor, so a canvas detached while the menu was open
    // ignores the result.
    if (detachedFromProcessor)
        return;

    const auto& layer = context.layer;
    // Mode and palette are set together: a new mode keeps the palette from the snapshot, and a new
    // palette keeps the mode. Either choice switches the tile's override on.
    const auto& ov = context.tileOverride;

    if (id == resetTile)
        processor.setTileOverride (context.tile, false, 0, -1);
    else if (id == resetAllTiles)
        processor.clearTileOverrides();
    else if (id == toggleFrameShare)
        vjBridge.enabled = ! vjBridge.enabled;
    else if (id == layerFullScreen)
        applyLayerTransform (layer, 0.5f, 0.5f, 1.0f, 1.0f, true);
    else if (id == layerFitAspect)
    {
        const auto source = (float) layer.sourceWidth / (float) std::max (layer.sourceHeight, 1);
        const auto view = (float) getWidth() / (float) std::max (getHeight(), 1);
        // The longer side fills the view and the other shrinks: a 4:3 source in a 16:9 view gets
        // width 0.75 and height 1, a 2:1 source in a square view width 1 and height 0.5.
        const auto width = source > view ? 1.0f : source / view;
        const auto height = source > view ? view / source : 1.0f;
        applyLayerTransform (layer, layer.centreX, layer.centreY, width, height, true);
    }
    else if (id == layerCentre)
        applyLayerTransform (layer, 0.5f, 0.5f, layer.width, layer.height, true);
    else if (id == layerPipTopRight)
        applyLayerTransform (layer, 0.8f, 0.2f, pipSize, pipSize, true);
    else if (id == layerPipBottomRight)
        applyLayerTransform (layer, 0.8f, 0.8f, pipSize, pipSize, true);
    else if (id == layerPipBottomLeft)
        applyLayerTransform (layer, 0.2f, 0.8f, pipSize, pipSize, true);
    else if (id >= firstModeItem && id < firstModeItem + numVisualModes)
        processor.setTileOverride (context.tile, true, id - firstModeItem, ov.palette);
    else if (id == globalPalette)
        processor.setTileOverride (context.tile, true, ov.mode, -1);
    else if (id >= firstPaletteItem && id < firstPaletteItem + numPalettes)
        processor.setTileOverride (context.tile, true, ov.mode, id - firstPaletteItem);

    // Also reached for a dismissed menu, whose id matches no branch.
    repaint();
}

} // namespace kst
