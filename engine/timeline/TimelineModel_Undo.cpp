#include "engine/timeline/TimelineModel.h"

namespace kst
{

TimelineModel::SnapshotUndoAction::SnapshotUndoAction (TimelineModel& ownerModel,
                                                       TimelineSnapshot beforeEdit,
                                                       TimelineSnapshot afterEdit)
    : owner (ownerModel), before (std::move (beforeEdit)), after (std::move (afterEdit))
{
}

TimelineModel::SnapshotUndoAction::~SnapshotUndoAction() = default;

bool TimelineModel::SnapshotUndoAction::perform()
{
    owner.restoreSnapshot (after);
    return true;
}

bool TimelineModel::SnapshotUndoAction::undo()
{
    owner.restoreSnapshot (before);
    return true;
}

// Every step weighs the same, so the manager's unit limit is a step limit.
int TimelineModel::SnapshotUndoAction::getSizeInUnits()
{
    return 1;
}

juce::UndoableAction* TimelineModel::SnapshotUndoAction::createCoalescedAction (juce::UndoableAction*)
{
    return nullptr;     // steps never merge
}

//==============================================================================
TimelineSnapshot TimelineModel::captureSnapshot() const
{
    const juce::ScopedLock sl (lock);
    return { tracks, audioClips, sceneClips, lyricClips, logoClips, mediaClips, fxClips, automationLanes };
}

void TimelineModel::restoreSnapshot (const TimelineSnapshot& snapshot)
{
    // Only the records change: the transport, the selection and the layering mode stay.
    const juce::ScopedLock sl (lock);
    tracks = snapshot.tracks;
    audioClips = snapshot.audioClips;
    sceneClips = snapshot.sceneClips;
    lyricClips = snapshot.lyricClips;
    logoClips = snapshot.logoClips;
    mediaClips = snapshot.mediaClips;
    fxClips = snapshot.fxClips;
    automationLanes = snapshot.automationLanes;
}

void TimelineModel::pushUndoSnapshot (const juce::String& name, TimelineSnapshot before)
{
    // An uncommitted change made since the last step belongs to this step: its state before
    // that change is the one an undo must bring back.
    if (pendingGestureBefore.has_value())
    {
        before = std::move (*pendingGestureBefore);
        pendingGestureBefore.reset();
    }

    undoManager.beginNewTransaction (name);
    undoManager.perform (new SnapshotUndoAction (*this, std::move (before), captureSnapshot()), name);
}

void TimelineModel::noteUncommittedChange()
{
    if (! pendingGestureBefore.has_value())
        pendingGestureBefore = captureSnapshot();
}

// Undo and redo replace the whole content, uncommitted changes included; when there is nothing
// to undo or redo the uncommitted change stays and still belongs to the next step.
bool TimelineModel::undo()
{
    const bool done = undoManager.undo();

    if (done)
        pendingGestureBefore.reset();

    return done;
}

bool TimelineModel::redo()
{
    const bool done = undoManager.redo();

    if (done)
        pendingGestureBefore.reset();

    return done;
}

void TimelineModel::clearUndoHistory()
{
    pendingGestureBefore.reset();
    undoManager.clearUndoHistory();
}

} // namespace kst
