// The framework's X11 declarations (its display connection, its Xlib bindings and lock) are
// only visible with this set before its GUI module's header is first included (other platforms
// ignore it).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/platform/FullScreenDocumentWindow.h"

namespace kst
{

namespace
{
    constexpr int frameWaitMs = 120000;          // how long it waits for the window manager to
                                                 // frame the window (a busy machine's may take
                                                 // many seconds; without one, none ever comes)
    constexpr int settleMs = 10000;              // how long it then puts the inside back, should
                                                 // the window manager keep placing it otherwise
    constexpr int returnWatchIntervalMs = 20;

    /** The window manager's frame around a window on the desktop, when it has said what it is. */
    juce::ComponentPeer::OptionalBorderSize frameOf (const juce::Component& window)
    {
        if (auto* peer = window.getPeer())
            return peer->getFrameSizeIfPresent();
        return {};
    }

   #if JUCE_LINUX || JUCE_BSD
    /** A window's own X11 window and the display it is on; no display when the window is not on
        the desktop or the window system is not running. */
    struct X11Window
    {
        ::Display* display = nullptr;
        ::Window handle = 0;
        juce::X11Symbols* x = nullptr;
    };

    X11Window x11WindowOf (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (peer == nullptr || display == nullptr)
            return {};
        return { display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), juce::X11Symbols::getInstance() };
    }
   #endif

    /** Where the window's inside is on the screen as the window system has it; the framework's
        own position where it cannot be asked. */
    juce::Point<int> insidePositionOnScreen (const juce::Component& window)
    {
       #if JUCE_LINUX || JUCE_BSD
        if (const auto native = x11WindowOf (window); native.display != nullptr)
        {
            auto* x = native.x;
            int rootX = 0, rootY = 0;
            ::Window child = 0;
            juce::XWindowSystemUtilities::ScopedXLock lock;
            if (x->xTranslateCoordinates (native.display, native.handle,
                                          x->xRootWindow (native.display, x->xDefaultScreen (native.display)),
                                          0, 0, &rootX, &rootY, &child))
            {
                const auto scale = window.getPeer()->getPlatformScaleFactor();
                return { juce::roundToInt (rootX / scale), juce::roundToInt (rootY / scale) };
            }
        }
       #endif
        return window.getScreenPosition();
    }

    /** True once the window sits in the window manager's frame. A window manager says what the
        frame will be before it has put the window into it and moved it there; judged before
        that, the inside would seem to be in place and then move by the frame. */
    bool isInsideItsFrame (const juce::Component& window)
    {
       #if JUCE_LINUX || JUCE_BSD
        const auto native = x11WindowOf (window);
        if (native.display == nullptr)
            return true;

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int numChildren = 0;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (! native.x->xQueryTree (native.display, native.handle, &root, &parent, &children, &numChildren))
            return true;
        if (children != nullptr)
            native.x->xFree (children);
        return parent != root;
       #else
        juce::ignoreUnused (window);
        return true;
       #endif
    }
}

FullScreenDocumentWindow::FullScreenDocumentWindow (const juce::String& title, juce::Colour backgroundColour,
                                                    int buttonsWanted)
    : juce::DocumentWindow (title, backgroundColour, buttonsWanted, false)
{
}

FullScreenDocumentWindow::~FullScreenDocumentWindow()
{
    returnWatch.stopTimer();
}

void FullScreenDocumentWindow::toggleFullScreen()
{
    setFullScreenWithoutFrame (! isFullScreen());
}

void FullScreenDocumentWindow::setFullScreenWithoutFrame (bool shouldBeFullScreen)
{
    if (shouldBeFullScreen == isFullScreen())
        return;

    // The native window is made anew either way: the component that had the keys gets them back.
    juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    if (focused != nullptr && focused != this && ! isParentOf (focused))
        focused = nullptr;

    if (shouldBeFullScreen)
    {
        returnWatch.stopTimer();
        windowedBounds = getBounds();
        const auto frame = frameOf (*this);
        windowedFrame = frame ? *frame : juce::BorderSize<int>();
        windowedWithNativeTitleBar = isUsingNativeTitleBar();

        // Without a native title bar (and with none of its own) the window can take the whole
        // display; the window manager draws nothing around it. Its own title bar's height is
        // read once the native one is gone, with which the framework reports it as 0.
        setUsingNativeTitleBar (false);
        windowedTitleBarHeight = getTitleBarHeight();
        setTitleBarHeight (0);
        setFullScreen (true);
    }
    else
    {
        setFullScreen (false);
        setTitleBarHeight (windowedTitleBarHeight);

        if (windowedWithNativeTitleBar)
        {
            // Asked to be up and left by its frame, the new framed window's inside lands on the
            // windowed bounds; the watch corrects a window manager that places it otherwise.
            setBounds (windowedBounds.translated (-windowedFrame.getLeft(), -windowedFrame.getTop()));
            setUsingNativeTitleBar (true);
            watchPlacement();
        }
        else
        {
            setBounds (windowedBounds);
        }
    }

    if (focused != nullptr && isShowing())
    {
        toFront (true);
        focused->grabKeyboardFocus();
    }
}

void FullScreenDocumentWindow::showOnDesktopAt (juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    addToDesktop();
    setVisible (true);
    keepInsideAt (bounds);
}

void FullScreenDocumentWindow::keepInsideAt (juce::Rectangle<int> bounds)
{
    windowedBounds = bounds;
    watchPlacement();
}

void FullScreenDocumentWindow::watchPlacement()
{
    returnWatch.frameDeadlineMs = juce::Time::getMillisecondCounterHiRes() + frameWaitMs;
    returnWatch.settleDeadlineMs = 0;
    returnWatch.startTimer (returnWatchIntervalMs);
}

FullScreenDocumentWindow::Placement FullScreenDocumentWindow::placeOnWindowedBounds()
{
    if (isFullScreen() || isMinimised() || ! isOnDesktop())
        return Placement::done;   // nothing to place any more

    const auto frame = frameOf (*this);
    if (! frame || (frame->getTopAndBottom() == 0 && frame->getLeftAndRight() == 0) || ! isInsideItsFrame (*this))
        return Placement::waitingForFrame;

    if (getBounds() == windowedBounds && insidePositionOnScreen (*this) == windowedBounds.getPosition())
        return Placement::done;

    // The framework now knows the frame, so this puts the inside, not the frame, there. It skips
    // bounds it believes the window has, so a window it has not yet heard was moved is asked
    // twice.
    if (getBounds() == windowedBounds)
        setBounds (windowedBounds.translated (1, 0));
    setBounds (windowedBounds);
    return Placement::placing;
}

void FullScreenDocumentWindow::ReturnWatch::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    switch (window.placeOnWindowedBounds())
    {
        case Placement::done:
            stopTimer();
            break;

        case Placement::waitingForFrame:
            if (now > frameDeadlineMs)
                stopTimer();
            break;

        case Placement::placing:
            if (settleDeadlineMs == 0)
                settleDeadlineMs = now + settleMs;
            else if (now > settleDeadlineMs)
                stopTimer();
            break;
    }
}

juce::BorderSize<int> FullScreenDocumentWindow::getBorderThickness()
{
    return isFullScreen() ? juce::BorderSize<int>() : juce::DocumentWindow::getBorderThickness();
}

} // namespace kst
