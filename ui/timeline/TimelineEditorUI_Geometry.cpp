// Where everything of the timeline view sits: the bands (toolbar 34 px, ruler 21 px, header
// column 176 px, scrollbar band 12 px), the time axis of the lanes, the track rows and the
// toolbar's buttons.
#include "ui/timeline/TimelineEditorUI.h"

namespace kst
{

namespace
{
    constexpr int toolbarHeight = 34;
    constexpr int rulerHeight = 21;
    constexpr int headerWidth = 176;
    constexpr int scrollbarBand = 12;
    constexpr int rowsTop = toolbarHeight + rulerHeight;    // 55
    constexpr double minVisibleSeconds = 0.5;
    constexpr double maxZoom = 32.0;
}

// Only the toolbar is trimmed at the top, so the ruler is part of this area; callers that want
// just the track rows must also check y against rowsTop.
juce::Rectangle<int> TimelineEditorUI::getLaneAreaBounds() const
{
    return getLocalBounds().withTrimmedTop (toolbarHeight)
                           .withTrimmedLeft (headerWidth)
                           .withTrimmedBottom (scrollbarBand)
                           .reduced (2, 1);
}

juce::Rectangle<int> TimelineEditorUI::getScrollbarBounds() const
{
    return getLocalBounds().withTrimmedLeft (headerWidth + 2)
                           .withTrimmedRight (4)
                           .removeFromBottom (scrollbarBand)
                           .reduced (0, 2);
}

double TimelineEditorUI::getVisibleDuration() const
{
    const double length = std::max (timeline.getTimelineLength(), 1.0);
    return std::max (length / juce::jlimit (1.0, maxZoom, zoom), minVisibleSeconds);
}

TimelineEditorUI::TimeAxis TimelineEditorUI::getTimeAxis() const
{
    const int w = getWidth();
    const int headerPart = std::min (w, headerWidth);
    // The lanes are inset 2 px on both sides: a 1000 px wide view gives left 178 and width 820. A
    // view narrower than the header gets width 0, not a negative one.
    return { viewStart, getVisibleDuration(), (float) (headerPart + 2), (float) std::max (w - headerPart - 4, 0) };
}

// Not clamped: a time outside the visible span gives an x outside the lanes, whereas xToTime holds
// its result within the span.
float TimelineEditorUI::timeToX (double time) const
{
    return getTimeAxis().toX (time);
}

// Inverse of timeToX inside the lanes. In a 1000 px wide view showing 0 to 16 s, x = 588 gives
// (588 - 178) / 820 = 0.5, so 8 s.
double TimelineEditorUI::xToTime (float x) const
{
    const int w = getWidth();
    const int headerPart = std::min (w, headerWidth);
    const float laneW = (float) std::max (w - headerPart - 4, 0);

    // Without this, a view with no room for lanes would divide by zero.
    if (laneW <= 1.0f)
        return viewStart;

    const float f = juce::jlimit (0.0f, 1.0f, (x - (float) (headerPart + 2)) / laneW);
    return viewStart + getVisibleDuration() * (double) f;
}

// Indices past the last track count as default-height rows, so the place of a row that does not
// exist yet can be asked for too. The result includes the scroll and may lie above the view.
int TimelineEditorUI::getTrackTop (int track) const
{
    int y = std::min (getHeight(), toolbarHeight) + rulerHeight - verticalScroll;
    const int n = (int) timeline.tracks.size();

    for (int i = 0; i < track; ++i)
        y += i < n ? timeline.getTrackHeight (i) : TimelineModel::defaultTrackHeight;

    return y;
}

// Gives -1 above the first row and the track count below the last, so callers must check the
// result before indexing. With two 42 px tracks and no scroll, y = 96 is row 0, y = 97 is row 1
// and y = 139 gives 2.
int TimelineEditorUI::trackAtY (int y) const
{
    const int d = y + verticalScroll - std::min (getHeight(), toolbarHeight) - rulerHeight;

    if (d < 0)
        return -1;

    const int n = (int) timeline.tracks.size();
    int bottom = 0;

    for (int i = 0; i < n; ++i)
    {
        bottom += timeline.getTrackHeight (i);

        if (bottom > d)
            return i;
    }

    return n;
}

int TimelineEditorUI::getTotalTrackHeight() const
{
    int total = 0;

    for (int i = 0; i < (int) timeline.tracks.size(); ++i)
        total += timeline.getTrackHeight (i);

    return total;
}

// Rows of 33 px or less have no selector and give an empty rectangle. At 34 px it is 11 px high,
// and from 42 px on it has its full 19 px.
juce::Rectangle<int> TimelineEditorUI::getAutomationSelectorBounds (int track) const
{
    const int height = timeline.getTrackHeight (track);

    if (height <= 33)
        return {};

    return { 36, getTrackTop (track) + 21, 134, std::min (height - 23, 19) };
}

int TimelineEditorUI::trackResizeEdgeAt (int y) const
{
    // The lower limit works out as getHeight() - 13, the last pixel above the scrollbar band, so
    // edges scrolled under the ruler or the scrollbar cannot be grabbed.
    if (y < rowsTop || y > toolbarHeight + (getHeight() - 46) - 1)
        return -1;

    int edge = rowsTop - verticalScroll;

    for (int i = 0; i < (int) timeline.tracks.size(); ++i)
    {
        edge += timeline.getTrackHeight (i);

        // An edge is caught up to 4 px above or below it; if two edges are in reach, the upper
        // track wins.
        if (std::abs (edge - y) < 5)
            return i;
    }

    return -1;
}

juce::Rectangle<int> TimelineEditorUI::getToolbarButtonBounds (ToolbarButton button) const
{
    const int id = (int) button;
    return juce::isPositiveAndBelow (id, numToolbarButtons + 1) ? buttonBounds[id] : juce::Rectangle<int>();
}

TimelineEditorUI::ToolbarButton TimelineEditorUI::toolbarButtonAt (juce::Point<int> p) const
{
    if (p.y < 0 || p.y > toolbarHeight - 1)
        return ToolbarButton::None;

    // Starts at 1 because slot 0 belongs to None, which resized() leaves empty.
    for (int id = 1; id <= numToolbarButtons; ++id)
        if (buttonBounds[id].contains (p))
            return (ToolbarButton) id;

    return ToolbarButton::None;
}

// Only the selected track's points are tested; the lane area includes the ruler, hence the extra
// check against rowsTop.
TimelineEditorUI::KeyframeHit TimelineEditorUI::hitTestKeyframe (juce::Point<int> p) const
{
    if (! getLaneAreaBounds().contains (p) || p.y < rowsTop)
        return {};

    const int track = selectedTrack;

    if (! timeline.isValidTrackIndex (track))
        return {};

    const auto& points = timeline.tracks[(size_t) track].trackPoints;

    if (points.empty())
        return {};

    // Value 0 sits on the baseline and value 1 a full range above it. A 42 px row has range 34, so
    // value 0 is 38 px below the row's top and value 1 is 4 px below it.
    const int range = std::max (timeline.getTrackHeight (track) - 8, 10);
    const float baseline = (float) (getTrackTop (track) + 4 + range);
    const double visDur = getVisibleDuration();
    constexpr float maxDistanceSquared = 121.0f;    // 11 px

    KeyframeHit best;
    float bestDistance = maxDistanceSquared;

    for (int i = 0; i < (int) points.size(); ++i)
    {
        const auto& point = points[(size_t) i];

        // Points slightly outside the visible span are still tested, since one just past the edge
        // can be within reach of the mouse.
        if (point.time < viewStart - 0.5 || point.time > viewStart + visDur + 0.5)
            continue;

        const float dx = timeToX (point.time) - (float) p.x;
        const float dy = baseline - (float) range * point.value - (float) p.y;
        const float distance = dx * dx + dy * dy;

        if (distance <= bestDistance)     // among equals the later point wins
        {
            bestDistance = distance;
            best = { true, track, i };
        }
    }

    return best;
}

juce::Rectangle<int> TimelineEditorUI::getPlayheadStrip (double time) const
{
    // floor, not a plain cast, because x is negative for times far left of the view and a cast
    // would round those towards zero. The strip runs from x - 9 to x + 9.
    const int x = (int) std::floor (timeToX (time));
    return { x - 9, toolbarHeight, 19, std::max (getHeight() - toolbarHeight - scrollbarBand, 0) };
}

void TimelineEditorUI::resized()
{
    const int w = getWidth();
    // The tool group is centred but never starts left of 428, which keeps it clear of the time
    // display ending at 412: a width of 1200 gives 522, a width of 900 gives 428.
    const int c = std::max ((w - 156) / 2, 428);

    const auto set = [this] (ToolbarButton b, int x, int y, int width, int height)
    {
        buttonBounds[(int) b] = { x, y, width, height };
    };

    set (ToolbarButton::AddTrack,     146, 7, 22, 20);
    set (ToolbarButton::GoToStart,    186, 6, 26, 22);
    set (ToolbarButton::PlayPause,    214, 6, 30, 22);
    set (ToolbarButton::Loop,         246, 6, 26, 22);
    timeDisplayBounds = { 280, 6, 132, 22 };
    toolGroupBounds = { c, 5, 156, 24 };
    set (ToolbarButton::SelectTool,   c + 1, 6, 29, 22);
    set (ToolbarButton::BladeTool,    c + 30, 6, 29, 22);
    set (ToolbarButton::KeyframeTool, c + 59, 6, 29, 22);
    set (ToolbarButton::Undo,         c + 94, 6, 28, 22);
    set (ToolbarButton::Redo,         c + 123, 6, 28, 22);
    set (ToolbarButton::ZoomReset,    w - 182, 7, 24, 20);
    set (ToolbarButton::ZoomOut,      w - 154, 7, 22, 20);
    set (ToolbarButton::ZoomSlider,   w - 130, 7, 96, 20);
    set (ToolbarButton::ZoomIn,       w - 32, 7, 22, 20);
}

//==============================================================================
void TimelineEditorUI::setZoom (double newZoom, double anchorTime)
{
    // A negative anchor time stands for the playhead.
    const double anchor = anchorTime >= 0.0 ? anchorTime : timeline.playheadSeconds.load();
    const double oldDuration = getVisibleDuration();
    // Must be measured before zoom changes, as getVisibleDuration() depends on it. An anchor
    // outside the view counts as lying on the nearer edge.
    const double f = juce::jlimit (0.0, 1.0, (anchor - viewStart) / oldDuration);

    zoom = juce::jlimit (1.0, maxZoom, std::isfinite (newZoom) ? newZoom : 1.0);

    const double duration = getVisibleDuration();
    const double length = std::max (timeline.getTimelineLength(), 1.0);
    // Keeps the anchor at the same fraction of the view: going from zoom 1 to 4 on a 16 s timeline
    // with the anchor at 8 s, f is 0.5, 4 s are visible and the view starts at 6 s. The clamp
    // keeps it within the timeline.
    viewStart = juce::jlimit (0.0, std::max (length - duration, 0.0), anchor - duration * f);
    repaint();
}

void TimelineEditorUI::setZoomFromSlider (int x)
{
    const auto slider = getToolbarButtonBounds (ToolbarButton::ZoomSlider);

    if (slider.getWidth() < 5)
        return;

    const double f = juce::jlimit (0.0, 1.0, (double) (x - slider.getX()) / (double) slider.getWidth());
    // Exponential, so equal slider steps multiply the zoom by equal factors: the left end gives 1,
    // the middle about 5.66 and the right end 32.
    setZoom (std::pow (maxZoom, f), timeline.playheadSeconds.load());
}

} // namespace kst
