/*
 * Checks how the modulation slots turn analysis values and time-driven LFOs into one amount per
 * target. A test writes a slot's source, target and depth into a parameter tree, evaluates the
 * matrix at a given time and reads the output array, where source times depth has been added at
 * the target's index. The tree sits in a bare processor, so the tests can use either the product's
 * own layout or a hand-made one with gaps and wider ranges. The last test checks that an
 * evaluation allocates no memory.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "render/effects/ModulationMatrix.h"

#include <cmath>
#include <vector>

using kst::ModulationSource;
using kst::ModulationTarget;

namespace
{
/** A bare processor that hosts a parameter tree built from any layout, so a test can leave
    parameters out or widen their ranges. */
struct ParameterHost : juce::AudioProcessor
{
    // The tree registers its parameters with the processor it is given. That works here because
    // the AudioProcessor base is constructed before this member. The null argument means that
    // there is no undo manager.
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "PARAMETERS", std::move (layout)) {}

    // AudioProcessor leaves these functions pure virtual, so they must exist for the host to be
    // created. They are neutral stubs, since the tests only use the parameters.
    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

// Slots count from 1, and the result must match the layout's parameter IDs exactly: slot 2 with
// "depth" gives "mod2_depth".
juce::String slotID (int slot, const char* what)
{
    return "mod" + juce::String (slot) + "_" + what;
}

/** An analysis frame whose sources all differ, so a wrong source mapping shows. */
kst::AudioAnalysisFrame makeFrame()
{
    kst::AudioAnalysisFrame f;
    f.sub = 0.11f;
    f.bass = 0.22f;
    f.lowMid = 0.33f;
    f.highMid = 0.44f;
    f.air = 0.55f;
    f.rms = 0.66f;
    f.beatPulse = 0.77f;
    f.stereoWidth = 0.88f;
    f.spectralCentroid = 0.99f;
    return f;
}

// googletest builds a new instance for each test, so slot settings, changes to the analysis frame
// and output values don't carry over from one test to the next.
struct Fixture : ::testing::Test
{
    // Uses the real layout without constructing the whole KestruneProcessor, so slot IDs, ranges
    // and defaults are the product's own.
    ParameterHost host { kst::KestruneProcessor::createParameterLayout() };
    kst::AudioAnalysisFrame frame = makeFrame();
    float out[kst::numModulationTargets] {};

    void setSlot (int slot, ModulationSource source, ModulationTarget target, float depth)
    {
        // Source and target are stored as plain float values that equal the enum's integer.
        // Setting all three parameters on every call leaves nothing behind from an earlier use of
        // the slot.
        kst::setParameterPlainValueAsSystem (host.tree, slotID (slot, "source"), (float) source);
        kst::setParameterPlainValueAsSystem (host.tree, slotID (slot, "target"), (float) target);
        kst::setParameterPlainValueAsSystem (host.tree, slotID (slot, "depth"), depth);
    }

    void evaluate (double time) { kst::evaluateModulationMatrix (host.tree, frame, time, out); }
};

using ModulationMatrixTest = Fixture;
} // namespace

