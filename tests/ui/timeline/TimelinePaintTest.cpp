// What the timeline view paints: colours at known pixels of a snapshot (bands, badges, lanes,
// clip bodies, selection, the playhead), the caption of each clip kind, the repaint of a
// moving playhead limited to the strips it crosses, and captions kept clear of thumbnails, film
// strips and the selected track's automation chip.
#include "TimelineViewFixture.h"

#include "DrawnText.h"

using qvtest::TimelineViewTest;

namespace
{
    /** Channels may differ by antialiasing's rounding, a step or two. */
    bool isClose (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        // The channels are 8-bit but subtract as int, so a darker first colour gives a negative
        // difference and does not wrap. With the default tolerance 0x2c matches 0x2e and fails
        // against 0x2f. Alpha counts too.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 argb)
    {
        // A coordinate outside the image reads as transparent black, which matches none of the
        // opaque colours the tests pass.
        const auto actual = image.getPixelAt (x, y).getARGB();

        if (isClose (juce::Colour (actual), juce::Colour (argb)))
            return ::testing::AssertionSuccess();

        // Returning an AssertionResult instead of a bool puts the pixel and both colours into the
        // failure text, and the caller can still stream a label after it.
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << juce::String::toHexString ((int) actual) << ", expected "
                                             << juce::String::toHexString ((int) argb);
    }
}

TEST_F (TimelineViewTest, SnapshotColoursAtKnownPixels)
{
    // The 16 s timeline fills the 1160 px of lanes that start at x = 178, which is 72.5 px a
    // second. 5 s therefore falls at 178 + 362.5 = 540.5, the middle of column 540, where the
    // playhead line is probed.
    timeline.playheadSeconds = 5.0;
    const auto image = paintSnapshot();

    struct Probe { const char* what; int x, y; juce::uint32 argb; };

    const Probe probes[] = {
        { "toolbar",                 120, 20,                 0xff212126 },
        { "ruler band",              722, 40,                 0xff1d1d22 },
        { "below the rows",          100, 370,                0xff18181c },
        { "audio badge",             12,  rowTop (audio0) + 5, 0xff1e6b54 },
        { "scene badge",             12,  rowTop (scene) + 5,  0xff36588f },
        { "lyric badge",             12,  rowTop (lyric) + 5,  0xff854d0e },
        { "logo badge",              12,  rowTop (logo) + 5,   0xff7c3aed },
        { "media badge",             12,  rowTop (media) + 5,  0xff9333ea },
        { "fx badge",                12,  rowTop (fx) + 5,     0xffd97706 },
        { "selected track's lane",   1000, rowTop (audio1) + 35, 0xff1a1e28 },
        { "odd lane",                xOf (12.0), rowY (lyric), 0xff18181d },
        { "even lane",               xOf (12.0), rowY (logo),  0xff151519 },
        { "scene body",              400, rowTop (scene) + 32,  0xff2c4875 },
        { "scene title strip",       400, rowTop (scene) + 6,   0xff1e3354 },
        { "audio body",              xOf (4.0), rowTop (audio0) + 37, 0xff1a4d3e },
        { "media body",              686, rowTop (media) + 30,  0xff3b0764 },
        { "fx body",                 xOf (8.0), rowTop (fx) + 32, 0xff451a03 },
        { "playhead line",           540, 200,                 0xffe15a3e },
        { "playhead head",           536, 37,                  0xffe15a3e },
    };

    // All probes read the one snapshot, and EXPECT lets the rest run after a miss, so a single run
    // lists every wrong colour by its label.
    for (const auto& p : probes)
        EXPECT_TRUE (pixelIs (image, p.x, p.y, p.argb)) << p.what;
}

TEST_F (TimelineViewTest, SelectedClipGetsTheAccentOutlineAndAGroupTheOverlay)
{
    const int x = xOf (1.0), y = rowY (scene);
    const juce::uint32 body = 0xff2c4875;

    // Column 178 is the left edge of the lanes, where the first scene clip's outline shows once it
    // is selected. Reading it before the click shows that the accent found there later comes from
    // the selection.
    EXPECT_FALSE (pixelIs (paintSnapshot(), 178, y, 0xffe15a3e));

    click ({ x, y });
    ASSERT_EQ (view->getPrimaryClip(), (kst::ClipRef { kst::SelectedClipKind::Scene, 0 }));
    // The playhead is drawn in the same accent colour, but a plain click moves it to the clicked
    // time, here 1 s, well to the right of column 178. The outline check cannot pick it up by
    // mistake.
    auto image = paintSnapshot();
    EXPECT_TRUE (pixelIs (image, 178, y, 0xffe15a3e)) << "outline";
    EXPECT_TRUE (pixelIs (image, 400, rowTop (scene) + 32, body)) << "one clip: no overlay";

    click ({ xOf (9.0), y }, left (juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (view->getSelectedClips().size(), 2u);
    image = paintSnapshot();
    // The pixel lies in the first clip, which was already selected in the previous snapshot. Only
    // the size of the selection has changed, so a different colour here is the group overlay.
    EXPECT_FALSE (pixelIs (image, 400, rowTop (scene) + 32, body)) << "group: white overlay";
}

TEST_F (TimelineViewTest, CaptionOfEachClipKind)
{
    using K = kst::SelectedClipKind;
    timeline.mediaClips.push_back (timeline.mediaClips[0]);
    timeline.mediaClips[1].isStaticImage = true;
    // The copy keeps the video's 4 s duration, so its caption differs only in the prefix and the
    // name.
    timeline.mediaClips[1].name = "still.png";

    // The last entry refers to a scene clip index that does not exist: the caption must then be
    // empty.
    const std::pair<kst::ClipRef, const char*> cases[] = {
        { { K::Audio, 0 },      "Beat" },
        { { K::Scene, 0 },      "[2x2] Wall" },
        { { K::Lyric, 0 },      "hello" },
        { { K::Logo, 0 },       "LOGO: Brand" },
        { { K::Media, 0 },      "VIDEO: clip.mp4 (4.0s)" },
        { { K::Media, 1 },      "IMAGE: still.png (4.0s)" },
        { { K::SnapFilter, 0 }, "[FX] Glitch -> V1 (4.0s)" },
        { { K::Scene, 7 },      "" },
    };

    for (const auto& [clip, caption] : cases)
        EXPECT_EQ (view->getClipCaption (clip), juce::String (caption)) << caption;

    // With no visual track left the filter reaches the master pass.
    timeline.tracks[scene].type = kst::TrackType::Audio;
    // The caption is asked for straight after the types change, with no timer callback between, so
    // it has to be worked out from the tracks as they are now.
    timeline.tracks[lyric].type = timeline.tracks[logo].type = timeline.tracks[media].type = kst::TrackType::Audio;
    EXPECT_EQ (view->getClipCaption ({ K::SnapFilter, 0 }), "[FX] Glitch -> Master (4.0s)");
}

TEST_F (TimelineViewTest, PlayheadPositionAndVisibility)
{
    const auto accentAt = [this] (double playhead, int x)
    {
        // The position has to be set before the snapshot, since paint reads it from the timeline.
        timeline.playheadSeconds = playhead;
        return pixelIs (paintSnapshot(), x, 200, 0xffe15a3e);
    };

    EXPECT_TRUE (accentAt (5.0, 540));
    // 10 s falls exactly on the boundary at x = 903, where a thin line would be blended over two
    // columns and match the accent in neither. Half a pixel more puts its centre at 903.5, inside
    // column 903.
    EXPECT_TRUE (accentAt (10.0 + 0.5 / secondsToPixels, xOf (10.0)));     // the line centred on a pixel

    // Zoomed in and scrolled past it, the playhead is not drawn.
    view->setZoom (4.0, 12.0);
    // The search below proves something only if 5 s really lies left of the visible range, so the
    // test stops here if the zoom did not scroll that far.
    ASSERT_GT (view->getViewStart(), 5.0);
    timeline.playheadSeconds = 5.0;
    const auto image = paintSnapshot();
    for (int x = 178; x < 1338; ++x)
        ASSERT_FALSE (pixelIs (image, x, 200, 0xffe15a3e)) << x;
}

TEST_F (TimelineViewTest, MovingPlayheadRepaintsOnlyItsStrips)
{
    timeline.playheadSeconds = 5.0;
    const auto strip = view->getPlayheadStrip (5.0);

    // The strip holds the whole head and line, and is narrow.
    EXPECT_LE (strip.getX(), 540 - 7);
    // The line fills column 540, so its right edge is 541, and the head reaches 7 px to each side.
    // The strip must cover 533 to 548, which is 15 px, and the next check allows it at most 20.
    EXPECT_GE (strip.getRight(), 541 + 7);
    EXPECT_LE (strip.getWidth(), 20);

    // Painting only the old and the new strip gives the same pixels there as a full paint.
    const auto before = paintSnapshot();
    // Half a second moves the line by about 36 px, more than a strip's width, so the old and new
    // strips do not overlap and each has to be repainted for itself.
    timeline.playheadSeconds = 5.5;
    const auto full = paintSnapshot();

    // juce::Image objects share their pixels when copied, so createCopy is what gives the partial
    // paint an image of its own, starting from the old frame.
    juce::Image partial = before.createCopy();
    {
        // The inner block ends the Graphics object before any pixel is read, so that its drawing
        // has reached the image.
        juce::Graphics g (partial);
        juce::RectangleList<int> area;
        area.add (view->getPlayheadStrip (5.0));
        area.add (view->getPlayheadStrip (5.5));
        // paint() still draws the whole view, and the clip region alone limits what changes.
        // Without the first strip the old line would stay at 540; without the second the new one
        // would be missing.
        g.reduceClipRegion (area);
        view->paint (g);
    }

    // The comparison covers the full width, not just the strips, so it also fails if anything
    // elsewhere in the view changes with the playhead. Reading every third row is enough for a
    // vertical line.
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; ++x)
            ASSERT_TRUE (isClose (partial.getPixelAt (x, y), full.getPixelAt (x, y))) << x << ", " << y;
}

//==============================================================================
namespace
{
    bool isCaptionWhite (juce::Colour c)   { return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235; }

    int countCaptionPixels (const juce::Image& image, juce::Rectangle<float> area)
    {
        int n = 0;
        // Fractional bounds are rounded outwards, so 10.4 to 20.2 becomes 10 to 21, and then cut
        // to the image. An area wholly outside it counts 0.
        const auto r = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += isCaptionWhite (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

TEST_F (TimelineViewTest, AMediaCaptionStartsAfterItsThumbnailAndClearOfTheFilmStrip)
{
    // A thumbnail with no white in it: any white pixel on it is the caption's.
    juce::Image thumbnail (juce::Image::RGB, 160, 90, true);
    thumbnail.clear (thumbnail.getBounds(), juce::Colour (0xff208020));
    auto& clip = timeline.mediaClips[0];
    clip.thumbnail = thumbnail;

    struct Case { double duration; bool captioned; };
    // At 72.5 px a second the clips are 290, about 109 and about 43 px wide. The narrowest has
    // room for the thumbnail but not for a caption beside it.
    for (const auto c : { Case { 4.0, true }, Case { 1.5, true }, Case { 0.6, false } })
    {
        clip.duration = c.duration;
        const auto layout = view->getClipLayout ({ kst::SelectedClipKind::Media, 0 });
        const auto what = "a clip of " + juce::String (c.duration) + " s";

        ASSERT_FALSE (layout.thumbnail.isEmpty()) << what;
        EXPECT_EQ (! layout.caption.isEmpty(), c.captioned) << what;
        // The thumbnail is shrunk by a pixel on each side because the counter rounds outwards and
        // would otherwise take in pixels of its neighbours.
        EXPECT_EQ (countCaptionPixels (paintSnapshot(), layout.thumbnail.reduced (1.0f)), 0) << what << ": caption over the thumbnail";

        if (layout.caption.isEmpty())
            continue;

        const auto text = view->getCaptionTextBounds (view->getClipCaption ({ kst::SelectedClipKind::Media, 0 }), layout.caption);
        EXPECT_GE (text.getX(), layout.thumbnail.getRight()) << what;
        EXPECT_LE (text.getRight(), layout.body.getRight()) << what;

        // The film strip's holes run 1.5 to 4.5 px inside the top and bottom edges.
        EXPECT_GE (text.getY(), layout.body.getY() + 4.5f) << what;
        EXPECT_LE (text.getBottom(), layout.body.getBottom() - 4.5f) << what;
        // The bounds above come from the layout alone and would hold even if nothing were drawn,
        // so the painted pixels are counted as well.
        EXPECT_GT (countCaptionPixels (paintSnapshot(), text), 10) << what << ": the caption is not painted";
    }
}

TEST_F (TimelineViewTest, NoCaptionOfTheSelectedTrackLiesUnderItsAutomationChip)
{
    using K = kst::SelectedClipKind;
    const int lanesRight = 178 + 1160;

    // The last scene clip ends the timeline, under the chip at the lane's right end.
    auto outro = timeline.sceneClips[1];
    outro.name = "Outro: 3x3 Modular Wall";
    outro.start = 12.0;
    outro.gridRows = outro.gridCols = 3;
    timeline.sceneClips.push_back (outro);

    enum class Where { below, beside, chipGives, untouched };
    struct Case
    {
        const char* what;
        int height;
        bool withPoints;        // a status chip (185 wide) instead of the hint (210 wide)
        double start;
        Where where;
    };

    // The chip ends at 1338 - 6 = 1332, so the hint starts at 1122 and the status chip at 1147. A
    // clip at 12 s starts at x = 1048 and has 74 px free beside the hint. One at 15.2 s starts at
    // 1280, already under it, so there is no room beside it.
    const Case cases[] = {
        { "hint over a clip in a 42 px row: the caption goes under it", 42, false, 12.0, Where::below },
        { "status chip, same", 42, true, 12.0, Where::below },
        { "a 30 px row has no line under the chip: cut short beside it", 30, false, 12.0, Where::beside },
        { "a clip that starts under the chip in a 30 px row: the chip gives way", 30, false, 15.2, Where::chipGives },
        { "a tall row: the chip sits above the centred caption", 120, true, 13.0, Where::untouched },
    };

    for (const auto& c : cases)
    {
        timeline.tracks[scene].height = c.height;
        // The timeline is shared by all cases, so points left from an earlier one would turn the
        // hint into a status chip.
        timeline.tracks[scene].trackPoints.clear();
        if (c.withPoints)
            timeline.tracks[scene].trackPoints.push_back ({ 1.0, 0.5f });
        timeline.sceneClips[2].start = c.start;
        // The clip always ends at 16 s, so the timeline keeps its length and the pixel positions
        // stay the same from case to case.
        timeline.sceneClips[2].duration = 16.0 - c.start;
        // The chip belongs to the selected track, and each pass ends with the lyric track
        // selected, so the scene track has to be selected again.
        view->selectTrack (scene);

        const auto chip = view->getAutomationChipBounds();
        // Chip and snapshot are both taken while the scene track is selected; the checks further
        // down use them after the selection has moved on.
        const auto image = paintSnapshot();

        if (c.where == Where::chipGives)
            EXPECT_TRUE (chip.isEmpty()) << c.what;
        else
        {
            ASSERT_FALSE (chip.isEmpty()) << c.what;
            EXPECT_EQ (chip.getRight(), (float) lanesRight - 6.0f) << c.what;
            EXPECT_EQ (chip.getWidth(), c.withPoints ? 185.0f : 210.0f) << c.what;
        }

        // Every clip of the row keeps a caption, none of it under the chip, and it is painted.
        for (int i = 0; i < (int) timeline.sceneClips.size(); ++i)
        {
            const auto layout = view->getClipLayout ({ K::Scene, i });
            ASSERT_FALSE (layout.caption.isEmpty()) << c.what << ", clip " << i;
            const auto text = view->getCaptionTextBounds (view->getClipCaption ({ K::Scene, i }), layout.caption);
            // When the chip has given way its rectangle is empty and intersects nothing.
            EXPECT_FALSE (text.intersects (chip)) << c.what << ", clip " << i << ": " << text.toString() << " under " << chip.toString();
            EXPECT_TRUE (layout.body.contains (text)) << c.what << ", clip " << i;
            EXPECT_GT (countCaptionPixels (image, text), 10) << c.what << ", clip " << i;
        }

        // The last clip's caption against its place when the row is not selected (no chip).
        const auto last = view->getClipLayout ({ K::Scene, 2 }).caption;
        view->selectTrack (lyric);
        const auto withoutChip = view->getClipLayout ({ K::Scene, 2 }).caption;

        switch (c.where)
        {
            case Where::below:      EXPECT_GT (last.getY(), chip.getBottom()) << c.what; break;
            case Where::beside:     EXPECT_LE (last.getRight(), chip.getX()) << c.what; break;
            case Where::chipGives:
            // With the chip gone or above the text, the caption must keep its whole rectangle, not
            // only its left edge.
            case Where::untouched:  EXPECT_EQ (last, withoutChip) << c.what; break;
        }

        EXPECT_EQ (last.getX(), withoutChip.getX()) << c.what << ": the caption still starts where it did";
    }
}

TEST_F (TimelineViewTest, ALongTrackNameEndsBeforeTheLayerTagAndTheMuteButtonAndTheHeadersTooltipShowsItWhole)
{
    const juce::String name ("Lead Visuals");
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    constexpr float tagLeft = 82.0f, muteLeft = 150.0f;

    struct Case { const char* what; int track; int height; bool tag; };
    const Case cases[] = {
        { "a scene track's name beside its tag", scene, 42, true },
        { "the same on a 28 px row, centred", scene, 28, true },
        { "a snap-filter track's, beside its route", fx, 42, true },
        { "an audio track has no tag: the name runs to the mute button", audio0, 42, false },
        { "a row too low for a tag", lyric, 20, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Heights are reset on each pass because a row left at 28 or 20 px by an earlier case
        // would shift the rows below it.
        for (auto& track : timeline.tracks)
            track.height = 42;
        timeline.tracks[(size_t) c.track].height = c.height;
        // Earlier cases leave their tracks renamed, and the second one gives the scene track the
        // name it already has, which must also count as success.
        ASSERT_TRUE (timeline.renameTrack (c.track, name));

        // Nothing of the header crosses (the name ran through the tag: "Lead VisualsL2").
        const auto runs = qvtest::paintAndMeasureText (*view);
        EXPECT_TRUE (qvtest::isReadable (runs));

        const juce::Rectangle<float> header (2.0f, (float) rowTop (c.track) + 1.0f, 170.0f, (float) c.height - 2.0f);
        std::vector<qvtest::DrawnRun> nameRuns;
        // The header rectangle also holds the tag and the mute button, so the name is picked by
        // where its ink starts, between x = 38 and 48.
        for (const auto& run : qvtest::runsInside (runs, header))
            if (run.ink.getX() > 38.0f && run.ink.getX() < 48.0f)
                nameRuns.push_back (run);

        // A missing name or one drawn in two pieces fails here, before front() is called on the
        // list.
        ASSERT_EQ (nameRuns.size(), 1u);
        const auto& drawn = nameRuns.front();
        EXPECT_LT (drawn.ink.getRight(), c.tag ? tagLeft : muteLeft) << drawn.describe();
        // The name must be made to fit by cutting it, not by shrinking the font below 9.5.
        EXPECT_GE (drawn.fontHeight, 9.5f);

        // Shortened at a word where it must be; whole where it has the room.
        EXPECT_EQ (drawn.text, c.tag ? "Lead" + ellipsis : juce::String ("Lead Visuals")) << drawn.describe();

        // The whole name over any part of the header, nothing over the lane.
        EXPECT_EQ (view->getTooltipAt ({ 60, rowTop (c.track) + c.height / 2 }), name);
        // x = 160 lies beyond the mute button's left edge at 150, and the tooltip must still give
        // the track's name there.
        EXPECT_EQ (view->getTooltipAt ({ 160, rowTop (c.track) + 2 }), name);
        EXPECT_EQ (view->getTooltipAt ({ xOf (4.0), rowTop (c.track) + c.height / 2 }), juce::String());
    }

    EXPECT_EQ (view->getTooltipAt ({ 60, 20 }), juce::String()) << "the toolbar";
}
