// Construction, the panels' wiring, workspaces, the toggles, the stage window and the hub.
#include "ui/editor/KestruneEditor.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

// The panels are given the processor or its parameters here, and the body then connects them in an
// order that matters: callbacks first, the launcher above the panels, the starting workspace, the
// size, and last the listener that hears of the processor's end. The editor keeps only a reference
// to the processor, so it relies on that listener to learn when the reference may no longer be
// used.
KestruneEditor::KestruneEditor (KestruneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      canvas (p),
      gridPanel (p.parameters),
      fxRack (p.parameters),
      timelineView (p),
      launcher (p, canvas),
      projectActions (p, [this] (const FileChooserRequest& request, std::function<void (const juce::File&)> answer)
                      {
                          // Project files and imported assets each have a chooser member of their
                          // own, so opening one kind does not replace the chooser of the other.
                          // The answer is wrapped so that the editor has the keyboard again before
                          // the picked file is handled.
                          request.launchInto (projectChooser, afterTakingFocusBack (std::move (answer)));
                      }),
      assetLauncher ([this] (const FileChooserRequest& request, std::function<void (const juce::File&)> answer)
                     {
                         request.launchInto (assetChooser, afterTakingFocusBack (std::move (answer)));
                     })
{
    const bool standalone = processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    setLookAndFeel (&defaultLook->getLookAndFeel());
    setWantsKeyboardFocus (true);

    titleLabel.setText ("QUORVANE STUDIO", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe4e4e7));
    addAndMakeVisible (titleLabel);

    setupHeaderDropdownMenus();

    // The toggle states are set without notification here and below, because a notified change
    // counts as a click and would run onClick. A panel button would then flip its panel straight
    // back, and a workspace tab would enter setWorkspace again.
    effectsPoolButton.setToggleState (true, juce::dontSendNotification);
    inspectorButton.setToggleState (true, juce::dontSendNotification);
    effectsPoolButton.onClick = [this] { toggleEffectsPool(); };
    inspectorButton.onClick = [this] { toggleInspector(); };
    gpuButton.onClick = [this] { toggleGpuMode(); };
    popoutButton.onClick = [this] { togglePopoutWindow(); };
    settingsButton.onClick = [this] { showProjectLauncher (false); };

    for (auto* c : std::initializer_list<juce::Component*> { &effectsPoolButton, &inspectorButton, &gpuButton,
                                                            &popoutButton, &settingsButton, &canvas, &gridPanel,
                                                            &fxRack, &timelineView })
        addAndMakeVisible (c);

    wireCallbacks();

    projectTab.onClick = [this] { showProjectLauncher (false); };
    editTab.onClick = [this] { setWorkspace (0); };
    fxTab.onClick = [this] { setWorkspace (1); };
    stageTab.onClick = [this] { setWorkspace (2); };
    deliverTab.onClick = [this] { exportVideoInteractive(); };

    for (auto* tab : { &projectTab, &editTab, &fxTab, &stageTab, &deliverTab })
        addAndMakeVisible (tab);

    // Added after the panels and tabs, so it lies above them, and added hidden: it appears only
    // through showProjectLauncher.
    addChildComponent (launcher);
    wireLauncher();

    // The hub's choosers close over the editor too.
    launcher.fileActions.launcher = [this, hubLaunch = launcher.fileActions.launcher] (const FileChooserRequest& request,
                                                                                       std::function<void (const juce::File&)> answer)
    {
        // hubLaunch is a copy of the launch function taken before the member was replaced, so this
        // calls the earlier function and not itself.
        hubLaunch (request, afterTakingFocusBack (std::move (answer)));
    };

    // The hub asks the same "save changes?" question as the editor: one save flow at a time for both.
    launcher.fileActions.shareSaveFlowWith (projectActions);

    // Standalone starts in workspace 0 with the hub over it; in a host the editor opens in
    // workspace 1, without timeline or hub.
    if (standalone)
    {
        processorRef.startPreviewOutput();
        setWorkspace (0);
        showProjectLauncher (true);
    }
    else
    {
        setWorkspace (1);
    }

    setResizable (true, false);
    const auto maximum = getMaximumSize (standalone);
    setResizeLimits (minimumWidth, minimumHeight, maximum.getWidth(), maximum.getHeight());
    // Comes after the children and their visibility are set up, because a change of size runs
    // resized(), which lays them out.
    setSize (standaloneWidth, standalone ? standaloneHeight : pluginHeight);

    addKeyListenerRecursively (this);

    jobWatch.tick = [this] { updateJobLock(); };

    // A host may free the plug-in before it closes this editor.
    processorWatch.going = [this] { letGoOfProcessor(); };
    processorRef.addLifetimeListener (&processorWatch);
}

