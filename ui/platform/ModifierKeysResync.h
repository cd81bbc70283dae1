#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/**
    Keeps the framework's record of the Shift, Ctrl and Alt keys true to the keyboard whenever
    the keyboard focus comes to a window of the program.

    On X11 the framework follows those keys by the presses and releases its windows receive, so
    a release that reaches none of them is missed: Alt+F4 on the stage window (the window manager
    takes the F4 and closes the window, and the Alt is let go while no window of the program has
    the keyboard), or Alt+Tab away and back. The record then holds the key down until the mouse
    next moves over a window of the program, and every key meanwhile arrives with it: Space as
    Alt+Space and F11 as Alt+F11, which the editor does not take.

    So whenever the keyboard focus moves to a component, this reads which of those keys the
    keyboard holds and takes out of the record those it does not. A key the record holds that
    the keyboard still holds then (the Alt of an Alt+F4 is often let go only after the focus has
    come back, and its release may still reach no window) is watched a few times a second until
    it is let go, and taken out then. It never puts a key in: a key pressed while a window of
    the program has the keyboard is reported by its own press. Off X11 it does nothing.

    One for the process, held by every editor through a juce::SharedResourcePointer.
    Thread: message thread only.
*/
class ModifierKeysResync : private juce::FocusChangeListener,
                           private juce::Timer
{
public:
    ModifierKeysResync();
    ~ModifierKeysResync() override;

    /** Takes the Shift, Ctrl and Alt keys that the keyboard does not hold now out of the
        framework's record; true when one was taken out. */
    static bool releaseKeysNotHeld();

    static constexpr int watchIntervalMs = 20;
    static constexpr int watchTicks = 250;   // about five seconds

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void timerCallback() override;

    /** Whether the framework's record holds Shift, Ctrl or Alt down. */
    static bool recordHoldsKeys();

    int ticksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE (ModifierKeysResync)
};

} // namespace kst
