#pragma once

#include "engine/timeline/TimelineModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace kst
{

/*  The two text prompts of the timeline view as plain forms (title, message, named fields,
    buttons) and the reading of the keyframe prompt's fields. The view turns a form into an
    alert window; the rules of what the fields mean live here, apart from any window.

    Thread: message thread.
*/

/** What a prompt shows: its texts, its fields in order and its buttons. */
struct PromptForm
{
    struct Field
    {
        juce::String name;
        juce::String text;
        juce::String label;
    };

    struct Button
    {
        juce::String name;
        int result = 0;
        juce::KeyPress key;
    };

    juce::String title;
    juce::String message;
    std::vector<Field> fields;
    std::vector<Button> buttons;

    /** The initial text of a field; empty when there is none of that name. */
    juce::String textOf (const juce::String& fieldName) const;
    bool hasField (const juce::String& fieldName) const;
};

/** The keyframe value prompt of one point of a track's active lane, with what it showed. */
struct KeyframePromptForm
{
    int track = -1;
    int point = -1;
    double oldTime = 0.0;
    float oldValue = 0.0f;
    juce::String paramID;       // the lane's ID
    bool hasNativeField = false;
    float rangeStart = 0.0f;
    float rangeEnd = 100.0f;
    juce::String nativeText;    // as shown
    juce::String percentText;
    juce::String timeText;
    PromptForm form;
};

/** The result of reading a keyframe prompt: the new time and value, or why not. */
struct KeyframeEntry
{
    bool accepted = false;
    double time = 0.0;
    float value = 0.0f;
    juce::String error;         // why the entry was refused
};

namespace timeline_prompts
{
    /** Result ids of the prompts' buttons. */
    enum Result { cancel = 0, apply = 1, deletePoint = 2 };

    /** A plain decimal number (sign, digits, point, exponent), white space around allowed;
        nothing for empty text, words, several numbers or values that are not finite.
    */
    std::optional<double> parseNumber (const juce::String& text);

    /** The rename prompt of a valid track, or nothing. */
    std::optional<PromptForm> makeRenameForm (const TimelineModel& model, int track);

    /** The keyframe prompt of a valid point of a valid track's active lane, or nothing. The
        parameter of the lane's ID gives the native field unless its range is 0..1 or 0..100.
    */
    std::optional<KeyframePromptForm> makeKeyframeForm (const TimelineModel& model,
                                                        juce::AudioProcessorValueTreeState& parameters,
                                                        int track, int point);

    /** Reads the fields of an applied keyframe prompt. A percent field cut at its "%" and a time
        field cut at its "s" (when something comes before them); an empty field keeps the old value or time; the native field wins
        when it was edited, or when the percent field was left as shown. A field that is used
        but is not a number refuses the whole entry. Values are clamped to 0..1 and times to 0
        and later. `parameter` is the lane's parameter found again now (null when gone).
    */
    KeyframeEntry readKeyframeEntry (const KeyframePromptForm& form, const juce::RangedAudioParameter* parameter,
                                     const juce::String& nativeValue, const juce::String& percentValue,
                                     const juce::String& timeSeconds);
}

} // namespace kst
