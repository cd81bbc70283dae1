// The file choosers for projects and assets, what their answers do, and the delivery dialog.
#include "ui/editor/KestruneEditor.h"
#include "engine/media/MediaTools.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

namespace
{
    const char* const saveTitle = "Save Quorvane Project (.qvproj)";
    const char* const openTitle = "Open Quorvane Project (.qvproj)";

    juce::File homeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
}

//==============================================================================
// Projects.

void KestruneEditor::runWhenChangesAreSafe (std::function<void()> action)
{
    // The action is moved on rather than run here, so it may run later, after the user has
    // answered. Callers must put everything that depends on the answer inside the action, not
    // after this call.
    projectActions.runWhenChangesAreSafe (projectSettings, std::move (action));
}

// The job check is made here and again in openChosenProjectFile(), because the save question and
// the chooser answer through callbacks, and the state tested here may have changed by then.
void KestruneEditor::openProjectInteractive()
{
    // Neither Open nor Save acts while an export renders the production.
    if (isDeliveryJobRunning())
        return;

    runWhenChangesAreSafe ([this]
    {
        projectActions.openInteractive (openTitle, [this] (const juce::File& file) { openChosenProjectFile (file); });
    });
}

void KestruneEditor::openChosenProjectFile (const juce::File& file)
{
    if (isDeliveryJobRunning())
        return;

    // The editor is refreshed only when loadProjectFile() returns true; after a refused file the
    // panels are left as they are.
    if (projectActions.loadProjectFile (file, projectSettings))
        refreshAfterProjectChange();
}

void KestruneEditor::saveProjectInteractive()
{
    if (isDeliveryJobRunning())
        return;

    projectActions.saveInteractive (saveTitle, projectSettings);
}

//==============================================================================
// Assets.

void KestruneEditor::openCustomAudioFileChooser()
{
    // The patterns only narrow what the chooser offers. Whether a file is usable is settled in
    // importChosenAudioFile().
    assetLauncher ({ "Import Audio File into New Timeline Track", "*.wav;*.mp3;*.flac;*.ogg;*.aiff", homeFolder(), false },
                   [this] (const juce::File& file) { importChosenAudioFile (file); });
}

// Puts the file on a new track at the playhead and selects that track. An empty File, a folder or
// a file deleted meanwhile fails existsAsFile(), so a cancelled choice ends here without a
// message.
void KestruneEditor::importChosenAudioFile (const juce::File& file)
{
    if (! file.existsAsFile() || isDeliveryJobRunning())
        return;

    auto& timeline = processorRef.timeline;
    const double playhead = timeline.playheadSeconds.load();

    // A video or image picked here goes to the media import, which makes its own checks and
    // reports its own failure. The return keeps it from being tried as audio as well.
    if (MediaTools::isVisualMediaFile (file))
    {
        importChosenVideoFile (file);
        return;
    }

    // The file is decoded before a track is made: a file that is not audio adds nothing.
    const int track = timeline.importAudioFileToNewTrack (file, playhead, file.getFileNameWithoutExtension());

    if (track < 0)
    {
        projectActions.reportFileProblem ("import the audio file", file,
                                          "It is not an audio file this program can read (WAV, AIFF, FLAC, Ogg Vorbis or MP3), "
                                          "or it is damaged. No track was added.");
        return;
    }

    // From here on track is zero or above, since a negative result has already been reported and
    // returned.
    selectTrackInView (track);
    timelineView.repaint();
}

void KestruneEditor::openCustomVideoFileChooser()
{
    assetLauncher ({ "Import Video or Image File into Media Track (M)",
                     "*.mp4;*.mov;*.webm;*.avi;*.mkv;*.m4v;*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif", homeFolder(), false },
                   [this] (const juce::File& file) { importChosenVideoFile (file); });
}

void KestruneEditor::importChosenVideoFile (const juce::File& file)
{
    if (! file.existsAsFile() || isDeliveryJobRunning())
        return;

    if (! processorRef.timeline.importMediaFile (file, processorRef.timeline.playheadSeconds.load(), -1))
    {
        projectActions.reportFileProblem ("import the media file", file,
                                          "It is not a video or image this program can read, or it is damaged.");
        return;
    }

    // importMediaFile() is used here as a yes or no, not as an index like the audio import, so the
    // new clip is picked as the last one. Keep this right behind the import, before anything else
    // can add a clip.
    selectLastMediaClip();
    canvas.repaint();
}

void KestruneEditor::openCustomLogoFileChooser()
{
    assetLauncher ({ "Load Image / Overlay into Media Track (M)", "*.png;*.jpg;*.jpeg;*.webp;*.bmp;*.gif", homeFolder(), false },
                   [this] (const juce::File& file) { loadChosenLogoFile (file); });
}

