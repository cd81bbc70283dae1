// Replacing files through a hidden temporary: the names of the temporaries, which of them are
// leftovers of ended writers (and which belong to running ones), and the write itself with
// what surrounds the file: links, permissions, read-only files.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/platform/FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kst::FileReplacement::findTarget;
using kst::FileReplacement::isLeftover;

namespace
{
    /** A temporary's name as the writer of that process id and origin tag makes it. */
    juce::String temporaryName (const juce::String& target, const juce::String& pid, const juce::String& origin,
                                const juce::String& extension = ".tmp")
    {
        // For example, target "show.qvproj", pid "12" and origin "0123abcd" give
        // ".show.qvproj.qvtmp-12@0123abcd-0123abcd.tmp"; an empty origin drops the "@" as well.
        // The last eight digits are fixed, so equal arguments give the same path.
        return "." + target + ".qvtmp-" + pid + (origin.isEmpty() ? "" : "@" + origin) + "-0123abcd" + extension;
    }

    // A function rather than a constant, so the tag is asked for when a test runs and not while
    // the program's static objects are being set up.
    const auto ourOrigin = [] { return kst::FileReplacement::getOriginTag(); };

    /** An origin tag that is not this machine's and pid namespace's. */
    juce::String otherOrigin() { return ourOrigin() == "00000000" ? "00000001" : "00000000"; }

    // Follows links, since it calls stat and not lstat: for a link it gives the mode and group of
    // the file at the end. The return type is written "struct stat" because the function of the
    // same name hides the type.
    struct stat statOf (const juce::File& file)
    {
        // Zeroed first, so a path that does not exist reads as mode 0 and group 0.
        struct stat st {};
        ::stat (file.getFullPathName().toRawUTF8(), &st);
        return st;
    }

    // Drops the file type bits and keeps the permissions together with the set-id and sticky bits:
    // 0100644 becomes 0644, and a stray set-id bit would fail a comparison.
    int modeOf (const juce::File& file) { return (int) (statOf (file).st_mode & 07777); }

