/*
 * Starts real child processes, small shell scripts and system tools, and checks what
 * ChildProcessRunner reports about them. The static run() starts, reads and waits in one call,
 * while a runner object goes through start, then reads or writes, then an end by exit, kill,
 * terminate, detach or destruction. Scripts whose survivors matter log their pid, which also
 * serves as their process group id. Where a test has to prove that the runner ended a program,
 * that program would go on for 30 s or more by itself, and the time bounds stay below that.
 */
#include "engine/platform/ChildProcessRunner.h"

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>

using kst::ChildProcessRunner;
using kst::ProcessExitStatus;
using qvtest::FakeProgramFolder;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The output is a block of bytes with no terminator, so its length has to be passed along.
juce::String outputText (const ChildProcessRunner::RunResult& r)
{
    return juce::String::fromUTF8 (static_cast<const char*> (r.output.getData()), (int) r.output.getSize());
}
} // namespace

TEST (ChildProcess, KeepsStandardOutputApartFromStandardError)
{
    FakeProgramFolder fakes;
    // The two streams alternate, so a mix-up would show in either text. An exit code other than 0
    // still counts as started and keeps the output.
    fakes.addProgram ("talker", "echo out1; echo err1 >&2; echo out2; echo err2 >&2; exit 3");

    auto r = ChildProcessRunner::run ({ "talker" }, 5000);
    ASSERT_TRUE (r.started);
    EXPECT_FALSE (r.timedOut);
    EXPECT_EQ (outputText (r), "out1\nout2\n");
    EXPECT_EQ (r.errorText, "err1\nerr2\n");
    EXPECT_TRUE (r.status.exitedWith (3));
}

TEST (ChildProcess, ExitStatusTellsExitCodesFromSignals)
{
    FakeProgramFolder fakes;
    struct Case { const char* body; ProcessExitStatus::State state; int code; int signal; };
    // $$ is the script's own pid, so the shell itself dies of the signal rather than exiting with
    // a code. Just the field that fits the state is compared later; the other one is a filler.
    const Case cases[] = {
        { "exit 0", ProcessExitStatus::State::exited, 0, 0 },
        { "exit 1", ProcessExitStatus::State::exited, 1, 0 },
        { "exit 42", ProcessExitStatus::State::exited, 42, 0 },
        { "kill -TERM $$", ProcessExitStatus::State::killedBySignal, -1, SIGTERM },
        { "kill -KILL $$", ProcessExitStatus::State::killedBySignal, -1, SIGKILL },
    };
    for (auto& c : cases)
    {
        fakes.addProgram ("prog", c.body);
        auto r = ChildProcessRunner::run ({ "prog" }, 5000);
        SCOPED_TRACE (c.body);
        ASSERT_TRUE (r.started);
        EXPECT_EQ (r.status.state, c.state);
        if (c.state == ProcessExitStatus::State::exited)
            EXPECT_EQ (r.status.exitCode, c.code);
        else
            EXPECT_EQ (r.status.signalNumber, c.signal);
    }
}

TEST (ChildProcess, PassesTheArgumentVectorAsItIsWithoutAShell)
{
    FakeProgramFolder fakes;
    // The count comes first and the brackets mark the edges of each argument, so empty ones at the
    // start and the end can be seen. A shell on the way would expand $HOME and cut the line at the
    // semicolon.
    fakes.addProgram ("args", "echo $#; for a in \"$@\"; do printf '[%s]' \"$a\"; done");

    auto r = ChildProcessRunner::run ({ "args", "", "two words", "$HOME;*", "" }, 5000);
    EXPECT_EQ (outputText (r), "4\n[][two words][$HOME;*][]");
}

TEST (ChildProcess, AMissingProgramDoesNotStart)
{
    ChildProcessRunner runner;
    EXPECT_FALSE (runner.start ({ "qv-no-such-program-anywhere" }));
    EXPECT_FALSE (runner.isRunning());
    EXPECT_FALSE (ChildProcessRunner::run ({ "qv-no-such-program-anywhere" }, 1000).started);
    EXPECT_FALSE (ChildProcessRunner::run ({}, 1000).started);
}

