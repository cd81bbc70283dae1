// Factory presets as the processor's programs, and the ten palettes with their colour adjustment.
#include <gtest/gtest.h>
#include "engine/parameters/ColourPalette.h"
#include "engine/processor/KestruneProcessor.h"

namespace
{
/** Records every host-notifying parameter write, in order. */
struct ParameterWriteRecorder : juce::AudioProcessorListener
{
    // Registers with the processor for the recorder's whole lifetime, so a recorder must be
    // destroyed before the processor it watches. Writes made before it is constructed aren't in
    // its list.
    explicit ParameterWriteRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterWriteRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        // The index is a position in getParameters(). The string ID comes from
        // RangedAudioParameter, so each parameter that reports a change has to be of that type for
        // the cast to work.
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->getParameterID());
    }
    // Pure virtual in the listener interface, so it needs a body even though only parameter writes
    // matter here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::StringArray ids;
};

// Gives the value in the parameter's own units, not the 0 to 1 form that hosts use. The lookup
// returns null for an unknown ID, so the ID must be a registered one.
float raw (kst::KestruneProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
} // namespace

TEST (Presets, EachWritesExactlyItsTwelveParametersInFieldOrder)
{
    // name, category, then the twelve values (category, mode, palette, rows, cols, distance, orbit,
    // deform, bloom, glitch, chromatic, kaleidoscope)
    struct Row { const char* name; const char* category; float values[12]; };
    // Rows are in program order and hold the values in the order of writeOrder below, which pairs
    // them up by index. The mode numbers run on across categories in blocks of eight: mode 57
    // belongs to category 57 / 8 = 7.
    const Row table[] = {
        { "1. Cyber Geodesic Core (3D)",      "3D Mesh",      { 4, 32, 0, 1, 1, 3.4f, 0.45f, 0.85f, 0.6f, 0.12f, 0.3f, 1 } },
        { "2. Outrun Synthwave Horizon (3D)", "3D Terrain",   { 5, 40, 4, 1, 1, 4.2f, 0.15f, 0.9f, 0.65f, 0.05f, 0.2f, 1 } },
        { "3. Fractal Warp Tunnel (3D SDF)",  "3D Raymarch",  { 7, 56, 1, 1, 1, 3.0f, 0.6f, 0.8f, 0.7f, 0.2f, 0.4f, 1 } },
        { "4. Supernova Particle Swarm (3D)", "3D Particles", { 6, 48, 3, 1, 1, 3.8f, 0.5f, 0.75f, 0.55f, 0.08f, 0.25f, 1 } },
        { "5. Liquid Chrome Metaballs (3D)",  "3D Raymarch",  { 7, 57, 7, 1, 1, 3.2f, 0.3f, 0.95f, 0.5f, 0.05f, 0.35f, 1 } },
        { "6. Mastering Suite 2x2 Wall",      "Modular Grid", { 0, 0, 2, 2, 2, 3.6f, 0.25f, 0.6f, 0.35f, 0, 0.1f, 1 } },
        { "7. Live Stage 3x3 Modular Wall",   "Modular Grid", { 4, 33, 0, 3, 3, 4.0f, 0.4f, 0.8f, 0.5f, 0.18f, 0.3f, 1 } },
        { "8. Sacred Mandala Kaleidoscope",   "2D Geometry",  { 3, 24, 6, 1, 1, 3.5f, 0.3f, 0.7f, 0.65f, 0.1f, 0.25f, 6 } },
        { "9. Neon Laser Oscilloscope",       "2D Scope",     { 1, 12, 0, 1, 1, 3.5f, 0, 0.5f, 0.75f, 0.05f, 0.2f, 1 } },
        { "10. Stereo Goniometer & LUFS Pro", "Metering",     { 2, 16, 2, 1, 1, 3.5f, 0, 0.4f, 0.3f, 0, 0.05f, 1 } },
        { "11. Voronoi Cyber Hive",           "Plasma/Cells", { 8, 64, 8, 1, 1, 3.6f, 0.25f, 0.85f, 0.55f, 0.25f, 0.35f, 1 } },
        { "12. 6x6 Festival LED Matrix Wall", "Modular Grid", { 0, 4, 9, 6, 6, 3.8f, 0.5f, 0.75f, 0.45f, 0.15f, 0.25f, 1 } },
    };
    // The recorded IDs are compared with this list as a whole, so a missing, extra, repeated or
    // reordered write fails the test.
    const juce::StringArray writeOrder { "visual_category", "visual_mode", "palette_index", "grid_rows", "grid_cols",
                                         "cam_distance", "cam_auto_orbit", "mesh_deform_amount", "fx_bloom",
                                         "fx_glitch", "fx_chromatic", "fx_kaleidoscope" };

    kst::KestruneProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 12);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        const auto& preset = processor.presetManager.presets[(size_t) i];
        EXPECT_EQ (processor.getProgramName (i), table[i].name);
        EXPECT_EQ (preset.category, table[i].category);
        EXPECT_EQ (preset.visualCategory, preset.visualMode / 8);

        // Start from a state where every value differs, so each write is visible.
        processor.parameters.getParameter ("grid_mode_spread")->setValueNotifyingHost (0.0f);
        // Created after the write above, so that one isn't recorded, and anew for each program, so
        // the list starts empty.
        ParameterWriteRecorder recorder (processor);
        processor.setCurrentProgram (i);

        // Neighbouring presets share values, such as one grid row in both the first and the
        // second. Expecting the full list therefore also demands the writes that leave a value
        // unchanged.
        EXPECT_EQ (recorder.ids, writeOrder);
        EXPECT_EQ (processor.getCurrentProgram(), i);
        // Host-notifying writes carry normalised values, so 3.4 may come back with a small
        // rounding error; hence the tolerance.
        for (int v = 0; v < 12; ++v)
            EXPECT_NEAR (raw (processor, writeOrder[v].toRawUTF8()), table[i].values[v], 1e-4) << writeOrder[v];
    }
}

