/*
 * Describes each plug-in parameter once as plain data and turns that list into the JUCE objects a
 * value tree is built from. getParameterSpecs assembles the list with small helpers that bring
 * floats, integers, switches and choices into one float-based record; createParameterLayout walks
 * it in order and casts each record back to its own kind. The functions at the end supply texts
 * for the choice parameters. A choice is stored as its position in such a list, so the order of
 * the texts is part of what the value means and has to match the code that reads it.
 */
#include "engine/parameters/ParameterLayout.h"

namespace kst
{

namespace
{
    juce::StringArray categoryTitles()
    {
        // The position is the value of visual_category, one less than the number in the text: the
        // default 4 is "5. 3D Reactive Meshes". The titles follow the blocks of names in
        // visualModeNames.
        return { "1. 2D Spectrum Analyzers", "2. 2D Oscilloscopes & Waves", "3. Stereo Goniometer & Meters",
                 "4. 2D Sacred Geometry", "5. 3D Reactive Meshes", "6. 3D FFT Waterfall Terrain",
                 "7. 3D Particle Swarms", "8. 3D Raymarched Tunnels & SDF",
                 "9. Plasma, Voronoi & Cyber Grids", "10. Custom GLSL & .OBJ 3D Loader" };
    }

    juce::StringArray mirrorModeNames()
    {
        return { "Off", "Horizontal Mirror", "Vertical Mirror", "Quad Mirror" };
    }

    ParameterSpec floatParam (const char* id, const char* name, float lo, float hi, float step, float def)
    {
        // Positional initialisation: the values must follow the field order of ParameterSpec. The
        // last pair of braces leaves choices empty, which only a choice parameter fills.
        return { id, name, ParameterSpec::Kind::Float, lo, hi, step, def, {} };
    }

    ParameterSpec intParam (const char* id, const char* name, int lo, int hi, int def)
    {
        // Whole numbers of this size are exact in a float, so the casts back to int in
        // createParameterLayout return the same bounds and default.
        return { id, name, ParameterSpec::Kind::Integer, (float) lo, (float) hi, 1.0f, (float) def, {} };
    }

    ParameterSpec switchParam (const char* id, const char* name, bool def)
    {
        return { id, name, ParameterSpec::Kind::Switch, 0.0f, 1.0f, 1.0f, def ? 1.0f : 0.0f, {} };
    }

