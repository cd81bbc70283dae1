// The delivery dialog of the real program replacing a video that is already there: the question
// before it is replaced, a program killed (SIGKILL) in the middle of the export, the next start
// cleaning up after it, and an export onto a link that keeps what surrounds the video.
#include <gtest/gtest.h>

#include "E2ESession.h"
#include "EditorLayout.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace L = qve2e::layout;
using qve2e::hangMs;

/** The program's temporaries for an output in a folder (hidden, named after the output): the
    partial video (".mp4") or the mixdown (".wav"). */
juce::Array<juce::File> temporariesFor (const juce::File& output, const juce::String& extension)
{
    // The name is part of the pattern: for "Quorvane_Export.mp4" and ".mp4" it is
    // ".Quorvane_Export.mp4.qvtmp-*.mp4". The leading dot and the tag keep the finished video
    // itself out of the result, and subfolders are not searched.
    return output.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                       "." + output.getFileName() + ".qvtmp-*" + extension);
}
// Bound to the file name the dialog proposes, so it finds nothing for an export under another name
// such as "mine.mp4".
juce::Array<juce::File> partialVideosIn (const juce::File& folder)
{
    return temporariesFor (folder.getChildFile ("Quorvane_Export.mp4"), ".mp4");
}
/** True while a process runs whose command line holds `text` (read from /proc). */
bool anyProcessNames (const juce::String& text)
{
    // Each running process has a folder in /proc named by its number.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Names that are not numbers, such as "self" or "sys", give 0 here and are passed over.
        if (entry.getFileName().getIntValue() <= 0)
            continue;
        // The arguments are separated by zero bytes there.
        juce::MemoryBlock commandLine;
        // A process can end between the listing and this read; it then counts as not running
        // instead of failing the search.
        if (! entry.getChildFile ("cmdline").loadFileAsData (commandLine))
            continue;
        // A zero byte ends a string, so without this only the program's name, the first argument,
        // would be searched and a path among the later ones missed.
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
    ASSERT_TRUE (videos.createDirectory().wasOk());
    // 256 KiB of noise from a fixed seed: the same bytes on every run, and content that an export
    // would not produce by chance.
    juce::MemoryBlock oldVideo (256 * 1024);
    juce::Random random (30);
    for (size_t i = 0; i < oldVideo.getSize(); ++i)
        oldVideo[i] = (char) random.nextInt (256);
    ASSERT_TRUE (video.replaceWithData (oldVideo.getData(), oldVideo.getSize()));
    // A missing or unreadable file counts as changed too, so this one check covers deletion,
    // truncation and overwriting.
    const auto videoIsTheOldOne = [&]
    {
        juce::MemoryBlock now;
        return video.loadFileAsData (now) && now == oldVideo;
    };

    // Kept outside the steps because the second one still needs it to read the log and to kill the
    // program.
    int program = -1;
    {
        qve2e::Step step (s, "1 the dialog asks before Start replaces the video the path names", 180000);
        const auto started = s.startProgramWindow ("program");
        program = started.program;
        const auto window = started.window;
        ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);
        // Screenshots cover the whole screen while the layout's points count from the window's
        // corner, so this offset is added when a pixel is read; clicks take the window's own
        // coordinates.
        const auto client = s.windowGeometry (window).getPosition();
        ASSERT_TRUE (s.key ("Escape"));
        ASSERT_TRUE (s.click (window, L::deliverTab.x, L::deliverTab.y));
        juce::Image shot;
        // Start is clicked only once the dialog's header colour shows; an earlier click would land
        // on the editor beneath.
        ASSERT_TRUE (s.waitForScreen ("dialog", [&] (const juce::Image& i)
                                      { return qve2e::near (qve2e::pixelAt (i, client.x + L::dialogHeaderBand.x, client.y + L::dialogHeaderBand.y),
                                                            juce::Colour (0xff222226)); },
                                      hangMs, shot)) << "the delivery dialog did not open";
        ASSERT_TRUE (s.click (window, L::dialogStartButton.x, L::dialogStartButton.y));

        const auto question = s.activateWindowNamed ("^Replace file\\?$", hangMs);
        ASSERT_TRUE (question.isNotEmpty()) << "no question before replacing " << video.getFullPathName();
        s.screenshot ("replace-question");
        // Checked while the question is still open, before the answer permits any change.
        EXPECT_TRUE (videoIsTheOldOne()) << "the question came after the video was touched";
        ASSERT_TRUE (s.key ("Return")); // "Replace"
    }

    {
        qve2e::Step step (s, "2 killed (SIGKILL) while it encodes: the old video stays byte for byte", 180000);
        // Bytes in the partial video and a mixdown beside it mean the kill falls in the middle of
        // encoding, with both kinds of temporary on disk for the next start to remove. The
        // emptiness test comes first, as the size is read from the first element.
        const bool encoding = s.waitFor ([&]
        {
            const auto partial = partialVideosIn (videos);
            return ! partial.isEmpty() && partial[0].getSize() > 0 && ! temporariesFor (video, ".wav").isEmpty();
        }, 180000);
        ASSERT_TRUE (encoding) << "the export did not start encoding; log:\n" << s.programLog (program);
        s.screenshot ("exporting");
        EXPECT_TRUE (videoIsTheOldOne()) << "the export wrote into the old video";

        s.killProgram (program);
        // Held for a second rather than checked once, since a process the program started could
        // outlive it briefly and still touch the video.
        EXPECT_TRUE (s.holdsFor (videoIsTheOldOne, 1000)) << "the killed export left " << video.getSize() << " bytes under the name";
        // Without a leftover here, the clean-up checks of the next step would pass with nothing
        // cleaned.
        EXPECT_FALSE (partialVideosIn (videos).isEmpty()) << "the killed export left no partial video to clean up";
    }

    {
        qve2e::Step step (s, "3 the next start removes the partial video and the mixdown", 180000);
        // The encoder, which leads a process group of its own, ends with the killed program.
        EXPECT_TRUE (s.waitFor ([&] { return ! anyProcessNames (videos.getFullPathName() + "/.Quorvane_Export.mp4.qvtmp-"); },
                                hangMs));

        const auto [again, window] = s.startProgramWindow ("program-again");
        ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (again);
        // Looked at without waiting: the clean-up has to be over by the time the main window is
        // up.
        EXPECT_TRUE (partialVideosIn (videos).isEmpty()) << partialVideosIn (videos)[0].getFileName();
        EXPECT_TRUE (temporariesFor (video, ".wav").isEmpty());
        EXPECT_TRUE (videoIsTheOldOne());
        // Hidden files are counted as well, so a temporary under any other name would make this 2.
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (again, hangMs), 0) << s.programLog (again);
    }
}

