// Where the timeline view puts things: the time axis and its round trip, rows and resize edges,
// the toolbar's rectangles, narrow views, the ruler's intervals and labels.
#include "TimelineViewFixture.h"

#include "ui/timeline/TimelineRuler.h"

using qvtest::TimelineViewTest;
using Button = kst::TimelineEditorUI::ToolbarButton;

// Checks timeToX and xToTime against each other at several zooms, then pins the pixel positions at
// zoom 1, where 16 s span the 1160 px lane area.
TEST_F (TimelineViewTest, TimeAxisRoundTripsAcrossZoomsAndScrolls)
{
    struct Case { double zoom; double anchor; };
    const Case cases[] = { { 1.0, 0.0 }, { 2.0, 5.0 }, { 7.3, 11.0 }, { 32.0, 15.5 } };

    for (const auto& c : cases)
    {
        view->setZoom (c.zoom, c.anchor);
        const double visDur = view->getVisibleDuration();
        SCOPED_TRACE ("zoom " + std::to_string (c.zoom));

        // The visible span is 16 s divided by the zoom, floored at 0.5 s. At zoom 32 the division
        // gives exactly 0.5, so both limits meet there.
        EXPECT_NEAR (visDur, std::max (16.0 / c.zoom, 0.5), 1e-9);

        for (double f : { 0.0, 0.25, 0.5, 0.999 })
        {
            const double t = view->getViewStart() + f * visDur;
            // A round trip may be off by at most the time one pixel covers, about 0.014 s at zoom
            // 1, because a position passes through a float x.
            EXPECT_NEAR (view->xToTime (view->timeToX (t)), t, visDur / 1160.0);
        }

        // xToTime never leaves the visible range.
        EXPECT_DOUBLE_EQ (view->xToTime (0.0f), view->getViewStart());
        // 5000 lies far right of the lane's end at 1338, so the result is clamped to the end of
        // the visible range.
        EXPECT_DOUBLE_EQ (view->xToTime (5000.0f), view->getViewStart() + visDur);
    }

    // The loop leaves the view at zoom 32, so the pixel checks below need zoom 1 and a start of 0
    // again.
    view->setZoom (1.0, 0.0);
    EXPECT_FLOAT_EQ (view->timeToX (0.0), 178.0f);
    EXPECT_FLOAT_EQ (view->timeToX (16.0), 1338.0f);
    EXPECT_EQ (view->getLaneAreaBounds(), juce::Rectangle<int> (178, 35, 1160, 352));
    EXPECT_EQ (view->getScrollbarBounds(), juce::Rectangle<int> (178, 390, 1158, 8));
}

TEST_F (TimelineViewTest, RowsTopsEdgesAndSelectors)
{
    // One row of 80 px among 42 px rows shows that tops are summed from the actual heights: row 3
    // starts at 55 + 42 + 42 + 80 = 219.
    timeline.setTrackHeight (2, 80);

    // A negative index gives the top of the first row.
    EXPECT_EQ (view->getTrackTop (-3), 55);
    EXPECT_EQ (view->getTrackTop (0), 55);
    EXPECT_EQ (view->getTrackTop (3), 55 + 42 + 42 + 80);
    EXPECT_EQ (view->getTrackTop (9), 55 + 6 * 42 + 80 + 2 * 42);     // past the last row: 42 px each
    EXPECT_EQ (view->getTotalTrackHeight(), 6 * 42 + 80);

    EXPECT_EQ (view->trackAtY (54), -1);
    EXPECT_EQ (view->trackAtY (55), 0);
    // A row owns its top pixel but not the one at its bottom: row 2 covers 139 to 218, and 219
    // already belongs to row 3.
    EXPECT_EQ (view->trackAtY (55 + 84 + 79), 2);
    EXPECT_EQ (view->trackAtY (55 + 84 + 80), 3);
    EXPECT_EQ (view->trackAtY (399), 7);                                  // below the last track: the count

    EXPECT_EQ (view->trackResizeEdgeAt (55 + 42), 0);
    // The grip reaches 4 px below the edge at 97, so 101 still hits it and 102 does not.
    EXPECT_EQ (view->trackResizeEdgeAt (55 + 42 + 4), 0);
    EXPECT_EQ (view->trackResizeEdgeAt (55 + 42 + 5), -1);
    EXPECT_EQ (view->trackResizeEdgeAt (50), -1);

    // Selector: 19 px from 42 px up, height - 23 below that, none at 33 px or less.
    EXPECT_EQ (view->getAutomationSelectorBounds (0), juce::Rectangle<int> (36, 55 + 21, 134, 19));
    timeline.setTrackHeight (1, 34);
    // 34 - 23 = 11. At 42 px the same formula gives 19, so the two height rules join without a
    // jump.
    EXPECT_EQ (view->getAutomationSelectorBounds (1).getHeight(), 11);
    timeline.setTrackHeight (1, 33);
    EXPECT_TRUE (view->getAutomationSelectorBounds (1).isEmpty());
}

