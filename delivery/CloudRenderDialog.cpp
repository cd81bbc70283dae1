/*
 * Lets the user render the project to video, on this computer through `exporter` or on the cloud
 * service through `cloudCalls`, one job at a time. `mode` is the page being looked at, while
 * `jobMode` is the kind of job last started; whatever steers a running job reads `jobMode`. A
 * start collects its settings from the boxes, marks the job with showJobRunning() and starts the
 * timer. Its ticks then read the exporter's frame count or ask for a cloud poll, whose answer
 * arrives in showCloudResult(). Every job ends through showJobEnded(), and answers that may come
 * after the dialog is gone hold a SafePointer to it.
 */
#include "delivery/CloudRenderDialog.h"

#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

namespace kst
{
namespace
{
// These two values serve both `mode` (the visible page) and `jobMode` (the job last started),
// which may differ.
constexpr int localJob = 0;
constexpr int cloudJob = 1;
// Buttons of one parent that share a non-zero radio group id switch each other off.
constexpr int modeRadioGroup = 1001;

const juce::Colour fieldCaptionColour (0xffa1a1aa);

const char* const cloudDescription =
    "Elastic AWS EC2 G5 GPU Cloud Offloading\n"
    "- Accelerated rendering using NVIDIA A10G Hardware NVENC\n"
    "- Keeps your local CPU/GPU 100% free for DAW audio production\n"
    "- Direct pre-signed S3 pipeline with automatic download";

/** Output size by resolution box id; `fallback` when nothing is selected. */
juce::Point<int> sizeForResolutionId (int id, juce::Point<int> fallback)
{
    // The ids are positions in the resolution box's list, counted from 1, so reordering that list
    // means reordering these cases. Id 4, the vertical format, gives 1080 wide by 1920 high; a box
    // with no selection reports 0 and takes the fallback.
    switch (id)
    {
        case 1:  return { 1920, 1080 };
        case 2:  return { 3840, 2160 };
        case 3:  return { 7680, 4320 };
        case 4:  return { 1080, 1920 };
        default: return fallback;
    }
}

// Follows the order of the frame rate box: 1 is 30, 3 is 120. The middle item and an empty
// selection (id 0) both give 60.
int fpsForId (int id)
{
    if (id == 1) return 30;
    if (id == 3) return 120;
    return 60;
}

void styleCaption (juce::Label& label, const juce::String& text, float size)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (size));
    label.setColour (juce::Label::textColourId, fieldCaptionColour);
}

/** Fills a box with items numbered from 1 and selects one. */
void fillBox (juce::ComboBox& box, const juce::StringArray& items, int selectedId)
{
    // Numbering starts at 1 because a ComboBox keeps id 0 for "nothing selected".
    box.addItemList (items, 1);
    box.setSelectedId (selectedId, juce::dontSendNotification);
}