TEST (Delivery, AnExportOntoALinkWritesTheLinkedVideoWithItsModeAndLeavesTheUsersFilesAlone)
{
    // A video kept in a synced folder, linked from ~/Videos as "mine.mp4", with mode 640, and a
    // file of the user's beside the link under the name earlier versions gave the mixdown: an
    // export onto the link writes the linked video, which keeps its mode, the link stays a link
    // and the user's file is never touched.
    qve2e::E2ESession s ("delivery_link_mode_mixdown");
    QVE2E_START_DISPLAY_OR_SKIP (s);

    const auto videos = s.home.getChildFile ("Videos");
    const auto synced = s.home.getChildFile ("Synced");
    ASSERT_TRUE (videos.createDirectory().wasOk());
    ASSERT_TRUE (synced.createDirectory().wasOk());
    const auto original = synced.getChildFile ("orig.mp4");
    // This text is also the marker by which the end of the export is recognised below.
    ASSERT_TRUE (original.replaceWithText ("yesterday's video"));
    // 0640 differs from the 0644 a newly created file usually gets, so a replacement that ignored
    // the old mode would show.
    ASSERT_EQ (::chmod (original.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = videos.getChildFile ("mine.mp4");
    // The target is relative and resolves from the link's own folder, Videos. Its exact text is
    // compared at the end, so a link rewritten with an absolute path would be noticed.
    ASSERT_EQ (::symlink ("../Synced/orig.mp4", link.getFullPathName().toRawUTF8()), 0);
    const auto usersFile = videos.getChildFile ("mine_temp_mixdown.wav");
    ASSERT_TRUE (usersFile.replaceWithText ("the user's own recording"));
    // Catches a rewrite with identical content, which comparing the text alone would miss.
    const auto usersFileTime = usersFile.getLastModificationTime();

    const auto [program, window] = s.startProgramWindow ("program");
    ASSERT_TRUE (window.isNotEmpty()) << "the main window did not appear or take the focus; log:\n" << s.programLog (program);
    // The window's name is copied into `w` because C++17 does not let a lambda capture a
    // structured binding directly.
    const auto click = [&, w = window] (juce::Point<int> p) { return s.click (w, p.x, p.y); };

    {
        qve2e::Step step (s, "1 deliver 1080p at 30 fps onto the link, replacing the video it points to", 180000);
        ASSERT_TRUE (s.key ("Escape"));
        ASSERT_TRUE (click (L::deliverTab));
        ASSERT_TRUE (click (L::dialogResolutionBox.getCentre()) && s.chooseInMenu ({ "Up", "Return" }))
            << "the delivery dialog or its resolution box did not open";
        ASSERT_TRUE (click (L::dialogFrameRateBox.getCentre()) && s.chooseInMenu ({ "Up", "Return" }))
            << "the frame-rate box did not open";
        ASSERT_TRUE (click (L::dialogPathBox.getCentre()));
        // Selects the proposed path so that the typed one replaces it instead of being inserted
        // into it.
        ASSERT_TRUE (s.key ("ctrl+a"));
        ASSERT_TRUE (s.type (link.getFullPathName()));
        s.screenshot ("deliver-onto-link");
        ASSERT_TRUE (click (L::dialogStartButton));

        ASSERT_TRUE (s.activateWindowNamed ("^Replace file\\?$", hangMs).isNotEmpty()) << "no question before replacing the video";
        ASSERT_TRUE (s.key ("Return")); // "Replace"
    }

    {
        qve2e::Step step (s, "2 the export runs beside the linked video and ends with it replaced", 900000);
        // Matches temporaries of any output name, as they could be named after the link or after
        // the video it points to.
        const auto temporariesIn = [] (const juce::File& folder)
        {
            return folder.findChildFiles (juce::File::findFiles, false, ".*.qvtmp-*");
        };
        const auto encoding = [&] { return temporariesIn (synced).size() + temporariesIn (videos).size() > 0; };
        ASSERT_TRUE (s.waitFor (encoding, hangMs)) << "the export did not start; log:\n" << s.programLog (program);
        EXPECT_EQ (temporariesIn (synced).size(), 2) << "the partial video and the mixdown go beside the linked video";
        EXPECT_TRUE (temporariesIn (videos).isEmpty()) << "nothing is written beside the link";
        EXPECT_EQ (usersFile.loadFileAsString(), "the user's own recording");

        // Vanished temporaries alone could also mean a failed export, so the video must have
        // changed too. A link turned into a regular file ends the wait as well: that outcome is
        // then reported by the next step instead of using up the 15 minutes.
        const bool done = s.waitFor ([&]
        {
            return temporariesIn (synced).isEmpty() && temporariesIn (videos).isEmpty()
                && (original.loadFileAsString() != "yesterday's video" || ! link.isSymbolicLink());
        }, 900000);
        s.screenshot ("delivered-onto-link");
        ASSERT_TRUE (done) << "the export did not finish; log:\n" << s.programLog (program);
    }

    {
        qve2e::Step step (s, "3 the link, the mode and the user's file are as they were; the video is whole", 180000);
        // readlink adds no terminating zero; the zeroed buffer and the one byte held back supply
        // it. On a regular file it returns -1, which fails the check.
        char pointsTo[256] = {};
        ASSERT_GT (::readlink (link.getFullPathName().toRawUTF8(), pointsTo, sizeof (pointsTo) - 1), 0)
            << "the link became a regular file";
        EXPECT_STREQ (pointsTo, "../Synced/orig.mp4");

        struct stat st {};
        ASSERT_EQ (::stat (original.getFullPathName().toRawUTF8(), &st), 0);
        // The mask drops the file-type bits: a regular file's 0100640 becomes 0640.
        EXPECT_EQ (st.st_mode & 0777, 0640u) << "the video's permissions were widened";

        EXPECT_EQ (usersFile.loadFileAsString(), "the user's own recording");
        EXPECT_EQ (usersFile.getLastModificationTime(), usersFileTime);
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFiles), 2) << "the link and the user's file, nothing else";
        EXPECT_EQ (synced.getNumberOfChildFiles (juce::File::findFiles), 1);

        // Prints one bare line per stream, such as "video,1920,1080". Going through the link also
        // shows that it still leads to a readable video.
        const auto probe = s.run ({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height",
                                    "-of", "csv=p=0", link.getFullPathName() }, hangMs);
        EXPECT_TRUE (probe.status.exitedWith (0)) << probe.errorText;
        EXPECT_TRUE (probe.output.toString().contains ("video,1920,1080")) << probe.output.toString();
        EXPECT_TRUE (probe.output.toString().contains ("audio")) << probe.output.toString();

        ASSERT_TRUE (s.close (window));
        EXPECT_EQ (s.waitForProgramExit (program, hangMs), 0) << s.programLog (program);
    }
}
