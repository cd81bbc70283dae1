// The hub's project handlers: starting a new or the demo production, opening and saving
// project files, the resets, and handing the settings to the editor.
#include "ui/hub/ProjectLauncher.h"

#include "engine/parameters/ParameterAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/project/ProjectFileRules.h"

namespace kst
{

ProjectSettings ProjectLauncher::getSettingsForSave() const
{
    auto result = settings;
    const auto typed = titleEditor.getText().trim();
    if (typed.isNotEmpty())
        result.projectName = typed;
    return result;
}

void ProjectLauncher::whenChangesAreSafe (std::function<void (ProjectLauncher&)> replace)
{
    // The question's answer comes later; the editor (and this hub) may be gone by then.
    juce::Component::SafePointer<ProjectLauncher> safeThis (this);

    fileActions.runWhenChangesAreSafe (getSettingsForSave(), [safeThis, replace = std::move (replace)]
    {
        if (auto* hub = safeThis.getComponent())
            replace (*hub);
    });
}

void ProjectLauncher::launch()
{
    // A copy: the editor's handler hands its own settings back to applySettings.
    const auto launched = settings;
    if (onLaunch)
        onLaunch (launched);
}

void ProjectLauncher::clearProductionExtras()
{
    processorRef.clearTileOverrides();
    processorRef.overlayTitleText.clear();
    processorRef.logoFile = juce::File();
    processorRef.objFile = juce::File();
    processorRef.fragFile = juce::File();
}

void ProjectLauncher::finishFreshProduction()
{
    // The new production has no file yet (the folder is kept for the next save) and nothing
    // in it to save.
    ProjectFileRules::forgetProjectFile (processorRef);
    processorRef.markProjectSaved();
}

//==============================================================================
void ProjectLauncher::startNewBlankProject()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        auto& processor = hub.processorRef;
        processor.resetToNeutral();
        processor.timeline.resetToDefault();
        hub.clearProductionExtras();

        auto name = hub.titleEditor.getText().trim();
        if (name.isEmpty() || name == ProjectFileRules::untitledName())
            name = "New Blank Project";

        hub.settings.projectName = name;
        hub.settings.openTimeline = true;
        hub.finishFreshProduction();
        hub.launch();
    });
}

void ProjectLauncher::openDemoProject()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        auto& processor = hub.processorRef;
        processor.timeline.loadDemoTimeline();   // the parameters keep their values
        hub.clearProductionExtras();

        setParameterPlainValueAsSystem (processor.parameters, "overlay_show_emblem", 0.0f);

        hub.settings.projectName = "Quorvane Demo Project";
        hub.titleEditor.setText (hub.settings.projectName, juce::dontSendNotification);
        hub.settings.openTimeline = true;
        hub.finishFreshProduction();
        hub.launch();
    });
}

void ProjectLauncher::openSavedProjectInteractive()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        juce::Component::SafePointer<ProjectLauncher> safeHub (&hub);
        hub.fileActions.openInteractive ("Open Quorvane Project (.qvproj)", [safeHub] (const juce::File& file)
        {
            if (auto* h = safeHub.getComponent())
                h->loadChosenProject (file, false);
        });
    });
}

void ProjectLauncher::loadProjectStateInteractive()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        juce::Component::SafePointer<ProjectLauncher> safeHub (&hub);
        hub.fileActions.openInteractive ("Load Quorvane Project State", [safeHub] (const juce::File& file)
        {
            if (auto* h = safeHub.getComponent())
                h->loadChosenProject (file, true);
        });
    });
}

void ProjectLauncher::loadChosenProject (const juce::File& file, bool isStateLoad)
{
    // A file that does not load is reported and changes nothing; the hub stays open.
    auto loaded = settings;
    if (! fileActions.loadProjectFile (file, loaded))
        return;

    applySettings (loaded);

    // A saved project opens on the timeline; a state load returns to the workspace it came from.
    if (isStateLoad)
        canvasRef.repaint();
    else
        settings.openTimeline = true;

    launch();
}

void ProjectLauncher::saveProjectStateInteractive()
{
    // Asks before replacing a file and reports a failure; the hub stays open either way.
    fileActions.saveInteractive ("Save Quorvane Project State", getSettingsForSave());
}

void ProjectLauncher::resetGridOverrides()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        hub.processorRef.clearTileOverrides();   // a slot it clears counts as a change by itself
        hub.canvasRef.repaint();
    });
}

void ProjectLauncher::resetToFactoryPreset()
{
    whenChangesAreSafe ([] (ProjectLauncher& hub)
    {
        hub.processorRef.clearTileOverrides();
        hub.processorRef.presetManager.applyPreset (0);
        hub.processorRef.markProjectChanged();   // preset writes are not counted by themselves
        hub.canvasRef.repaint();
    });
}

void ProjectLauncher::openFxColorLab()
{
    settings.projectName = titleEditor.getText();
    settings.openTimeline = false;
    launchEditedSettings();
}

void ProjectLauncher::applyAndOpenTimeline()
{
    settings.projectName = titleEditor.getText();
    settings.openTimeline = true;
    launchEditedSettings();
}

void ProjectLauncher::launchEditedSettings()
{
    // The project file stores the name, size and rate: a new one is an edit of the production.
    if (! settings.storesSameAs (appliedSettings))
        processorRef.markProjectChanged();

    launch();
}

} // namespace kst
