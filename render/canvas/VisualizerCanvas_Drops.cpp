// Drag and drop onto the canvas: visual modes from the effects pool ("KST_MODE:" payloads) and
// files from the desktop (logos, media, 3D models, shaders).

#include "render/canvas/VisualizerCanvas.h"

#include "engine/media/MediaTools.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/models/ModelAssetLoader.h"

namespace kst
{

namespace
{
    // Turns drops on the canvas into changes to the processor's parameters, tile overrides and
    // timeline. A dragged mode travels as prefixed text: the prefix decides whether the drag is
    // accepted, the number is parsed on drop, and the result goes to one grid tile or to the whole
    // scene. Desktop files are sorted by type and handed to the matching loader one by one. During
    // a mode drag, hoverTile holds the tile under the pointer, and -1 means none.
    const juce::String modePayloadPrefix ("KST_MODE:");

    constexpr int modelDeformerMode = 74; // "Custom 3D .OBJ Deformer"
    constexpr double droppedSceneSeconds = 4.0;

    // Compares the end of the path, ignoring case, so "photo.PNG" matches ".png". Entries need
    // their leading dot, or a name such as "mypng" would match too.
    bool hasExtension (const juce::String& path, std::initializer_list<const char*> extensions)
    {
        for (const auto* extension : extensions)
            if (path.endsWithIgnoreCase (extension))
                return true;
        return false;
    }
}

//==============================================================================
std::optional<int> VisualizerCanvas::parseModeDragPayload (const juce::String& description)
{
    if (! description.startsWith (modePayloadPrefix))
        return std::nullopt;

    // Parsed as 64 bits so that a huge number is clamped instead of wrapping when cast to int:
    // 5000000000 gives the last mode, -5 gives 0. Text without digits also reads as 0, so a
    // payload with the prefix always yields a valid mode.
    const auto number = description.fromFirstOccurrenceOf (modePayloadPrefix, false, false).getLargeIntValue();
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) (numVisualModes - 1), number);
}

bool VisualizerCanvas::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (modePayloadPrefix);
}

void VisualizerCanvas::itemDragEnter (const SourceDetails& details)
{
    hoverTile = getTileIndexAt (details.localPosition.x, details.localPosition.y);
    repaint();
}

void VisualizerCanvas::itemDragMove (const SourceDetails& details)
{
    // Move events arrive far more often than the tile changes, so repaint only on a change.
    const auto tile = getTileIndexAt (details.localPosition.x, details.localPosition.y);
    if (tile != hoverTile)
    {
        hoverTile = tile;
        repaint();
    }
}

void VisualizerCanvas::itemDragExit (const SourceDetails&)
{
    hoverTile = -1;
    repaint();
}

void VisualizerCanvas::itemDropped (const SourceDetails& details)
{
    hoverTile = -1;

    if (const auto mode = parseModeDragPayload (details.description.toString()))
        dropModeAt (*mode, details.localPosition);

    repaint();
}

void VisualizerCanvas::dropModeAt (int mode, juce::Point<int> position)
{
    // The mode indexes the name list further down, so it must be in range whoever calls this.
    mode = clampVisualMode (mode);
    const auto rows = juce::jlimit (1, 6, (int) param ("grid_rows"));
    const auto cols = juce::jlimit (1, 6, (int) param ("grid_cols"));

    // With more than one tile, only the tile under the drop changes. Its palette is read back and
    // passed on, since setting the override would otherwise replace it, and the timeline stays
    // untouched.
    if (rows > 1 || cols > 1)
    {
        const auto tile = getTileIndexAt (position.x, position.y);
        processor.setTileOverride (tile, true, mode, processor.getTileOverride (tile).palette);
        return;
    }

    auto& timeline = processor.timeline;
    const auto name = KestruneProcessor::getVisualModeNames()[mode];
    // Read once, so the clip search and a newly added clip use the same time even if playback
    // moves on.
    const auto playhead = timeline.playheadSeconds.load();

    setParameterPlainValue (processor.parameters, "visual_mode", (float) mode);
    processor.setTileOverride (0, false, 0, -1);

    const auto activeClip = timeline.findActiveSceneClip (playhead, -1);
    // A scene clip under the playhead is changed in place; otherwise a new one is added there, so
    // a drop at 10 s gives a clip from 10 to 14 s.
    if (activeClip >= 0)
        timeline.setSceneClipVisualMode (activeClip, mode, name);
    else
        timeline.addSceneClip (name, playhead, droppedSceneSeconds, -1, mode,
                               timeline.findFirstTrackOfType (TrackType::Scene), 1, 1);
}

//==============================================================================
bool VisualizerCanvas::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One supported file is enough to accept the whole drag; filesDropped skips the rest. A new
    // file type must be listed here as well as handled there.
    for (const auto& path : files)
        if (hasExtension (path, { ".png", ".jpg", ".jpeg", ".webp", ".bmp", ".gif", ".obj", ".glb", ".gltf", ".fbx",
                                  ".frag", ".glsl", ".mp4", ".mov", ".webm", ".avi", ".mkv", ".m4v" }))
            return true;
    return false;
}

void VisualizerCanvas::filesDropped (const juce::StringArray& files, int, int)
{
    auto& timeline = processor.timeline;
    const auto selected = timeline.selectedTrack;
    // The index check must come first, as it guards the access to tracks.
    const bool logoTarget = timeline.isValidTrackIndex (selected)
                         && timeline.tracks[(size_t) selected].type == TrackType::Logo;

    for (const auto& path : files)
    {
        const juce::File file (path);

        // Tested before the general media branch so that an image becomes the logo while a Logo
        // track is selected. A logo that fails to load is skipped, not imported as media.
        if (logoTarget && hasExtension (path, { ".png", ".jpg", ".jpeg" }))
        {
            if (overlays.loadLogo (file))
            {
                processor.logoFile = file;
                lastSyncedLogo = file.getFullPathName(); // already shown: no reload on the next tick
            }
            continue;
        }

        if (MediaTools::isVisualMediaFile (file))
        {
            timeline.importMediaFile (file, timeline.playheadSeconds.load(), -1);
            continue;
        }

        if (ModelAssetLoader::isSupportedModelFile (file))
        {
            // State changes only after a successful load, so a bad file leaves the previous model
            // and mode in place.
            if (scene.loadModel (file))
            {
                processor.objFile = file;
                lastSyncedModel = file.getFullPathName();
                setParameterPlainValue (processor.parameters, "visual_mode", (float) modelDeformerMode);
            }
            continue;
        }

        // The extension is checked first, so other leftover files never reach the shader loader.
        // If one drop holds both a model and a shader, the last to load sets the visual mode.
        if (file.hasFileExtension (".frag;.glsl") && shaderSource.loadCustomShader (file))
        {
            processor.fragFile = file;
            lastSyncedShader = file.getFullPathName();
            shaderDirty = true;
            setParameterPlainValue (processor.parameters, "visual_mode", 72.0f);
        }
    }

    repaint();
}

} // namespace kst
