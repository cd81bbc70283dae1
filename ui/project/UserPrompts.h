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

    /** Raises the "save changes?" question that is still open (asked again meanwhile). */
    virtual void bringSaveQuestionToFront() {}

    /** Whether an existing file may be replaced; true replaces it. */
    virtual void askReplaceFile (const juce::File& file, std::function<void (bool)> answer) = 0;

    /** Something the user asked for did not happen. */
    virtual void showProblem (const juce::String& title, const juce::String& message) = 0;

    /** The framework's alert windows. */
    static UserPrompts& getAlertWindowPrompts();
};

} // namespace kst
