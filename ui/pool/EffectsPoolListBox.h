#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kst
{

/** The effects pool's list. It is the framework's list box except for Up and Down without
    shift, ctrl or alt: those go to `onStepKey` (the pool's stepping, which previews the effect
    it reaches) instead of only moving the selection, so the arrow keys do the same whether the
    list or another part of the editor has the focus.

    Thread: message thread.
*/
class EffectsPoolListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;

    /** Called with -1 for Up and +1 for Down; its result says whether the key was used. */
    std::function<bool (int delta)> onStepKey;

    bool keyPressed (const juce::KeyPress& key) override;

    /** The step an arrow key asks for: -1, +1, or 0 for any other key or with a modifier. */
    static int stepForKey (const juce::KeyPress& key);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsPoolListBox)
};

} // namespace kst
