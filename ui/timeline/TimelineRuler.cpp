#include "ui/timeline/TimelineRuler.h"

#include <cmath>

namespace kst::timeline_ruler
{

namespace
{
    struct Row
    {
        double maxVisibleDuration;  // this row serves views up to this span
        double labelInterval;
        double minorInterval;
    };

    // About 25 labels at most per view; the first five rows are the classic short-span table.
    constexpr Row rows[] = {
        { 2.5,     0.1,    0.02 },
        { 6.0,     0.25,   0.05 },
        { 12.0,    0.5,    0.1 },
        { 25.0,    1.0,    0.25 },
        { 50.0,    2.0,    0.5 },
        { 125.0,   5.0,    1.0 },
        { 250.0,   10.0,   2.0 },
        { 750.0,   30.0,   5.0 },
        { 1500.0,  60.0,   15.0 },
        { 3000.0,  120.0,  30.0 },
        { 7500.0,  300.0,  60.0 },
        { 15000.0, 600.0,  120.0 },
        { 45000.0, 1800.0, 300.0 },
        { 90000.0, 3600.0, 900.0 },
    };

    constexpr int numRows = (int) (sizeof (rows) / sizeof (rows[0]));

    /** Row i of the endless table: past the last row the intervals keep doubling. */
    RulerScale scaleOfRow (int i)
    {
        if (i < numRows)
            return { rows[i].labelInterval, rows[i].minorInterval };

        const double factor = std::pow (2.0, (double) (i - numRows + 1));
        return { rows[numRows - 1].labelInterval * factor, rows[numRows - 1].minorInterval * factor };
    }

    double firstTick (double viewStart, double interval)
    {
        return std::floor (viewStart / interval) * interval;
    }
}

juce::Font labelFont()
{
    return juce::Font (10.0f);
}

juce::String formatLabel (double time, double labelInterval)
{
    if (labelInterval < 0.5)
        return juce::String (time, 2) + "s";

    if (labelInterval < 1.0)
        return juce::String (time, 1) + "s";

    return juce::String (juce::roundToInt (time)) + "s";
}

RulerScale chooseScale (double viewStart, double visibleDuration, float laneWidth)
{
    if (! (visibleDuration > 0.0) || ! std::isfinite (viewStart))
        return scaleOfRow (0);

    int row = 0;
    while (row < numRows - 1 && visibleDuration > rows[row].maxVisibleDuration)
        ++row;

    // Past the table's reach the intervals double until about 25 labels remain.
    while (visibleDuration / scaleOfRow (row).labelInterval > 25.0 && row < numRows + 60)
        ++row;

    const auto font = labelFont();
    const double viewEnd = viewStart + visibleDuration;

    for (;; ++row)
    {
        const auto scale = scaleOfRow (row);
        const double spacing = scale.labelInterval / visibleDuration * (double) laneWidth;

        // The label of the last tick is the widest: the numbers only grow to the right.
        const auto widest = formatLabel (firstTick (viewEnd, scale.labelInterval), scale.labelInterval);
        const double needed = (double) (font.getStringWidthFloat (widest) + minimumLabelGap);

        if (spacing >= needed || laneWidth <= 0.0f || row >= numRows + 60)
            return scale;
    }
}

std::vector<RulerLabel> labelsFor (double viewStart, double visibleDuration, const RulerScale& scale)
{
    std::vector<RulerLabel> labels;
    const double viewEnd = viewStart + visibleDuration;
    const double start = firstTick (viewStart, scale.labelInterval);

    // Ticks are counted, not accumulated, so long spans do not drift.
    for (int k = 0; k < maxTicks; ++k)
    {
        const double t = start + k * scale.labelInterval;

        if (t > viewEnd)
            break;

        if (t >= viewStart - 0.001)
            labels.push_back ({ t, formatLabel (t, scale.labelInterval) });
    }

    return labels;
}

} // namespace kst::timeline_ruler
