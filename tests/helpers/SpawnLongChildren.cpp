// A helper program for the process-layer tests: starts two long children through the process
// layer, one from its main thread and one from a thread that then ends, makes sure the second
// has outlived its thread, prints both children's process ids and waits to be killed. The test
// kills it with SIGKILL, as a crash or a user's kill would end the real program, and then
// waits for both children to be gone.
//
//     quorvane_spawn_long_children
//
// Prints "<id> <id>\n", each id as ten digits, once both children have answered that they run.
// Exit code 2: a child could not be started; 3: the child started by the thread did not outlive
// that thread.
#include "engine/platform/ChildProcessRunner.h"

#include <cstdio>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int deadlineMs = 30000;
constexpr size_t idLineBytes = 11; // ten digits and a newline

/** Prints its own process id, then answers "alive" once a line arrives on its standard input,
    then sleeps for an hour. */
const juce::StringArray longChild { "sh", "-c", "printf '%010d\\n' $$; read line; echo alive; exec sleep 3600" };

kst::ChildProcessRunner::ReadLimits withDeadline() { return { deadlineMs, -1, {} }; }

int startLongChild (kst::ChildProcessRunner& child)
{
    kst::ChildProcessRunner::Options options;
    options.inputFromPipe = true;
    char line[idLineBytes + 1] = {};
    if (! child.start (longChild, options)
        || child.readExactly (line, idLineBytes, withDeadline()) != kst::ChildProcessRunner::ReadOutcome::complete)
        return -1;
    return juce::String (line).getIntValue();
}

/** Asks a long child whether it still runs; it then sleeps on, reading nothing more. */
bool answersAlive (kst::ChildProcessRunner& child)
{
    char answer[7] = {};
    return child.writeInput ("?\n", 2, deadlineMs)
        && child.readExactly (answer, 6, withDeadline()) == kst::ChildProcessRunner::ReadOutcome::complete
        && juce::String (answer) == "alive\n";
}
} // namespace

int main()
{
    kst::ChildProcessRunner fromMain, fromThread;
    const int mainChild = startLongChild (fromMain);

    int threadChild = -1;
    long threadId = 0;
    std::thread starter ([&]
    {
        threadId = ::syscall (SYS_gettid);
        threadChild = startLongChild (fromThread);
    });
    starter.join();
    if (mainChild <= 0 || threadChild <= 0)
        return 2;

    // The thread is gone for good once the kernel has dropped its task: whatever its end sends
    // to processes it made has been sent by then. A child that was sent SIGKILL never reads the
    // line and never answers.
    const juce::File task ("/proc/self/task/" + juce::String (threadId));
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + deadlineMs;
    while (task.exists() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        juce::Thread::sleep (1);

    if (! answersAlive (fromThread))
        return 3;
    if (! answersAlive (fromMain))
        return 2;

    std::printf ("%010d %010d\n", mainChild, threadChild);
    std::fflush (stdout);

    for (;;)
        ::pause();
}
