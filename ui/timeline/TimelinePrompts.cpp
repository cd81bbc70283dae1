/*
 * Builds the rename and keyframe prompts from the timeline model, and turns the keyframe prompt's
 * typed text back into a clamped value and time. The keyframe form is a snapshot: it keeps the old
 * numbers, the parameter range and the exact strings shown. Reading compares the typed text with
 * those strings to tell which field was edited, so it needs the same form that was shown. Nothing
 * here writes to the model; the results are returned to the caller.
 */
#include "ui/timeline/TimelinePrompts.h"

#include "ui/timeline/AutomationTargets.h"

#include <cmath>

namespace kst
{

// A missing field and a field with empty text both give an empty string; hasField tells them
// apart. With duplicate names the first field counts.
juce::String PromptForm::textOf (const juce::String& fieldName) const
{
    for (const auto& field : fields)
        if (field.name == fieldName)
            return field.text;

    return {};
}

bool PromptForm::hasField (const juce::String& fieldName) const
{
    for (const auto& field : fields)
        if (field.name == fieldName)
            return true;

    return false;
}

namespace timeline_prompts
{

namespace
{
    /** The text up to (not including) the first `unit` character, trimmed on both sides: "50%"
        reads 50 and "1.5s" 1.5. A unit with nothing before it cuts nothing, so a word such as
        "soon" stays whole and is refused instead of reading as an empty field.
    */
    juce::String cutAndTrim (const juce::String& text, juce::juce_wchar unit)
    {
        auto trimmed = text.trim();
        const int at = trimmed.indexOfChar (unit);
        // Position 0 is not cut, and trimming first makes a leading blank irrelevant: " % "
        // becomes "%", which is later refused as a number. The match is case-sensitive, so "2S"
        // keeps its "S" when the unit is 's'.
        return (at > 0 ? trimmed.substring (0, at) : trimmed).trim();
    }