    ParameterSpec choiceParam (const char* id, juce::String name, juce::StringArray choices, int def)
    {
        // Taken before choices is moved from in the next line, since a moved-from array need not
        // keep its size. Four texts give a range of 0 to 3; an empty list would give a top of -1.
        const auto top = (float) (choices.size() - 1);
        return { id, std::move (name), ParameterSpec::Kind::Choice, 0.0f, top, 1.0f, (float) def, std::move (choices) };
    }
}

std::vector<ParameterSpec> getParameterSpecs()
{
    // The ID is the key under which the value tree finds and saves a parameter, so changing one
    // cuts it off from saved states, whereas a name is display text. The numbers after the name
    // are minimum, maximum, step and default for floats, and minimum, maximum and default for
    // integers; a choice takes the index of its default. Two defaults belong together: visual_mode
    // 32 is the first name of the fifth block of eight, and visual_category 4 is the fifth title.
    std::vector<ParameterSpec> specs {
        floatParam ("master_gain",        "Master Input Gain (dB)",        -24.0f, 24.0f, 0.1f, 0.0f),
        floatParam ("master_reactivity",  "Master Audio Reactivity",        0.0f, 3.0f, 0.01f, 1.0f),
        floatParam ("smoothing",          "Envelope Smoothing",             0.0f, 0.99f, 0.005f, 0.75f),
        floatParam ("beat_sensitivity",   "Beat Trigger Sensitivity",       0.0f, 2.0f, 0.01f, 1.0f),
        floatParam ("av_sync_offset_ms",  "A/V Sync Latency Offset (ms)", -150.0f, 150.0f, 1.0f, 0.0f),
        floatParam ("anim_speed",         "Animation Speed",                0.0f, 4.0f, 0.01f, 1.0f),
        switchParam ("freeze_visuals",    "Freeze Visuals", false),
        switchParam ("blackout",          "Master Blackout", false),
        floatParam ("band_sub_gain",      "Sub Band Gain (20-60Hz)",        0.0f, 3.0f, 0.01f, 1.2f),
        floatParam ("band_bass_gain",     "Bass Band Gain (60-250Hz)",      0.0f, 3.0f, 0.01f, 1.1f),
        floatParam ("band_lowmid_gain",   "Low-Mid Gain (250-2kHz)",        0.0f, 3.0f, 0.01f, 1.0f),
        floatParam ("band_highmid_gain",  "High-Mid Gain (2k-6kHz)",        0.0f, 3.0f, 0.01f, 1.0f),
        floatParam ("band_air_gain",      "Air Band Gain (6k-20kHz)",       0.0f, 3.0f, 0.01f, 1.0f),
        choiceParam ("visual_category",   "Visual Category", categoryTitles(), 4),
        choiceParam ("visual_mode",       "Visual Mode", visualModeNames(), 32),
        floatParam ("visual_complexity",  "Visual Detail / Density",        0.1f, 1.0f, 0.01f, 0.7f),
        floatParam ("line_thickness",     "Line / Glow Thickness",          0.5f, 8.0f, 0.1f, 2.0f),
        floatParam ("fill_opacity",       "Surface Fill Opacity",           0.0f, 1.0f, 0.01f, 0.45f),
        intParam ("grid_rows",            "Grid Wall Rows", 1, 6, 1),
        intParam ("grid_cols",            "Grid Wall Columns", 1, 6, 1),
        floatParam ("grid_gap",           "Grid Tile Spacing (px)",         0.0f, 24.0f, 0.5f, 4.0f),
        switchParam ("grid_independent",  "Multi-Mode Tile Wall", true),
        intParam ("grid_mode_spread",     "Grid Mode Step Offset", 0, 15, 7),
        floatParam ("cam_yaw",            "3D Camera Yaw (deg)",         -180.0f, 180.0f, 0.1f, 25.0f),
        floatParam ("cam_pitch",          "3D Camera Pitch (deg)",        -89.0f, 89.0f, 0.1f, 18.0f),
        floatParam ("cam_roll",           "3D Camera Roll (deg)",        -180.0f, 180.0f, 0.1f, 0.0f),
        floatParam ("cam_distance",       "3D Camera Distance",             1.2f, 12.0f, 0.01f, 3.6f),
        floatParam ("cam_fov",            "3D Camera FOV (deg)",           30.0f, 120.0f, 0.5f, 65.0f),
        floatParam ("cam_kick_zoom_punch","3D Kick Zoom Punch",             0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("cam_shake",          "3D Bass Camera Shake",           0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("cam_auto_orbit",     "3D Auto-Orbit Speed",           -2.0f, 2.0f, 0.01f, 0.0f),
        floatParam ("cam_depth_fog",      "3D Depth Fog Density",           0.0f, 1.0f, 0.01f, 0.0f),
        switchParam ("mesh_wireframe",    "3D Wireframe Overlay", true),
        floatParam ("mesh_deform_amount", "3D Audio Vertex Deform",         0.0f, 2.0f, 0.01f, 0.0f),
        floatParam ("fx_bloom",           "FX Bloom / Glow",                0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("fx_glitch",          "FX Beat Glitch / Slice",         0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("fx_chromatic",       "FX Chromatic Aberration",        0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("fx_crt_scanlines",   "FX CRT Scanlines",               0.0f, 1.0f, 0.01f, 0.0f),
        intParam ("fx_kaleidoscope",      "FX Kaleidoscope Segments", 1, 12, 1),
        choiceParam ("fx_mirror_mode",    "FX Symmetry Mirror", mirrorModeNames(), 0),
        floatParam ("fx_pixelate",        "FX Retro Pixelate",              0.0f, 1.0f, 0.01f, 0.0f),
        floatParam ("fx_feedback_trail",  "FX Motion Trail Feedback",       0.0f, 0.95f, 0.01f, 0.0f),
        floatParam ("fx_vignette",        "FX Cinema Vignette",             0.0f, 1.0f, 0.01f, 0.0f),
        choiceParam ("palette_index",     "Color Palette", paletteNames(), 0),
        floatParam ("color_hue_shift",    "Color Hue Shift",                0.0f, 1.0f, 0.005f, 0.0f),
        floatParam ("color_saturation",   "Color Saturation",               0.0f, 2.0f, 0.01f, 1.15f),
        floatParam ("color_brightness",   "Color Brightness",               0.1f, 2.0f, 0.01f, 1.0f),
        floatParam ("color_pitch_to_hue", "Pitch-to-Color Modulation",      0.0f, 1.0f, 0.01f, 0.2f),
        floatParam ("color_bg_darkness",  "Background Contrast",            0.0f, 1.0f, 0.01f, 0.88f),
        switchParam ("overlay_enabled",   "Enable Text/Logo Overlay", false),
        floatParam ("overlay_text_scale", "Overlay Text Size",              0.3f, 3.0f, 0.01f, 1.0f),
        floatParam ("overlay_text_bounce","Text Beat Bounce",               0.0f, 1.0f, 0.01f, 0.4f),
        floatParam ("overlay_text_pos_y", "Text Position Y",                0.08f, 0.92f, 0.01f, 0.86f),
        choiceParam ("overlay_text_style","Text Style Mode", textStyleNames(), 0),
        floatParam ("overlay_logo_scale", "Logo Scale",                     0.1f, 2.5f, 0.01f, 1.0f),
        floatParam ("overlay_logo_opacity","Logo Opacity",                  0.0f, 1.0f, 0.01f, 0.85f),
        choiceParam ("overlay_logo_fx_mode","Logo Effect Mode", logoEffectNames(), 2),
        floatParam ("overlay_logo_fx_amount","Logo Effect Intensity",       0.0f, 1.0f, 0.01f, 0.65f),
        floatParam ("overlay_logo_pos_x", "Logo Position X",                0.05f, 0.95f, 0.01f, 0.86f),
        floatParam ("overlay_logo_pos_y", "Logo Position Y",                0.05f, 0.95f, 0.01f, 0.16f),
        floatParam ("overlay_logo_rotation","Logo Rotation (deg)",       -180.0f, 180.0f, 0.5f, 0.0f),
        switchParam ("overlay_show_emblem","Show Built-in Emblem Logo", false),
    };

    // The modulation matrix: four slots of source, target and depth, interleaved per slot.
    static const char* const modIDs[4][3] = {
        { "mod1_source", "mod1_target", "mod1_depth" }, { "mod2_source", "mod2_target", "mod2_depth" },
        { "mod3_source", "mod3_target", "mod3_depth" }, { "mod4_source", "mod4_target", "mod4_depth" },
    };

    // Adds three entries per slot, twelve in all, behind the fixed ones. Each slot starts with
    // "None" as source and target, index 0 in both lists, and a depth of 0.
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto prefix = "Mod " + juce::String (slot + 1);
        specs.push_back (choiceParam (modIDs[slot][0], prefix + " Source", modulationSourceNames(), 0));
        specs.push_back (choiceParam (modIDs[slot][1], prefix + " Target", modulationTargetNames(), 0));
        specs.push_back (floatParam (modIDs[slot][2], "", -1.0f, 1.0f, 0.01f, 0.0f));
        // floatParam accepts only a C string, so the composed name is set on the entry just added.
        // This line has to stay directly behind its push_back, as back() means the last entry.
        specs.back().name = prefix + " Depth";
    }

    return specs;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto& spec : getParameterSpecs())
    {
        const juce::ParameterID pid { spec.id, 1 };

        // There is no default case: a kind added to ParameterSpec without a case here would
        // produce no parameter, and looking up its ID would find nothing.
        switch (spec.kind)
        {
            case ParameterSpec::Kind::Float:
                // The step becomes the range's interval, so values snap to it: with a minimum of 0
                // and a step of 0.005, 0.752 turns into 0.75.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, spec.name, juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step), spec.defaultValue));
                break;
            case ParameterSpec::Kind::Integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    pid, spec.name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue));
                break;
            case ParameterSpec::Kind::Switch:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue > 0.5f));
                break;
            case ParameterSpec::Kind::Choice:
                // The range follows from the number of texts, so minimum, maximum and step of the
                // spec play no part here. JUCE scales the index to 0..1 for the host: with 12
                // sources index 6 is 6/11, so even appending a text shifts the host automation
                // recorded for that list.
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, spec.name, spec.choices, (int) spec.defaultValue));
                break;
        }
    }

    return layout;
}

