// What the timeline view accepts by drag and drop (visual modes from the pool, files from the
// desktop) and its two prompts: the forms they show and how the keyframe prompt reads its
// fields (good, blank, not a number, out of range).
#include "TimelineViewFixture.h"
#include "MediaFixtures.h"
#include "TimelineFixtures.h"

using qvtest::TimelineViewTest;
using K = kst::SelectedClipKind;
namespace prompts = kst::timeline_prompts;

namespace
{
    // Builds a drag as the pool would send it. There is no source component, so the view has only
    // the text and the position to go by.
    juce::DragAndDropTarget::SourceDetails modeDrag (const juce::String& description, juce::Point<int> at)
    {
        return { description, nullptr, at };
    }

    // Builds the answers a closed prompt hands to onClosed, keyed by field name, so the tests can
    // answer without a window.
    juce::StringPairArray fields (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::StringPairArray a;
        for (const auto& [name, text] : values)
            a.set (name, text);
        return a;
    }
}

// The drops build on each other: the clip indices below hold only because each step leaves its
// clips for the next.
TEST_F (TimelineViewTest, ModeDropsChangeOrAddSceneClips)
{
    // Interest depends on the prefix of the description; the position plays no part, so an empty
    // point will do.
    EXPECT_TRUE (view->isInterestedInDragSource (modeDrag ("KST_MODE:12", {})));
    EXPECT_FALSE (view->isInterestedInDragSource (modeDrag ("FX:12", {})));

    const auto names = kst::KestruneProcessor::getVisualModeNames();

    // Onto a scene clip: it takes the mode (81 is clamped to 79) and becomes the primary clip.
    view->itemDropped (modeDrag ("KST_MODE:81", { xOf (1.0), rowY (scene) }));
    // The mode is used as an index into the names, so an unclamped 81 would also pick the wrong
    // name or none.
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 79);
    EXPECT_EQ (timeline.sceneClips[0].name, names[79]);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Scene, 0 }));
    // The drop also writes the mode to the processor parameter, so clip and live picture agree.
    EXPECT_EQ ((int) param ("visual_mode"), 79);
    // The drop time comes from a pixel, hence the tolerance.
    EXPECT_NEAR (timeline.playheadSeconds.load(), 1.0, 0.02);

    // Onto an empty spot of the scene row: a new 4 s clip there.
    view->itemDropped (modeDrag ("KST_MODE:5", { xOf (5.0), rowY (scene) }));
    // The timeline had two scene clips; the check stops the test before index 2 is read.
    ASSERT_EQ (timeline.sceneClips.size(), 3u);
    EXPECT_EQ (timeline.sceneClips[2].track, (int) scene);
    EXPECT_NEAR (timeline.sceneClips[2].start, 5.0, 0.02);
    // Exact, because the length is a fixed default and not worked out from pixels.
    EXPECT_DOUBLE_EQ (timeline.sceneClips[2].duration, 4.0);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Scene, 2 }));
    EXPECT_EQ (undoName(), "Add Scene Clip");

    // Over the ruler, or an unreadable number: a free or new scene track, mode 0.
    view->itemDropped (modeDrag ("KST_MODE:abc", { xOf (6.0), 45 }));
    // The text after the prefix is no number, yet the drop is not refused: it still adds a clip,
    // with mode 0.
    ASSERT_EQ (timeline.sceneClips.size(), 4u);
    EXPECT_EQ (timeline.sceneClips[3].visualMode, 0);
    EXPECT_EQ (timeline.tracks[(size_t) timeline.sceneClips[3].track].type, kst::TrackType::Scene);
    EXPECT_NE (timeline.sceneClips[3].track, (int) scene);   // the scene track is busy at 6 s
    // The view selects the track that was picked or created, so the user sees where the clip went.
    EXPECT_EQ (view->getSelectedTrack(), timeline.sceneClips[3].track);

    // Over the header column the row under the drop counts (at the view's start time).
    view->itemDropped (modeDrag ("KST_MODE:3", { 60, rowY (scene) }));
    // At x = 60 the pointer gives no time of its own. The view's start time falls inside the first
    // clip, so that clip changes mode and no new one is added.
    EXPECT_EQ (timeline.sceneClips[0].visualMode, 3);
}

