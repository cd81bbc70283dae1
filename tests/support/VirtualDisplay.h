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

    /** extraArguments go to the server after the display's own (such as "-extension GLX"). */
    void start (int width, int height, const juce::StringArray& extraArguments = {})
    {
        if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        {
            problem = "Xvfb is not installed";
            return;
        }

        // A free number is the one whose lock file holds our server's process id: a number that
        // another test program's server took at the same moment makes ours exit, and a stale
        // socket of a killed server is replaced by the server that holds the lock. The shell
        // says the server's process id (its own, which exec hands on) before it becomes Xvfb.
        const int first = 300 + static_cast<int> (getpid() % 600);
        for (int number = first; number < first + 100; ++number)
        {
            const juce::File lock ("/tmp/.X" + juce::String (number) + "-lock");
            if (lock.exists())
                continue;

            juce::StringArray command { "sh", "-c", "echo $$; exec Xvfb \"$@\" 2>/dev/null", "sh",
                                        ":" + juce::String (number), "-screen", "0",
                                        juce::String (width) + "x" + juce::String (height) + "x24",
                                        "-nolisten", "tcp", "-noreset" };
            command.addArray (extraArguments);
            if (! server.start (command, juce::ChildProcess::wantStdOut))
                continue;

            juce::String pid;
            char c = 0;
            while (pid.length() < 12 && server.readProcessOutput (&c, 1) == 1 && c != '\n')
                pid += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);

            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            while (server.isRunning() && ! (lock.loadFileAsString().trim() == pid && socket.exists())
                   && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);

            // Until the server has made its socket, the one there may be a killed server's,
            // which refuses connections: the display is ready once a client gets an answer. (The
            // server does not reset when that client goes, which would refuse the next one a while.)
            while (server.isRunning() && pid.isNotEmpty() && lock.loadFileAsString().trim() == pid
                   && ! answers (":" + juce::String (number)) && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (20);

            if (server.isRunning() && pid.isNotEmpty() && lock.loadFileAsString().trim() == pid && answers (":" + juce::String (number)))
            {
                runningNumber = number;
                setenv ("DISPLAY", (":" + juce::String (number)).toRawUTF8(), 1);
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
    /** Whether an X client is answered on `display` (xprop ends well only then). */
    static bool answers (const juce::String& display)
    {
        juce::ChildProcess xprop;
        return xprop.start (juce::StringArray { "xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK" }, 0)
            && xprop.waitForProcessToFinish (30000) && xprop.getExitCode() == 0;
    }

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
