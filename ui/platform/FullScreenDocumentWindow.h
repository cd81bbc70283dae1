#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kst
{

/** A document window whose full screen covers the whole display with its content alone, and
    which comes back from it with its title bar exactly where it was.

    The framework's full screen of a window with a native title bar only maximises it under an
    X11 window manager (the title bar and the frame stay). So for full screen the window leaves
    its native title bar (its native window is made anew without one, and its own title bar is
    0 high), and gets it back on the way out.

    Coming back, the framed native window is made anew, and the window manager puts the top left
    of the frame, not of the inside, where the window asks to be; the framework does not know the
    new frame yet, so the window would come back lower and further right by the frame each time.
    So the window asks to be up and left by the frame it had, and once the new frame is known it
    puts its inside back onto its windowed bounds if it landed elsewhere. A window first shown
    with showOnDesktopAt (or watched with keepInsideAt) is placed the same way: a new window's
    frame lands where the window asked its inside to be while the frame was not known yet, and
    on a busy machine the window manager may place it by its own rules (in a corner) before the
    window's own place reaches it. Where the inside is, is asked of the window system itself:
    the framework's record may not yet have heard of a move the window manager made.

    Used by the standalone program's main window and the stage window.
    Thread: message thread only.
*/
class FullScreenDocumentWindow : public juce::DocumentWindow
{
public:
    FullScreenDocumentWindow (const juce::String& title, juce::Colour backgroundColour, int buttonsWanted);
    ~FullScreenDocumentWindow() override;

    /** Switches between full screen and the framed window. */
    void toggleFullScreen();

    /** Puts the window on the desktop, its inside at `bounds`, and shows it; once the window
        manager has framed it, the inside is put back there if it landed elsewhere. */
    void showOnDesktopAt (juce::Rectangle<int> bounds);

    /** For a window already shown at `bounds`: once the window manager has framed it, its inside
        is put back there if it landed elsewhere. */
    void keepInsideAt (juce::Rectangle<int> bounds);

    /** No border in full screen, where the content fills the display. */
    juce::BorderSize<int> getBorderThickness() override;

private:
    enum class Placement { waitingForFrame, placing, done };

    /** Waits for the window manager to put the window into its frame, however long that takes
        (within a bound, for a display that has none), then puts the inside back on its windowed
        bounds until it stays there (also within a bound, for one that will not let it). */
    struct ReturnWatch : juce::Timer
    {
        explicit ReturnWatch (FullScreenDocumentWindow& w) : window (w) {}
        void timerCallback() override;

        FullScreenDocumentWindow& window;
        double frameDeadlineMs = 0, settleDeadlineMs = 0;
    };

    /** Full screen without a frame, or back to the framed window at its windowed bounds. */
    void setFullScreenWithoutFrame (bool shouldBeFullScreen);

    /** Done once the window's inside is on its windowed bounds in its frame; asks for it to be
        put there when the frame is known and it is elsewhere. */
    Placement placeOnWindowedBounds();

    /** Watches for a new frame, and puts the inside on its windowed bounds under it. */
    void watchPlacement();

    juce::Rectangle<int> windowedBounds;    // the inside's bounds before full screen
    juce::BorderSize<int> windowedFrame;    // the window manager's frame around it then
    int windowedTitleBarHeight = 0;        // its own title bar's height, native or not
    bool windowedWithNativeTitleBar = true;
    ReturnWatch returnWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenDocumentWindow)
};

} // namespace kst
