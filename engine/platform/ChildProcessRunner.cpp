/*
 * Drives one child process through a ProcessPlatform object, turning its non-blocking reads and
 * writes into bounded waits. The loops share one pattern: drain standard error, move what bytes
 * they can, check for exit and limits, then wait a short slice and go round again. Nothing here
 * runs in the background, so the error pipe is emptied only while a caller is inside one of these
 * loops or readOutput. The started flag guards the calls, and run wraps the whole sequence for
 * callers that only want the result.
 */
#include "engine/platform/ChildProcessRunner.h"

#include "engine/platform/Utf8Text.h"

#include <chrono>

namespace kst
{
namespace
{
constexpr int readPieceBytes = 65536;         // largest single read of standard output
constexpr size_t maxErrorBytes = 64 * 1024;   // standard-error text kept
constexpr int waitSliceMs = 5;                // longest wait between checks of limits and exit

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot fire or delay a limit. The result
// is cut to whole milliseconds: 5.9 ms counts as 5, so a test for "> 5" passes from 6 ms on.
int64_t millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}
} // namespace

ChildProcessRunner::ChildProcessRunner() : process (ProcessPlatform::create()) {}

ChildProcessRunner::~ChildProcessRunner() = default; // the platform process kills a running child

bool ChildProcessRunner::start (const juce::StringArray& arguments, const Options& options)
{
    // One runner serves one launch: nothing sets started back to false, not even kill or detach. A
    // failed launch leaves it false, so start may be tried again.
    if (started)
        return false;
    started = process->launch (arguments, options);
    return started;
}

bool ChildProcessRunner::isRunning()
{
    return started && process->checkExit().state == ProcessExitStatus::State::running;
}

