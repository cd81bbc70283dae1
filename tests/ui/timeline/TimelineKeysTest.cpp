// The timeline view's keys, its timer and the scene parameters it writes: each key's effect and
// undo name, the keys it leaves to the editor, paste of a held copy, delete leaving nothing
// selected, paging and the read-out, and scenes applied once per clip while playing.
#include "TimelineViewFixture.h"

using qvtest::TimelineViewTest;
using Tool = kst::TimelineEditorUI::Tool;
using K = kst::SelectedClipKind;

namespace
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
}

TEST_F (TimelineViewTest, ToolAndZoomKeys)
{
    struct Case { int code; int mods; Tool tool; };
    const Case tools[] = { { 'b', 0, Tool::Blade }, { 'K', 0, Tool::Keyframe }, { 'a', ctrl, Tool::Select },
                           { 'B', shift, Tool::Blade }, { 'A', 0, Tool::Select } };

    for (const auto& c : tools)
    {
        EXPECT_TRUE (key (c.code, c.mods));
        EXPECT_EQ (view->getCurrentTool(), c.tool) << (char) c.code;
    }

    timeline.playheadSeconds = 8.0;
    EXPECT_TRUE (key ('+'));
    EXPECT_DOUBLE_EQ (view->getZoom(), 1.5);
    EXPECT_TRUE (key ('='));
    EXPECT_DOUBLE_EQ (view->getZoom(), 2.25);
    EXPECT_TRUE (key ('-'));
    EXPECT_DOUBLE_EQ (view->getZoom(), 1.5);
    EXPECT_TRUE (key ('0'));
    EXPECT_DOUBLE_EQ (view->getZoom(), 1.0);
    EXPECT_DOUBLE_EQ (view->getViewStart(), 0.0);
}

TEST_F (TimelineViewTest, KeysTheViewDoesNotUseReachTheEditor)
{
    click ({ xOf (3.0), rowY (logo) });
    const auto logoBefore = timeline.logoClips;
    const int steps = undoSteps();

    struct Case { const char* what; int code; int mods; };
    const Case cases[] = {
        { "Ctrl+S", 's', ctrl }, { "Ctrl+Shift+S", 'S', ctrl | shift }, { "Ctrl+O", 'o', ctrl },
        { "F11", juce::KeyPress::F11Key, 0 }, { "Escape", juce::KeyPress::escapeKey, 0 },
        { "Up", juce::KeyPress::upKey, 0 }, { "Down", juce::KeyPress::downKey, 0 }, { "plain Z", 'z', 0 },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (key (c.code, c.mods)) << c.what;

    // Above all, Ctrl+S split nothing.
    EXPECT_EQ (timeline.logoClips.size(), logoBefore.size());
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TimelineViewTest, EditKeysWithTheirUndoSteps)
{
    click ({ xOf (3.0), rowY (logo) });            // logo 2..5 s; the playhead goes to 3 s
    ASSERT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 0 }));

    // S splits the primary clip at the playhead.
    EXPECT_TRUE (key ('s'));
    ASSERT_EQ (timeline.logoClips.size(), 2u);
    EXPECT_NEAR (timeline.logoClips[0].duration, 1.0, 0.02);
    EXPECT_EQ (undoName(), "Split Logo Clip");

    // Ctrl+Z and Ctrl+Y, Ctrl+Shift+Z.
    EXPECT_TRUE (key ('z', ctrl));
    EXPECT_EQ (timeline.logoClips.size(), 1u);
    EXPECT_TRUE (key ('y', ctrl));
    EXPECT_EQ (timeline.logoClips.size(), 2u);
    EXPECT_TRUE (key ('z', ctrl));
    EXPECT_TRUE (key ('Z', ctrl | shift));
    EXPECT_EQ (timeline.logoClips.size(), 2u);

    // Ctrl+D copies the primary clip right after itself on the selected track.
    EXPECT_TRUE (key ('d', ctrl));
    ASSERT_EQ (timeline.logoClips.size(), 3u);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 2 }));
    EXPECT_EQ (undoName(), "Duplicate/Paste Logo Clip");

    // Space flips playback.
    EXPECT_TRUE (key (juce::KeyPress::spaceKey));
    EXPECT_TRUE (timeline.playing.load());
    EXPECT_TRUE (key (juce::KeyPress::spaceKey));
    EXPECT_FALSE (timeline.playing.load());
}

