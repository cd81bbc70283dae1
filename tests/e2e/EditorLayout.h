#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace qve2e::layout
{

/*  Where the standalone program's editor puts its parts in its first size (1340 x 840),
    worked out from the editor's and the panels' own layout rules, so a step clicks where a
    person would see the control. All points are relative to the main window's client area. */

constexpr int editorWidth = 1340, editorHeight = 840;

//==============================================================================
// Header (36 high; its controls 26 high from y 5) and tab bar (30 high at the bottom).
inline const juce::Rectangle<int> projectMenu { 168, 5, 96, 26 };
inline const juce::Rectangle<int> newTrackMenu { 270, 5, 110, 26 };
inline const juce::Point<int> popoutButton { 1152 + 51, 18 };
inline const juce::Point<int> settingsButton { 1260 + 36, 18 };
inline const juce::Point<int> deliverTab { 842 + 54, 814 + 11 };

//==============================================================================
// The panels between header and timeline.
inline const juce::Rectangle<int> pool { 4, 40, 255, 488 };
inline const juce::Rectangle<int> canvas { 263, 40, 804, 488 };
inline const juce::Rectangle<int> inspector { 1071, 40, 265, 488 };

/** Effects pool: the search box, and row i of its list (26 high, under the list's outline). */
inline const juce::Point<int> poolSearchBox { pool.getX() + 8 + 120, pool.getY() + 67 + 13 };
inline juce::Point<int> poolRow (int row) { return { pool.getX() + 8 + 100, pool.getY() + 100 + 26 * row + 13 }; }

/** Effects pool: wall-layout button i (0 "1x1" .. 4 "6x6"), 44 wide and 4 apart in the row
    above the "Independent Tile Modes" toggle. */
inline juce::Point<int> poolWallButton (int i) { return { pool.getX() + 8 + 48 * i + 22, pool.getY() + 348 + 12 }; }

/** Inspector: tab t (0 "3D & Scene" .. 3 "Audio & EQ") and the first slider rows of the tabs. */
inline juce::Point<int> inspectorTab (int tab) { return { inspector.getX() + 8 + 63 * tab + 30, inspector.getY() + 34 + 12 }; }

/** The slider of row `index` (from 0) of tab 0: 26 high rows 3 apart from y 66, the slider right
    of the 86-wide label, its track ending before the 48-wide value box. */
inline juce::Rectangle<int> sceneTabSlider (int index)
{
    return { inspector.getX() + 8 + 86, inspector.getY() + 66 + 29 * index, 249 - 86 - 48, 26 };
}

/** Tab 2: the text rows 22..24 (22 high, 2 apart, from y 132) and the "Load PNG..." button. */
inline juce::Rectangle<int> textTabSlider (int index)
{
    return { inspector.getX() + 8 + 86, inspector.getY() + 132 + 24 * index, 249 - 86 - 48, 22 };
}
inline const juce::Point<int> loadLogoButton { inspector.getX() + 8 + 61, inspector.getY() + 247 + 11 };

//==============================================================================
/** The timeline view along the bottom, and its own geometry: toolbar 34 high, ruler to y 55,
    header column 176 wide, lanes from x 178 over 1152 pixels. */
inline const juce::Rectangle<int> timeline { 4, 534, 1332, 274 };
constexpr int laneX = 178, laneWidth = 1332 - 180;
constexpr int rowsTop = 55;

/** The tool group starts at (width - 156) / 2 in the toolbar. */
constexpr int toolGroup = (1332 - 156) / 2;
inline const juce::Point<int> addTrackButton { timeline.getX() + 146 + 11, timeline.getY() + 7 + 10 };
inline const juce::Point<int> goToStartButton { timeline.getX() + 186 + 13, timeline.getY() + 6 + 11 };

/** A point of the play button's left pause bar (3.2 wide from 4.5 left of the button's centre):
    the accent (0xffe15a3e) while the timeline plays, the grey of the play triangle while not. */
inline const juce::Point<int> playPauseBar { timeline.getX() + 214 + 15 - 3, timeline.getY() + 6 + 11 };
inline const juce::Point<int> keyframeToolButton { timeline.getX() + toolGroup + 59 + 14, timeline.getY() + 17 };
inline const juce::Point<int> selectToolButton { timeline.getX() + toolGroup + 1 + 14, timeline.getY() + 17 };
inline const juce::Point<int> undoButton { timeline.getX() + toolGroup + 94 + 14, timeline.getY() + 17 };
inline const juce::Point<int> redoButton { timeline.getX() + toolGroup + 123 + 14, timeline.getY() + 17 };
inline const juce::Rectangle<int> timeReadOut { timeline.getX() + 280, timeline.getY() + 6, 132, 22 };

/** The x of a time on the lanes, for a view of `visibleSeconds` from 0. */
inline int timeX (double seconds, double visibleSeconds = 16.0)
{
    return timeline.getX() + laneX + juce::roundToInt (seconds / visibleSeconds * laneWidth);
}

/** The time at which the timeline's playhead stands in a screenshot, for a view of
    `visibleSeconds` from 0, read from the head it draws in the ruler (13 px wide in the accent
    colour 0xffe15a3e, at the ruler's top); negative when the screenshot shows none. `client` is
    where the main window's client area lies on the screen. Steps that follow playback read the
    playhead from the very screenshot they check, so the machine's pace does not matter. */
inline double playheadSeconds (const juce::Image& shot, juce::Point<int> client, double visibleSeconds = 16.0)
{
    const int y = client.y + timeline.getY() + 37;
    const int left = client.x + timeline.getX() + laneX;
    double sum = 0.0;
    int count = 0;

    for (int x = left; x < left + laneWidth && shot.isValid() && y < shot.getHeight(); ++x)
    {
        const auto c = shot.getPixelAt (x, y);
        if (std::abs (c.getRed() - 0xe1) <= 24 && std::abs (c.getGreen() - 0x5a) <= 24 && std::abs (c.getBlue() - 0x3e) <= 24)
        {
            sum += x;
            ++count;
        }
    }

    return count >= 3 ? (sum / count - left) / laneWidth * visibleSeconds : -1.0;
}

/** The top of track `track` on the screen of the window, for track heights `heights` and no
    vertical scroll. */
inline int trackTop (int track, const std::vector<int>& heights)
{
    int top = timeline.getY() + rowsTop;
    for (int i = 0; i < track && i < (int) heights.size(); ++i)
        top += heights[(size_t) i];
    return top;
}

/** The y at which a keyframe of value `value` (0..1) sits in a row. */
inline int keyframeY (int top, int height, float value)
{
    const int range = juce::jmax (height - 8, 10);
    return top + 4 + juce::roundToInt ((1.0f - value) * (float) range);
}

//==============================================================================
/** Project hub: its 740 x 510 panel centred in the editor. */
constexpr int hubX = (editorWidth - 740) / 2, hubY = (editorHeight - 510) / 2;
inline const juce::Point<int> hubHeaderBand { hubX + 700, hubY + 20 };                     // 0xff25252c
inline const juce::Rectangle<int> hubTitleBox { hubX + 295, hubY + 226, 425, 26 };
inline const juce::Rectangle<int> hubResolutionBox { hubX + 355, hubY + 258, 365, 26 };
inline const juce::Rectangle<int> hubFrameRateBox { hubX + 355, hubY + 290, 365, 26 };
inline const juce::Point<int> hubNewBlankButton { hubX + 195 + 262, hubY + 76 + 14 };
inline const juce::Point<int> hubOpenDemoButton { hubX + 195 + 262, hubY + 76 + 48 + 14 };
inline const juce::Point<int> hubOpenSavedButton { hubX + 195 + 262, hubY + 76 + 96 + 14 };
inline const juce::Point<int> hubApplyButton { hubX + 526 + 100, hubY + 471 + 15 };
inline const juce::Rectangle<int> settingsTitleBox { hubX + 195, hubY + 76, 525, 30 };   // the settings page's title box

//==============================================================================
/** Delivery dialog: 680 x 440 centred, its rows 16 inside its edge. */
constexpr int dialogX = (editorWidth - 680) / 2, dialogY = (editorHeight - 440) / 2;
inline const juce::Rectangle<int> dialogResolutionBox { dialogX + 16 + 90, dialogY + 16 + 88, 220, 26 };
inline const juce::Rectangle<int> dialogFrameRateBox { dialogX + 16 + 406, dialogY + 16 + 88, 242, 26 };
inline const juce::Rectangle<int> dialogPathBox { dialogX + 16 + 90, dialogY + 16 + 164, 470, 26 };
inline const juce::Point<int> dialogStartButton { dialogX + 16 + 324, dialogY + 16 + 208 + 18 };
inline const juce::Rectangle<int> dialogProgressBar { dialogX + 16, dialogY + 16 + 260, 648, 18 };
inline const juce::Point<int> dialogCloseButton { dialogX + 16 + 648 - 40, dialogY + 16 + 284 + 13 };
inline const juce::Point<int> dialogHeaderBand { dialogX + 600, dialogY + 20 };                // 0xff222226

/** The delivery dialog in cloud mode: the mode button, the endpoint box, the start button and
    the last row (status line and Close) below the progress bar. */
inline const juce::Point<int> dialogCloudModeButton { dialogX + 16 + 328 + 160, dialogY + 16 + 44 + 14 };
inline const juce::Rectangle<int> dialogEndpointBox { dialogX + 16 + 125, dialogY + 16 + 220, 523, 24 };
inline const juce::Point<int> dialogStartCloudButton { dialogX + 16 + 324, dialogY + 16 + 254 + 18 };
inline const juce::Rectangle<int> dialogCloudStatus { dialogX + 16, dialogY + 16 + 330, 556, 26 };
inline const juce::Rectangle<int> dialogCloudCloseButton { dialogX + 16 + 568, dialogY + 16 + 330, 80, 26 };

} // namespace qve2e::layout
