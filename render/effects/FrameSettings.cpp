/*
 * Combines plain parameter values with the frame's modulation outputs into the camera, post-effect
 * and palette values for drawing one frame. Each builder looks parameters up by ID, adds
 * modulation to those that take it, and clamps only after the addition. The overloads taking a
 * tree wrap it in a LiveParameterValues and forward, so the arithmetic exists once and both
 * sources follow the same rules. The modulation array has to be filled before any builder runs.
 */
#include "render/effects/FrameSettings.h"


namespace kst
{

namespace
{
    // The array parameter is really a pointer, so its length is not checked: callers must pass
    // numModulationTargets entries.
    float mod (const float modulation[numModulationTargets], ModulationTarget target) noexcept
    {
        return modulation[static_cast<int> (target)];
    }
}

CameraState buildCameraState (const ParameterValues& parameters, const float modulation[numModulationTargets])
{
    const auto get = [&] (const char* id) { return parameters.getPlain (id); };

    CameraState camera;
    // The three angles are neither wrapped nor clamped: cam_yaw 170 with modulation 0.5 gives 215.
    camera.yaw = get ("cam_yaw") + 90.0f * mod (modulation, ModulationTarget::CameraYaw);
    camera.pitch = get ("cam_pitch") + 45.0f * mod (modulation, ModulationTarget::CameraPitch);
    camera.roll = get ("cam_roll") + 90.0f * mod (modulation, ModulationTarget::CameraRoll);
    // Modulation is subtracted, so a positive output brings the camera nearer: 4 with modulation
    // 0.8 gives 2.4, while modulation 2 would give 0 and is held at 1.1.
    camera.distance = juce::jlimit (1.1f, 14.0f, get ("cam_distance") - 2.0f * mod (modulation, ModulationTarget::CameraDistance));
    camera.fov = get ("cam_fov");
    camera.kickZoomPunch = get ("cam_kick_zoom_punch");
    camera.shake = get ("cam_shake");
    camera.autoOrbit = get ("cam_auto_orbit");
    camera.depthFog = get ("cam_depth_fog");
    camera.wireframe = get ("mesh_wireframe") > 0.5f;
    camera.deform = juce::jlimit (0.0f, 3.0f, get ("mesh_deform_amount") + mod (modulation, ModulationTarget::MeshDeform));
    camera.lineThickness = get ("line_thickness");
    camera.fillOpacity = get ("fill_opacity");
    return camera;
}

PostFxSettings buildPostFxSettings (const ParameterValues& parameters, const float modulation[numModulationTargets])
{
    const auto get = [&] (const char* id) { return parameters.getPlain (id); };

    PostFxSettings fx;
    // Clamping the sum rather than the parameter lets modulation work in both directions: 0.7 +
    // 0.6 stops at 1, and 0.3 - 0.5 stops at 0.
    fx.bloom = juce::jlimit (0.0f, 1.0f, get ("fx_bloom") + mod (modulation, ModulationTarget::Bloom));
    fx.glitch = juce::jlimit (0.0f, 1.0f, get ("fx_glitch") + mod (modulation, ModulationTarget::Glitch));
    fx.chromatic = juce::jlimit (0.0f, 1.0f, get ("fx_chromatic") + mod (modulation, ModulationTarget::Chromatic));
    fx.crt = get ("fx_crt_scanlines");
    fx.kaleidoscope = static_cast<int> (get ("fx_kaleidoscope"));
    fx.mirrorMode = static_cast<int> (get ("fx_mirror_mode"));
    fx.pixelate = get ("fx_pixelate");
    fx.feedbackTrail = get ("fx_feedback_trail");
    fx.vignette = get ("fx_vignette");
    return fx;
}

ColourPalette buildFramePalette (const ParameterValues& parameters, const AudioAnalysisFrame& analysis,
                                 const float modulation[numModulationTargets])
{
    const auto get = [&] (const char* id) { return parameters.getPlain (id); };

    // The hue sum is handed to getPalette unwrapped, so it can lie outside 0..1.
    const auto hue = get ("color_pitch_to_hue") * analysis.spectralCentroid + get ("color_hue_shift")
                     + mod (modulation, ModulationTarget::HueShift);
    return getPalette (static_cast<int> (get ("palette_index")), hue,
                       get ("color_saturation"), get ("color_brightness"));
}

//==============================================================================
CameraState buildCameraState (const juce::AudioProcessorValueTreeState& parameters,
                              const float modulation[numModulationTargets])
{
    // The temporary lives until the call returns, and its type selects the ParameterValues
    // overload, so this does not call itself.
    return buildCameraState (LiveParameterValues (parameters), modulation);
}

PostFxSettings buildPostFxSettings (const juce::AudioProcessorValueTreeState& parameters,
                                    const float modulation[numModulationTargets])
{
    return buildPostFxSettings (LiveParameterValues (parameters), modulation);
}

ColourPalette buildFramePalette (const juce::AudioProcessorValueTreeState& parameters,
                                 const AudioAnalysisFrame& analysis,
                                 const float modulation[numModulationTargets])
{
    return buildFramePalette (LiveParameterValues (parameters), analysis, modulation);
}

} // namespace kst