    // The text is stored as given, without a look at what it names, which is how the tests make
    // relative, dangling and looping links. A relative text counts from the link's own folder, not
    // from the working directory.
    bool makeLink (const juce::File& link, const juce::String& pointsTo)
    {
        return ::symlink (pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    }

    // Empty for anything that is not a link, so a plain file compares as "" both before and after
    // a write.
    juce::String linkText (const juce::File& link)
    {
        char buffer[4096] = {};
        // readlink adds no closing zero. The buffer starts zeroed and its last byte is held back,
        // so the text ends properly at any length.
        const auto length = ::readlink (link.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
        return length > 0 ? juce::String (buffer) : juce::String();
    }

    juce::Result writeText (const juce::File& file, const juce::String& text)
    {
        // The callback holds the text by reference, so it is good only until this call returns.
        // The result is passed on untouched for the tests that read its message.
        return kst::FileReplacement::write (file, [&text] (juce::OutputStream& out) { out << text; });
    }

    /** Every temporary of the program under `folder`, in any sub-folder. */
    juce::StringArray temporariesUnder (const juce::File& folder)
    {
        juce::StringArray names;
        // The search has no flag to ignore hidden files and the pattern starts with a wildcard;
        // both are needed to find names that begin with a dot. Without them an emptiness check
        // would pass on nothing.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.qvtmp-*"))
            names.add (f.getFileName());
        return names;
    }

    /** The folder's path with every link in it resolved, as the messages name files. */
    juce::File canonical (const juce::File& folder)
    {
        char resolved[PATH_MAX];
        // realpath gives null when the path cannot be resolved, and the folder is then used as it
        // was. If the scratch folder is itself reached through a link, the expected paths would
        // otherwise differ from the resolved ones in the messages.
        return ::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (resolved) : folder;
    }

    /** A group other than the process's own, for a file's group to be kept. */
    gid_t someOtherGroup()
    {
        // Which of these groups exist depends on the system, so the first one that is known and
        // differs from the effective group is taken.
        for (const auto* name : { "audio", "video", "users", "nogroup" })
            if (const auto* group = ::getgrnam (name); group != nullptr && group->gr_gid != ::getegid())
                return group->gr_gid;
        // With none of them usable the caller gets the process's own group, and a file given that
        // group still has to keep it.
        return ::getegid();
    }
}

TEST (FileReplacement, TemporariesAreHiddenSiblingsNamedAfterTheirTargetAndWriter)
{
    qvtest::ScratchFolder dir;
    const auto target = dir / "Night Drive.qvproj";

    // The shape matters beyond looks: the rows further down show that findTarget turns away a tag
    // of seven digits or with capital letters, so a tag of another shape would make the
    // temporaries unrecognisable.
    EXPECT_TRUE (ourOrigin().containsOnly ("0123456789abcdef") && ourOrigin().length() == 8) << ourOrigin();

    kst::FileReplacement::Temporary temporary;
    ASSERT_TRUE (temporary.make (target).wasOk());
    // A copy of the path, so it can still be checked after the object has discarded its file.
    const auto file = temporary.getFile();
    // A rename works only within one file system, and a sibling of the target shares the target's.
    EXPECT_EQ (file.getParentDirectory(), dir.get());
    EXPECT_TRUE (file.getFileName().startsWith (".Night Drive.qvproj.qvtmp-" + juce::String ((int) ::getpid()) + "@"
                                                + ourOrigin() + "-"))
        << file.getFileName();
    EXPECT_TRUE (file.hasFileExtension (".tmp"));
    EXPECT_TRUE (file.existsAsFile()) << "made at once, so no other writer takes the name";
    EXPECT_EQ (modeOf (file), 0600) << "only its owner reads it while it is written";
    // The way back from the name to the target has to survive the space and the dot inside "Night
    // Drive.qvproj".
    EXPECT_EQ (findTarget (file), target);
    // The process id in the name is not enough for this answer: a file with the same id and tag
    // that this process did not make counts as a leftover in the next test.
    EXPECT_FALSE (isLeftover (file)) << "this process is using it";

    // A second temporary for the same target while the first is still held: the two must not
    // collide, and discarding this one must leave the other alone.
    kst::FileReplacement::Temporary video;
    ASSERT_TRUE (video.make (target, ".mp4").wasOk());
    EXPECT_NE (video.getFile(), file);
    EXPECT_TRUE (video.getFile().hasFileExtension (".mp4"));
    video.discard();
    EXPECT_FALSE (video.getFile().exists());

    // A very long target name is shortened, so the temporary's name still fits in 255 bytes.
    kst::FileReplacement::Temporary longOne;
    // The target's name is 254 bytes long. The leading dot, ".qvtmp-", "@" with the tag, "-" with
    // eight digits and ".mp4" add 30 more, and the process id comes on top, so the unshortened
    // name would have at least 285.
    EXPECT_TRUE (longOne.make (dir / (juce::String::repeatedString ("x", 250) + ".mp4"), ".mp4").wasOk());
    EXPECT_LE (longOne.getFile().getFileName().getNumBytesAsUTF8(), 255u);

    // Names of earlier versions (no origin tag) are still temporaries of the program; only
    // names of these exact shapes are.
    EXPECT_EQ (findTarget (dir / ".Night.qvproj.qvtmp-12-0123abcd.tmp"), dir / "Night.qvproj");
    // Each name breaks one rule, in this order: no temporary at all, seven digits at the end, no
    // leading dot, no process id, capital digits at the end, no target name, a tag of seven
    // digits, a tag in capitals, a tag without a process id. The answer for all of them is an
    // empty File.
    for (const auto* name : { "Night Drive.qvproj", ".Night.qvproj.qvtmp-12-0123abc.tmp", "Night.qvproj.qvtmp-12-0123abcd.tmp",
                              ".Night.qvproj.qvtmp--0123abcd.tmp", ".Night.qvproj.qvtmp-12-0123ABCD.tmp", ".qvtmp-12-0123abcd.tmp",
                              ".Night.qvproj.qvtmp-12@0123abc-0123abcd.tmp", ".Night.qvproj.qvtmp-12@0123ABCD-0123abcd.tmp",
                              ".Night.qvproj.qvtmp-@0123abcd-0123abcd.tmp" })
        EXPECT_EQ (findTarget (dir / name), juce::File()) << name;

    // Declared outside the block so that the path outlives the object whose destructor is being
    // tested.
    juce::File scopedFile;
    {
        kst::FileReplacement::Temporary scoped;
        ASSERT_TRUE (scoped.make (target).wasOk());
        scopedFile = scoped.getFile();
        // Without this the absence checked after the block would prove nothing.
        ASSERT_TRUE (scopedFile.existsAsFile());
    }
    EXPECT_FALSE (scopedFile.exists()) << "an object that goes takes its temporary with it";
    temporary.discard();
    EXPECT_FALSE (file.exists());
    longOne.discard();
    // The target is not there either: making a temporary creates nothing under the target's own
    // name.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (FileReplacement, LeftoversAreTheTemporariesOfWritersThatEndedOrLongStopped)
{
    qvtest::ScratchFolder dir;

    // A process that has ended but was not collected yet (a zombie) has ended all the same:
    // waited for without collecting it, it stays one.
    const auto zombie = ::fork();
    // A failed fork gives -1, which must not go on to the calls below as a process id.
    ASSERT_GE (zombie, 0);
    // The child leaves through _exit, so it runs none of the exit handlers and destructors it
    // inherited from the test program.
    if (zombie == 0)
        ::_exit (0);
    siginfo_t ended {};
    // Blocks until the child has really exited; otherwise its row could be judged while it still
    // runs. As it stays uncollected until the waitpid after the loop, its id cannot pass to
    // another process meanwhile.
    ASSERT_EQ (::waitid (P_PID, (id_t) zombie, &ended, WEXITED | WNOWAIT), 0);

    // Twice the limit, so the age is clearly past it and rounding of file times cannot tip a row.
    const auto twoDays = 2 * kst::FileReplacement::leftoverAgeMs;
    struct Row { const char* what; juce::String pid, origin; juce::int64 ageMs; bool leftover; };
    // Id 999999999 is beyond what Linux hands out, and 1 is the first process, which is there as
    // long as the system or its pid namespace is. With our own tag a dead id decides at once and
    // age overrules a live one; with another tag or none the id says nothing and only age counts.
    const Row rows[] = {
        { "a process here that is gone", "999999999", ourOrigin(), 0, true },
        { "an ended process not yet collected", juce::String ((int) zombie), ourOrigin(), 0, true },
        { "a running process", "1", ourOrigin(), 0, false },
        { "a running process, untouched for two days (its id reused)", "1", ourOrigin(), twoDays, true },
        { "this process's id, but not one this process made (an earlier process had the id)",
          juce::String ((int) ::getpid()), ourOrigin(), 0, true },
        { "another machine or pid namespace, whose id is no process here", "999999999", otherOrigin(), 0, false },
        { "another machine or pid namespace, untouched for two days", "999999999", otherOrigin(), twoDays, true },
        { "an earlier version's name (no origin), its id no process here", "999999999", {}, 0, false },
        { "an earlier version's name, untouched for two days", "1", {}, twoDays, true },
    };
    // Each row runs alone in the folder: its file is made, judged by isLeftover, offered to
    // removeLeftovers and then cleared away.
    for (const auto& row : rows)
    {
        const auto file = dir / temporaryName ("show.qvproj", row.pid, row.origin);
        ASSERT_TRUE (file.replaceWithText ("half a project"));
        if (row.ageMs > 0)
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (row.ageMs));
        // Asked before the clean-up, which takes the leftover rows' files away. Both calls must
        // agree on every row.
        EXPECT_EQ (isLeftover (file), row.leftover) << row.what;

        const auto removed = kst::FileReplacement::removeLeftovers (dir.get());
        EXPECT_EQ (file.exists(), ! row.leftover) << row.what;
        EXPECT_EQ (removed, row.leftover ? juce::Array<juce::File> { file } : juce::Array<juce::File>()) << row.what;
        // Does nothing for the rows already removed. The others must go by hand, because some rows
        // share a name and one writer's temporaries are judged together.
        file.deleteFile();
    }
    ::waitpid (zombie, nullptr, 0);

    // This process's own temporary stays, however long nobody has touched it, and whichever
    // path the clean-up reaches its folder by.
    kst::FileReplacement::Temporary live;
    ASSERT_TRUE (live.make (dir / "show.qvproj").wasOk());
    // Six times the age limit, so only the knowledge that this process holds the file can save it.
    live.getFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (3 * twoDays));
    qvtest::ScratchFolder elsewhere;
    // Through the alias the live file has a different path text from the one it was made under, so
    // comparing paths as plain text would take it for a stranger's.
    ASSERT_TRUE (makeLink (elsewhere / "alias", dir.get().getFullPathName()));
    EXPECT_TRUE (kst::FileReplacement::removeLeftovers (dir.get()).isEmpty());
    EXPECT_TRUE (kst::FileReplacement::removeLeftovers (elsewhere / "alias").isEmpty());
    EXPECT_TRUE (live.getFile().existsAsFile());
}

TEST (FileReplacement, AWritersTemporariesForOneTargetAreJudgedByTheNewestOfThem)
{
    // An export elsewhere wrote its mixdown two days ago and has been growing its video since:
    // both stay. Once the video has not changed for a day either, both go.
    qvtest::ScratchFolder dir;
    const auto mixdown = dir / temporaryName ("long.mp4", "999999999", otherOrigin(), ".wav");
    // Same writer and target as the mixdown, but other digits at the end, as two real temporaries
    // would have. The replacement cannot hit the origin tag, which is "00000000" or "00000001".
    const auto video = dir / temporaryName ("long.mp4", "999999999", otherOrigin(), ".mp4").replace ("0123abcd", "89abcdef");
    // Differs from the mixdown only in the process id, which shows that the grouping is by writer
    // and not by target alone.
    const auto otherWritersOld = dir / temporaryName ("long.mp4", "999999998", otherOrigin(), ".wav");
    for (const auto& f : { mixdown, video, otherWritersOld })
        ASSERT_TRUE (f.replaceWithText ("x"));
    const auto daysAgo = [] (int days) { return juce::Time::getCurrentTime() - juce::RelativeTime::days (days); };
    // The video keeps the time it was written at, a moment ago, and so is the newest of its
    // writer's files.
    mixdown.setLastModificationTime (daysAgo (2));
    otherWritersOld.setLastModificationTime (daysAgo (2));

    // Two days old by itself, yet kept because of the video beside it.
    EXPECT_FALSE (isLeftover (mixdown));
    EXPECT_EQ (kst::FileReplacement::removeLeftovers (dir.get()), juce::Array<juce::File> { otherWritersOld });
    EXPECT_TRUE (mixdown.existsAsFile());
    EXPECT_TRUE (video.existsAsFile());

    // Now the newest file of this writer is two days old too, so nothing protects the pair any
    // longer.
    video.setLastModificationTime (daysAgo (2));
    EXPECT_EQ (kst::FileReplacement::removeLeftovers (dir.get()).size(), 2);
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (FileReplacement, AWriteReplacesTheTargetWholeOrLeavesItAsItWas)
{
    qvtest::ScratchFolder dir;
    const auto target = dir / "library.xml";
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Our own tag with a dead process id makes this a leftover at once, however new the file is.
    const auto leftover = dir / temporaryName ("library.xml", "999999999", ourOrigin());
    ASSERT_TRUE (leftover.replaceWithText ("half"));

    EXPECT_TRUE (writeText (target, "new").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (leftover.exists()) << "the write removes the folder's leftovers";
    // The one entry is the target, so the write's own temporary has gone along with the planted
    // leftover.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder under the target's name, or a folder that is not there, fails and changes nothing.
    const auto folder = dir / "folder.xml";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto intoFolder = writeText (folder, "x");
    EXPECT_TRUE (intoFolder.failed());
    EXPECT_TRUE (intoFolder.getErrorMessage().endsWith ("is a folder")) << intoFolder.getErrorMessage();
    EXPECT_TRUE (folder.isDirectory());
    // The write does not create missing parent folders.
    EXPECT_TRUE (writeText (dir / "missing/x.xml", "x").failed());
    // The two entries are library.xml and folder.xml: neither failed write left a temporary or a
    // new folder behind.
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST (FileReplacement, AWriteGoesThroughLinksAndKeepsTheFilesPermissions)
{
    // The mask can be read only by setting it, so a value is put in for a moment and the old one
    // restored on the next line.
    const auto mask = ::umask (022);
    ::umask (mask);
    // What a file without permissions to keep should get: 0644 under a mask of 022, 0600 under
    // 077.
    const int defaultMode = 0644 & ~(int) mask;
    const auto group = someOtherGroup();

    struct Row
    {
        const char* what;
        // A std::function and not a plain function pointer, because one of the rows captures the
        // group.
        std::function<juce::File (const juce::File& dir)> prepare; // returns the path written
        const char* writtenFile;   // relative to the folder; nullptr when the write is refused
        int mode;                  // of the written file
        // False means only that the row does not check the group.
        bool keepsGroup;
        juce::StringArray reasonNames; // files the refusal's reason names, relative to the folder
    };
    const Row rows[] = {
        { "a link to a file",
          [] (const juce::File& d) { (d.getChildFile ("real")).createDirectory(); (d.getChildFile ("real/proj.qvproj")).replaceWithText ("old");
                                     makeLink (d.getChildFile ("link.qvproj"), "real/proj.qvproj"); return d.getChildFile ("link.qvproj"); },
          "real/proj.qvproj", defaultMode, false, {} },
        { "a chain of links, one going up with '..'",
          [] (const juce::File& d) { (d.getChildFile ("real")).createDirectory(); (d.getChildFile ("sub")).createDirectory();
                                     (d.getChildFile ("real/proj.qvproj")).replaceWithText ("old");
                                     // The ".." counts from "sub", where this link lies. The chain
                                     // runs from first.qvproj to sub/second to
                                     // sub/../real/proj.qvproj; resolved from the first link's
                                     // folder instead, it would lead out of the scratch folder.
                                     makeLink (d.getChildFile ("sub/second"), "../real/proj.qvproj");
                                     makeLink (d.getChildFile ("first.qvproj"), "sub/second"); return d.getChildFile ("first.qvproj"); },
          "real/proj.qvproj", defaultMode, false, {} },
        { "a link whose file is not there yet, in a folder that is",
          [] (const juce::File& d) { (d.getChildFile ("real")).createDirectory(); makeLink (d.getChildFile ("link.qvproj"), (d.getChildFile ("real/new.qvproj")).getFullPathName());
                                     return d.getChildFile ("link.qvproj"); },
          "real/new.qvproj", defaultMode, false, {} },
        { "a link into a folder that is not there",
          [] (const juce::File& d) { makeLink (d.getChildFile ("link.qvproj"), "gone/proj.qvproj"); return d.getChildFile ("link.qvproj"); },
          nullptr, 0, false, { "link.qvproj", "gone/proj.qvproj" } },
        { "a loop of links",
          [] (const juce::File& d) { makeLink (d.getChildFile ("a.qvproj"), "b.qvproj"); makeLink (d.getChildFile ("b.qvproj"), "a.qvproj"); return d.getChildFile ("a.qvproj"); },
          nullptr, 0, false, { "a.qvproj" } },
        { "a link to a folder",
          [] (const juce::File& d) { (d.getChildFile ("real")).createDirectory(); makeLink (d.getChildFile ("link.qvproj"), "real"); return d.getChildFile ("link.qvproj"); },
          nullptr, 0, false, { "real" } },
        { "a file of mode 600",
          [] (const juce::File& d) { (d.getChildFile ("p.qvproj")).replaceWithText ("old"); ::chmod ((d.getChildFile ("p.qvproj")).getFullPathName().toRawUTF8(), 0600);
                                     return d.getChildFile ("p.qvproj"); },
          "p.qvproj", 0600, true, {} },
        { "a file of mode 640 in another group, through a link",
          [group] (const juce::File& d) { (d.getChildFile ("p.qvproj")).replaceWithText ("old");
                                          ::chown ((d.getChildFile ("p.qvproj")).getFullPathName().toRawUTF8(), (uid_t) -1, group);
                                          ::chmod ((d.getChildFile ("p.qvproj")).getFullPathName().toRawUTF8(), 0640);
                                          makeLink (d.getChildFile ("link.qvproj"), "p.qvproj"); return d.getChildFile ("link.qvproj"); },
          "p.qvproj", 0640, true, {} },
        { "a new file", [] (const juce::File& d) { return d.getChildFile ("new.qvproj"); }, "new.qvproj", defaultMode, false, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new folder for each row, since several rows use the same names for different things.
        qvtest::ScratchFolder scratch;
        const auto dir = canonical (scratch.get());
        const auto path = row.prepare (dir);
        const auto linkBefore = linkText (path);
        // Read through the link and after the row's setup, so it is the group the file really has,
        // even where the system did not allow the change of group.
        const auto groupBefore = statOf (path).st_gid;

        const auto result = writeText (path, "new");
        EXPECT_EQ (result.wasOk(), row.writtenFile != nullptr) << result.getErrorMessage();
        // Renaming a temporary onto the link itself would leave a plain file there, whose link
        // text is empty.
        EXPECT_EQ (linkText (path), linkBefore) << "a link stays the link it was";
        EXPECT_TRUE (temporariesUnder (dir).isEmpty()) << temporariesUnder (dir).joinIntoString (", ");

        if (row.writtenFile != nullptr)
        {
            const auto written = dir.getChildFile (row.writtenFile);
            EXPECT_EQ (written.loadFileAsString(), "new");
            // Reading by the path that was written shows that the link still leads to the new
            // contents.
            EXPECT_EQ (path.loadFileAsString(), "new");
            EXPECT_EQ (modeOf (written), row.mode);
            if (row.keepsGroup)
                EXPECT_EQ (statOf (written).st_gid, groupBefore) << "the group stays where it may be set";
        }
        // Refusals must name the files by their full, resolved paths, both the link and the place
        // it points to where the row lists both.
        for (const auto& name : row.reasonNames)
            EXPECT_TRUE (result.getErrorMessage().contains (dir.getChildFile (name).getFullPathName())) << result.getErrorMessage();
    }
}

TEST (FileReplacement, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    // Root may write any file, so the refusal is checked as a user whom permissions bind: the
    // write runs in a child that has become "nobody", in a folder everyone may write.
    qvtest::ScratchFolder scratch;
    const auto dir = canonical (scratch.get());
    ::chmod (dir.getFullPathName().toRawUTF8(), 0777);
    const auto mine = dir.getChildFile ("mine.qvproj");     // the writer's own, mode 444
    const auto others = dir.getChildFile ("others.qvproj"); // root's, mode 644 (the writer's, 444, without root)
    const auto writable = dir.getChildFile ("open.qvproj"); // the writer's own, mode 644
    const auto link = dir.getChildFile ("link.qvproj");     // a link to the read-only one
    for (const auto& f : { mine, others, writable })
        ASSERT_TRUE (f.replaceWithText ("old"));
    ASSERT_TRUE (makeLink (link, "mine.qvproj"));

    const uid_t nobody = 65534;
    if (::getuid() == 0)
    {
        ::chown (mine.getFullPathName().toRawUTF8(), nobody, nobody);
        ::chown (writable.getFullPathName().toRawUTF8(), nobody, nobody);
    }
    ::chmod (mine.getFullPathName().toRawUTF8(), 0444);
    ::chmod (others.getFullPathName().toRawUTF8(), ::getuid() == 0 ? 0644 : 0444);
    ::chmod (writable.getFullPathName().toRawUTF8(), 0644);

    // The child reports by plain text through a pipe, since a failed expectation recorded in a
    // forked process would not reach the parent's results.
    int report[2];
    ASSERT_EQ (::pipe (report), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (report[0]);
        juce::String text;
        // The order counts: groups go first and the user last, because a process that has given up
        // root may no longer change its groups. Kept extra groups could still grant access.
        if (::getuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0))
            text = "skip";
        else
            for (const auto& f : { mine, others, link, writable })
            {
                // The parent checks the lines by position, so this order is fixed. The writable
                // file shows that the child can replace files in this folder at all, so the
                // refusals come from the files themselves.
                const auto result = writeText (f, "new");
                text << f.getFileName() << ": " << (result.wasOk() ? juce::String ("ok") : result.getErrorMessage()) << "\n";
            }
        if (::write (report[1], text.toRawUTF8(), text.getNumBytesAsUTF8()) < 0)
            ::_exit (1);
        ::_exit (0);
    }
    ::close (report[1]);
    juce::MemoryOutputStream got;
    char buffer[1024];
    // Ends when read gives 0, which happens only once every write end is closed; that is why the
    // parent closes its own first. An interrupted read is simply tried again.
    for (ssize_t n; (n = ::read (report[0], buffer, sizeof (buffer))) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0)
            got.write (buffer, (size_t) n);
    ::close (report[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    // The trim takes off the last newline, which would otherwise add an empty fifth line.
    const auto lines = juce::StringArray::fromLines (got.toString().trim());
    if (lines[0] == "skip")
        GTEST_SKIP() << "this process cannot become the user nobody to be bound by permissions";

    ASSERT_EQ (lines.size(), 4) << got.toString();
    EXPECT_EQ (lines[0], "mine.qvproj: " + mine.getFullPathName() + " is read-only; it was not changed");
    EXPECT_EQ (lines[1], "others.qvproj: " + others.getFullPathName() + " is read-only; it was not changed");
    // The file that is read-only comes first and the link that led to it second, so the user
    // learns which file to change.
    EXPECT_EQ (lines[2], "link.qvproj: " + mine.getFullPathName() + " (where the link " + link.getFullPathName()
                             + " points) is read-only; it was not changed");
    EXPECT_EQ (lines[3], "open.qvproj: ok");
    for (const auto& f : { mine, others })
        EXPECT_EQ (f.loadFileAsString(), "old");
    EXPECT_EQ (writable.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (mine), 0444);
    EXPECT_EQ (linkText (link), "mine.qvproj");
    EXPECT_TRUE (temporariesUnder (dir).isEmpty());
}
