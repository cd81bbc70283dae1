// Where the parts of a clip go: its body and title strip, a media clip's thumbnail, and its
// caption, which starts after the thumbnail and moves out from under the selected track's
// automation chip (below it when the clip has the height, else beside it).
#include "ui/timeline/TimelineEditorUI.h"

namespace kst
{

namespace
{
    constexpr float captionFontHeight = 10.0f;
    constexpr float minCaptionWidth = 12.0f;   // narrower, one letter and the ellipsis show only dots
    constexpr float captionGap = 7.0f;         // between a thumbnail and the caption after it
    constexpr float chipGap = 4.0f;            // between a caption and the chip beside it
    constexpr float chipHeight = 15.0f;
    constexpr float chipTopInset = 4.0f;
    constexpr float chipRightInset = 6.0f;
    constexpr float hintWidth = 210.0f;        // "AUTO: ... (Double-Click to Add)"
    constexpr float statusWidth = 185.0f;      // "AUTO: ... (50%)"
    constexpr float filmStripBand = 5.0f;      // the holes along a media clip's bottom edge
}

const juce::Font& TimelineEditorUI::getCaptionFont() const
{
    return fonts.get (captionFontHeight, true);
}

juce::Rectangle<float> TimelineEditorUI::getCaptionTextBounds (const juce::String& caption, juce::Rectangle<float> area) const
{
    const auto& font = getCaptionFont();
    const float width = std::min (font.getStringWidthFloat (caption), area.getWidth());
    return { area.getX(), area.getCentreY() - font.getHeight() / 2.0f, width, font.getHeight() };
}

juce::Rectangle<float> TimelineEditorUI::getClipBody (float x1, float x2, int top, int height)
{
    return { x1, (float) top + 2.0f, std::max (x2 - x1, 8.0f), (float) std::max (height - 4, 12) };
}

TimelineEditorUI::ClipLayout TimelineEditorUI::layoutClip (ClipRef clip, juce::Rectangle<float> body, int height,
                                                           juce::Rectangle<float> chip) const
{
    ClipLayout layout;
    layout.body = body;

    const auto kind = clip.kind;
    const float x1 = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    layout.stripHeight = juce::jlimit (0.0f, h, kind == SelectedClipKind::Media ? 14.0f : 13.0f);

    auto area = juce::Rectangle<float> (x1 + 10.0f, y, std::max (w - 20.0f, 0.0f), h);
    float lowestCaptionBottom = body.getBottom() - 1.0f;

    if (kind == SelectedClipKind::Audio)
    {
        area = { x1 + 5.0f, y, std::max (w - 10.0f, 0.0f), layout.stripHeight };
    }
    else if (kind == SelectedClipKind::SnapFilter)
    {
        area = { x1 + 8.0f, y, std::max (w - 16.0f, 0.0f), h };
    }
    else if (kind == SelectedClipKind::Media)
    {
        if (height > 25)
            lowestCaptionBottom = body.getBottom() - filmStripBand;

        if (timeline.mediaClips[(size_t) clip.index].thumbnail.isValid() && w > 36.0f && height > 23)
        {
            const float tw = std::min (std::max (w - 6.0f, 0.0f), std::min ((float) std::max (height - 8, 12) * 1.777f, w * 0.35f));
            layout.thumbnail = { x1 + 3.0f, y + 3.0f, tw, std::max (h - 6.0f, 0.0f) };

            // The caption starts after the picture: white text over a thumbnail cannot be read.
            const float left = layout.thumbnail.getRight() + captionGap;
            area = { left, y, std::max (x1 + w - 10.0f - left, 0.0f), h };
        }
    }

    // Only a box with room for a caption gets one: making the text costs more than the layout.
    if (area.getWidth() < minCaptionWidth)
        return layout;

    auto text = getClipCaption (clip);

    if (! chip.isEmpty() && getCaptionTextBounds (text, area).intersects (chip))
    {
        // Under the chip when the clip is tall enough for a line there; else cut short beside it.
        const auto below = juce::Rectangle<float>::leftTopRightBottom (area.getX(), chip.getBottom() + 1.0f,
                                                                      area.getRight(), lowestCaptionBottom);
        const auto beside = area.withRight (std::max (area.getX(), chip.getX() - chipGap));

        if (below.getHeight() >= captionFontHeight + 2.0f)
            area = below;
        else if (beside.getWidth() >= minCaptionWidth)
            area = beside;
        else
        {
            layout.coveredByChip = true;
            return layout;
        }
    }

    layout.caption = area;
    layout.text = std::move (text);
    return layout;
}

TimelineEditorUI::ClipLayout TimelineEditorUI::layoutClipInRow (ClipRef clip, int top, int height, const TimeAxis& axis,
                                                                juce::Range<float> span, juce::Rectangle<float> chip) const
{
    const float x1 = axis.toX (timeline_clips::startOf (timeline, clip));
    const float x2 = axis.toX (timeline_clips::endOf (timeline, clip));

    if (x2 < span.getStart() || x1 > span.getEnd())
        return {};

    return layoutClip (clip, getClipBody (x1, x2, top, height), height, chip);
}

TimelineEditorUI::ClipLayout TimelineEditorUI::getClipLayout (ClipRef clip) const
{
    if (! timeline_clips::isValid (timeline, clip))
        return {};

    const int track = timeline_clips::trackOf (timeline, clip);

    if (! timeline.isValidTrackIndex (track))
        return {};

    const int top = getTrackTop (track);
    const int height = timeline.getTrackHeight (track);

    if (! isRowVisible (top, height))
        return {};

    const auto lanes = getLaneAreaBounds().toFloat();
    const auto chip = track == selectedTrack ? getAutomationChipBounds() : juce::Rectangle<float>();
    return layoutClipInRow (clip, top, height, getTimeAxis(), { lanes.getX(), lanes.getRight() }, chip);
}

juce::Rectangle<float> TimelineEditorUI::getAutomationChipCandidate() const
{
    const int track = selectedTrack;

    if (! timeline.isValidTrackIndex (track))
        return {};

    const int top = getTrackTop (track);

    if (! isRowVisible (top, timeline.getTrackHeight (track)))
        return {};

    const auto lanes = getLaneAreaBounds().toFloat();
    const bool hint = timeline.tracks[(size_t) track].trackPoints.empty();
    const float width = std::min (lanes.getWidth() - 12.0f, hint ? hintWidth : statusWidth);

    if (width <= 0.0f)
        return {};

    return { lanes.getRight() - width - chipRightInset, (float) top + chipTopInset, width, chipHeight };
}

juce::Rectangle<float> TimelineEditorUI::getAutomationChipBounds() const
{
    const auto chip = getAutomationChipCandidate();

    if (chip.isEmpty())
        return {};

    const int top = getTrackTop (selectedTrack);
    const int height = timeline.getTrackHeight (selectedTrack);
    const auto axis = getTimeAxis();

    // The chip gives way to a caption of its row that has nowhere else to be read (clips of any
    // kind are painted in the row their track index names, so all kinds are looked at). Only
    // clips that reach under the chip are laid out.
    for (const auto kind : allClipKinds)
        for (int i = 0; i < timeline_clips::count (timeline, kind); ++i)
        {
            const ClipRef clip { kind, i };

            if (timeline_clips::trackOf (timeline, clip) == selectedTrack
                && layoutClipInRow (clip, top, height, axis, { chip.getX(), chip.getRight() }, chip).coveredByChip)
                return {};
        }

    return chip;
}

} // namespace kst
