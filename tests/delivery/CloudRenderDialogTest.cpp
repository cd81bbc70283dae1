// The delivery dialog without a window: its buttons are pressed through their click handlers
// and its timer is driven by calling the callback directly, or by the message loop where the
// test is about what runs while a call waits. Local renders run the real ffmpeg; cloud renders
// go to the client's default (unreachable) endpoint and fall back offline, to the simulated
// queue or to a fake headless renderer in the test's own home folder, or to the loopback
// stand-in of the service with the real curl. A cloud job's calls run on the dialog's job
// thread, and their results arrive through the message loop.
#include <gtest/gtest.h>

#include "CloudServiceStandIn.h"
#include "FakePrograms.h"
#include "MediaFixtures.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "TestHelpers.h"
#include "delivery/CloudRenderDialog.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

#include <csignal>
#include <cstdlib>

using kst::CloudRenderDialog;
using kst::CloudRenderState;

namespace
{
/** Points HOME at a scratch folder for the life of the object (the default export path, the
    offline output folder and the first headless renderer location all live there). */
struct ScratchHome
{
    // `folder` is declared before `oldHome`, so the scratch folder exists and the old value has
    // been read by the time the body runs. Reading HOME after the `setenv` would save the scratch
    // path, and the destructor would then put that back.
    ScratchHome() : oldHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        ::setenv ("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
    }
    // A destructor body runs before the members are destroyed, so HOME points at its old place
    // again before the scratch folder object goes.
    ~ScratchHome() { ::setenv ("HOME", oldHome.toRawUTF8(), 1); }

    qvtest::ScratchFolder folder;
    juce::String oldHome;
};

/** Pumps the message loop until `condition` holds, for at most timeoutMs. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = qvtest::hangMs)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

/** Ticks every 10 ms and counts its ticks: proof that the message thread goes on running its
    timers. */
struct TickCounter : juce::Timer
{
    TickCounter() { startTimer (10); }
    ~TickCounter() override { stopTimer(); }

    void timerCallback() override { ++ticks; }

    int ticks = 0;
};

/** A hardware detection that finds nothing, at once; it keeps the dialogs here apart from the
    program's shared detection (and from the fake programs some tests put on the search path). */
kst::HardwareEncoderInfo softwareOnly()
{
    // Only the recommendation is filled in; the dialog shows that text as the tooltip of its
    // encoder box, which is how the tests recognise which detection a dialog was given.
    kst::HardwareEncoderInfo info;
    info.recommendation = "Software encoder only";
    return info;
}

// ScratchHome can hide a renderer kept under HOME, but not one at a fixed system path or beside
// the test program. Tests that need the simulated queue ask this first and skip if one of those
// exists.
bool systemHasRenderer()
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return juce::File ("/usr/local/bin/quorvane-headless").existsAsFile()
        || exeFolder.getChildFile ("QuorvaneStudio_Headless").existsAsFile()
        || exeFolder.getParentDirectory().getChildFile ("QuorvaneStudio_Headless").existsAsFile();
}

class CloudRenderDialogTest : public ::testing::Test
{
protected:
    ScratchHome home;
    qvtest::ScratchFolder scratch;
    kst::KestruneProcessor processor;
    kst::VisualizerCanvas canvas { processor };
    kst::HardwareEncoderDetection detection { softwareOnly };
    std::unique_ptr<CloudRenderDialog> dialog = std::make_unique<CloudRenderDialog> (processor, canvas, detection);

    /** A short local render: 5 frames of 64 x 36 at 10 fps. */
    kst::VideoExportSettings tinyExport (const juce::String& name) const
    {
        kst::VideoExportSettings s;
        s.outputFile = scratch / name;
        s.width = 64;
        s.height = 36;
        s.fps = 10;
        s.startSeconds = 0.0;
        s.endSeconds = 0.5;
        return s;
    }

    /** Waits for the answer to the cloud job's call in flight, if any. */
    void settle() const
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! dialog->isCloudCallPending(); })) << dialog->getStatusText();
    }

    /** Ticks until the job ends (or `maxTicks` pass), each tick's cloud call answered; the
        status after each tick. */
    juce::StringArray tickUntilDone (int maxTicks, int sleepMs = 0)
    {
        juce::StringArray statuses;
        for (int i = 0; i < maxTicks && dialog->isJobRunning(); ++i)
        {
            if (sleepMs > 0)
                juce::Thread::sleep (sleepMs);
            dialog->timerCallback();
            settle();
            statuses.add (dialog->getStatusText());
        }
        return statuses;
    }

    /** A fake headless renderer that records its arguments and process id, then runs `body`
        with $out set to its --output argument. */
    void installRenderer (const juce::String& body) const
    {
        // HOME is the scratch folder here, so the program lands in the test's own `.local/bin` and
        // replaces one installed earlier by the same test.
        auto file = home.folder.get().getChildFile (".local/bin/quorvane-headless");
        file.getParentDirectory().createDirectory();
        // The arguments go to the file one per line, and both records are written before `body`
        // runs, so they exist even when the body fails. The loop remembers the previous argument:
        // for `--output /x/a.mp4` the second pass sees `prev` equal to `--output` and sets `out`
        // to `/x/a.mp4`. The text is written without a byte order mark and with plain line feeds,
        // since `#!` must be the first two bytes of the file.
        file.replaceWithText ("#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > '" + (scratch / "renderer.args").getFullPathName() + "'\n"
                              "echo $$ > '" + (scratch / "renderer.pid").getFullPathName() + "'\n"
                              "out=''; prev=''\n"
                              "for a in \"$@\"; do [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; done\n"
                              + body + "\n",
                              false, false, "\n");
        // Without the execute permission the script could not be started as a program.
        file.setExecutePermission (true);
    }
};
} // namespace

