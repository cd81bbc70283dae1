// The timeline view's menus built for a known timeline (items, ids, ticks, enabled states) and
// what choosing each does, including the captured track followed by its uid and the scene menu
// dismissed without a choice.
#include "TimelineViewFixture.h"

using qvtest::TimelineViewTest;
using qvtest::findEntry;
using qvtest::flatten;
using K = kst::SelectedClipKind;

namespace
{
    std::vector<int> itemIds (const std::vector<qvtest::MenuEntry>& entries)
    {
        std::vector<int> ids;
        for (const auto& e : entries)
            if (! e.header && ! e.separator && ! e.submenu)
                ids.push_back (e.id);
        return ids;
    }
}

TEST_F (TimelineViewTest, AddTrackMenuItemsAndResults)
{
    const auto entries = flatten (view->createAddTrackMenu (lyric));
    EXPECT_EQ (itemIds (entries), (std::vector<int> { 100, 1, 2, 6, 7, 3, 4 }));
    EXPECT_EQ (findEntry (entries, 100)->text, "Duplicate Selected Track [T1: Words]");
    EXPECT_EQ (findEntry (entries, 3)->text, "Add Audio Track (Import Audio / LRC File...) (A)");
    EXPECT_EQ (itemIds (flatten (view->createAddTrackMenu (-1))), (std::vector<int> { 1, 2, 6, 7, 3, 4 }));

    // A scene track with a scene clip of a mode not playing at the playhead; selected.
    kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 10.0f);
    timeline.playheadSeconds = 1.0;
    view->handleAddTrackMenuResult (1, lyric);
    const int added = (int) timeline.tracks.size() - 1;
    EXPECT_EQ (timeline.tracks[(size_t) added].type, kst::TrackType::Scene);
    EXPECT_EQ (timeline.sceneClips.back().track, added);
    EXPECT_EQ (timeline.sceneClips.back().visualMode, 19);
    EXPECT_DOUBLE_EQ (timeline.sceneClips.back().duration, 15.0);
    EXPECT_EQ (view->getSelectedTrack(), added);
    EXPECT_EQ (trackSelections.back(), added);

    // Undo removes the clip and keeps the track: adding a track is no step.
    ASSERT_TRUE (timeline.undo());
    EXPECT_EQ (timeline.sceneClips.size(), 2u);
    EXPECT_EQ ((int) timeline.tracks.size(), added + 1);

    // Lyric and snap-filter tracks make their clip the primary one.
    view->handleAddTrackMenuResult (2, -1);
    EXPECT_EQ (timeline.lyricClips.back().text, "DOUBLE-CLICK TO EDIT TITLE");
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Lyric, (int) timeline.lyricClips.size() - 1 }));
    view->handleAddTrackMenuResult (7, -1);
    EXPECT_EQ (timeline.fxClips.back().name, "Snap Filter");
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::SnapFilter, (int) timeline.fxClips.size() - 1 }));

    // A synth loop track goes in front of the visual tracks: the new audio track is selected.
    view->handleAddTrackMenuResult (4, -1);
    EXPECT_EQ (timeline.countAudioTracks(), 3);
    EXPECT_EQ (view->getSelectedTrack(), 2);
    EXPECT_EQ (undoName(), "Add Synthwave Demo Loop");

    // The import items open their choosers and change nothing yet.
    view->handleAddTrackMenuResult (6, -1);
    view->handleAddTrackMenuResult (3, -1);
    ASSERT_EQ (view->choosers.size(), 2u);
    EXPECT_EQ (view->choosers[0].title, "Import Video or Image File into Media Track (M)");
    EXPECT_EQ (view->choosers[1].patterns, "*.wav;*.mp3;*.flac;*.ogg;*.aiff;*.lrc;*.srt");

    // The toolbar button opens the menu for the selected track.
    click (view->getToolbarButtonBounds (kst::TimelineEditorUI::ToolbarButton::AddTrack).getCentre());
    ASSERT_EQ (view->menus.size(), 1u);
    EXPECT_EQ (itemIds (flatten (view->menus[0].menu)).front(), 100);
}

