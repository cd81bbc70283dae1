// The parameter layout as a host sees it: order, IDs, names, kinds, ranges, steps, defaults,
// and the choice lists behind the choice parameters.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"

namespace
{
// One row per parameter. The numbers are in the parameter's own units, not the 0 to 1 scale that
// hosts use.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    char kind; // f float, i integer, s switch, c choice
    // For a choice the minimum is 0 and the maximum is the last index, one less than the number of
    // entries: 80 visual modes give 0 to 79. A switch runs from 0 to 1. Both have a step of 1, and
    // the default of a choice is an index too.
    double minimum, maximum, step, defaultValue;
};

// The position in this table is the position the host sees, since row i is compared with parameter
// i. A parameter added in the middle moves those after it, and its row has to go to the same place
// here. The default mode 32 matches the default category 4: with eight modes to a category, 4 * 8
// = 32 is the first one of that category.
const ExpectedParameter expectedLayout[] = {
        { "master_gain", "Master Input Gain (dB)", 'f', -24, 24, 0.1, 0 },
        { "master_reactivity", "Master Audio Reactivity", 'f', 0, 3, 0.01, 1.0 },
        { "smoothing", "Envelope Smoothing", 'f', 0, 0.99, 0.005, 0.75 },
        { "beat_sensitivity", "Beat Trigger Sensitivity", 'f', 0, 2, 0.01, 1.0 },
        { "av_sync_offset_ms", "A/V Sync Latency Offset (ms)", 'f', -150, 150, 1, 0 },
        { "anim_speed", "Animation Speed", 'f', 0, 4, 0.01, 1.0 },
        { "freeze_visuals", "Freeze Visuals", 's', 0, 1, 1, 0 },
        { "blackout", "Master Blackout", 's', 0, 1, 1, 0 },
        { "band_sub_gain", "Sub Band Gain (20-60Hz)", 'f', 0, 3, 0.01, 1.2 },
        { "band_bass_gain", "Bass Band Gain (60-250Hz)", 'f', 0, 3, 0.01, 1.1 },
        { "band_lowmid_gain", "Low-Mid Gain (250-2kHz)", 'f', 0, 3, 0.01, 1.0 },
        { "band_highmid_gain", "High-Mid Gain (2k-6kHz)", 'f', 0, 3, 0.01, 1.0 },
        { "band_air_gain", "Air Band Gain (6k-20kHz)", 'f', 0, 3, 0.01, 1.0 },
        { "visual_category", "Visual Category", 'c', 0, 9, 1, 4 },
        { "visual_mode", "Visual Mode", 'c', 0, 79, 1, 32 },
        { "visual_complexity", "Visual Detail / Density", 'f', 0.1, 1, 0.01, 0.7 },
        { "line_thickness", "Line / Glow Thickness", 'f', 0.5, 8, 0.1, 2.0 },
        { "fill_opacity", "Surface Fill Opacity", 'f', 0, 1, 0.01, 0.45 },
        { "grid_rows", "Grid Wall Rows", 'i', 1, 6, 1, 1 },
        { "grid_cols", "Grid Wall Columns", 'i', 1, 6, 1, 1 },
        { "grid_gap", "Grid Tile Spacing (px)", 'f', 0, 24, 0.5, 4.0 },
        { "grid_independent", "Multi-Mode Tile Wall", 's', 0, 1, 1, 1 },
        { "grid_mode_spread", "Grid Mode Step Offset", 'i', 0, 15, 1, 7 },
        { "cam_yaw", "3D Camera Yaw (deg)", 'f', -180, 180, 0.1, 25 },
        { "cam_pitch", "3D Camera Pitch (deg)", 'f', -89, 89, 0.1, 18 },
        { "cam_roll", "3D Camera Roll (deg)", 'f', -180, 180, 0.1, 0 },
        { "cam_distance", "3D Camera Distance", 'f', 1.2, 12, 0.01, 3.6 },
        { "cam_fov", "3D Camera FOV (deg)", 'f', 30, 120, 0.5, 65 },
        { "cam_kick_zoom_punch", "3D Kick Zoom Punch", 'f', 0, 1, 0.01, 0 },
        { "cam_shake", "3D Bass Camera Shake", 'f', 0, 1, 0.01, 0 },
        { "cam_auto_orbit", "3D Auto-Orbit Speed", 'f', -2, 2, 0.01, 0 },
        { "cam_depth_fog", "3D Depth Fog Density", 'f', 0, 1, 0.01, 0 },
        { "mesh_wireframe", "3D Wireframe Overlay", 's', 0, 1, 1, 1 },
        { "mesh_deform_amount", "3D Audio Vertex Deform", 'f', 0, 2, 0.01, 0 },
        { "fx_bloom", "FX Bloom / Glow", 'f', 0, 1, 0.01, 0 },
        { "fx_glitch", "FX Beat Glitch / Slice", 'f', 0, 1, 0.01, 0 },
        { "fx_chromatic", "FX Chromatic Aberration", 'f', 0, 1, 0.01, 0 },
        { "fx_crt_scanlines", "FX CRT Scanlines", 'f', 0, 1, 0.01, 0 },
        { "fx_kaleidoscope", "FX Kaleidoscope Segments", 'i', 1, 12, 1, 1 },
        { "fx_mirror_mode", "FX Symmetry Mirror", 'c', 0, 3, 1, 0 },
        { "fx_pixelate", "FX Retro Pixelate", 'f', 0, 1, 0.01, 0 },
        { "fx_feedback_trail", "FX Motion Trail Feedback", 'f', 0, 0.95, 0.01, 0 },
        { "fx_vignette", "FX Cinema Vignette", 'f', 0, 1, 0.01, 0 },
        { "palette_index", "Color Palette", 'c', 0, 9, 1, 0 },
        { "color_hue_shift", "Color Hue Shift", 'f', 0, 1, 0.005, 0 },
        { "color_saturation", "Color Saturation", 'f', 0, 2, 0.01, 1.15 },
        { "color_brightness", "Color Brightness", 'f', 0.1, 2, 0.01, 1.0 },
        { "color_pitch_to_hue", "Pitch-to-Color Modulation", 'f', 0, 1, 0.01, 0.2 },
        { "color_bg_darkness", "Background Contrast", 'f', 0, 1, 0.01, 0.88 },
        { "overlay_enabled", "Enable Text/Logo Overlay", 's', 0, 1, 1, 0 },
        { "overlay_text_scale", "Overlay Text Size", 'f', 0.3, 3, 0.01, 1.0 },
        { "overlay_text_bounce", "Text Beat Bounce", 'f', 0, 1, 0.01, 0.4 },
        { "overlay_text_pos_y", "Text Position Y", 'f', 0.08, 0.92, 0.01, 0.86 },
        { "overlay_text_style", "Text Style Mode", 'c', 0, 4, 1, 0 },
        { "overlay_logo_scale", "Logo Scale", 'f', 0.1, 2.5, 0.01, 1.0 },
        { "overlay_logo_opacity", "Logo Opacity", 'f', 0, 1, 0.01, 0.85 },
        { "overlay_logo_fx_mode", "Logo Effect Mode", 'c', 0, 5, 1, 2 },
        { "overlay_logo_fx_amount", "Logo Effect Intensity", 'f', 0, 1, 0.01, 0.65 },
        { "overlay_logo_pos_x", "Logo Position X", 'f', 0.05, 0.95, 0.01, 0.86 },
        { "overlay_logo_pos_y", "Logo Position Y", 'f', 0.05, 0.95, 0.01, 0.16 },
        { "overlay_logo_rotation", "Logo Rotation (deg)", 'f', -180, 180, 0.5, 0 },
        { "overlay_show_emblem", "Show Built-in Emblem Logo", 's', 0, 1, 1, 0 },
        { "mod1_source", "Mod 1 Source", 'c', 0, 11, 1, 0 },
        { "mod1_target", "Mod 1 Target", 'c', 0, 12, 1, 0 },
        { "mod1_depth", "Mod 1 Depth", 'f', -1, 1, 0.01, 0 },
        { "mod2_source", "Mod 2 Source", 'c', 0, 11, 1, 0 },
        { "mod2_target", "Mod 2 Target", 'c', 0, 12, 1, 0 },
        { "mod2_depth", "Mod 2 Depth", 'f', -1, 1, 0.01, 0 },
        { "mod3_source", "Mod 3 Source", 'c', 0, 11, 1, 0 },
        { "mod3_target", "Mod 3 Target", 'c', 0, 12, 1, 0 },
        { "mod3_depth", "Mod 3 Depth", 'f', -1, 1, 0.01, 0 },
        { "mod4_source", "Mod 4 Source", 'c', 0, 11, 1, 0 },
        { "mod4_target", "Mod 4 Target", 'c', 0, 12, 1, 0 },
        { "mod4_depth", "Mod 4 Depth", 'f', -1, 1, 0.01, 0 },
};

