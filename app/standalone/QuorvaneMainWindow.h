#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/FullScreenDocumentWindow.h"

#include "engine/processor/DevicelessPlayback.h"
#include "engine/processor/KestruneProcessor.h"

namespace kst
{

/** The standalone program's only window: it creates the program's one processor, starts the
    processor's own output device and shows the processor's editor as its content. Closing it
    asks the application to quit; the editor is deleted before the processor. The editor's F11
    gives it the whole display without its title bar and brings it back framed where it was.
    Thread: message thread.
*/
class QuorvaneMainWindow : public FullScreenDocumentWindow
{
public:
    QuorvaneMainWindow();
    ~QuorvaneMainWindow() override;

    void closeButtonPressed() override;

    /** The processor of the program. */
    KestruneProcessor& getProcessor() noexcept { return *processor; }

    static constexpr int minimumWidth = 1024, minimumHeight = 620;
    static constexpr int maximumWidth = 7680, maximumHeight = 4320;
    static constexpr int fallbackWidth = 1340, fallbackHeight = 840;

private:
    // The limits are for what the user works in: once the window manager has put its frame
    // around the window, the limits grow by the frame, so the editor itself is never smaller
    // than 1024 x 620.

    struct FrameWatch : juce::Timer
    {
        std::function<bool()> tryApply;
        int ticksLeft = 60;
        void timerCallback() override
        {
            if (tryApply() || --ticksLeft <= 0)
                stopTimer();
        }
    };

    std::unique_ptr<KestruneProcessor> processor;
    std::unique_ptr<DevicelessPlayback> devicelessPlayback;   // plays silently while no device runs
    FrameWatch frameWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneMainWindow)
};

} // namespace kst
