#include "engine/platform/FileReplacement.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kst
{

namespace
{
    const juce::String marker (".qvtmp-");
    constexpr int randomHexDigits = 8;

    /** Names are at most 255 bytes here: a very long target name is shortened in the
        temporary's name, so the marker, the process id and the extension still fit. */
    constexpr size_t maxEmbeddedNameBytes = 160;

    juce::String shortenedName (const juce::String& name)
    {
        auto result = name;
        while (result.getNumBytesAsUTF8() > maxEmbeddedNameBytes)
            result = result.dropLastCharacters (1);
        return result;
    }

    /** The parts of a temporary's name, when it is one. */
    struct TemporaryName
    {
        juce::String targetName;
        int processId = 0;
    };

    bool parseTemporaryName (const juce::String& fileName, TemporaryName& parsed)
    {
        const auto at = fileName.lastIndexOf (marker);
        if (! fileName.startsWithChar ('.') || at <= 1)
            return false;

        const auto rest = fileName.substring (at + marker.length());
        const auto pid = rest.upToFirstOccurrenceOf ("-", false, false);
        const auto afterPid = rest.fromFirstOccurrenceOf ("-", false, false);
        const auto random = afterPid.substring (0, randomHexDigits);
        const auto extension = afterPid.substring (randomHexDigits);

        if (pid.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789")
            || random.length() != randomHexDigits || ! random.containsOnly ("0123456789abcdef")
            || (extension.isNotEmpty() && ! extension.startsWithChar ('.')))
            return false;

        parsed.targetName = fileName.substring (1, at);
        parsed.processId = pid.getIntValue();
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
}

juce::File FileReplacement::makeTemporaryFor (const juce::File& target, const juce::String& extension)
{
    const auto prefix = "." + shortenedName (target.getFileName()) + marker + juce::String ((int) ::getpid()) + "-";

    for (;;)
    {
        const auto random = juce::String::toHexString ((juce::int64) (juce::Random::getSystemRandom().nextInt64()
                                                                      & 0xffffffffLL)).paddedLeft ('0', randomHexDigits);
        const auto candidate = target.getSiblingFile (prefix + random + extension);
        if (! candidate.exists())
            return candidate;
    }
}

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

    // This process writes its own temporaries right now, or will delete them itself.
    if (parsed.processId == (int) ::getpid())
        return false;

    const auto untouchedMs = juce::Time::getCurrentTime().toMilliseconds() - file.getLastModificationTime().toMilliseconds();
    return untouchedMs > leftoverAgeMs || ! isProcessRunning (parsed.processId);
}

FileReplacement::LeftoverReport FileReplacement::removeLeftovers (const juce::File& folder, const juce::String& onlyExtension)
{
    LeftoverReport report;
    if (! folder.isDirectory())
        return report;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*" + marker + "*" + onlyExtension))
    {
        const auto target = findTarget (file);
        if (target == juce::File())
            continue;

        if (isLeftover (file) && file.deleteFile())
            report.removed.add (file);
        else
            report.inUseFor.addIfNotAlreadyThere (target);
    }
    return report;
}

juce::Result FileReplacement::moveIntoPlace (const juce::File& temporary, const juce::File& target)
{
    if (target.isDirectory())
    {
        temporary.deleteFile();
        return juce::Result::fail (target.getFullPathName() + " is a folder");
    }

    // rename() replaces the target in one step: there is no moment without a whole file.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok();

    const auto reason = describeErrno (errno);
    temporary.deleteFile();
    return juce::Result::fail ("cannot replace " + target.getFullPathName() + " (" + reason + ")");
}

juce::Result FileReplacement::write (const juce::File& target, const std::function<void (juce::OutputStream&)>& writeContent)
{
    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    const auto folder = target.getParentDirectory();
    removeLeftovers (folder, documentExtension);

    const auto temporary = makeTemporaryFor (target);
    juce::Result status = juce::Result::ok();
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk())
        {
            temporary.deleteFile();
            return juce::Result::fail ("cannot write in " + folder.getFullPathName() + " ("
                                       + out.getStatus().getErrorMessage() + ")");
        }

        writeContent (out);
        out.flush(); // also waits until the data is on the disk, before the rename makes it the file
        status = out.getStatus();
    }

    if (status.failed())
    {
        temporary.deleteFile();
        return juce::Result::fail ("cannot write " + target.getFullPathName() + " (" + status.getErrorMessage() + ")");
    }

    return moveIntoPlace (temporary, target);
}

} // namespace kst