TEST_F (CloudRenderDialogTest, StartsInLocalModeWithItsDefaultsAndSwitchesTheVisibleWidgets)
{
    EXPECT_EQ (dialog->getMode(), 0);
    // The detection's result reaches the dialog through the message loop, so the ready text has to
    // be pumped for and cannot be expected straight after construction.
    EXPECT_TRUE (pumpUntil ([this] { return dialog->getStatusText() == "Ready to render."; })) << dialog->getStatusText();
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
    EXPECT_EQ (dialog->getStartLocalButton().getButtonText(), "Start Local Workstation Render");
    EXPECT_EQ (dialog->getStartCloudButton().getButtonText(), "Start AWS Cloud GPU Render (NVIDIA A10G)");
    EXPECT_EQ (dialog->getBrowseButton().getButtonText(), "Browse...");
    // Id 2 stands for 3840 x 2160 in this box and for 60 fps in the next one; the mapping test
    // below goes through the ids.
    EXPECT_EQ (dialog->getResolutionBox().getSelectedId(), 2);
    EXPECT_EQ (dialog->getFpsBox().getSelectedId(), 2);
    EXPECT_EQ (dialog->getEncoderBox().getSelectedId(), 1);
    // Item ids are one higher than the item's index, because a combo box keeps id 0 for "nothing
    // selected". Index 3 therefore has id 4.
    EXPECT_EQ (dialog->getResolutionBox().getItemId (3), 4);
    EXPECT_EQ (dialog->getResolutionBox().getItemText (3), "9:16 Vertical Short (1080x1920)");
    EXPECT_EQ (dialog->getFpsBox().getItemText (2), "120 FPS High-Speed");
    EXPECT_EQ (dialog->getEncoderBox().getItemId (4), 5);
    EXPECT_EQ (dialog->getEncoderBox().getItemText (4), "CPU libx265 High-Efficiency (CRF 20)");
    EXPECT_EQ (dialog->getEncoderBox().getTooltip(), "Software encoder only");
    EXPECT_EQ (dialog->getPathEditor().getText(),
               home.folder.get().getChildFile ("Videos/Quorvane_Export.mp4").getFullPathName());
    EXPECT_EQ (dialog->getEndpointEditor().getText(), kst::CloudRenderClient::getDefaultEndpoint());
    EXPECT_FALSE (dialog->getProgressBar().isVisible());

    auto& local = dialog->getLocalModeButton();
    auto& cloud = dialog->getCloudModeButton();
    // The dialog opens in local mode, so starting with 1 makes the first step a real change; the
    // second goes back, and the third shows that switching works again after a return.
    for (int mode : { 1, 0, 1 })
    {
        SCOPED_TRACE (mode);
        // Calling the handler directly does not toggle the button as a mouse click might, so the
        // toggle states below must have been set by the dialog itself.
        mode == 1 ? cloud.onClick() : local.onClick();
        EXPECT_EQ (dialog->getMode(), mode);
        EXPECT_EQ (local.getToggleState(), mode == 0);
        EXPECT_EQ (cloud.getToggleState(), mode == 1);
        EXPECT_EQ (dialog->getPathEditor().isVisible(), mode == 0);
        EXPECT_EQ (dialog->getEncoderBox().isVisible(), mode == 0);
        EXPECT_EQ (dialog->getBrowseButton().isVisible(), mode == 0);
        EXPECT_EQ (dialog->getStartLocalButton().isVisible(), mode == 0);
        EXPECT_EQ (dialog->getEndpointEditor().isVisible(), mode == 1);
        EXPECT_EQ (dialog->getStartCloudButton().isVisible(), mode == 1);
        EXPECT_TRUE (dialog->getResolutionBox().isVisible());
        EXPECT_TRUE (dialog->getCloseButton().isVisible());
    }
}

TEST_F (CloudRenderDialogTest, LaysOutRowsFromTheInnerArea)
{
    // The mode is chosen before the size, so setting the size lays out the cloud rows.
    dialog->selectCloudMode();
    dialog->setSize (600, 420);
    // inner area x 16..584; title 16..48, gap 12, mode row 60..88, gap 16, settings 104..130,
    // gap 14; cloud: description 144..204, 4, speed 208..228, 8, endpoint 236..260, 10, start 270..306
    EXPECT_EQ (dialog->getStartCloudButton().getBounds(), juce::Rectangle<int> (16, 270, 568, 36));
    // The label takes 125 of the 568 pixels, so the editor starts at 16 + 125 = 141 and runs 443
    // wide to the inner edge at 584.
    EXPECT_EQ (dialog->getEndpointEditor().getBounds(), juce::Rectangle<int> (141, 236, 443, 24));
    // Both mode buttons share the inner width less a gap of 8: (568 - 8) / 2 = 280. The second one
    // starts at 16 + 280 + 8 = 304.
    EXPECT_EQ (dialog->getCloudModeButton().getBounds(), juce::Rectangle<int> (16 + 280 + 8, 60, 280, 28));

    // The size is not set again, so switching the mode must by itself leave the local rows in
    // their places.
    dialog->selectLocalMode();
    // local: encoder 144..170, 10, path 180..206, 18, start 224..260, 16, progress 276..294, 6, last 300..326
    EXPECT_EQ (dialog->getLocalModeButton().getBounds(), juce::Rectangle<int> (16, 60, 280, 28));
    // The button is 80 wide against the inner edge, 504..584. With a gap of 8 before it and a
    // label of 90 at the left, the path editor spans 106..496, which is 390 wide.
    EXPECT_EQ (dialog->getBrowseButton().getBounds(), juce::Rectangle<int> (504, 180, 80, 26));
    EXPECT_EQ (dialog->getPathEditor().getBounds(), juce::Rectangle<int> (106, 180, 390, 26));
    EXPECT_EQ (dialog->getStartLocalButton().getBounds(), juce::Rectangle<int> (16, 224, 568, 36));
    EXPECT_EQ (dialog->getProgressBar().getBounds(), juce::Rectangle<int> (16, 276, 568, 18));
    EXPECT_EQ (dialog->getCloseButton().getBounds(), juce::Rectangle<int> (504, 300, 80, 26));
}

