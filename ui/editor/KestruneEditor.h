#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "delivery/CloudRenderDialog.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/hub/ProjectLauncher.h"
#include "ui/inspector/FXRackPanel.h"
#include "ui/platform/FullScreenDocumentWindow.h"
#include "ui/platform/ModifierKeysResync.h"
#include "ui/platform/X11EventWake.h"
#include "ui/pool/ModularGridPanel.h"
#include "ui/lookandfeel/DefaultLookAndFeelScope.h"
#include "ui/project/FileChooserRequest.h"
#include "ui/project/ProjectFileActions.h"
#include "ui/project/ProjectSettings.h"
#include "ui/stage/PopoutWindow.h"
#include "ui/timeline/TimelineEditorUI.h"

namespace kst
{

/** The processor's editor in both deliverables: the header bar with its menus and buttons, the
    main canvas, the effects pool, the inspector, the timeline view, the project hub and the
    bottom tab bar, laid out as one of three workspaces. It wires the panels to each other and
    to the processor, owns the keyboard map and the file choosers for projects and assets,
    opens the stage window and the delivery dialog on demand and dims the editor behind the
    dialog.

    Source files by concern: KestruneEditor.cpp (construction, wiring, workspaces, toggles),
    KestruneEditor_Layout.cpp (layout and painting), KestruneEditor_Keys.cpp (keyboard map),
    KestruneEditor_Menus.cpp (header menus), KestruneEditor_Files.cpp (choosers, projects,
    assets, delivery).

    The processor never calls into the editor; the editor reaches the processor's members
    directly. Thread: message thread only.
*/
class KestruneEditor : public juce::AudioProcessorEditor,
                       public juce::DragAndDropContainer,
                       public juce::KeyListener
{
public:
    explicit KestruneEditor (KestruneProcessor&);
    ~KestruneEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    //==============================================================================
    void openProjectInteractive();
    void saveProjectInteractive();
    void exportVideoInteractive();
    void setupHeaderDropdownMenus();
    void openCustomAudioFileChooser();
    void openCustomVideoFileChooser();
    void openCustomLogoFileChooser();
    void openCustomFragFileChooser();
    void openCustomModelFileChooser (const juce::String& patterns = "*.obj;*.glb;*.gltf;*.fbx",
                                     const juce::String& title = "Load Custom 3D Model (OBJ, GLB, GLTF, FBX)");
    void togglePopoutWindow();
    void setWorkspace (int workspace);
    void showProjectLauncher (bool hubMode);
    void applyProjectSettings (const ProjectSettings&);
    void refreshAfterProjectChange();
    /** The standalone program's window: the whole display without its title bar, and back
        framed where it was. A host's window: the display's user area, and back. */
    void toggleFullscreen();
    void handleProjectMenuSelection (int itemId);
    void handleNewTrackMenuSelection (int itemId);
    void toggleEffectsPool();
    void toggleInspector();
    void toggleGpuMode();
    void closeDeliverDialog();
    void popoutWindowClosed();
    void addKeyListenerRecursively (juce::Component*);
    void removeKeyListenerRecursively (juce::Component*);

    /** A window or dialog of the editor's own closed over it (the stage window, the delivery
        dialog, a chooser) or full screen ended: the keys come back to the editor unless one of
        its components still has them (modifierKeysResync then corrects the modifier keys). */
    void takeKeyboardFocusBack();

    //==============================================================================
    // What the file choosers do with a chosen file (the choosers' answers; an empty or missing
    // file changes nothing).
    void importChosenAudioFile (const juce::File&);
    void importChosenVideoFile (const juce::File&);
    void loadChosenLogoFile (const juce::File&);
    void loadChosenFragFile (const juce::File&);
    void loadChosenModelFile (const juce::File&);
    void openChosenProjectFile (const juce::File&);

    /** Runs `action` (New, Load Demo, Open, closing the program) once nothing unsaved would be
        lost: after the "save changes?" question when there are unsaved changes. */
    void runWhenChangesAreSafe (std::function<void()> action);

    /** True while the delivery dialog runs a job: playback, edits and menus are then locked. */
    bool isDeliveryJobRunning() const;

    /** True once the processor has gone while this editor still existed (a host that freed the
        plug-in before closing its editor): the editor then shows an empty background and does
        nothing more until the host deletes it. */
    bool hasLostProcessor() const noexcept { return processorGone; }

    /** The project's name, size and rate as the editor holds them. */
    const ProjectSettings& getProjectSettings() const noexcept { return projectSettings; }

    /** The editor's resize limits in this deliverable: the program's window limits in the
        standalone program, the editor's own in a host. */
    static juce::Rectangle<int> getMaximumSize (bool standalone);

    static constexpr int minimumWidth = 1024, minimumHeight = 620;
    static constexpr int standaloneWidth = 1340, standaloneHeight = 840, pluginHeight = 680;

    //==============================================================================
    // Members, in order.
    KestruneProcessor& processorRef;
    // The program's look is the default one (alerts, choosers, menus) while any editor exists,
    // and the editor's own; first in, so it goes after everything of the editor that may still
    // draw.
    juce::SharedResourcePointer<DefaultLookAndFeelScope> defaultLook;
    std::unique_ptr<juce::FileChooser> projectChooser;
    juce::Label titleLabel;
    juce::ComboBox projectMenu;
    juce::ComboBox newTrackMenu;
    juce::TextButton effectsPoolButton { "Effects Pool" };
    juce::TextButton inspectorButton { "Inspector" };
    juce::TextButton gpuButton { "GPU: Hybrid 3D" };
    juce::TextButton popoutButton { "Pop-Out Stage" };
    juce::TextButton settingsButton { "Settings" };
    VisualizerCanvas canvas;
    ModularGridPanel gridPanel;
    FXRackPanel fxRack;
    TimelineEditorUI timelineView;
    ProjectLauncher launcher;
    juce::TextButton projectTab { "PROJECT" }, editTab { "EDIT & TIMELINE" }, fxTab { "FX & COLOR LAB" },
                     stageTab { "STAGE VIEW" }, deliverTab { "DELIVER MP4" };
    std::unique_ptr<PopoutWindow> popoutWindow;
    std::unique_ptr<juce::FileChooser> assetChooser;
    std::unique_ptr<CloudRenderDialog> deliverDialog;
    int currentWorkspace = 0;
    bool showPool = true, showInspector = true, showTimeline = true;
    bool isMaximised = false;
    juce::Rectangle<int> restoreBounds { 80, 60, 1340, 840 };
    ProjectSettings projectSettings;

    /** How the project and asset choosers run, and how the user is asked and told; tests put
        in scripted ones. */
    ProjectFileActions projectActions;
    FileChooserLauncher assetLauncher;

    /** Shows the tooltips of the editor's components (a track header's whole name), inside the
        editor, as a plug-in's must be. */
    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };
    static constexpr int tooltipDelayMs = 700;

private:
    void wireCallbacks();
    void wireInspector();
    void wireEffectsPool();
    void wireLauncher();
    void wireTimelineView();
    void setSceneGridSize (int rows, int cols);
    void trackSelected (int index);
    void addLogoAsMediaTrack();
    void clearLogo();
    void startNewBlankProject();
    void loadDemoProject();
    void addTrackFromMenu (int itemId);
    void togglePlayback();
    void setSceneVisualMode (int mode);
    void selectTrackInView (int track);
    void selectLastMediaClip();
    void resetPopoutButton();
    void layOutAndRepaint();
    void updateJobLock();
    void deferDeletion (std::function<void()> deletion);

    /** `answer`, called once the keys are back with the editor (for a chooser's answer). */
    std::function<void (const juce::File&)> afterTakingFocusBack (std::function<void (const juce::File&)> answer);

    /** Called as the processor starts to go while this editor still exists: every timer stops,
        the panels let go of the processor and its parameters, open choosers, menus, dialogs
        and windows close, and the editor hides its panels, so nothing reaches it afterwards. */
    void letGoOfProcessor();

    /** Re-checks the lock of a running delivery job a few times a second. */
    struct JobWatch : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    JobWatch jobWatch;
    bool jobLocked = false;

    /** Hears from the processor that it is about to be destroyed. */
    struct ProcessorWatch : KestruneProcessor::LifetimeListener
    {
        std::function<void()> going;
        void processorIsBeingDeleted() override { going(); }
    };
    ProcessorWatch processorWatch;
    bool processorGone = false;

    // Keeps window events from waiting unhandled while a menu is open (see the class).
    juce::SharedResourcePointer<X11EventWake> eventWake;

    // Keeps a modifier key whose release no window saw from riding on every later key (see the class).
    juce::SharedResourcePointer<ModifierKeysResync> modifierKeysResync;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneEditor)
};

} // namespace kst
