/*
 * Draws the bound value clamped to 0..1 and, when told of a change, repaints and notifies
 * accessibility clients only if the clamped value moved.
 */
#include "delivery/JobProgressBar.h"

#include "delivery/ProgressPercent.h"

namespace kst
{

JobProgressBar::JobProgressBar (double& value) : juce::ProgressBar (value), boundValue (value) {}

double JobProgressBar::getShownValue() const noexcept
{
    return juce::jlimit (0.0, 1.0, boundValue);
}

void JobProgressBar::valueChanged()
{
    const auto value = getShownValue();
    // Compared after clamping, so a move from 1.0 to 1.2 does nothing. The initial -1 lies outside
    // the range, which lets the first call through.
    if (value == lastToldValue)
        return;

    lastToldValue = value;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void JobProgressBar::paint (juce::Graphics& g)
{
    const auto value = getShownValue();
    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), value,
                                      juce::String (wholePercent (value)) + "%");
}

} // namespace kst
