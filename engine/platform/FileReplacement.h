#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kst
{

/** Writing a file so that a kill, a crash or a full disk in the middle never leaves half a file
    under its name, and so that what surrounds the file stays as the user set it up.

    The new content goes into a temporary file beside the file it replaces, is flushed to disk,
    takes the old file's permissions (and its group, where this user may set it) and is then
    renamed onto it in one step. Until that rename the old file is there byte for byte; after
    it, the whole new one. A symbolic link is followed first: the write lands in the file it
    points to (its temporary beside that file), and the link stays a link. A link whose file
    does not exist yet is written at that file's path when its folder exists, and refused,
    naming both, when it does not. A file this user may not write is read-only: the write is
    refused ("… is read-only; it was not changed") and nothing changes, as in a desktop editor,
    although a rename would need only the folder's permission. A file that was not there gets
    the default mode.

    The temporaries are hidden and carry a name that says whose they are: "." + the target's
    name + ".qvtmp-" + the writing process's id + "@" + this machine's and pid namespace's tag
    (getOriginTag) + "-" + eight hex digits + an extension (".tmp" for documents, so no file
    chooser's "*.qvproj" or "*.xml" ever lists one; ".mp4" for a video, so the encoder picks its
    container from the name; ".wav" for an export's mixdown). Each process keeps a list of the
    temporaries it is using (Temporary below).

    A temporary counts as a leftover of an interrupted write, which removeLeftovers deletes:
    - made on this machine in this pid namespace (its tag is ours): when its process has ended
      or nobody has touched it for a day (its id may have been reused); one with this process's
      own id when it is not on this process's list (an earlier process had the same id);
    - made elsewhere (another tag: another machine sharing the folder, a container, a sandbox),
      or by an earlier version whose names carry no tag: only when nobody has touched it for a
      day, since its process id says nothing here.
    The temporaries one process made for one target (an export's partial video and its mixdown)
    are judged together, by the newest of them: a mixdown is written once and then only read
    while the video beside it grows.

    Free functions: stateless but for the list of live temporaries, which a lock guards; any
    thread. POSIX. */
namespace FileReplacement
{
    /** A temporary untouched for this long is a leftover whatever its name says. */
    constexpr juce::int64 leftoverAgeMs = (juce::int64) 24 * 60 * 60 * 1000;

    /** The extension of the temporaries of documents, which write makes. */
    constexpr const char* documentExtension = ".tmp";

    /** Eight hex digits that tell this machine and this pid namespace (a hash of the host name
        and the namespace's id): the part of a temporary's name after the process id. */
    juce::String getOriginTag();

    /** Where a write of `file` lands: `file` itself, or, when it is a symbolic link, the file at
        the end of its links. Fails, saying why and naming the link and its target, when a link
        points into a folder that does not exist or never reaches a file (a loop). A path that
        is no link is returned as it is, whether its folder exists or not. */
    juce::Result followLinks (const juce::File& file, juce::File& destination);

    /** followLinks, and then the file found must be one this user may replace: refused when it
        is a folder, something other than a regular file (a device, a FIFO) or read-only. */
    juce::Result findWriteTarget (const juce::File& file, juce::File& destination);

    /** One temporary of this process: made empty at once, beside the file it is for, with this
        process's name on it and only its owner allowed to read it; on the process's list of live
        temporaries (which no clean-up removes) until it is moved into place or discarded, and
        deleted with the object unless it was moved. Used by one thread at a time. */
    class Temporary
    {
    public:
        Temporary() = default;
        ~Temporary();

        Temporary (const Temporary&) = delete;
        Temporary& operator= (const Temporary&) = delete;

        /** Discards what this object held, then makes a new empty temporary for `target`
            (where the write lands: see findWriteTarget), beside it. `extension` includes its
            dot. Fails when the folder cannot be written. */
        juce::Result make (const juce::File& target, const juce::String& extension = documentExtension);

        /** True from a successful make until the temporary is moved into place or discarded. */
        bool isHeld() const noexcept { return held; }

        /** The temporary's file; the name stays after it was moved or discarded (invalid before
            the first make). */
        const juce::File& getFile() const noexcept { return file; }

        /** Gives the temporary the mode of the file at `target` (and its group where this user
            may set it; a file that is not there gets the default mode), then renames it onto
            `target` in one step. Refused, with the temporary deleted and `target` untouched,
            when `target` is a folder, not a regular file or read-only. */
        juce::Result moveIntoPlace (const juce::File& target);

        /** Deletes the file, when it is still there, and takes it off the list. */
        void discard();

    private:
        juce::File file;
        int defaultMode = 0644;
        bool held = false;
    };

    /** The file a temporary of this program was made for (the target's name is shortened in
        the temporary's name when it is very long, and then comes back shortened); an invalid
        file when `file` is no temporary of this program. */
    juce::File findTarget (const juce::File& file);

    /** True when `file` is a temporary of this program that counts as a leftover (see above). */
    bool isLeftover (const juce::File& file);

    /** Deletes the leftover temporaries in `folder` (not in its sub-folders) and returns them. */
    juce::Array<juce::File> removeLeftovers (const juce::File& folder);

    /** Writes `file` (or the file its link points to) through a temporary beside it: removes
        the folder's leftovers, lets `writeContent` fill the temporary, flushes it to disk and
        moves it into place. Fails, with the file untouched and no temporary left, when the
        target is refused (see findWriteTarget), the folder cannot be written or a write fails
        (a full disk). */
    juce::Result write (const juce::File& file, const std::function<void (juce::OutputStream&)>& writeContent);
}

} // namespace kst
