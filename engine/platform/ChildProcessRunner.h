#pragma once

#include "engine/platform/ProcessPlatform.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kst
{

/** One external program run by this system (ffprobe, ffmpeg, the export pipe, curl, the
    headless renderer): started by name from the search path with an argument vector and no
    shell, standard input from the null device or a pipe we write, standard output kept apart
    from standard error, reads that never block, time limits that really fire, a kill that takes
    the child's whole process group, and an exit status that tells an exit code from a signal.

    Standard error is drained into a small buffer (the last 64 KiB) whenever the runner reads or
    waits, so a talkative child never blocks on a full error pipe.

    The child belongs to this object: the destructor kills it when it still runs, and it ends
    with the program in any case (a detached one too), however the program ends. An instance is
    used by one thread at a time (whichever thread started the program). */
class ChildProcessRunner
{
public:
    using Options = ProcessLaunchOptions;

    /** How a bounded read ended. Every outcome but complete and ended kills the child. */
    enum class ReadOutcome
    {
        complete,  // all bytes asked for arrived
        ended,     // the output closed, or the program ended, before they all arrived
        timedOut,  // more than timeoutMs passed since the read began
        stalled,   // no byte arrived for more than stallMs
        aborted    // shouldAbort said so
    };

    /** Limits of a bounded read; a negative time means no such limit. */
    struct ReadLimits
    {
        int timeoutMs = -1;
        int stallMs = -1;
        std::function<bool()> shouldAbort;
    };

    /** The most standard output that waitForExit and run keep by default (64 MiB): a program
        that prints without end must not grow this process without end. */
    static constexpr size_t defaultMaxOutputBytes = (size_t) 64 << 20;

    /** The result of run(): the exit status and all of standard output. */
    struct RunResult
    {
        bool started = false;
        bool timedOut = false;      // killed at the time limit; output is then empty
        bool outputCapped = false;  // killed for printing more than the cap; output is then empty
        ProcessExitStatus status;
        juce::MemoryBlock output;
        juce::String errorText;
    };

    ChildProcessRunner();
    ~ChildProcessRunner();

    ChildProcessRunner (const ChildProcessRunner&) = delete;
    ChildProcessRunner& operator= (const ChildProcessRunner&) = delete;

    /** Starts a program; arguments[0] is its name, looked up on the search path.
        False when it cannot be started, or when this runner already started one. */
    bool start (const juce::StringArray& arguments, const Options& options = {});

    bool isRunning();

    /** Reads at most maxBytes of standard output that have already arrived; 0 when none. */
    int readOutput (void* dest, int maxBytes);

    /** True once standard output can bring nothing more: it has closed, or the program has
        ended and nothing is left in the pipe. */
    bool isOutputFinished();

    /** Reads exactly numBytes of standard output into dest, in pieces of at most 64 KiB,
        waiting for them within the limits. */
    ReadOutcome readExactly (void* dest, size_t numBytes, const ReadLimits& limits);

    /** Writes all bytes to the program's standard input (started with inputFromPipe).
        False when the reader has gone, the input is closed, or no room came within timeoutMs
        since the last progress, or shouldAbort (asked between pieces, at least every few
        milliseconds while the pipe is full) said so. Never raises SIGPIPE. */
    bool writeInput (const void* data, size_t numBytes, int timeoutMs,
                     const std::function<bool()>& shouldAbort = {});

    /** Closes standard input, so the program sees its end. */
    void closeInput();

    /** Lets a running program run on by itself: it is no longer this runner's, is not killed by
        the destructor, and is drained and reaped in the background when it ends. */
    void detach();

    /** Kills the program and everything it started, and reaps it. */
    void kill();

    /** Asks the program to end by itself and waits at most graceMs for it (so it can clean up
        what it shares with others, as a server does), then kills what is left. */
    void terminate (int graceMs);

    /** Waits at most timeoutMs for the program to end, draining both output streams (standard
        output goes into outputSink when one is given, else it is dropped). When the sink would
        grow past maxOutputBytes the program is killed at once and wasOutputCapped() is true.
        shouldAbort, when given, is asked at least every few milliseconds; once it says so the
        wait ends at once with the program still running (the caller decides whether to kill it). */
    ProcessExitStatus waitForExit (int timeoutMs, juce::MemoryOutputStream* outputSink = nullptr,
                                   size_t maxOutputBytes = defaultMaxOutputBytes,
                                   const std::function<bool()>& shouldAbort = {});

    /** True once waitForExit killed the program for printing more than its cap. */
    bool wasOutputCapped() const noexcept { return outputCapped; }

    ProcessExitStatus getExitStatus();

    /** The latest standard-error text the program wrote (at most 64 KiB). */
    juce::String getErrorText() const;

    /** Runs a program to its end, reading its output while it runs (so output larger than the
        pipe never stalls it). When it has not ended within timeoutMs, or prints more than
        maxOutputBytes, it is killed and its output is dropped: a capped reply is a failed run. */
    static RunResult run (const juce::StringArray& arguments, int timeoutMs, const Options& options = {},
                          size_t maxOutputBytes = defaultMaxOutputBytes);

private:
    void drainError();

    std::unique_ptr<ProcessPlatform> process;
    bool started = false;
    bool outputCapped = false;
    juce::MemoryBlock errorBytes;
};

} // namespace kst
