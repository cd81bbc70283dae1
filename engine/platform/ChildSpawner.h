#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace kst
{

/** Starts every child process of this program, so that each one ends when the program ends,
    however it ends (a crash, a kill -9), and never before.

    The children are made by one thread of the spawner's own, which lives as long as the
    program (in a plug-in: until its library is unloaded). On Linux each child asks, before it
    runs its program, for SIGKILL when its parent goes; since that signal comes when the THREAD
    that made it ends, a child made by a short-lived thread (a detached probe, a worker that
    returns) would die with that thread, and so no caller's thread ever makes one. A child whose
    parent has already ended by then ends at once. Other POSIX systems get the same children
    without that signal.

    Each child leads a process group of its own (a kill of the group reaches all it starts),
    starts with an empty signal mask and default handlers, and gets its three standard streams
    from the descriptors given (the null device where none is given); of the program's other
    descriptors it keeps, as after any exec, only those not marked close-on-exec (the process
    layer marks every one of its own).

    Thread: spawn is called from any thread and blocks until the child runs its program or has
    failed to; the children are made on the spawner's thread. POSIX. */
class ChildSpawner
{
public:
    struct Request
    {
        const juce::StringArray* arguments = nullptr; // [0] is looked up on the search path
        int inputFd = -1;  // becomes standard input; -1: the null device
        int outputFd = -1; // becomes standard output; -1: the null device
        int errorFd = -1;  // becomes standard error; -1: the null device
    };

    /** Starts the program; its process id, or -1 when it could not be started (not found, not
        executable, no process could be made, or the program is ending). */
    static pid_t spawn (const Request& request);
};

} // namespace kst
