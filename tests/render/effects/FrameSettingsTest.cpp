/*
 * Sets parameters and modulation amounts to known values and checks the camera state, post effects
 * and palette built from the two. Each test gets a fresh processor and a zeroed modulation array,
 * writes both through the fixture's helpers, then calls one builder. Modulation is added to the
 * plain parameter value first and limits come after, so a clamped expectation is the limit of a
 * sum.
 */
#include <gtest/gtest.h>

#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/effects/FrameSettings.h"

using kst::ModulationTarget;

namespace
{
struct FrameSettingsTest : ::testing::Test
{
    void set (const char* id, float value) { kst::setParameterPlainValueAsSystem (processor.parameters, id, value); }
    // Returns a reference so that a test can assign straight into the array, with the enum's
    // integer value as the index.
    float& mod (ModulationTarget target) { return modulation[static_cast<int> (target)]; }

    kst::KestruneProcessor processor;
    // Zeroed, so a target that a test leaves alone shifts nothing.
    float modulation[kst::numModulationTargets] {};
};
} // namespace

TEST_F (FrameSettingsTest, CameraAddsScaledModulationAndClampsDistanceAndDeform)
{
    set ("cam_yaw", 10.0f);
    set ("cam_pitch", -20.0f);
    set ("cam_roll", 5.0f);
    set ("cam_distance", 1.2f);
    set ("mesh_deform_amount", 2.5f);
    set ("mesh_wireframe", 0.0f);
    mod (ModulationTarget::CameraYaw) = 0.5f;
    mod (ModulationTarget::CameraPitch) = 0.5f;
    mod (ModulationTarget::CameraRoll) = -1.0f;
    mod (ModulationTarget::CameraDistance) = 1.0f; // 1.2 - 2 -> clamped to 1.1
    mod (ModulationTarget::MeshDeform) = 1.0f;     // 3.5 -> clamped to 3

    const auto camera = kst::buildCameraState (processor.parameters, modulation);
    // Yaw and roll move 90 per unit of modulation and pitch 45: 10 + 0.5 x 90 = 55, -20 + 0.5 x 45
    // = 2.5, 5 - 90 = -85.
    EXPECT_FLOAT_EQ (camera.yaw, 55.0f);
    EXPECT_FLOAT_EQ (camera.pitch, 2.5f);
    EXPECT_FLOAT_EQ (camera.roll, -85.0f);
    EXPECT_FLOAT_EQ (camera.distance, 1.1f);
    EXPECT_FLOAT_EQ (camera.deform, 3.0f);
    EXPECT_FALSE (camera.wireframe);

    // Distance drops by 2 per unit, so -10 gives 1.2 + 20 = 21.2, which the upper limit cuts to
    // 14.
    mod (ModulationTarget::CameraDistance) = -10.0f;
    EXPECT_FLOAT_EQ (kst::buildCameraState (processor.parameters, modulation).distance, 14.0f);
}

TEST_F (FrameSettingsTest, PostEffectsClampModulatedAmountsAndTruncateChoices)
{
    set ("fx_bloom", 0.8f);
    set ("fx_glitch", 0.1f);
    set ("fx_chromatic", 0.3f);
    set ("fx_kaleidoscope", 6.0f);
    set ("fx_mirror_mode", 3.0f);
    set ("fx_feedback_trail", 0.95f);
    set ("fx_vignette", 0.4f);
    mod (ModulationTarget::Bloom) = 0.5f;     // 1.3 -> 1
    mod (ModulationTarget::Glitch) = -0.5f;   // -0.4 -> 0
    mod (ModulationTarget::Chromatic) = 0.2f;

    const auto fx = kst::buildPostFxSettings (processor.parameters, modulation);
    EXPECT_FLOAT_EQ (fx.bloom, 1.0f);
    EXPECT_FLOAT_EQ (fx.glitch, 0.0f);
    EXPECT_FLOAT_EQ (fx.chromatic, 0.5f);
    EXPECT_EQ (fx.kaleidoscope, 6);
    EXPECT_EQ (fx.mirrorMode, 3);
    EXPECT_FLOAT_EQ (fx.feedbackTrail, 0.95f);
    EXPECT_FLOAT_EQ (fx.vignette, 0.4f);
}

TEST_F (FrameSettingsTest, PaletteHueFollowsCentroidShiftAndModulation)
{
    set ("palette_index", 3.0f);
    set ("color_pitch_to_hue", 0.5f);
    set ("color_hue_shift", 0.1f);
    set ("color_saturation", 0.7f);
    set ("color_brightness", 0.9f);
    mod (ModulationTarget::HueShift) = 0.05f;
    kst::AudioAnalysisFrame analysis;
    analysis.spectralCentroid = 0.4f;

    const auto palette = kst::buildFramePalette (processor.parameters, analysis, modulation);
    // The hue passed on is 0.2 + 0.1 + 0.05 = 0.35.
    const auto expected = kst::getPalette (3, 0.5f * 0.4f + 0.1f + 0.05f, 0.7f, 0.9f);
    EXPECT_EQ (palette.name, expected.name);
    EXPECT_EQ (palette.primary, expected.primary);
    EXPECT_EQ (palette.secondary, expected.secondary);
    EXPECT_EQ (palette.accent, expected.accent);
    EXPECT_EQ (palette.background, expected.background);
}
