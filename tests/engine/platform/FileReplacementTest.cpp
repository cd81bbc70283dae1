// Replacing files through a hidden temporary: the names of the temporaries, which of them are
// leftovers of ended writers (and which belong to running ones), and the write itself.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/platform/FileReplacement.h"

#include <sys/wait.h>
#include <unistd.h>

using kst::FileReplacement::findTarget;
using kst::FileReplacement::isLeftover;

TEST (FileReplacement, TemporariesAreHiddenSiblingsNamedAfterTheirTargetAndWriter)
{
    qvtest::ScratchFolder dir;
    const auto target = dir / "Night Drive.qvproj";

    const auto temporary = kst::FileReplacement::makeTemporaryFor (target);
    EXPECT_EQ (temporary.getParentDirectory(), dir.get());
    EXPECT_TRUE (temporary.getFileName().startsWith (".Night Drive.qvproj.qvtmp-" + juce::String ((int) ::getpid()) + "-"))
        << temporary.getFileName();
    EXPECT_TRUE (temporary.hasFileExtension (".tmp"));
    EXPECT_FALSE (temporary.exists());
    EXPECT_EQ (findTarget (temporary), target);
    EXPECT_NE (kst::FileReplacement::makeTemporaryFor (target), temporary);
    EXPECT_TRUE (kst::FileReplacement::makeTemporaryFor (target, ".mp4").hasFileExtension (".mp4"));

    // A very long target name is shortened, so the temporary's name still fits in 255 bytes.
    const auto longTarget = dir / (juce::String::repeatedString ("x", 250) + ".mp4");
    const auto longTemporary = kst::FileReplacement::makeTemporaryFor (longTarget, ".mp4");
    EXPECT_LE (longTemporary.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE (longTemporary.create().wasOk());

    // Only names of this exact shape are temporaries of the program.
    for (const auto* name : { "Night Drive.qvproj", ".Night.qvproj.qvtmp-12-0123abc.tmp", "Night.qvproj.qvtmp-12-0123abcd.tmp",
                              ".Night.qvproj.qvtmp--0123abcd.tmp", ".Night.qvproj.qvtmp-12-0123ABCD.tmp", ".qvtmp-12-0123abcd.tmp" })
        EXPECT_EQ (findTarget (dir / name), juce::File()) << name;
}

TEST (FileReplacement, LeftoversAreTheTemporariesOfWritersThatEndedOrLongStopped)
{
    qvtest::ScratchFolder dir;

    // A process that has ended but was not collected yet (a zombie) has ended all the same:
    // waited for without collecting it, it stays one.
    const auto zombie = ::fork();
    ASSERT_GE (zombie, 0);
    if (zombie == 0)
        ::_exit (0);
    siginfo_t ended {};
    ASSERT_EQ (::waitid (P_PID, (id_t) zombie, &ended, WEXITED | WNOWAIT), 0);

    struct Row { const char* what; juce::String pid; juce::int64 ageMs; bool leftover; };
    const Row rows[] = {
        { "a process that is gone", "999999999", 0, true },
        { "an ended process not yet collected", juce::String ((int) zombie), 0, true },
        { "a running process", "1", 0, false },
        { "a running process, untouched for two days (its id reused)", "1", 2 * kst::FileReplacement::leftoverAgeMs, true },
        { "this process", juce::String ((int) ::getpid()), 3 * kst::FileReplacement::leftoverAgeMs, false },
    };
    for (const auto& row : rows)
    {
        const auto file = dir / (".show.qvproj.qvtmp-" + row.pid + "-0123abcd.tmp");
        ASSERT_TRUE (file.replaceWithText ("half a project"));
        if (row.ageMs > 0)
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (row.ageMs));
        EXPECT_EQ (isLeftover (file), row.leftover) << row.what;

        const auto report = kst::FileReplacement::removeLeftovers (dir.get());
        EXPECT_EQ (file.exists(), ! row.leftover) << row.what;
        EXPECT_EQ (report.removed.size(), row.leftover ? 1 : 0) << row.what;
        EXPECT_EQ (report.inUseFor, row.leftover ? juce::Array<juce::File>() : juce::Array<juce::File> { dir / "show.qvproj" })
            << row.what;
        file.deleteFile();
    }
    ::waitpid (zombie, nullptr, 0);
}

TEST (FileReplacement, AWriteReplacesTheTargetWholeOrLeavesItAsItWas)
{
    qvtest::ScratchFolder dir;
    const auto target = dir / "library.xml";
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto leftover = dir / ".library.xml.qvtmp-999999999-0123abcd.tmp";
    ASSERT_TRUE (leftover.replaceWithText ("half"));

    EXPECT_TRUE (kst::FileReplacement::write (target, [] (juce::OutputStream& out) { out << "new"; }).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (leftover.exists()) << "the write removes the folder's leftovers";
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder under the target's name, or a folder that is not there, fails and changes nothing.
    const auto folder = dir / "folder.xml";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto intoFolder = kst::FileReplacement::write (folder, [] (juce::OutputStream& out) { out << "x"; });
    EXPECT_TRUE (intoFolder.failed());
    EXPECT_TRUE (intoFolder.getErrorMessage().endsWith ("is a folder")) << intoFolder.getErrorMessage();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (kst::FileReplacement::write (dir / "missing/x.xml", [] (juce::OutputStream& out) { out << "x"; }).failed());
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}
