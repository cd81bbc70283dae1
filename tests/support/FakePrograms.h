#pragma once

// Fake external programs for tests: small shell scripts written into a scratch folder that is
// put first on the search path for the life of the object, so code that starts "ffmpeg" or
// "ffprobe" by name runs the script instead. POSIX only (the scripts need /bin/sh).

#include "TestHelpers.h"

#include <juce_core/juce_core.h>

#include <csignal>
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

/** True while a process with this id exists and is not a zombie. */
inline bool isProcessAlive (int pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;
    juce::File stat ("/proc/" + juce::String (pid) + "/stat");
    if (! stat.exists())
        return true;
    auto text = stat.loadFileAsString();
    return text.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1) != "Z";
}

/** True while any process of the group led by this id exists and is not a zombie. */
inline bool isProcessGroupAlive (int groupId)
{
    if (groupId <= 0 || ::kill (-groupId, 0) != 0)
        return false;
    for (auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const int pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        auto text = (entry.getChildFile ("stat")).loadFileAsString().fromLastOccurrenceOf (")", false, false).trim();
        auto fields = juce::StringArray::fromTokens (text, " ", {});
        if (fields.size() > 2 && fields[2].getIntValue() == groupId && fields[0] != "Z")
            return true;
    }
    return false;
}

/** The children of this test process named `name` that run (not zombies), read from /proc:
    for a program the code under test starts by itself (the real curl), whose id it keeps. */
inline int countLiveChildren (const juce::String& name)
{
    int count = 0;
    for (auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (entry.getFileName().getIntValue() <= 0)
            continue;

        // "pid (name) state ppid ..."
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false) == name
            && fields.size() > 1 && fields[0] != "Z" && fields[1].getIntValue() == (int) ::getpid())
            ++count;
    }
    return count;
}

/** How long a test waits for what another process or thread is to bring (a file, a state, a
    process's end) before it fails: a limit that only a hang reaches, on a machine busy with
    other work and under the sanitizers. A wait ends as soon as its condition holds. */
inline constexpr int hangMs = 30000;

/** Waits up to timeoutMs for a condition, checking every few milliseconds. */
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs = hangMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

/** For what must not happen: checks `condition` every few milliseconds for `ms` and is false as
    soon as it does not hold. (A busy machine can only make such a check see less, never fail
    it.) */
template <typename Condition>
bool holdsFor (Condition condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return true;
        juce::Thread::sleep (2);
    }
    return false;
}

} // namespace qvtest