TEST_F (CloudRenderDialogTest, ResolutionAndFrameRateBoxesMapToSizesWithPerModeFallbacks)
{
    // Id 0 clears the selection, and there the modes differ: a local render falls back to 1280 x
    // 720, a cloud render to 3840 x 2160. For the ids 1 to 4 both give the same size.
    struct Row { int id; int localW, localH, cloudW, cloudH; };
    const Row sizes[] = { { 0, 1280, 720, 3840, 2160 }, { 1, 1920, 1080, 1920, 1080 }, { 2, 3840, 2160, 3840, 2160 },
                          { 3, 7680, 4320, 7680, 4320 }, { 4, 1080, 1920, 1080, 1920 } };
    for (auto& row : sizes)
    {
        SCOPED_TRACE (row.id);
        // No change callback is sent, so this also shows that the settings are read from the boxes
        // at the moment they are made.
        dialog->getResolutionBox().setSelectedId (row.id, juce::dontSendNotification);
        const auto local = dialog->makeLocalExportSettings();
        const auto cloud = dialog->makeCloudRequest();
        EXPECT_EQ (local.width, row.localW);
        EXPECT_EQ (local.height, row.localH);
        EXPECT_EQ (cloud.width, row.cloudW);
        EXPECT_EQ (cloud.height, row.cloudH);
    }

    // Unlike the sizes, the frame rate has one fallback for both modes: no selection gives 60.
    const std::pair<int, int> rates[] = { { 0, 60 }, { 1, 30 }, { 2, 60 }, { 3, 120 } };
    for (auto [id, fps] : rates)
    {
        SCOPED_TRACE (id);
        dialog->getFpsBox().setSelectedId (id, juce::dontSendNotification);
        EXPECT_EQ (dialog->makeLocalExportSettings().fps, fps);
        EXPECT_EQ (dialog->makeCloudRequest().fps, fps);
    }

    const auto local = dialog->makeLocalExportSettings();
    EXPECT_EQ (local.outputFile.getFullPathName(), dialog->getPathEditor().getText());
    EXPECT_EQ (local.startSeconds, 0.0);
    // The range runs from zero to the end of the timeline, so the dialog exports the whole
    // project.
    EXPECT_EQ (local.endSeconds, processor.timeline.getTimelineLength());
    EXPECT_TRUE (local.includeAudio);
    EXPECT_EQ (local.encoderPreset, kst::Auto);
    const auto cloud = dialog->makeCloudRequest();
    EXPECT_EQ (cloud.codec, "hevc_nvenc");
    EXPECT_EQ (cloud.crf, 18);

    // A relative path names no file; white space around the endpoint goes, an empty one falls back.
    dialog->getPathEditor().setText ("relative.mp4");
    EXPECT_EQ (dialog->makeLocalExportSettings().outputFile, juce::File());
    dialog->getEndpointEditor().setText ("  http://render.local/v1/render \n");
    EXPECT_EQ (dialog->getEndpoint(), "http://render.local/v1/render");
    dialog->getEndpointEditor().setText ("   ");
    EXPECT_EQ (dialog->getEndpoint(), kst::CloudRenderClient::getDefaultEndpoint());
}

TEST_F (CloudRenderDialogTest, CloudAudioIsTheFirstClipWhoseSourceExists)
{
    EXPECT_EQ (dialog->findFirstAudioFile(), juce::File());

    auto present = scratch / "mix.wav";
    // The content is no complete WAV file; the search goes by whether the file exists and does not
    // need it to be readable audio.
    present.replaceWithText ("RIFF");
    // The first three sources must each be passed over: an empty name, an absolute path with no
    // file behind it and a relative path. The valid clip is last, so a search that stopped at the
    // first clip, or at the first with a name, would fail.
    for (auto source : { juce::String(), (scratch / "missing.wav").getFullPathName(), juce::String ("relative.wav"),
                         present.getFullPathName() })
    {
        kst::AudioClip clip;
        clip.sourceFile = source;
        clip.duration = 1.0;
        // The clip list belongs to the timeline and is guarded by its lock, which is held here for
        // the push alone and is free again when the dialog searches the list.
        const juce::ScopedLock sl (processor.timeline.lock);
        processor.timeline.audioClips.push_back (clip);
    }
    EXPECT_EQ (dialog->findFirstAudioFile(), present);
}

TEST_F (CloudRenderDialogTest, LocalRenderRunsOffTheMessageThreadCountsFramesThenCompletesAndARestartBeginsAgain)
{
    dialog->startLocalExportWith (tinyExport ("first.mp4"));
    ASSERT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getStatusText(), "Rendering locally on workstation...");
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Cancel");
    EXPECT_TRUE (dialog->getProgressBar().isVisible());
    EXPECT_TRUE (dialog->isTimerRunning());
    EXPECT_EQ (dialog->getTimerInterval(), 1000 / CloudRenderDialog::localTimerHz);

    // The frames come without any tick: the exporter draws and encodes on its own threads.
    ASSERT_TRUE (qvtest::waitUntil ([&] { return dialog->getExporter().getCurrentFrame() >= 2; }));
    dialog->timerCallback();
    EXPECT_TRUE (dialog->getStatusText().startsWith ("Rendering Frame ")) << dialog->getStatusText();
    EXPECT_TRUE (dialog->getStatusText().endsWith ("/5")) << dialog->getStatusText();

    // Starting again replaces the running export: the first output goes, counting restarts.
    const auto output = scratch / "again.mp4";
    dialog->startLocalExportWith (tinyExport ("again.mp4"));
    EXPECT_FALSE ((scratch / "first.mp4").exists());
    EXPECT_EQ (dialog->getStatusText(), "Rendering locally on workstation...");

    // Each tick shows how far the render is, never going back, then the outcome.
    const auto statuses = tickUntilDone (2000, 5);
    ASSERT_FALSE (statuses.isEmpty());
    EXPECT_EQ (statuses[statuses.size() - 1], "Local export completed successfully!");
    int last = 0;
    for (int i = 0; i < statuses.size() - 1; ++i)
    {
        if (statuses[i] == "Rendering locally on workstation...")
            continue;
        const auto frame = statuses[i].fromFirstOccurrenceOf ("Rendering Frame ", false, false)
                                      .upToFirstOccurrenceOf ("/5", false, false).getIntValue();
        EXPECT_TRUE (frame >= last && frame >= 1 && frame <= 5) << statuses[i];
        last = frame;
    }
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_FALSE (dialog->isTimerRunning());
    EXPECT_EQ (dialog->getProgress(), 1.0);
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
    EXPECT_GT (output.getSize(), 0);
}