KestruneEditor::~KestruneEditor()
{
    // Once the processor has gone, processorRef refers to a destroyed object, so the listener may
    // be removed only while the flag is still false.
    if (! processorGone)
        processorRef.removeLifetimeListener (&processorWatch);

    jobWatch.stopTimer();
    removeKeyListenerRecursively (this);
    // The stage window was built with references to the processor and to this editor's canvas, so
    // it is destroyed here, while the canvas member still exists.
    popoutWindow.reset();
    // JUCE expects no component to be using a look-and-feel when that object is destroyed, so the
    // editor drops it before its members go.
    setLookAndFeel (nullptr);
}

void KestruneEditor::letGoOfProcessor()
{
    // Everything here runs while the processor still exists; afterwards nothing of the editor
    // may reach it: no timer, no listener, no paint and no input of a panel.
    jobWatch.stopTimer();
    // An open menu could still deliver a choice to a callback that uses the processor.
    juce::PopupMenu::dismissAllActiveMenus();

    // Hidden children are neither painted nor given mouse input, which leaves the editor's own
    // paint as the only drawing.
    for (auto* child : getChildren())
        child->setVisible (false);
    setEnabled (false);

    deliverDialog.reset();   // a running export ends and removes its partial output
    popoutWindow.reset();
    projectChooser.reset();
    assetChooser.reset();
    projectActions.detachFromProcessor();
    launcher.detachFromProcessor();
    canvas.detachFromProcessor();
    timelineView.detachFromProcessor();
    fxRack.detachFromParameters();
    gridPanel.detachFromParameters();

    // Set last, after everything above has finished with the processor. From here on the
    // destructor skips removing the listener, and takeKeyboardFocusBack does nothing.
    processorGone = true;
    repaint();
}

juce::Rectangle<int> KestruneEditor::getMaximumSize (bool standalone)
{
    // The standalone window may grow to 8K; a host's window is held to 4K.
    return standalone ? juce::Rectangle<int> (7680, 4320) : juce::Rectangle<int> (3840, 2160);
}

//==============================================================================
void KestruneEditor::wireCallbacks()
{
    wireEffectsPool();
    wireInspector();
    wireTimelineView();
}

void KestruneEditor::wireTimelineView()
{
    timelineView.onTrackSelected = [this] (int index) { trackSelected (index); };
    // A rename changes only the names shown, so the inspector keeps its selected index and type;
    // trackSelected sets all of them. An index that is no longer valid is ignored.
    timelineView.onSelectedTrackRelabelled = [this] (int index)
    {
        const auto& timeline = processorRef.timeline;
        if (timeline.isValidTrackIndex (index))
            fxRack.setSelectedTrackNames (timeline.getTrackShortLabel (index), timeline.tracks[(size_t) index].name);
    };
}

void KestruneEditor::wireLauncher()
{
    launcher.onMaximize = [this] { toggleFullscreen(); };
    launcher.onClose = [this] { launcher.setVisible (false); };
    launcher.onLaunch = [this] (const ProjectSettings& settings) { applyProjectSettings (settings); };
}

void KestruneEditor::wireEffectsPool()
{
    gridPanel.onModeSelected = [this] (int mode)
    {
        // Picking a mode also switches on the flag that the preview toggle below controls, so
        // choosing a mode after the preview was turned off turns it on again.
        processorRef.liveVisualFallback = true;
        setSceneVisualMode (mode);
        repaint();
    };
    gridPanel.onPreviewToggled = [this] (bool on)
    {
        processorRef.liveVisualFallback = on;
        repaint();
    };
    gridPanel.onGridChanged = [this] (int rows, int cols) { setSceneGridSize (rows, cols); };
    gridPanel.onImportVideo = [this] { openCustomVideoFileChooser(); };
    gridPanel.onImportAudio = [this] { openCustomAudioFileChooser(); };
    gridPanel.onImportModel = [this] { openCustomModelFileChooser(); };
    gridPanel.onImportModelWithFilter = [this] (const juce::String& patterns, const juce::String& title)
    {
        openCustomModelFileChooser (patterns, title);
    };
    gridPanel.onImportShader = [this] { openCustomFragFileChooser(); };
    gridPanel.onImportLogo = [this] { openCustomLogoFileChooser(); };
}