TEST_F (TimelineViewTest, WithoutAPrimaryClipSDoesNothingAndCtrlDDuplicatesTheTrack)
{
    view->selectTrack (lyric);
    const int steps = undoSteps();
    EXPECT_TRUE (key ('s'));
    EXPECT_EQ (undoSteps(), steps);

    EXPECT_TRUE (key ('d', ctrl));
    EXPECT_EQ (undoName(), "Duplicate Track");
    EXPECT_EQ (view->getSelectedTrack(), (int) lyric + 1);
}

TEST_F (TimelineViewTest, PasteUsesTheCopyNotWhateverSitsAtItsIndex)
{
    kst::LogoClip second = timeline.logoClips[0];
    second.name = "Other";
    second.start = 8.0;
    timeline.logoClips.push_back (second);

    click ({ xOf (3.0), rowY (logo) });
    EXPECT_TRUE (key ('c', ctrl));
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));       // the copied clip goes; "Other" is now index 0
    ASSERT_EQ (timeline.logoClips.size(), 1u);

    view->selectTrack (logo);
    timeline.playheadSeconds = 12.0;
    EXPECT_TRUE (key ('v', ctrl));
    ASSERT_EQ (timeline.logoClips.size(), 2u);
    EXPECT_EQ (timeline.logoClips[1].name, "Brand");
    EXPECT_DOUBLE_EQ (timeline.logoClips[1].start, 12.0);
    EXPECT_DOUBLE_EQ (timeline.logoClips[1].duration, 3.0);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 1 }));
    EXPECT_EQ (undoName(), "Duplicate/Paste Logo Clip");

    // Ctrl+P pastes the same.
    EXPECT_TRUE (key ('p', ctrl));
    EXPECT_EQ (timeline.logoClips.size(), 3u);
}