TEST_F (CloudRenderDialogTest, ModeSwitchDuringALocalRenderKeepsThatRenderRunning)
{
    dialog->startLocalExportWith (tinyExport ("switch.mp4"));
    dialog->timerCallback();
    // The mode decides which widgets are shown, not which job is followed: the tick after the
    // switch must still ask the local exporter, or the render would never be reported as finished.
    dialog->selectCloudMode();
    dialog->timerCallback();
    EXPECT_TRUE (dialog->isJobRunning());

    tickUntilDone (2000, 5);
    EXPECT_EQ (dialog->getStatusText(), "Local export completed successfully!");
    EXPECT_TRUE ((scratch / "switch.mp4").existsAsFile());
}

TEST_F (CloudRenderDialogTest, StartButtonRendersTheBoxSettingsAndCancelDeletesThePartialFile)
{
    const auto output = scratch / "cancelled.mp4";
    dialog->getPathEditor().setText (output.getFullPathName());
    dialog->getResolutionBox().setSelectedId (0, juce::dontSendNotification);  // the 1280 x 720 fallback
    dialog->getFpsBox().setSelectedId (1, juce::dontSendNotification);

    int closes = 0;
    dialog->onClose = [&closes] { ++closes; };
    dialog->getStartLocalButton().onClick();
    ASSERT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getExporter().getSettings().width, 1280);
    EXPECT_EQ (dialog->getExporter().getSettings().height, 720);
    const int total = dialog->getExporter().getTotalFrames();
    EXPECT_EQ (total, juce::roundToInt (processor.timeline.getTimelineLength() * 30));
    const auto mixdown = dialog->getExporter().getTempWavFile();

    // Frames until the encoder writes the partial video beside the output.
    const auto partial = dialog->getExporter().getPartialFile();
    ASSERT_TRUE (qvtest::waitUntil ([&] { return partial.getSize() > 0 && dialog->getExporter().getCurrentFrame() > 0; },
                                    20000));
    dialog->timerCallback();
    const auto shown = dialog->getStatusText().fromFirstOccurrenceOf ("Rendering Frame ", false, false);
    EXPECT_TRUE (shown.endsWith ("/" + juce::String (total))) << dialog->getStatusText();
    EXPECT_GE (shown.getIntValue(), 1);
    EXPECT_LE (shown.getIntValue(), dialog->getExporter().getCurrentFrame());
    EXPECT_NEAR (dialog->getProgress(), shown.getIntValue() / (double) total, 1e-9);

    dialog->getCloseButton().onClick();
    EXPECT_FALSE (output.exists());
    EXPECT_FALSE (partial.exists());
    EXPECT_FALSE (mixdown.exists());
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_FALSE (dialog->isTimerRunning());
    EXPECT_EQ (dialog->getStatusText(), "Export cancelled.");
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
    EXPECT_EQ (closes, 0);

    dialog->getCloseButton().onClick();
    EXPECT_EQ (closes, 1);
}

TEST_F (CloudRenderDialogTest, RefusedStartReportsAndChangesNothing)
{
    const auto folder = scratch / "Folder.mp4";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Row { juce::String path, status; };
    const Row rows[] = {
        { {}, "Failed to start local export pipeline: the export settings are not valid." },
        { folder.getFullPathName(),
          "Failed to start local export pipeline: " + folder.getFullPathName() + " is a folder, not a video file." },
    };
    for (const auto& row : rows)
    {
        dialog->getPathEditor().setText (row.path);
        dialog->getStartLocalButton().onClick();
        EXPECT_EQ (dialog->getStatusText(), row.status);
        EXPECT_FALSE (dialog->isJobRunning());
        EXPECT_FALSE (dialog->isTimerRunning());
        EXPECT_FALSE (dialog->getProgressBar().isVisible());
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
    }
    EXPECT_TRUE (folder.isDirectory()) << "a failed export removes nothing it did not make";
}

TEST_F (CloudRenderDialogTest, ATypedPathOfAnExistingFileIsAskedAboutAndCancelKeepsItByteForByte)
{
    const auto existing = scratch / "Quorvane_Export.mp4";
    ASSERT_TRUE (existing.replaceWithText ("the video made yesterday"));
    dialog->getPathEditor().setText (existing.getFullPathName());
    dialog->getResolutionBox().setSelectedId (0, juce::dontSendNotification);
    dialog->getFpsBox().setSelectedId (1, juce::dontSendNotification);

    juce::Array<juce::File> asked;
    std::function<void (bool)> answer;
    dialog->askToReplaceFile = [&] (const juce::File& file, std::function<void (bool)> reply)
    {
        asked.add (file);
        answer = std::move (reply);
    };

    // Start asks and starts nothing until the answer; "Cancel" then starts nothing at all.
    dialog->getStartLocalButton().onClick();
    ASSERT_EQ (asked, juce::Array<juce::File> { existing });
    EXPECT_FALSE (dialog->isJobRunning());
    answer (false);
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_EQ (existing.loadFileAsString(), "the video made yesterday");

    // "Replace" starts the render; cancelled, it leaves the old file as it was.
    dialog->getStartLocalButton().onClick();
    ASSERT_EQ (asked.size(), 2);
    answer (true);
    ASSERT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getExporter().getSettings().outputFile, existing);
    const auto partial = dialog->getExporter().getPartialFile();
    ASSERT_TRUE (qvtest::waitUntil ([&] { return partial.getSize() > 0; }));
    EXPECT_EQ (existing.loadFileAsString(), "the video made yesterday");
    dialog->getCloseButton().onClick();
    EXPECT_EQ (existing.loadFileAsString(), "the video made yesterday");
    EXPECT_FALSE (partial.exists());

    // A path with no file there starts at once, without a question.
    dialog->getPathEditor().setText ((scratch / "new.mp4").getFullPathName());
    dialog->getStartLocalButton().onClick();
    EXPECT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (asked.size(), 2);
    dialog->getCloseButton().onClick();

    // An answer that comes after the dialog went does nothing.
    dialog->getPathEditor().setText (existing.getFullPathName());
    dialog->getStartLocalButton().onClick();
    ASSERT_EQ (asked.size(), 3);
    dialog.reset();
    answer (true);
    EXPECT_EQ (existing.loadFileAsString(), "the video made yesterday");
}

