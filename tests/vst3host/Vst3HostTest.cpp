// Loads the built VST3 bundle through JUCE's VST3 hosting code, as a DAW would, and checks what
// the host sees: the class information, parameters, programs, processing and saved state.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Each test scans the built bundle afresh through the fixture, creates one or two instances from
// the description it found and checks them as a host would see them. This table is the shared
// reference: its position in the list is the parameter index, so the tests address parameters as
// params[14] for visual_mode or params[73] for mod4_depth. Inserting or reordering an entry shifts
// those numbers, and the literal indices and counts of 74 in the tests must move with it.
const juce::StringArray expectedParameterIDs {
    "master_gain", "master_reactivity", "smoothing", "beat_sensitivity", "av_sync_offset_ms", "anim_speed",
    "freeze_visuals", "blackout", "band_sub_gain", "band_bass_gain", "band_lowmid_gain", "band_highmid_gain",
    "band_air_gain", "visual_category", "visual_mode", "visual_complexity", "line_thickness", "fill_opacity",
    "grid_rows", "grid_cols", "grid_gap", "grid_independent", "grid_mode_spread", "cam_yaw", "cam_pitch",
    "cam_roll", "cam_distance", "cam_fov", "cam_kick_zoom_punch", "cam_shake", "cam_auto_orbit",
    "cam_depth_fog", "mesh_wireframe", "mesh_deform_amount", "fx_bloom", "fx_glitch", "fx_chromatic",
    "fx_crt_scanlines", "fx_kaleidoscope", "fx_mirror_mode", "fx_pixelate", "fx_feedback_trail", "fx_vignette",
    "palette_index", "color_hue_shift", "color_saturation", "color_brightness", "color_pitch_to_hue",
    "color_bg_darkness", "overlay_enabled", "overlay_text_scale", "overlay_text_bounce", "overlay_text_pos_y",
    "overlay_text_style", "overlay_logo_scale", "overlay_logo_opacity", "overlay_logo_fx_mode",
    "overlay_logo_fx_amount", "overlay_logo_pos_x", "overlay_logo_pos_y", "overlay_logo_rotation",
    "overlay_show_emblem", "mod1_source", "mod1_target", "mod1_depth", "mod2_source", "mod2_target",
    "mod2_depth", "mod3_source", "mod3_target", "mod3_depth", "mod4_source", "mod4_target", "mod4_depth",
};

/** The VST3 parameter id the wrapper derives from a string ID (a positive 31-bit hash). */
juce::String vst3ParamIdFor (const juce::String& id)
{
    // The cast to unsigned comes first, so a negative hash becomes a plain bit pattern before the
    // mask clears its top bit. A hash of -1 turns into 0xffffffff and then 2147483647, never a
    // minus sign in the text.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

class Vst3Host : public ::testing::Test
{
protected:
    // A failed ASSERT here makes the test framework skip the test body, so every test may use
    // types[0] without checking it again.
    void SetUp() override
    {
        // The binary sits in <bundle>/Contents/<architecture>/.
        bundle = juce::File (QV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        // Checked before the scan so that a missing build reports its path instead of only a wrong
        // type count.
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
    }

    // Uses EXPECT, because ASSERT needs a function that returns void. A failed load therefore
    // still returns null, and each caller has to assert on the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::File bundle;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace

TEST_F (Vst3Host, ScanListsOneEffectWithItsClassInformation)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Quorvane Studio");
    EXPECT_EQ (d.manufacturerName, "Halvenor Audio");
    EXPECT_EQ (d.version, "0.0.1");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3Host, InstanceOffersItsParametersProgramsAndMidiInput)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Quorvane Studio");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // Our 74 parameters first, in layout order; the wrapper adds only its own bypass and
    // program-change parameters after them (no hidden MIDI controller parameters).
    const auto& params = instance->getParameters();
    // Fatal, since the loop and the fixed indices below would read past the end of a shorter list.
    // The upper limit of 76 leaves room for two wrapper parameters at most.
    ASSERT_GE (params.size(), 74);
    EXPECT_LE (params.size(), 76);
    for (int i = 0; i < 74; ++i)
    {
        // The base parameter class has no ID, so the check needs the hosted type. The message
        // prints the string ID, as the hashed number alone would not tell which entry is wrong.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3ParamIdFor (expectedParameterIDs[i])) << expectedParameterIDs[i];
    }
    EXPECT_EQ (params[14]->getName (100), "Visual Mode");
    EXPECT_EQ (params[73]->getName (100), "Mod 4 Depth");

    ASSERT_EQ (instance->getNumPrograms(), 12);
    EXPECT_EQ (instance->getProgramName (0), "1. Cyber Geodesic Core (3D)");
    EXPECT_EQ (instance->getProgramName (11), "12. 6x6 Festival LED Matrix Wall");
}

TEST_F (Vst3Host, ProcessesBlocksOfSeveralSizesWithMidiAtTwoRates)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The same instance goes through both rates, so this also covers releasing and preparing again
    // with a new rate.
    for (double rate : { 44100.0, 48000.0 })
    {
        instance->setRateAndBufferSizeDetails (rate, 1024);
        instance->prepareToPlay (rate, 1024);

        for (int blockSize : { 1, 64, 480, 512, 1024 })
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            // The second channel is shifted by one radian, so swapped or duplicated channels would
            // fail the comparison too.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i + (float) ch));
            // processBlock works in place, so the input has to be copied before the call.
            juce::AudioBuffer<float> original (buffer);

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
            // With a block size of 1 this position is 0, the same sample as the note-on. The
            // buffer keeps the order of insertion for equal positions, so the note-off still comes
            // second.
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), blockSize - 1);
            instance->processBlock (buffer, midi);

            // The timeline is stopped: the host's audio passes through unchanged.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_FLOAT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
        }

        instance->releaseResources();
    }
}

TEST_F (Vst3Host, StateRoundTripsIntoASecondInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto& params = first->getParameters();
    // Host values run from 0 to 1, so step 57 of 0 to 79 is sent as 57/79. Neighbouring steps lie
    // about 0.0127 apart, far more than the 1e-5 tolerance used below.
    params[14]->setValueNotifyingHost (57.0f / 79.0f); // visual_mode
    params[18]->setValueNotifyingHost (0.6f);          // grid_rows
    params[23]->setValueNotifyingHost (0.1f);          // cam_yaw
    // Selecting a program may itself move parameters, so cam_yaw is set once more afterwards. The
    // saved state then holds an edit made on top of a program.
    first->setCurrentProgram (0);
    params[23]->setValueNotifyingHost (0.2f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // A different rate and block size from the first instance, so the state is restored under
    // another host setup.
    auto second = createInstance (44100.0, 256);
    ASSERT_NE (second, nullptr);

    // Two instances are independent: the first one's changes are not seen by the second.
    EXPECT_NEAR (second->getParameters()[14]->getValue(), 32.0f / 79.0f, 1e-5);
    EXPECT_NEAR (second->getParameters()[18]->getValue(), 0.0f, 1e-5);

    second->setStateInformation (state.getData(), (int) state.getSize());

    // Compares with what the first instance holds now, not with the numbers sent above, so any
    // rounding of a value to a parameter's steps does not matter.
    for (int i = 0; i < 74; ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), params[i]->getValue(), 1e-5) << expectedParameterIDs[i];
}
