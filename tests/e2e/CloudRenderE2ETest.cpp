// A cloud render in the real program against the loopback stand-in of the render service. In
// the first test the service says the job is done at the first poll, with the video at a server
// of the test that never finishes sending it: the window goes on repainting and taking input
// while that poll waits on its download, and Cancel ends the job at once (the waiting download
// is dropped) with the dialog still open. The download would run for an hour, so nothing but the
// program's own answers can end these checks before their deadlines. Then an upload the service
// refuses, and a "finished video" that is not one, end the job failed with nothing polled,
// fetched or saved after them.
#include <gtest/gtest.h>

#include "CloudServiceStandIn.h"
#include "E2ESession.h"
#include "EndlessDownloadServer.h"
#include "EditorLayout.h"

namespace
{
namespace L = qve2e::layout;
using qve2e::hangMs;

const juce::Colour editorHeader (0xff1e1e24);
const juce::Colour dialogHeader (0xff222226);

class CloudRenderE2E : public ::testing::Test
{
protected:
    qve2e::E2ESession s { juce::String ("cloud_render_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() };
    qvtest::CloudServiceStandIn service;
    qvtest::EndlessDownloadServer download;
    int program = -1;
    juce::String window;
    juce::Point<int> client;

    juce::Rectangle<int> onScreen (juce::Rectangle<int> r) const { return r + client; }
    juce::Colour colourAt (const juce::Image& shot, juce::Point<int> p) const
    {
        return qve2e::pixelAt (shot, client.x + p.x, client.y + p.y);
    }
    bool click (juce::Point<int> p) { return s.click (window, p.x, p.y); }

    /** Starts the program and opens the delivery dialog in cloud mode, its endpoint box pointed
        at the stand-in as a person types it; the screen then. */
    juce::Image openCloudDialogOnTheStandIn()
    {
        const auto started = s.startProgramWindow();
        program = started.program;
        window = started.window;
        EXPECT_TRUE (window.isNotEmpty()) << "no main window, or it would not take the focus; log:\n" << s.programLog (program);
        if (window.isEmpty())
            return {};
        client = s.windowGeometry (window).getPosition();
        juce::Image shot;
        const bool opened = s.key ("Escape") // the hub goes
            && s.waitForScreen ("editor", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, { 600, 2 }), editorHeader); },
                                hangMs, shot)
            && click (L::deliverTab)
            && s.waitForScreen ("dialog", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, L::dialogHeaderBand), dialogHeader); },
                                hangMs, shot)
            && click (L::dialogCloudModeButton) && click (L::dialogEndpointBox.getCentre())
            && s.key ("ctrl+a") && s.type (service.endpoint());
        EXPECT_TRUE (opened) << "the delivery dialog did not open in cloud mode";
        return opened ? s.screenshot ("cloud-filled") : juce::Image();
    }

    /** Waits until the cloud job started from a screen like `before` has ended: after `event`
        reached the service, the button reads "Close" again (as in `before`) and the status line
        differs from `before`'s. */
    bool waitForJobEnd (const juce::String& name, const juce::Image& before, const juce::String& event, juce::Image& shot)
    {
        return s.waitForScreen (name, [&] (const juce::Image& i)
        {
            return service.countEvents (event) > 0
                && ! qve2e::areaDiffers (before, i, onScreen (L::dialogCloudCloseButton), 40)
                && qve2e::areaDiffers (before, i, onScreen (L::dialogCloudStatus), 40);
        }, hangMs, shot);
    }
};
} // namespace