TEST (ChildProcess, ReadsReturnWhatHasArrivedWithoutBlocking)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("slow", "printf abc; sleep 30");

    ChildProcessRunner runner;
    ASSERT_TRUE (runner.start ({ "slow" }));
    char buffer[16] = {};
    int got = 0;
    // The three bytes may arrive in pieces, so each read appends after what is there and gets the
    // room left, 16 - got.
    ASSERT_TRUE (qvtest::waitUntil ([&] { got += runner.readOutput (buffer + got, 16 - got); return got >= 3; }, 5000));
    EXPECT_EQ (juce::String (buffer, 3), "abc");

    const auto before = nowMs();
    // 0 stands for nothing to read at the moment; isOutputFinished tells that apart from the end
    // of the output.
    EXPECT_EQ (runner.readOutput (buffer, 16), 0);
    EXPECT_LT (nowMs() - before, 10000.0); // a read that blocked would wait for the program's 30 s
    EXPECT_TRUE (runner.isRunning());
    EXPECT_FALSE (runner.isOutputFinished());
}

TEST (ChildProcess, BoundedReadsEndCompleteEndedStalledOrTimedOut)
{
    FakeProgramFolder fakes;
    struct Case
    {
        const char* name;
        const char* body;
        size_t bytes;
        int timeoutMs, stallMs;
        ChildProcessRunner::ReadOutcome expected;
        double minMs;
    };
    // The outcome tells how a read ended; the times only bound it (the programs run for 30 s or
    // for ever), with slack for a busy machine. The trickle's gaps of 50 ms stay far below its
    // stall limit however busy the machine.
    using O = ChildProcessRunner::ReadOutcome;
    // A read is complete once all its bytes are there, even if the child has exited. 10 bytes of
    // 100 and then the end of the stream make it ended. 1000 of 2000 and then 300 ms of silence
    // make it stalled, long before the 10 s deadline. Each byte of the trickle restarts the stall
    // clock, and some 40 bytes in 2000 ms are far from 100,000, so the deadline ends it. The lower
    // bounds sit 10 ms under the limits.
    const Case cases[] = {
        // 300 000 bytes is more than any pipe holds: the read has to drain while the child writes.
        { "exact", "head -c 300000 /dev/zero", 300000, 5000, 5000, O::complete, 0 },
        { "short output", "head -c 10 /dev/zero", 100, 5000, 5000, O::ended, 0 },
        { "exit with bytes left in the pipe", "head -c 4000 /dev/zero; exit 0", 4000, 5000, 5000, O::complete, 0 },
        { "half then silence", "head -c 1000 /dev/zero; sleep 30", 2000, 10000, 300, O::stalled, 290 },
        { "trickle past the deadline", "while true; do printf x; sleep 0.05; done", 100000, 2000, 1000, O::timedOut, 1990 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fakes.addProgram ("prog", juce::String (fakes.recordPidLine ("prog")) + "\n" + c.body);
        ChildProcessRunner runner;
        ASSERT_TRUE (runner.start ({ "prog" }));
        juce::HeapBlock<char> buffer (c.bytes);
        const auto before = nowMs();
        EXPECT_EQ (runner.readExactly (buffer.get(), c.bytes, { c.timeoutMs, c.stallMs, {} }), c.expected);
        const auto elapsed = nowMs() - before;
        EXPECT_GE (elapsed, c.minMs);
        EXPECT_LT (elapsed, 10000.0 + 10000.0);
        // These two outcomes come with a kill made by the read itself; the test makes none.
        if (c.expected == O::stalled || c.expected == O::timedOut)
        {
            // The kill took the script and the program it was running (sleep) with it.
            EXPECT_EQ (runner.getExitStatus().signalNumber, SIGKILL);
            EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("prog")));
        }
    }
}