void styleStartButton (juce::TextButton& button, juce::Colour colour)
{
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

// Builds both pages at once. What belongs to one page is added with addChildComponent(), which
// leaves it hidden, and updateModeVisibility() then shows the set that fits `mode`; it runs near
// the end because it lays out every child.
CloudRenderDialog::CloudRenderDialog (KestruneProcessor& processor, VisualizerCanvas& canvas,
                                      HardwareEncoderDetection& encoderDetection)
    : processorRef (processor), canvasRef (canvas), detection (encoderDetection)
{
    // The exporter shares the dialog's detection, so the encoder it picks and the recommendation
    // in the tooltip come from the same probes.
    exporter.setEncoderDetection (detection);

    titleLabel.setText ("EXPORT & DELIVER ENGINE", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff4f4f5));
    addAndMakeVisible (titleLabel);

    localModeButton.setButtonText ("Local Workstation (Free & Offline)");
    localModeButton.setClickingTogglesState (true);
    localModeButton.setRadioGroupId (modeRadioGroup);
    localModeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff065f46));
    localModeButton.setToggleState (true, juce::dontSendNotification);
    localModeButton.onClick = [this] { selectLocalMode(); };
    addAndMakeVisible (localModeButton);

    cloudModeButton.setButtonText ("AWS Cloud GPU (Elastic A10G)");
    cloudModeButton.setClickingTogglesState (true);
    cloudModeButton.setRadioGroupId (modeRadioGroup);
    cloudModeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff1e40af));
    cloudModeButton.onClick = [this] { selectCloudMode(); };
    addAndMakeVisible (cloudModeButton);

    styleCaption (resolutionCaption, "Resolution:", 12.0f);
    addAndMakeVisible (resolutionCaption);
    // The order must match sizeForResolutionId(); the selected id 2 is 4K.
    fillBox (resolutionBox, { "1080p Full HD (1920x1080)", "4K Ultra HD (3840x2160)",
                              "8K Cinema Master (7680x4320)", "9:16 Vertical Short (1080x1920)" }, 2);
    addAndMakeVisible (resolutionBox);

    styleCaption (fpsCaption, "Framerate:", 12.0f);
    addAndMakeVisible (fpsCaption);
    // The order must match fpsForId(); the selected id 2 is 60 FPS.
    fillBox (fpsBox, { "30 FPS", "60 FPS (Recommended)", "120 FPS High-Speed" }, 2);
    addAndMakeVisible (fpsBox);

    // The box is informative: a local render always takes the exporter's automatic choice,
    // whose recommendation the tooltip shows.
    styleCaption (encoderCaption, "Local GPU Encoder:", 12.0f);
    addChildComponent (encoderCaption);
    fillBox (encoderBox, { "Auto-Detect Best Hardware Encoder", "NVIDIA NVENC Hardware (H.264/HEVC)",
                           "AMD / Linux VAAPI Hardware", "CPU libx264 Ultra-Fast (CRF 18)",
                           "CPU libx265 High-Efficiency (CRF 20)" }, 1);
    addChildComponent (encoderBox);

    styleCaption (pathCaption, "Export Path:", 12.0f);
    addChildComponent (pathCaption);
    pathEditor.setText (VideoExporter::getDefaultExportFile().getFullPathName(), false);
    addChildComponent (pathEditor);

    browseButton.setButtonText ("Browse...");
    browseButton.onClick = [this] { browseExportPath(); };
    addChildComponent (browseButton);

    startLocalButton.setButtonText ("Start Local Workstation Render");
    styleStartButton (startLocalButton, juce::Colour (0xff059669));
    startLocalButton.onClick = [this] { startLocalExport(); };
    addChildComponent (startLocalButton);

    cloudInfoLabel.setText (cloudDescription, juce::dontSendNotification);
    cloudInfoLabel.setFont (juce::Font (11.0f));
    cloudInfoLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd4d4d8));
    addChildComponent (cloudInfoLabel);

    speedLabel.setText ("Speedup Estimate: ~35s on AWS G5 Fleet vs ~12m on Local CPU", juce::dontSendNotification);
    speedLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    speedLabel.setColour (juce::Label::textColourId, juce::Colour (0xff38bdf8));
    addChildComponent (speedLabel);

    styleCaption (endpointCaption, "AWS API Endpoint:", 11.0f);
    addChildComponent (endpointCaption);
    endpointEditor.setFont (juce::Font (11.0f));
    endpointEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff27272a));
    endpointEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    endpointEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3f3f46));
    endpointEditor.setText (CloudRenderClient::getDefaultEndpoint(), false);
    addChildComponent (endpointEditor);

    startCloudButton.setButtonText ("Start AWS Cloud GPU Render (NVIDIA A10G)");
    styleStartButton (startCloudButton, juce::Colour (0xff2563eb));
    startCloudButton.onClick = [this] { startCloudRender(); };
    addChildComponent (startCloudButton);

    // Hidden until the first job: showJobRunning() reveals it, and showJobEnded() leaves it in
    // view so the final value can still be seen.
    addChildComponent (progressBar);
    cloudCalls.onResult = [this] (const CloudRenderCallRunner::Result& result) { showCloudResult (result); };

    statusLabel.setText ("Ready to render.", juce::dontSendNotification);
    statusLabel.setFont (juce::Font (11.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa1a1aa));
    addAndMakeVisible (statusLabel);

    closeButton.setButtonText ("Close");
    closeButton.onClick = [this] { closeOrCancel(); };
    addAndMakeVisible (closeButton);

    // Held as a replaceable function; startLocalExport() asks nothing when it is empty. The answer
    // must come through the callback, since the caller does not wait for it.
    askToReplaceFile = [safeThis = juce::Component::SafePointer<CloudRenderDialog> (this)]
                       (const juce::File& file, std::function<void (bool)> answer)
    {
        // Given a callback, the box returns at once and reports later: 1 for Replace, 0 for
        // Cancel. Should the dialog be gone by then, the SafePointer inside startLocalExport()'s
        // answer turns it into nothing.
        juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::WarningIcon, "Replace file?",
            "\"" + file.getFileName() + "\" already exists in " + file.getParentDirectory().getFullPathName()
                + ". Do you want to replace it with the new video?",
            "Replace", "Cancel", safeThis.getComponent(),
            juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result == 1); }));
    };

    updateModeVisibility();
    // Comes after the status label's first text, which it may replace with the detecting message.
    showEncoderDetection();
}