TEST_F (CloudRenderE2E, TheWindowRepaintsAndTakesInputWhileAPollWaitsAndCancelEndsTheJob)
{
    if (! qvtest::CloudServiceStandIn::isAvailable())
        GTEST_SKIP() << "python3 or curl is missing";
    QVE2E_START_DISPLAY_OR_SKIP (s);
    ASSERT_TRUE (service.start()) << "the stand-in of the service did not start";
    ASSERT_TRUE (download.start()) << "the download server did not start";
    auto config = juce::JSON::parse (R"({"submit": {"jobId": "e2e-job"}, "status": {"status": "COMPLETED"}})");
    config["status"].getDynamicObject()->setProperty ("downloadUrl", download.url ("e2e-job.mp4"));
    service.configure (config);

    {
        qve2e::Step step (s, "1 the program, its editor and the delivery dialog in cloud mode", 180000);
        const auto started = s.startProgramWindow();
        program = started.program;
        window = started.window;
        ASSERT_TRUE (window.isNotEmpty()) << "no main window, or it would not take the focus; log:\n" << s.programLog (program);
        client = s.windowGeometry (window).getPosition();
        ASSERT_TRUE (s.key ("Escape")); // the hub goes
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("editor", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, { 600, 2 }), editorHeader); },
                                      hangMs, shot)) << "the editor did not show";

        ASSERT_TRUE (click (L::deliverTab));
        ASSERT_TRUE (s.waitForScreen ("dialog", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, L::dialogHeaderBand), dialogHeader); },
                                      hangMs, shot)) << "the delivery dialog did not open";
        ASSERT_TRUE (click (L::dialogCloudModeButton));

        // The service's address typed into the endpoint box, as a person points it elsewhere.
        ASSERT_TRUE (click (L::dialogEndpointBox.getCentre()));
        ASSERT_TRUE (s.key ("ctrl+a"));
        ASSERT_TRUE (s.type (service.endpoint()));
        s.screenshot ("cloud-filled");
        ASSERT_TRUE (click (L::dialogStartCloudButton));
        ASSERT_TRUE (service.waitForEvent ("SUBMIT", hangMs)) << "no submission reached the service; log:\n" << s.programLog (program);
    }

    {
        qve2e::Step step (s, "2 while a poll waits on its download, typed keys show in the window", 180000);
        ASSERT_TRUE (service.waitForEvent ("STATUS e2e-job", hangMs)) << "no status request; log:\n" << s.programLog (program);
        ASSERT_TRUE (qvtest::waitUntil ([&] { return download.downloadsBegun() == 1; }, hangMs))
            << "the finished job's download did not begin; log:\n" << s.programLog (program);

        ASSERT_TRUE (click (L::dialogEndpointBox.getCentre()));
        const auto before = s.screenshot ("poll-waiting");
        ASSERT_TRUE (s.key ("End"));
        ASSERT_TRUE (s.type ("/typed-while-waiting"));
        const auto box = onScreen (L::dialogEndpointBox);
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen ("poll-waiting-typed", [&] (const juce::Image& i) { return qve2e::areaDiffers (before, i, box, 40); },
                                      hangMs, shot)) << "the window did not repaint while the poll waited";
        EXPECT_EQ (download.downloadsEnded(), 0) << "the download ended before the check";
    }

    {
        qve2e::Step step (s, "3 Cancel ends the job at once and the dialog stays open", 180000);
        const auto before = s.screenshot ("before-cancel");
        ASSERT_TRUE (click (L::dialogCloudCloseButton.getCentre()));
        EXPECT_TRUE (qvtest::waitUntil ([&] { return download.downloadsEnded() == 1; }, hangMs)) << "the waiting download was not ended by Cancel";

        // "Export cancelled." and "Close" replace the status and "Cancel"; the dialog is still there.
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen ("cancelled", [&] (const juce::Image& i)
        {
            return qve2e::areaDiffers (before, i, onScreen (L::dialogCloudStatus), 40)
                && qve2e::areaDiffers (before, i, onScreen (L::dialogCloudCloseButton), 40);
        }, hangMs, shot)) << "the status line and the button did not change";
        EXPECT_TRUE (qve2e::near (colourAt (shot, L::dialogHeaderBand), dialogHeader)) << "the dialog closed";

        // Two poll periods: a cancelled job asks nothing more.
        const int polls = service.countEvents ("STATUS ");
        EXPECT_TRUE (s.holdsFor ([&] { return service.countEvents ("STATUS ") == polls && download.downloadsBegun() == 1; }, 1200));
    }

    {
        qve2e::Step step (s, "4 Close closes the dialog, and the program ends cleanly", 180000);
        ASSERT_TRUE (click (L::dialogCloudCloseButton.getCentre()));
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen ("closed", [&] (const juce::Image& i) { return qve2e::near (colourAt (i, { 600, 2 }), editorHeader)
                                                                                 && ! qve2e::near (colourAt (i, L::dialogHeaderBand), dialogHeader); },
                                      hangMs, shot)) << "the dialog did not close";
        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (program, hangMs), 0) << s.programLog (program);
    }
}

