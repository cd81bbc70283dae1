#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kst
{

/** The questions and reports the editor and the project hub put to the user. The program uses
    the framework's asynchronous alert windows (getAlertWindowPrompts); tests put in their own
    answers. Every answer arrives later, on the message thread, through the callback.
*/
class UserPrompts
{
public:
    enum class SaveChoice { save, discard, cancel };

    virtual ~UserPrompts() = default;

    /** "Save changes?" before the current production is replaced or closed. */
    virtual void askSaveChanges (const juce::String& projectName, std::function<void (SaveChoice)> answer) = 0;

    /** Raises the window an open save flow waits on (asked again meanwhile): its "save
        changes?" question, or the save chooser or question its Save opened. False when there is
        no such window any more. */
    virtual bool bringSaveFlowToFront() { return false; }

    /** Whether an existing file may be replaced; true replaces it. */
    virtual void askReplaceFile (const juce::File& file, std::function<void (bool)> answer) = 0;

    /** Something the user asked for did not happen. */
    virtual void showProblem (const juce::String& title, const juce::String& message) = 0;

    /** The framework's alert windows. */
    static UserPrompts& getAlertWindowPrompts();
};

} // namespace kst