// The index must be within the parameter list and the parameter there must have a range, because
// the cast result is used without a check. The reference is valid as long as the processor exists.
const juce::RangedAudioParameter& parameterAt (kst::KestruneProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}
} // namespace

TEST (ParameterLayout, MatchesTheTableInHostOrder)
{
    // A new processor for each test, so that a value changed by one test cannot pass for a default
    // in another.
    kst::KestruneProcessor processor;
    const auto& params = processor.getParameters();
    // Both counts are asserted before the loop, which relies on them to index the list and the
    // table up to 73. Adding or removing a parameter means changing these numbers together with
    // the table.
    ASSERT_EQ (params.size(), 74);
    ASSERT_EQ ((int) std::size (expectedLayout), 74);

    for (int i = 0; i < 74; ++i)
    {
        const auto& e = expectedLayout[i];
        SCOPED_TRACE (e.id);
        const auto& p = parameterAt (processor, i);

        EXPECT_EQ (p.getParameterID(), e.id);
        // 200 is the maximum length asked for, longer than any name in the table, so the name
        // comes back uncut.
        EXPECT_EQ (p.getName (200), e.name);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_TRUE (p.isAutomatable());

        const auto& range = p.getNormalisableRange();
        // Ranges are held as float and the table as double, so a step such as 0.1 differs slightly
        // between them. The tolerance of 1e-6 covers that and is still far below the smallest
        // step, 0.005.
        EXPECT_NEAR (range.start, e.minimum, 1e-6);
        EXPECT_NEAR (range.end, e.maximum, 1e-6);
        EXPECT_NEAR (range.interval, e.step, 1e-6);
        // A skew of 1 means a linear range, where half of the host's scale is the middle of the
        // real range.
        EXPECT_EQ (range.skew, 1.0f);
        // The default is kept on the 0 to 1 scale and has to be converted back first. For the
        // input gain, 0 dB in -24 to 24 is held as 24 / 48 = 0.5. The conversion there and back
        // loses a little precision, hence the wider tolerance.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), e.defaultValue, 1e-5);

        // Equal ranges do not prove an equal kind: a switch and a choice of two entries would both
        // run from 0 to 1 in steps of 1. The class is therefore checked too, and an unknown letter
        // in the table ends the test.
        switch (e.kind)
        {
            case 'f': EXPECT_NE (dynamic_cast<const juce::AudioParameterFloat*> (&p), nullptr); break;
            case 'i': EXPECT_NE (dynamic_cast<const juce::AudioParameterInt*> (&p), nullptr); break;
            case 's': EXPECT_NE (dynamic_cast<const juce::AudioParameterBool*> (&p), nullptr); break;
            case 'c': EXPECT_NE (dynamic_cast<const juce::AudioParameterChoice*> (&p), nullptr); break;
            default: FAIL();
        }

        // What the host reads back right after construction is the default.
        EXPECT_NEAR (*processor.parameters.getRawParameterValue (e.id), e.defaultValue, 1e-5);
    }
}