TEST_F (CloudRenderDialogTest, DestroyingTheDialogDuringARenderDeletesThePartialOutput)
{
    dialog->startLocalExportWith (tinyExport ("destroyed.mp4"));
    dialog->timerCallback();
    // The path is copied out first, because the exporter can no longer be asked once the dialog is
    // gone.
    const auto mixdown = dialog->getExporter().getTempWavFile();
    // The destructor has to end the render and remove both files before it returns, since nothing
    // is waited for afterwards. The fixture's pointer is then empty, which its own clean-up
    // accepts.
    dialog.reset();
    EXPECT_FALSE ((scratch / "destroyed.mp4").exists());
    EXPECT_FALSE (mixdown.exists());
}

TEST_F (CloudRenderDialogTest, CloudRenderAtTheUnreachableDefaultEndpointRunsTheSimulatedQueueToAFailure)
{
    if (systemHasRenderer())
        GTEST_SKIP() << "a headless renderer is installed on this machine";

    dialog->getCloudModeButton().onClick();
    dialog->getEndpointEditor().setText ({});  // falls back to the default endpoint
    dialog->getStartCloudButton().onClick();
    ASSERT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getStatusText(), "Connecting to AWS Cloud GPU Fleet...");
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Cancel");
    EXPECT_TRUE (dialog->getProgressBar().isVisible());
    EXPECT_EQ (dialog->getTimerInterval(), 1000 / CloudRenderDialog::cloudTimerHz);

    // The test ticks by hand: the dialog's own timer is slowed to a day, so no tick of its own
    // (each one of the queue's ten polls) comes while settle() runs the message loop.
    dialog->startTimer (24 * 60 * 60 * 1000);

    settle();
    const auto id = dialog->getCloudStatus().jobId;
    EXPECT_EQ (dialog->getStatusText(), "Cloud API offline: Queued job (Job: " + id + ")...");
    EXPECT_NEAR (dialog->getProgress(), 0.05, 1e-6);

    dialog->timerCallback();
    settle();
    EXPECT_EQ (dialog->getStatusText(), "Offline render queued (Job: " + id + ")...");
    EXPECT_NEAR (dialog->getProgress(), dialog->getCloudStatus().progress, 1e-6);

    // Nothing renders behind the queue: it ends as failed at its tenth poll, never as a finished
    // job, and leaves no bar that says otherwise.
    const auto statuses = tickUntilDone (20);
    EXPECT_EQ (statuses.size(), 9);
    EXPECT_FALSE (statuses.contains ("Cloud render complete!"));
    EXPECT_EQ (statuses[statuses.size() - 1],
               "Render failed: no cloud render service or headless renderer is available, so nothing was rendered.");
    EXPECT_EQ (dialog->getCloudStatus().state, CloudRenderState::Failed);
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_FALSE (dialog->isTimerRunning());
    EXPECT_EQ (dialog->getProgress(), 0.0);
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");

    // A refused start leaves no bar of an earlier job either.
    dialog->startCloudRender();
    settle();
    dialog->timerCallback();
    settle();
    EXPECT_GT (dialog->getProgress(), 0.1);
    dialog->getPathEditor().setText ({});
    dialog->startLocalExport();
    EXPECT_TRUE (dialog->getStatusText().startsWith ("Failed to start local export pipeline")) << dialog->getStatusText();
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getProgress(), 0.0);
}

TEST_F (CloudRenderDialogTest, OfflineWorkerEndsCompletedWithItsFileOrFailedWithItsMessage)
{
    struct Case { const char* body; int state; };
    const Case cases[] = { { "head -c 500 /dev/zero > \"$out\"; exit 0", CloudRenderState::Completed },
                           { "echo '[ERROR] no GPU'; exit 3", CloudRenderState::Failed } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        installRenderer (c.body);
        dialog->selectCloudMode();
        dialog->startCloudRender();
        ASSERT_TRUE (dialog->isJobRunning());
        settle();

        tickUntilDone (1500, 20);
        ASSERT_FALSE (dialog->isJobRunning());
        const auto& status = dialog->getCloudStatus();
        ASSERT_EQ (status.state, c.state);
        if (c.state == CloudRenderState::Completed)
        {
            EXPECT_EQ (dialog->getStatusText(), "Cloud render complete! Saved to:\n" + status.outputPath);
            EXPECT_TRUE (juce::File (status.outputPath).existsAsFile());
            EXPECT_EQ (dialog->getProgress(), 1.0);
        }
        else
        {
            EXPECT_EQ (dialog->getStatusText(), "AWS Cloud worker encountered an error: [ERROR] no GPU");
        }
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");

        // A project with no audio clip is submitted without an audio file; the project is saved.
        const auto args = juce::StringArray::fromLines ((scratch / "renderer.args").loadFileAsString().trim());
        EXPECT_EQ (args.indexOf ("--audio"), -1);
        const juce::File project (args[args.indexOf ("--project") + 1]);
        EXPECT_EQ (project.getFileExtension(), ".qvproj");
        EXPECT_TRUE (project.loadFileAsString().contains ("CloudRenderSession"));
        project.deleteFile();
    }
}

TEST_F (CloudRenderDialogTest, CancelEndsTheOfflineWorker)
{
    installRenderer ("exec sleep 30");
    dialog->selectCloudMode();
    dialog->startCloudRender();
    ASSERT_TRUE (dialog->isJobRunning());
    settle();
    // The shell creates the file before it writes the number into it.
    const auto pidFile = scratch / "renderer.pid";
    ASSERT_TRUE (qvtest::waitUntil ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }));
    const int pid = pidFile.loadFileAsString().trim().getIntValue();

    dialog->closeOrCancel();
    EXPECT_EQ (dialog->getStatusText(), "Export cancelled.");
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_FALSE (dialog->isTimerRunning());
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
    EXPECT_TRUE (qvtest::waitUntil ([pid] { return ::kill (pid, 0) != 0; }));
}

TEST_F (CloudRenderDialogTest, EncoderFailingAtTheEndReportsAFailedExport)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", "cat > /dev/null\nexit 1");

    dialog->startLocalExportWith (tinyExport ("broken.mp4"));
    ASSERT_TRUE (dialog->isJobRunning());
    tickUntilDone (2000, 5);
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getStatusText(), "Local export failed: the encoder ended with exit code 1.");
    EXPECT_EQ (dialog->getProgress(), 0.0);
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
}