TEST_F (TimelineViewTest, ClipMenuOfASnapFilterAndItsResults)
{
    const kst::ClipRef filter { K::SnapFilter, 0 };
    auto entries = flatten (view->createClipMenu (filter));

    EXPECT_TRUE (entries.front().header);
    EXPECT_EQ (entries.front().text, "Snap Filter: Glitch");
    EXPECT_TRUE (findEntry (entries, 1000)->ticked);
    EXPECT_FALSE (findEntry (entries, 1001)->ticked);
    EXPECT_EQ (findEntry (entries, 1011)->text, "Beat Strobe Flash");
    EXPECT_TRUE (findEntry (entries, 2000)->ticked);
    EXPECT_FALSE (findEntry (entries, 2)->enabled);          // nothing copied yet
    EXPECT_EQ (findEntry (entries, 5)->text, "Delete Clip [Del]");

    view->handleClipMenuResult (1001, filter, 0.0);
    view->handleClipMenuResult (2002, filter, 0.0);
    EXPECT_EQ (timeline.fxClips[0].filterType, 1);
    EXPECT_FLOAT_EQ (timeline.fxClips[0].intensity, 0.5f);
    EXPECT_EQ (undoName(), "Change Snap Filter Intensity");
    EXPECT_TRUE (findEntry (flatten (view->createClipMenu (filter)), 2002)->ticked);

    view->handleClipMenuResult (1, filter, 0.0);             // copy: paste is offered now
    EXPECT_TRUE (findEntry (flatten (view->createClipMenu ({ K::Logo, 0 })), 2)->enabled);

    view->handleClipMenuResult (4, filter, 8.0);
    EXPECT_EQ (timeline.fxClips.size(), 2u);
    EXPECT_EQ (undoName(), "Split Snap Filter Clip");

    view->handleClipMenuResult (5, filter, 0.0);
    EXPECT_EQ (timeline.fxClips.size(), 1u);
    EXPECT_FALSE (view->getPrimaryClip().isSet());           // nothing selected after a delete

    // Headers of the other kinds, and of an index that is gone.
    EXPECT_EQ (flatten (view->createClipMenu ({ K::Lyric, 0 })).front().text, "Lyric Clip: \"hello\"");
    EXPECT_EQ (flatten (view->createClipMenu ({ K::Audio, 0 })).front().text, "Audio Clip: Beat");
    EXPECT_EQ (flatten (view->createClipMenu ({ K::Media, 9 })).front().text, "Clip");

    // A right-click on a clip opens its menu and makes it the primary clip.
    click ({ xOf (3.0), rowY (logo) }, right());
    ASSERT_EQ (view->menus.size(), 1u);
    EXPECT_EQ (flatten (view->menus[0].menu).front().text, "Logo Clip: Brand");
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 0 }));
}

