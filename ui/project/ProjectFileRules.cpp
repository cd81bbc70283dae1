/*
 * Derives where project files are saved and where choosers open from two fields of the processor:
 * the current project file and the last project folder. A default-constructed juce::File stands
 * for having no project file. Once forgetProjectFile has cleared the current file, the other rules
 * fall back to the folder it left behind, then to the home folder.
 */
#include "ui/project/ProjectFileRules.h"
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

juce::String ProjectFileRules::sanitiseProjectName (const juce::String& name)
{
    juce::String result;
    result.preallocateBytes (name.getNumBytesAsUTF8());

    // Replaced characters are not merged, so "AC/DC: live" gives "AC_DC__live", with one
    // underscore for the colon and one for the space.
    for (auto c : name)
        result += juce::String ("/\\:?*\"<>| ").containsChar (c) ? juce::juce_wchar ('_') : c;

    return result;
}

juce::File ProjectFileRules::proposeSaveFile (const KestruneProcessor& processor, const juce::String& projectName)
{
    if (processor.currentProjectFile != juce::File())
        return processor.currentProjectFile;

    const auto title = projectName.trim().isEmpty() ? untitledName() : projectName.trim();
    const auto folder = processor.lastProjectFolder.isDirectory()
                            ? processor.lastProjectFolder
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder.getChildFile (sanitiseProjectName (title) + ".qvproj");
}

juce::File ProjectFileRules::openStartFolder (const KestruneProcessor& processor)
{
    if (processor.currentProjectFile != juce::File() && processor.currentProjectFile.getParentDirectory().isDirectory())
        return processor.currentProjectFile.getParentDirectory();

    if (processor.lastProjectFolder.isDirectory())
        return processor.lastProjectFolder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File ProjectFileRules::projectFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension (".qvproj");
}

void ProjectFileRules::forgetProjectFile (KestruneProcessor& processor)
{
    // Without a current file the remembered folder stays as it is, so a second call does not wipe
    // it.
    if (processor.currentProjectFile != juce::File())
        processor.lastProjectFolder = processor.currentProjectFile.getParentDirectory();

    processor.currentProjectFile = juce::File();
}

} // namespace kst
