// Project files (.qvproj), bare parameter-state files and the neutral reset.
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/parameters/ParameterLayout.h"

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
        setParameterPlainValue (parameters, n.id, n.value);
}

bool KestruneProcessor::saveProject (const juce::File& file, const juce::String& name, int width, int height, int fps)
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

    // Write beside the target and move into place, so a failed save leaves the old file intact.
    juce::TemporaryFile temp (file);
    if (! root.writeTo (temp.getFile()) || ! temp.overwriteTargetFileWithTemporary())
        return false;

    currentProjectFile = file;
    return true;
}

bool KestruneProcessor::loadProject (const juce::File& file, juce::String* name, int* width, int* height, int* fps)
{
    if (! file.existsAsFile())
        return false;

    auto xml = juce::parseXML (file);
    if (xml == nullptr)
        return false;

    if (xml->hasTagName ("QuorvaneProject"))
    {
        if (name != nullptr)
            *name = xml->getStringAttribute ("name", file.getFileNameWithoutExtension());
        if (width != nullptr)
            *width = xml->getIntAttribute ("width", *width);
        if (height != nullptr)
            *height = xml->getIntAttribute ("height", *height);
        if (fps != nullptr)
            *fps = xml->getIntAttribute ("fps", *fps);

        if (auto* state = xml->getChildByName (parameters.state.getType()))
        {
            readTileOverrides (*state);
            parameters.replaceState (juce::ValueTree::fromXml (*state));
        }

        if (auto* assets = xml->getChildByName ("CustomAssets"))
        {
            overlayTitleText = assets->getStringAttribute ("overlayTitleText");
            logoFile = fileFromProjectPath (assets->getStringAttribute ("logoFile"));
            objFile = fileFromProjectPath (assets->getStringAttribute ("objFile"));
            fragFile = fileFromProjectPath (assets->getStringAttribute ("fragFile"));
        }

        loadTimelineFromProject (*xml);

        // A project that names no logo but has logo clips shows the first clip's image.
        if (logoFile == juce::File() && ! timeline.logoClips.empty())
            logoFile = fileFromProjectPath (timeline.logoClips.front().sourceFile);

        currentProjectFile = file;
        return true;
    }

    if (xml->hasTagName (parameters.state.getType()))
    {
        if (name != nullptr)
            *name = file.getFileNameWithoutExtension();

        readTileOverrides (*xml);
        const auto loaded = juce::ValueTree::fromXml (*xml);
        parameters.replaceState (loaded.createCopy());

        const auto mode = (int) getParameterPlainValue (parameters, "visual_mode");
        const auto rows = (int) getParameterPlainValue (parameters, "grid_rows");
        const auto cols = (int) getParameterPlainValue (parameters, "grid_cols");
        rebuildTimelineForBareState (juce::jlimit (0, numVisualModes - 1, mode),
                                     juce::jlimit (1, 6, rows), juce::jlimit (1, 6, cols));

        // The rebuild may have written parameters (scenes); the loaded values stand.
        parameters.replaceState (loaded.createCopy());

        currentProjectFile = file;
        return true;
    }

    return false;
}

} // namespace kst