TEST (ChildProcess, AbortEndsABoundedReadAndKills)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("prog", "sleep 30");
    ChildProcessRunner runner;
    ASSERT_TRUE (runner.start ({ "prog" }));
    const auto abortAt = nowMs() + 100;
    char byte;
    // Limits of -1 do not end the read, which leaves the callback. Aborting a read kills the
    // child, unlike aborting waitForExit.
    EXPECT_EQ (runner.readExactly (&byte, 1, { -1, -1, [&] { return nowMs() > abortAt; } }),
               ChildProcessRunner::ReadOutcome::aborted);
    EXPECT_FALSE (runner.isRunning());
}

TEST (ChildProcess, AnAbortedWaitEndsAtOnceAndLeavesTheProgramToTheCaller)
{
    ChildProcessRunner runner;
    ASSERT_TRUE (runner.start ({ "sleep", "30" }));
    // The waiting thread reads this flag while the other sets it, hence the atomic. It is declared
    // before the thread, which is joined before either goes out of scope.
    std::atomic<bool> abort { false };
    std::thread other ([&] { juce::Thread::sleep (100); abort = true; });

    // A time limit the test would notice: only the abort, asked from another thread, ends it.
    juce::MemoryOutputStream out;
    const auto status = runner.waitForExit (60000, &out, ChildProcessRunner::defaultMaxOutputBytes,
                                            [&] { return abort.load(); });
    other.join();
    EXPECT_FALSE (status.hasEnded());
    EXPECT_TRUE (runner.isRunning());
    runner.kill();
    EXPECT_FALSE (runner.isRunning());
}

TEST (ChildProcess, RunKillsAProgramThatMissesItsTimeAndDropsItsOutput)
{
    FakeProgramFolder fakes;
    // The script prints a line before it hangs, so the empty output checked below means that the
    // run discards what it has read.
    fakes.addProgram ("hang", fakes.recordPidLine ("hang") + "\necho partial; sleep 30");

    const auto before = nowMs();
    auto r = ChildProcessRunner::run ({ "hang" }, 300);
    const auto elapsed = nowMs() - before;
    EXPECT_TRUE (r.timedOut);
    EXPECT_EQ (r.output.getSize(), 0u);
    EXPECT_EQ (r.status.state, ProcessExitStatus::State::killedBySignal);
    EXPECT_GE (elapsed, 290.0);
    EXPECT_LT (elapsed, 300.0 + 10000.0); // far below the program's own 30 s
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("hang")));
}

TEST (ChildProcess, RunReadsWhileWaitingSoLargeOutputAndNoisyErrorsNeverStall)
{
    FakeProgramFolder fakes;
    // Each stream gets 1 MiB, the errors after the output. A parent that read after the exit, or
    // drained one stream alone, would leave the child blocked on a full pipe.
    fakes.addProgram ("big", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero | tr '\\0' x >&2; echo done >&2");

    auto r = ChildProcessRunner::run ({ "big" }, 5000);
    EXPECT_FALSE (r.timedOut);
    EXPECT_TRUE (r.status.exitedWith (0));
    EXPECT_EQ (r.output.getSize(), 1048576u);
    // The error text keeps its tail: the last line survives, and at most 65,536 characters remain
    // of more than a million.
    EXPECT_TRUE (r.errorText.endsWith ("xxxdone\n"));
    EXPECT_LE (r.errorText.length(), 64 * 1024);
}

TEST (ChildProcess, StandardInputIsTheNullDeviceUnlessAPipeIsAsked)
{
    // cat copies its input until that ends, so an exit with no output shows that the input was at
    // its end from the start.
    auto r = ChildProcessRunner::run ({ "cat" }, 5000);
    EXPECT_TRUE (r.status.exitedWith (0));
    EXPECT_EQ (r.output.getSize(), 0u);

    ChildProcessRunner runner;
    ChildProcessRunner::Options options;
    options.inputFromPipe = true;
    options.inputPipeBytes = 1 << 20;
    ASSERT_TRUE (runner.start ({ "wc", "-c" }, options));
    // 3 MiB against a pipe asked to hold 1 MiB: the write has to go on in parts while wc takes
    // bytes out.
    std::vector<char> data (3 * 1024 * 1024, 'x');
    EXPECT_TRUE (runner.writeInput (data.data(), data.size(), 5000));
    // wc prints its count at the end of its input, so without this the wait would run out its 5 s.
    runner.closeInput();
    juce::MemoryOutputStream out;
    EXPECT_TRUE (runner.waitForExit (5000, &out).exitedWith (0));
    EXPECT_EQ (out.toString().trim(), juce::String ((int) data.size()));
}

TEST (ChildProcess, WritingToAReaderThatDiedFailsWithoutSigpipe)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("quitter", "exit 0");

    ChildProcessRunner runner;
    ChildProcessRunner::Options options;
    options.inputFromPipe = true;
    ASSERT_TRUE (runner.start ({ "quitter" }, options));
    // Waiting first makes sure that the reader is gone when the write begins.
    ASSERT_TRUE (runner.waitForExit (5000).exitedWith (0));

    std::vector<char> data (1024 * 1024, 'x');
    EXPECT_FALSE (runner.writeInput (data.data(), data.size(), 2000)); // this process is still here

    // A SIGPIPE that was blocked during the write would stay pending and strike once unblocked, so
    // surviving the write is not enough.
    sigset_t pending;
    sigpending (&pending);
    EXPECT_FALSE (sigismember (&pending, SIGPIPE));
}

