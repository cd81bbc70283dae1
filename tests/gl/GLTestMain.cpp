// The OpenGL tests run on a virtual X display of their own: the main starts Xvfb on a free
// display number before the framework opens its X connection, and the tests skip (saying why)
// only when no Xvfb could be started.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"
#include "VirtualDisplay.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace qvgltest
{
juce::String displayProblem = "Xvfb was not started";
bool displayReady = false;
}

namespace
{
/** Keeps every DRI driver that Mesa loaded (llvmpipe's swrast_dri.so here) in memory until the
    process ends. Mesa unloads it when the framework closes the X display, after which the
    allocations its globals still pointed to look like leaks to LeakSanitizer, with no name to
    tell them by. Kept loaded, they stay reachable, and any real leak is reported by name. */
void keepGraphicsDriversLoaded()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
    {
        const juce::String path (info->dlpi_name);
        if (path.endsWith ("_dri.so"))
            dlopen (info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
    }, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    qvtest::VirtualDisplay display;
    if (! GTEST_FLAG_GET (list_tests))
    {
        // QV_XVFB_ARGUMENTS gives the server more arguments: a test that runs this program again
        // as a child uses it for a display without OpenGL (-extension GLX).
        const auto extra = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("QV_XVFB_ARGUMENTS", {}), false);
        display.start (1280, 720, extra);
        qvgltest::displayReady = display.isReady();
        qvgltest::displayProblem = display.problem;
    }

    // Not a JUCEApplication: without this the framework's X error handlers are missing and the
    // first window on a display with no window manager ends the process (BadAtom).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
        keepGraphicsDriversLoaded();
    }
    return result;
}