TEST_F (TimelineViewTest, DeleteLeavesNothingSelected)
{
    kst::LogoClip second = timeline.logoClips[0];
    second.start = 8.0;
    timeline.logoClips.push_back (second);

    // The first logo clip, under the mouse, goes: the second takes its index, and it is not
    // under the mouse, so nothing shows hover brackets until the mouse moves again.
    const juce::Point<int> overFirst { xOf (3.0), rowY (logo) };
    view->mouseMove (event (overFirst, {}, overFirst));
    ASSERT_EQ (view->getHoveredClip(), (kst::ClipRef { kst::SelectedClipKind::Logo, 0 }));
    click (overFirst);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    ASSERT_EQ (timeline.logoClips.size(), 1u);
    EXPECT_FALSE (view->getPrimaryClip().isSet());
    EXPECT_FALSE (view->getHoveredClip().isSet());
    timeline.logoClips.insert (timeline.logoClips.begin(), second);
    timeline.logoClips[0].start = 2.0;

    click ({ xOf (9.0), rowY (logo) });                  // the second logo clip
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    ASSERT_EQ (timeline.logoClips.size(), 1u);
    EXPECT_FALSE (view->getPrimaryClip().isSet());

    // A second Delete removes nothing the user did not choose.
    EXPECT_TRUE (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (timeline.logoClips.size(), 1u);
    EXPECT_EQ (timeline.sceneClips.size(), 2u);

    // Several at once: each removal its own step, nothing selected after.
    click ({ xOf (1.0), rowY (scene) });
    click ({ xOf (9.0), rowY (scene) }, left (shift));
    click ({ xOf (3.0), rowY (logo) }, left (shift));
    ASSERT_EQ (view->getSelectedClips().size(), 3u);
    const int steps = undoSteps();
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (timeline.sceneClips.empty());
    EXPECT_TRUE (timeline.logoClips.empty());
    EXPECT_EQ (undoSteps(), steps + 3);
    EXPECT_FALSE (view->getPrimaryClip().isSet());
    EXPECT_TRUE (view->getSelectedClips().empty());
}

//==============================================================================
TEST_F (TimelineViewTest, TimerReadOutAndPaging)
{
    EXPECT_EQ (kst::formatTimelineTime (75.3), "01:15.30");
    EXPECT_EQ (kst::formatTimelineTime (59.999), "01:00.00");
    EXPECT_EQ (kst::formatTimelineTime (0.0), "00:00.00");

    view->timerCallback();
    EXPECT_EQ (view->getTimeText(), "00:00.00  /  00:16.00");

    timeline.mediaClips[0].duration = 91.0;              // the last clip now ends at 95 s
    timeline.playheadSeconds = 75.3;
    view->timerCallback();
    EXPECT_EQ (view->getTimeText(), "01:15.30  /  01:35.00");

    // At zoom 1 playback never pages.
    timeline.playing = true;
    view->timerCallback();
    EXPECT_DOUBLE_EQ (view->getViewStart(), 0.0);

    // At zoom 2 (47.5 s shown) it pages once the playhead passes 92 %, putting it at 15 %.
    view->setZoom (2.0, 0.0);
    ASSERT_DOUBLE_EQ (view->getVisibleDuration(), 47.5);
    timeline.playheadSeconds = 0.92 * 47.5 - 0.1;
    view->timerCallback();
    EXPECT_DOUBLE_EQ (view->getViewStart(), 0.0);
    timeline.playheadSeconds = 0.92 * 47.5 + 0.1;
    view->timerCallback();
    EXPECT_NEAR (view->getViewStart(), 0.92 * 47.5 + 0.1 - 0.15 * 47.5, 1e-9);

    // Behind the view it pages back.
    timeline.playheadSeconds = 2.0;
    view->timerCallback();
    EXPECT_DOUBLE_EQ (view->getViewStart(), 0.0);
    timeline.playing = false;
}

TEST_F (TimelineViewTest, PlayingAppliesEachSceneOnceAcrossClipBoundaries)
{
    const auto setMode = [this] (float m) { kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", m); };

    timeline.playing = true;
    timeline.playheadSeconds = 1.0;
    view->timerCallback();
    EXPECT_EQ ((int) param ("visual_mode"), 10);
    EXPECT_EQ ((int) param ("visual_category"), 1);
    EXPECT_EQ ((int) param ("grid_rows"), 2);
    EXPECT_EQ ((int) param ("grid_cols"), 2);

    // Within the same clip nothing is written again: a live change stays.
    setMode (33.0f);
    timeline.playheadSeconds = 2.0;
    view->timerCallback();
    EXPECT_EQ ((int) param ("visual_mode"), 33);

    // Into the next clip: its scene.
    timeline.playheadSeconds = 9.0;
    view->timerCallback();
    EXPECT_EQ ((int) param ("visual_mode"), 20);
    EXPECT_EQ ((int) param ("grid_rows"), 1);

    // A gap writes nothing, and coming back into the clip written last writes nothing either.
    setMode (40.0f);
    timeline.playheadSeconds = 5.0;
    view->timerCallback();
    timeline.playheadSeconds = 9.5;
    view->timerCallback();
    EXPECT_EQ ((int) param ("visual_mode"), 40);

    // A clip following a preset takes the preset's mode.
    timeline.sceneClips[0].visualMode = -1;
    timeline.sceneClips[0].factoryPreset = 1;
    timeline.playheadSeconds = 1.0;
    view->timerCallback();
    EXPECT_EQ ((int) param ("visual_mode"), processor.presetManager.presets[1].visualMode);
    timeline.playing = false;
}

TEST_F (TimelineViewTest, SceneModeAndGridFromThePool)
{
    // No scene clip selected: only the parameter changes.
    view->setSceneVisualMode (90);
    EXPECT_EQ ((int) param ("visual_mode"), 79);
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 10);

    // The clicked scene clip takes it.
    click ({ xOf (1.0), rowY (scene) });
    view->setSceneVisualMode (42);
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 42);
    EXPECT_EQ ((int) param ("visual_mode"), 42);
    EXPECT_EQ (undoName(), "Change Scene Visual Mode");

    // Every selected scene clip takes mode and grid.
    click ({ xOf (9.0), rowY (scene) }, left (shift));
    view->setSceneVisualMode (7);
    view->setSceneGridSize (3, 4);
    for (const auto& clip : timeline.sceneClips)
    {
        EXPECT_EQ (clip.visualMode, 7);
        EXPECT_EQ (clip.gridRows, 3);
        EXPECT_EQ (clip.gridCols, 4);
    }

    // Nothing selected: the grid goes to the scene under the playhead.
    click ({ xOf (14.0), rowY (logo) });
    view->resetView();
    timeline.playheadSeconds = 9.0;
    view->setSceneGridSize (6, 6);
    EXPECT_EQ (timeline.sceneClips[1].gridRows, 6);
    EXPECT_EQ (timeline.sceneClips[0].gridRows, 3);
}

TEST_F (TimelineViewTest, PickFreeVisualModeSkipsModesInUse)
{
    kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 10.0f);
    EXPECT_EQ (view->pickFreeVisualMode (1.0), 19);      // 10 plays there
    EXPECT_EQ (view->pickFreeVisualMode (5.0), 10);      // nothing plays there

    timeline.sceneClips[1].start = 0.0;
    timeline.sceneClips[1].visualMode = 19;
    EXPECT_EQ (view->pickFreeVisualMode (1.0), 28);
}
