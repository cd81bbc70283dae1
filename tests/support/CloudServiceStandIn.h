#pragma once

// A stand-in for the cloud render service: a small HTTP server (python3) on the loopback
// address only, which the real `curl` talks to. What it answers is set by the test at any
// moment (config.json in its folder, read again for every request); what it was asked is
// written to events.log, one line per event:
//
//   SUBMIT                          a submission arrived (its body is in submit-body.json)
//   PUT <name> <bytes>              an upload to /upload/<name> arrived (its bytes in upload-<name>)
//   STATUS <job id>                 a status request arrived
//   DROPPED SUBMIT, DROPPED STATUS  the client closed a request that was kept waiting
//   GET <name>                      a download of /download/<name> (served from the folder)
//
// config.json: "submit" the submission's reply (any JSON; "{base}" in its strings becomes the
// server's own http://127.0.0.1:port), "submitPadBytes" a reply of that many bytes instead,
// "submitHang" true keeps the submission waiting until the client goes (at most 60 s),
// "status" the status reply or the text "hang" (the request is kept waiting until the client
// goes, at most 60 s), "uploadCode" the HTTP code uploads get (200).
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
        auto script = dir / "standin.py";
        script.replaceWithText (serverScript(), false, false, "\n");
        if (! server.start ({ "python3", "-u", script.getFullPathName(), dir.get().getFullPathName() }))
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
    static const char* serverScript()
    {
        return R"PY(
import http.server, json, os, select, socket, sys, time
folder = sys.argv[1]

def log(line):
    with open(os.path.join(folder, "events.log"), "a") as f:
        f.write(line + "\n")

def config():
    with open(os.path.join(folder, "config.json")) as f:
        return json.load(f)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # answers curl's "Expect: 100-continue" on uploads at once
    def log_message(self, *args): pass

    def send(self, code, data, kind="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_POST(self):
        data = self.body()
        with open(os.path.join(folder, "submit-body.json"), "wb") as f:
            f.write(data)
        log("SUBMIT")
        c = config()
        if c.get("submitHang"):
            self.hang("SUBMIT")
            return
        if "submitPadBytes" in c:
            self.send(200, b'{"jobId": "job-1", "pad": "' + b"x" * c["submitPadBytes"] + b'"}')
            return
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.send(200, json.dumps(c.get("submit", {})).replace("{base}", base).encode())

    def do_PUT(self):
        name = self.path.rsplit("/", 1)[-1]
        data = self.body()
        with open(os.path.join(folder, "upload-" + name), "wb") as f:
            f.write(data)
        log("PUT %s %d" % (name, len(data)))
        self.send(config().get("uploadCode", 200), b"{}")

    def do_GET(self):
        if "/status" in self.path:
            log("STATUS " + self.path.rsplit("=", 1)[-1])
            reply = config().get("status")
            if reply == "hang":
                self.hang("STATUS")
            else:
                self.send(200, json.dumps(reply).replace("{base}", "http://127.0.0.1:%d" % self.server.server_address[1]).encode())
            return
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        log("GET " + name)
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                self.send(200, f.read(), "video/mp4")
        else:
            self.send(404, b"not here", "text/plain")

    def hang(self, what):
        # Keeps the request waiting until the client goes (its end of the socket reads empty).
        end = time.time() + 60
        while time.time() < end:
            ready, _, _ = select.select([self.connection], [], [], 0.05)
            if ready:
                try:
                    if self.connection.recv(4096) == b"":
                        break
                except OSError:
                    break
        else:
            self.close_connection = True
            return
        log("DROPPED " + what)
        self.close_connection = True

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

httpd = Server(("127.0.0.1", 0), Handler)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
)PY";
    }

    ScratchFolder dir;
    kst::ChildProcessRunner server;
    int port = 0;
};

} // namespace qvtest
