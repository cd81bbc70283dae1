#include "engine/platform/FileReplacement.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kst
{

namespace
{
    const juce::String marker (".qvtmp-");
    constexpr int randomHexDigits = 8;
    constexpr int originTagHexDigits = 8;

    /** Names are at most 255 bytes here: a very long target name is shortened in the
        temporary's name, so the marker, the process's name and the extension still fit. */
    constexpr size_t maxEmbeddedNameBytes = 150;

    /** As many links as the kernel follows in one path before it calls it a loop. */
    constexpr int maxLinkHops = 40;

    /** While a temporary is written only its owner may read it; it takes its final mode when
        it is moved into place. */
    constexpr mode_t writingMode = 0600;

    juce::String shortenedName (const juce::String& name)
    {
        auto result = name;
        while (result.getNumBytesAsUTF8() > maxEmbeddedNameBytes)
            result = result.dropLastCharacters (1);
        return result;
    }

    bool isLowerHex (const juce::String& text, int length)
    {
        return text.length() == length && text.containsOnly ("0123456789abcdef");
    }

    /** The parts of a temporary's name, when it is one. Names of earlier versions have no
        origin tag: ".<target>.qvtmp-<pid>-<random><extension>". */
    struct TemporaryName
    {
        juce::String targetName;
        int processId = 0;
        juce::String originTag; // empty in the names of earlier versions

        /** The temporaries one process made for one target share this. */
        juce::String writerKey() const { return targetName + "/" + juce::String (processId) + "@" + originTag; }
    };

    bool parseTemporaryName (const juce::String& fileName, TemporaryName& parsed)
    {
        const auto at = fileName.lastIndexOf (marker);
        if (! fileName.startsWithChar ('.') || at <= 1)
            return false;

        const auto rest = fileName.substring (at + marker.length());
        const auto writer = rest.upToFirstOccurrenceOf ("-", false, false);
        const auto afterWriter = rest.fromFirstOccurrenceOf ("-", false, false);
        const auto random = afterWriter.substring (0, randomHexDigits);
        const auto extension = afterWriter.substring (randomHexDigits);

        const auto pid = writer.upToFirstOccurrenceOf ("@", false, false);
        const auto origin = writer.fromFirstOccurrenceOf ("@", false, false);

        if (pid.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789")
            || (writer.containsChar ('@') && ! isLowerHex (origin, originTagHexDigits))
            || ! isLowerHex (random, randomHexDigits)
            || (extension.isNotEmpty() && ! extension.startsWithChar ('.')))
            return false;

        parsed.targetName = fileName.substring (1, at);
        parsed.processId = pid.getIntValue();
        parsed.originTag = origin;
        return parsed.processId > 0;
    }

    /** True while a process of that id exists and has not ended (a zombie has ended: it only
        waits for its parent to collect its exit status). */
    bool isProcessRunning (int processId)
    {
        if (::kill (processId, 0) != 0 && errno != EPERM)
            return false;

        const juce::File stat ("/proc/" + juce::String (processId) + "/stat");
        if (! stat.existsAsFile())
            return true;

        const auto state = stat.loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
        return state != "Z" && state != "X";
    }

    juce::String describeErrno (int error)
    {
        return juce::String (std::strerror (error));
    }

    juce::String readLink (const juce::String& path)
    {
        char buffer[PATH_MAX];
        const auto length = ::readlink (path.toRawUTF8(), buffer, sizeof (buffer));
        return length > 0 ? juce::String::fromUTF8 (buffer, (int) length) : juce::String();
    }

    /** True when this user may not write the file (its permissions say so). Root may write
        anything, so for root nothing is read-only; a read-only disk is no permission and fails
        the write itself, with its own reason. */
    bool isReadOnlyForThisUser (const juce::String& path)
    {
        return ::faccessat (AT_FDCWD, path.toRawUTF8(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    }

    juce::String readOnlyText (const juce::File& file, const juce::File& destination)
    {
        const auto named = destination == file ? file.getFullPathName()
                                                : destination.getFullPathName() + " (where the link " + file.getFullPathName()
                                                      + " points)";
        return named + " is read-only; it was not changed";
    }

    /** Why the existing file `st` describes, at `destination`, may not be replaced: a folder,
        something other than a regular file, or read-only for this user (named with `file`, the
        path the write was asked for, when a link led from it). */
    juce::Result checkReplaceable (const struct stat& st, const juce::File& file, const juce::File& destination)
    {
        const auto path = destination.getFullPathName();
        if (S_ISDIR (st.st_mode))
            return juce::Result::fail (path + " is a folder");
        if (! S_ISREG (st.st_mode))
            return juce::Result::fail (path + " is not a regular file");
        if (isReadOnlyForThisUser (path))
            return juce::Result::fail (readOnlyText (file, destination));
        return juce::Result::ok();
    }

    /** The temporaries this process is using: made and not yet moved into place or deleted. A
        temporary with this process's id that is not here is an earlier process's leftover.
        Kept by name, which holds this process's id and a random part: the same folder may be
        reached by several paths (through a link), and a clean-up must know its own files by
        any of them. */
    struct LiveTemporaries
    {
        std::mutex lock;
        std::set<juce::String> names;

        static LiveTemporaries& get()
        {
            static auto* live = new LiveTemporaries(); // never destroyed: a temporary may outlive static destruction
            return *live;
        }

        void add (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            names.insert (file.getFileName());
        }

        void remove (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            names.erase (file.getFileName());
        }

        bool contains (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return names.count (file.getFileName()) > 0;
        }
    };

    /** 32-bit FNV-1a: a hash that no library update changes, since other versions of this
        program read the tag too. */
    juce::uint32 stableHash (const juce::String& text)
    {
        juce::uint32 hash = 2166136261u;
        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
            hash = (hash ^ (juce::uint8) *p) * 16777619u;
        return hash;
    }

    struct FoundTemporary
    {
        juce::File file;
        TemporaryName name;
    };

    juce::Array<FoundTemporary> findTemporariesIn (const juce::File& folder)
    {
        juce::Array<FoundTemporary> found;
        if (! folder.isDirectory())
            return found;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*" + marker + "*"))
        {
            TemporaryName name;
            if (parseTemporaryName (file.getFileName(), name))
                found.add ({ file, name });
        }
        return found;
    }

    /** When each writer (a process, for one target) last touched any of its temporaries. */
    std::map<juce::String, juce::int64> lastTouchedByWriter (const juce::Array<FoundTemporary>& temporaries)
    {
        std::map<juce::String, juce::int64> lastTouched;
        for (const auto& temporary : temporaries)
        {
            auto& newest = lastTouched.emplace (temporary.name.writerKey(), (juce::int64) 0).first->second;
            newest = juce::jmax (newest, temporary.file.getLastModificationTime().toMilliseconds());
        }
        return lastTouched;
    }

    bool judgeLeftover (const FoundTemporary& temporary, juce::int64 writerLastTouchedMs)
    {
        const auto untouched = juce::Time::getCurrentTime().toMilliseconds() - writerLastTouchedMs > FileReplacement::leftoverAgeMs;

        // Another machine, another pid namespace or an earlier version: its process id names
        // nothing that can be looked up here.
        if (temporary.name.originTag != FileReplacement::getOriginTag())
            return untouched;

        if (temporary.name.processId == (int) ::getpid())
            return ! LiveTemporaries::get().contains (temporary.file);

        return untouched || ! isProcessRunning (temporary.name.processId);
    }
}

juce::String FileReplacement::getOriginTag()
{
    static const juce::String tag = []
    {
        char host[256] = {};
        ::gethostname (host, sizeof (host) - 1);

        // Two processes with the same id in two pid namespaces (a container, a sandbox) are
        // told apart by the namespace's id; on a system without it, the host name alone.
        const auto text = juce::String::fromUTF8 (host) + "\n" + readLink ("/proc/self/ns/pid");
        return juce::String::toHexString ((juce::int64) stableHash (text)).paddedLeft ('0', originTagHexDigits);
    }();
    return tag;
}

juce::Result FileReplacement::followLinks (const juce::File& file, juce::File& destination)
{
    auto path = file.getFullPathName();

    for (int hops = 0;; ++hops)
    {
        struct stat st {};
        if (::lstat (path.toRawUTF8(), &st) != 0 || ! S_ISLNK (st.st_mode))
        {
            destination = juce::File (path);
            return juce::Result::ok();
        }

        if (hops >= maxLinkHops)
            return juce::Result::fail (file.getFullPathName() + " is a link that never reaches a file (a loop of links)");

        // A relative link is relative to the folder the link is in. The kernel resolves the
        // folder part (".." included, through any link on the way); the name is looked at again.
        const auto linked = readLink (path);
        const auto next = linked.startsWithChar ('/') ? linked : path.upToLastOccurrenceOf ("/", true, false) + linked;
        const auto folderPart = next.upToLastOccurrenceOf ("/", false, false);
        const auto name = next.fromLastOccurrenceOf ("/", false, false);
        const auto shownTarget = juce::File (next).getFullPathName();

        char realFolder[PATH_MAX];
        if (linked.isEmpty() || ::realpath (folderPart.isEmpty() ? "/" : folderPart.toRawUTF8(), realFolder) == nullptr)
        {
            const auto error = errno;
            return juce::Result::fail (file.getFullPathName() + " is a link to " + shownTarget
                                       + (error == ENOENT || error == ENOTDIR ? juce::String (", whose folder does not exist")
                                                                              : ", whose folder cannot be reached ("
                                                                                    + describeErrno (error) + ")"));
        }

        const auto folder = juce::String::fromUTF8 (realFolder);
        if (name.isEmpty() || name == "." || name == "..")
        {
            destination = juce::File (folder).getChildFile (name); // a folder, which a write refuses
            return juce::Result::ok();
        }
        path = (folder == "/" ? juce::String() : folder) + "/" + name;
    }
}

juce::Result FileReplacement::findWriteTarget (const juce::File& file, juce::File& destination)
{
    if (const auto followed = followLinks (file, destination); followed.failed())
        return followed;

    struct stat st {};
    if (::stat (destination.getFullPathName().toRawUTF8(), &st) != 0)
        return juce::Result::ok(); // a new file

    return checkReplaceable (st, file, destination);
}

//==============================================================================
FileReplacement::Temporary::~Temporary()
{
    discard();
}

juce::Result FileReplacement::Temporary::make (const juce::File& target, const juce::String& extension)
{
    discard();

    const auto folder = target.getParentDirectory();
    const auto prefix = "." + shortenedName (target.getFileName()) + marker + juce::String ((int) ::getpid()) + "@"
                      + getOriginTag() + "-";
    auto& live = LiveTemporaries::get();

    for (;;)
    {
        const auto random = juce::String::toHexString ((juce::int64) (juce::Random::getSystemRandom().nextInt64()
                                                                      & 0xffffffffLL)).paddedLeft ('0', randomHexDigits);
        const auto candidate = folder.getChildFile (prefix + random + extension);

        // On the list before it exists, so no clean-up in another thread ever takes it for a leftover.
        live.add (candidate);
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            const auto error = errno;
            live.remove (candidate);
            if (error == EEXIST)
                continue;
            return juce::Result::fail ("cannot write in " + folder.getFullPathName() + " (" + describeErrno (error) + ")");
        }

        // The mode a new file gets here (the process's umask applied), for a target that is not
        // there when the temporary is moved into place.
        struct stat st {};
        if (::fstat (fd, &st) == 0)
            defaultMode = (int) (st.st_mode & 0777);
        ::fchmod (fd, writingMode);
        ::close (fd);

        file = candidate;
        held = true;
        return juce::Result::ok();
    }
}

juce::Result FileReplacement::Temporary::moveIntoPlace (const juce::File& target)
{
    if (! held)
        return juce::Result::fail ("nothing was written for " + target.getFullPathName());

    const auto temporaryPath = file.getFullPathName().toStdString();
    const auto targetPath = target.getFullPathName();

    auto refuse = [this] (const juce::String& reason)
    {
        discard();
        return juce::Result::fail (reason);
    };

    struct stat old {};
    const bool targetExists = ::stat (targetPath.toRawUTF8(), &old) == 0;
    if (targetExists)
        if (const auto checked = checkReplaceable (old, target, target); checked.failed())
            return refuse (checked.getErrorMessage());

    // Set on the open file, never through its name: in a folder others may write, the name
    // could meanwhile lead somewhere else. The group first (changing it may clear mode bits);
    // where this user may not set the old group, the file keeps this user's. Only the
    // permission bits are copied: a document never needs set-id bits.
    const int fd = ::open (temporaryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse ("cannot write " + targetPath + " (" + describeErrno (errno) + ")");
    if (targetExists && ::fchown (fd, (uid_t) -1, old.st_gid) != 0)
    {
        // not a member of that group: the file stays in this user's
    }
    ::fchmod (fd, targetExists ? (old.st_mode & 0777) : (mode_t) defaultMode);
    ::close (fd);

    // rename() replaces the target in one step: there is no moment without a whole file.
    if (std::rename (temporaryPath.c_str(), targetPath.toRawUTF8()) != 0)
        return refuse ("cannot replace " + targetPath + " (" + describeErrno (errno) + ")");

    LiveTemporaries::get().remove (file);
    held = false;
    return juce::Result::ok();
}

void FileReplacement::Temporary::discard()
{
    if (! held)
        return;

    file.deleteFile();
    LiveTemporaries::get().remove (file);
    held = false;
}

//==============================================================================
juce::File FileReplacement::findTarget (const juce::File& file)
{
    TemporaryName parsed;
    return parseTemporaryName (file.getFileName(), parsed) ? file.getSiblingFile (parsed.targetName) : juce::File();
}

bool FileReplacement::isLeftover (const juce::File& file)
{
    TemporaryName parsed;
    if (! parseTemporaryName (file.getFileName(), parsed) || ! file.existsAsFile())
        return false;

    const auto temporaries = findTemporariesIn (file.getParentDirectory());
    const auto lastTouched = lastTouchedByWriter (temporaries);
    const auto writer = lastTouched.find (parsed.writerKey());
    return judgeLeftover ({ file, parsed }, writer != lastTouched.end() ? writer->second
                                                                        : file.getLastModificationTime().toMilliseconds());
}

juce::Array<juce::File> FileReplacement::removeLeftovers (const juce::File& folder)
{
    juce::Array<juce::File> removed;
    const auto temporaries = findTemporariesIn (folder);
    const auto lastTouched = lastTouchedByWriter (temporaries);

    for (const auto& temporary : temporaries)
        if (judgeLeftover (temporary, lastTouched.at (temporary.name.writerKey())) && temporary.file.deleteFile())
            removed.add (temporary.file);
    return removed;
}

juce::Result FileReplacement::write (const juce::File& file, const std::function<void (juce::OutputStream&)>& writeContent)
{
    juce::File target;
    if (const auto found = findWriteTarget (file, target); found.failed())
        return found;

    removeLeftovers (target.getParentDirectory());

    Temporary temporary;
    if (const auto made = temporary.make (target); made.failed())
        return made;

    juce::Result status = juce::Result::ok();
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return juce::Result::fail ("cannot write in " + target.getParentDirectory().getFullPathName() + " ("
                                       + out.getStatus().getErrorMessage() + ")");

        writeContent (out);
        out.flush(); // also waits until the data is on the disk, before the rename makes it the file
        status = out.getStatus();
    }

    if (status.failed())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + " (" + status.getErrorMessage() + ")");

    return temporary.moveIntoPlace (target);
}

} // namespace kst
