#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kst
{

/** Writing a file so that a kill, a crash or a full disk in the middle never leaves half a file
    under its name: the new content goes into a temporary file beside the target, which is
    flushed to disk and then renamed onto the target in one step. Until that rename the target
    is the old file, byte for byte; after it, the whole new one.

    The temporaries are hidden and carry a name that says whose they are: "." + the target's
    name + ".qvtmp-" + the writing process's id + "-" + eight hex digits + an extension (".tmp"
    for documents, so no file chooser's "*.qvproj" or "*.xml" ever lists one; ".mp4" for a
    video, so the encoder picks its container from the name). A temporary whose process has
    ended (or that nobody has touched for a day, in case its process id was reused) is a
    leftover of an interrupted write, and removeLeftovers deletes it; the temporaries of
    running writers, this process's own included, are never touched. A write removes only leftover
    documents: a leftover video stays for the exporter's clean-up, which finds a killed
    export's mixdown through it and removes both.

    Stateless; any thread (the callers here: the message thread). POSIX. */
namespace FileReplacement
{
    /** A temporary untouched for this long is a leftover whatever its process id says. */
    constexpr juce::int64 leftoverAgeMs = (juce::int64) 24 * 60 * 60 * 1000;

    /** The extension of the temporaries of documents, which write makes. */
    constexpr const char* documentExtension = ".tmp";

    /** A new name for a temporary of `target`, beside it; no file of that name exists (none is
        made). `extension` includes its dot. */
    juce::File makeTemporaryFor (const juce::File& target, const juce::String& extension = documentExtension);

    /** The file a temporary of this program was made for (the target's name is shortened in
        the temporary's name when it is very long, and then comes back shortened); an invalid
        file when `file` is no temporary of this program. */
    juce::File findTarget (const juce::File& file);

    /** True when `file` is a temporary of this program that no running writer holds. */
    bool isLeftover (const juce::File& file);

    /** What removeLeftovers found in a folder: the leftovers it deleted, and the targets of the
        temporaries that running writers still hold. */
    struct LeftoverReport
    {
        juce::Array<juce::File> removed;
        juce::Array<juce::File> inUseFor;
    };

    /** Deletes the leftover temporaries in `folder` (not in its sub-folders); with an
        extension (including its dot), only those that end in it, and only those are reported. */
    LeftoverReport removeLeftovers (const juce::File& folder, const juce::String& onlyExtension = {});

    /** Writes `target` through a temporary beside it: removes the folder's leftover documents
        (those of other kinds stay for their owners' clean-up), lets `writeContent` fill the
        temporary, flushes it to disk and renames it onto the target.
        Fails, with the target untouched and no temporary left, when the folder cannot be
        written, a write fails (a full disk) or the target is a folder. */
    juce::Result write (const juce::File& target, const std::function<void (juce::OutputStream&)>& writeContent);

    /** Renames a finished temporary onto its target in one step; the temporary is deleted when
        that fails. */
    juce::Result moveIntoPlace (const juce::File& temporary, const juce::File& target);
}

} // namespace kst