TEST_F (TimelineViewTest, FileDropsGoToTracksByType)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("timeline_drops");
    // Clears what an interrupted earlier run may have left, since the folder name is fixed.
    dir.deleteRecursively();
    dir.createDirectory();
    const auto wav = qvtest::writeTestWav (dir.getChildFile ("kick.wav"), 1.0, 48000.0, 2);
    // The capitals in the extension check that file types are matched without regard to case.
    const auto png = qvtest::writeTestPng (dir.getChildFile ("cover.PNG"), 32, 18, juce::Colours::red);
    const auto lrc = dir.getChildFile ("words.lrc");
    // Two timed lines, which must become two lyric clips.
    lrc.replaceWithText ("[00:01.00]first line\n[00:03.00]second line\n");

    // One usable file is enough for the view to take an interest, and only the names count, since
    // these paths do not exist.
    EXPECT_TRUE (view->isInterestedInFileDrag ({ "/x/a.txt", "/x/song.WAV" }));
    EXPECT_TRUE (view->isInterestedInFileDrag ({ "/x/clip.webm" }));
    EXPECT_FALSE (view->isInterestedInFileDrag ({ "/x/a.txt", "/x/b.doc" }));

    const auto lyricsBefore = timeline.lyricClips.size();
    // Four files land on an audio row, but each goes where its type belongs. The relative path
    // must be skipped.
    view->filesDropped ({ wav.getFullPathName(), lrc.getFullPathName(), png.getFullPathName(), "relative.wav" },
                        xOf (3.0), rowY (audio1));

    // One clip was there before and "kick.wav" adds one; a third would mean that "relative.wav"
    // had been imported.
    ASSERT_EQ (timeline.audioClips.size(), 2u);
    EXPECT_EQ (timeline.audioClips[1].track, (int) audio1);
    EXPECT_NEAR (timeline.audioClips[1].timelineStart, 3.0, 0.02);
    EXPECT_EQ (timeline.lyricClips.size(), lyricsBefore + 2);
    ASSERT_EQ (timeline.mediaClips.size(), 2u);
    EXPECT_TRUE (timeline.mediaClips[1].isStaticImage);
    // The picture was dropped on an audio row, so a media track had to be found or made for it.
    EXPECT_EQ (timeline.tracks[(size_t) timeline.mediaClips[1].track].type, kst::TrackType::Media);

    // A media import selects its clip.
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Media, 1 }));
    EXPECT_EQ (view->getSelectedTrack(), timeline.mediaClips[1].track);

    // A video dropped on the media row lands there, probed; a subtitle file goes to the lyric
    // import like a lyric file.
    const auto video = qvtest::makeMedia (dir.getChildFile ("clip.mp4"),
                                          { "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-pix_fmt", "yuv420p" });
    const auto srt = dir.getChildFile ("words.srt");
    srt.replaceWithText ("1\n00:00:01,000 --> 00:00:02,000\nhello\n");
    // Counted afresh, because the first drop already added two lyric clips.
    const auto lyricsNow = timeline.lyricClips.size();
    view->filesDropped ({ video.getFullPathName(), srt.getFullPathName() }, xOf (12.0), rowY (media));

    ASSERT_EQ (timeline.mediaClips.size(), 3u);
    const auto& clip = timeline.mediaClips[2];
    EXPECT_FALSE (clip.isStaticImage);
    EXPECT_EQ (clip.track, (int) media);
    EXPECT_NEAR (clip.timelineStart, 12.0, 0.02);
    // The length comes from probing the generated two-second video, and the margin allows for
    // rounding in the container.
    EXPECT_NEAR (clip.duration, 2.0, 0.1);
    EXPECT_EQ (view->getPrimaryClip(), (kst::ClipRef { K::Media, 2 }));
    EXPECT_GE (timeline.lyricClips.size(), lyricsNow);       // the model's rule decides what a subtitle gives
    dir.deleteRecursively();
}

//==============================================================================
TEST (TimelinePrompts, NumbersAreReadStrictly)
{
    // For refused texts the value is a filler that is never compared.
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        { "12", true, 12.0 }, { " -3.5 ", true, -3.5 }, { "+.5", true, 0.5 }, { "1e2", true, 100.0 },
        { "7.", true, 7.0 }, { "", false, 0 }, { "abc", false, 0 }, { "12abc", false, 0 }, { "1.2.3", false, 0 },
        { "-", false, 0 }, { ".", false, 0 }, { "1e", false, 0 }, { "1 2", false, 0 }, { "1e999", false, 0 },
    };

    for (const auto& c : cases)
    {
        // The whole text has to be a number, apart from spaces around it: "12abc" is refused and
        // not read as 12, and "1e999" is refused because it does not fit a double.
        const auto n = prompts::parseNumber (c.text);
        EXPECT_EQ (n.has_value(), c.ok) << "'" << c.text << "'";
        // The second condition keeps a failed check above from going on to read an empty optional.
        if (c.ok && n.has_value())
            EXPECT_DOUBLE_EQ (*n, c.value) << c.text;
    }
}

