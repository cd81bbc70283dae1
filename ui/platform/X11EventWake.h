#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace kst
{

/**
    Wakes the message loop for window-system events that have been read but not handled.

    On X11 the framework handles window events only when its display connection's socket has
    data to read. Some of its own calls between two rounds of events read whatever the server has
    sent into Xlib's queue while looking for one kind of event (before each window repaints, it
    looks for the server's word that the last picture was shown) and leave the rest in that queue.
    The socket is then empty, so the key presses and clicks read with it wait, unhandled, until
    the server next sends something at a moment the loop is listening. With a menu open over a
    window whose picture moves, that may be never: the picture goes on moving, and the menu
    ignores the keyboard and the mouse.

    A few times a second this looks, without reading the socket, whether Xlib holds events. If it
    does, it sends a message to a small unmapped window of its own; the message's arrival makes
    the socket readable, and the framework then handles everything queued (it passes over events
    for windows it did not make). Off X11 it does nothing.

    One for the process, as there is one message loop: editors hold it through a
    juce::SharedResourcePointer. Threads: message thread only.
*/
class X11EventWake : private juce::Timer
{
public:
    X11EventWake();
    ~X11EventWake() override;

    /** Looks once, now: true if events were waiting and a wake-up was sent. */
    bool wakeIfEventsWait();

    static constexpr int checkIntervalMs = 40;

private:
    void timerCallback() override;

    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (X11EventWake)
};

} // namespace kst
