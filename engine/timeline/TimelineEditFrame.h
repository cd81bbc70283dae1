#pragma once

#include "engine/timeline/TimelineModel.h"

namespace kst::timeline_edit
{

/*  The frame every clip and automation edit runs in (message thread):

    - A recorded edit (always, or a drag-capable edit whose commit flag is true) takes the
      before-state, validates and changes the records under the model lock, then records one
      named step. When a gesture's uncommitted changes are pending, the model keeps the state
      before the gesture and the step takes that one instead, so no before-snapshot is taken.
    - An unrecorded change (commit false) validates under the lock and, only when it is about
      to change something, tells the model, which keeps the state before the first such change
      of the gesture; the committing call of the same gesture then records one honest step.

    `validate` runs under the lock and returns false to refuse (nothing changes, nothing is
    recorded, `refused` is returned); `apply` runs under the lock after it and returns the
    result.
*/
template <typename Result, typename Validate, typename Apply>
Result run (TimelineModel& model, const juce::String& undoName, bool record, Result refused,
            Validate&& validate, Apply&& apply)
{
    TimelineSnapshot before;

    if (record && ! model.hasUncommittedChange())
        before = model.captureSnapshot();

    Result result = refused;

    {
        const juce::ScopedLock sl (model.lock);

        if (! validate())
            return refused;

        if (! record)
            model.noteUncommittedChange();

        result = apply();
    }

    if (record)
        model.pushUndoSnapshot (undoName, std::move (before));

    return result;
}

/** The same frame for edits that answer with carried out (true) or refused (false). */
template <typename Validate, typename Apply>
bool runChange (TimelineModel& model, const juce::String& undoName, bool record,
                Validate&& validate, Apply&& apply)
{
    return run (model, undoName, record, false, std::forward<Validate> (validate),
                [&apply] { apply(); return true; });
}

} // namespace kst::timeline_edit
