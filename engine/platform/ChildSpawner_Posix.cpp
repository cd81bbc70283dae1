// POSIX implementation of the child spawner (Linux and macOS).
#ifndef _WIN32

#include "engine/platform/ChildSpawner.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
 #include <sys/prctl.h>
#endif

extern char** environ;

namespace kst
{
namespace
{

/** Everything a child needs, prepared before the fork: after it, in the child of a program with
    many threads, only calls that take no lock may run (no allocation, no stdio). */
struct Job
{
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    std::vector<std::string> candidates; // the program's paths to try, in search-path order
    int inputFd = -1, outputFd = -1, errorFd = -1;

    pid_t pid = -1;
    bool done = false;
};

/** The paths execvp would try for `name`: the name itself when it holds a '/', else the name in
    each folder of the search path (an empty entry meaning the current folder). */
std::vector<std::string> findCandidates (const std::string& name)
{
    if (name.find ('/') != std::string::npos)
        return { name };

    const char* searchPath = std::getenv ("PATH");
    const std::string path = searchPath != nullptr ? searchPath : "/bin:/usr/bin";

    std::vector<std::string> candidates;
    size_t begin = 0;
    for (;;)
    {
        const auto end = path.find (':', begin);
        const auto folder = path.substr (begin, end == std::string::npos ? std::string::npos : end - begin);
        candidates.push_back ((folder.empty() ? std::string (".") : folder) + "/" + name);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return candidates;
}

/** The signals whose handlers a child gets back as defaults, whatever this program installed. */
constexpr int signalsToDefault[] = { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2 };

/** A copy of `fd` numbered 3 or above (or the null device when `fd` is -1), so that placing one
    stream on 0, 1 or 2 never overwrites the source of another. */
int liftAboveStandardStreams (int fd, int nullDeviceFlags)
{
    if (fd < 0)
    {
        const int null = ::open ("/dev/null", nullDeviceFlags | O_CLOEXEC);
        if (null < 0 || null > 2)
            return null;
        fd = null;
    }
    return ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
}

/** In the child: tells the parent why the program could not be run, and ends. */
[[noreturn]] void failInChild (int statusFd, int error)
{
    ssize_t written;
    do
        written = ::write (statusFd, &error, sizeof (error));
    while (written < 0 && errno == EINTR);
    ::_exit (127);
}

/** The child's side of the fork: only async-signal-safe calls. Reports a failure as its errno
    on `statusFd` (closed on exec, so the parent reads nothing when the program runs). */
[[noreturn]] void becomeProgram (const Job& job, int statusFd, pid_t parent)
{
    const auto fail = [statusFd] (int error) { failInChild (statusFd, error); };

#if defined(__linux__)
    // SIGKILL when the program ends; the spawner's thread, which made this process, lives as
    // long as the program. A program that ended before this line (this process is then another
    // one's child) is not waited for.
    if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail (errno);
    if (::getppid() != parent)
        ::_exit (127);
#else
    (void) parent;
#endif

    // A group of its own, so a kill reaches everything it starts.
    if (::setpgid (0, 0) != 0)
        fail (errno);

    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset (&defaults.sa_mask);
    for (int sig : signalsToDefault)
        ::sigaction (sig, &defaults, nullptr);

    const int input = liftAboveStandardStreams (job.inputFd, O_RDONLY);
    const int output = liftAboveStandardStreams (job.outputFd, O_WRONLY);
    const int error = liftAboveStandardStreams (job.errorFd, O_WRONLY);
    if (input < 0 || output < 0 || error < 0)
        fail (errno);
    // dup2 clears close-on-exec on the copies it makes.
    if (::dup2 (input, STDIN_FILENO) < 0 || ::dup2 (output, STDOUT_FILENO) < 0 || ::dup2 (error, STDERR_FILENO) < 0)
        fail (errno);

    // The spawner's thread blocks every signal; the program starts with none blocked.
    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    int lastError = ENOENT;
    for (const auto& candidate : job.candidates)
    {
        ::execve (candidate.c_str(), job.argv.data(), environ);
        // Not there, or not allowed: the next folder of the search path may have it.
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != ESTALE)
            fail (errno);
        if (errno == EACCES || lastError != EACCES)
            lastError = errno;
    }
    failInChild (statusFd, lastError);
}

/** Makes one child and reports whether its program runs. */
pid_t forkAndExec (const Job& job)
{
    int status[2];
#if defined(__linux__)
    if (::pipe2 (status, O_CLOEXEC) != 0)
        return -1;
#else
    if (::pipe (status) != 0)
        return -1;
    ::fcntl (status[0], F_SETFD, FD_CLOEXEC);
    ::fcntl (status[1], F_SETFD, FD_CLOEXEC);
#endif

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeProgram (job, status[1], parent);

    ::close (status[1]);
    if (child < 0)
    {
        ::close (status[0]);
        return -1;
    }

    // Nothing arrives when the program runs (the pipe closed on exec); an errno when it failed.
    int childError = 0;
    ssize_t got;
    do
        got = ::read (status[0], &childError, sizeof (childError));
    while (got < 0 && errno == EINTR);
    ::close (status[0]);

    if (got != 0)
    {
        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return child;
}

/** The one thread that makes every child. */
class SpawnThread
{
public:
    static SpawnThread& get()
    {
        static auto* instance = new SpawnThread(); // never destroyed: callers may come during static destruction
        return *instance;
    }

    pid_t run (Job& job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (stopping)
            return -1;
        if (! thread.joinable())
            thread = std::thread ([this] { loop(); });

        queue.push_back (&job);
        changed.notify_all();
        changed.wait (lock, [&job] { return job.done; });
        return job.pid;
    }

    /** Ends the thread; on Linux its children end with it. Later spawns fail. */
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    void loop()
    {
        // No signal handler of the program (or of a host) ever runs on this thread, and a child
        // starts with every signal blocked until it has reset them.
        sigset_t all;
        sigfillset (&all);
        ::pthread_sigmask (SIG_BLOCK, &all, nullptr);

        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return stopping || ! queue.empty(); });
            if (stopping)
            {
                for (auto* job : queue)
                    job->done = true; // pid stays -1
                queue.clear();
                changed.notify_all();
                return;
            }

            auto* job = queue.front();
            queue.pop_front();
            lock.unlock();
            const auto pid = forkAndExec (*job);
            lock.lock();
            job->pid = pid;
            job->done = true;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job*> queue;
    std::thread thread;
    bool stopping = false;
};

/** When the program ends normally, or the plug-in's library is unloaded, the spawner's thread
    ends last of all, and on Linux the children still running end with it: none outlives the
    code that owns it. */
struct StopSpawnerAtUnload
{
    ~StopSpawnerAtUnload() { SpawnThread::get().stop(); }
} stopSpawnerAtUnload;

} // namespace

pid_t ChildSpawner::spawn (const Request& request)
{
    if (request.arguments == nullptr || request.arguments->isEmpty() || (*request.arguments)[0].isEmpty())
        return -1;

    Job job;
    for (const auto& argument : *request.arguments)
        job.arguments.push_back (argument.toStdString());
    for (auto& argument : job.arguments)
        job.argv.push_back (argument.data());
    job.argv.push_back (nullptr);
    job.candidates = findCandidates (job.arguments.front());
    job.inputFd = request.inputFd;
    job.outputFd = request.outputFd;
    job.errorFd = request.errorFd;

    return SpawnThread::get().run (job);
}

} // namespace kst

#endif