TEST_F (TimelineViewTest, RenamePromptFormAndResult)
{
    const auto form = prompts::makeRenameForm (timeline, lyric);
    // Everything below reads through the optional, so the test must stop here if there is no form.
    ASSERT_TRUE (form.has_value());
    EXPECT_EQ (form->title, "Rename Track");
    EXPECT_EQ (form->message, "Enter a new name for this track:");
    ASSERT_EQ (form->fields.size(), 1u);
    EXPECT_EQ (form->fields[0].name, "trackName");
    EXPECT_EQ (form->fields[0].text, "Words");
    EXPECT_EQ (form->fields[0].label, "Track Name:");
    ASSERT_EQ (form->buttons.size(), 2u);
    EXPECT_EQ (form->buttons[0].name, "Save");
    EXPECT_EQ (form->buttons[1].result, 0);
    // An index with no track behind it gives no form, so no prompt can open for it.
    EXPECT_FALSE (prompts::makeRenameForm (timeline, 99).has_value());

    // Result 1 is Save, but a name of spaces is empty once trimmed and leaves the old one in
    // place.
    view->applyTrackRename (lyric, 1, "   ");
    // Result 0 is Cancel, so even a usable name is dropped.
    view->applyTrackRename (lyric, 0, "Ignored");
    EXPECT_EQ (timeline.tracks[lyric].name, "Words");
    view->applyTrackRename (lyric, 1, "  Chorus  ");
    EXPECT_EQ (timeline.tracks[lyric].name, "Chorus");
    EXPECT_EQ (undoName(), "Rename Track");

    // Through the prompt the header menu opens: the answer goes to the track it was opened for.
    view->promptRenameTrack (logo);
    ASSERT_EQ (view->prompts.size(), 1u);
    // The new audio track goes in above the logo track and moves it down by one while the prompt
    // is still open.
    timeline.addTrack (kst::TrackType::Audio, {}, {});
    view->prompts[0].onClosed (1, fields ({ { "trackName", "Logos" } }));
    // The answer followed the track to its new index. A prompt that had kept only the old index
    // would have renamed its neighbour.
    EXPECT_EQ (timeline.tracks[logo + 1].name, "Logos");
}