void CloudRenderDialog::showEncoderDetection()
{
    // The first use starts the probes in the background; until they are done the dialog says so.
    const auto info = detection.getResult();
    encoderBox.setTooltip (info.recommendation);
    if (detection.isFinished())
    {
        // The probes may have ended between the first reading and isFinished(), so the result is
        // read again; otherwise the tooltip could keep an unfinished recommendation.
        encoderBox.setTooltip (detection.getResult().recommendation);
        return;
    }

    setStatus (HardwareEncoderDetection::detectingText);
    detection.callWhenFinished ([safeThis = juce::Component::SafePointer<CloudRenderDialog> (this)]
    {
        // The probes can outlast the dialog, so it may be gone when they report.
        if (safeThis == nullptr)
            return;
        safeThis->encoderBox.setTooltip (safeThis->detection.getResult().recommendation);
        // Only the detecting message is replaced. A job started meanwhile has written its own
        // status, which must stay.
        if (safeThis->getStatusText() == HardwareEncoderDetection::detectingText)
            safeThis->setStatus ("Ready to render.");
    });
}

CloudRenderDialog::~CloudRenderDialog()
{
    // The exporter's own destruction closes an open encoder and deletes the partial output.
    stopTimer();
}

//==============================================================================
void CloudRenderDialog::selectLocalMode()
{
    // Changes the page only. A running cloud job goes on being polled, because ticks and
    // cancelling follow `jobMode`.
    mode = localJob;
    updateModeVisibility();
}

void CloudRenderDialog::selectCloudMode()
{
    mode = cloudJob;
    updateModeVisibility();
}

// Brings buttons, visible controls and layout into line with `mode`. Call it after every change of
// `mode`.
void CloudRenderDialog::updateModeVisibility()
{
    // Set without notification, so that matching the buttons to `mode` does not count as a click.
    localModeButton.setToggleState (mode == localJob, juce::dontSendNotification);
    cloudModeButton.setToggleState (mode == cloudJob, juce::dontSendNotification);

    const bool local = mode == localJob;
    for (auto* c : std::initializer_list<juce::Component*> { &encoderCaption, &encoderBox, &pathCaption,
                                                            &pathEditor, &browseButton, &startLocalButton })
        c->setVisible (local);
    for (auto* c : std::initializer_list<juce::Component*> { &cloudInfoLabel, &speedLabel, &endpointCaption,
                                                            &endpointEditor, &startCloudButton })
        c->setVisible (! local);

    // Showing or hiding children does not lay them out, and resized() places only the current
    // page's rows, so it has to run after each switch.
    resized();
    repaint();
}

