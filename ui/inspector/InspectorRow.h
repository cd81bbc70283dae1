#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kst
{

/*  The inspector's value slider. It tells the values its user's own mouse produced apart from
    the values set on it from outside: its parameter attachment pushes every change of the
    parameter into it (host automation, presets, the timeline's automation played back while
    the timeline runs), also while the mouse button is held on it, and only the user's values
    may be recorded as live automation.

    Thread: message thread only (it is a component).
*/
class InspectorSlider : public juce::Slider
{
public:
    InspectorSlider() = default;
    ~InspectorSlider() override = default;

    /** True only while the slider handles its own mouse press, drag or double click, so that a
        value-change handler running now reacts to a value the user produced. */
    bool isApplyingUserDrag() const noexcept { return applyingUserDrag; }

    /** Called when the mouse button goes up after a press whose drag changed the value. */
    std::function<void()> onUserDragEnded;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void valueChanged() override;

private:
    template <typename Handler>
    void handleAsUserDrag (Handler&& handler)
    {
        const juce::ScopedValueSetter<bool> applying (applyingUserDrag, true);
        handler();
    }

    bool applyingUserDrag = false;
    bool userDragChangedValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorSlider)
};

/*  One slider row of the inspector: the tab that shows it, the parameter it edits, its caption,
    its slider and the attachment that binds the slider to the parameter in both directions.
    A new row is empty (tab 0, no ID, no attachment); the inspector fills it.

    Thread: message thread only.
*/
struct InspectorRow
{
    int tab = 0;
    juce::String paramID;
    juce::Label label;
    InspectorSlider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

} // namespace kst
