#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kst
{

/** One file chooser as the editor and the project hub run it: title, patterns, where it starts
    and whether it opens or saves. The answer is the chosen file, or no file when the user
    cancelled. Message thread.
*/
struct FileChooserRequest
{
    juce::String title;
    juce::String patterns;
    juce::File startLocation;   // a folder, or for a save the proposed file
    bool save = false;

    /** A chooser for this request (the framework's own dialog or the native one). */
    std::unique_ptr<juce::FileChooser> makeChooser() const;

    /** Open: open mode selecting files. Save: save mode selecting files, asking nothing: what
        follows the chosen name decides whether replacing a file needs a question (the project's
        own file needs none). */
    int getFlags() const;

    /** Launches the request asynchronously into `holder` (replacing, and so closing, a chooser
        still running there) and hands the chosen file, or an empty one, to `answer`. */
    void launchInto (std::unique_ptr<juce::FileChooser>& holder, std::function<void (const juce::File&)> answer) const;
};

/** How a component runs its choosers; tests put in one that answers at once. */
using FileChooserLauncher = std::function<void (const FileChooserRequest&, std::function<void (const juce::File&)>)>;

} // namespace kst