TEST (ChildProcess, AWriteToAReaderThatStoppedReadingEndsWhenAborted)
{
    ChildProcessRunner runner;
    ChildProcessRunner::Options options;
    options.inputFromPipe = true;
    ASSERT_TRUE (runner.start ({ "sleep", "30" }, options));

    // Far more than the pipe holds, with a time limit the test would notice: only the abort ends it.
    std::vector<char> data (8 * 1024 * 1024, 'x');
    const auto started = juce::Time::getMillisecondCounter();
    std::atomic<int> asked { 0 };
    // The write keeps asking while the pipe is full; the 21st answer is the first true one.
    EXPECT_FALSE (runner.writeInput (data.data(), data.size(), 60000, [&] { return ++asked > 20; }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 20000u);
    EXPECT_GT (asked.load(), 20);
    EXPECT_TRUE (runner.isRunning()) << "an abort leaves the program alone";
    runner.kill();
}

TEST (ChildProcess, KillTakesTheWholeChildAndReportsTheSignal)
{
    FakeProgramFolder fakes;
    // The script and its two background sleeps share one process group, so killing the shell alone
    // would leave two processes behind.
    fakes.addProgram ("parent", fakes.recordPidLine ("parent") + "\nsleep 30 & sleep 30 & wait");

    ChildProcessRunner runner;
    ASSERT_TRUE (runner.start ({ "parent" }));
    ASSERT_TRUE (qvtest::waitUntil ([&] { return fakes.recordedPid ("parent") > 0; }, 5000));
    const int group = fakes.recordedPid ("parent");
    ASSERT_TRUE (qvtest::waitUntil ([&] { return qvtest::isProcessGroupAlive (group); }, 5000));

    runner.kill();
    EXPECT_FALSE (runner.isRunning());
    EXPECT_EQ (runner.getExitStatus().state, ProcessExitStatus::State::killedBySignal);
    EXPECT_EQ (runner.getExitStatus().signalNumber, SIGKILL);
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessGroupAlive (group); }, 2000));
}