void KestruneEditor::wireInspector()
{
    fxRack.onOverlayTextChanged = [this] (const juce::String& text)
    {
        // The text is kept twice: the canvas has the copy it shows, and the processor has the one
        // from which refreshAfterProjectChange refills the text field.
        processorRef.overlayTitleText = text;
        canvas.overlays.titleText = text;
        repaint();
    };
    fxRack.onParameterEdited = [this] (const juce::String& paramID, float value)
    {
        // Each edit goes to the timeline as it happens, and the end of the gesture is reported
        // separately, so one drag is many record calls followed by one end call.
        processorRef.timeline.recordLiveAutomation (paramID, value);
    };
    fxRack.onParameterGestureEnded = [this] { processorRef.timeline.endLiveAutomationGesture(); };
    fxRack.onImportLogo = [this] { openCustomLogoFileChooser(); };
    fxRack.onAddLogoAsMediaTrack = [this] { addLogoAsMediaTrack(); };
    fxRack.onClearLogo = [this] { clearLogo(); };

    // The timeline view's selection callback is not assigned until wireTimelineView runs, so the
    // track already selected is passed to the inspector by hand.
    trackSelected (timelineView.getSelectedTrack());
}

void KestruneEditor::trackSelected (int index)
{
    const auto& timeline = processorRef.timeline;
    // An invalid index leaves the inspector on the track it showed before. The check must come
    // first, since the index is used directly on the tracks array.
    if (timeline.isValidTrackIndex (index))
        fxRack.setSelectedTrack (index, timeline.getTrackShortLabel (index), timeline.tracks[(size_t) index].name,
                                 (int) timeline.tracks[(size_t) index].type);
}

void KestruneEditor::addLogoAsMediaTrack()
{
    // A delivery job renders this same timeline, so no track or clip may be added while it runs.
    if (isDeliveryJobRunning())
        return;

    // Without a logo file on disk, either because none was chosen or because it has since been
    // moved, the user is asked for a media file instead.
    if (processorRef.logoFile.existsAsFile())
    {
        auto& timeline = processorRef.timeline;
        const int track = timeline.addTrack (TrackType::Media, "M", "track_opacity");
        // The clip is placed at the current playhead on the track just added: with the playhead at
        // 12.5 seconds, the import is asked for 12.5 and that track's index.
        if (timeline.importMediaFile (processorRef.logoFile, timeline.playheadSeconds.load(), track))
            selectLastMediaClip();
        else
            projectActions.reportFileProblem ("add the logo as a media clip", processorRef.logoFile,
                                              "It is not an image this program can read, or it is damaged.");
    }
    else
    {
        openCustomVideoFileChooser();
    }

    timelineView.repaint();
    canvas.repaint();
}

void KestruneEditor::clearLogo()
{
    // The logo lives in three places that must change together: the file the processor remembers,
    // the image the canvas holds, and the parameter that shows the emblem.
    processorRef.logoFile = juce::File();
    canvas.overlays.userLogo = juce::Image();
    setParameterPlainValue (processorRef.parameters, "overlay_show_emblem", 0.0f);
    repaint();
}

//==============================================================================
void KestruneEditor::setWorkspace (int workspace)
{
    currentWorkspace = workspace;
    editTab.setToggleState (workspace == 0, juce::dontSendNotification);
    fxTab.setToggleState (workspace == 1, juce::dontSendNotification);
    stageTab.setToggleState (workspace == 2, juce::dontSendNotification);

    // Workspace 0 shows all three panels, 1 hides the timeline and 2 leaves only the canvas.
    // Another number keeps the panels as they were: 5 after workspace 1 still shows pool and
    // inspector, with no tab lit.
    switch (workspace)
    {
        case 0: showPool = true;  showInspector = true;  showTimeline = true;  break;
        case 1: showPool = true;  showInspector = true;  showTimeline = false; break;
        case 2: showPool = false; showInspector = false; showTimeline = false; break;
        default: break;
    }

    effectsPoolButton.setToggleState (showPool, juce::dontSendNotification);
    inspectorButton.setToggleState (showInspector, juce::dontSendNotification);
    gridPanel.setVisible (showPool);
    fxRack.setVisible (showInspector);
    timelineView.setVisible (showTimeline);
    layOutAndRepaint();
}

