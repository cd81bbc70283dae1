/*
 * Turns an unmodified Up or Down into a step for `onStepKey` and returns its answer as it is: a
 * false result does not fall back to juce::ListBox, an unset callback does.
 */
#include "ui/pool/EffectsPoolListBox.h"

namespace kst
{

int EffectsPoolListBox::stepForKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return 0;

    if (key.isKeyCode (juce::KeyPress::upKey))
        return -1;
    if (key.isKeyCode (juce::KeyPress::downKey))
        return 1;
    return 0;
}

bool EffectsPoolListBox::keyPressed (const juce::KeyPress& key)
{
    if (const auto step = stepForKey (key); step != 0 && onStepKey != nullptr)
        return onStepKey (step);

    return juce::ListBox::keyPressed (key);
}

} // namespace kst