void ChildProcessRunner::drainError()
{
    char buffer[4096];
    for (;;)
    {
        const int n = process->read (ProcessPlatform::Stream::error, buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        errorBytes.append (buffer, (size_t) n);
    }
    // Drops the oldest bytes, since the last messages usually explain a failure: with 70000 bytes
    // held, the first 4464 go and 65536 stay.
    if (errorBytes.getSize() > maxErrorBytes)
        errorBytes.removeSection (0, errorBytes.getSize() - maxErrorBytes);
}

int ChildProcessRunner::readOutput (void* dest, int maxBytes)
{
    if (! started)
        return 0;
    drainError();
    // A closed pipe (negative) also comes back as 0, so callers need isOutputFinished to tell the
    // end from a pause.
    return juce::jmax (0, process->read (ProcessPlatform::Stream::output, dest, maxBytes));
}

bool ChildProcessRunner::isOutputFinished()
{
    if (! started)
        return true;
    char probe;
    // A zero-byte read tells "closed" (−1) from "open but empty" (0) without taking data.
    if (process->read (ProcessPlatform::Stream::output, &probe, 0) < 0)
        return true;
    return process->checkExit().hasEnded();
}

// A request for 0 bytes is complete at once. On any other outcome dest may hold a partial block,
// and its length is not reported.
ChildProcessRunner::ReadOutcome ChildProcessRunner::readExactly (void* dest, size_t numBytes, const ReadLimits& limits)
{
    auto* out = static_cast<char*> (dest);
    size_t got = 0;
    const auto began = Clock::now();
    auto lastProgress = began;
    bool sawExit = false; // the program ended: one more empty read ends the stream

    auto fail = [this] (ReadOutcome outcome)
    {
        kill();
        return outcome;
    };

    while (got < numBytes)
    {
        if (limits.shouldAbort && limits.shouldAbort())
            return fail (ReadOutcome::aborted);

        drainError();
        // The minimum is taken in size_t before the cast, so a huge request cannot overflow int.
        // For 150000 bytes with full reads the pieces are 65536, 65536 and 18928.
        const int n = process->read (ProcessPlatform::Stream::output, out + got,
                                     (int) juce::jmin ((size_t) readPieceBytes, numBytes - got));
        if (n > 0)
        {
            got += (size_t) n;
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 || ! started || sawExit)
            return ReadOutcome::ended;
        // The program may write and exit between the read above and this check. The flag sends the
        // loop back to collect those bytes, and the first empty read after that ends it.
        if (process->checkExit().hasEnded())
        {
            sawExit = true; // bytes may still sit in the pipe: read once more before giving up
            continue;
        }

        // The total time counts from the start of the call, the stall time from the last byte
        // received. A limit of 0 is a real limit, passed after one full millisecond; only a
        // negative one is off.
        if (limits.timeoutMs >= 0 && millisecondsSince (began) > limits.timeoutMs)
            return fail (ReadOutcome::timedOut);
        if (limits.stallMs >= 0 && millisecondsSince (lastProgress) > limits.stallMs)
            return fail (ReadOutcome::stalled);

        process->waitForOutput (waitSliceMs);
    }
    return ReadOutcome::complete;
}

// Unlike readExactly, a failure here does not kill the child, and part of the data may already
// have been delivered.
bool ChildProcessRunner::writeInput (const void* data, size_t numBytes, int timeoutMs,
                                     const std::function<bool()>& shouldAbort)
{
    if (! started)
        return false;

    auto* in = static_cast<const char*> (data);
    size_t done = 0;
    auto lastProgress = Clock::now();

    while (done < numBytes)
    {
        if (shouldAbort && shouldAbort())
            return false;

        // A child blocked on a full error pipe would stop reading its input, and this write would
        // then wait for nothing.
        drainError();
        const int n = process->write (in + done, (int) juce::jmin ((size_t) (1 << 20), numBytes - done), waitSliceMs);
        if (n < 0)
            return false;
        if (n > 0)
        {
            done += (size_t) n;
            // Restarts the time limit, so a slow but steady reader may take longer than timeoutMs
            // in total.
            lastProgress = Clock::now();
        }
        else if (millisecondsSince (lastProgress) > timeoutMs || process->checkExit().hasEnded())
        {
            return false;
        }
    }
    return true;
}

void ChildProcessRunner::closeInput()
{
    if (started)
        process->closeInput();
}

void ChildProcessRunner::detach()
{
    if (started)
        process->detach();
}

void ChildProcessRunner::kill()
{
    if (started)
        process->killAll();
}

void ChildProcessRunner::terminate (int graceMs)
{
    if (! started)
        return;

    process->requestTermination();
    // No sink is given, so late output is read and dropped; a full pipe cannot keep the program
    // from ending.
    waitForExit (graceMs);
    process->killAll();
}

ProcessExitStatus ChildProcessRunner::waitForExit (int timeoutMs, juce::MemoryOutputStream* outputSink,
                                                   size_t maxOutputBytes, const std::function<bool()>& shouldAbort)
{
    if (! started)
        return {};

    const auto began = Clock::now();
    juce::HeapBlock<char> buffer (readPieceBytes);

    auto drainOutput = [&]
    {
        for (;;)
        {
            drainError();
            const int n = process->read (ProcessPlatform::Stream::output, buffer.get(), readPieceBytes);
            if (n <= 0)
                return;
            // Without a sink the bytes are still read, to keep the pipe from filling up and
            // blocking the child.
            if (outputSink == nullptr)
                continue;
            // Tested before writing, so the sink stays within the cap and an oversized piece is
            // dropped whole. With a cap of 100000 and 65536 held, a piece of 40000 is refused.
            // Data already in the sink on entry counts too.
            if (outputSink->getDataSize() + (size_t) n > maxOutputBytes)
            {
                outputCapped = true;
                return;
            }
            outputSink->write (buffer.get(), (size_t) n);
        }
    };

    for (;;)
    {
        drainOutput();
        if (outputCapped)
        {
            kill();
            return process->checkExit();
        }
        const auto status = process->checkExit();
        if (status.hasEnded())
        {
            drainOutput(); // what the program wrote just before it ended
            return status;
        }
        if (millisecondsSince (began) > timeoutMs || (shouldAbort && shouldAbort()))
            return status;
        process->waitForOutput (waitSliceMs);
    }
}

ProcessExitStatus ChildProcessRunner::getExitStatus()
{
    return started ? process->checkExit() : ProcessExitStatus {};
}

juce::String ChildProcessRunner::getErrorText() const
{
    // The kept tail may start inside a character, and a program may print anything.
    return Utf8Text::decodeReplacingInvalid (errorBytes.getData(), errorBytes.getSize());
}

ChildProcessRunner::RunResult ChildProcessRunner::run (const juce::StringArray& arguments, int timeoutMs,
                                                       const Options& options, size_t maxOutputBytes)
{
    RunResult result;
    ChildProcessRunner runner;
    result.started = runner.start (arguments, options);
    if (! result.started)
        return result;

    juce::MemoryOutputStream collected;
    result.status = runner.waitForExit (timeoutMs, &collected, maxOutputBytes);

    // Tested before hasEnded, because a capped program has usually ended as well, and its cut
    // output must not pass for a full reply.
    if (runner.wasOutputCapped())
    {
        result.outputCapped = true;
    }
    else if (result.status.hasEnded())
    {
        result.output = collected.getMemoryBlock();
    }
    else
    {
        runner.kill();
        // The status from waitForExit still says running, so it is read again after the kill.
        result.status = runner.getExitStatus();
        result.timedOut = true;
    }
    result.errorText = runner.getErrorText();
    return result;
}

} // namespace kst
