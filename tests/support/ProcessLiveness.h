#pragma once

// Whether a process, or any process of a group, still runs: how a test checks that a child it
// knows by id (from a pid file, or a group leader) has ended. Linux (/proc) only.

#include <juce_core/juce_core.h>

#include "WaitUntil.h"

#include <csignal>

namespace qvtest
{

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

/** True once no process of the group led by this id runs, waited for at most timeoutMs. A
    group's kill is sent at once, but each member ends only when the kernel next runs it, which
    on a busy machine may be a moment after the kill returned; a member the kill missed runs on
    (the fake programs sleep for 30 s), far past the wait. */
inline bool processGroupEnds (int groupId, int timeoutMs = 10000)
{
    return waitUntil ([groupId] { return ! isProcessGroupAlive (groupId); }, timeoutMs);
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

} // namespace qvtest
