// POSIX implementation of one child process (Linux and macOS). A Windows implementation of
// ProcessPlatform would sit beside this file with CreateProcess, anonymous pipes and a job object.
#ifndef _WIN32

#include "engine/platform/ChildSpawner.h"
#include "engine/platform/ProcessPlatform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kst
{
namespace
{

// Both ends close on exec, so a child never inherits the pipes of another child started at
// the same moment by another thread; the spawner's dup2 clears the flag on 0, 1, 2.
bool makePipe (int fds[2])
{
#if defined(__linux__)
    return ::pipe2 (fds, O_CLOEXEC) == 0;
#else
    if (::pipe (fds) != 0)
        return false;
    ::fcntl (fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl (fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

void setNonBlocking (int fd)
{
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
}

ProcessExitStatus decodeWaitStatus (int status)
{
    ProcessExitStatus result;
    if (WIFEXITED (status))
    {
        result.state = ProcessExitStatus::State::exited;
        result.exitCode = WEXITSTATUS (status);
    }
    else if (WIFSIGNALED (status))
    {
        result.state = ProcessExitStatus::State::killedBySignal;
        result.signalNumber = WTERMSIG (status);
    }
    else
    {
        result.state = ProcessExitStatus::State::running;
    }
    return result;
}

/** Writes without letting a dead reader raise SIGPIPE in this process: the signal is blocked on
    this thread for the write and a SIGPIPE that the write itself caused is taken off again. */
ssize_t writeWithoutSigpipe (int fd, const void* data, size_t numBytes)
{
    sigset_t pipeSet, oldSet, pendingBefore;
    sigemptyset (&pipeSet);
    sigaddset (&pipeSet, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSet, &oldSet);
    sigpending (&pendingBefore);
    const bool wasPending = sigismember (&pendingBefore, SIGPIPE) == 1;

    ssize_t written;
    do
        written = ::write (fd, data, numBytes);
    while (written < 0 && errno == EINTR);
    const int writeError = errno;

    if (written < 0 && writeError == EPIPE && ! wasPending)
    {
#if defined(__linux__)
        const timespec zero { 0, 0 };
        while (sigtimedwait (&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {}
#else
        sigset_t pendingNow;
        sigpending (&pendingNow);
        if (sigismember (&pendingNow, SIGPIPE) == 1)
        {
            int taken = 0;
            sigwait (&pipeSet, &taken);
        }
#endif
    }

    pthread_sigmask (SIG_SETMASK, &oldSet, nullptr);
    errno = writeError;
    return written;
}

class PosixProcess final : public ProcessPlatform
{
public:
    ~PosixProcess() override
    {
        if (pid > 0 && ! reaped)
            killAll();
        closeFd (inputFd);
        closeFd (outputFd);
        closeFd (errorFd);
    }

    bool launch (const juce::StringArray& arguments, const ProcessLaunchOptions& options) override
    {
        if (pid > 0 || arguments.isEmpty() || arguments[0].isEmpty())
            return false;

        int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 }, inPipe[2] = { -1, -1 };
        auto closeAll = [&]
        {
            for (int* p : { outPipe, errPipe, inPipe })
            {
                closeFd (p[0]);
                closeFd (p[1]);
            }
        };

        const bool separateError = options.captureError && ! options.errorIntoOutput;
        if (! makePipe (outPipe)
            || (separateError && ! makePipe (errPipe))
            || (options.inputFromPipe && ! makePipe (inPipe)))
        {
            closeAll();
            return false;
        }

        // Where each standard stream of the child comes from; the null device where nothing else.
        ChildSpawner::Request request;
        request.arguments = &arguments;
        request.inputFd = options.inputFromPipe ? inPipe[0] : -1;
        request.outputFd = outPipe[1];
        request.errorFd = options.errorIntoOutput ? outPipe[1] : (separateError ? errPipe[1] : -1);

        const pid_t newPid = ChildSpawner::spawn (request);

        closeFd (outPipe[1]);
        closeFd (errPipe[1]);
        closeFd (inPipe[0]);

        if (newPid <= 0)
        {
            closeAll();
            return false;
        }

        pid = newPid;
        status.state = ProcessExitStatus::State::running;
        outputFd = outPipe[0];
        errorFd = errPipe[0];
        inputFd = inPipe[1];
        setNonBlocking (outputFd);
        if (errorFd >= 0)
            setNonBlocking (errorFd);
        if (inputFd >= 0)
        {
            setNonBlocking (inputFd);
#if defined(F_SETPIPE_SZ)
            if (options.inputPipeBytes > 0)
                ::fcntl (inputFd, F_SETPIPE_SZ, options.inputPipeBytes);
#endif
#if defined(F_SETNOSIGPIPE)
            ::fcntl (inputFd, F_SETNOSIGPIPE, 1);
#endif
        }
        return true;
    }

    int read (Stream stream, void* dest, int maxBytes) override
    {
        int& fd = stream == Stream::output ? outputFd : errorFd;
        if (fd < 0)
            return -1;
        if (maxBytes <= 0)
            return 0;

        for (;;)
        {
            const ssize_t n = ::read (fd, dest, (size_t) maxBytes);
            if (n > 0)
                return (int) n;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            closeFd (fd); // end of stream, or an error that ends it
            return -1;
        }
    }

    void waitForOutput (int timeoutMs) override
    {
        pollfd fds[2];
        nfds_t count = 0;
        for (int fd : { outputFd, errorFd })
            if (fd >= 0)
                fds[count++] = { fd, POLLIN, 0 };

        if (count == 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (juce::jmax (0, timeoutMs)));
            return;
        }
        ::poll (fds, count, juce::jmax (0, timeoutMs));
    }

    int write (const void* data, int numBytes, int timeoutMs) override
    {
        if (inputFd < 0)
            return -1;
        if (numBytes <= 0)
            return 0;

        pollfd fd { inputFd, POLLOUT, 0 };
        int ready;
        do
            ready = ::poll (&fd, 1, juce::jmax (0, timeoutMs));
        while (ready < 0 && errno == EINTR);

        if (ready <= 0)
            return 0;
        if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fd.revents & POLLOUT) == 0)
            return -1;

        const ssize_t written = writeWithoutSigpipe (inputFd, data, (size_t) numBytes);
        if (written >= 0)
            return (int) written;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }

    void closeInput() override { closeFd (inputFd); }

    void requestTermination() override
    {
        if (pid > 0 && ! checkExit().hasEnded())
            ::kill (-pid, SIGTERM);
    }

    void killAll() override
    {
        // Only while the child is unreaped: until then its id, which names the group, cannot
        // have been given to another process.
        if (pid <= 0 || checkExit().hasEnded())
            return;

        ::kill (-pid, SIGKILL); // the whole group: the child and whatever it started

        // A killed process is normally reaped at once; give it a bounded time rather than
        // block forever on one stuck in the kernel (the destructor tries again).
        for (int attempt = 0; attempt < 2000 && ! reaped; ++attempt)
        {
            checkExit();
            if (! reaped)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    void detach() override
    {
        closeFd (inputFd);
        if (pid <= 0 || checkExit().hasEnded())
            return;

        // The thread owns the pid and the read ends from here on; it ends with the child.
        std::thread ([child = pid, out = outputFd, err = errorFd]() mutable
        {
            char sink[4096];
            for (;;)
            {
                int raw = 0;
                const pid_t r = ::waitpid (child, &raw, WNOHANG);
                if (r == child && (WIFEXITED (raw) || WIFSIGNALED (raw)))
                    break;
                if (r < 0 && errno != EINTR)
                    break; // reaped elsewhere

                pollfd fds[2];
                nfds_t count = 0;
                for (int fd : { out, err })
                    if (fd >= 0)
                        fds[count++] = { fd, POLLIN, 0 };
                if (count == 0)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    continue;
                }
                ::poll (fds, count, 200);
                for (int* fd : { &out, &err })
                {
                    if (*fd < 0)
                        continue;
                    ssize_t n;
                    while ((n = ::read (*fd, sink, sizeof (sink))) > 0) {}
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        closeFd (*fd);
                }
            }
            closeFd (out);
            closeFd (err);
        }).detach();

        pid = -1;
        outputFd = -1;
        errorFd = -1;
        reaped = false;
        status = {};
    }

    ProcessExitStatus checkExit() override
    {
        if (pid <= 0 || reaped)
            return status;

        int raw = 0;
        pid_t r;
        do
            r = ::waitpid (pid, &raw, WNOHANG);
        while (r < 0 && errno == EINTR);

        if (r == pid)
        {
            const auto decoded = decodeWaitStatus (raw);
            if (decoded.hasEnded())
            {
                status = decoded;
                reaped = true;
            }
        }
        else if (r < 0)
        {
            // Someone else reaped it (SIGCHLD ignored by the host): it has ended, code unknown.
            status.state = ProcessExitStatus::State::exited;
            status.exitCode = -1;
            reaped = true;
        }
        return status;
    }

private:
    pid_t pid = -1;
    bool reaped = false;
    ProcessExitStatus status;
    int inputFd = -1, outputFd = -1, errorFd = -1;
};

} // namespace

std::unique_ptr<ProcessPlatform> ProcessPlatform::create()
{
    return std::make_unique<PosixProcess>();
}

} // namespace kst

#endif
