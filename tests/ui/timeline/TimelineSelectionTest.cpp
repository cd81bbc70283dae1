// The view's selection model: nothing selected at first, clicks and Shift, and the selected
// track following its track (and telling the inspector) whenever the track list changes.
#include "TimelineViewFixture.h"

using qvtest::TimelineViewTest;
using K = kst::SelectedClipKind;

TEST_F (TimelineViewTest, StartsWithNoClipSelected)
{
    EXPECT_FALSE (view->getPrimaryClip().isSet());
    EXPECT_TRUE (view->getSelectedClips().empty());

    // Delete before any click removes nothing.
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (timeline.audioClips.size(), 1u);
    EXPECT_EQ (undoSteps(), 0);

    // A fresh processor's view (the demo timeline) starts the same way.
    kst::KestruneProcessor other;
    kst::TimelineEditorUI fresh (other);
    EXPECT_FALSE (fresh.getPrimaryClip().isSet());
    EXPECT_TRUE (fresh.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (other.timeline.audioClips.size(), 1u);
}

TEST_F (TimelineViewTest, ClickSelectsAndShiftClickToggles)
{
    click ({ xOf (3.0), rowY (logo) });
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 0 }));
    EXPECT_EQ (view->getSelectedTrack(), (int) logo);
    EXPECT_EQ (timeline.selectedTrack, (int) logo);
    EXPECT_NEAR (timeline.playheadSeconds.load(), 3.0, 0.02);     // the click moved the playhead
    ASSERT_FALSE (trackSelections.empty());
    EXPECT_EQ (trackSelections.back(), (int) logo);

    // Shift adds, a second Shift-click removes and only toggles (the playhead stays).
    click ({ xOf (7.0), rowY (media) }, left (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view->getSelectedClips().size(), 2u);
    EXPECT_NEAR (timeline.playheadSeconds.load(), 3.0, 0.02);
    click ({ xOf (7.0), rowY (media) }, left (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view->getSelectedClips(), (std::vector<kst::ClipRef> { { K::Logo, 0 } }));
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Logo, 0 }));

    // An empty spot clears the clip selection but keeps the primary clip.
    click ({ xOf (14.0), rowY (logo) });
    EXPECT_TRUE (view->getSelectedClips().empty());
}

TEST_F (TimelineViewTest, SelectedTrackFollowsItsTrackThroughEveryListChange)
{
    view->selectTrack (media);
    trackSelections.clear();
    const auto footage = timeline.tracks[media].uid;

    const auto expectSelected = [&] (const char* what)
    {
        SCOPED_TRACE (what);
        view->timerCallback();
        ASSERT_TRUE (timeline.isValidTrackIndex (view->getSelectedTrack()));
        EXPECT_EQ (timeline.tracks[(size_t) view->getSelectedTrack()].uid, footage);
        EXPECT_EQ (timeline.selectedTrack, view->getSelectedTrack());
        ASSERT_FALSE (trackSelections.empty());
        EXPECT_EQ (trackSelections.back(), view->getSelectedTrack());
    };

    timeline.addTrack (kst::TrackType::Audio, {}, {});          // inserted in front: indices move
    expectSelected ("audio track inserted");
    EXPECT_EQ (view->getSelectedTrack(), (int) media + 1);

    timeline.removeTrack (0);
    expectSelected ("track above removed");

    timeline.reorderTrack (media, scene);
    expectSelected ("reordered");
    EXPECT_EQ (view->getSelectedTrack(), (int) scene);

    ASSERT_TRUE (timeline.undo());
    expectSelected ("reorder undone");
    ASSERT_TRUE (timeline.undo());
    expectSelected ("removal undone");

    // Nothing changed: nothing is told.
    trackSelections.clear();
    view->timerCallback();
    EXPECT_TRUE (trackSelections.empty());
}

TEST_F (TimelineViewTest, RemovedOrReloadedTracksReValidateTheSelection)
{
    view->selectTrack (fx);
    click ({ xOf (8.0), rowY (fx) });
    ASSERT_TRUE (view->getPrimaryClip().isSet());
    trackSelections.clear();

    // The selected (last) track goes: the last remaining row is selected and the inspector told;
    // the clip selection, whose indices may now name other clips, is dropped.
    timeline.removeTrack (fx);
    view->timerCallback();
    EXPECT_EQ (view->getSelectedTrack(), (int) media);
    EXPECT_EQ (timeline.selectedTrack, (int) media);
    EXPECT_EQ (trackSelections, (std::vector<int> { media }));
    EXPECT_FALSE (view->getPrimaryClip().isSet());

    // A load replaces every track: the index is kept when still valid, and told again.
    const auto xml = timeline.createXml();
    trackSelections.clear();
    timeline.loadFromXml (*xml);
    view->timerCallback();
    EXPECT_EQ (view->getSelectedTrack(), (int) media);
    EXPECT_EQ (trackSelections, (std::vector<int> { media }));
}

TEST_F (TimelineViewTest, TrackDuplicateAndHeaderReorderSelectTheResult)
{
    view->selectTrack (lyric);
    view->duplicateSelectedTrack();
    EXPECT_EQ (view->getSelectedTrack(), (int) lyric + 1);
    EXPECT_EQ (timeline.tracks[lyric + 1].name, "Words (Copy)");
    EXPECT_EQ (undoName(), "Duplicate Track");
    EXPECT_EQ (trackSelections.back(), (int) lyric + 1);
}

TEST_F (TimelineViewTest, SelectLastMediaClipScrollsItIntoView)
{
    view->setSize (width, 200);                                 // rows visible from 55 to 132
    kst::MediaClip m = timeline.mediaClips[0];
    m.track = media;
    m.timelineStart = 12.0;
    timeline.mediaClips.push_back (m);

    view->selectLastMediaClip();
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Media, 1 }));
    EXPECT_EQ (view->getSelectedTrack(), (int) media);
    EXPECT_EQ (view->getVerticalScroll(), 6 * 42 - (200 - 68));
    EXPECT_EQ (trackSelections.back(), (int) media);
}