// Expected values are the source's reading times the depth: Bass 0.22 x 0.5 = 0.11, LowMid 0.33 x
// -1 = -0.33. The LFO rows depend on time alone. For the saw, -0.5 s is -0.25 of a cycle, which
// wraps to 0.75.
TEST_F (ModulationMatrixTest, OneSlotGivesSourceTimesDepthOnItsTargetOnly)
{
    struct Row { ModulationSource source; ModulationTarget target; float depth; double time; float expected; };
    const std::vector<Row> rows {
        { ModulationSource::Sub,              ModulationTarget::CameraDistance, 1.0f,  0.0, 0.11f },
        { ModulationSource::Bass,             ModulationTarget::CameraYaw,      0.5f,  0.0, 0.11f },
        { ModulationSource::LowMid,           ModulationTarget::CameraPitch,   -1.0f,  0.0, -0.33f },
        { ModulationSource::HighMid,          ModulationTarget::CameraRoll,     0.25f, 0.0, 0.11f },
        { ModulationSource::Air,              ModulationTarget::MeshDeform,     1.0f,  0.0, 0.55f },
        { ModulationSource::Rms,              ModulationTarget::Bloom,         -0.5f,  0.0, -0.33f },
        { ModulationSource::Beat,             ModulationTarget::Glitch,         1.0f,  0.0, 0.77f },
        { ModulationSource::StereoWidth,      ModulationTarget::Chromatic,      0.5f,  0.0, 0.44f },
        { ModulationSource::SpectralCentroid, ModulationTarget::HueShift,       1.0f,  0.0, 0.99f },
        { ModulationSource::Beat,             ModulationTarget::Kaleidoscope,   1.0f,  0.0, 0.77f },
        { ModulationSource::Bass,             ModulationTarget::Complexity,     1.0f,  0.0, 0.22f },
        { ModulationSource::Sub,              ModulationTarget::AnimSpeed,     -1.0f,  0.0, -0.11f },
        // The sine LFO: 0.5 + 0.5 sin(pi t), one cycle every 2 s.
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,      1.0f,  0.0, 0.5f },
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,      1.0f,  0.5, 1.0f },
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,      1.0f,  1.5, 0.0f },
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,      1.0f,  2.5, 1.0f },
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,     -1.0f,  0.5, -1.0f },
        { ModulationSource::LfoSine,          ModulationTarget::CameraYaw,     -1.0f,  1.5, 0.0f },
        // The saw LFO: a 0..1 ramp every 2 s; a negative time stays on the ramp.
        { ModulationSource::LfoSaw,           ModulationTarget::Bloom,          1.0f,  0.0, 0.0f },
        { ModulationSource::LfoSaw,           ModulationTarget::Bloom,          1.0f,  1.0, 0.5f },
        { ModulationSource::LfoSaw,           ModulationTarget::Bloom,          1.0f,  1.9, 0.95f },
        { ModulationSource::LfoSaw,           ModulationTarget::Bloom,          1.0f,  3.0, 0.5f },
        { ModulationSource::LfoSaw,           ModulationTarget::Bloom,          1.0f, -0.5, 0.75f },
        // Depth 0 adds nothing.
        { ModulationSource::Beat,             ModulationTarget::Glitch,         0.0f,  0.0, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("source ") + juce::String ((int) row.source) + " target "
                      + juce::String ((int) row.target) + " depth " + juce::String (row.depth)
                      + " t " + juce::String (row.time));
        // The same slot is rewritten for each row while the other slots keep their defaults, so
        // the test also relies on an untouched slot adding nothing.
        setSlot (2, row.source, row.target, row.depth);
        evaluate (row.time);

        // Looks at the whole array, so an amount that lands on a wrong target, or on a second one,
        // fails the row as well.
        for (int i = 0; i < kst::numModulationTargets; ++i)
            EXPECT_NEAR (out[i], i == (int) row.target ? row.expected : 0.0f, 1.0e-5f) << "output " << i;
    }
}

TEST_F (ModulationMatrixTest, SlotsOnOneTargetAddUpWithoutClamping)
{
    // A full beat makes the sum 0.6 + 0.6 = 1.2. It has to stay above 1 here, because limits are
    // applied later, when the frame settings are built.
    frame.beatPulse = 1.0f;
    setSlot (1, ModulationSource::Beat, ModulationTarget::Bloom, 0.6f);
    setSlot (3, ModulationSource::Beat, ModulationTarget::Bloom, 0.6f);
    evaluate (0.0);
    EXPECT_NEAR (out[(int) ModulationTarget::Bloom], 1.2f, 1.0e-5f);

    // All four slots in use: three on distinct targets, two sharing one.
    setSlot (2, ModulationSource::Sub, ModulationTarget::CameraRoll, -1.0f);
    setSlot (4, ModulationSource::LfoSine, ModulationTarget::CameraYaw, 0.5f);
    // Moves slot 3 away from Bloom, which leaves only slot 1 there and brings the amount back from
    // 1.2 to 0.6. On CameraRoll it meets slot 2: 0.22 - 0.11 = 0.11.
    setSlot (3, ModulationSource::Bass, ModulationTarget::CameraRoll, 1.0f);
    evaluate (0.5);
    EXPECT_NEAR (out[(int) ModulationTarget::Bloom], 0.6f, 1.0e-5f);
    EXPECT_NEAR (out[(int) ModulationTarget::CameraRoll], 0.22f - 0.11f, 1.0e-5f);
    // At 0.5 s the sine LFO is at its peak of 1, so the result equals the depth.
    EXPECT_NEAR (out[(int) ModulationTarget::CameraYaw], 0.5f, 1.0e-5f);
    // None has an entry of its own in the output array, and that entry must stay at 0.
    EXPECT_EQ (out[(int) ModulationTarget::None], 0.0f);
}