TEST_F (TimelineViewTest, ToolbarButtonsFollowTheWidth)
{
    EXPECT_EQ (view->getToolbarButtonBounds (Button::SelectTool), juce::Rectangle<int> (593, 6, 29, 22));
    EXPECT_EQ (view->getToolbarButtonBounds (Button::ZoomIn), juce::Rectangle<int> (1308, 7, 22, 20));
    EXPECT_EQ (view->toolbarButtonAt ({ 228, 15 }), Button::PlayPause);
    // Same x as the hit on PlayPause, but below the button.
    EXPECT_EQ (view->toolbarButtonAt ({ 228, 34 }), Button::None);
    EXPECT_EQ (view->toolbarButtonAt ({ 600, 15 }), Button::SelectTool);

    // The tool group never starts left of 428, so it never covers the time read-out.
    view->setSize (600, 200);
    EXPECT_EQ (view->getToolbarButtonBounds (Button::SelectTool).getX(), 429);
}

TEST_F (TimelineViewTest, NarrowViewsHaveNoLaneWidth)
{
    for (int w : { 120, 180, 181 })
    {
        view->setSize (w, 200);
        SCOPED_TRACE (w);
        // Up to a width of 180 the lane has no pixels, and timeToX returns its left edge for any
        // time. At 181 it is one pixel wide, so 7 s adds 7/16 px.
        EXPECT_FLOAT_EQ (view->timeToX (7.0), (float) std::min (w, 176) + 2.0f + (w == 181 ? 7.0f / 16.0f : 0.0f));
        // Even at 181, x = 300 gives the view start, not the clamped end that a wide lane returns.
        EXPECT_DOUBLE_EQ (view->xToTime (300.0f), view->getViewStart());
    }

    paintSnapshot();    // nothing to draw into, and nothing breaks
}

//==============================================================================
TEST (TimelineRuler, IntervalsAndLabelsAtSeveralZooms)
{
    struct Case
    {
        double visibleDuration;
        float laneWidth;
        double labelInterval;
        std::vector<const char*> firstLabels;
    };

    // The expected intervals keep labels at least 48 px apart: 240 s over 1160 px puts 10 s at
    // 48.3 px, while over 400 px it takes 30 s to reach 50 px.
    const Case cases[] = {
        { 16.0,  1160.0f, 1.0,  { "0s", "1s", "2s" } },             // 16 s at zoom 1
        { 0.5,   1160.0f, 0.1,  { "0.00s", "0.10s", "0.20s" } },     // zoom 32: two decimals
        { 5.0,   1160.0f, 0.25, { "0.00s", "0.25s", "0.50s" } },     // two decimals, never "0.2s"
        { 10.0,  1160.0f, 0.5,  { "0.0s", "0.5s", "1.0s" } },
        { 40.0,  1160.0f, 2.0,  { "0s", "2s", "4s" } },
        { 240.0, 1160.0f, 10.0, { "0s", "10s", "20s" } },            // a 4-minute song at zoom 1
        { 240.0, 400.0f,  30.0, { "0s", "30s", "60s" } },            // ...in a narrow view
        { 3600.0, 1160.0f, 300.0, { "0s", "300s", "600s" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.visibleDuration) + " s over " + juce::String (c.laneWidth) + " px");
        const auto scale = kst::timeline_ruler::chooseScale (0.0, c.visibleDuration, c.laneWidth);
        EXPECT_DOUBLE_EQ (scale.labelInterval, c.labelInterval);
        EXPECT_LT (scale.minorInterval, scale.labelInterval);

        const auto labels = kst::timeline_ruler::labelsFor (0.0, c.visibleDuration, scale);
        // Must stop the test on failure, since the loop below indexes labels up to this count.
        ASSERT_GE (labels.size(), c.firstLabels.size());

        for (size_t i = 0; i < c.firstLabels.size(); ++i)
            EXPECT_EQ (labels[i].text, juce::String (c.firstLabels[i]));

        // No label reaches into the next one.
        const auto font = kst::timeline_ruler::labelFont();

        for (size_t i = 1; i < labels.size(); ++i)
        {
            // Turns the time between two labels into pixels, to compare with the drawn width of
            // the left one.
            const double gap = (labels[i].time - labels[i - 1].time) / c.visibleDuration * c.laneWidth;
            EXPECT_GT (gap, font.getStringWidthFloat (labels[i - 1].text)) << labels[i - 1].text;
        }
    }
}

TEST (TimelineRuler, ScrolledViewsLabelFromTheirStart)
{
    const auto scale = kst::timeline_ruler::chooseScale (3.37, 2.0, 1160.0f);
    const auto labels = kst::timeline_ruler::labelsFor (3.37, 2.0, scale);

    ASSERT_FALSE (labels.empty());
    // Labels sit on round multiples of the interval, not on the view start, so a view from 3.37 s
    // begins with 3.40.
    EXPECT_EQ (labels.front().text, "3.40s");
    // The view ends at 3.37 + 2.0 = 5.37 s; the small slack absorbs floating-point rounding.
    EXPECT_LE (labels.back().time, 5.37 + 1e-9);
}
