#pragma once

#include "delivery/CloudRenderClient.h"
#include "delivery/CloudRenderCallRunner.h"
#include "delivery/JobProgressBar.h"
#include "delivery/VideoExporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kst
{

class KestruneProcessor;
class VisualizerCanvas;

/** The panel every video delivery starts from: a local render, whose frames a VideoExporter
    draws and encodes on threads of its own while a 60 Hz timer shows how far it is, or a cloud
    render that saves the project to a temporary file, hands it to a CloudRenderClient and polls
    the job twice a second.

    While a job runs the Close button reads "Cancel" and ends the job instead; the dialog then
    stays open. The editor creates the dialog, dims around it and deletes it from onClose.

    A local render whose path names a file that is already there starts only after the user
    agreed to replace it (askToReplaceFile), as Browse's own chooser asks for a chosen file; the
    old file stays as it was until the new video is complete (VideoExporter).

    The mode buttons stay usable during a job: switching modes only changes the visible
    widgets, and the timer and Cancel keep serving the kind of job that is running. Starting a
    job of the other kind ends the running one first, so no job is left open or unpolled.

    The hardware-encoder detection runs in the background: while it does, the status line and
    the encoder box's tooltip say so, and the recommendation replaces them when it arrives.

    The progress bar and the status line show the same value; a job that fails, is refused or
    is cancelled leaves an empty bar, and every job starts with a fresh status and bar.

    Threads: message thread only, timer ticks included. A local render runs on the exporter's
    threads, so the dialog stays responsive and Cancel stops the render at any moment; a tick
    only reads the frame count, and the one after the render has ended calls the exporter's
    finish. A cloud job's calls (submission, uploads, polls, the download) run on the thread of
    a CloudRenderCallRunner, which hands their results back to this thread; a tick asks for the
    next poll once the last one has answered, and Cancel ends the job at any moment. */
class CloudRenderDialog : public juce::Component,
                          public juce::Timer
{
public:
    CloudRenderDialog (KestruneProcessor& processor, VisualizerCanvas& canvas,
                       HardwareEncoderDetection& encoderDetection = HardwareEncoderDetection::getShared());
    ~CloudRenderDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Asked to close the dialog (the Close button while no job runs). */
    std::function<void()> onClose;

    /** Asks whether a local render may replace the file the path box names; the answer comes
        later, on the message thread (true replaces). The dialog sets an alert window; tests
        put in their own answer. */
    std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> askToReplaceFile;

    //==============================================================================
    // Button handlers, also callable directly.
    void selectLocalMode();
    void selectCloudMode();
    void browseExportPath();   // the one modal chooser
    /** Starts a local render to the path box's file; when that file exists, only after
        askToReplaceFile said yes (unless Browse already asked about that very file). */
    void startLocalExport();
    void startCloudRender();
    void closeOrCancel();

    void updateModeVisibility();

    //==============================================================================
    /** The file the path box names (at first VideoExporter::getDefaultExportFile): where a
        local render writes and a cloud render saves its video. A relative or empty path names
        no file. */
    juce::File getExportFile() const;

    /** The settings a local render is started with, read from the boxes. */
    VideoExportSettings makeLocalExportSettings() const;

    /** The request a cloud render is submitted with, before its project, endpoint and audio
        file are filled in. */
    CloudRenderRequest makeCloudRequest() const;

    /** Starts a local render with the given settings; startLocalExport passes the boxes' ones. */
    void startLocalExportWith (const VideoExportSettings& settings);

    /** The endpoint box's text without surrounding white space, or the default endpoint. */
    juce::String getEndpoint() const;

    /** The source of the first audio clip (in clip order) that exists as a file, or none. */
    juce::File findFirstAudioFile() const;

    //==============================================================================
    int getMode() const noexcept { return mode; }
    bool isJobRunning() const noexcept { return isRendering; }
    bool isCloudCallPending() const noexcept { return cloudCalls.isCallPending(); }
    double getProgress() const noexcept { return progress; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    const CloudRenderStatus& getCloudStatus() const noexcept { return cloudStatus; }
    const VideoExporter& getExporter() const noexcept { return exporter; }

    juce::TextButton& getLocalModeButton() noexcept { return localModeButton; }
    juce::TextButton& getCloudModeButton() noexcept { return cloudModeButton; }
    juce::ComboBox& getResolutionBox() noexcept { return resolutionBox; }
    juce::ComboBox& getFpsBox() noexcept { return fpsBox; }
    juce::ComboBox& getEncoderBox() noexcept { return encoderBox; }
    juce::TextEditor& getPathEditor() noexcept { return pathEditor; }
    juce::TextEditor& getEndpointEditor() noexcept { return endpointEditor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getStartLocalButton() noexcept { return startLocalButton; }
    juce::TextButton& getStartCloudButton() noexcept { return startCloudButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    static constexpr int localTimerHz = 60;
    static constexpr int cloudTimerHz = 2;

private:
    void setStatus (const juce::String& text);
    void showJobRunning (int kindOfJob);
    void showJobEnded();
    void tickLocalExport();
    void tickCloudJob();
    void showCloudResult (const CloudRenderCallRunner::Result& result);
    void setProgress (double value);
    void cancelRunningJob();
    void showEncoderDetection();

    KestruneProcessor& processorRef;
    VisualizerCanvas& canvasRef;
    HardwareEncoderDetection& detection;
    int mode = 0;     // 0 local, 1 cloud: the visible widgets
    int jobMode = 0;  // the kind of the running (or last) job, served by the timer and Cancel

    juce::Label titleLabel;
    juce::TextButton localModeButton;
    juce::TextButton cloudModeButton;
    juce::Label resolutionCaption;
    juce::ComboBox resolutionBox;
    juce::Label fpsCaption;
    juce::ComboBox fpsBox;
    juce::Label encoderCaption;
    juce::ComboBox encoderBox;
    juce::Label pathCaption;
    juce::TextEditor pathEditor;
    juce::TextButton browseButton;
    juce::TextButton startLocalButton;
    juce::Label cloudInfoLabel;
    juce::Label speedLabel;
    juce::Label endpointCaption;
    juce::TextEditor endpointEditor;
    juce::TextButton startCloudButton;
    double progress = 0.0;
    JobProgressBar progressBar { progress };
    juce::Label statusLabel;
    juce::TextButton closeButton;
    VideoExporter exporter;
    CloudRenderClient cloudClient;
    CloudRenderStatus cloudStatus;
    CloudRenderCallRunner cloudCalls { cloudClient }; // after the client: it goes first
    bool isRendering = false;
    juce::File replaceConfirmedFor; // the existing file Browse's own question allowed to replace

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudRenderDialog)
};

} // namespace kst
