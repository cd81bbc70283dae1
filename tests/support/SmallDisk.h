#pragma once

// A small tmpfs mounted on a scratch folder for the life of the object: a disk that fills up,
// or one made read-only, both of which bind root too (the tests run as root, and root ignores
// permission bits). Needs the right to mount; tests skip when `mounted` is false.

#include "engine/platform/ChildProcessRunner.h"

#include <juce_core/juce_core.h>

namespace qvtest
{

class SmallDisk
{
public:
    /** Mounts a tmpfs of `kibibytes` on `mountPoint` (made if needed); `problem` says why it
        could not be mounted. */
    SmallDisk (const juce::File& mountPoint, int kibibytes) : folder (mountPoint)
    {
        folder.createDirectory();
        const auto result = kst::ChildProcessRunner::run ({ "mount", "-t", "tmpfs", "-o",
                                                           "size=" + juce::String (kibibytes) + "k",
                                                           "tmpfs", folder.getFullPathName() }, 10000);
        mounted = result.started && result.status.exitedWith (0);
        if (! mounted)
            problem = result.started ? "mount failed: " + result.errorText.trim() : juce::String ("no mount program");
    }

    /** Always unmounts what it mounted. */
    ~SmallDisk()
    {
        if (! mounted)
            return;
        const auto result = kst::ChildProcessRunner::run ({ "umount", folder.getFullPathName() }, 10000);
        if (! result.status.exitedWith (0))
            kst::ChildProcessRunner::run ({ "umount", "-l", folder.getFullPathName() }, 10000);
    }

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;

    /** Fills the disk until a write fails, leaving no byte free. */
    void fill() const
    {
        juce::FileOutputStream filler (folder.getChildFile ("filler.bin"), 4096);
        const juce::HeapBlock<char> block (4096, true);
        while (filler.openedOk() && filler.write (block, 4096) && filler.getStatus().wasOk())
            filler.flush();
    }

    /** Remounts the disk read-only (nothing can be created, changed or renamed on it, not
        even by root) or writable again; false when the remount failed. */
    bool setReadOnly (bool readOnly) const
    {
        const auto result = kst::ChildProcessRunner::run ({ "mount", "-o", readOnly ? "remount,ro" : "remount,rw",
                                                           folder.getFullPathName() }, 10000);
        return result.started && result.status.exitedWith (0);
    }

    bool mounted = false;
    juce::String problem;

private:
    juce::File folder;
};

} // namespace qvtest
