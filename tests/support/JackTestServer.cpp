#include "JackTestServer.h"
#include "WaitUntil.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace qvtest
{

namespace
{
    bool isOnSearchPath (const juce::String& program)
    {
        for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
                return true;
        return false;
    }
}

juce::String outputText (const kst::ChildProcessRunner::RunResult& result)
{
    return juce::String::fromUTF8 (static_cast<const char*> (result.output.getData()), (int) result.output.getSize());
}

bool startLoggedInBackground (kst::ChildProcessRunner& runner, const juce::StringArray& command, const juce::File& log)
{
    // The helper shell only points the program's output at its log, then becomes the program.
    juce::StringArray args { "sh", "-c", "log=$1; shift; exec \"$@\" >\"$log\" 2>&1", "sh", log.getFullPathName() };
    if (juce::File ("/usr/bin/setpriv").existsAsFile())
        args.addArray ({ "setpriv", "--pdeathsig", "KILL", "--" });
    args.addArray (command);

    kst::ChildProcessRunner::Options options;
    options.captureError = false;
    return runner.start (args, options);
}

//==============================================================================
namespace
{
    /** The test process's own /dev/shm: a holder process mounts a tmpfs on /dev/shm in a new
        mount namespace (whose mounts never reach the rest of the system), says its process id,
        and then only waits. Made at first use; it ends with the process (killed at exit, and
        by the kernel when the process dies otherwise). */
    class PrivateSharedMemory
    {
    public:
        /** The process's namespace holder's id, started when needed; empty where the system
            does not allow one, with `whyNot` saying why. */
        static juce::String holderPid (const juce::File& logFolder, juce::String& whyNot)
        {
            static std::unique_ptr<PrivateSharedMemory> instance;
            static juce::String problem;
            static bool tried = false;

            if (! tried)
            {
                tried = true;
                auto made = std::make_unique<PrivateSharedMemory>();
                if (made->start (logFolder, problem))
                    instance = std::move (made);
            }

            whyNot = problem;
            return instance != nullptr ? instance->pid : juce::String();
        }

        ~PrivateSharedMemory()
        {
            if (holder != nullptr)
                holder->kill();
        }

    private:
        bool start (const juce::File& logFolder, juce::String& whyNot)
        {
            if (! juce::File ("/usr/bin/unshare").existsAsFile() || ! juce::File ("/usr/bin/nsenter").existsAsFile())
            {
                whyNot = "util-linux's unshare or nsenter is not installed";
                return false;
            }

            const auto log = logFolder.getChildFile ("shm-namespace-" + juce::String ((int) ::getpid()) + ".log");
            holder = std::make_unique<kst::ChildProcessRunner>();
            const bool started = startLoggedInBackground (*holder,
                                                          { "unshare", "--mount", "--propagation", "private", "sh", "-c",
                                                            "mount -t tmpfs qvjack-shm /dev/shm && echo \"ready $$\" && exec sleep 1000000" },
                                                          log);

            waitUntil ([&] { return ! started || log.loadFileAsString().contains ("ready ") || ! holder->isRunning(); }, hangMs);
            pid = log.loadFileAsString().fromFirstOccurrenceOf ("ready ", false, false).trim();
            if (started && pid.getIntValue() > 0 && holder->isRunning())
                return true;

            whyNot = "a mount namespace with its own /dev/shm could not be made: " + log.loadFileAsString().trim();
            return false;
        }

        std::unique_ptr<kst::ChildProcessRunner> holder;
        juce::String pid;
    };
}

JackTestServer::JackTestServer (const juce::String& namePrefix, const juce::File& folder)
    : logFolder (folder)
{
    static int counter = 0;
    name = namePrefix + juce::String ((int) ::getpid()) + "_" + juce::String (++counter);
}

JackTestServer::~JackTestServer()
{
    // The clients have gone: the server ends and leaves the registry.
    stopServer();
    ::unsetenv ("JACK_DEFAULT_SERVER");
}

bool JackTestServer::start()
{
    if (! isOnSearchPath ("jackd") || ! isOnSearchPath ("jack_wait"))
    {
        problem = "jackd or jack_wait is not installed (Debian package jackd2)";
        return false;
    }

    logFolder.createDirectory();
    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    // Without one (not root, no unshare) the server registers in the machine's /dev/shm, where
    // servers of other runs may fill the registry: the test's output says so.
    juce::String whyNot;
    namespacePid = PrivateSharedMemory::holderPid (logFolder, whyNot);
    if (namespacePid.isEmpty())
        std::fprintf (stderr, "JACK test server %s: no /dev/shm of this test's own (%s); it registers in the machine's "
                              "shared /dev/shm, whose registry other servers may fill\n",
                      name.toRawUTF8(), whyNot.toRawUTF8());

    server = std::make_unique<kst::ChildProcessRunner>();
    const auto log = logFolder.getChildFile ("jackd-" + name + ".log");
    if (! startLoggedInBackground (*server, inNamespace ({ "jackd", "-n", name, "--no-realtime", "-d", "dummy",
                                                           "-r", "48000", "-p", "512" }), log))
    {
        problem = "jackd did not start";
        return false;
    }

    // jack_wait gives up after 45 s (a limit only a hang reaches); its own run is cut off after 60 s.
    kst::ChildProcessRunner::Options options;
    options.errorIntoOutput = true;
    const auto waited = kst::ChildProcessRunner::run (inNamespace ({ "jack_wait", "-s", name, "-w", "-t", "45" }), 60000, options);
    if (! waited.status.exitedWith (0) || ! server->isRunning())
    {
        problem = "the JACK server did not come up: " + outputText (waited).trim() + " " + log.loadFileAsString().trim();
        return false;
    }

    return true;
}

void JackTestServer::stopServer()
{
    // Asked to end, the server removes its entry from the registry; a killed one leaves it.
    if (server != nullptr && server->isRunning())
        server->terminate (10000);
}

juce::StringArray JackTestServer::inNamespace (const juce::StringArray& command) const
{
    if (namespacePid.isEmpty())
        return command;

    juce::StringArray wrapped { "nsenter", "-t", namespacePid, "-m", "--" };
    wrapped.addArray (command);
    return wrapped;
}

bool JackTestServer::joinFromThisThread()
{
    static thread_local bool joined = false;
    if (namespacePid.isEmpty() || joined)
        return true;

    // A thread may enter another mount namespace only with filesystem attributes (root and
    // working folder) of its own, which it takes first; entering resets its working folder,
    // which is then put back.
    const auto folder = juce::File::getCurrentWorkingDirectory();
    const int target = ::open (("/proc/" + namespacePid + "/ns/mnt").toRawUTF8(), O_RDONLY | O_CLOEXEC);
    joined = target >= 0 && ::unshare (CLONE_FS) == 0 && ::setns (target, CLONE_NEWNS) == 0;
    const int error = errno;

    if (target >= 0)
        ::close (target);

    if (! joined)
    {
        problem = "could not join the JACK servers' namespace: " + juce::String (std::strerror (error));
        return false;
    }

    folder.setAsCurrentWorkingDirectory();
    return true;
}

juce::StringArray JackTestServer::listPorts() const
{
    const auto result = kst::ChildProcessRunner::run (inNamespace ({ "jack_lsp", "-s", name }), 10000);
    juce::StringArray ports;
    ports.addLines (outputText (result));
    ports.trim();
    ports.removeEmptyStrings();
    return ports;
}

} // namespace qvtest
