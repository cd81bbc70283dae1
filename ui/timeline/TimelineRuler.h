#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kst
{

/*  The time ruler of the timeline view: which interval its labels and minor ticks use for the
    visible span and width, and the text of each label.

    The intervals run 0.1, 0.25, 0.5, 1, 2, 5, 10, 30 s, 1, 2, 5, 10, 30 min, 1 h and on in
    doubles, each used while the view shows at most about 25 of them; a view too narrow for
    that many labels side by side takes the next larger interval, so labels never overlap.

    Thread: message thread (fonts are measured).
*/
struct RulerScale
{
    double labelInterval = 1.0;
    double minorInterval = 0.25;
};

struct RulerLabel
{
    double time = 0.0;
    juce::String text;
};

namespace timeline_ruler
{
    /** The font of the labels. */
    juce::Font labelFont();

    /** The label of a tick: two decimals below 0.5 s intervals, one below 1 s, else whole
        seconds; followed by "s".
    */
    juce::String formatLabel (double time, double labelInterval);

    /** The scale for a view of `visibleDuration` seconds from `viewStart` drawn `laneWidth`
        pixels wide: the table's interval for the span, raised until the widest label of the
        view fits between two ticks.
    */
    RulerScale chooseScale (double viewStart, double visibleDuration, float laneWidth);

    /** The labelled ticks of a view from viewStart to viewStart + visibleDuration. */
    std::vector<RulerLabel> labelsFor (double viewStart, double visibleDuration, const RulerScale& scale);

    /** Pixels kept free between two labels. */
    constexpr float minimumLabelGap = 6.0f;

    /** Ticks drawn per kind at most, whatever the numbers (a guard against huge times). */
    constexpr int maxTicks = 2000;
}

} // namespace kst