TEST (ChildProcess, TerminateLetsAProgramCleanUpAndKillsOneThatIgnoresIt)
{
    FakeProgramFolder fakes;
    const auto cleaned = fakes.callLog().getSiblingFile ("cleaned");
    // Each records its pid only once its trap is set, so the signal never comes before the trap.
    fakes.addProgram ("polite", "trap 'echo done > \"" + cleaned.getFullPathName() + "\"; exit 0' TERM\n"
                                + fakes.recordPidLine ("polite") + "\nwhile true; do sleep 0.05; done");
    fakes.addProgram ("stubborn", "trap '' TERM\n" + fakes.recordPidLine ("stubborn") + "\nwhile true; do sleep 0.05; done");

    ChildProcessRunner polite;
    ASSERT_TRUE (polite.start ({ "polite" }));
    ASSERT_TRUE (qvtest::waitUntil ([&] { return fakes.recordedPid ("polite") > 0; }, 5000));
    polite.terminate (5000);
    EXPECT_TRUE (polite.getExitStatus().exitedWith (0));
    EXPECT_TRUE (cleaned.existsAsFile());

    ChildProcessRunner stubborn;
    ASSERT_TRUE (stubborn.start ({ "stubborn" }));
    ASSERT_TRUE (qvtest::waitUntil ([&] { return fakes.recordedPid ("stubborn") > 0; }, 5000));
    const auto started = nowMs();
    // The program gets 300 ms to end by itself before terminate goes over to SIGKILL.
    stubborn.terminate (300);
    EXPECT_FALSE (stubborn.isRunning());
    EXPECT_EQ (stubborn.getExitStatus().signalNumber, SIGKILL);
    EXPECT_LT (nowMs() - started, 300.0 + 10000.0); // it would run for ever
}

TEST (ChildProcess, DestroyingTheRunnerKillsARunningChild)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("sleeper", fakes.recordPidLine ("sleeper") + "\nsleep 30");
    int pid = 0;
    {
        ChildProcessRunner runner;
        ASSERT_TRUE (runner.start ({ "sleeper" }));
        ASSERT_TRUE (qvtest::waitUntil ([&] { return (pid = fakes.recordedPid ("sleeper")) > 0; }, 5000));
    }
    EXPECT_TRUE (qvtest::processGroupEnds (pid));
}

TEST (ChildProcess, ChildrenEndWithAKilledProgramWhicheverThreadStartedThem)
{
#if ! defined(__linux__)
    GTEST_SKIP() << "children end with a killed program through Linux's parent-death signal";
#else
    // The program starts a long child from its main thread and one from a thread that has
    // ended since (that child outlived it), and is then killed: nothing cleans up, the children
    // lead process groups of their own, and still they must go with it.
    ChildProcessRunner program;
    ASSERT_TRUE (program.start ({ QV_SPAWN_LONG_CHILDREN_PATH }));
    // 22 bytes are read into 23 zeroed ones, so the text stays terminated.
    char ids[23] = {};
    const auto read = program.readExactly (ids, 22, { 60000, -1, {} });
    ASSERT_EQ (read, ChildProcessRunner::ReadOutcome::complete)
        << "exit code " << program.waitForExit (5000).exitCode << " (3: the child died with the thread that started it)";

    auto tokens = juce::StringArray::fromTokens (ids, " \n", {});
    tokens.removeEmptyStrings();
    ASSERT_EQ (tokens.size(), 2) << ids;
    const int children[] = { tokens[0].getIntValue(), tokens[1].getIntValue() };
    // In the stat file the state letter follows the program name, which stands in brackets and may
    // hold brackets itself, hence the last one. A zombie (Z) still answers signal 0, so kill alone
    // would count it as running.
    const auto running = [] (int pid)
    {
        const auto state = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString()
                               .fromLastOccurrenceOf (")", false, false).trim();
        return pid > 0 && ::kill (pid, 0) == 0 && state.isNotEmpty() && ! state.startsWith ("Z");
    };
    // Both must be alive before the kill, or their absence afterwards would prove nothing.
    for (const int pid : children)
        ASSERT_TRUE (running (pid)) << pid;

    program.kill(); // SIGKILL, to the program's own process group only
    ASSERT_EQ (program.getExitStatus().signalNumber, SIGKILL);
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ! running (children[0]) && ! running (children[1]); }, 30000))
        << "still running: " << (running (children[0]) ? children[0] : 0) << " " << (running (children[1]) ? children[1] : 0);

    for (const int pid : children) // a failure must not leave them running for an hour
        if (running (pid))
            ::kill (pid, SIGKILL);
#endif
}

