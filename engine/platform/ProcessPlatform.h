#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kst
{

/** How a child process ended, or that it has not ended yet. A normal exit carries its exit code,
    a death by a signal carries the signal number (never mistaken for exit code 0). */
struct ProcessExitStatus
{
    enum class State
    {
        notStarted,
        running,
        exited,
        killedBySignal
    };

    State state = State::notStarted;
    int exitCode = -1;     // valid when state is exited
    int signalNumber = 0;  // valid when state is killedBySignal

    bool hasEnded() const noexcept { return state == State::exited || state == State::killedBySignal; }
    bool exitedWith (int code) const noexcept { return state == State::exited && exitCode == code; }
};

/** How the standard streams of a new child are connected. */
struct ProcessLaunchOptions
{
    /** False: standard input reads from the null device. True: a pipe that the parent writes. */
    bool inputFromPipe = false;

    /** True: standard error goes to its own pipe, apart from standard output.
        False: standard error goes to the null device. */
    bool captureError = true;

    /** True: standard error goes into the standard-output pipe, so both arrive as one stream in
        the order the program wrote them (captureError is then ignored). */
    bool errorIntoOutput = false;

    /** When above 0, asks the operating system to grow the input pipe to this many bytes
        (where it allows that); the request is best effort. */
    int inputPipeBytes = 0;
};

/** The operating-system half of one child process: spawning from an argument vector (no shell),
    the three standard streams, non-blocking reads, writes that fail instead of raising a signal,
    killing the child with everything it started, and reaping its exit status. A child never
    outlives this program, however the program ends (ChildSpawner makes every one).

    One implementation per platform (ProcessPlatform_Posix.cpp here); ChildProcessRunner holds
    the portable logic on top of it. An instance is used by one thread at a time. */
class ProcessPlatform
{
public:
    enum class Stream
    {
        output,
        error
    };

    virtual ~ProcessPlatform() = default;

    /** Starts arguments[0], found on the search path, with the whole vector as its arguments
        (empty arguments included). False when the program cannot be started. */
    virtual bool launch (const juce::StringArray& arguments, const ProcessLaunchOptions& options) = 0;

    /** Reads what has arrived on a stream without blocking.
        Returns the number of bytes read (> 0), 0 when nothing is there now, −1 once the stream
        has closed (or was never opened). */
    virtual int read (Stream stream, void* dest, int maxBytes) = 0;

    /** Blocks for at most timeoutMs until an open output stream has bytes or closes. */
    virtual void waitForOutput (int timeoutMs) = 0;

    /** Writes up to numBytes to standard input, waiting at most timeoutMs for room in the pipe.
        Returns the bytes written (0 when the pipe stayed full), −1 when the reader is gone or
        the input is closed. Never raises a signal. */
    virtual int write (const void* data, int numBytes, int timeoutMs) = 0;

    /** Closes the parent's end of standard input, so the child sees its end. */
    virtual void closeInput() = 0;

    /** Kills the child, while it has not ended, with every process of its group, then reaps it. */
    virtual void killAll() = 0;

    /** Asks the child's whole group to end (a polite termination request the child may handle,
        e.g. to remove what it shared with others); does not wait and does not reap. */
    virtual void requestTermination() = 0;

    /** Leaves a running child running and hands it over: a background thread drains and drops
        whatever it still writes (so it never blocks on, or dies of, a closed pipe) and reaps it
        when it ends. Afterwards this object no longer owns a child: reads report a closed
        stream, checkExit reports not started, killAll does nothing. A child that has already
        ended is left as it is. */
    virtual void detach() = 0;

    /** The exit status, reaping the child when it has ended; never blocks. */
    virtual ProcessExitStatus checkExit() = 0;

    /** The implementation for this platform. */
    static std::unique_ptr<ProcessPlatform> create();
};

} // namespace kst