void KestruneEditor::toggleEffectsPool()
{
    // The flag, the button and the panel's visibility must agree, so they change together before
    // resized() lays out the rest. The workspace tab stays as it is, and the next setWorkspace
    // call with a known number overrides this choice.
    showPool = ! showPool;
    effectsPoolButton.setToggleState (showPool, juce::dontSendNotification);
    gridPanel.setVisible (showPool);
    resized();
}

void KestruneEditor::toggleInspector()
{
    showInspector = ! showInspector;
    inspectorButton.setToggleState (showInspector, juce::dontSendNotification);
    fxRack.setVisible (showInspector);
    resized();
}

void KestruneEditor::toggleGpuMode()
{
    // The canvas's own state decides the direction, and the stage window's canvas is set to the
    // same value rather than toggled, so the two cannot end up opposite.
    const bool on = ! canvas.openGLEnabled;
    canvas.setOpenGLEnabled (on);

    if (popoutWindow != nullptr && popoutWindow->stageCanvas != nullptr)
        popoutWindow->stageCanvas->setOpenGLEnabled (on);

    gpuButton.setButtonText (on ? "GPU: OpenGL Active" : "GPU: Hybrid 3D");
    gpuButton.setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void KestruneEditor::togglePopoutWindow()
{
    // The pointer is the only record of whether the stage window is open: empty means this click
    // opens it, otherwise the click closes it.
    if (popoutWindow == nullptr)
    {
        popoutWindow = std::make_unique<PopoutWindow> (processorRef, canvas, [this] { popoutWindowClosed(); });
        popoutButton.setButtonText ("Close Stage");
        popoutButton.setToggleState (true, juce::dontSendNotification);
        return;
    }

    popoutWindow.reset();
    resetPopoutButton();
    takeKeyboardFocusBack();
}

void KestruneEditor::popoutWindowClosed()
{
    // Called from inside the window's own close button: it is deleted once that call returned.
    deferDeletion ([this]
    {
        popoutWindow.reset();
        resetPopoutButton();
        takeKeyboardFocusBack();
    });
}

void KestruneEditor::resetPopoutButton()
{
    popoutButton.setButtonText ("Pop-Out Stage");
    popoutButton.setToggleState (false, juce::dontSendNotification);
}

void KestruneEditor::deferDeletion (std::function<void()> deletion)
{
    // The deletion runs in a later message, after the calling window's code has returned. The
    // editor may be deleted in between, and the deletion uses its members, so it is dropped when
    // the safe pointer has become null.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<KestruneEditor> (this),
                                      deletion = std::move (deletion)]
    {
        if (safeThis != nullptr)
            deletion();
    });
}

void KestruneEditor::takeKeyboardFocusBack()
{
    if (processorGone || ! isShowing())
        return;

    // A question or chooser still open over the editor keeps the keys.
    if (isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus already on the editor or a visible child is left alone, so someone typing in a text
    // field is not interrupted. A focused child that is hidden counts as lost focus.
    if (focused != nullptr && (focused == this || isParentOf (focused)) && focused->isShowing())
        return;

    grabKeyboardFocus();
}

std::function<void (const juce::File&)> KestruneEditor::afterTakingFocusBack (std::function<void (const juce::File&)> answer)
{
    return [safeThis = juce::Component::SafePointer<KestruneEditor> (this), answer = std::move (answer)] (const juce::File& file)
    {
        // Focus is taken before the answer runs, so whatever the answer itself focuses keeps it.
        // The answer is called even if the editor has gone by then; only the focus step depends on
        // the editor.
        if (safeThis != nullptr)
            safeThis->takeKeyboardFocusBack();

        answer (file);
    };
}

//==============================================================================
void KestruneEditor::toggleFullscreen()
{
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;

    if (auto* window = dynamic_cast<FullScreenDocumentWindow*> (top))
    {
        window->toggleFullScreen();
        isMaximised = window->isFullScreen();
        takeKeyboardFocusBack();
        return;
    }

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (top))
    {
        window->setFullScreen (! window->isFullScreen());
        isMaximised = window->isFullScreen();
        return;
    }

    // Any other kind of top-level window has no full-screen call to use here, so it is resized by
    // hand to the display's user area, which leaves out taskbars and docks.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    if (! isMaximised)
    {
        // Saved before the window grows, so the next call can undo it: a 1340 by 680 window at
        // 100, 80 fills the user area, then returns to exactly that place and size.
        restoreBounds = top->getBounds();
        top->setBounds (display->userArea);
        isMaximised = true;
    }
    else
    {
        top->setBounds (restoreBounds);
        isMaximised = false;
    }
}