TEST (ParameterLayout, ChoiceListsAndModeNames)
{
    kst::KestruneProcessor processor;
    // Returns a copy of the list. The ID has to name a choice parameter, as the cast is followed
    // directly by the access.
    auto choices = [&] (const char* id) {
        return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id))->choices;
    };

    const auto modes = kst::KestruneProcessor::getVisualModeNames();
    ASSERT_EQ (modes.size(), 80);
    // The parameter and the static list must agree entry by entry, because a stored index is
    // turned into a name through either of them.
    EXPECT_EQ (choices ("visual_mode"), modes);

    // The two numbers in a name follow from the index with eight modes to a category: index / 8 +
    // 1, then index % 8 + 1. Index 25 gives 4 and 2, so "4.2"; index 63 gives 8 and 8; index 79,
    // the last, gives 10 and 8.
    const std::pair<int, const char*> modeNames[] = {
        { 0, "1.1 Neon FFT Bars" }, { 8, "2.1 Classic Phosphor Scope" }, { 25, "4.2 Metatron's Cube Pulse" },
        { 32, "5.1 3D Geodesic Bass Sphere" }, { 63, "8.8 3D Volumetric Ray Clouds" },
        { 72, "10.1 Custom GLSL Shader Slot 1" }, { 79, "10.8 Studio Demo Showcase" },
    };
    for (auto& [index, name] : modeNames)
        EXPECT_EQ (modes[index], name) << index;

    const auto categories = choices ("visual_category");
    ASSERT_EQ (categories.size(), 10);
    EXPECT_EQ (categories[0], "1. 2D Spectrum Analyzers");
    EXPECT_EQ (categories[4], "5. 3D Reactive Meshes");
    EXPECT_EQ (categories[9], "10. Custom GLSL & .OBJ 3D Loader");

    EXPECT_EQ (choices ("fx_mirror_mode"), juce::StringArray ({ "Off", "Horizontal Mirror", "Vertical Mirror", "Quad Mirror" }));
    EXPECT_EQ (choices ("palette_index"), kst::KestruneProcessor::getPaletteNames());
    EXPECT_EQ (choices ("overlay_text_style"), kst::KestruneProcessor::getTextStyleNames());
    EXPECT_EQ (choices ("overlay_logo_fx_mode"), kst::KestruneProcessor::getLogoEffectNames());

    // Each count is one more than the maximum in the layout table, such as 12 sources for 0 to 11.
    // The samples come from different modulation slots, as the four slots are separate parameters.
    const std::pair<const char*, int> counts[] = {
        { "palette_index", 10 }, { "overlay_text_style", 5 }, { "overlay_logo_fx_mode", 6 },
        { "mod1_source", 12 }, { "mod4_source", 12 }, { "mod2_target", 13 }, { "mod3_target", 13 },
    };
    for (auto& [id, count] : counts)
        EXPECT_EQ (choices (id).size(), count) << id;

    // Index 9, 11 and 12 are the last entries of their lists, so an entry inserted or removed
    // earlier would show here. Index 2 is the default logo effect.
    EXPECT_EQ (kst::KestruneProcessor::getPaletteNames()[9], "Rainbow Spectrum (Full HSV Audio Cycle)");
    EXPECT_EQ (kst::KestruneProcessor::getLogoEffectNames()[2], "3. Neon Halo & Bass Aura");
    EXPECT_EQ (kst::KestruneProcessor::getModulationSourceNames()[11], "LFO 2 (Saw Tempo-Synced)");
    EXPECT_EQ (kst::KestruneProcessor::getModulationTargetNames()[12], "Animation Speed");
}

TEST (ParameterLayout, NormalisedValuesAndRangeEnds)
{
    kst::KestruneProcessor processor;
    auto* mode = processor.parameters.getParameter ("visual_mode");
    // The divisor is the highest index, 79, and not the number of modes, so mode 32 is about
    // 0.405. Changing the number of modes would make the same normalised value point to a
    // different mode.
    EXPECT_NEAR (mode->convertTo0to1 (32.0f), 32.0f / 79.0f, 1e-6);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("palette_index")->convertTo0to1 (9.0f), 1.0f);

    auto* smoothing = processor.parameters.getParameter ("smoothing");
    // The argument is on the host's scale, so 1.0 asks for the end of the range, which here is
    // 0.99 and not 1. That end is 198 steps of 0.005 above 0, so snapping to a step leaves it in
    // place. The raw value is read straight afterwards, without a message loop in between.
    smoothing->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (*processor.parameters.getRawParameterValue ("smoothing"), 0.99f, 1e-6);

    auto* trail = processor.parameters.getParameter ("fx_feedback_trail");
    // The same for a range that ends at 0.95, which is 95 steps of 0.01.
    trail->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (*processor.parameters.getRawParameterValue ("fx_feedback_trail"), 0.95f, 1e-6);
}