juce::StringArray visualModeNames()
{
    // The array length is fixed: a surplus name does not compile, but a shortfall does and leaves
    // null pointers at the end. The names lie in blocks, one per category, in the order of
    // categoryTitles.
    static const char* const baseNames[numVisualModes] = {
        "Neon FFT Bars", "Mirrored Horizon Spectrum", "Radial Sunburst FFT", "Logarithmic Mastering Curve",
        "LED Matrix Analyzer", "Liquid Mountain Spectrum", "Dual-Channel Split FFT", "Harmonic Peak Pillars",
        "Classic Phosphor Scope", "Multi-Layer Ribbon Wave", "Circular Orbit Scope", "Dual L/R Phase Wave",
        "Neon Laser Waveform", "Harmonic Braided Wave", "Trigger-Locked Kick Scope", "Aurora Borealis Wave",
        "Vectorscope / Goniometer", "Lissajous Phase Cloud", "Mastering LUFS + Correlation", "Dual VU + Peak Ballistics",
        "Polar Stereo Field", "Frequency Balance Radar", "Transient Crest Meter", "Multi-Band Energy Rings",
        "Audio Flower of Life", "Metatron's Cube Pulse", "Fibonacci Spiral Galaxy", "Kaleidoscopic Mandala",
        "Polyhedral Star Polygon", "Hypnotic Cymatics Plate", "Harmonic Rose Curve", "Fractal Koch Snowflake",
        "3D Geodesic Bass Sphere", "3D Twisted Torus Knot", "3D Wireframe Icosahedron", "3D Morphing Hypercube",
        "3D Ferrofluid Spikes", "3D Gyroscope Rings", "3D Low-Poly Crystal", "3D Audio Helix DNA",
        "3D Synthwave Outrun Grid", "3D FFT Mountain Canyon", "3D Isometric Cityscape", "3D Ocean Wave Topography",
        "3D Wireframe Horizon", "3D Crater Bass Valley", "3D Neon Highway Tunnel", "3D Ribbon Waterfall",
        "3D Starfield Warp Drive", "3D Vortex Attractor", "3D Orbital Galaxy Swarm", "3D Fireflies Beat Cloud",
        "3D Gravitational Singularity", "3D Matrix Digital Rain", "3D Supernova Shockwave", "3D Fountain Emitters",
        "3D Infinite Fractal Tunnel", "3D Liquid Chrome Metaballs", "3D Menger Sponge Chamber", "3D Warp Wormhole",
        "3D Alien Bioluminescence", "3D Neon Cathedral", "3D Klein Bottle Morph", "3D Volumetric Ray Clouds",
        "Reactive Voronoi Cells", "Electric Plasma Storm", "Reaction-Diffusion Coral", "Hexagonal Cyber Hive",
        "Liquid Oil Interference", "Glitch Circuit Board", "Thermal Heat Map", "Synth Neon Topography",
        "Custom GLSL Shader Slot 1", "Custom GLSL Shader Slot 2", "Custom 3D .OBJ Deformer", "Custom 3D .OBJ Wireframe",
        "Custom ISF Generator", "Hybrid 3D Mesh + Shader", "Audio Displacement Map", "Studio Demo Showcase",
    };

    juce::StringArray names;
    // Counts from 1 for the text and subtracts 1 for the index. With eight modes per category,
    // category 5 and sub 1 read element 8 × 4 + 0 = 32 and give "5.1 3D Geodesic Bass Sphere"; the
    // last pair, 10 and 8, reads element 79.
    for (int category = 1; category <= numVisualCategories; ++category)
        for (int sub = 1; sub <= modesPerCategory; ++sub)
            names.add (juce::String (category) + "." + juce::String (sub) + " "
                       + baseNames[modesPerCategory * (category - 1) + (sub - 1)]);
    return names;
}

