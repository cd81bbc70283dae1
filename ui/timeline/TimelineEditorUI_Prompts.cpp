// The timeline view's two text prompts (rename a track, edit a keyframe) and the notices it
// shows. The forms and the reading of their fields are in TimelinePrompts.*; here they become
// asynchronous alert windows, each deleted when it closes.
#include "ui/timeline/TimelineEditorUI.h"

namespace kst
{

// Returns at once; the answer arrives later through onClosed, with the pressed button's result and
// every field's text keyed by field name. If the view is destroyed before the window closes,
// onClosed is not called, which is why the callers' lambdas can capture a plain `this`.
void TimelineEditorUI::showPrompt (const PromptForm& form,
                                   std::function<void (int, const juce::StringPairArray&)> onClosed)
{
    auto* window = new juce::AlertWindow (form.title, form.message, juce::MessageBoxIconType::NoIcon, this);

    for (const auto& field : form.fields)
        window->addTextEditor (field.name, field.text, field.label);

    for (const auto& button : form.buttons)
        window->addButton (button.name, button.result, button.key);

    // Copied by value into the callback, because `form` is only a reference and may be gone by the
    // time the window closes.
    juce::StringArray fieldNames;
    for (const auto& field : form.fields)
        fieldNames.add (field.name);

    // The modal manager deletes the window once this callback has run, whatever the answer.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [alert = juce::Component::SafePointer<juce::AlertWindow> (window), fieldNames, onClosed,
         safe = juce::Component::SafePointer<TimelineEditorUI> (this)] (int result)
        {
            juce::StringPairArray texts;

            // The texts have to be read here, while the window still exists. Without a window,
            // onClosed gets an empty array.
            if (alert != nullptr)
                for (const auto& name : fieldNames)
                    texts.set (name, alert->getTextEditorContents (name));

            if (safe != nullptr)
                onClosed (result, texts);
        }), true);
}

void TimelineEditorUI::showNotice (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", this);
}

//==============================================================================
void TimelineEditorUI::promptRenameTrack (int track)
{
    const auto form = timeline_prompts::makeRenameForm (timeline, track);

    if (! form.has_value())
        return;

    // The prompt is asynchronous, so the track's index may have changed when it closes. The uid
    // finds it again: a track opened at index 2 and now at 1 is renamed at 1, and a removed one
    // matches nothing.
    const auto uid = timeline.tracks[(size_t) track].uid;

    showPrompt (*form, [this, uid] (int result, const juce::StringPairArray& texts)
    {
        for (int i = 0; i < (int) timeline.tracks.size(); ++i)
            if (timeline.tracks[(size_t) i].uid == uid)
                applyTrackRename (i, result, texts["trackName"]);
    });
}

void TimelineEditorUI::applyTrackRename (int track, int result, const juce::String& text)
{
    // canEdit() is asked on closing, since editing may have become disallowed while the prompt was
    // open.
    if (! canEdit() || result != 1)
        return;

    const auto name = text.trim();

    // A name of spaces only trims to empty and leaves the track as it was.
    if (name.isNotEmpty() && timeline.renameTrack (track, name))
        repaint();
}

void TimelineEditorUI::promptEditKeyframeValue (int track, int point)
{
    const auto form = timeline_prompts::makeKeyframeForm (timeline, processorRef.parameters, track, point);

    if (! form.has_value())
        return;

    showPrompt (form->form, [this, k = *form] (int result, const juce::StringPairArray& texts)
    {
        const auto error = applyKeyframeEdit (k, result, texts);

        if (error.isNotEmpty())
            showNotice (k.form.title, error);
    });
}

// Returns the text to show the user, which is empty after a cancel, a deletion or an accepted
// entry; only a refused entry gives a reason.
juce::String TimelineEditorUI::applyKeyframeEdit (const KeyframePromptForm& form, int result,
                                                  const juce::StringPairArray& fieldTexts)
{
    if (! canEdit() || result == timeline_prompts::cancel)
        return {};

    const double p = timeline.playheadSeconds.load();

    // Handled before the fields are read, so unreadable text in them can't block a deletion.
    if (result == timeline_prompts::deletePoint)
    {
        if (timeline.removeAutomationKeyframe (form.track, form.point))
        {
            clearActiveKeyframe();
            // Brings the parameters in line with the changed curve at the playhead.
            timeline.applyAutomationToParameters (processorRef.parameters, p);
            repaint();
        }

        return {};
    }

    if (result != timeline_prompts::apply)
        return {};

    // Looked up again by ID rather than kept from when the prompt opened; readKeyframeEntry
    // accepts null.
    const juce::RangedAudioParameter* parameter = processorRef.parameters.getParameter (form.paramID);
    const auto entry = timeline_prompts::readKeyframeEntry (form, parameter, fieldTexts["nativeValue"],
                                                            fieldTexts["percentValue"], fieldTexts["timeSeconds"]);

    if (! entry.accepted)
        return entry.error;

    const int moved = timeline.moveAutomationKeyframe (form.track, form.point, entry.time, entry.value, true);

    if (moved >= 0)
    {
        // Selects the index the move returned, not form.point, since a new time can change the
        // point's place in the lane.
        setActiveKeyframe (form.track, moved);
        timeline.applyAutomationToParameters (processorRef.parameters, p);
        repaint();
    }

    return {};
}

} // namespace kst