TEST (ChildProcess, ErrorIntoOutputKeepsBothStreamsInTheirOrder)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("talker", "echo out1; echo err1 >&2; echo out2; echo err2 >&2");

    ChildProcessRunner::Options options;
    options.errorIntoOutput = true;
    auto r = ChildProcessRunner::run ({ "talker" }, 5000, options);
    // This exact order needs both streams in one pipe; two pipes keep no order between them.
    EXPECT_EQ (outputText (r), "out1\nerr1\nout2\nerr2\n");
    EXPECT_TRUE (r.errorText.isEmpty());
}

TEST (ChildProcess, ADetachedChildRunsOnIsDrainedAndIsReaped)
{
    // The child outlives its runner, writes more than a pipe holds after the runner has gone
    // (so it needs its output drained, or it would block or die of SIGPIPE), then finishes.
    FakeProgramFolder fakes;
    const auto done = fakes / "done";
    // The delay puts the writing after the detach, and done is touched last, so the file shows
    // that both streams were taken to the end.
    fakes.addProgram ("lingerer", fakes.recordPidLine ("lingerer")
                                    + "\nsleep 0.3; head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; touch '"
                                    + done.getFullPathName() + "'");
    int pid = 0;
    {
        ChildProcessRunner runner;
        ASSERT_TRUE (runner.start ({ "lingerer" }));
        ASSERT_TRUE (qvtest::waitUntil ([&] { return (pid = fakes.recordedPid ("lingerer")) > 0; }, 5000));
        runner.detach();
        // Once detached, the runner has no child to speak for: it is not running and reads give 0.
        EXPECT_FALSE (runner.isRunning());
        char byte;
        EXPECT_EQ (runner.readOutput (&byte, 1), 0);
    }
    EXPECT_TRUE (qvtest::isProcessAlive (pid));
    EXPECT_TRUE (qvtest::waitUntil ([&] { return done.existsAsFile(); }, 10000));
    // Reaped, not left a zombie: the id is gone altogether.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ::kill (pid, 0) != 0; }, 5000));
}

TEST (ChildProcess, OutputBeyondTheCapKillsTheProgramAndFailsTheRun)
{
    FakeProgramFolder fakes;
    // exec puts yes in place of the shell, so the logged pid is that of the program that writes.
    fakes.addProgram ("endless", fakes.recordPidLine ("endless") + "\nexec yes");
    fakes.addProgram ("short", "printf 'exactly ten'");

    const auto before = nowMs();
    // The cap is 1,048,576 bytes, which yes passes long before the 10 s limit. It is reported
    // apart from a timeout and, like one, leaves no output.
    const auto r = ChildProcessRunner::run ({ "endless" }, 10000, {}, 1 << 20);
    EXPECT_LT (nowMs() - before, 5000.0);
    ASSERT_TRUE (r.started);
    EXPECT_TRUE (r.outputCapped);
    EXPECT_FALSE (r.timedOut);
    EXPECT_TRUE (r.output.isEmpty());
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("endless")));

    // Output that fits the cap exactly is kept whole.
    const auto fits = ChildProcessRunner::run ({ "short" }, 5000, {}, 11);
    EXPECT_FALSE (fits.outputCapped);
    EXPECT_EQ (outputText (fits), "exactly ten");
    // The text is 11 bytes long, so a cap of 10 is one short.
    EXPECT_TRUE (ChildProcessRunner::run ({ "short" }, 5000, {}, 10).outputCapped);
}

TEST (ChildProcess, ErrorTextFromAnyBytesIsValidText)
{
    FakeProgramFolder fakes;
    // Octal 377 and 376 cannot occur in UTF-8, and 342 202 opens a three-byte character whose last
    // byte is missing. Each of the four bytes becomes a replacement character (U+FFFD) of its own,
    // and the plain text around them is kept.
    fakes.addProgram ("bytes", "printf 'bad \\377\\376 end\\342\\202' >&2");

    const auto r = ChildProcessRunner::run ({ "bytes" }, 5000);
    EXPECT_EQ (r.errorText, juce::String::fromUTF8 ("bad \xef\xbf\xbd\xef\xbf\xbd end\xef\xbf\xbd\xef\xbf\xbd"));
}
