/*
 * Probes an X11 display for GLX and a matching frame-buffer configuration without creating a
 * context; other platforms get a fixed yes. The checks run from cheapest to most specific, each
 * relying on the one before: connection, extension, configuration.
 */
#include "render/gl/OpenGLDisplaySupport.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 // Has to be defined before the include below, which reads it to expose the X11 types and symbols
 // used here.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <GL/glx.h>
#endif

namespace kst
{

bool displaySupportsOpenGL()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    // Held until return, so it covers the GLX queries and the release of their result.
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    int errorBase = 0, eventBase = 0;
    if (! glXQueryExtension (display, &errorBase, &eventBase))
        return false;

    // The attributes the framework's X11 context chooses its configuration by, for its default
    // pixel format (no multisampling, no accumulation buffer).
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                               GLX_DEPTH_SIZE, 16,
                               GLX_STENCIL_SIZE, 0,
                               None };

    int count = 0;
    auto* x11 = juce::X11Symbols::getInstance();
    auto* configs = glXChooseFBConfig (display, x11->xDefaultScreen (display), attributes, &count);
    // The array belongs to the caller. Below, the pointer is only compared with null, not
    // followed.
    if (configs != nullptr)
        x11->xFree (configs);

    return configs != nullptr && count > 0;
   #else
    return true;
   #endif
}

} // namespace kst
