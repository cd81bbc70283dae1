// A helper program for the end-to-end tests: says whether the X server still holds a pointer
// button down on the display in DISPLAY.
//
//     quorvane_pointer_buttons
//
// A window manager that focuses and raises a window on a click (openbox does) holds the
// pointer's events from that click until it has done so, while keys go on to the focused
// window; so a key sent right after a click can reach the program before the click does. The
// button stays down in the server until the window manager has passed the click on and its
// release has been taken, which is when a key sent next arrives after it.
//
// Prints the held buttons' mask; exit code 0: no button is down; 1: a button is down; 2: no
// display.
#include <X11/Xlib.h>
#include <cstdio>

int main()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    XCloseDisplay (display);

    const unsigned int buttons = mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    std::printf ("0x%x\n", buttons);
    return buttons == 0 ? 0 : 1;
}
