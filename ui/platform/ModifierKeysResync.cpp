// The framework's X11 declarations (its display connection, its Xlib bindings and lock) are
// only visible with this set before its GUI module's header is first included (other platforms
// ignore it).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/platform/ModifierKeysResync.h"

namespace kst
{

namespace
{
    constexpr int keyboardModifierFlags = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                                        | juce::ModifierKeys::altModifier;

   #if JUCE_LINUX || JUCE_BSD
    /** The modifier bit of the Alt key: the server's mapping says which of Mod1..Mod5 it is. */
    unsigned int altMaskOf (::Display* display)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto altCode = x->xKeysymToKeycode (display, XK_Alt_L);
        unsigned int mask = 0;

        if (auto* mapping = x->xGetModifierMapping (display))
        {
            for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
                for (int k = 0; k < mapping->max_keypermod; ++k)
                    if (altCode != 0 && mapping->modifiermap[modifier * mapping->max_keypermod + k] == altCode)
                        mask = 1u << modifier;

            x->xFreeModifiermap (mapping);
        }

        return mask != 0 ? mask : (unsigned int) Mod1Mask;
    }

    /** The modifier keys the keyboard holds now, as the framework's flags; -1 without a display. */
    int keysHeldNow()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (display == nullptr)
            return -1;

        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;

        if (x->xQueryPointer (display, x->xDefaultRootWindow (display), &root, &child,
                              &rootX, &rootY, &windowX, &windowY, &mask) == False)
            return -1;

        int held = 0;
        if ((mask & ShiftMask) != 0)            held |= juce::ModifierKeys::shiftModifier;
        if ((mask & ControlMask) != 0)          held |= juce::ModifierKeys::ctrlModifier;
        if ((mask & altMaskOf (display)) != 0)  held |= juce::ModifierKeys::altModifier;
        return held;
    }
   #else
    int keysHeldNow() { return -1; }
   #endif
}

ModifierKeysResync::ModifierKeysResync()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ModifierKeysResync::~ModifierKeysResync()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool ModifierKeysResync::releaseKeysNotHeld()
{
    auto& record = juce::ModifierKeys::currentModifiers;
    if ((record.getRawFlags() & keyboardModifierFlags) == 0)
        return false;   // nothing down in the record: nothing to ask the server

    const int held = keysHeldNow();
    if (held < 0)
        return false;

    const int notHeld = record.getRawFlags() & keyboardModifierFlags & ~held;
    if (notHeld == 0)
        return false;

    record = record.withoutFlags (notHeld);
    return true;
}

bool ModifierKeysResync::recordHoldsKeys()
{
    return (juce::ModifierKeys::currentModifiers.getRawFlags() & keyboardModifierFlags) != 0;
}

void ModifierKeysResync::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr)
        return;

    releaseKeysNotHeld();

    // Still held as the focus arrives (the Alt of an Alt+F4 not yet let go): its release may
    // reach no window of the program either, so the keyboard is watched until it is let go.
    if (recordHoldsKeys())
    {
        ticksLeft = watchTicks;
        startTimer (watchIntervalMs);
    }
}

void ModifierKeysResync::timerCallback()
{
    releaseKeysNotHeld();

    if (! recordHoldsKeys() || --ticksLeft <= 0)
        stopTimer();
}

} // namespace kst
