// The processor's unsaved-changes flag: which changes count, and what makes the production saved.
#include <gtest/gtest.h>
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"
#include "TestHelpers.h"

#include <functional>

namespace
{
// Checks through hasUnsavedChanges() which actions on a processor count as the user's work and
// which calls settle that state again. A table tries one action per fresh processor; a second test
// then follows projects through a failed save, a good save, undo, load and host-state restore, and
// a third writes a side copy. The helper uses the parameter's notifying setter because the same
// value written by setParameterPlainValueAsSystem is expected not to count. Its value is
// normalised, so 0 to 1.
void userSets (kst::KestruneProcessor& p, const char* id, float normalised)
{
    // What a slider attachment or a host does: the parameter's own notifying setter.
    p.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}
} // namespace

TEST (UnsavedChanges, WhichChangesCount)
{
    struct Case
    {
        const char* what;
        // Captureless lambdas share nothing between rows, and taking the processor by reference
        // lets one table hold method calls, direct field writes and parameter writes.
        std::function<void (kst::KestruneProcessor&)> action;
        bool unsaved;
    };

    // Some rows differ in one point only: 0.7 on fx_bloom counts from the user's setter but not
    // from the system write, and tile 4 counts when enabled with mode 12 but not when given the
    // values it already holds.
    const Case cases[] = {
        { "nothing", [] (kst::KestruneProcessor&) {}, false },
        { "a new track", [] (kst::KestruneProcessor& p) { p.timeline.addTrack (kst::TrackType::Scene, {}, {}); }, true },
        { "a recorded clip edit", [] (kst::KestruneProcessor& p) { p.timeline.addLyricClip (20.0, 22.0, "Hello", 2); }, true },
        { "a track resized", [] (kst::KestruneProcessor& p) { p.timeline.adjustAllTrackHeights (12); }, true },
        { "a title text", [] (kst::KestruneProcessor& p) { p.overlayTitleText = "Night Drive"; }, true },
        { "a logo file", [] (kst::KestruneProcessor& p) { p.logoFile = juce::File ("/tmp/logo.png"); }, true },
        { "playback moved the playhead", [] (kst::KestruneProcessor& p) { p.timeline.playheadSeconds = 7.5; p.timeline.playing = true; }, false },
        { "a user's parameter change", [] (kst::KestruneProcessor& p) { userSets (p, "fx_bloom", 0.7f); }, true },
        { "a parameter write of the system", [] (kst::KestruneProcessor& p) { kst::setParameterPlainValueAsSystem (p.parameters, "fx_bloom", 0.7f); }, false },
        { "a factory preset", [] (kst::KestruneProcessor& p) { p.presetManager.applyPreset (3); }, false },
        { "automation played into the parameters", [] (kst::KestruneProcessor& p) { p.timeline.applyAutomationToParameters (p.parameters, 2.0); }, false },
        { "an asset change reported", [] (kst::KestruneProcessor& p) { p.markProjectChanged(); }, true },
        { "a tile override set", [] (kst::KestruneProcessor& p) { p.setTileOverride (4, true, 12, -1); }, true },
        { "a tile override stored as it was", [] (kst::KestruneProcessor& p) { p.setTileOverride (4, false, 0, -1); }, false },
        { "the tile overrides cleared with none set", [] (kst::KestruneProcessor& p) { p.clearTileOverrides(); }, false },
        { "the neutral reset", [] (kst::KestruneProcessor& p) { p.resetToNeutral(); }, false },
    };

    for (const auto& c : cases)
    {
        // A new processor per row keeps one row's flag out of the next. The check before the
        // action proves that construction leaves the flag down, so a true afterwards comes from
        // the action.
        kst::KestruneProcessor processor;
        EXPECT_FALSE (processor.hasUnsavedChanges()) << "a fresh processor";
        c.action (processor);
        EXPECT_EQ (processor.hasUnsavedChanges(), c.unsaved) << c.what;
    }
}

// The steps build on each other: the file saved here is the one the second processor loads, and
// each expectation starts from the flag the step before it left.
TEST (UnsavedChanges, SaveLoadUndoAndHostStateSetTheFlagAsExpected)
{
    qvtest::ScratchFolder dir;
    const auto file = dir / "a.qvproj";

    kst::KestruneProcessor processor;
    processor.timeline.addTrack (kst::TrackType::Lyric, {}, {});
    ASSERT_TRUE (processor.hasUnsavedChanges());

    // A failed save keeps the flag; a good one clears it.
    EXPECT_FALSE (processor.saveProject ((dir / "no-such-folder").getChildFile ("x.qvproj"), "A", 1920, 1080, 60));
    EXPECT_TRUE (processor.hasUnsavedChanges());
    ASSERT_TRUE (processor.saveProject (file, "A", 1920, 1080, 60));
    EXPECT_FALSE (processor.hasUnsavedChanges());

    // A change made and taken back leaves nothing to save.
    processor.timeline.addLyricClip (30.0, 31.0, "Again", 2);
    EXPECT_TRUE (processor.hasUnsavedChanges());
    ASSERT_TRUE (processor.timeline.undo());
    // The save had cleared the flag and the clip raised it again, so a flag that edits merely
    // raise, with no regard to undo, would fail here.
    EXPECT_FALSE (processor.hasUnsavedChanges());

    // A load is the saved state, whatever its parameter writes and timeline rebuild did.
    kst::KestruneProcessor other;
    // Raises the flag before the load; on a fresh processor a load that never touched the flag
    // would pass as well.
    userSets (other, "fx_glitch", 0.4f);
    ASSERT_TRUE (other.hasUnsavedChanges());
    ASSERT_TRUE (other.loadProject (file, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (other.hasUnsavedChanges());
    EXPECT_FALSE (other.loadProject (dir / "missing.qvproj", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (other.hasUnsavedChanges());

    // Restoring the host's state, tile overrides included, is not a change of the user's.
    processor.setTileOverride (7, true, 30, 2);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    kst::KestruneProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    // A restore that did nothing would also leave the flag down, so the override must be seen to
    // arrive first.
    ASSERT_TRUE (restored.getTileOverride (7).enabled);
    EXPECT_FALSE (restored.hasUnsavedChanges());

    restored.markProjectChanged();
    restored.markProjectSaved();
    EXPECT_FALSE (restored.hasUnsavedChanges());
}

// The edits end up in job.qvproj and not in mine.qvproj, so clearing the flag or moving
// currentProjectFile would make the user's own project look stored when it is not.
TEST (UnsavedChanges, ACopyForACloudJobIsNeitherTheCurrentProjectNorASave)
{
    qvtest::ScratchFolder dir;
    kst::KestruneProcessor processor;
    processor.currentProjectFile = dir / "mine.qvproj";
    processor.timeline.addTrack (kst::TrackType::Lyric, {}, {});

    ASSERT_TRUE (processor.saveProjectCopy (dir / "job.qvproj", "CloudRenderSession", 1920, 1080, 60));
    EXPECT_TRUE ((dir / "job.qvproj").existsAsFile());
    EXPECT_EQ (processor.currentProjectFile, dir / "mine.qvproj");
    EXPECT_TRUE (processor.hasUnsavedChanges());
}