TEST (Presets, OutOfRangeProgramsChangeNothing)
{
    kst::KestruneProcessor processor;
    processor.setCurrentProgram (3);
    // Taken after program 3 is selected, so the comparison at the end covers the parameter state
    // as a whole and not just the writes a listener hears.
    const auto before = processor.parameters.copyState().toXmlString();

    // One below the first index, the first one past the last (there are 12 programs, 0 to 11), and
    // one far outside.
    for (int index : { -1, 12, 1000 })
    {
        // Catches a write that puts back the same value, which the state comparison at the end
        // can't show.
        ParameterWriteRecorder recorder (processor);
        processor.setCurrentProgram (index);
        EXPECT_TRUE (recorder.ids.isEmpty()) << index;
        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (processor.getProgramName (index), juce::String());
    }
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

TEST (Presets, GridPresetLeavesWallSettingsAndTilesAlone)
{
    kst::KestruneProcessor processor;
    processor.setTileOverride (3, true, 12, 4);
    // Preset indices start at zero, so 5 is the preset whose name begins with "6.", the 2x2 wall.
    processor.presetManager.applyPreset (5);

    EXPECT_EQ (raw (processor, "grid_rows"), 2.0f);
    EXPECT_EQ (raw (processor, "grid_cols"), 2.0f);
    EXPECT_EQ (raw (processor, "visual_mode"), 0.0f);
    EXPECT_EQ (raw (processor, "palette_index"), 2.0f);
    // Neither this parameter nor grid_independent is among the twelve a preset writes, and the
    // test doesn't set them itself, so applying the preset must leave them as they were.
    EXPECT_EQ (raw (processor, "grid_mode_spread"), 7.0f);
    EXPECT_EQ (raw (processor, "grid_independent"), 1.0f);
    EXPECT_TRUE (processor.getTileOverride (3).enabled);

    // Only the mandala preset has six segments; the other eleven rows of the table above hold 1.
    int kaleidoscopes = 0;
    for (auto& p : processor.presetManager.presets)
        kaleidoscopes += p.fxKaleidoscope == 6 ? 1 : 0;
    EXPECT_EQ (kaleidoscopes, 1);
    EXPECT_EQ (processor.presetManager.presets[8].camAutoOrbit, 0.0f);
    EXPECT_EQ (processor.presetManager.presets[9].camAutoOrbit, 0.0f);
}

TEST (Palettes, TheTenTables)
{
    // Colours are primary, secondary, accent and background, as RGB without alpha.
    struct Row { const char* name; juce::uint32 colours[4]; };
    const Row table[] = {
        { "Cyberpunk Neon",    { 0x00F5FF, 0xFF007F, 0xB537F2, 0x070812 } },
        { "Solar Flare",       { 0xFFB700, 0xFF2A00, 0x9000FF, 0x100508 } },
        { "Matrix Phosphor",   { 0x00FF66, 0x80FF00, 0x00B386, 0x040C06 } },
        { "Arctic Aurora",     { 0x00FFCC, 0x7B61FF, 0xE0F7FF, 0x060C17 } },
        { "Synthwave Sunset",  { 0xFF6B00, 0xFF0055, 0x4A00E0, 0x0B0418 } },
        { "Monochrome Studio", { 0xF0F4F8, 0x9FB3C8, 0x38BDF8, 0x090B0E } },
        { "Acid Rave",         { 0xADFF02, 0xFFEA00, 0x0066FF, 0x080904 } },
        { "Deep Ocean",        { 0x00D2FF, 0x3A7BD5, 0xFF5E62, 0x030914 } },
        { "Infrared Thermal",  { 0xFF0044, 0xFFCC00, 0x4400FF, 0x09030F } },
        { "Rainbow Spectrum",  { 0xFF3366, 0x33FFCC, 0xFFCC33, 0x08080C } },
    };

    // Through the HSB round trip each channel may move by one step, no more.
    auto near = [] (juce::Colour c, juce::uint32 rgb) {
        // juce::Colour reads the number as ARGB, so full alpha has to be added to the table's RGB
        // value.
        const auto e = juce::Colour (0xff000000u | rgb);
        // The channels are unsigned bytes, but subtraction promotes them to int, so 0 against 1
        // gives -1 and std::abs makes it 1 instead of wrapping to 255.
        return c.getAlpha() == 255 && std::abs (c.getRed() - e.getRed()) <= 1
               && std::abs (c.getGreen() - e.getGreen()) <= 1 && std::abs (c.getBlue() - e.getBlue()) <= 1;
    };

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        // No hue shift and factors of 1 are the neutral settings, so the table's colours should
        // come back.
        const auto p = kst::getPalette (i, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ (p.name, table[i].name);
        EXPECT_TRUE (near (p.primary, table[i].colours[0]));
        EXPECT_TRUE (near (p.secondary, table[i].colours[1]));
        EXPECT_TRUE (near (p.accent, table[i].colours[2]));
        // Compared exactly, unlike the other three: the background gets no rounding allowance.
        EXPECT_EQ (p.background.getARGB(), 0xff000000u | table[i].colours[3]);
    }

    // Indices are clamped.
    EXPECT_EQ (kst::getPalette (12, 0, 1, 1).name, "Rainbow Spectrum");
    // -3 becomes 0, just as 12 above becomes 9, the last palette.
    EXPECT_EQ (kst::getPalette (-3, 0, 1, 1).name, "Cyberpunk Neon");
}

TEST (Palettes, HueSaturationBrightnessAdjustment)
{
    const auto plain = kst::getPalette (0, 0.0f, 1.0f, 1.0f);

    // Cyan (hue just above 0.5) shifted by half a turn lands near red.
    const auto shifted = kst::getPalette (0, 0.5f, 1.0f, 1.0f);
    // Hue is a circle from 0 to 1 with red at both ends, so either end passes. 0x00F5FF has a hue
    // of about 0.507; adding 0.5 gives 1.007, which wraps to 0.007.
    const auto hue = shifted.primary.getHue();
    EXPECT_TRUE (hue < 0.02f || hue > 0.98f) << hue;

    // A whole turn leaves hues where they were.
    const auto full = kst::getPalette (0, 1.0f, 1.0f, 1.0f);
    // This hue is about 0.917, so a full turn goes past 1 and has to wrap back.
    EXPECT_NEAR (full.secondary.getHue(), plain.secondary.getHue(), 1e-3);

    // Zero saturation must leave pure greys, with all three channels equal.
    const auto grey = kst::getPalette (4, 0.0f, 0.0f, 1.0f);
    for (auto c : { grey.primary, grey.secondary, grey.accent })
        EXPECT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue());

    // Primary and secondary are already at full brightness, and the accent 0x4A00E0 is at 224 /
    // 255 = 0.88. Doubled, all three pass 1 and must stop there.
    const auto bright = kst::getPalette (4, 0.0f, 1.0f, 2.0f);
    for (auto c : { bright.primary, bright.secondary, bright.accent })
        EXPECT_FLOAT_EQ (c.getBrightness(), 1.0f);

    // The palette name tells which unadjusted background to compare with: shifted came from
    // palette 0, grey and bright from palette 4. None of the adjustments may touch it.
    for (auto p : { shifted, grey, bright })
        EXPECT_EQ (p.background, kst::getPalette (p.name == "Cyberpunk Neon" ? 0 : 4, 0, 1, 1).background);
}
