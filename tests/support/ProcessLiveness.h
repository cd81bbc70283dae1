#pragma once

// Whether a process, or any process of a group, still runs: how a test checks that a child it
// knows by id (from a pid file, or a group leader) has ended. Linux (/proc) only.

#include <juce_core/juce_core.h>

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

} // namespace qvtest
