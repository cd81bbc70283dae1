#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace qvtest
{

/** A virtual X display for a test program: start() runs Xvfb on a free display number and points
    DISPLAY at it (call it before the framework opens its X connection); the server is killed
    when the object goes. Tests skip, saying `problem`, when it could not start. */
class VirtualDisplay
{
public:
    ~VirtualDisplay() { stop(); }

    void start (int width, int height)
    {
        if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        {
            problem = "Xvfb is not installed";
            return;
        }

        // A pid-based number keeps parallel test processes apart; taken numbers are skipped.
        const int first = 300 + static_cast<int> (getpid() % 2000);
        for (int number = first; number < first + 40; ++number)
        {
            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists() || socket.exists())
                continue;

            const juce::StringArray command { "Xvfb", ":" + juce::String (number), "-screen", "0",
                                              juce::String (width) + "x" + juce::String (height) + "x24",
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
                return;
            }

            // Not ours to clean up: the number may belong to a server that started meanwhile.
            server.kill();
            server.waitForProcessToFinish (5000);
        }

        problem = "Xvfb did not start on any free display number";
    }

    bool isReady() const noexcept { return runningNumber >= 0; }

    juce::String problem { "Xvfb was not started" };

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

} // namespace qvtest
