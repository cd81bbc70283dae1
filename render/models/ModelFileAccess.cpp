/*
 * Bounds what the model loader may read and which relative paths it may use. The path check walks
 * down from the folder one component at a time and tests each one before the last on disk; the
 * last is left to the read, where followLinks decides about links.
 */
#include "render/models/ModelFileAccess.h"

#include "engine/platform/RegularFileAccess.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace kst
{

namespace
{
#if JUCE_WINDOWS
    bool isPlainFolder (const juce::File& f) { return f.isDirectory() && ! f.isSymbolicLink(); }
#else
    bool isPlainFolder (const juce::File& f)
    {
        // lstat describes a link itself, not its target, so a link to a folder fails S_ISDIR.
        struct stat st {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISDIR (st.st_mode);
    }
#endif
}

bool ModelFileAccess::readRegularFile (const juce::File& file, juce::MemoryBlock& dest, bool followLinks)
{
    return RegularFileAccess::readRegularFile (file, dest, maxFileBytes, followLinks);
}

bool ModelFileAccess::isSafeRelativePath (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || relativePath.containsChar (':') || relativePath.containsChar (0))
        return false;

    if (relativePath[0] == '/' || relativePath[0] == '\\')
        return false;

    juce::StringArray parts;
    parts.addTokens (relativePath, "/\\", {});

    auto current = folder;

    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];

        // Empty parts come from doubled or trailing separators, so "a//b" and "a/" are refused.
        if (part.isEmpty() || part == "." || part == "..")
            return false;

        current = current.getChildFile (part);

        if (i < parts.size() - 1 && ! isPlainFolder (current))
            return false;
    }

    return current.isAChildOf (folder);
}

} // namespace kst