juce::StringArray paletteNames()
{
    // Runs in the same order as the table behind getPalette, so an index means the same palette in
    // both: 2 is Matrix Phosphor here and there. These texts are longer than the names in that
    // table, so the two cannot be matched as strings.
    return { "Cyberpunk Neon (Cyan / Magenta)", "Solar Flare (Gold / Crimson / Deep Violet)",
             "Matrix Phosphor (Emerald / Lime / Black)", "Arctic Aurora (Teal / Violet / Ice White)",
             "Synthwave Sunset (Orange / Hot Pink / Indigo)", "Monochrome Studio (Pure White / Slate)",
             "Acid Rave (UV Green / Electric Yellow / Blue)", "Deep Ocean Bioluminescence (Aqua / Cobalt / Coral)",
             "Infrared Thermal (Blue / Purple / Red / White)", "Rainbow Spectrum (Full HSV Audio Cycle)" };
}

juce::StringArray textStyleNames()
{
    return { "Neon Glow Shadow", "Bold Drop Shadow", "Glitch RGB Split", "Lower-Third Pill Box", "Karaoke Beat Pulse" };
}

juce::StringArray logoEffectNames()
{
    // The number in the text is one more than the value: the default 2 selects "3. Neon Halo &
    // Bass Aura".
    return { "1. Pulse & Kick Zoom", "2. 3D Spin & Gyro Tilt", "3. Neon Halo & Bass Aura",
             "4. Beat Glitch & RGB Split", "5. Pendulum Float & Sway", "6. Radial Beat Echo Stamp" };
}