void CloudRenderDialog::browseExportPath()
{
    // An absolute path in the editor is used as it stands; a relative one is resolved against the
    // working directory, just to give the chooser a starting point.
    juce::FileChooser chooser ("Select Export MP4 Location",
                               juce::File::getCurrentWorkingDirectory().getChildFile (pathEditor.getText()),
                               "*.mp4");
    if (chooser.browseForFileToSave (true))
    {
        // The chooser itself asked before choosing a file that exists: Start does not ask again.
        const auto chosen = chooser.getResult();
        // Remembers exactly one file. Choosing a name that does not exist yet clears an earlier
        // confirmation, and a path typed afterwards no longer equals the remembered file, so Start
        // asks about it.
        replaceConfirmedFor = chosen.existsAsFile() ? chosen : juce::File();
        pathEditor.setText (chosen.getFullPathName(), true);
    }
}

//==============================================================================
juce::File CloudRenderDialog::getExportFile() const
{
    // Empty or relative text gives an empty File, meaning "no path", rather than a place that
    // depends on the working directory.
    const auto text = pathEditor.getText();
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

VideoExportSettings CloudRenderDialog::makeLocalExportSettings() const
{
    VideoExportSettings settings;
    settings.outputFile = getExportFile(); // none: the exporter's start refuses it
    // The fallback counts only when nothing is selected; note that makeCloudRequest() falls back
    // to 4K instead.
    const auto size = sizeForResolutionId (resolutionBox.getSelectedId(), { 1280, 720 });
    settings.width = size.x;
    settings.height = size.y;
    settings.fps = fpsForId (fpsBox.getSelectedId());
    settings.startSeconds = 0.0;
    // The export runs from zero to the timeline's length as it is when Start is pressed.
    settings.endSeconds = processorRef.timeline.getTimelineLength();
    settings.includeAudio = true;
    settings.encoderPreset = Auto;
    return settings;
}

// Fills in only the picture and codec settings. startCloudRender() adds the project file,
// endpoint, audio and download target before submitting.
CloudRenderRequest CloudRenderDialog::makeCloudRequest() const
{
    CloudRenderRequest request;
    const auto size = sizeForResolutionId (resolutionBox.getSelectedId(), { 3840, 2160 });
    request.width = size.x;
    request.height = size.y;
    request.fps = fpsForId (fpsBox.getSelectedId());
    request.codec = "hevc_nvenc";
    request.crf = 18;
    return request;
}

juce::String CloudRenderDialog::getEndpoint() const
{
    // Spaces around a pasted address are dropped, and a blank field means the default endpoint;
    // the editor's own text is left alone.
    const auto text = endpointEditor.getText().trim();
    return text.isNotEmpty() ? text : CloudRenderClient::getDefaultEndpoint();
}

// Returns one file at most: the first clip, in the snapshot's order and not by time, whose path is
// absolute and whose file exists. Clips with missing sources are passed over, and an empty File
// means none qualified.
juce::File CloudRenderDialog::findFirstAudioFile() const
{
    for (const auto& clip : processorRef.timeline.captureSnapshot().audioClips)
        if (juce::File::isAbsolutePath (clip.sourceFile) && juce::File (clip.sourceFile).existsAsFile())
            return juce::File (clip.sourceFile);
    return {};
}

//==============================================================================
void CloudRenderDialog::startLocalExport()
{
    // Read once, before any question. The answer carries a copy, so the render uses what was on
    // screen at Start even if the boxes change while the question is open.
    const auto settings = makeLocalExportSettings();
    const auto& output = settings.outputFile;

    // A typed path that names an existing file is asked about, as Browse asks about a chosen
    // one; nothing starts until the answer says replace.
    if (output.existsAsFile() && output != replaceConfirmedFor && askToReplaceFile)
    {
        askToReplaceFile (output, [safeThis = juce::Component::SafePointer<CloudRenderDialog> (this), settings] (bool replace)
        {
            // On Cancel nothing has been touched yet, so a job already running simply goes on.
            if (safeThis != nullptr && replace)
                safeThis->startLocalExportWith (settings);
        });
        return;
    }

    startLocalExportWith (settings);
}

// Starts without asking; the caller must have settled whether an existing file may be replaced.
void CloudRenderDialog::startLocalExportWith (const VideoExportSettings& settings)
{
    // A cloud job still followed would otherwise go unpolled; a running local export is
    // replaced by the exporter's start itself.
    if (isRendering && jobMode == cloudJob)
        cancelRunningJob();

    // Past this point `isRendering` can only stand for an earlier local export, since
    // cancelRunningJob() has cleared it for a cloud job.
    if (! exporter.start (processorRef, canvasRef, settings))
    {
        // A refused restart has already ended the export that was running.
        if (isRendering)
            showJobEnded();
        setProgress (0.0);
        setStatus ("Failed to start local export pipeline: " + exporter.getFailureReason() + ".");
        return;
    }

    // Browse's answer was for this export; a later one to the same file asks again.
    replaceConfirmedFor = juce::File();

    // The frames are drawn and encoded on the exporter's own threads; the timer only shows
    // how far they are, so the dialog answers (and Cancel works) at every moment.
    exporter.startRenderingInBackground();

    setProgress (0.0);
    // Sets `jobMode` before the timer starts, because timerCallback() chooses its branch by it.
    showJobRunning (localJob);
    setStatus ("Rendering locally on workstation...");
    startTimerHz (localTimerHz);
}

// Ends a running job of either kind first, even if writing the project then fails. In that case no
// job is left and the button already reads "Close".
void CloudRenderDialog::startCloudRender()
{
    if (isRendering)
        cancelRunningJob();

    auto request = makeCloudRequest();

    // The file stays: an offline worker may still read it after this dialog is gone.
    // A copy only: the job's file never becomes the user's current project.
    auto projectFile = juce::File::createTempFile (".qvproj");
    // The copy is given the request's own size and frame rate, so the project file and the request
    // agree.
    if (! processorRef.saveProjectCopy (projectFile, "CloudRenderSession", request.width, request.height, request.fps))
    {
        setProgress (0.0);
        setStatus ("Could not write the project for the render job to " + projectFile.getFullPathName());
        return;
    }
    request.projectFile = projectFile;
    request.endpoint = getEndpoint();
    request.audioFile = findFirstAudioFile();
    // Comes from the path editor of the local page, hidden here but still holding its text. No
    // replace question is needed: downloadResult() saves beside a file that already exists.
    request.downloadFile = getExportFile();

    // The submission runs on the call thread; until it answers, the dialog shows the new job.
    cloudStatus = {};
    cloudStatus.state = CloudRenderState::Connecting;
    setProgress (0.02);
    setStatus ("Connecting to AWS Cloud GPU Fleet...");
    // Must precede submit(): showCloudResult() drops any result that arrives while no cloud job is
    // marked as running.
    showJobRunning (cloudJob);
    cloudCalls.submit (request);
    startTimerHz (cloudTimerHz);
}

// One button with two meanings, matching its text: during a job the first press cancels and keeps
// the dialog open, and the next one closes it.
void CloudRenderDialog::closeOrCancel()
{
    if (isRendering)
    {
        cancelRunningJob();
        setProgress (0.0);
        setStatus ("Export cancelled.");
        return;
    }

    if (onClose)
        onClose();
}

// Expects a running job, as `jobMode` still names the last one after it ended. Progress and status
// are left to the caller, which either reports the cancellation or shows the new job.
void CloudRenderDialog::cancelRunningJob()
{
    if (jobMode == cloudJob)
        cloudCalls.cancel();
    else
        exporter.finish (true);
    showJobEnded();
}

//==============================================================================
void CloudRenderDialog::timerCallback()
{
    // Goes by the job and not the visible page, so switching pages during a render does not
    // disturb it.
    if (jobMode == cloudJob)
        tickCloudJob();
    else
        tickLocalExport();
}

// Shows the frame count while the exporter's threads work; the first tick after they stop collects
// the outcome through finish() and ends the job.
void CloudRenderDialog::tickLocalExport()
{
    if (! isRendering)
        return;

    if (exporter.isRenderingInBackground())
    {
        const int current = exporter.getCurrentFrame();
        const int total = exporter.getTotalFrames();
        // Frame 450 of 1800 gives 0.25. A total of 0 gives 0 instead of a division by zero.
        setProgress (total > 0 ? current / (double) total : 0.0);
        if (current > 0)
            setStatus ("Rendering Frame " + juce::String (current) + "/" + juce::String (total));
        return;
    }

    // finish (false) keeps the output, where cancelRunningJob() passes true. The failure reason is
    // read only afterwards, so it can include a failure in finishing.
    const bool written = exporter.finish (false);
    showJobEnded();
    setProgress (written ? 1.0 : 0.0);
    setStatus (written ? juce::String ("Local export completed successfully!")
                       : "Local export failed: " + exporter.getFailureReason() + ".");
}

void CloudRenderDialog::tickCloudJob()
{
    // One call at a time: while the service keeps a poll waiting, ticks ask for nothing more.
    if (isRendering && ! cloudCalls.isCallPending())
        cloudCalls.poll (cloudStatus);
}

// Takes in each answer of the call runner. States other than Failed and Completed only update the
// display, and the timer goes on polling.
void CloudRenderDialog::showCloudResult (const CloudRenderCallRunner::Result& result)
{
    // An answer may arrive after its job was cancelled or replaced by a local export; it must not
    // overwrite what the dialog shows now.
    if (! isRendering || jobMode != cloudJob)
        return;

    // Kept because the next poll is made from this status.
    cloudStatus = result.status;
    setProgress (cloudStatus.progress);
    setStatus (cloudStatus.message);

    // A refused submission is a failed job too, and a failed job's status shows no progress.
    if (cloudStatus.state == CloudRenderState::Failed)
        showJobEnded();
    else if (cloudStatus.state == CloudRenderState::Completed)
    {
        // Stops the polling first; the texts below are then the last word on this job.
        showJobEnded();

        // "complete" names a saved video only when a video is really there.
        const auto& path = cloudStatus.outputPath;
        if (path.isEmpty())
        {
            // The render itself succeeded, so the bar is full although there is no file to name.
            setProgress (1.0);
            setStatus ("Cloud render complete! The service gave no download address, so no video was saved on this computer.");
        }
        else if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() && juce::File (path).getSize() > 0)
        {
            setProgress (1.0);
            setStatus ("Cloud render complete! Saved to:\n" + path);
        }
        else
        {
            // The service said completed, yet the path is relative, or the file is missing or
            // empty. The bar goes back to 0 so that it agrees with the failure text.
            setProgress (0.0);
            setStatus ("Cloud render failed: its video is not at " + path + ".");
        }
    }
}

