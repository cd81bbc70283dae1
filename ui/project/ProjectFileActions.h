#pragma once

#include "ui/project/FileChooserRequest.h"
#include "ui/project/ProjectSettings.h"
#include "ui/project/UserPrompts.h"

namespace kst
{

class KestruneProcessor;

/** Saving, opening and replacing the production the way the editor and the project hub both
    do it: a question before unsaved work is discarded, a question before a file other than
    the project's own is replaced, and a report when a save or an open fails (the
    file that was there and the production in memory then stay as they were).

    Each component that saves or opens owns one, with its own chooser launcher. Message thread.
*/
class ProjectFileActions
{
public:
    ProjectFileActions (KestruneProcessor&, FileChooserLauncher launcher);

    /** How choosers run and how the user is asked; tests replace both. */
    FileChooserLauncher launcher;
    UserPrompts* prompts = &UserPrompts::getAlertWindowPrompts();

    /** Runs `proceed` when nothing would be lost: at once when there are no unsaved changes,
        else after the user chose Discard, or Save and the save succeeded. Cancel, or a save
        that was cancelled or failed, runs nothing.

        One save flow at a time: from the "save changes?" question until what it started has
        ended (the save chooser its Save opens, a question about replacing a file, the save), a
        further request, through this object or one sharing its flow, brings the flow's window
        to the front and is dropped. A flow whose window has gone without an answer (a chooser
        closed by a newer one) ends there, and the request asks anew.
    */
    void runWhenChangesAreSafe (const ProjectSettings& settings, std::function<void()> proceed);

    /** Makes this object and `other` share one save flow (the editor's and the hub's). */
    void shareSaveFlowWith (const ProjectFileActions& other) { saveFlowOpen = other.saveFlowOpen; }

    /** True while a save flow of this object (or one sharing it) waits for the user. */
    bool isSaveFlowOpen() const noexcept { return *saveFlowOpen; }

    /** The save chooser under `title`, proposing ProjectFileRules::proposeSaveFile; then
        saveToChosen. `done` (optional) learns whether the project was saved. */
    void saveInteractive (const juce::String& title, const ProjectSettings& settings,
                          std::function<void (bool)> done = {});

    /** What follows the save chooser: an empty file (cancelled) saves nothing; otherwise the
        project goes to the chosen file with its extension replaced by ".qvproj", after asking
        when that replaces an existing file other than the current project file (saving onto
        it again asks nothing). A failure is reported.
    */
    void saveToChosen (const juce::File& chosen, const ProjectSettings& settings, std::function<void (bool)> done = {});

    /** Saves into the current project file when there is one, else as saveInteractive. */
    void saveCurrent (const juce::String& title, const ProjectSettings& settings, std::function<void (bool)> done = {});

    /** The open chooser under `title`, from ProjectFileRules::openStartFolder; `onChosen` gets
        the chosen file (never called when the user cancelled). */
    void openInteractive (const juce::String& title, std::function<void (const juce::File&)> onChosen);

    /** Loads a project into the processor and its name, size and rate into `settings`. On
        failure shows which file could not be opened and why, changes nothing and returns false. */
    bool loadProjectFile (const juce::File& file, ProjectSettings& settings);

    /** Reports a file the user chose that could not be used: `what` failed for `file` because `why`. */
    void reportFileProblem (const juce::String& what, const juce::File& file, const juce::String& why);

    /** The processor is about to be destroyed (a host freed it before closing the editor): no
        request runs from now on, and answers to questions and choosers still open do nothing. */
    void detachFromProcessor() noexcept { detachedFromProcessor = true; }

private:
    bool writeProject (const juce::File& target, const ProjectSettings& settings);

    KestruneProcessor& processor;

    // Shared with the answer's callback, which may come after this object is gone.
    std::shared_ptr<bool> saveFlowOpen = std::make_shared<bool> (false);
    bool detachedFromProcessor = false;

    /** Whether an answer that arrives now may still act: its owner is there and has its processor. */
    static bool mayAct (const juce::WeakReference<ProjectFileActions>& self) { return self != nullptr && ! self->detachedFromProcessor; }

    // Questions are answered later: an answer that comes after the owner (an editor a host
    // closed meanwhile) is gone does nothing.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectFileActions)
};

} // namespace kst
