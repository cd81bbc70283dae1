// The OpenGL tests run on a virtual X display of their own: the main starts Xvfb on a free
// display number before the framework opens its X connection, and the tests skip (saying why)
// only when no Xvfb could be started.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GLTestDisplay.h"

#include <unistd.h>

namespace qvgltest
{
juce::String displayProblem = "Xvfb was not started";
bool displayReady = false;
}

namespace
{
/** Owns the Xvfb process; kills it when the tests are done. */
class VirtualDisplay
{
public:
    ~VirtualDisplay() { stop(); }

    void start()
    {
        if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        {
            qvgltest::displayProblem = "Xvfb is not installed";
            return;
        }

        // A pid-based number keeps parallel test processes apart; taken numbers are skipped.
        const int first = 300 + static_cast<int> (getpid() % 2000);
        for (int number = first; number < first + 40; ++number)
        {
            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists() || socket.exists())
                continue;

            const juce::StringArray command { "Xvfb", ":" + juce::String (number), "-screen", "0", "1280x720x24",
                                              "-nolisten", "tcp" };
            if (! server.start (command, 0))
                continue;

            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (server.isRunning() && ! socket.exists() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);

            if (server.isRunning() && socket.exists())
            {
                runningNumber = number;
                setenv ("DISPLAY", (":" + juce::String (number)).toRawUTF8(), 1);
                qvgltest::displayReady = true;
                return;
            }

            // Not ours to clean up: the number may belong to a server that started meanwhile.
            server.kill();
            server.waitForProcessToFinish (5000);
        }

        qvgltest::displayProblem = "Xvfb did not start on any free display number";
    }

private:
    /** Kills the server that came up and removes the lock file and socket it cannot remove
        itself after a kill, so that the number is free again. */
    void stop()
    {
        if (runningNumber < 0)
            return;
        if (server.isRunning())
            server.kill();
        server.waitForProcessToFinish (5000);
        juce::File ("/tmp/.X" + juce::String (runningNumber) + "-lock").deleteFile();
        juce::File ("/tmp/.X11-unix/X" + juce::String (runningNumber)).deleteFile();
        runningNumber = -1;
    }

    juce::ChildProcess server;
    int runningNumber = -1;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    VirtualDisplay display;
    if (! GTEST_FLAG_GET (list_tests))
        display.start();

    // Not a JUCEApplication: without this the framework's X error handlers are missing and the
    // first window on a display with no window manager ends the process (BadAtom).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    return result;
}