TEST_F (CloudRenderE2E, ARefusedUploadAndADownloadThatIsNotAVideoEndTheJobFailedWithNothingSaved)
{
    if (! qvtest::CloudServiceStandIn::isAvailable())
        GTEST_SKIP() << "python3 or curl is missing";
    QVE2E_START_DISPLAY_OR_SKIP (s);
    ASSERT_TRUE (service.start()) << "the stand-in of the service did not start";
    juce::MemoryBlock zeros (4 << 20, true);
    service.servedFile ("zeros.mp4").replaceWithData (zeros.getData(), zeros.getSize());
    const auto videos = s.home.getChildFile ("Videos"); // where the dialog's export path points

    juce::Image filled;
    {
        qve2e::Step step (s, "1 the program, its editor and the delivery dialog in cloud mode", 60000);
        filled = openCloudDialogOnTheStandIn();
        ASSERT_TRUE (filled.isValid());
    }

    {
        // The service answers the project's upload 403, as at an expired signed address.
        qve2e::Step step (s, "2 a refused upload ends the job failed before it is polled", 30000);
        service.configure (juce::JSON::parse (R"({"submit": {"jobId": "e2e-job", "uploadUrls": {"project": "{base}/upload/project?X-Amz-Signature=s3cr3t"}},
                                                  "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/zeros.mp4"},
                                                  "uploads": {"project": {"code": 403}}})"));
        ASSERT_TRUE (click (L::dialogStartCloudButton));
        juce::Image shot;
        EXPECT_TRUE (waitForJobEnd ("upload-refused", filled, "PUT project", shot))
            << "the job did not end; events:\n" << service.events().joinIntoString ("\n") << "\nlog:\n" << s.programLog (program);
        EXPECT_EQ (service.countEvents ("STATUS "), 0) << "a job whose upload was refused was polled";
        EXPECT_EQ (service.countEvents ("GET "), 0);
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFiles), 0);
    }

    {
        // Accepted this time; the finished job's download is 4 MiB of zeros.
        qve2e::Step step (s, "3 a download that is not a video ends the job failed and leaves nothing", 40000);
        service.configure (juce::JSON::parse (R"({"submit": {"jobId": "e2e-job", "uploadUrls": {"project": "{base}/upload/project"}},
                                                  "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/zeros.mp4"}})"));
        ASSERT_TRUE (click (L::dialogStartCloudButton));
        juce::Image shot;
        EXPECT_TRUE (waitForJobEnd ("download-not-a-video", filled, "GET zeros.mp4", shot))
            << "the job did not end; events:\n" << service.events().joinIntoString ("\n") << "\nlog:\n" << s.programLog (program);
        EXPECT_EQ (service.countEvents ("PUT project"), 2); // the refused one and this one
        EXPECT_FALSE (videos.getChildFile ("Quorvane_Export.mp4").exists());
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFiles), 0) << "a file of the download was left";
    }

    {
        qve2e::Step step (s, "4 Close closes the dialog, and the program ends cleanly", 40000);
        ASSERT_TRUE (click (L::dialogCloudCloseButton.getCentre()));
        juce::Image shot;
        EXPECT_TRUE (s.waitForScreen ("closed", [&] (const juce::Image& i) { return ! qve2e::near (colourAt (i, L::dialogHeaderBand), dialogHeader); },
                                      10000, shot)) << "the dialog did not close";
        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (program, hangMs), 0) << s.programLog (program);
    }
}
