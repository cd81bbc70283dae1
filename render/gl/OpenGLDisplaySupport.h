#pragma once

namespace kst
{

/** Whether the display the program's windows are on can give an OpenGL context of the kind a
    canvas asks for (the framework's default pixel format: 8-bit RGBA, double-buffered, a 16-bit
    depth buffer). On X11 this asks the server for the GLX extension and such a frame-buffer
    configuration: the framework's context crashes on a display that has none (for example an
    X server started without GLX), so a canvas asks first and stays on its CPU frame when the
    answer is no. Always true on other platforms, whose native contexts report failure themselves.

    Message thread (it uses the framework's X connection under its X lock).
*/
bool displaySupportsOpenGL();

} // namespace kst
