#pragma once

#include <juce_core/juce_core.h>

#include "engine/platform/ChildProcessRunner.h"

#include <memory>

namespace qvtest
{

/** Starts `command` in the background with its standard output and error in `log`. Where
    util-linux's setpriv is installed the program dies with this test process however that ends
    (killed at a time limit, crashed), so nothing a test started outlives it. */
bool startLoggedInBackground (kst::ChildProcessRunner&, const juce::StringArray& command, const juce::File& log);

/** What a program run printed (its output, and its errors where they went there), as text. */
juce::String outputText (const kst::ChildProcessRunner::RunResult&);

/** A JACK server for a test: jackd with its dummy driver (48000 Hz, 512 frames, a paced
    callback thread like a sound card's) under a name no other run uses, made the default server
    of this process and of the programs it starts afterwards.

    JACK keeps one registry of at most eight servers per machine in /dev/shm, and a server that
    died without ending (a killed test run, another program's server) keeps its place there, so
    servers of other runs or programs can make this one fail to start or its clients fail to
    open. Where the system allows it (root, util-linux's unshare and nsenter) the servers of a
    test process run in a mount namespace of that process's own with a private /dev/shm: their
    registry is theirs alone and goes when the process ends. Where it does not, the server
    registers in the machine's /dev/shm and says so in the test's output (standard error), so a
    failure to start there can be told apart. Programs that connect to a server
    run through `inNamespace`; a test that opens JACK clients in its own process (the
    framework's JACK device) calls `joinFromThisThread` first. The namespace is one for the
    whole process because the JACK library keeps the registry it first found for the life of
    the process.

    Every process it starts is ended by its id (the server asked to end, so that it takes itself
    out of the registry). Thread: the test's thread.
*/
class JackTestServer
{
public:
    /** `namePrefix` begins the server's name; its log and the namespace's go into `logFolder`. */
    JackTestServer (const juce::String& namePrefix, const juce::File& logFolder);
    ~JackTestServer();

    /** Starts the server and waits until it takes clients; false, with `problem` set, when it
        cannot (jackd not installed, or it did not come up). */
    bool start();

    /** Asks the server to end and waits for it (a few seconds at most). */
    void stopServer();

    /** `command` as it must be run to reach the server: inside its namespace when it has one. */
    juce::StringArray inNamespace (const juce::StringArray& command) const;

    /** Moves the calling thread into the servers' namespace, so that JACK clients it opens
        (and the threads they start) see the servers' /dev/shm; the thread stays there. True
        when there is no namespace to join, or once joined. */
    bool joinFromThisThread();

    /** The server's ports as jack_lsp lists them ("client:port"), one per entry. */
    juce::StringArray listPorts() const;

    /** Whether the server has a /dev/shm of the test process's own. */
    bool hasPrivateSharedMemory() const noexcept { return namespacePid.isNotEmpty(); }

    juce::String name, problem;

private:
    juce::File logFolder;
    std::unique_ptr<kst::ChildProcessRunner> server;
    juce::String namespacePid;    // the holder of the private /dev/shm, when there is one

    JUCE_DECLARE_NON_COPYABLE (JackTestServer)
};

} // namespace qvtest