// Uses one image twice: as the canvas overlay and as a media clip at the playhead. The overlay
// comes first and decides: if it refuses the file, nothing is recorded and no clip is added.
void KestruneEditor::loadChosenLogoFile (const juce::File& file)
{
    if (! file.existsAsFile() || isDeliveryJobRunning())
        return;

    if (! canvas.overlays.loadLogo (file))
    {
        projectActions.reportFileProblem ("load the logo", file, "It is not an image this program can read, or it is damaged.");
        return;
    }

    processorRef.logoFile = file;
    processorRef.markProjectChanged();

    // When the clip import returns false, the logo stays loaded and recorded; only the clip
    // selection is skipped.
    if (processorRef.timeline.importMediaFile (file, processorRef.timeline.playheadSeconds.load(), -1))
        selectLastMediaClip();

    canvas.repaint();
}

void KestruneEditor::openCustomFragFileChooser()
{
    assetLauncher ({ "Load Custom GLSL / Shadertoy Fragment Shader", "*.frag;*.glsl", homeFolder(), false },
                   [this] (const juce::File& file) { loadChosenFragFile (file); });
}

void KestruneEditor::loadChosenFragFile (const juce::File& file)
{
    if (! file.existsAsFile() || isDeliveryJobRunning())
        return;

    if (! canvas.shaderSource.loadCustomShader (file))
    {
        projectActions.reportFileProblem ("load the shader", file,
                                          "It is not a fragment shader text file this program can read.");
        return;
    }

    // Recorded only once the shader was accepted, so a refused file leaves fragFile, the change
    // mark and the visual mode untouched.
    processorRef.fragFile = file;
    processorRef.markProjectChanged();
    // Raised after loadCustomShader() has succeeded, so that whatever acts on the flag finds the
    // new source in place.
    canvas.shaderDirty = true;
    // The parameter and setSceneVisualMode() get the same number, 72. Change both together, or the
    // parameter and the scene disagree about the mode.
    setParameterPlainValue (processorRef.parameters, "visual_mode", 72.0f);
    setSceneVisualMode (72);
}

void KestruneEditor::openCustomModelFileChooser (const juce::String& patterns, const juce::String& title)
{
    // The caller's patterns and title shape only the chooser. Every answer goes to
    // loadChosenModelFile(), so narrower patterns do not narrow what the loader accepts.
    assetLauncher ({ title, patterns, homeFolder(), false }, [this] (const juce::File& file) { loadChosenModelFile (file); });
}

void KestruneEditor::loadChosenModelFile (const juce::File& file)
{
    if (! file.existsAsFile() || isDeliveryJobRunning())
        return;

    if (! canvas.scene.loadModel (file))
    {
        projectActions.reportFileProblem ("load the 3D model", file,
                                          "It is not an OBJ, glTF, GLB or FBX model this program can read, or it is damaged.");
        return;
    }

    // Follows the order of loadChosenFragFile(): load, record, mark, then switch the mode. Here
    // the number shared by both calls is 74, and shaderDirty is not touched.
    processorRef.objFile = file;
    processorRef.markProjectChanged();
    setParameterPlainValue (processorRef.parameters, "visual_mode", 74.0f);
    setSceneVisualMode (74);
}

//==============================================================================
// Delivery.

void KestruneEditor::exportVideoInteractive()
{
    // With a dialog already open this call acts as a toggle and never builds a second one: an idle
    // dialog is closed, a working one is kept.
    if (deliverDialog != nullptr)
    {
        // A running job is never thrown away by a second press: the dialog comes to the front.
        if (deliverDialog->isJobRunning())
            deliverDialog->toFront (true);
        else
            closeDeliverDialog();
        return;
    }

    if (processorRef.timeline.playing.load())
    {
        processorRef.timeline.playing = false;
        timelineView.repaint();
    }

    deliverDialog = std::make_unique<CloudRenderDialog> (processorRef, canvas);
    // This closure is stored in the dialog itself, so deleting the dialog directly from here would
    // also destroy the function that is still running.
    deliverDialog->onClose = [this]
    {
        // Called from inside the dialog's own button: the dialog goes once that call returned.
        deferDeletion ([this] { closeDeliverDialog(); });
    };
    addAndMakeVisible (*deliverDialog);
    // Ten ticks a second let the job lock follow the start or end of a job within about 100 ms.
    // The timer runs for as long as the dialog is open, not just during a job.
    jobWatch.startTimerHz (10);
    layOutAndRepaint();
}

void KestruneEditor::closeDeliverDialog()
{
    // The dialog goes first, so the lock update and the new layout already find deliverDialog
    // null. Resetting an empty pointer does nothing, so a repeated close does no harm here.
    deliverDialog.reset();
    jobWatch.stopTimer();
    updateJobLock();
    layOutAndRepaint();
    takeKeyboardFocusBack();
}

} // namespace kst
