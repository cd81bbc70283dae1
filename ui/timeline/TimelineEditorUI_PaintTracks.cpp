// Painting of the track rows: headers, lanes, the clips of the six kinds (placed by _ClipLayout)
// and the automation of the selected track. Rows outside the visible band, clips outside the view and anything outside
// the area being repainted are skipped before any drawing.
#include "ui/timeline/TimelineEditorUI.h"

#include "ui/lookandfeel/FittedText.h"
#include "ui/timeline/TimelinePalette.h"

namespace kst
{

using namespace timeline_palette;

namespace
{
    // The y where the rows start, just below the ruler. The 68 used for the height of the row area
    // further down is this value plus a 13 px margin at the bottom, so the two have to change
    // together.
    constexpr int rowsTop = 55;
    constexpr float tagLeft = 82.0f;    // the layer tag in a header
    constexpr float muteLeft = 150.0f;  // the mute button in a header
    constexpr float nameGap = 4.0f;     // between the name and the tag or the mute button

    /** Tops and heights of every track row, taken once per paint. */
    struct RowLayout
    {
        // Parallel vectors indexed by track, both filled in the order of the model's tracks.
        std::vector<int> tops, heights;

        // Rejects negative indices as well as those past the end, so a clip that names a track
        // outside the list can be skipped before either vector is read.
        bool isValid (int track) const noexcept { return juce::isPositiveAndBelow (track, (int) tops.size()); }
    };

    void strokeDashed (juce::Graphics& g, const juce::Path& path, float thickness, float on, float off)
    {
        juce::Path dashed;
        const float dashes[] = { on, off };
        // The last argument is the number of entries in the dash array, which has to be even:
        // drawn and skipped lengths alternate. The result is an outline, so it is filled, in the
        // current colour.
        juce::PathStrokeType (thickness).createDashedStroke (dashed, path, dashes, 2);
        g.fillPath (dashed);
    }

    /** The outline a stroke of a rounded rectangle would give, filled as the ring between the
        rectangle grown and shrunk by half the thickness: the same pixels for a fraction of the
        cost of building a stroke, which matters with hundreds of clips on screen.
    */
    void outlineRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness)
    {
        const float half = thickness / 2.0f;
        juce::Path ring;
        ring.addRoundedRectangle (r.expanded (half), corner + half);
        // Each corner radius moves with its edge so that the ring keeps an even width: a corner of
        // 3 with a thickness of 2.2 gives 4.1 outside and 1.9 inside. The lower bound keeps a
        // thick outline on a small corner from asking for a negative radius.
        ring.addRoundedRectangle (r.reduced (half), std::max (corner - half, 0.0f));
        // With the even-odd rule the inner rectangle is a hole. Under non-zero winding both
        // outlines run the same way round and the whole clip would be filled over.
        ring.setUsingNonZeroWinding (false);
        g.fillPath (ring);
    }