//==============================================================================
void CloudRenderDialog::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void CloudRenderDialog::setProgress (double value)
{
    // The bar is told only that the value changed, not what it is, so `progress` has to be set
    // first.
    progress = value;
    progressBar.valueChanged();
}

// Marks a job as running; startTimerHz() is left to the caller because the two kinds of job tick
// at different rates.
void CloudRenderDialog::showJobRunning (int kindOfJob)
{
    jobMode = kindOfJob;
    isRendering = true;
    progressBar.setVisible (true);
    closeButton.setButtonText ("Cancel");
}

// Leaves `jobMode` as it was, so `isRendering` alone tells whether a job is on. The button text
// changes together with what closeOrCancel() will do.
void CloudRenderDialog::showJobEnded()
{
    isRendering = false;
    stopTimer();
    closeButton.setButtonText ("Close");
}

//==============================================================================
void CloudRenderDialog::paint (juce::Graphics& g)
{
    constexpr float corner = 8.0f;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff18181b));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (juce::Colour (0xff27272a));
    g.drawRoundedRectangle (bounds, corner, 1.5f);

    g.setColour (juce::Colour (0xff222226));
    // The title band is drawn last, over the outline, and is 44 pixels high or the whole height of
    // a lower dialog.
    g.fillRoundedRectangle (bounds.withHeight ((float) juce::jmin (getHeight(), 44)), corner);
}

