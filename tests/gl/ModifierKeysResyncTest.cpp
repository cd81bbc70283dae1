// The framework's record of the modifier keys against the keyboard: a key whose release reached
// no window of the program is taken out when the focus comes to one, at once when it is already
// let go, and once it is let go when it is still held then; a key the keyboard holds stays.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "engine/platform/ChildProcessRunner.h"
#include "ui/platform/ModifierKeysResync.h"

namespace
{
using qvgltest::pumpMessages;
using Keys = juce::ModifierKeys;

struct FocusWindow : juce::Component
{
    FocusWindow()
    {
        for (auto* c : { &first, &second })
        {
            c->setWantsKeyboardFocus (true);
            addAndMakeVisible (*c);
        }
        setBounds (40, 40, 200, 100);
        first.setBounds (0, 0, 100, 100);
        second.setBounds (100, 0, 100, 100);
        addToDesktop (0);
        setVisible (true);
    }

    juce::Component first, second;
};

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return kst::ChildProcessRunner::run (command, 10000).status.exitedWith (0);
}

/** Pumps the message loop until `condition` holds or about `ms` passed. */
bool pumpUntil (const std::function<bool()>& condition, int ms)
{
    for (int waited = 0; waited < ms && ! condition(); waited += 20)
        pumpMessages (20);
    return condition();
}

/** The keyboard focus to no window, as the X server leaves it when the focused window goes: a
    key released now reaches no window of the program. */
void focusNoWindow()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSetInputFocus (display, None, RevertToNone, CurrentTime);
    juce::X11Symbols::getInstance()->xSync (display, False);
}

bool recordHolds (int flags) { return (Keys::currentModifiers.getRawFlags() & flags) == flags; }
} // namespace

TEST (ModifierKeysResync, KeysWhoseReleaseNoWindowSawLeaveTheRecordWhenTheFocusComes)
{
    QV_NEED_DISPLAY();
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed";

    kst::ModifierKeysResync resync;
    FocusWindow window;
    pumpMessages (300);
    ASSERT_NE (window.getPeer(), nullptr);

    // Alt down in the record, not on the keyboard: out as the focus comes.
    Keys::currentModifiers = Keys::currentModifiers.withFlags (Keys::altModifier);
    window.first.grabKeyboardFocus();
    EXPECT_TRUE (pumpUntil ([] { return ! recordHolds (Keys::altModifier); }, 2000)) << "Alt stayed in the record";

    // Shift held on the keyboard stays in the record; Alt beside it goes.
    ASSERT_TRUE (xdotool ({ "keydown", "shift" }));
    Keys::currentModifiers = Keys::currentModifiers.withFlags (Keys::shiftModifier | Keys::altModifier);
    window.second.grabKeyboardFocus();
    EXPECT_TRUE (pumpUntil ([] { return ! recordHolds (Keys::altModifier); }, 2000)) << "Alt stayed in the record";
    EXPECT_TRUE (recordHolds (Keys::shiftModifier)) << "a key the keyboard holds left the record";

    // Its release reaches no window of the program: it leaves the record once let go.
    focusNoWindow();
    ASSERT_TRUE (xdotool ({ "keyup", "shift" }));
    EXPECT_TRUE (pumpUntil ([] { return ! recordHolds (Keys::shiftModifier); }, 5000)) << "Shift stayed in the record after its release";

    Keys::currentModifiers = Keys::currentModifiers.withoutFlags (Keys::allKeyboardModifiers);
}
