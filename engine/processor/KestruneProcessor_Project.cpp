// Project files (.qvproj), bare parameter-state files and the neutral reset.
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/ParameterStateGuard.h"
#include "engine/platform/FileReplacement.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/OutsideXml.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace kst
{

namespace
{
    /** A path read from a project becomes a file only when it is absolute on this platform; a
        relative (or foreign, e.g. Windows) path would otherwise resolve against the working folder.
    */
    juce::File fileFromProjectPath (const juce::String& path)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return {};
        return juce::File (path);
    }
}

void KestruneProcessor::resetToNeutral()
{
    struct Neutral { const char* id; float value; };
    static const Neutral neutral[] = {
        { "master_gain", 0.0f }, { "master_reactivity", 1.0f }, { "smoothing", 0.75f }, { "beat_sensitivity", 1.0f },
        { "av_sync_offset_ms", 0.0f }, { "anim_speed", 1.0f }, { "freeze_visuals", 0.0f }, { "blackout", 0.0f },
        { "band_sub_gain", 1.0f }, { "band_bass_gain", 1.0f }, { "band_lowmid_gain", 1.0f },
        { "band_highmid_gain", 1.0f }, { "band_air_gain", 1.0f },
        { "cam_kick_zoom_punch", 0.0f }, { "cam_shake", 0.0f }, { "cam_auto_orbit", 0.0f }, { "cam_depth_fog", 0.0f },
        { "mesh_deform_amount", 0.0f },
        { "fx_bloom", 0.0f }, { "fx_glitch", 0.0f }, { "fx_chromatic", 0.0f }, { "fx_crt_scanlines", 0.0f },
        { "fx_kaleidoscope", 1.0f }, { "fx_mirror_mode", 0.0f },
        { "fx_pixelate", 0.0f }, { "fx_feedback_trail", 0.0f }, { "fx_vignette", 0.0f },
        { "overlay_enabled", 0.0f }, { "overlay_show_emblem", 0.0f },
        { "mod1_source", 0.0f }, { "mod1_target", 0.0f }, { "mod1_depth", 0.0f },
        { "mod2_source", 0.0f }, { "mod2_target", 0.0f }, { "mod2_depth", 0.0f },
        { "mod3_source", 0.0f }, { "mod3_target", 0.0f }, { "mod3_depth", 0.0f },
        { "mod4_source", 0.0f }, { "mod4_target", 0.0f }, { "mod4_depth", 0.0f },
    };
    static_assert (std::size (neutral) == 41, "the neutral reset sets exactly 41 parameters");

    for (const auto& n : neutral)
        setParameterPlainValueAsSystem (parameters, n.id, n.value);
}

juce::Result KestruneProcessor::saveProjectCopy (const juce::File& file, const juce::String& name, int width, int height, int fps)
{
    juce::XmlElement root ("QuorvaneProject");
    root.setAttribute ("version", "1.0");
    root.setAttribute ("name", name);
    root.setAttribute ("width", width);
    root.setAttribute ("height", height);
    root.setAttribute ("fps", fps);

    {
        const auto state = parameters.copyState();
        if (auto stateXml = state.createXml())
        {
            const juce::ScopedLock sl (tileOverrideLock);
            writeTileOverrides (*stateXml);
            root.addChildElement (stateXml.release());
        }
    }

    auto* assets = root.createNewChildElement ("CustomAssets");
    assets->setAttribute ("overlayTitleText", overlayTitleText);
    assets->setAttribute ("logoFile", logoFile.getFullPathName());
    assets->setAttribute ("objFile", objFile.getFullPathName());
    assets->setAttribute ("fragFile", fragFile.getFullPathName());

    addTimelineToProject (root);

    // Written beside the target and renamed onto it: a save that fails, or a program killed
    // half-way, leaves the old file as it was, and the hidden temporary it may leave is no
    // project to the open chooser; the next save into the folder removes it.
    return FileReplacement::write (file, [&root] (juce::OutputStream& out) { root.writeTo (out); });
}

juce::Result KestruneProcessor::saveProject (const juce::File& file, const juce::String& name, int width, int height, int fps)
{
    if (auto written = saveProjectCopy (file, name, width, height, fps); written.failed())
        return written;

    currentProjectFile = file;
    lastProjectFolder = file.getParentDirectory();
    markProjectSaved();
    return juce::Result::ok();
}