void CloudRenderDialog::resized()
{
    // Rows are cut from the top, so each height moves everything below it. With margins, the local
    // page needs 342 pixels and the cloud page 388; in a lower dialog the last rows shrink to
    // nothing, the Close button's row first.
    auto area = getLocalBounds().reduced (16);

    titleLabel.setBounds (area.removeFromTop (32).removeFromLeft (250));
    area.removeFromTop (12);

    auto modeRow = area.removeFromTop (28);
    // The gap is taken off before halving: a row 500 wide gives (500 - 8) / 2 = 246 for each
    // button.
    localModeButton.setBounds (modeRow.removeFromLeft ((modeRow.getWidth() - 8) / 2));
    modeRow.removeFromLeft (8);
    cloudModeButton.setBounds (modeRow);
    area.removeFromTop (16);

    auto settingsRow = area.removeFromTop (26);
    resolutionCaption.setBounds (settingsRow.removeFromLeft (90));
    resolutionBox.setBounds (settingsRow.removeFromLeft (220));
    settingsRow.removeFromLeft (16);
    fpsCaption.setBounds (settingsRow.removeFromLeft (80));
    fpsBox.setBounds (settingsRow);
    area.removeFromTop (14);

    // Both branches below set it, so it is never null when the button is placed.
    juce::TextButton* startButton = nullptr;
    // Only the visible page's rows take up space: 126 pixels here against 80 for the local page,
    // so the start button and all below it sit 46 lower.
    if (mode == cloudJob)
    {
        cloudInfoLabel.setBounds (area.removeFromTop (60));
        area.removeFromTop (4);
        speedLabel.setBounds (area.removeFromTop (20));
        area.removeFromTop (8);
        auto endpointRow = area.removeFromTop (24);
        endpointCaption.setBounds (endpointRow.removeFromLeft (125));
        endpointEditor.setBounds (endpointRow);
        area.removeFromTop (10);
        startButton = &startCloudButton;
    }
    else
    {
        auto encoderRow = area.removeFromTop (26);
        encoderCaption.setBounds (encoderRow.removeFromLeft (130));
        encoderBox.setBounds (encoderRow);
        area.removeFromTop (10);
        auto pathRow = area.removeFromTop (26);
        pathCaption.setBounds (pathRow.removeFromLeft (90));
        // The button and its gap are cut from the right first, which leaves the path editor all
        // the width between.
        browseButton.setBounds (pathRow.removeFromRight (80));
        pathRow.removeFromRight (8);
        pathEditor.setBounds (pathRow);
        area.removeFromTop (18);
        startButton = &startLocalButton;
    }

    startButton->setBounds (area.removeFromTop (36));
    area.removeFromTop (16);

    progressBar.setBounds (area.removeFromTop (18));
    area.removeFromTop (6);

    auto lastRow = area.removeFromTop (26);
    closeButton.setBounds (lastRow.removeFromRight (80));
    lastRow.removeFromRight (12);
    statusLabel.setBounds (lastRow);
}

} // namespace kst
