#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/project/ProjectFileActions.h"
#include "ui/project/ProjectSettings.h"

#include <functional>
#include <memory>

namespace kst
{

class KestruneProcessor;
class VisualizerCanvas;

/** The project hub and settings page. The editor owns it for its whole life and lays it over
    its entire area while it is visible: a translucent veil over the editor and a centred
    740 x 510 panel.

    In hub mode (the standalone program's start page) tab 0 offers a new blank project, the
    demo project or a saved project, with the project's title, resolution and frame rate. In
    settings mode the four tabs are the master settings, the speaker and audio output, video
    and display, and the project state. Every choice that starts or reopens work hands the
    settings to `onLaunch`.

    Work in memory is never discarded without the question the editor asks too (through
    `fileActions`), saves ask before replacing files and report failures, and the output label
    shows the device that is actually open.

    Source files by concern: ProjectLauncher.cpp (widgets, modes, tabs, settings),
    ProjectLauncher_Layout.cpp (layout and painting), ProjectLauncher_Project.cpp (starting,
    opening, saving and resetting the production), ProjectLauncher_Audio.cpp (the preview
    output device).

    Thread: message thread only (construction, clicks, the device manager's change messages,
    the choosers' and questions' answers, destruction).
*/
class ProjectLauncher : public juce::Component,
                        private juce::ChangeListener
{
public:
    ProjectLauncher (KestruneProcessor&, VisualizerCanvas&);
    ~ProjectLauncher() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether the editor opens on the hub: the standalone program starts on it, the plug-in on
        its workspace with the hub hidden. */
    static bool opensOnHub (const juce::AudioProcessor&);

    //==============================================================================
    // Called by the editor.
    void setHubMode (bool shouldBeHubMode);
    void refreshAudioDeviceList();
    void applySettings (const ProjectSettings&);

    /** Lets go of the processor before it is destroyed (the editor's host freed it first): the
        device manager is no longer listened to, a running chooser closes and no later answer
        to a question reaches the processor. */
    void detachFromProcessor();

    //==============================================================================
    void updateTabVisibility();
    void selectTab (int tabIndex);
    void selectAudioTab();

    // Box handlers.
    void resolutionChanged();
    void frameRateChanged();
    void outputDeviceChanged();
    void sampleRateChanged();

    // Button handlers.
    void startNewBlankProject();
    void openDemoProject();
    void openSavedProjectInteractive();
    void loadProjectStateInteractive();
    void saveProjectStateInteractive();
    void resetGridOverrides();
    void resetToFactoryPreset();
    void openFxColorLab();
    void applyAndOpenTimeline();
    void playTestTone();
    void openGLToggled();
    void hudToggled();
    void vjBridgeToggled();

    /** The settings a save from the hub writes: the title box text without surrounding white
        space as the name, or the current name when the box is blank. */
    ProjectSettings getSettingsForSave() const;

    /** The label text for the preview device as it is now: the open device, or that none is
        open, after a note when the last device choice was refused or when the last test tone
        found no device to play on. */
    juce::String describeActiveOutput() const;

    static constexpr int panelWidth = 740;
    static constexpr int panelHeight = 510;
    static constexpr int numTabs = 4;

    /** The captions' bold size, in every column: a caption too long for one line in its
        column wraps onto two (the look-and-feel's labels, FittedText). */
    static constexpr float captionFontHeight = 11.5f;

    //==============================================================================
    std::function<void (const ProjectSettings&)> onLaunch;
    std::function<void()> onMaximize;
    std::function<void()> onClose;

    KestruneProcessor& processorRef;
    VisualizerCanvas& canvasRef;

    ProjectSettings settings;
    ProjectSettings appliedSettings;   // what the editor last handed over: the project's own
    int currentTab = 0;
    bool hubMode = true;

    juce::TextButton closeButton { "Close" };
    juce::TextButton footerCloseButton { "Close" };

    juce::Label startHeader { {}, "CHOOSE HOW TO START YOUR SESSION:" };
    juce::TextButton newBlankButton { "New Blank Project" };
    juce::TextButton openDemoButton { "Open Demo Project" };
    juce::TextButton openSavedButton { "Open Saved Project (.qvproj)" };
    juce::Label newBlankInfo { {}, "Completely blank timeline with empty A1, V1, T1, M1 tracks and no automations" };
    juce::Label demoInfo { {}, "16s demo song with multi-scene visualizer cuts & lyrics" };
    juce::Label openSavedInfo { {}, "Open an existing saved .qvproj project file from disk" };

    juce::TextButton tabButtons[numTabs];

    juce::Label titleCaption { {}, "Project Title" };
    juce::TextEditor titleEditor;
    juce::Label resolutionCaption { {}, "Timeline Resolution & Aspect Ratio" };
    juce::ComboBox resolutionBox;
    juce::Label fpsCaption { {}, "Timeline Playback & Deliver Frame Rate" };
    juce::ComboBox fpsBox;

    juce::Label deviceCaption { {}, "Speaker / Audio Monitoring Output Device" };
    juce::ComboBox deviceBox;
    juce::Label sampleRateCaption { {}, "Audio Engine Sample Rate" };
    juce::ComboBox sampleRateBox;
    juce::TextButton testToneButton { "Play Speaker Test Tone" };
    juce::Label activeOutputLabel { {}, "Active Speaker Output: System Default (PipeWire / ALSA)" };

    juce::ToggleButton openGLToggle { "Enable OpenGL 3.3 Core Multi-Pass FBO Pipeline" };
    juce::ToggleButton hudToggle { "Show Viewer Telemetry HUD Overlay" };
    juce::ToggleButton vjToggle { "Enable Live VJ Shared-Memory Frame Output Bridge" };
    juce::TextButton maximizeButton { "Maximize / Restore Studio Window" };

    juce::TextButton saveStateButton { "Save Project State (.qvproj)..." };
    juce::TextButton loadStateButton { "Load Project State (.qvproj)..." };
    juce::TextButton resetGridButton { "Reset All 36 Modular Grid Tile Overrides" };
    juce::TextButton factoryPresetButton { "Reset Parameters to Factory Preset 1" };

    juce::TextButton openFxLabButton { "Open FX & Color Lab" };
    juce::TextButton applyButton { "Apply & Open Edit Timeline" };

    /** The running open or save chooser, replaced by the next one. */
    std::unique_ptr<juce::FileChooser> chooser;

    /** Saves, opens and the questions before work is lost; tests replace its launcher and
        prompts. */
    ProjectFileActions fileActions;

    /** The last device or sample-rate choice the device manager refused, with its reason;
        cleared by the next choice it accepts. */
    juce::String refusedOutputName;
    juce::String refusedOutputReason;

    bool detachedFromProcessor = false;
    /** The last test tone found no output device open; cleared once one is open. */
    bool testToneHadNoDevice = false;

private:
    void buildStartPage();
    void buildTabs();
    void buildMasterSettings();
    void buildAudioSettings();
    void buildVideoSettings();
    void buildProjectState();

    /** Applies a device setup as the chosen one and remembers a refusal for the label: an
        error, no device, another device, or (when the rate was chosen) another rate. */
    void applyDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup&, const juce::String& whatWasChosen,
                           bool rateWasChosen);
    void updateActiveOutputLabel();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Replaces the production only when nothing unsaved would be lost; `replace` runs later
        (after the question) and only while this hub still exists. */
    void whenChangesAreSafe (std::function<void (ProjectLauncher&)> replace);

    /** What a new or demo production shares: tile overrides, title text and custom assets
        cleared; no project file, nothing to save. */
    void clearProductionExtras();
    void finishFreshProduction();
    void loadChosenProject (const juce::File&, bool isStateLoad);
    void launch();

    /** Hands over the settings the user edited on the page (Apply, the FX lab), counting a new
        name, size or rate as a change of the production. */
    void launchEditedSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLauncher)
};

} // namespace kst