TEST_F (ModulationMatrixTest, NoneSourceOrNoneTargetAddsNothingAndOutputIsReset)
{
    for (auto& v : out)
        v = 42.0f; // the matrix starts every output at 0, whatever the array held

    // Each slot is complete except for one None, with full depth on the other side, so treating
    // None as a real source or target would show up as a nonzero output.
    setSlot (1, ModulationSource::None, ModulationTarget::Bloom, 1.0f);
    setSlot (2, ModulationSource::Beat, ModulationTarget::None, 1.0f);
    evaluate (0.25);

    for (int i = 0; i < kst::numModulationTargets; ++i)
        EXPECT_EQ (out[i], 0.0f) << "output " << i;
}

// Builds its own host instead of using the fixture, and has its own suite name because googletest
// doesn't allow TEST and TEST_F in one suite.
TEST (ModulationMatrixRanges, MissingParametersAndOutOfListValuesAreSkipped)
{
    // Slot 1 lacks its depth; slot 2 has ranges wide enough to hold values outside the lists;
    // slots 3 and 4 are absent.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The range has no step, so fractions such as 7.9 can be stored. The parameter starts at 0.
    auto wide = [] (const juce::String& id, float lo, float hi)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                            juce::NormalisableRange<float> (lo, hi), 0.0f);
    };
    layout.add (wide ("mod1_source", 0.0f, 20.0f), wide ("mod1_target", 0.0f, 20.0f));
    layout.add (wide ("mod2_source", -5.0f, 20.0f), wide ("mod2_target", -5.0f, 20.0f),
                wide ("mod2_depth", -1.0f, 1.0f));
    // The layout owns its parameters and can't be copied, so it is moved into the host and must
    // not be used afterwards.
    ParameterHost host (std::move (layout));

    auto frame = makeFrame();
    float out[kst::numModulationTargets] {};

    // Slot 1 names a valid pair, Beat (7) on Bloom (6), but has no depth parameter. If a missing
    // depth counted as anything but zero, output 6 would be off in every row below.
    kst::setParameterPlainValueAsSystem (host.tree, "mod1_source", 7.0f);
    kst::setParameterPlainValueAsSystem (host.tree, "mod1_target", 6.0f);

    // Plain floats rather than enums, so that rows can hold negative, fractional and too large
    // values.
    struct Row { float source, target; float expectedOnTarget; };
    const std::vector<Row> rows {
        { 7.0f, 13.0f, 0.0f },   // target past AnimSpeed
        { 7.0f, -1.0f, 0.0f },   // negative target
        { -2.0f, 6.0f, 0.0f },   // negative source
        { 12.0f, 6.0f, 0.0f },   // source past the list reads 0
        { 7.9f, 6.9f, 0.77f },   // values are truncated: Beat on Bloom
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.source) + " -> " + juce::String (row.target));
        kst::setParameterPlainValueAsSystem (host.tree, "mod2_source", row.source);
        kst::setParameterPlainValueAsSystem (host.tree, "mod2_target", row.target);
        kst::setParameterPlainValueAsSystem (host.tree, "mod2_depth", 1.0f);
        // The array is reused between rows without clearing, which works because each evaluation
        // resets it.
        kst::evaluateModulationMatrix (host.tree, frame, 0.0, out);

        for (int i = 0; i < kst::numModulationTargets; ++i)
            EXPECT_NEAR (out[i], i == 6 ? row.expectedOnTarget : 0.0f, 1.0e-4f) << "output " << i;
    }
}

TEST_F (ModulationMatrixTest, EvaluatingAFrameAllocatesNothing)
{
    // It runs once per frame on the painting thread and the GL render thread.
    setSlot (1, ModulationSource::LfoSaw, ModulationTarget::CameraYaw, 1.0f);
    setSlot (4, ModulationSource::Beat, ModulationTarget::Bloom, 0.5f);
    // Starts after the slots are set, so only the evaluation is counted and not the parameter
    // writes. The two slots cover a time-driven source and one read from the analysis frame.
    qvtest::ScopedAllocationCounter counter;
    evaluate (1.0);
    EXPECT_EQ (counter.getCount(), 0u);
}
