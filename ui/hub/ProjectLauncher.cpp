/*
 * Creates the hub's widgets once and afterwards only shows, hides and relabels them by mode and
 * tab. The constructor builds the pages, starts listening to the preview device manager and ends
 * in setHubMode, which leads through selectTab to updateTabVisibility and a new layout. Choices in
 * the resolution and frame rate boxes are kept in `settings`, while the display toggles act on the
 * canvas at once. applySettings runs the other way and fills the page from the editor's settings.
 * If the processor goes first, detachFromProcessor has to be called while it still exists, and the
 * destructor then leaves it alone.
 */
#include "ui/hub/ProjectLauncher.h"

#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

namespace
{
    const juce::Colour infoColour (0xff71717a);
    const juce::Colour startButtonColour (0xff27272e);
    const juce::Colour accentButtonColour (0xffe15a3e);

    /** A caption keeps its glyphs' width and its size: it wraps where its column is narrow. */
    void setUpCaption (juce::Label& label)
    {
        label.setFont (juce::Font (ProjectLauncher::captionFontHeight, juce::Font::bold));
        label.setMinimumHorizontalScale (1.0f);
    }

    /** A combo box's item ids are its item indices plus one. */
    void addItems (juce::ComboBox& box, std::initializer_list<const char*> items, int selectedId)
    {
        // Ids start at 1 because a combo box keeps 0 for "nothing selected".
        int id = 1;
        for (auto* text : items)
            box.addItem (text, id++);
        // Selected silently, so that filling a box never counts as a choice by the user.
        box.setSelectedId (selectedId, juce::dontSendNotification);
    }
}

ProjectLauncher::ProjectLauncher (KestruneProcessor& processor, VisualizerCanvas& canvas)
    : processorRef (processor),
      canvasRef (canvas),
      fileActions (processor, [this] (const FileChooserRequest& request, std::function<void (const juce::File&)> answer)
      {
          // The chooser is held in the hub's own member, so destroying or detaching the hub also
          // ends a chooser that is still open.
          request.launchInto (chooser, std::move (answer));
      })
{
    // Only the tabs and the two footer buttons start visible; updateTabVisibility shows the rest.
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a34));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff43f5e));
    // The editor sets the callbacks after construction, and calling an empty std::function throws,
    // hence the test.
    closeButton.onClick = [this] { if (onClose) onClose(); };
    addChildComponent (closeButton);

    footerCloseButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a34));
    footerCloseButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa1a1aa));
    footerCloseButton.onClick = [this] { if (onClose) onClose(); };
    addChildComponent (footerCloseButton);

    buildStartPage();
    buildTabs();
    buildMasterSettings();
    buildAudioSettings();
    buildVideoSettings();
    buildProjectState();

    openFxLabButton.setColour (juce::TextButton::buttonColourId, startButtonColour);
    openFxLabButton.onClick = [this] { openFxColorLab(); };
    addAndMakeVisible (openFxLabButton);

    applyButton.setColour (juce::TextButton::buttonColourId, accentButtonColour);
    applyButton.onClick = [this] { applyAndOpenTimeline(); };
    addAndMakeVisible (applyButton);

    // Keys go to the hub itself, so the ones it does not use (Escape) reach the editor.
    setWantsKeyboardFocus (true);

    // From here on a device change arrives at changeListenerCallback, so this registration must be
    // undone before either side is destroyed. The label is filled once by hand, because no change
    // message need come at the start.
    processorRef.previewDeviceManager.addChangeListener (this);
    updateActiveOutputLabel();

    // Comes last because it shows and lays out widgets that must already be children; it also
    // replaces the text buildTabs gave the first tab.
    setHubMode (true);
}

ProjectLauncher::~ProjectLauncher()
{
    // After a detach the processor may already be freed, so the reference must not be touched.
    if (! detachedFromProcessor)
        processorRef.previewDeviceManager.removeChangeListener (this);

    // Members are destroyed in reverse order of declaration, so without this line fileActions
    // would be gone while a chooser it launched still existed.
    chooser.reset();
}

void ProjectLauncher::detachFromProcessor()
{
    // Needs a living processor, since the device manager belongs to it. Nothing here attaches the
    // hub again afterwards.
    processorRef.previewDeviceManager.removeChangeListener (this);
    chooser.reset();
    fileActions.detachFromProcessor();
    detachedFromProcessor = true;
}