    /** A chip of text at the top right of a lane (hint or status). */
    void drawLaneChip (juce::Graphics& g, juce::Rectangle<float> box, float outlineAlpha, juce::Colour textColour,
                       const juce::Font& font, const juce::String& text)
    {
        g.setColour (chipFill.withAlpha (0.78f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (accent.withAlpha (outlineAlpha));
        g.drawRoundedRectangle (box, 3.0f, 0.9f);
        g.setColour (textColour);
        g.setFont (font);
        // Text too long for the chip, less 5 px on each side, ends in an ellipsis.
        g.drawText (text, box.reduced (5.0f, 0.0f), juce::Justification::centred, true);
    }
}

// Tells whether a row reaches the band between the ruler and the 13 px margin at the bottom. Both
// ends are inclusive, so a row that merely touches the band passes; the tests against the clip
// region and the clipping itself deal with that case.
bool TimelineEditorUI::isRowVisible (int top, int height) const
{
    return top + height >= rowsTop && top <= getHeight() - 13;
}

//==============================================================================
void TimelineEditorUI::paintTrackRows (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<int> rowsArea (0, rowsTop, w, std::max (h - 68, 0));

    if (! g.clipRegionIntersects (rowsArea))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Rows partly scrolled under the ruler are drawn at their full height, and this clip keeps
    // them from painting over the ruler or the scrollbar. It also holds for paintTrackHeader,
    // which sets none of its own.
    g.reduceClipRegion (rowsArea);

    const auto lanes = getLaneAreaBounds();
    const int audioCount = timeline.countAudioTracks();
    const int n = (int) timeline.tracks.size();
    int countOfType[8] = {};
    // The top is looked up once and then advanced by each height, which saves asking for the
    // position of every row.
    int top = getTrackTop (0);

    for (int i = 0; i < n; ++i)
    {
        const auto& track = timeline.tracks[(size_t) i];
        // Limited to the size of countOfType, so that an unexpected type value cannot index
        // outside it.
        const int typeIndex = juce::jlimit (0, 7, (int) track.type);
        // Counted before any row is skipped, so the number of a track does not depend on the
        // scroll position.
        const int numberOfType = ++countOfType[typeIndex];
        const int height = timeline.getTrackHeight (i);
        const int rowTop = top;
        // Advanced before the test below, because a row that is skipped still takes up its height.
        top += height;

        if (! isRowVisible (rowTop, height) || ! g.clipRegionIntersects ({ 0, rowTop, w, height }))
            continue;

        // With the audio tracks first in the list, this is the first row after them. If there are
        // only audio tracks the index is never reached and no divider appears.
        if (i == audioCount)
        {
            g.setColour (juce::Colour (0xff3b82f6));
            // The divider takes the row's top pixel line. Header and lane both start one pixel
            // lower, so they do not cover it although they are drawn after it.
            g.drawHorizontalLine (rowTop, 2.0f, (float) w);
        }

        paintTrackHeader (g, i, rowTop, height, numberOfType);

        // Lane background.
        const bool selected = i == selectedTrack;
        // The selected track's colour takes precedence over the alternating shades of odd and even
        // rows.
        g.setColour (selected ? juce::Colour (0xff1a1e28)
                              : ((i % 2) == 1 ? juce::Colour (0xff18181d) : juce::Colour (0xff151519)));
        g.fillRect (lanes.getX(), rowTop + 1, lanes.getWidth(), height - 2);
        g.setColour (selected ? juce::Colour (0xff1d3557) : juce::Colour (0xff111114));
        g.drawHorizontalLine (rowTop + height - 1, (float) lanes.getX(), (float) lanes.getRight());
    }

    // Where a dragged track would land.
    if (dragMode == DragMode::ReorderTrack && timeline.isValidTrackIndex (reorderSourceTrack)
        && timeline.isValidTrackIndex (reorderTargetTrack) && reorderSourceTrack != reorderTargetTrack)
    {
        const int targetTop = getTrackTop (reorderTargetTrack);
        // A track dragged down lands after its target, so the mark goes on the target's lower
        // edge; dragged up, it goes on the upper edge. Moving 1 to 3 marks the bottom of row 3,
        // moving 3 to 1 the top of row 1.
        const int y = reorderSourceTrack < reorderTargetTrack ? targetTop + timeline.getTrackHeight (reorderTargetTrack)
                                                              : targetTop;
        const bool audioSource = timeline.tracks[(size_t) reorderSourceTrack].type == TrackType::Audio;
        g.setColour (audioSource ? juce::Colour (0xff06b6d4) : accent);
        // Drawn after the loop, since the rows on either side would otherwise paint over the bar.
        g.fillRect (2, y - 2, w - 6, 3);
    }
}

// The row height decides how much is shown. Above 23 px come the grip dots and larger text, above
// 25 the layer tag, and above 33 a second line with the automation selector, for which name, tag
// and mute button move to the top. The index has to be valid, as it is used unchecked.
void TimelineEditorUI::paintTrackHeader (juce::Graphics& g, int i, int top, int height, int numberOfType)
{
    const auto& track = timeline.tracks[(size_t) i];
    const bool isSelected = i == selectedTrack;
    // The set of selected tracks is kept apart from the one selectedTrack, and the two get
    // different frames below.
    const bool inSet = selectedTracks.count (i) > 0;
    const bool reordering = dragMode == DragMode::ReorderTrack && reorderSourceTrack == i;
    const auto typeColour = trackTypeColour ((int) track.type);

    // Header box.
    const juce::Rectangle<float> box (2.0f, (float) top + 1.0f, 170.0f, (float) height - 2.0f);
    g.setColour (reordering ? juce::Colour (0xff343440)
                            : (isSelected || inSet ? juce::Colour (0xff2d2d3b) : juce::Colour (0xff1f1f25)));
    g.fillRect (box);

    if (isSelected)
    {
        g.setColour (juce::Colour (0xff38bdf8));
        g.drawRect (box, 2.0f);
    }
    else
    {
        // Members of the set get the accent frame once it holds at least two tracks. A track being
        // dragged gets it too, unless it is the selected one, whose blue frame is chosen first.
        g.setColour (reordering || (inSet && selectedTracks.size() >= 2) ? accent : juce::Colour (0xff111114));
        g.drawRect (box, 1.0f);
    }

    // Grip dots.
    if (height > 23)
    {
        g.setColour (juce::Colour (0xff71717a).withAlpha (0.6f));
        // The three dots are 5 px apart around the middle of the row: with a top of 100 and a
        // height of 40 they start at 115, 120 and 125.
        const int m = top + height / 2 - 5;

        for (int row = 0; row < 3; ++row)
        {
            g.fillEllipse (4.0f, (float) (m + row * 5), 2.0f, 2.0f);
            g.fillEllipse (7.0f, (float) (m + row * 5), 2.0f, 2.0f);
        }
    }

    // Type badge.
    const auto shortLabel = timeline.getTrackShortLabel (i);
    juce::ignoreUnused (numberOfType);  // the model's label counts the same way
    // Muting replaces the type's colour with grey here, while the tag's outline and the dot of the
    // selector keep theirs.
    g.setColour (track.muted ? juce::Colour (0xff3f3f46) : typeColour);
    g.fillRect (10, top + 1, 26, height - 2);
    g.setColour (juce::Colours::white);
    g.setFont (fonts.get (height > 23 ? 10.5f : 9.5f, true));
    g.drawText (shortLabel, juce::Rectangle<int> (10, top + 1, 26, height - 2), juce::Justification::centred, false);

    // Layer tag.
    bool tagShown = false;

    if (track.type != TrackType::Audio && height > 25)
    {
        juce::String tag;

        // An FX track shows where it is routed, with -1 standing for all tracks; other tracks that
        // are not audio show their layer.
        if (track.type == TrackType::FX)
            tag = track.targetRouteTrack == -1 ? juce::String ("ROUTE: ALL")
                                               : "ROUTE: " + timeline.getTrackShortLabel (track.targetRouteTrack);
        else
            tag = timeline.getVisualLayerLabel (i);

        if (tag.isNotEmpty())
        {
            // Remembered for the name below, which has to stop before the tag. An empty label
            // leaves it false and the name gets the wider space.
            tagShown = true;
            // In a row of two lines the tag sits on the first one, otherwise it is centred: a
            // height of 30 puts it 8.5 px below the top.
            const float y = height > 33 ? (float) top + 4.0f : (float) top + (float) (height - 13) / 2.0f;
            const juce::Rectangle<float> tagBox (tagLeft, y, 62.0f, 13.0f);
            g.setColour (juce::Colour (0xff18181b).withAlpha (0.75f));
            g.fillRoundedRectangle (tagBox, 2.5f);
            g.setColour (typeColour.withAlpha (0.65f));
            g.drawRoundedRectangle (tagBox, 2.5f, 1.0f);
            g.setColour (juce::Colour (0xffd4d4d8));
            g.setFont (fonts.get (8.5f, true));
            g.drawText (tag, tagBox, juce::Justification::centred, false);
        }
    }

    // Name: one line, the tag's, ending before the tag (or before the mute button where there is
    // none), shortened at a word; the header's tooltip shows it whole.
    g.setColour (track.muted ? juce::Colour (0xff808080) : juce::Colour (0xffe4e4e7));
    const auto nameFont = fonts.get (height > 23 ? 11.0f : 9.5f, true);
    // The name ends at x = 78 with a tag and at 146 without one, which leaves 36 or 104 px for it
    // in a tall row.
    const float nameRight = (tagShown ? tagLeft : muteLeft) - nameGap;

    if (height > 33)
        FittedText::draw (g, track.name, { 42.0f, (float) top + 3.0f, nameRight - 42.0f, 15.0f }, nameFont,
                          juce::Justification::topLeft, FittedText::Size::fixed, 1);
    else
        FittedText::draw (g, track.name, { 41.0f, (float) top + 1.0f, nameRight - 41.0f, (float) std::max (height - 2, 0) },
                          nameFont, juce::Justification::centredLeft, FittedText::Size::fixed, 1);

    // Automation selector.
    if (height > 33)
    {
        const auto selector = getAutomationSelectorBounds (i).toFloat();
        const bool hovered = hoveredSelectorTrack == i;
        const float cy = selector.getCentreY();

        g.setColour (hovered ? juce::Colour (0xff25252e) : juce::Colour (0xff131317));
        g.fillRoundedRectangle (selector, 3.0f);
        g.setColour (hovered ? accent : juce::Colour (0xff3b3b46));
        g.drawRoundedRectangle (selector, 3.0f, 1.0f);
        g.setColour (track.type == TrackType::FX ? juce::Colour (0xfff59e0b) : accent);
        g.fillEllipse (42.0f, cy - 3.0f, 6.0f, 6.0f);

        // Counts the automation lanes that hold at least one point; empty lanes do not add to the
        // badge.
        const int lanesWithPoints = (int) std::count_if (track.lanes.begin(), track.lanes.end(),
                                                         [] (const AutomationLane& l) { return ! l.points.empty(); });

        juce::String text;

        // Until an FX track has automation points of its own, the selector shows its route. From
        // the first point on it shows the parameter's label, as on other tracks.
        if (track.type == TrackType::FX && track.trackPoints.empty())
            text = "-> " + (track.targetRouteTrack == -1 ? juce::String ("Master (All)")
                                                         : timeline.getTrackShortLabel (track.targetRouteTrack));
        else
            text = getAutomationShortLabel (track.automationParamID);

        g.setColour (juce::Colour (0xffe4e4e7));
        g.setFont (fonts.get (10.0f, false));
        // With a badge the text ends at 134, just short of the badge at 138. Without one it may
        // run to 152, still clear of the arrow at 158.5.
        g.drawText (text, juce::Rectangle<float> (52.0f, selector.getY(), lanesWithPoints > 1 ? 82.0f : 100.0f, selector.getHeight()),
                    juce::Justification::centredLeft, true);

        if (lanesWithPoints > 1)
        {
            const juce::Rectangle<float> badge (138.0f, selector.getY() + 3.0f, 17.0f, 14.0f);
            g.setColour (accent.withAlpha (0.25f));
            g.fillRoundedRectangle (badge, 2.0f);
            g.setColour (accent);
            g.drawRoundedRectangle (badge, 2.0f, 1.0f);
            g.setFont (fonts.get (8.5f, true));
            // One lane is taken off the count, so three lanes with points read as +2.
            g.drawText ("+" + juce::String (lanesWithPoints - 1), badge, juce::Justification::centred, false);
        }

        juce::Path arrow;
        arrow.addTriangle (158.5f, cy - 2.0f, 165.5f, cy - 2.0f, 162.0f, cy + 2.5f);
        g.setColour (hovered ? juce::Colours::white : juce::Colour (0xffa1a1aa));
        g.fillPath (arrow);
    }

    // Mute button.
    {
        // In low rows the button shrinks to leave 4 px of the height free: a row of 17 px gets a
        // button of 13.
        const int h = std::min (height - 4, 15);
        const float y = height > 33 ? (float) top + 4.0f : (float) top + (float) (height - h) / 2.0f;
        const juce::Rectangle<float> mute (muteLeft, y, 18.0f, (float) h);
        g.setColour (track.muted ? juce::Colour (0xffdc2626) : juce::Colour (0xff2e2e36));
        g.fillRoundedRectangle (mute, 2.5f);
        g.setColour (juce::Colours::white);
        g.setFont (fonts.get (9.5f, true));
        g.drawText ("M", mute, juce::Justification::centred, false);
    }
}

//==============================================================================
juce::String TimelineEditorUI::getClipCaption (ClipRef clip) const
{
    // The reference is only a kind and an index and may outlive its clip. Checking it here is what
    // allows the unchecked indexing in each case below.
    if (! timeline_clips::isValid (timeline, clip))
        return {};

    const auto i = (size_t) clip.index;

    switch (clip.kind)
    {
        case SelectedClipKind::Audio:
            return timeline.audioClips[i].name;

        case SelectedClipKind::Scene:
        {
            const auto& c = timeline.sceneClips[i];
            // A scene of 3 rows and 4 columns named Intro reads as [3x4] Intro.
            return "[" + juce::String (c.gridRows) + "x" + juce::String (c.gridCols) + "] " + c.name;
        }

        case SelectedClipKind::Lyric:
            return timeline.lyricClips[i].text;

        case SelectedClipKind::Logo:
            return "LOGO: " + timeline.logoClips[i].name;

        case SelectedClipKind::Media:
        {
            const auto& c = timeline.mediaClips[i];
            return (c.isStaticImage ? "IMAGE: " : "VIDEO: ") + c.name + " (" + juce::String (c.duration, 1) + "s)";
        }

        case SelectedClipKind::SnapFilter:
        {
            const auto& c = timeline.fxClips[i];
            // The route is asked for at the clip's own start, not at the playhead, so the caption
            // does not change during playback. A target of -1 reads as Master.
            const int target = timeline.getFXRouteTarget (c.track, c.start);
            return "[FX] " + TimelineModel::getFilterTypeName (c.filterType) + " -> "
                   + (target == -1 ? juce::String ("Master") : timeline.getTrackShortLabel (target))
                   + " (" + juce::String (c.duration, 1) + "s)";
        }

        case SelectedClipKind::None:
            break;
    }

    return {};
}

// Draws the clips of all six kinds through one generic lambda. The chip is the area that captions
// on the selected track's row have to leave free.
void TimelineEditorUI::paintClips (juce::Graphics& g, juce::Rectangle<float> chip)
{
    const auto lanes = getLaneAreaBounds();
    const juce::Rectangle<int> clipArea (lanes.getX(), rowsTop, lanes.getWidth(), std::max (getHeight() - 68, 0));

    if (! g.clipRegionIntersects (clipArea))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Clips that start before the view keep their true coordinates; this clip cuts off what would
    // fall on the headers, the ruler or the scrollbar.
    g.reduceClipRegion (clipArea);

    const auto axis = getTimeAxis();
    const float laneX = (float) lanes.getX();
    const float laneRight = (float) lanes.getRight();
    const bool multiSelection = selectedClips.size() >= 2;

    RowLayout rows;
    {
        int top = getTrackTop (0);

        for (int i = 0; i < (int) timeline.tracks.size(); ++i)
        {
            const int height = timeline.getTrackHeight (i);
            // Storing the positions lets each clip find its row by index, without adding up the
            // heights of the tracks above it again.
            rows.tops.push_back (top);
            rows.heights.push_back (height);
            top += height;
        }
    }

    const auto drawClip = [&] (auto kindTag, int index, const auto& clip)
    {
        // The kind arrives as a type so that it is a compile-time constant. The if constexpr
        // branches below need that: each reads members, such as waveformPeaks, that the other clip
        // types need not have.
        constexpr auto kind = decltype (kindTag)::value;

        if (! rows.isValid (clip.track))
            return;

        const int top = rows.tops[(size_t) clip.track];
        const int height = rows.heights[(size_t) clip.track];

        if (! isRowVisible (top, height))
            return;

        const double start = getClipStart (clip);
        const double end = getClipEnd (clip);
        const float x1 = axis.toX (start);
        const float x2 = axis.toX (end);

        // A cheap test on the horizontal range, made before the body and the layout are worked
        // out, since with many clips most of the cost lies there.
        if (x2 < laneX || x1 > laneRight)
            return;

        const auto body = getClipBody (x1, x2, top, height);

        // The 2 px margin allows for the outline, which reaches past the body by half its width,
        // 1.1 px for a selected clip. Without it a small repaint beside a clip could leave the
        // outline broken.
        if (! g.clipRegionIntersects (body.getSmallestIntegerContainer().expanded (2)))
            return;

        const ClipRef ref { kind, index };
        // The chip lies on the selected track's row, so clips on other rows get an empty rectangle
        // and keep their full caption space.
        const auto layout = layoutClip (ref, body, height,
                                        clip.track == selectedTrack ? chip : juce::Rectangle<float>());
        const auto& r = layout.body;
        const float w = r.getWidth(), h = r.getHeight();
        // The palette is indexed by the kind's value less one, so its order has to follow that of
        // the enum.
        const auto colours = clipColours ((int) kind - 1);

        g.setColour (colours.body);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (colours.strip);
        // The strip is laid over the top of the body with the same corner radius, so the rounded
        // corners coincide.
        g.fillRoundedRectangle (r.withHeight (layout.stripHeight), 3.0f);

        if constexpr (kind == SelectedClipKind::Audio)
        {
            if (! clip.waveformPeaks.empty() && h > 16.0f)
            {
                g.setColour (juce::Colour (0xff6ee7b7).withAlpha (0.75f));
                // The middle of the space left under the top 13 px of the body: for a row top of
                // 100 and a body 36 px high it is 126.5.
                const float centre = (float) top + 2.0f + 13.0f + (h - 13.0f) / 2.0f;
                const auto numPeaks = (float) clip.waveformPeaks.size();

                // Peaks that land on one pixel column are drawn as one line of the largest: a
                // narrow clip would otherwise stack up to 256 translucent lines on a few pixels.
                int column = std::numeric_limits<int>::min();
                float columnPeak = 0.0f;

                // Draws the column gathered so far and does nothing before the first one. It runs
                // whenever the column changes and once more after the loop, without which the last
                // column would be missing.
                const auto flush = [&]
                {
                    if (column == std::numeric_limits<int>::min())
                        return;

                    // The height scales with the peak and stays inside the space under the strip:
                    // with a body of 36 px a peak of 1 reaches 9.35 px to each side of the centre.
                    const float half = (h - 14.0f) * columnPeak * 0.85f / 2.0f;
                    g.drawVerticalLine (column, centre - half, centre + half);
                };

                for (size_t i = 0; i < clip.waveformPeaks.size(); ++i)
                {
                    // Spreads the peaks evenly over the clip's width, so 256 peaks on a clip 64 px
                    // wide put four on each pixel column.
                    const float x = x1 + (float) i / numPeaks * w;

                    if (x < laneX || x > laneRight)
                        continue;

                    const int px = (int) x;

                    if (px != column)
                    {
                        flush();
                        column = px;
                        columnPeak = 0.0f;
                    }

                    columnPeak = std::max (columnPeak, clip.waveformPeaks[i]);
                }

                flush();
            }

            g.setColour (juce::Colours::white.withAlpha (0.7f));
            // The fade-in rises from the bottom left corner to the top at the time the fade ends.
            // A fade of zero length gives a vertical line at the clip's edge.
            g.drawLine (x1, (float) top + 2.0f + h, axis.toX (start + clip.fadeIn), (float) top + 2.0f, 1.3f);
            g.drawLine (axis.toX (end - clip.fadeOut), (float) top + 2.0f, x1 + w, (float) top + 2.0f + h, 1.3f);
        }
        else if constexpr (kind == SelectedClipKind::Media)
        {
            if (height > 25)
            {
                g.setColour (juce::Colour (0x35ffffff));

                // Counting from the clip's own left edge, even when that is scrolled out, keeps
                // the marks fixed to the clip while the view moves. Marks left of the lanes are
                // skipped, and the loop ends at the first one past the right edge.
                for (float x = x1 + 6.0f; x < x1 + w - 6.0f; x += 14.0f)
                {
                    if (x + 4.0f < laneX)
                        continue;

                    if (x > laneRight)
                        break;

                    g.fillRoundedRectangle (x, (float) top + 3.5f, 4.0f, 3.0f, 1.0f);
                    g.fillRoundedRectangle (x, (float) top + 2.0f + h - 4.5f, 4.0f, 3.0f, 1.0f);
                }
            }

            if (! layout.thumbnail.isEmpty())
            {
                // Images are drawn with the opacity of the current colour, and the one set for the
                // marks above is translucent. Without this line the thumbnail would come out
                // faint.
                g.setOpacity (1.0f);
                g.drawImage (clip.thumbnail, layout.thumbnail, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
                g.setColour (juce::Colour (0x40000000));
                g.drawRect (layout.thumbnail, 1.0f);
            }
        }

        if (isClipSelected (ref))
        {
            // The light wash appears when at least two clips are selected; a single selected clip
            // shows just the accent outline.
            if (multiSelection)
            {
                g.setColour (juce::Colour (0x24ffffff));
                g.fillRoundedRectangle (r, 3.0f);
            }

            g.setColour (accent);
            // Drawn after the waveform, the marks and the thumbnail so that none of them covers
            // the outline.
            outlineRoundedRectangle (g, r, 3.0f, 2.2f);
        }
        else
        {
            g.setColour (colours.outline);
            outlineRoundedRectangle (g, r, 3.0f, 1.0f);
        }

        // The layout returns an empty caption area when no text is to be drawn.
        if (! layout.caption.isEmpty())
        {
            g.setColour (juce::Colours::white);
            g.setFont (getCaptionFont());
            g.drawText (layout.text, layout.caption, juce::Justification::centredLeft, true);
        }

        // Audio clips get no edge handles here. For the other kinds they come last, over caption
        // and outline, on the clip under the mouse.
        if (kind != SelectedClipKind::Audio && ref == hoveredClip)
            drawClipEdgeHandles (g, r, hoveredClipEdge);
    };

    const auto drawAll = [&] (auto kindTag, const auto& clips)
    {
        // The position in the vector becomes the index in the ClipRef, which is how a clip is
        // matched with the selection and the hover.
        for (size_t i = 0; i < clips.size(); ++i)
            drawClip (kindTag, (int) i, clips[i]);
    };

    using K = SelectedClipKind;
    // Later kinds are painted over earlier ones where clips share a row. Each tag has to go with
    // the vector of its own kind, since it decides which members of the clip are read.
    drawAll (std::integral_constant<K, K::Audio>(), timeline.audioClips);
    drawAll (std::integral_constant<K, K::Scene>(), timeline.sceneClips);
    drawAll (std::integral_constant<K, K::Lyric>(), timeline.lyricClips);
    drawAll (std::integral_constant<K, K::Logo>(), timeline.logoClips);
    drawAll (std::integral_constant<K, K::Media>(), timeline.mediaClips);
    drawAll (std::integral_constant<K, K::SnapFilter>(), timeline.fxClips);
}

// Draws a bracket inside each end of a clip, open towards the middle. An edge of -1 highlights the
// start and 1 the finish; any other value leaves both plain.
void TimelineEditorUI::drawClipEdgeHandles (juce::Graphics& g, juce::Rectangle<float> r, int edge)
{
    for (const bool finish : { false, true })
    {
        const bool hot = edge == (finish ? 1 : -1);
        const float outer = finish ? r.getRight() - 2.5f : r.getX() + 2.5f;
        const float inner = finish ? r.getRight() - 8.0f : r.getX() + 8.0f;

        if (hot)
        {
            g.setColour (accent.withAlpha (0.28f));
            // The glow is 11 px wide and flush with the clip's edge, so the bracket, which reaches
            // 8 px in, lies within it.
            g.fillRoundedRectangle (finish ? r.getRight() - 11.0f : r.getX(), r.getY(), 11.0f, r.getHeight(), 3.0f);
        }

        juce::Path bracket;
        bracket.startNewSubPath (inner, r.getY() + 3.0f);
        bracket.lineTo (outer, r.getY() + 3.0f);
        bracket.lineTo (outer, r.getBottom() - 3.0f);
        bracket.lineTo (inner, r.getBottom() - 3.0f);

        g.setColour (hot ? juce::Colour (0xffff785a) : juce::Colours::white.withAlpha (0.92f));
        g.strokePath (bracket, juce::PathStrokeType (hot ? 2.4f : 1.9f));
    }
}

//==============================================================================
void TimelineEditorUI::paintAutomationOverlay (juce::Graphics& g, juce::Rectangle<float> chip)
{
    const int track = selectedTrack;

    if (! timeline.isValidTrackIndex (track))
        return;

    const int top = getTrackTop (track);
    const int height = timeline.getTrackHeight (track);

    if (! isRowVisible (top, height))
        return;

    const auto lanes = getLaneAreaBounds();
    const juce::Rectangle<int> clipArea (lanes.getX(), rowsTop, lanes.getWidth(), std::max (getHeight() - 68, 0));

    // The row is first cut to the visible band, so a repaint elsewhere in the lanes skips the
    // sampling of the curves below.
    if (! g.clipRegionIntersects (clipArea.getIntersection ({ 0, top, getWidth(), height })))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clipArea);

    const auto& t = timeline.tracks[(size_t) track];
    const auto axis = getTimeAxis();
    const float laneX = (float) lanes.getX();
    const float laneW = (float) lanes.getWidth();
    const float laneRight = laneX + laneW;
    // Leaves 4 px free above and below the curve. In rows lower than 18 px the range stays at 10
    // so that the curve does not collapse into a line.
    const float range = (float) std::max (height - 8, 10);
    // The y of value 0, with larger values going up. A row at 100 with a height of 48 has a range
    // of 40 and a baseline of 144, so 0.25 lies at 134 and 1 at 104.
    const float baseline = (float) top + 4.0f + range;
    // The number of samples is fixed, so the cost of a curve does not grow with the zoom or the
    // number of points. On lanes 960 px wide the 96 segments are 10 px each.
    constexpr int numSamples = 97;

    // Samples a function of time over the visible range and joins the results with straight lines.
    // The function is expected to give a value from 0 to 1.
    const auto curveOf = [&] (auto valueAt)
    {
        juce::Path path;

        for (int k = 0; k < numSamples; ++k)
        {
            // Dividing by one less than the number of samples puts the last one exactly on the end
            // of the view.
            const double time = axis.start + (double) k / (numSamples - 1) * axis.duration;
            const float x = axis.toX (time);
            const float y = baseline - range * valueAt (time);

            if (k == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        return path;
    };

    // The other lanes of the track, faint and dashed.
    for (const auto& lane : t.lanes)
    {
        // The active lane is left out because it is drawn solid below, on top of these.
        if (lane.paramID == t.activeAutomationParamID || lane.points.empty())
            continue;

        const auto path = curveOf ([&] (double time) { return timeline.getTrackAutomationValue (track, lane.paramID, time, 0.5f); });
        g.setColour (juce::Colour (0xff94a3b8).withAlpha (0.25f));
        strokeDashed (g, path, 1.1f, 4.0f, 4.0f);
    }

    const auto shortLabel = getAutomationShortLabel (t.automationParamID);

    if (t.trackPoints.empty())
    {
        juce::Path mid;
        // With no points there is no curve to show, so a faint dashed line marks the middle of the
        // range, the value 0.5.
        mid.startNewSubPath (laneX, baseline - range / 2.0f);
        mid.lineTo (laneX + laneW, baseline - range / 2.0f);
        g.setColour (accent.withAlpha (0.2f));
        strokeDashed (g, mid, 1.0f, 3.0f, 3.0f);

        // The hint takes the place of the status chip; the return below keeps both from being
        // drawn into the same box.
        if (! chip.isEmpty())
            drawLaneChip (g, chip, 0.6f, juce::Colour (0xffa1a1aa), fonts.get (9.0f, true),
                          "AUTO: " + shortLabel + " (Double-Click to Add)");
        return;
    }

    const auto curve = curveOf ([&] (double time) { return timeline.getActiveAutomationValue (track, time, 0.5f); });
    g.setColour (accent.withAlpha (0.95f));
    g.strokePath (curve, juce::PathStrokeType (1.6f));

    for (int i = 0; i < (int) t.trackPoints.size(); ++i)
    {
        const auto& point = t.trackPoints[(size_t) i];

        // Only the point's own time is tested, so a point just outside the view is left out whole,
        // even if its circle would reach into it.
        if (point.time < axis.start || point.time > axis.end())
            continue;

        const float x = axis.toX (point.time);
        const float y = baseline - range * point.value;
        // The track is compared as well as the index, since the same index exists on other tracks
        // too.
        const bool hot = (activeKeyframeTrack == track && activeKeyframeIndex == i)
                          || (hoveredKeyframeTrack == track && hoveredKeyframeIndex == i);
        const float radius = hot ? 5.0f : 3.5f;

        if (hot)
        {
            g.setColour (accent.withAlpha (0.35f));
            g.fillEllipse (x - 8.0f, y - 8.0f, 16.0f, 16.0f);
            g.setColour (juce::Colours::white);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.95f));
        }

        g.fillEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f);
        g.setColour (hot ? accent : accent.withAlpha (0.95f));
        g.drawEllipse (x - radius, y - radius, radius * 2.0f, radius * 2.0f, 1.5f);

        if (hot)
        {
            const float percent = point.value * 100.0f;
            // Values within 0.05 of a whole percent are written without a decimal: 49.97 becomes
            // 50%, while 42.5 stays 42.5%.
            const bool whole = std::abs (percent - std::round (percent)) < 0.05f;
            const auto label = (whole ? juce::String (juce::roundToInt (percent)) : juce::String (percent, 1))
                               + "% @ " + juce::String (point.time, 2) + "s";
            // Centres the 82 px label on the point and keeps it 4 px inside the lanes; the 86 is
            // the width plus that margin. The left limit is tested first and wins where both
            // apply.
            const float left = x - 41.0f < laneX + 4.0f ? laneX + 4.0f : std::min (x - 41.0f, laneRight - 86.0f);
            // The label goes above the point unless that would reach the top of the row. In a row
            // at 100, a point at 130 has its label at 108, but one at 110 would need 88 and gets
            // 119, below the point.
            const float labelTop = y - 22.0f <= (float) top + 2.0f ? y + 9.0f : y - 22.0f;
            const juce::Rectangle<float> box (left, labelTop, 82.0f, 15.0f);

            g.setColour (chipFill.withAlpha (0.92f));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (accent);
            g.drawRoundedRectangle (box, 3.0f, 1.0f);
            g.setColour (juce::Colours::white);
            g.setFont (fonts.get (9.5f, true));
            g.drawText (label, box, juce::Justification::centred, false);
        }
    }

    // Status chip: the lane's value at the playhead.
    if (chip.isEmpty())
        return;

    // The value is taken at the playhead, not at the mouse, so the chip has to be repainted as the
    // playhead moves to stay current.
    const float v = timeline.getActiveAutomationValue (track, timeline.playheadSeconds.load(), 0.5f);
    const int lanesWithPoints = (int) std::count_if (t.lanes.begin(), t.lanes.end(),
                                                     [] (const AutomationLane& l) { return ! l.points.empty(); });
    auto status = "AUTO: " + shortLabel + " (" + juce::String (juce::roundToInt (v * 100.0f)) + "%)";

    // The suffix counts the lanes with points besides one, the same way as the badge in the
    // track's header.
    if (lanesWithPoints >= 2)
        status << " [+" << (lanesWithPoints - 1) << "]";

    drawLaneChip (g, chip, 0.85f, bright, fonts.get (9.5f, true), status);
}

} // namespace kst
