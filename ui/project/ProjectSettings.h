#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Name, size and rate of the current project, as the project hub edits them and project
    files store them. A plain record copied by value; message thread.
*/
struct ProjectSettings
{
    juce::String projectName { "Untitled Quorvane Project" };
    int width = 1920;
    int height = 1080;
    int fps = 60;
    juce::String resolutionLabel { "16:9 Landscape HD (1920x1080)" };
    bool openTimeline = true;   // true: the edit and timeline workspace; false: the effects and colour lab

    /** True when a project file stores the same for both: name, size and rate. */
    bool storesSameAs (const ProjectSettings& other) const
    {
        return projectName == other.projectName && width == other.width && height == other.height && fps == other.fps;
    }
};

} // namespace kst