juce::StringArray modulationSourceNames()
{
    // Each position equals the ModulationSource value of the same meaning, such as 6 for Rms and
    // 11 for LfoSaw, so an entry inserted in one place has to be inserted in the other at the same
    // position.
    return { "None", "Sub Envelope (20-60 Hz)", "Bass Envelope (60-250 Hz)", "Low-Mid Envelope (250-2k Hz)",
             "High-Mid Envelope (2k-6k Hz)", "Air Envelope (6k-20k Hz)", "Master RMS Loudness",
             "Kick / Beat Transient Trigger", "Stereo Width / Side Energy", "Spectral Centroid (Pitch)",
             "LFO 1 (Sine Tempo-Synced)", "LFO 2 (Saw Tempo-Synced)" };
}

juce::StringArray modulationTargetNames()
{
    // Positions match ModulationTarget, from 0 for None to 12 for AnimSpeed. numModulationTargets,
    // 13, has to grow with the list, since the target also indexes the modulation output array.
    return { "None", "3D Camera Distance (Zoom)", "3D Camera Yaw (Orbit)", "3D Camera Pitch", "3D Camera Roll",
             "3D Mesh Deformation", "FX Bloom Intensity", "FX Glitch Amount", "FX Chromatic Aberration",
             "FX Kaleidoscope Segments", "Color Hue Shift", "Visual Complexity", "Animation Speed" };
}

} // namespace kst
