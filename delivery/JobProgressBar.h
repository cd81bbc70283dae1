#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/** The delivery dialog's progress bar. It paints the value it is bound to as that value is at
    the paint, with the whole percentage the status line uses, where the framework's bar eases
    towards a new value (less than a tenth of the bar per 100 ms) and rounds its percentage:
    that bar lagged behind the status line, showing 49 % while the text said 62 %. Whoever
    changes the value repaints the bar.

    Threads: message thread. */
class JobProgressBar : public juce::ProgressBar
{
public:
    explicit JobProgressBar (double& value);

    void paint (juce::Graphics& g) override;

    /** The value the bar shows, 0..1. */
    double getShownValue() const noexcept;

private:
    double& boundValue;
};

} // namespace kst
