#include "ui/inspector/InspectorRow.h"

#include <utility>

namespace kst
{

void InspectorSlider::mouseDown (const juce::MouseEvent& e)
{
    userDragChangedValue = false;
    handleAsUserDrag ([&] { juce::Slider::mouseDown (e); });
}

void InspectorSlider::mouseDrag (const juce::MouseEvent& e)
{
    handleAsUserDrag ([&] { juce::Slider::mouseDrag (e); });
}

void InspectorSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click puts the parameter back to its default: the user's value too.
    handleAsUserDrag ([&] { juce::Slider::mouseDoubleClick (e); });
}

void InspectorSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (std::exchange (userDragChangedValue, false) && onUserDragEnded != nullptr)
        onUserDragEnded();
}

void InspectorSlider::valueChanged()
{
    // Runs before the listeners and the value-change handler of every change.
    if (applyingUserDrag)
        userDragChangedValue = true;
}

} // namespace kst