    juce::String notANumber (const juce::String& fieldLabel, const juce::String& text)
    {
        return "\"" + text + "\" in " + fieldLabel + " is not a number. The keyframe was not changed.";
    }
}

// Checks the whole text by hand first, because getDoubleValue reads a leading number and ignores
// what follows it, and gives 0 for plain words.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim();
    auto p = s.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "-"
    // do not.
    int mantissaDigits = 0;
    while (p.isDigit()) { ++p; ++mantissaDigits; }

    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++mantissaDigits; }
    }

    if (mantissaDigits == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (p.isDigit()) { ++p; ++exponentDigits; }

        if (exponentDigits == 0)
            return std::nullopt;
    }

    // Anything left over refuses the text, such as the second point in "1.5.2" or the comma in
    // "1,5".
    if (! p.isEmpty())
        return std::nullopt;

    const double value = s.getDoubleValue();
    // A well-formed text can still exceed the range of a double, as "1e999" does.
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::optional<PromptForm> makeRenameForm (const TimelineModel& model, int track)
{
    if (! model.isValidTrackIndex (track))
        return std::nullopt;

    PromptForm form;
    form.title = "Rename Track";
    form.message = "Enter a new name for this track:";
    form.fields.push_back ({ "trackName", model.tracks[(size_t) track].name, "Track Name:" });
    form.buttons.push_back ({ "Save", 1, juce::KeyPress (juce::KeyPress::returnKey) });
    form.buttons.push_back ({ "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) });
    return form;
}

std::optional<KeyframePromptForm> makeKeyframeForm (const TimelineModel& model,
                                                    juce::AudioProcessorValueTreeState& parameters,
                                                    int track, int point)
{
    if (! model.isValidTrackIndex (track))
        return std::nullopt;

    const auto& t = model.tracks[(size_t) track];

    if (! juce::isPositiveAndBelow (point, (int) t.trackPoints.size()))
        return std::nullopt;

    KeyframePromptForm k;
    k.track = track;
    k.point = point;
    k.oldTime = t.trackPoints[(size_t) point].time;
    k.oldValue = t.trackPoints[(size_t) point].value;
    // The active lane's ID comes first; the track's other automation ID is used only when that one
    // is empty.
    k.paramID = t.activeAutomationParamID.isNotEmpty() ? t.activeAutomationParamID : t.automationParamID;
    k.percentText = juce::String (k.oldValue * 100.0f, 2);
    k.timeText = juce::String (k.oldTime, 2);

    const auto shortLabel = getAutomationShortLabel (k.paramID);

    // The lane-only IDs (track opacity, FX route) have no parameter: they read as percent.
    if (auto* p = parameters.getParameter (k.paramID))
    {
        const auto& range = p->getNormalisableRange();
        k.rangeStart = range.start;
        k.rangeEnd = range.end;
        k.nativeText = juce::String (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, k.oldValue)), 2);
        // A range of -60 to 12 or 0 to 20000 gets its own field. For 0 to 1 and 0 to 100 the
        // percent field already says the same; the 0.01 tolerance absorbs float rounding.
        k.hasNativeField = std::abs (k.rangeStart) > 0.01f
                            || (std::abs (k.rangeEnd - 1.0f) > 0.01f && std::abs (k.rangeEnd - 100.0f) > 0.01f);
    }
    else
    {
        k.nativeText = k.percentText;
    }

    const auto lo = juce::String (k.rangeStart, 1);
    const auto hi = juce::String (k.rangeEnd, 1);

    auto& form = k.form;
    form.title = "Edit Automation Keyframe";
    form.message = "Track: " + model.getTrackShortLabel (track) + " (" + t.name + ")  |  Parameter: " + shortLabel;

    if (k.hasNativeField)
    {
        form.message << "\nEnter an exact parameter value (" << lo << " to " << hi << ") or percentage (0 to 100):";
        form.fields.push_back ({ "nativeValue", k.nativeText, "Exact Parameter Value [" + lo + " to " + hi + "]:" });
        form.fields.push_back ({ "percentValue", k.percentText, "Normalized Percentage [0 - 100%]:" });
    }
    else
    {
        form.message << "\nEnter an exact value (0 to 100%):";
        form.fields.push_back ({ "percentValue", k.percentText, "Parameter Value [0 - 100%]:" });
    }

    form.fields.push_back ({ "timeSeconds", k.timeText, "Time Position (seconds):" });
    form.buttons.push_back ({ "Apply", apply, juce::KeyPress (juce::KeyPress::returnKey) });
    // No shortcut key here, so neither return nor escape can delete the point.
    form.buttons.push_back ({ "Delete Point", deletePoint, {} });
    form.buttons.push_back ({ "Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey) });
    return k;
}

KeyframeEntry readKeyframeEntry (const KeyframePromptForm& form, const juce::RangedAudioParameter* parameter,
                                 const juce::String& nativeValue, const juce::String& percentValue,
                                 const juce::String& timeSeconds)
{
    KeyframeEntry entry;
    entry.value = form.oldValue;
    entry.time = form.oldTime;

    // The shown percent text has no "%", so the sign is cut before comparing: "50.00%" still
    // counts as unedited against "50.00".
    const auto pct = cutAndTrim (percentValue, '%');
    const auto nat = nativeValue.trim();

    // An emptied native field is no entry of its own: the percent field (or the old value) counts.
    const bool nativeWins = form.hasNativeField && parameter != nullptr && nat.isNotEmpty()
                             && (nat != form.nativeText || pct == form.percentText);

    // With "-24.00" and "50.00" shown, changing only the percentage to 75 gives 0.75, while
    // changing both fields lets the native one win. Clearing only the percentage leads to neither
    // branch, and the old value stays.
    if (nativeWins)
    {
        const auto number = parseNumber (nat);

        if (! number.has_value())
        {
            entry.error = notANumber ("the exact value", nat);
            return entry;
        }

        // Clamped in the parameter's own units before conversion, so an entry beyond the range
        // lands on its nearest end.
        const auto plain = juce::jlimit (form.rangeStart, form.rangeEnd, (float) *number);
        entry.value = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (plain));
    }
    else if (pct.isNotEmpty())
    {
        const auto number = parseNumber (pct);

        if (! number.has_value())
        {
            entry.error = notANumber ("the percentage", pct);
            return entry;
        }

        // The field is always read as percent: 1 means 0.01, not full, and 150 ends at 1.
        entry.value = juce::jlimit (0.0f, 1.0f, (float) (*number / 100.0));
    }

    const auto time = cutAndTrim (timeSeconds, 's');

    if (time.isNotEmpty())
    {
        const auto number = parseNumber (time);

        if (! number.has_value())
        {
            entry.error = notANumber ("the time", time);
            // The value may already hold the new number at this point, so callers must check
            // accepted before using any part of the entry.
            return entry;
        }

        // Only the lower end is limited here; a time past the end of the timeline passes through
        // unchanged.
        entry.time = std::max (*number, 0.0);
    }

    entry.accepted = true;
    return entry;
}

} // namespace timeline_prompts
} // namespace kst
