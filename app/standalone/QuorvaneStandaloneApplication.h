#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/standalone/QuorvaneMainWindow.h"

namespace kst
{

/** The standalone program: one main window, several copies of the program may run at once.
    A quit asks "save changes?" first when the production has unsaved changes.
    Thread: message thread.
*/
class QuorvaneStandaloneApplication : public juce::JUCEApplication
{
public:
    QuorvaneStandaloneApplication() = default;
    ~QuorvaneStandaloneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** A readable reason when this machine cannot show the program's window, else empty. */
    static juce::String findMissingDisplay();

private:
    std::unique_ptr<QuorvaneMainWindow> mainWindow;
};

} // namespace kst
