// Window events that Xlib has read but the framework has not handled: left waiting, and handled
// once the wake looks.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "ui/platform/X11EventWake.h"

namespace
{
using qvgltest::pumpMessages;
using qvgltest::pumpUntil;

struct PaintCounter : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
};

/** Sends the window an exposure and reads it into Xlib's queue at once, as the framework's own
    calls between rounds of events do: the socket is left empty with the event queued. */
void strandAnExposure (juce::Component& window)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto windowHandle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent expose {};
    expose.xexpose.type = Expose;
    expose.xexpose.display = display;
    expose.xexpose.window = windowHandle;
    expose.xexpose.width = 50;
    expose.xexpose.height = 50;
    x->xSendEvent (display, windowHandle, False, NoEventMask, &expose);
    x->xSync (display, False);
}

int eventsQueued()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}
} // namespace

TEST (X11EventWake, AnEventLeftInXlibsQueueIsHandledOnceTheWakeLooks)
{
    QV_NEED_DISPLAY();

    PaintCounter window;
    window.setBounds (60, 60, 200, 120);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window.paints > 0; })) << "the window was never painted";

    window.paints = 0;
    strandAnExposure (window);
    ASSERT_GT (eventsQueued(), 0);

    // Without the wake the framework never sees it: nothing more arrives on the socket.
    pumpMessages (300);
    EXPECT_EQ (window.paints, 0) << "the framework handled an event left in Xlib's queue by itself";
    EXPECT_GT (eventsQueued(), 0);

    {
        kst::X11EventWake wake;
        EXPECT_TRUE (pumpUntil ([&] { return window.paints > 0 && eventsQueued() == 0; })) << "the exposure was not handled";
        EXPECT_EQ (eventsQueued(), 0);
        EXPECT_FALSE (wake.wakeIfEventsWait()) << "nothing waits, so nothing is sent";
    }
}

TEST (X11EventWake, ManyWakesShareTheProcessAndAHeadlessOneDoesNothing)
{
    QV_NEED_DISPLAY();

    // The editors of several plug-in instances share one.
    juce::SharedResourcePointer<kst::X11EventWake> first, second;
    EXPECT_EQ (&*first, &*second);
    EXPECT_FALSE (first->wakeIfEventsWait());
}