TEST_F (CloudRenderDialogTest, StartingACloudRenderEndsARunningLocalRender)
{
    if (systemHasRenderer())
        GTEST_SKIP() << "a headless renderer is installed on this machine";

    dialog->startLocalExportWith (tinyExport ("replaced.mp4"));
    dialog->timerCallback();
    const auto mixdown = dialog->getExporter().getTempWavFile();

    dialog->selectCloudMode();
    dialog->startCloudRender();
    EXPECT_FALSE (dialog->getExporter().isExporting());
    EXPECT_FALSE ((scratch / "replaced.mp4").exists());
    EXPECT_FALSE (mixdown.exists());
    ASSERT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Cancel");

    settle();
    dialog->timerCallback();
    settle();
    EXPECT_EQ (dialog->getCloudStatus().state, CloudRenderState::Rendering);
    EXPECT_EQ (dialog->getStatusText(), "Offline render queued (Job: " + dialog->getCloudStatus().jobId + ")...");
}

TEST_F (CloudRenderDialogTest, EncoderDetectionRunsBehindTheOpenDialogAndARenderNeedNotWaitForIt)
{
    // Declared before the detection, so it is destroyed after it; the probe function holds a
    // reference to this event and may be waiting on it in another thread.
    juce::WaitableEvent release;
    kst::HardwareEncoderDetection slow ([&release]
    {
        // Holds the detection open until the test signals. The limit of 30 s keeps a test that
        // fails early from hanging for good.
        release.wait (30000);
        auto info = softwareOnly();
        info.recommendation = "Detected nothing";
        return info;
    });

    // The dialog opens while the probes are still running, and says so.
    dialog = std::make_unique<CloudRenderDialog> (processor, canvas, slow);
    EXPECT_FALSE (slow.isFinished());
    EXPECT_EQ (dialog->getStatusText(), "Detecting hardware encoders...");
    EXPECT_EQ (dialog->getEncoderBox().getTooltip(), "Detecting hardware encoders...");

    // A second dialog meanwhile, closed before the probes end, is simply not told.
    auto second = std::make_unique<CloudRenderDialog> (processor, canvas, slow);
    // The detection outlives this dialog, so its result, when it comes, must not be delivered to
    // an object that is gone.
    second.reset();

    // A render started meanwhile runs on the software encoder; detection ending during it
    // leaves its status alone.
    dialog->startLocalExportWith (tinyExport ("early.mp4"));
    ASSERT_TRUE (dialog->isJobRunning());
    // No result is in yet, so the automatic preset has to settle for the CPU encoder at once;
    // waiting for the probes would block here, as they end only after the signal below.
    EXPECT_EQ (dialog->getExporter().getEncoderDescription(), "Ultra-Fast CPU H.264 (superfast / CRF 18)");
    release.signal();
    // The result arrives by way of the message loop, so it is pumped for. The tooltip takes the
    // new text while the status stays with the render.
    EXPECT_TRUE (pumpUntil ([&] { return dialog->getEncoderBox().getTooltip() == "Detected nothing"; }));
    EXPECT_TRUE (dialog->getStatusText().startsWith ("Rendering")) << dialog->getStatusText();
    tickUntilDone (2000, 5);
    EXPECT_EQ (dialog->getStatusText(), "Local export completed successfully!");

    // Opened after the detection, a dialog shows the result straight away.
    dialog = std::make_unique<CloudRenderDialog> (processor, canvas, slow);
    EXPECT_EQ (dialog->getStatusText(), "Ready to render.");
    EXPECT_EQ (dialog->getEncoderBox().getTooltip(), "Detected nothing");
    // This dialog was given `slow`, a local of this test, while the fixture would keep the dialog
    // until after the test body. It is destroyed here so that it goes first.
    dialog.reset();
}

TEST_F (CloudRenderDialogTest, PaintsTheBodyWithALighterHeaderBand)
{
    dialog->setSize (600, 420);
    // The image starts fully transparent, so an alpha of 0 at the corner proves that nothing was
    // painted there.
    juce::Image image (juce::Image::ARGB, 600, 420, true);
    {
        // The inner scope ends the graphics context before the pixels are read, so all drawing has
        // reached the image by then.
        juce::Graphics g (image);
        dialog->paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (400, 8).getARGB(), 0xff222226u);    // header band, beside the title
    EXPECT_EQ (image.getPixelAt (592, 200).getARGB(), 0xff18181bu);  // body, in the margin
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);               // outside the rounded corner
}

//==============================================================================
/** The dialog against the loopback stand-in of the service, with the real curl. */
class CloudRenderDialogService : public CloudRenderDialogTest
{
protected:
    void SetUp() override
    {
        if (! qvtest::CloudServiceStandIn::isAvailable())
            GTEST_SKIP() << "python3 or curl is missing";
        ASSERT_TRUE (service.start()) << "the stand-in did not start";
        dialog->selectCloudMode();
        dialog->getEndpointEditor().setText (service.endpoint());
        dialog->getPathEditor().setText (video.getFullPathName());
        dialog->onClose = [this] { ++closes; };
    }

    void configure (const juce::String& json) const { service.configure (juce::JSON::parse (json)); }

    /** Starts a job and follows it with the dialog's own 2 Hz timer until it ends; every status
        it showed, in order. */
    juce::StringArray runJob()
    {
        juce::StringArray statuses;
        dialog->getStartCloudButton().onClick();
        pumpUntil ([&]
        {
            if (statuses.isEmpty() || statuses[statuses.size() - 1] != dialog->getStatusText())
                statuses.add (dialog->getStatusText());
            return ! dialog->isJobRunning();
        }, 20000);
        return statuses;
    }

    qvtest::CloudServiceStandIn service;
    juce::File video = scratch.get().getChildFile ("Videos/cloud cut.mp4");
    int closes = 0;
};

