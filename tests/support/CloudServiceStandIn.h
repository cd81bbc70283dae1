#pragma once

// A stand-in for the cloud render service: a small HTTP server (python3,
// tests/support/cloud_service_stand_in.py) on the loopback address only, which the real `curl`
// talks to. What it answers is set by the test at any moment (config.json in its folder, read
// again for every request); what it was asked is written to events.log, one line per event.
// The script's own head lists the events and the settings.
//
// Threads: the test's thread. The server is ended by its id when the object goes.

#include "TestHelpers.h"
#include "WaitUntil.h"
#include "engine/platform/ChildProcessRunner.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace qvtest
{

class CloudServiceStandIn
{
public:
    CloudServiceStandIn() { configure (juce::JSON::parse (R"({"submit": {"jobId": "job-1"}, "status": {"status": "PROCESSING"}})")); }
    ~CloudServiceStandIn() { server.kill(); }

    /** True when python3 and curl can run here. */
    static bool isAvailable()
    {
        return kst::ChildProcessRunner::run ({ "python3", "-c", "pass" }, 10000).status.exitedWith (0)
            && kst::ChildProcessRunner::run ({ "curl", "--version" }, 10000).status.exitedWith (0);
    }

    /** Starts the server; false when it did not tell its port within 10 s. A proxy set for this
        machine must not take the loopback requests of this process and the programs it starts. */
    bool start()
    {
        ::setenv ("NO_PROXY", "127.0.0.1", 1);
        ::setenv ("no_proxy", "127.0.0.1", 1);
        if (! server.start ({ "python3", "-u", script().getFullPathName(), dir.get().getFullPathName() }))
            return false;

        juce::String line;
        const bool told = waitUntil ([&]
        {
            char buffer[64];
            const int n = server.readOutput (buffer, (int) sizeof (buffer));
            if (n > 0)
                line += juce::String (buffer, (size_t) n);
            return line.containsChar ('\n');
        }, 10000);
        port = line.trim().getIntValue();
        return told && port > 0;
    }

    juce::String base() const { return "http://127.0.0.1:" + juce::String (port); }
    juce::String endpoint() const { return base() + "/v1/render"; }

    void configure (const juce::var& config) const
    {
        (dir / "config.json").replaceWithText (juce::JSON::toString (config, true), false, false, nullptr);
    }

    /** A file the stand-in serves at base() + "/download/" + name. */
    juce::File servedFile (const juce::String& name) const { return dir / name; }
    juce::File receivedUpload (const juce::String& name) const { return dir / ("upload-" + name); }

    juce::StringArray events() const
    {
        juce::StringArray lines;
        (dir / "events.log").readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    /** Waits at most timeoutMs for an event line that starts with `prefix`, after the first
        `skip` such lines. */
    bool waitForEvent (const juce::String& prefix, int timeoutMs, int skip = 0) const
    {
        return waitUntil ([&] { return countEvents (prefix) > skip; }, timeoutMs);
    }

    int countEvents (const juce::String& prefix) const
    {
        int n = 0;
        for (auto& e : events())
            if (e.startsWith (prefix))
                ++n;
        return n;
    }

private:
    /** The server's script, in the source tree. */
    static juce::File script() { return getSourceDirectory().getChildFile ("tests/support/cloud_service_stand_in.py"); }

    ScratchFolder dir;
    kst::ChildProcessRunner server;
    int port = 0;
};

} // namespace qvtest