TEST_F (TimelineViewTest, SceneClipMenuAndItsDismissal)
{
    auto entries = flatten (view->createSceneClipMenu (0));
    EXPECT_EQ (entries.front().text, "Video/Scene Clip: Wall");
    EXPECT_NE (findEntry (entries, "1. 2D Spectrum Analyzers"), nullptr);
    EXPECT_NE (findEntry (entries, "10. Custom GLSL & .OBJ 3D Loader"), nullptr);
    EXPECT_TRUE (findEntry (entries, 1010)->ticked);
    EXPECT_NE (findEntry (entries, 1079), nullptr);
    EXPECT_TRUE (findEntry (entries, 11)->ticked);           // 2 x 2
    EXPECT_FALSE (findEntry (entries, 10)->ticked);
    EXPECT_EQ (findEntry (entries, 14)->text, "6x6 Festival LED Wall");

    timeline.sceneClips[0].gridCols = 3;                     // 2 x 3: no size ticked
    for (int id = 10; id <= 14; ++id)
        EXPECT_FALSE (findEntry (flatten (view->createSceneClipMenu (0)), id)->ticked) << id;

    view->handleSceneClipMenuResult (14, 0, 0.0);
    EXPECT_EQ (timeline.sceneClips[0].gridRows, 6);
    EXPECT_EQ (timeline.sceneClips[0].gridCols, 6);

    timeline.playheadSeconds = 1.0;
    view->handleSceneClipMenuResult (1033, 0, 0.0);
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 33);
    EXPECT_EQ ((int) param ("visual_mode"), 33);
    EXPECT_EQ ((int) param ("grid_rows"), 6);                // the scene was applied again

    // Dismissed without a choice: the user's live changes stay.
    kst::setParameterPlainValueAsSystem (processor.parameters, "visual_mode", 55.0f);
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_rows", 3.0f);
    view->handleSceneClipMenuResult (0, 0, 0.0);
    EXPECT_EQ ((int) param ("visual_mode"), 55);
    EXPECT_EQ ((int) param ("grid_rows"), 3);

    view->handleSceneClipMenuResult (20, 0, 2.0);
    EXPECT_EQ (timeline.sceneClips.size(), 3u);
    view->handleSceneClipMenuResult (21, 0, 0.0);
    EXPECT_EQ (timeline.sceneClips.size(), 2u);
    EXPECT_EQ (undoName(), "Delete Scene Clip");

    // A right-click on a scene clip opens this menu, captured for that clip and time.
    click ({ xOf (9.0), rowY (scene) }, right());
    ASSERT_EQ (view->menus.size(), 1u);
    view->menus[0].onResult (20);
    EXPECT_EQ (timeline.sceneClips.size(), 3u);
}

TEST_F (TimelineViewTest, TrackHeaderMenuItemsAndResults)
{
    const auto audio = flatten (view->createTrackHeaderMenu (audio0));
    EXPECT_EQ (audio.front().text, "Drums");
    EXPECT_FALSE (findEntry (audio, 3)->enabled);            // first of the audio block
    EXPECT_TRUE (findEntry (audio, 4)->enabled);
    EXPECT_EQ (findEntry (audio, 301), nullptr);              // no layering items for audio
    EXPECT_TRUE (findEntry (audio, 702)->ticked);
    EXPECT_NE (findEntry (audio, "This Track Height (42px)"), nullptr);
    EXPECT_EQ (findEntry (audio, 1)->text, "Mute Track");
    EXPECT_FALSE (findEntry (flatten (view->createTrackHeaderMenu (audio1)), 4)->enabled);

    const auto mediaMenu = flatten (view->createTrackHeaderMenu (media));
    EXPECT_EQ (itemIds (mediaMenu).front(), 14);
    EXPECT_TRUE (findEntry (mediaMenu, 301)->ticked);
    EXPECT_FALSE (findEntry (flatten (view->createTrackHeaderMenu (scene)), 3)->enabled);
    EXPECT_FALSE (findEntry (flatten (view->createTrackHeaderMenu (fx)), 4)->enabled);

    // Moves, mute, heights, layering.
    const auto footage = timeline.tracks[media].uid;
    view->handleTrackHeaderMenuResult (3, media);
    EXPECT_EQ (timeline.tracks[logo].uid, footage);
    EXPECT_EQ (view->getSelectedTrack(), (int) logo);
    EXPECT_EQ (undoName(), "Reorder Track");

    view->handleTrackHeaderMenuResult (1, audio1);
    EXPECT_TRUE (timeline.tracks[audio1].muted);
    EXPECT_EQ (findEntry (flatten (view->createTrackHeaderMenu (audio1)), 1)->text, "Unmute Track");

    view->handleTrackHeaderMenuResult (700, scene);
    EXPECT_EQ (timeline.getTrackHeight (scene), 18);
    EXPECT_TRUE (findEntry (flatten (view->createTrackHeaderMenu (scene)), 700)->ticked);
    view->handleTrackHeaderMenuResult (706, scene);
    EXPECT_EQ (timeline.getTrackHeight (scene), 28);
    EXPECT_EQ (timeline.getTrackHeight (audio0), 52);
    view->handleTrackHeaderMenuResult (709, scene);
    EXPECT_EQ (timeline.getTrackHeight (fx), 80);

    view->handleTrackHeaderMenuResult (300, scene);
    EXPECT_EQ (timeline.visualLayeringMode, 0);

    // The add items leave the selection alone, except the snap-filter one.
    const int selected = view->getSelectedTrack();
    view->handleTrackHeaderMenuResult (10, scene);
    view->handleTrackHeaderMenuResult (11, scene);
    EXPECT_EQ (view->getSelectedTrack(), selected);
    view->handleTrackHeaderMenuResult (13, scene);           // an audio track in front: the selection follows
    EXPECT_EQ (timeline.tracks[(size_t) view->getSelectedTrack()].uid, footage);
    view->handleTrackHeaderMenuResult (16, scene);
    EXPECT_EQ (view->getSelectedTrack(), (int) timeline.tracks.size() - 1);
    EXPECT_EQ (view->getPrimaryClip().kind, K::SnapFilter);

    // Rename opens the prompt, "Import File" the add-track menu, the media item a chooser.
    view->handleTrackHeaderMenuResult (5, scene);
    ASSERT_EQ (view->prompts.size(), 1u);
    EXPECT_EQ (view->prompts[0].form.title, "Rename Track");
    view->handleTrackHeaderMenuResult (12, scene);
    ASSERT_EQ (view->menus.size(), 1u);
    view->handleTrackHeaderMenuResult (14, logo);
    ASSERT_EQ (view->choosers.size(), 1u);

    // Delete; the last track can never go.
    const auto count = timeline.tracks.size();
    view->handleTrackHeaderMenuResult (2, scene);
    EXPECT_EQ (timeline.tracks.size(), count - 1);
}