TEST_F (CloudRenderDialogService, AJobEndsCompleteOnlyWithItsVideoSavedAndFailedSayingWhyOtherwise)
{
    qvtest::tinyVideo().copyFileTo (service.servedFile ("out.mp4"));
    const juce::String refused (" was refused (only http and https addresses are followed).");
    struct Case { const char* config; juce::String last; bool saved; double progress; };
    const Case cases[] = {
        { R"({"submit": {"jobId": "j1", "uploadUrls": {"project": "{base}/upload/project"}},
              "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/out.mp4"}})",
          "Cloud render complete! Saved to:\n" + video.getFullPathName(), true, 1.0 },
        { R"({"submit": {"jobId": "j2", "uploadUrls": {"project": "file:///etc/passwd"}}, "status": {"status": "COMPLETED"}})",
          "Upload of the project bundle failed: the address \"file:///etc/passwd\"" + refused, false, 0.0 },
        { R"({"submit": {"jobId": "j3", "uploadUrls": {"project": "-o/tmp/x"}}, "status": {"status": "COMPLETED"}})",
          "Upload of the project bundle failed: the address \"-o/tmp/x\"" + refused, false, 0.0 },
        { R"({"submit": {"jobId": "j4"}, "status": {"status": "COMPLETED", "downloadUrl": "file:///etc/passwd"}})",
          "Download of the finished render failed: its address \"file:///etc/passwd\"" + refused, false, 0.0 },
        { R"({"submit": {"jobId": "j5"}, "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/gone.mp4?sig=s"}})",
          "Download of the finished render failed ({base}/download/gone.mp4): the server answered with an HTTP "
          "error (curl exit code 22).", false, 0.0 },
        { R"({"submit": {"jobId": "j6"}, "status": {"status": "COMPLETED"}})",
          "Cloud render complete! The service gave no download address, so no video was saved on this computer.", false, 1.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.config);
        configure (c.config);
        const auto statuses = runJob();
        const auto last = c.last.replace ("{base}", service.base());
        ASSERT_FALSE (statuses.isEmpty());
        EXPECT_EQ (statuses[0], "Connecting to AWS Cloud GPU Fleet...");
        EXPECT_EQ (statuses[statuses.size() - 1], last) << statuses.joinIntoString ("\n");
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
        EXPECT_EQ (video.existsAsFile(), c.saved);
        EXPECT_EQ (dialog->getProgress(), c.progress);
        if (c.saved)
        {
            EXPECT_TRUE (video.hasIdenticalContentTo (qvtest::tinyVideo()));
            video.deleteFile();
            continue;
        }
        // A job whose files never reached the service is never reported as submitted.
        if (last.startsWith ("Upload"))
            EXPECT_FALSE (statuses.contains ("Job submitted successfully to AWS Batch.")) << statuses.joinIntoString ("\n");
        if (c.progress == 0.0)
            for (auto& status : statuses)
                EXPECT_FALSE (status.startsWith ("Cloud render complete!")) << status;
    }
    EXPECT_EQ (closes, 0);
}

TEST_F (CloudRenderDialogService, ADownloadThatIsNotAVideoEndsTheJobFailedAndLeavesNothing)
{
    // What a service may answer 200 with: zeros, or its error page.
    juce::MemoryBlock zeros (4 << 20, true);
    service.servedFile ("zeros.mp4").replaceWithData (zeros.getData(), zeros.getSize());
    service.servedFile ("page.mp4").replaceWithText ("<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>");

    for (auto* name : { "zeros.mp4", "page.mp4" })
    {
        SCOPED_TRACE (name);
        configure (R"({"submit": {"jobId": "j1"}, "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/)"
                   + juce::String (name) + R"(?sig=s"}})");
        const auto statuses = runJob();
        EXPECT_EQ (statuses[statuses.size() - 1], "Download of the finished render failed (" + service.base() + "/download/"
                                                      + name + "): the service's file is not a video.")
            << statuses.joinIntoString ("\n");
        EXPECT_EQ (dialog->getProgress(), 0.0);
        for (auto& status : statuses)
            EXPECT_FALSE (status.startsWith ("Cloud render complete!")) << status;
        EXPECT_FALSE (video.exists());
        EXPECT_EQ (video.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0) << "a file of the download was left";
    }
}

TEST_F (CloudRenderDialogService, AnUploadTheServiceRefusesEndsTheJobFailedNamingTheUploadItsStatusAndItsAddress)
{
    // The job has an audio stem, so the service asks for both uploads.
    const auto stem = scratch / "stem.wav";
    stem.replaceWithText ("RIFF stem");
    {
        kst::AudioClip clip;
        clip.sourceFile = stem.getFullPathName();
        clip.duration = 1.0;
        const juce::ScopedLock sl (processor.timeline.lock);
        processor.timeline.audioClips.push_back (clip);
    }
    service.servedFile ("out.mp4").replaceWithText ("what a refused job must never fetch", false, false, nullptr);

    struct Case { const char* upload; int code; const char* what; };
    const Case cases[] = { { "project", 403, "project bundle" }, { "audio", 500, "audio stem" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.upload);
        configure (R"({"submit": {"jobId": "j1", "uploadUrls": {"project": "{base}/upload/project?X-Amz-Signature=s3cr3t",
                                                                "audio": "{base}/upload/audio?X-Amz-Signature=s3cr3t"}},
                       "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/out.mp4"},
                       "uploads": {")" + juce::String (c.upload) + R"(": {"code": )" + juce::String (c.code) + "}}}");
        const int polls = service.countEvents ("STATUS ");
        const auto statuses = runJob();

        EXPECT_EQ (statuses[statuses.size() - 1], "Upload of the " + juce::String (c.what) + " failed (" + service.base()
                                                      + "/upload/" + c.upload + "): the service answered with HTTP status "
                                                      + juce::String (c.code) + ".") << statuses.joinIntoString ("\n");
        EXPECT_FALSE (statuses.contains ("Job submitted successfully to AWS Batch.")) << statuses.joinIntoString ("\n");
        EXPECT_EQ (dialog->getProgress(), 0.0);
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
        EXPECT_EQ (service.countEvents ("STATUS "), polls) << "a refused job was polled";
        EXPECT_EQ (service.countEvents ("GET "), 0) << "a refused job fetched a video";
        EXPECT_FALSE (video.exists());
    }
}

