#pragma once

// Fake external programs for tests: small shell scripts written into a scratch folder that is
// put first on the search path for the life of the object, so code that starts "ffmpeg" or
// "ffprobe" by name runs the script instead. POSIX only (the scripts need /bin/sh).

#include "TestHelpers.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace qvtest
{

class FakeProgramFolder
{
public:
    FakeProgramFolder()
        : oldPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", (scratch.get().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeProgramFolder() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /** Writes an executable /bin/sh script with the given body under the given name. */
    juce::File addProgram (const juce::String& name, const juce::String& body) const
    {
        auto file = scratch / name;
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    /** A shell line that appends the script's arguments, one per line, and a "---" line to the
        call log; put it first in a fake program's body. */
    juce::String recordArgumentsLine() const
    {
        return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + callLog().getFullPathName()
             + "'; echo --- >> '" + callLog().getFullPathName() + "'";
    }

    /** A shell line that writes the script's process id to a file named after the program. */
    juce::String recordPidLine (const juce::String& name) const
    {
        return "echo $$ > '" + pidFile (name).getFullPathName() + "'";
    }

    juce::File callLog() const { return scratch / "calls.log"; }
    juce::File pidFile (const juce::String& name) const { return scratch / (name + ".pid"); }
    int recordedPid (const juce::String& name) const { return pidFile (name).loadFileAsString().trim().getIntValue(); }

    /** The recorded calls, each as its argument list. */
    std::vector<juce::StringArray> recordedCalls() const
    {
        std::vector<juce::StringArray> calls;
        juce::StringArray lines;
        callLog().readLines (lines);
        juce::StringArray current;
        for (auto& line : lines)
        {
            if (line == "---")
            {
                calls.push_back (current);
                current.clear();
            }
            else
            {
                current.add (line);
            }
        }
        return calls;
    }

    juce::File operator/ (const juce::String& name) const { return scratch / name; }

private:
    ScratchFolder scratch;
    juce::String oldPath;
};

} // namespace qvtest
