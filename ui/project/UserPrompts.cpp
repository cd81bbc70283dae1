/*
 * Puts the questions and problem reports to the user in JUCE's asynchronous alert windows and
 * turns each window's numeric result into the caller's answer. No call waits: the answer callback
 * moves into the modal callback and runs once the window is dismissed. The save question is also
 * remembered, so that bringSaveFlowToFront can raise it, or failing that the component that is
 * modal at the time.
 */
#include "ui/project/UserPrompts.h"

namespace kst
{

namespace
{
    class AlertWindowPrompts final : public UserPrompts
    {
    public:
        void askSaveChanges (const juce::String& projectName, std::function<void (SaveChoice)> answer) override
        {
            juce::AlertWindow::showYesNoCancelBox (
                juce::MessageBoxIconType::QuestionIcon, "Save changes?",
                "Do you want to save the changes to \"" + projectName + "\" first? Otherwise they are lost.",
                "Save", "Discard", "Cancel", nullptr,
                juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result)
                {
                    // The box gives 1 for its first button, 2 for its second and 0 for Cancel.
                    // Whatever is not 1 or 2 counts as cancel, so only a press of Discard gives up
                    // the changes.
                    answer (result == 1 ? SaveChoice::save : result == 2 ? SaveChoice::discard : SaveChoice::cancel);
                }));

            // The box has just been shown and entered its modal state.
            saveQuestion = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        bool bringSaveFlowToFront() override
        {
            // After its Save, the flow waits on the chooser or question it opened: the window
            // in front of every other that waits for the user.
            juce::Component* window = saveQuestion.getComponent();
            if (window == nullptr)
                window = juce::Component::getCurrentlyModalComponent();

            if (window == nullptr)
                return false;

            window->toFront (true);
            return true;
        }

        void askReplaceFile (const juce::File& file, std::function<void (bool)> answer) override
        {
            juce::AlertWindow::showOkCancelBox (
                juce::MessageBoxIconType::WarningIcon, "Replace file?",
                "\"" + file.getFileName() + "\" already exists in " + file.getParentDirectory().getFullPathName()
                    + ". Do you want to replace it?",
                "Replace", "Cancel", nullptr,
                juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result == 1); }));
        }

        void showProblem (const juce::String& title, const juce::String& message) override
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
        }

    private:
        // Turns null by itself when the box is deleted, so a question already answered is not
        // raised again.
        juce::Component::SafePointer<juce::AlertWindow> saveQuestion;
    };
}

UserPrompts& UserPrompts::getAlertWindowPrompts()
{
    // One instance for all callers, because saveQuestion must be found by whoever asks next.
    static AlertWindowPrompts prompts;
    return prompts;
}

} // namespace kst
