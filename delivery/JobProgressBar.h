#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/** The delivery dialog's progress bar. It paints the value it is bound to as that value is at
    the paint, with the whole percentage the status line uses, where the framework's bar eases
    towards a new value (less than a tenth of the bar per 100 ms) and rounds its percentage:
    that bar lagged behind the status line, showing 49 % while the text said 62 %.

    The framework's bar also polls its value with a 30 ms timer for as long as it is visible,
    and repaints at every tick once the value has reached 1.0; this one has no timer. Whoever
    changes the value calls valueChanged, which repaints the bar and tells accessibility
    clients, as that timer did.

    Threads: message thread. */
class JobProgressBar : public juce::ProgressBar
{
public:
    explicit JobProgressBar (double& value);

    void paint (juce::Graphics& g) override;

    /** The value the bar shows, 0..1. */
    double getShownValue() const noexcept;

    /** To be called after the bound value was changed: when the shown value differs from the
        one last told, repaints the bar and sends accessibility clients a value change. */
    void valueChanged();

private:
    /** Keeps the framework bar's timer from starting. */
    void visibilityChanged() override {}

    double& boundValue;
    double lastToldValue = -1.0;
};

} // namespace kst
