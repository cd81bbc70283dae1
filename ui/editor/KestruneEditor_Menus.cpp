// The header's "Project" and "+ New Track" menus.
#include "ui/editor/KestruneEditor.h"
#include "engine/parameters/ParameterAccess.h"
#include "ui/project/ProjectFileRules.h"

namespace kst
{

namespace
{
    // Floor for the length of a new scene clip, which otherwise fills the rest of the timeline;
    // title and filter clips use the fixed length below.
    constexpr double newSceneMinimumSeconds = 4.0;
    constexpr double newClipSeconds = 4.0;
    constexpr double synthLoopSeconds = 16.0;

    /** After a choice the box shows its title again, so it works as an action menu. */
    void resetActionMenu (juce::ComboBox& box, const juce::String& title)
    {
        // Id 0 is a combo box's "nothing selected". Clearing it lets the same item be chosen twice
        // in a row, since the box reports only a changed selection, and the silent form keeps this
        // from calling onChange again.
        box.setSelectedId (0, juce::dontSendNotification);
        box.setTextWhenNothingSelected (title);
    }
}

// The item ids are the keys of the two switches further down, so an id changed here must change
// there as well. They need not follow the order on screen, but none may be 0, which the box keeps
// for no selection. The shortcuts in the texts are plain wording; no key is bound here.
void KestruneEditor::setupHeaderDropdownMenus()
{
    projectMenu.setTextWhenNothingSelected ("Project");
    projectMenu.addItem ("New Blank Project", 1);
    projectMenu.addItem ("Load Demo Project", 2);
    projectMenu.addSeparator();
    projectMenu.addItem ("Open Project... (Ctrl+O)", 3);
    projectMenu.addItem ("Save Project (Ctrl+S)", 4);
    projectMenu.addItem ("Save Project As...", 5);
    projectMenu.addSeparator();
    projectMenu.addItem ("Project & Audio Settings...", 6);
    projectMenu.addItem ("Deliver / Export MP4...", 7);
    projectMenu.onChange = [this]
    {
        // The id is read before the reset, which sets it to 0. The handler comes last, so the box
        // already shows its title again while a dialog or a question is open.
        const int id = projectMenu.getSelectedId();
        if (id <= 0)
            return;

        resetActionMenu (projectMenu, "Project");
        handleProjectMenuSelection (id);
    };
    addAndMakeVisible (projectMenu);

    newTrackMenu.setTextWhenNothingSelected ("+ New Track");
    newTrackMenu.addItem ("Duplicate Selected Track", 100);
    newTrackMenu.addSeparator();
    newTrackMenu.addItem ("Add Video / Scene Track (V)", 1);
    newTrackMenu.addItem ("Add Title / Lyric Track (T)", 2);
    newTrackMenu.addItem ("Add Media Track (Video / Image) (M)", 6);
    newTrackMenu.addItem ("Add Snap Filter Track (FX)", 7);
    newTrackMenu.addSeparator();
    newTrackMenu.addItem ("Add Audio Track (Import Audio) (A)", 3);
    newTrackMenu.addItem ("Add Audio Track (Test Synth Loop)", 4);
    newTrackMenu.onChange = [this]
    {
        const int id = newTrackMenu.getSelectedId();
        if (id <= 0)
            return;

        resetActionMenu (newTrackMenu, "+ New Track");
        handleNewTrackMenuSelection (id);
    };
    addAndMakeVisible (newTrackMenu);
}

void KestruneEditor::handleProjectMenuSelection (int itemId)
{
    // While a delivery runs the choice is dropped without a message, whichever item it was.
    if (isDeliveryJobRunning())
        return;

    switch (itemId)
    {
        // The two replacing choices pass their work on as a callback, so nothing after this call
        // may assume that the project has already been replaced.
        case 1: runWhenChangesAreSafe ([this] { startNewBlankProject(); }); break;
        case 2: runWhenChangesAreSafe ([this] { loadDemoProject(); }); break;
        case 3: openProjectInteractive(); break;
        case 4:
        case 5: saveProjectInteractive(); break;
        case 6: showProjectLauncher (false); break;
        case 7: exportVideoInteractive(); break;
        default: break;
    }
}

void KestruneEditor::startNewBlankProject()
{
    // Saved state is marked after the last change to the processor, so that the resets do not
    // count as unsaved work. The refresh comes at the very end because it has to find the new name
    // in place. Of the project settings only the name is set here.
    processorRef.resetToNeutral();
    processorRef.timeline.resetToDefault();
    processorRef.clearTileOverrides();
    processorRef.overlayTitleText.clear();
    processorRef.logoFile = juce::File();
    processorRef.objFile = juce::File();
    processorRef.fragFile = juce::File();
    ProjectFileRules::forgetProjectFile (processorRef);
    processorRef.markProjectSaved();   // a fresh production holds nothing to save yet
    projectSettings.projectName = "New Blank Project";
    refreshAfterProjectChange();
}

void KestruneEditor::loadDemoProject()
{
    // There is no resetToNeutral here as there is for a blank project; the one parameter this
    // method sets itself is the emblem switch, turned off before the project is marked as saved.
    processorRef.timeline.loadDemoTimeline();
    processorRef.clearTileOverrides();
    processorRef.overlayTitleText.clear();
    processorRef.logoFile = juce::File();
    processorRef.objFile = juce::File();
    processorRef.fragFile = juce::File();
    setParameterPlainValue (processorRef.parameters, "overlay_show_emblem", 0.0f);
    ProjectFileRules::forgetProjectFile (processorRef);
    processorRef.markProjectSaved();
    projectSettings.projectName = "Quorvane Demo Project";
    refreshAfterProjectChange();
}

void KestruneEditor::handleNewTrackMenuSelection (int itemId)
{
    if (isDeliveryJobRunning())
        return;

    switch (itemId)
    {
        case 100: timelineView.duplicateSelectedTrack(); break;
        case 1:
        // These ids build their track and clip on the spot, while 3 and 6 need a file first and go
        // to a chooser.
        case 2:
        case 4:
        case 7: addTrackFromMenu (itemId); break;
        case 3: openCustomAudioFileChooser(); break;
        case 6: openCustomVideoFileChooser(); break;
        default: break;
    }
}

void KestruneEditor::addTrackFromMenu (int itemId)
{
    auto& timeline = processorRef.timeline;
    // Read once, so that a clip's start and its length are worked out from the same position even
    // if the playhead moves meanwhile.
    const double playhead = timeline.playheadSeconds.load();
    int track = -1;

    switch (itemId)
    {
        case 1:
        {
            track = timeline.addTrack (TrackType::Scene, {}, {});
            // With a 60 s timeline and the playhead at 45 s the clip gets 15 s. At 58 s only 2 s
            // remain, so it gets 4 s and ends at 62 s; a playhead beyond the end also gives 4 s.
            const double length = juce::jmax (timeline.getTimelineLength() - playhead, newSceneMinimumSeconds);
            timeline.addSceneClip (KestruneProcessor::getVisualModeNames()[0], playhead, length, -1, 0, track, 1, 1);
            break;
        }
        case 2:
            track = timeline.addTrack (TrackType::Lyric, {}, {});
            // Lyric clips take a start and an end, whereas the scene and filter clips take a start
            // and a length: a playhead at 10 s gives 10 and 14 here.
            timeline.addLyricClip (playhead, playhead + newClipSeconds, "DOUBLE-CLICK TO EDIT TITLE", track);
            break;
        case 4:
        {
            track = timeline.addTrack (TrackType::Audio, {}, {});
            // The processor's rate is 0 until a host or device has set one; 48000 then stands in,
            // which makes the 16 s loop 768000 samples long per channel.
            const double rate = processorRef.getSampleRate() > 0.0 ? processorRef.getSampleRate() : 48000.0;
            timeline.addSynthDemoLoop (synthLoopSeconds, rate, track);
            break;
        }
        case 7:
            track = timeline.addTrack (TrackType::FX, {}, {});
            timeline.addFXClip ("Snap Filter", 0, playhead, newClipSeconds, track, 1.0f);
            break;
        default:
            return;
    }

    // Reached only by the cases that added a track, because the default case returns; -1 therefore
    // never arrives here as the starting value.
    selectTrackInView (track);
    timelineView.repaint();
}

} // namespace kst
