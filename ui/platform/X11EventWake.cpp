// The framework's X11 declarations (its display connection, its Xlib bindings and lock) are
// only visible with this set before its GUI module's header is first included (other platforms
// ignore it).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/platform/X11EventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

#if JUCE_LINUX || JUCE_BSD

struct X11EventWake::Native
{
    ::Display* display = nullptr;
    ::Window window = 0;
    Atom wakeMessage = 0;

    ~Native()
    {
        // The framework may have closed its connection already when the program ends.
        if (window == 0 || ! isCurrentDisplay())
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow (display, window);
    }

    bool isCurrentDisplay() const
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr && display != nullptr && windowSystem->getDisplay() == display;
    }

    /** The framework's connection and our window on it, made on first use (none headless). */
    bool ready()
    {
        if (window != 0)
            return isCurrentDisplay();

        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return false;

        display = windowSystem->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        XSetWindowAttributes attributes {};
        window = x->xCreateWindow (display, x->xDefaultRootWindow (display), -10, -10, 1, 1, 0,
                                   CopyFromParent, InputOnly, nullptr, 0, &attributes);
        wakeMessage = x->xInternAtom (display, "QUORVANE_EVENT_WAKE", False);
        return window != 0;
    }

    bool wakeIfEventsWait()
    {
        if (! ready())
            return false;

        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // QueuedAlready counts what Xlib holds without reading the socket.
        if (x->xEventsQueued (display, QueuedAlready) <= 0)
            return false;

        // With no event mask the server hands the message to the window's maker: us.
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.display = display;
        message.xclient.window = window;
        message.xclient.message_type = wakeMessage;
        message.xclient.format = 32;
        x->xSendEvent (display, window, False, NoEventMask, &message);
        x->xFlush (display);
        return true;
    }
};

#else

struct X11EventWake::Native
{
    bool wakeIfEventsWait() { return false; }
};

#endif

X11EventWake::X11EventWake()
    : native (std::make_unique<Native>())
{
    startTimer (checkIntervalMs);
}

X11EventWake::~X11EventWake()
{
    stopTimer();
}

bool X11EventWake::wakeIfEventsWait()
{
    return native->wakeIfEventsWait();
}

void X11EventWake::timerCallback()
{
    wakeIfEventsWait();
}

} // namespace kst
