#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

class KestruneProcessor;

/** The rules by which the editor and the project hub name, propose and place project files.
    Pure functions of their arguments and the processor's project fields; message thread.
*/
struct ProjectFileRules
{
    /** The name a project without a title gets. */
    static juce::String untitledName()   { return "Untitled Quorvane Project"; }

    /** Each of the ten characters space / \ : ? * " < > | becomes an underscore; the length
        stays. */
    static juce::String sanitiseProjectName (const juce::String& name);

    /** The file a save chooser proposes: the current project file when there is one; otherwise
        the sanitised project name (the untitled name when it is blank) plus ".qvproj", in the
        folder of the last project file when that still exists, else in the home folder.
    */
    static juce::File proposeSaveFile (const KestruneProcessor&, const juce::String& projectName);

    /** Where an open chooser starts: the current project's folder, else the last project's
        folder, else the home folder (the first of them that exists). */
    static juce::File openStartFolder (const KestruneProcessor&);

    /** The file a chosen save name is written to: its extension replaced by ".qvproj". */
    static juce::File projectFileFor (const juce::File& chosen);

    /** New and Load Demo start a production that has no file yet: the current project file is
        forgotten, its folder kept for the next proposal. */
    static void forgetProjectFile (KestruneProcessor&);

    static constexpr const char* projectPatterns = "*.qvproj;*.xml";
};

} // namespace kst