TEST_F (CloudRenderDialogService, ASlowUploadRunsPastThirtySecondsAndCancelEndsItsCurlAtOnce)
{
    // The real curl behind a wrapper that records each curl's process id (exec keeps it).
    juce::File realCurl;
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (realCurl == juce::File() && folder.startsWithChar ('/') && juce::File (folder).getChildFile ("curl").existsAsFile())
            realCurl = juce::File (folder).getChildFile ("curl");
    ASSERT_NE (realCurl, juce::File());
    qvtest::FakeProgramFolder wrapper;
    wrapper.addProgram ("curl", wrapper.recordPidLine ("curl") + "\nexec '" + realCurl.getFullPathName() + "' \"$@\"");

    // The service reads the project's body slowly, for longer than 30 s, and would then accept it.
    configure (R"({"submit": {"jobId": "j1", "uploadUrls": {"project": "{base}/upload/project"}},
                   "status": {"status": "PROCESSING"}, "uploads": {"project": {"readSeconds": 45}}})");
    dialog->getStartCloudButton().onClick();
    ASSERT_TRUE (pumpUntil ([&] { return service.countEvents ("UPLOADING project 31") > 0; }, 60000))
        << dialog->getStatusText() << "\n" << service.events().joinIntoString ("\n");

    // Past 30 s the upload still runs: the job says so, and its curl is there.
    EXPECT_TRUE (dialog->isJobRunning());
    EXPECT_EQ (dialog->getStatusText(), "Uploading project bundle to S3...");
    const int pid = wrapper.recordedPid ("curl");
    EXPECT_TRUE (qvtest::isProcessAlive (pid)) << "the upload's curl is not running";

    dialog->getCloseButton().onClick();
    EXPECT_EQ (dialog->getStatusText(), "Export cancelled.");
    EXPECT_FALSE (dialog->isJobRunning());
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessAlive (pid); }, 10000)) << "the upload's curl outlived its job";
    EXPECT_TRUE (service.waitForEvent ("DROPPED PUT project", 10000));
    EXPECT_EQ (service.countEvents ("PUT project"), 0);
    EXPECT_EQ (closes, 0);
}

TEST_F (CloudRenderDialogService, WhileTheServiceKeepsACallWaitingTheWindowRunsAndCancelEndsTheJobAtOnce)
{
    // A finished job first, so that the next one must show a fresh status and bar.
    qvtest::tinyVideo().copyFileTo (service.servedFile ("out.mp4"));
    configure (R"({"submit": {"jobId": "j1"}, "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/out.mp4"}})");
    runJob();
    ASSERT_TRUE (dialog->getStatusText().startsWith ("Cloud render complete!")) << dialog->getStatusText();

    struct Case { const char* what; const char* config; const char* dropped; const char* waitingStatus; };
    const Case cases[] = {
        { "submission", R"({"submitHang": true})", "DROPPED SUBMIT", "Connecting to AWS Cloud GPU Fleet..." },
        { "status request", R"({"submit": {"jobId": "j2"}, "status": "hang"})", "DROPPED STATUS",
          "Job submitted successfully to AWS Batch." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        configure (c.config);
        const juce::String request (juce::String (c.what) == "submission" ? "SUBMIT" : "STATUS ");
        const int requestsBefore = service.countEvents (request);
        TickCounter counter;
        dialog->getStartCloudButton().onClick();
        EXPECT_EQ (dialog->getStatusText(), "Connecting to AWS Cloud GPU Fleet...");
        EXPECT_NEAR (dialog->getProgress(), 0.02, 1e-9);
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Cancel");

        // The call is waiting at the service: the message thread goes on running its timers
        // while that call still waits (the service has not seen it go). A message thread held
        // up by the call would run them only once the call's own time limit ended it.
        ASSERT_TRUE (pumpUntil ([&] { return service.countEvents (request) > requestsBefore; }));
        const int drops = service.countEvents (c.dropped), ticks = counter.ticks;
        pumpUntil ([&] { return counter.ticks >= ticks + 10 || service.countEvents (c.dropped) > drops; });
        EXPECT_GE (counter.ticks, ticks + 10) << "the message thread was held up";
        EXPECT_EQ (service.countEvents (c.dropped), drops) << "the call ended before the timers had run";
        EXPECT_EQ (dialog->getStatusText(), c.waitingStatus);
        EXPECT_TRUE (dialog->isJobRunning());

        // Cancel: at once, the dialog stays open and says so, and the waiting curl is gone by the
        // time the button's click has returned.
        dialog->getCloseButton().onClick();
        EXPECT_EQ (qvtest::countLiveChildren ("curl"), 0) << "the waiting curl was not ended";
        EXPECT_EQ (dialog->getStatusText(), "Export cancelled.");
        EXPECT_EQ (dialog->getCloseButton().getButtonText(), "Close");
        EXPECT_EQ (dialog->getProgress(), 0.0);
        EXPECT_FALSE (dialog->isJobRunning());
        EXPECT_EQ (closes, 0);
        EXPECT_TRUE (service.waitForEvent (c.dropped, qvtest::hangMs, drops)) << "the service did not see the waiting curl go";

        // Nothing of the cancelled job arrives afterwards, and it is not polled again.
        const int eventsAfter = service.events().size();
        pumpFor (800);
        EXPECT_EQ (dialog->getStatusText(), "Export cancelled.");
        EXPECT_EQ (service.events().size(), eventsAfter) << service.events().joinIntoString ("\n");
    }
}

TEST (JobProgressBar, PaintsTheValueItIsBoundToAtOnce)
{
    // The framework's own bar eases towards a new value and showed 49 % while the text said 62 %.
    double value = 0.05;
    kst::JobProgressBar bar (value);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::black);
    bar.setSize (400, 18);

    auto filledColumns = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 18, true);
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
        int columns = 0;
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, 2).getRed() > 200 && image.getPixelAt (x, 2).getGreen() < 60)
                ++columns;
        return columns;
    };
    EXPECT_NEAR (filledColumns(), 0.05 * 400, 12);
    value = 0.62;
    EXPECT_NEAR (filledColumns(), 0.62 * 400, 12);
    value = 0.0;
    EXPECT_EQ (filledColumns(), 0);
    EXPECT_EQ (bar.getShownValue(), 0.0);

    // The framework bar's 30 ms timer (it repainted a full bar at every tick for good) never
    // starts; the framework keeps it a private base, which only a C-style cast reaches.
    value = 1.0;
    bar.setVisible (true);
    bar.valueChanged();
    EXPECT_FALSE (((juce::Timer&) bar).isTimerRunning());
}
