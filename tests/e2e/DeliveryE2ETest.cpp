// The delivery dialog of the real program replacing a video that is already there: the question
// before it is replaced, a program killed (SIGKILL) in the middle of the export, and the next
// start cleaning up after it.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"

namespace
{
namespace L = qve2e::layout;
using qve2e::hangMs;

/** The program's partial videos of exports in a folder (hidden, named after their output). */
juce::Array<juce::File> partialVideosIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".Quorvane_Export.mp4.qvtmp-*.mp4");
}
/** True while a process runs whose command line holds `text` (read from /proc). */
bool anyProcessNames (const juce::String& text)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (entry.getFileName().getIntValue() <= 0)
            continue;
        // The arguments are separated by zero bytes there.
        juce::MemoryBlock commandLine;
        if (! entry.getChildFile ("cmdline").loadFileAsData (commandLine))
            continue;
        for (size_t i = 0; i < commandLine.getSize(); ++i)
            if (commandLine[i] == 0)
                commandLine[i] = ' ';
        if (commandLine.toString().contains (text))
            return true;
    }
    return false;
}
} // namespace

TEST (Delivery, AKillDuringAnExportThatReplacesAVideoLeavesTheOldOneAndTheNextStartCleansUp)
{
    qve2e::E2ESession s ("delivery_kill_replace");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    // Yesterday's video under the name the dialog proposes.
    const auto videos = s.home.getChildFile ("Videos");
    const auto video = videos.getChildFile ("Quorvane_Export.mp4");
    const auto mixdown = videos.getChildFile ("Quorvane_Export_temp_mixdown.wav");
    ASSERT_TRUE (videos.createDirectory().wasOk());
    juce::MemoryBlock oldVideo (256 * 1024);
    juce::Random random (30);
    for (size_t i = 0; i < oldVideo.getSize(); ++i)
        oldVideo[i] = (char) random.nextInt (256);
    ASSERT_TRUE (video.replaceWithData (oldVideo.getData(), oldVideo.getSize()));
    const auto videoIsTheOldOne = [&]
    {
        juce::MemoryBlock now;
        return video.loadFileAsData (now) && now == oldVideo;
    };

    int program = -1;
    {
        qve2e::Step step (s, "1 the dialog asks before Start replaces the video the path names", 180000);
        const auto started = s.startProgramWindow ("program");
        program = started.program;
        const auto window = started.window;
        ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);
        const auto client = s.windowGeometry (window).getPosition();
        ASSERT_TRUE (s.key ("Escape"));
        ASSERT_TRUE (s.click (window, L::deliverTab.x, L::deliverTab.y));
        juce::Image shot;
        ASSERT_TRUE (s.waitForScreen ("dialog", [&] (const juce::Image& i)
                                      { return qve2e::near (qve2e::pixelAt (i, client.x + L::dialogHeaderBand.x, client.y + L::dialogHeaderBand.y),
                                                            juce::Colour (0xff222226)); },
                                      hangMs, shot)) << "the delivery dialog did not open";
        ASSERT_TRUE (s.click (window, L::dialogStartButton.x, L::dialogStartButton.y));

        const auto question = s.activateWindowNamed ("^Replace file\\?$", hangMs);
        ASSERT_TRUE (question.isNotEmpty()) << "no question before replacing " << video.getFullPathName();
        s.screenshot ("replace-question");
        EXPECT_TRUE (videoIsTheOldOne()) << "the question came after the video was touched";
        ASSERT_TRUE (s.key ("Return")); // "Replace"
    }

    {
        qve2e::Step step (s, "2 killed (SIGKILL) while it encodes: the old video stays byte for byte", 180000);
        const bool encoding = s.waitFor ([&]
        {
            const auto partial = partialVideosIn (videos);
            return ! partial.isEmpty() && partial[0].getSize() > 0 && mixdown.existsAsFile();
        }, 180000);
        ASSERT_TRUE (encoding) << "the export did not start encoding; log:\n" << s.programLog (program);
        s.screenshot ("exporting");
        EXPECT_TRUE (videoIsTheOldOne()) << "the export wrote into the old video";

        s.killProgram (program);
        EXPECT_TRUE (s.holdsFor (videoIsTheOldOne, 1000)) << "the killed export left " << video.getSize() << " bytes under the name";
        EXPECT_FALSE (partialVideosIn (videos).isEmpty()) << "the killed export left no partial video to clean up";
    }

    {
        qve2e::Step step (s, "3 the next start removes the partial video and the mixdown", 180000);
        // The encoder is no child of the killed program's group: it finishes its partial file
        // when its input ends. Wait for that, so nothing writes into the folder afterwards.
        EXPECT_TRUE (s.waitFor ([&] { return ! anyProcessNames (videos.getFullPathName() + "/.Quorvane_Export.mp4.qvtmp-"); },
                                hangMs));

        const auto [again, window] = s.startProgramWindow ("program-again");
        ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (again);
        EXPECT_TRUE (partialVideosIn (videos).isEmpty()) << partialVideosIn (videos)[0].getFileName();
        EXPECT_FALSE (mixdown.exists());
        EXPECT_TRUE (videoIsTheOldOne());
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (again, hangMs), 0) << s.programLog (again);
    }
}
