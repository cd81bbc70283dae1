#pragma once

#include "engine/timeline/TimelineRecords.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kst
{

/*  The fixed tables of what each track type offers to automate in the timeline view, with a
    long label for the automation menu and a short one for track headers, lanes, the keyframe
    prompt and the "clear lane" menu items. The order of a table is part of it: the automation
    menu lists the entries in table order with item id 100 + position.

    The timeline view's static TimelineEditorUI::getAutomationTargets and
    TimelineEditorUI::getAutomationShortLabel are these two functions.

    Thread: any; the tables are constant and nothing here holds state.
*/

/** One automation target: the lane's ID, its menu label and its short label. */
struct AutomationTargetInfo
{
    juce::String paramID;
    juce::String label;
    juce::String shortLabel;
};

/** A fresh copy of the table for a track type. Audio, Scene, Media and FX have tables of their
    own; Lyric, Logo and any other value get the title-and-logo table. */
std::vector<AutomationTargetInfo> getAutomationTargets (TrackType type);

/** The short label of a lane ID: the first entry carrying it when the tables are searched in the
    order Scene, Audio, Lyric, Media, Logo, FX; the ID itself when no table carries it. */
juce::String getAutomationShortLabel (const juce::String& paramID);

} // namespace kst