bool KestruneProcessor::loadProject (const juce::File& file, juce::String* name, int* width, int* height, int* fps)
{
    // The whole file is read and checked before anything changes: a refused file (not a
    // regular file, too large, not well-formed, nested too deep) leaves the production intact.
    auto xml = OutsideXml::parseFile (file, maxProjectFileBytes);

    if (xml == nullptr)
        return false;

    const bool isProject = xml->hasTagName ("QuorvaneProject");

    if (! isProject && ! xml->hasTagName (parameters.state.getType()))
        return false;

    // What a file holds is the production as it was saved, not a change of the user's.
    const ScopedSystemParameterWrite loading;

    // Nothing may escape to the caller (the editor, a host): a failure half-way (memory, a
    // decoder) puts the parameters and asset paths back as they were. The timeline swaps its
    // content in only once it has read all of it.
    const auto previousState = parameters.copyState();
    std::array<TileOverride, numTileOverrides> previousOverrides;
    {
        const juce::ScopedLock sl (tileOverrideLock);
        std::copy (std::begin (tileOverrides), std::end (tileOverrides), previousOverrides.begin());
    }
    const auto previousAssets = std::make_tuple (overlayTitleText, logoFile, objFile, fragFile);

    try
    {
        if (isProject)
            applyProject (*xml, file, name, width, height, fps);
        else
            applyBareState (*xml, file, name);

        currentProjectFile = file;
        lastProjectFolder = file.getParentDirectory();
        markProjectSaved();
        return true;
    }
    catch (...)
    {
        {
            const juce::ScopedLock sl (tileOverrideLock);
            std::copy (previousOverrides.begin(), previousOverrides.end(), std::begin (tileOverrides));
        }

        parameters.replaceState (previousState);
        std::tie (overlayTitleText, logoFile, objFile, fragFile) = previousAssets;
        return false;
    }
}

void KestruneProcessor::applyProject (juce::XmlElement& xml, const juce::File& file,
                                      juce::String* name, int* width, int* height, int* fps)
{
    // A picture size or rate out of reason keeps the caller's value.
    auto readDimension = [&xml] (const char* attribute, int* dest, int minValue, int maxValue)
    {
        if (dest != nullptr)
        {
            const auto value = OutsideNumbers::intAttribute (xml, attribute, *dest);
            *dest = value >= minValue && value <= maxValue ? value : *dest; // no subtraction: INT_MIN is a value here
        }
    };

    if (name != nullptr)
        *name = xml.getStringAttribute ("name", file.getFileNameWithoutExtension());

    readDimension ("width", width, 1, maxProjectPictureSide);
    readDimension ("height", height, 1, maxProjectPictureSide);
    readDimension ("fps", fps, 1, maxProjectFps);

    if (auto* state = xml.getChildByName (parameters.state.getType()))
    {
        readTileOverrides (*state);
        guardParameterState (parameters, *state);
        parameters.replaceState (juce::ValueTree::fromXml (*state));
    }

    if (auto* assets = xml.getChildByName ("CustomAssets"))
    {
        overlayTitleText = assets->getStringAttribute ("overlayTitleText");
        logoFile = fileFromProjectPath (assets->getStringAttribute ("logoFile"));
        objFile = fileFromProjectPath (assets->getStringAttribute ("objFile"));
        fragFile = fileFromProjectPath (assets->getStringAttribute ("fragFile"));
    }

    loadTimelineFromProject (xml);

    // A project that names no logo but has logo clips shows the first clip's image.
    if (logoFile == juce::File() && ! timeline.logoClips.empty())
        logoFile = fileFromProjectPath (timeline.logoClips.front().sourceFile);
}

void KestruneProcessor::applyBareState (juce::XmlElement& xml, const juce::File& file, juce::String* name)
{
    if (name != nullptr)
        *name = file.getFileNameWithoutExtension();

    readTileOverrides (xml);
    guardParameterState (parameters, xml);
    const auto loaded = juce::ValueTree::fromXml (xml);
    parameters.replaceState (loaded.createCopy());

    const auto mode = (int) getParameterPlainValue (parameters, "visual_mode");
    const auto rows = (int) getParameterPlainValue (parameters, "grid_rows");
    const auto cols = (int) getParameterPlainValue (parameters, "grid_cols");
    rebuildTimelineForBareState (juce::jlimit (0, numVisualModes - 1, mode),
                                 juce::jlimit (1, 6, rows), juce::jlimit (1, 6, cols));

    // The rebuild may have written parameters (scenes); the loaded values stand.
    parameters.replaceState (loaded.createCopy());
}

} // namespace kst
