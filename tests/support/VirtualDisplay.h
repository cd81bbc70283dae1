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

        // Xvfb picks a free display number itself and writes it to its output (-displayfd): a
        // number chosen here could collide with another test program starting at the same time.
        const juce::StringArray command { "Xvfb", "-displayfd", "1", "-screen", "0",
                                          juce::String (width) + "x" + juce::String (height) + "x24",
                                          "-nolisten", "tcp" };
        if (server.start (command, juce::ChildProcess::wantStdOut))
        {
            juce::String number;
            char c = 0;
            while (number.length() < 8 && server.readProcessOutput (&c, 1) == 1 && c != '\n')
                number += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);

            const juce::File socket ("/tmp/.X11-unix/X" + number);
            if (number.isNotEmpty() && number.containsOnly ("0123456789") && server.isRunning() && socket.exists())
            {
                runningNumber = number.getIntValue();
                setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
                return;
            }

            server.kill();
            server.waitForProcessToFinish (5000);
        }

        problem = "Xvfb did not start";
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