TEST_F (TimelineViewTest, KeyframePromptWithANativeField)
{
    // master_gain runs -24..24 dB: both fields. A point of 0.5 at 2 s reads 0 dB.
    timeline.setActiveAutomationKeyframe (audio0, 2.0, 0.5f, 0.0f, true);
    const auto form = prompts::makeKeyframeForm (timeline, processor.parameters, audio0, 0);
    ASSERT_TRUE (form.has_value());
    EXPECT_TRUE (form->hasNativeField);
    // The stored 0.5 is a position within the range: -24 + 0.5 * 48 = 0 dB.
    EXPECT_EQ (form->nativeText, "0.00");
    EXPECT_EQ (form->percentText, "50.00");
    EXPECT_EQ (form->timeText, "2.00");
    EXPECT_EQ (form->form.message, "Track: A1 (Drums)  |  Parameter: Input Gain\n"
                                   "Enter an exact parameter value (-24.0 to 24.0) or percentage (0 to 100):");
    ASSERT_EQ (form->form.fields.size(), 3u);
    EXPECT_EQ (form->form.fields[0].label, "Exact Parameter Value [-24.0 to 24.0]:");
    EXPECT_EQ (form->form.fields[1].name, "percentValue");
    EXPECT_EQ (form->form.fields[2].name, "timeSeconds");
    EXPECT_EQ (form->form.buttons[1].name, "Delete Point");

    // Supplies the range that turns a native value into the stored 0..1 value.
    const auto* p = processor.parameters.getParameter ("master_gain");

    // The value is the stored 0..1 value and "at" is in seconds; both are ignored in rows that are
    // refused.
    struct Case { const char* what; const char* native; const char* percent; const char* time; bool ok; float value; double at; };
    // The native field wins unless it is blank or only the percent was edited, which shows by
    // comparing with the texts the form opened with. 12 dB gives (12 + 24) / 48 = 0.75. Values
    // beyond a range are clamped: 100 dB to 1, 150 percent to 1, time -3 to 0. A blank time keeps
    // the old 2 s, and a trailing "%" or "s" is accepted.
    const Case cases[] = {
        { "nothing edited: the native field", "0.00", "50.00", "2.00", true, 0.5f, 2.0 },
        { "native edited",                     "12",   "50.00", "2.00", true, 0.75f, 2.0 },
        { "native above its range",            "100",  "50.00", "",     true, 1.0f, 2.0 },
        { "only the percent edited",           "0.00", "25%",   "1.5s", true, 0.25f, 1.5 },
        { "percent above 100",                 "0.00", "150",   "-3",   true, 1.0f, 0.0 },
        { "native emptied, percent counts",    "",     "40",    "2.00", true, 0.4f, 2.0 },
        { "native not a number",               "loud", "50.00", "2.00", false, 0.0f, 0.0 },
        { "percent not a number",              "0.00", "half",  "2.00", false, 0.0f, 0.0 },
        { "time not a number",                 "0.00", "50.00", "soon", false, 0.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto entry = prompts::readKeyframeEntry (*form, p, c.native, c.percent, c.time);
        EXPECT_EQ (entry.accepted, c.ok) << c.what;

        if (c.ok)
        {
            EXPECT_NEAR (entry.value, c.value, 1e-4f) << c.what;
            EXPECT_NEAR (entry.time, c.at, 1e-9) << c.what;
        }
        else
        {
            // A bad text in any of the three fields refuses the whole entry, with the same
            // wording.
            EXPECT_TRUE (entry.error.contains ("is not a number")) << c.what;
        }
    }
}

TEST_F (TimelineViewTest, KeyframePromptRefusesTextThatIsNotANumber)
{
    // A lane whose parameter runs 0..1 offers only the percent field.
    view->selectTrack (scene);
    // The lane's parameter is chosen first, so that the point set next belongs to it.
    timeline.setTrackAutomationParam (scene, "color_hue_shift");
    timeline.setActiveAutomationKeyframe (scene, 6.0, 0.5f, 0.0f, true);

    // A right-click on the point opens the prompt.
    const int pointY = rowTop (scene) + 4 + 34 - 17;
    // The point has value 0.5 and so lies halfway up the lane, which is where pointY aims.
    click ({ xOf (6.0), pointY }, right());
    ASSERT_EQ (view->prompts.size(), 1u);
    // The same prompt is answered several times below, and each answer acts on the point as the
    // one before left it.
    const auto& prompt = view->prompts[0];
    EXPECT_EQ (prompt.form.title, "Edit Automation Keyframe");
    EXPECT_FALSE (prompt.form.hasField ("nativeValue"));
    EXPECT_TRUE (prompt.form.message.endsWith ("\nEnter an exact value (0 to 100%):"));
    EXPECT_EQ (prompt.form.fields[0].label, "Parameter Value [0 - 100%]:");

    // The baseline for showing that a refused entry adds no undo step and an accepted one adds
    // exactly one.
    const int steps = undoSteps();
    // The time "7" is valid, but the bad percent refuses the entry as a whole, so the point must
    // not move either.
    prompt.onClosed (1, fields ({ { "percentValue", "lots" }, { "timeSeconds", "7" } }));
    const auto& points = timeline.tracks[scene].trackPoints;
    ASSERT_EQ (points.size(), 1u);
    EXPECT_FLOAT_EQ (points[0].value, 0.5f);
    EXPECT_DOUBLE_EQ (points[0].time, 6.0);
    EXPECT_EQ (undoSteps(), steps);
    ASSERT_EQ (view->notices.size(), 1u);
    // The notice quotes the text that was typed, so the user can tell which field to correct.
    EXPECT_TRUE (view->notices[0].contains ("\"lots\""));

    // A blank percent keeps the value; the time moves, as one step.
    prompt.onClosed (1, fields ({ { "percentValue", " " }, { "timeSeconds", "7.25" } }));
    EXPECT_FLOAT_EQ (points[0].value, 0.5f);
    EXPECT_DOUBLE_EQ (points[0].time, 7.25);
    EXPECT_EQ (undoName(), "Move Automation Keyframe");
    EXPECT_EQ (undoSteps(), steps + 1);

    // Delete Point removes it; Cancel does nothing.
    prompt.onClosed (0, {});
    EXPECT_EQ (points.size(), 1u);
    // Result 2 is Delete Point. It needs no fields, so an empty set of answers is enough.
    prompt.onClosed (2, {});
    EXPECT_TRUE (timeline.tracks[scene].trackPoints.empty());
    EXPECT_EQ (undoName(), "Delete Automation Keyframe");
}
