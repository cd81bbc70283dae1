/*
 * Runs saving and choosing a project as chains of callbacks: a step opens a question or a chooser
 * and returns, and the answer starts the next step. Both ways of saving end in writeProject, and
 * the outcome travels back through `done` to whoever began the chain. Callbacks that use this
 * object hold a weak reference and ask mayAct first, because the owner may be gone or detached
 * when the answer comes. The flag for an open save flow sits behind a shared pointer, so an answer
 * can clear it even then.
 */
#include "ui/project/ProjectFileActions.h"
#include "ui/project/ProjectFileRules.h"
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

ProjectFileActions::ProjectFileActions (KestruneProcessor& p, FileChooserLauncher l)
    : launcher (std::move (l)), processor (p)
{
}

void ProjectFileActions::runWhenChangesAreSafe (const ProjectSettings& settings, std::function<void()> proceed)
{
    if (detachedFromProcessor)
        return;

    if (! processor.hasUnsavedChanges())
    {
        proceed();
        return;
    }

    // A close request, New, Open or Load Demo while the flow waits: the window the user has
    // not answered yet (the question, or the chooser its Save opened) comes to the front
    // instead of a second question over it.
    if (*saveFlowOpen)
    {
        if (prompts->bringSaveFlowToFront())
            return;

        *saveFlowOpen = false;   // its window went without an answer
    }

    *saveFlowOpen = true;

    // The flag is set before asking: a prompt that answered during this call would clear it, and
    // setting it afterwards would leave the flow marked open. `settings` is captured by copy, so a
    // save that follows writes the values from the time of the question.
    prompts->askSaveChanges (settings.projectName,
                             [self = juce::WeakReference<ProjectFileActions> (this), settings, open = saveFlowOpen,
                              proceed = std::move (proceed)] (UserPrompts::SaveChoice choice)
    {
        const bool mayGoOn = mayAct (self);

        // With the owner gone or detached, a Save answer falls through to the end: the flag is
        // cleared and neither a save nor `proceed` runs.
        if (choice == UserPrompts::SaveChoice::save && mayGoOn)
        {
            // The flow goes on through the save chooser and any question about replacing a file.
            self->saveCurrent ("Save Quorvane Project (.qvproj)", settings, [open, proceed] (bool saved)
            {
                *open = false;

                // The flag is already down here, so a `proceed` that asks about unsaved changes
                // again starts a new flow instead of being dropped.
                if (saved)
                    proceed();
            });
            // Returns without clearing the flag, since the save may still be waiting for a
            // chooser; its callback above does that.
            return;
        }

        *open = false;

        if (choice == UserPrompts::SaveChoice::discard && mayGoOn)
            proceed();
    });
}

void ProjectFileActions::saveInteractive (const juce::String& title, const ProjectSettings& settings,
                                          std::function<void (bool)> done)
{
    FileChooserRequest request { title, ProjectFileRules::projectPatterns,
                                 ProjectFileRules::proposeSaveFile (processor, settings.projectName), true };

    launcher (request, [self = juce::WeakReference<ProjectFileActions> (this), settings,
                        done = std::move (done)] (const juce::File& chosen)
    {
        if (mayAct (self))
            self->saveToChosen (chosen, settings, done);
    });
}

void ProjectFileActions::saveToChosen (const juce::File& chosen, const ProjectSettings& settings,
                                       std::function<void (bool)> done)
{
    // Calling an empty std::function throws, so the optional `done` is wrapped once. The wrapper
    // is a copyable value, which lets the question's later answer use it too.
    auto finish = [done] (bool saved) { if (done) done (saved); };

    if (chosen == juce::File())
    {
        // A cancel is an outcome as well: a waiting save flow hears of it through this call and
        // clears its flag.
        finish (false);
        return;
    }

    const auto target = ProjectFileRules::projectFileFor (chosen);

    // Writing over the project's own file is what saving it means; any other file that is
    // there (the chosen one, or the one a ".xml" name turns into) is replaced only when the
    // user says so.
    if (target.exists() && target != processor.currentProjectFile)
    {
        prompts->askReplaceFile (target, [self = juce::WeakReference<ProjectFileActions> (this),
                                          target, settings, finish] (bool replace)
        {
            // The && writes only after a yes; a no reaches `finish` as false, just like a failed
            // write.
            if (mayAct (self))
                finish (replace && self->writeProject (target, settings));
        });
        return;
    }

    finish (writeProject (target, settings));
}

void ProjectFileActions::saveCurrent (const juce::String& title, const ProjectSettings& settings,
                                      std::function<void (bool)> done)
{
    if (processor.currentProjectFile != juce::File())
    {
        // No chooser is involved on this path, so `done` runs before this function returns.
        const bool saved = writeProject (processor.currentProjectFile, settings);
        if (done)
            done (saved);
        return;
    }

    saveInteractive (title, settings, std::move (done));
}

void ProjectFileActions::openInteractive (const juce::String& title, std::function<void (const juce::File&)> onChosen)
{
    FileChooserRequest request { title, ProjectFileRules::projectPatterns, ProjectFileRules::openStartFolder (processor), false };

    launcher (request, [self = juce::WeakReference<ProjectFileActions> (this), onChosen = std::move (onChosen)] (const juce::File& chosen)
    {
        if (chosen != juce::File() && mayAct (self))
            onChosen (chosen);
    });
}

bool ProjectFileActions::loadProjectFile (const juce::File& file, ProjectSettings& settings)
{
    if (! file.existsAsFile())
    {
        reportFileProblem ("open the project", file, "The file does not exist.");
        return false;
    }

    // loadProject fills these copies through pointers, so a load that fails partway cannot leave
    // `settings` half changed; they are copied back only after success.
    auto name = settings.projectName;
    auto width = settings.width, height = settings.height, fps = settings.fps;

    if (! processor.loadProject (file, &name, &width, &height, &fps))
    {
        reportFileProblem ("open the project", file,
                           "It is not a Quorvane Studio project, or it is damaged or cannot be read. Nothing was changed.");
        return false;
    }

    settings.projectName = name;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    return true;
}

void ProjectFileActions::reportFileProblem (const juce::String& what, const juce::File& file, const juce::String& why)
{
    prompts->showProblem ("Could not " + what, "Could not " + what + " \"" + file.getFullPathName() + "\".\n\n" + why);
}

// Shows a failed write to the user here, so callers only pass the bool on and need no message of
// their own.
bool ProjectFileActions::writeProject (const juce::File& target, const ProjectSettings& settings)
{
    const auto written = processor.saveProject (target, settings.projectName, settings.width, settings.height, settings.fps);
    if (written.wasOk())
        return true;

    prompts->showProblem ("Project not saved",
                          "The project was not saved: \"" + target.getFullPathName() + "\" could not be written: "
                          + written.getErrorMessage() + ".\n\n(Check that the folder exists, that you may write there "
                          "and that the disk has room.) Any file that was there is unchanged.");
    return false;
}

} // namespace kst
