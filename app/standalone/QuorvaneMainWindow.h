#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/processor/KestruneProcessor.h"

namespace kst
{

/** The standalone program's only window: it creates the program's one processor, starts the
    processor's own output device and shows the processor's editor as its content. Closing it
    asks the application to quit; the editor is deleted before the processor.
    Thread: message thread.
*/
class QuorvaneMainWindow : public juce::DocumentWindow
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
    std::unique_ptr<KestruneProcessor> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneMainWindow)
};

} // namespace kst