void KestruneEditor::showProjectLauncher (bool hubMode)
{
    launcher.setHubMode (hubMode);
    // The list is read again each time the launcher opens, so devices connected since the last
    // time can appear.
    launcher.refreshAudioDeviceList();
    launcher.setVisible (true);
    launcher.toFront (true);
}

void KestruneEditor::applyProjectSettings (const ProjectSettings& settings)
{
    // Kept as a copy because refreshAfterProjectChange, called at the end, passes these settings
    // back to the launcher.
    projectSettings = settings;
    launcher.setVisible (false);

    // Only the label and toggle are brought into line with the canvas; the rendering mode is not
    // switched here.
    gpuButton.setButtonText (canvas.openGLEnabled ? "GPU: OpenGL Active" : "GPU: Hybrid 3D");
    gpuButton.setToggleState (canvas.openGLEnabled, juce::dontSendNotification);

    setWorkspace (settings.openTimeline ? 0 : 1);

    // The constructor has already made this call in standalone, so startPreviewOutput has to
    // accept being called repeatedly.
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        processorRef.startPreviewOutput();

    refreshAfterProjectChange();
}

void KestruneEditor::refreshAfterProjectChange()
{
    launcher.applySettings (projectSettings);
    // Set without notification, so that text coming from the project is not reported as an edit by
    // the user.
    fxRack.overlayTextEditor.setText (processorRef.overlayTitleText, juce::dontSendNotification);
    canvas.syncAssets();

    if (popoutWindow != nullptr && popoutWindow->stageCanvas != nullptr)
    {
        // The stage window draws with a canvas of its own, which has to pick up the new project's
        // assets separately.
        popoutWindow->stageCanvas->syncAssets();
        popoutWindow->stageCanvas->repaint();
    }

    timelineView.resetView();
    canvas.repaint();
    timelineView.repaint();
}

//==============================================================================
void KestruneEditor::togglePlayback()
{
    if (! isDeliveryJobRunning())
        timelineView.togglePlayback();
}

void KestruneEditor::setSceneVisualMode (int mode)
{
    timelineView.setSceneVisualMode (mode);
}

void KestruneEditor::setSceneGridSize (int rows, int cols)
{
    timelineView.setSceneGridSize (rows, cols);
}

void KestruneEditor::selectTrackInView (int track)
{
    timelineView.selectTrack (track);
    timelineView.repaint();
}

void KestruneEditor::selectLastMediaClip()
{
    timelineView.selectLastMediaClip();
}

void KestruneEditor::layOutAndRepaint()
{
    resized();
    repaint();
}

//==============================================================================
bool KestruneEditor::isDeliveryJobRunning() const
{
    return deliverDialog != nullptr && deliverDialog->isJobRunning();
}

void KestruneEditor::updateJobLock()
{
    // While a job renders the timeline, nothing behind the dialog may play or edit it.
    const bool locked = isDeliveryJobRunning();

    // Done on each call, before the early return below, so playback started by any route during a
    // job is stopped again at the next tick.
    if (locked)
        processorRef.timeline.playing = false;

    // The controls are touched only when the lock changes, not on each tick: once when a job
    // starts and once when it ends.
    if (locked == jobLocked)
        return;

    jobLocked = locked;

    for (auto* c : std::initializer_list<juce::Component*> { &projectMenu, &newTrackMenu, &effectsPoolButton,
                                                            &inspectorButton, &gpuButton, &popoutButton,
                                                            &settingsButton, &canvas, &gridPanel, &fxRack,
                                                            &timelineView, &projectTab, &editTab, &fxTab, &stageTab })
        c->setEnabled (! locked);
}

} // namespace kst