TEST_F (TimelineViewTest, HeaderMenuResultFindsItsTrackByUid)
{
    click ({ 60, rowTop (logo) + 10 }, right());
    ASSERT_EQ (view->menus.size(), 1u);
    EXPECT_EQ (flatten (view->menus[0].menu).front().text, "Brand");

    // An audio track goes in front while the menu is open: "Mute" still mutes the logo track.
    timeline.addTrack (kst::TrackType::Audio, {}, {});
    view->menus[0].onResult (1);
    EXPECT_TRUE (timeline.tracks[logo + 1].muted);
    EXPECT_FALSE (timeline.tracks[logo].muted);

    // Its track removed, the result does nothing.
    click ({ 60, rowTop (scene + 1) + 10 }, right());
    timeline.removeTrack (scene + 1);
    const int steps = undoSteps();
    view->menus[1].onResult (6);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (TimelineViewTest, AutomationTargetListsAndResults)
{
    // An FX track: the routes, the master ticked, then its one target.
    auto entries = flatten (view->createAutomationTargetMenu (fx));
    EXPECT_EQ (entries.front().text, "Filters Automation Target");
    EXPECT_TRUE (findEntry (entries, 500)->ticked);
    EXPECT_EQ (findEntry (entries, 501 + scene)->text, "Route -> " + timeline.getRouteTargetName (scene));
    EXPECT_NE (findEntry (entries, 501 + media), nullptr);
    EXPECT_EQ (findEntry (entries, 501 + audio0), nullptr);
    EXPECT_EQ (findEntry (entries, 100)->text, "Target Track Route (V, T, M, L)");
    EXPECT_EQ (findEntry (entries, 221), nullptr);           // nothing automated yet

    EXPECT_TRUE (view->handleAutomationMenuResult (501 + media, fx));
    EXPECT_EQ (timeline.tracks[fx].targetRouteTrack, (int) media);
    EXPECT_EQ (undoName(), "Change FX Track Target Route");
    EXPECT_TRUE (findEntry (flatten (view->createAutomationTargetMenu (fx)), 501 + media)->ticked);

    // A scene track: its lane is ticked; automated lanes say so and can be cleared.
    entries = flatten (view->createAutomationTargetMenu (scene));
    EXPECT_TRUE (findEntry (entries, 101)->ticked);          // mesh_deform_amount
    EXPECT_NE (findEntry (entries, "-- Color & Effects --"), nullptr);
    timeline.setAutomationKeyframe (scene, "mesh_deform_amount", 1.0, 0.5f, 0.0f, true);
    timeline.setAutomationKeyframe (scene, "fx_bloom", 1.0, 0.5f, 0.0f, true);
    entries = flatten (view->createAutomationTargetMenu (scene));
    EXPECT_EQ (findEntry (entries, 101)->text, "3D Vertex Deform [Automated]");
    EXPECT_EQ (findEntry (entries, 220)->text, "Clear 3D Deform Automation");
    EXPECT_EQ (findEntry (entries, 221)->text, "Clear ALL Automation on this Track (2 active)");

    EXPECT_TRUE (view->handleAutomationMenuResult (112, scene));       // the 13th scene target
    EXPECT_EQ (timeline.tracks[scene].activeAutomationParamID, "fx_bloom");
    EXPECT_TRUE (view->handleAutomationMenuResult (220, scene));
    EXPECT_FALSE (timeline.tracks[scene].hasAutomation ("fx_bloom"));
    EXPECT_TRUE (timeline.tracks[scene].hasAutomation ("mesh_deform_amount"));
    EXPECT_TRUE (view->handleAutomationMenuResult (221, scene));
    EXPECT_TRUE (timeline.tracks[scene].lanes.empty());

    EXPECT_FALSE (view->handleAutomationMenuResult (0, scene));
    EXPECT_FALSE (view->handleAutomationMenuResult (199, scene));

    // Audio: the EQ header before the seventh target; Lyric: the title and logo groups.
    entries = flatten (view->createAutomationTargetMenu (audio0));
    const auto eq = std::find_if (entries.begin(), entries.end(), [] (auto& e) { return e.text == "-- Audio EQ Bands --"; });
    ASSERT_NE (eq, entries.end());
    EXPECT_EQ ((eq + 1)->id, 106);
    EXPECT_NE (findEntry (flatten (view->createAutomationTargetMenu (lyric)), "-- Logo Overlay Controls --"), nullptr);

    // A click on a header's selector opens the menu.
    click (view->getAutomationSelectorBounds (scene).getCentre());
    ASSERT_EQ (view->menus.size(), 1u);
    EXPECT_EQ (flatten (view->menus[0].menu).front().text, "Visuals Automation Target");
}

TEST_F (TimelineViewTest, SnapFilterLaneMenuAddsAClipAtTheClick)
{
    const auto entries = flatten (view->createSnapFilterLaneMenu (fx));
    EXPECT_EQ (entries.front().text, "FX Track: Filters");
    EXPECT_EQ (itemIds (entries).size(), 12u);
    EXPECT_EQ (findEntry (entries, 103)->text, "CRT Scanlines");

    // A right-click on an empty spot of the lane opens it for the click time.
    click ({ xOf (12.0), rowY (fx) }, right());
    ASSERT_EQ (view->menus.size(), 1u);
    view->menus[0].onResult (103);
    ASSERT_EQ (timeline.fxClips.size(), 2u);
    EXPECT_EQ (timeline.fxClips[1].filterType, 3);
    EXPECT_EQ (timeline.fxClips[1].track, (int) fx);
    EXPECT_NEAR (timeline.fxClips[1].start, 12.0, 0.02);
    EXPECT_DOUBLE_EQ (timeline.fxClips[1].duration, 4.0);

    view->menus[0].onResult (0);
    EXPECT_EQ (timeline.fxClips.size(), 2u);
}