bool ProjectLauncher::opensOnHub (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================
void ProjectLauncher::buildStartPage()
{
    startHeader.setFont (juce::Font (11.0f, juce::Font::bold));
    startHeader.setColour (juce::Label::textColourId, juce::Colour (0xfffb923c));
    addChildComponent (startHeader);

    newBlankButton.setColour (juce::TextButton::buttonColourId, startButtonColour);
    openDemoButton.setColour (juce::TextButton::buttonColourId, startButtonColour);
    openSavedButton.setColour (juce::TextButton::buttonColourId, accentButtonColour);
    newBlankButton.onClick = [this] { startNewBlankProject(); };
    openDemoButton.onClick = [this] { openDemoProject(); };
    openSavedButton.onClick = [this] { openSavedProjectInteractive(); };

    for (auto* button : { &newBlankButton, &openDemoButton, &openSavedButton })
        addChildComponent (*button);

    for (auto* info : { &newBlankInfo, &demoInfo, &openSavedInfo })
    {
        info->setFont (juce::Font (10.0f));
        info->setColour (juce::Label::textColourId, infoColour);
        addChildComponent (*info);
    }
}

void ProjectLauncher::buildTabs()
{
    // The position in this list is the tab index that updateTabVisibility and the audio test below
    // compare with, so a new order has to be carried through to both.
    const char* names[numTabs] = { "Master Settings", "Speaker & Audio", "Video & Display", "Project & State" };

    for (int i = 0; i < numTabs; ++i)
    {
        tabButtons[i].setButtonText (names[i]);
        // The index is captured by value, because the loop variable no longer exists when the
        // click comes.
        tabButtons[i].onClick = [this, i]
        {
            // The audio tab takes its own way in, so that the device list is filled anew each time
            // it is opened.
            if (i == 1)
                selectAudioTab();
            else
                selectTab (i);
        };
        addAndMakeVisible (tabButtons[i]);
    }
}

void ProjectLauncher::buildMasterSettings()
{
    for (auto* caption : { &titleCaption, &resolutionCaption, &fpsCaption })
    {
        setUpCaption (*caption);
        addChildComponent (*caption);
    }

    titleEditor.setText (settings.projectName, juce::dontSendNotification);
    titleEditor.setEscapeAndReturnKeysConsumed (false);   // Escape while typing still closes the hub
    addChildComponent (titleEditor);

    // The order is shared with the table in resolutionChanged and the ids in applySettings: the
    // third item has id 3 and table index 2, which is 1080 x 1920 in all three places.
    addItems (resolutionBox, { "1920 x 1080 HD (16:9 Landscape - YouTube / Stage)",
                               "3840 x 2160 4K UHD (16:9 Master Export)",
                               "1080 x 1920 Vertical HD (9:16 TikTok / Reels / Shorts)",
                               "1080 x 1080 Square (1:1 Album Canvas / Feed)",
                               "2560 x 1080 Ultrawide (21:9 Cinema Stage)" }, 1);
    resolutionBox.onChange = [this] { resolutionChanged(); };
    addChildComponent (resolutionBox);

    // The starting id 3 is 60 FPS; frameRateChanged and applySettings rely on this order.
    addItems (fpsBox, { "24 FPS (True Cinema)", "30 FPS (Standard Broadcast)",
                        "60 FPS (Smooth High Frame Rate)", "120 FPS (Ultra-Responsive Live Stage)" }, 3);
    fpsBox.onChange = [this] { frameRateChanged(); };
    addChildComponent (fpsBox);
}

void ProjectLauncher::buildAudioSettings()
{
    for (auto* caption : { &deviceCaption, &sampleRateCaption })
    {
        setUpCaption (*caption);
        addChildComponent (*caption);
    }

    // The box stays empty until refreshAudioDeviceList fills it.
    deviceBox.setTextWhenNothingSelected ("no output device");
    deviceBox.onChange = [this] { outputDeviceChanged(); };
    addChildComponent (deviceBox);

    // sampleRateChanged reads id 1 as 44100 and any other id as 48000, so a third rate would need
    // a change there too.
    addItems (sampleRateBox, { "44100 Hz (Standard Audio)", "48000 Hz (Video & Film Standard)" }, 2);
    sampleRateBox.onChange = [this] { sampleRateChanged(); };
    addChildComponent (sampleRateBox);

    testToneButton.onClick = [this] { playTestTone(); };
    addChildComponent (testToneButton);

    // Two lines fit, so a refused device's reason stays readable beside the open device.
    activeOutputLabel.setFont (juce::Font (11.0f));
    activeOutputLabel.setColour (juce::Label::textColourId, juce::Colour (0xff34d399));
    activeOutputLabel.setMinimumHorizontalScale (0.8f);
    addChildComponent (activeOutputLabel);
}

void ProjectLauncher::buildVideoSettings()
{
    // The toggles start from what the canvas is doing now, not from the project's settings, and
    // are set silently so that the canvas is not switched by its own state.
    openGLToggle.setToggleState (canvasRef.openGLEnabled, juce::dontSendNotification);
    hudToggle.setToggleState (canvasRef.showHud, juce::dontSendNotification);
    vjToggle.setToggleState (canvasRef.vjBridge.enabled, juce::dontSendNotification);

    openGLToggle.onClick = [this] { openGLToggled(); };
    hudToggle.onClick = [this] { hudToggled(); };
    vjToggle.onClick = [this] { vjBridgeToggled(); };
    maximizeButton.onClick = [this] { if (onMaximize) onMaximize(); };

    // The list mixes toggle and text buttons, and an initializer list needs a single element type,
    // hence the casts to the common base.
    for (juce::Component* c : { (juce::Component*) &openGLToggle, (juce::Component*) &hudToggle,
                                (juce::Component*) &vjToggle, (juce::Component*) &maximizeButton })
        addChildComponent (c);
}

void ProjectLauncher::buildProjectState()
{
    saveStateButton.onClick = [this] { saveProjectStateInteractive(); };
    loadStateButton.onClick = [this] { loadProjectStateInteractive(); };
    resetGridButton.onClick = [this] { resetGridOverrides(); };
    factoryPresetButton.onClick = [this] { resetToFactoryPreset(); };

    for (auto* button : { &saveStateButton, &loadStateButton, &resetGridButton, &factoryPresetButton })
        addChildComponent (*button);
}

//==============================================================================
void ProjectLauncher::setHubMode (bool shouldBeHubMode)
{
    // Stored before selectTab runs, because updateTabVisibility reads it to decide whether the
    // start page shows.
    hubMode = shouldBeHubMode;

    closeButton.setVisible (! hubMode);
    footerCloseButton.setVisible (! hubMode);
    tabButtons[0].setButtonText (hubMode ? "Project Hub" : "Master Settings");
    applyButton.setButtonText (hubMode ? "Launch Timeline Editor" : "Apply & Return");

    // Every call returns to the first tab, even when the mode stays the same, so a caller that
    // wants another tab has to select it afterwards.
    selectTab (0);
}

void ProjectLauncher::selectTab (int tabIndex)
{
    // Expects 0 to 3: the index is not checked, and any other value would hide the widgets of all
    // the tabs.
    currentTab = tabIndex;

    // Set without notification, since a notifying change would run the tab's onClick and come back
    // here.
    for (int i = 0; i < numTabs; ++i)
        tabButtons[i].setToggleState (i == currentTab, juce::dontSendNotification);

    updateTabVisibility();
    // Called by hand because the hub's own size has not changed, so JUCE would not ask for a new
    // layout.
    resized();
    repaint();
}

void ProjectLauncher::selectAudioTab()
{
    // The list is filled before the tab appears. Going straight to selectTab (1) would show it as
    // it was last filled.
    refreshAudioDeviceList();
    selectTab (1);
}

void ProjectLauncher::updateTabVisibility()
{
    // In hub mode the first tab shows the start choices together with the title, resolution and
    // frame rate; in settings mode it shows only the latter group.
    const bool startPage = currentTab == 0 && hubMode;

    // Most widgets are added hidden, so one that belongs to a tab must also stand in one of these
    // lists, or it will not appear.
    for (juce::Component* c : { (juce::Component*) &startHeader, (juce::Component*) &newBlankButton,
                                (juce::Component*) &openDemoButton, (juce::Component*) &openSavedButton,
                                (juce::Component*) &newBlankInfo, (juce::Component*) &demoInfo,
                                (juce::Component*) &openSavedInfo })
        c->setVisible (startPage);

    for (juce::Component* c : { (juce::Component*) &titleCaption, (juce::Component*) &titleEditor,
                                (juce::Component*) &resolutionCaption, (juce::Component*) &resolutionBox,
                                (juce::Component*) &fpsCaption, (juce::Component*) &fpsBox })
        c->setVisible (currentTab == 0);

    for (juce::Component* c : { (juce::Component*) &deviceCaption, (juce::Component*) &deviceBox,
                                (juce::Component*) &sampleRateCaption, (juce::Component*) &sampleRateBox,
                                (juce::Component*) &testToneButton, (juce::Component*) &activeOutputLabel })
        c->setVisible (currentTab == 1);

    for (juce::Component* c : { (juce::Component*) &openGLToggle, (juce::Component*) &hudToggle,
                                (juce::Component*) &vjToggle, (juce::Component*) &maximizeButton })
        c->setVisible (currentTab == 2);

    for (auto* c : { &saveStateButton, &loadStateButton, &resetGridButton, &factoryPresetButton })
        c->setVisible (currentTab == 3);
}

//==============================================================================
void ProjectLauncher::applySettings (const ProjectSettings& newSettings)
{
    // Both copies start out equal. Edits on the page then change only `settings`, so the other
    // copy still tells what the project had.
    settings = newSettings;
    appliedSettings = newSettings;
    titleEditor.setText (settings.projectName, juce::dontSendNotification);

    // Sizes and rates without an item of their own show the first item (the default rate the
    // third); the settings keep their own values.
    const auto w = settings.width, h = settings.height;
    const int resolutionId = (w == 3840 && h == 2160) ? 2
                           : (w == 1080 && h == 1920) ? 3
                           : (w == 1080 && h == 1080) ? 4
                           : (w == 2560 && h == 1080) ? 5
                                                      : 1;
    const int fpsId = settings.fps == 24 ? 1 : settings.fps == 30 ? 2 : settings.fps == 120 ? 4 : 3;

    // Silence matters here: for a 1280 x 720 project the box falls back to item 1, and a
    // notification could let resolutionChanged overwrite the size with 1920 x 1080. In the same
    // way 25 FPS shows as 60 FPS but stays 25 in the settings.
    resolutionBox.setSelectedId (resolutionId, juce::dontSendNotification);
    fpsBox.setSelectedId (fpsId, juce::dontSendNotification);
}

void ProjectLauncher::resolutionChanged()
{
    struct Resolution { int width, height; const char* label; };
    // One row for each box item, in the same order.
    static const Resolution resolutions[] = {
        { 1920, 1080, "16:9 Landscape (1080p)" },
        { 3840, 2160, "16:9 Landscape (4K UHD)" },
        { 1080, 1920, "9:16 Vertical (Shorts/Reels)" },
        { 1080, 1080, "1:1 Square (1080x1080)" },
        { 2560, 1080, "21:9 Ultrawide (2560x1080)" },
    };

    // With nothing selected the id is 0 and the index -1, which the range check turns away,
    // leaving the settings as they were. Id 5 gives index 4, the last row.
    const int index = resolutionBox.getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (index, (int) std::size (resolutions)))
        return;

    // Size and label change together, so that the label keeps describing the size beside it.
    settings.width = resolutions[index].width;
    settings.height = resolutions[index].height;
    settings.resolutionLabel = resolutions[index].label;
}

void ProjectLauncher::frameRateChanged()
{
    const auto id = fpsBox.getSelectedId();
    // Ids 1, 2 and 4 have their own rates; id 3 gives 60, and so does an empty selection.
    settings.fps = id == 1 ? 24 : id == 2 ? 30 : id == 4 ? 120 : 60;
}

//==============================================================================
void ProjectLauncher::openGLToggled()
{
    // The button has already flipped when its onClick runs, so this is the new state, here and in
    // the two handlers below.
    canvasRef.setOpenGLEnabled (openGLToggle.getToggleState());
}

void ProjectLauncher::hudToggled()
{
    // A plain flag that redraws nothing by itself, so the repaint makes the change visible at
    // once.
    canvasRef.showHud = hudToggle.getToggleState();
    canvasRef.repaint();
}

void ProjectLauncher::vjBridgeToggled()
{
    canvasRef.vjBridge.enabled = vjToggle.getToggleState();
}

} // namespace kst
