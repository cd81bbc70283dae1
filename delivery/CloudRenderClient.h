#pragma once

#include "engine/platform/ChildProcessRunner.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kst
{

/** What a cloud render is asked to make. */
struct CloudRenderRequest
{
    juce::File projectFile;  // the saved project
    juce::File audioFile;    // may name no file
    int width = 3840;
    int height = 2160;
    int fps = 60;
    juce::String codec = "hevc_nvenc";
    int crf = 18;
    juce::String endpoint;   // the API base, ending in "/v1/render"
};

/** Job states, kept as plain ints in CloudRenderStatus::state; no state has the value 4. */
struct CloudRenderState
{
    enum : int
    {
        Idle = 0,
        Connecting = 1,
        Queued = 2,
        Rendering = 3,
        Completed = 5,
        Failed = 6
    };
};

/** The last known state of a cloud job, filled in by the client and shown by the dialog. */
struct CloudRenderStatus
{
    juce::String jobId;
    int state = CloudRenderState::Idle;
    float progress = 0.0f;   // 0..1
    juce::String message;    // one status line
    juce::String downloadUrl;
    juce::String outputPath; // the finished file of an offline render
};

/** Hands a saved project to the cloud render service and follows the job to its end.

    All HTTP goes through the external `curl` program, started from an argument vector. When the
    service does not answer a submission with a JSON object, the job runs offline: a locally
    installed headless renderer renders the project and is followed instead, or, when none can
    be started, a simulated queue counts up and then ends the job as failed: with neither a
    service nor a renderer no file is made, so no job may end as completed.

    Replies are untrusted: URLs are followed only when they are http(s), job ids only go into a
    URL when they are made of safe characters, every URL reaches `curl` as the value of "--url"
    (never as an option), and oversized or deeply nested replies count as no reply.

    Message thread only; submitJob and online polls block for the duration of their `curl` call. */
class CloudRenderClient
{
public:
    /** Time limits of the external calls (the defaults are the system's; tests shorten them). */
    struct Limits
    {
        int submitTimeoutMs = 3000;        // the submission request
        int statusTimeoutMs = 5000;        // one status request
        int uploadTimeoutMs = 30000;       // one upload; a longer one is left running
        int onlinePollWindowMs = 25000;    // how long unusable status replies are tolerated
    };

    CloudRenderClient();
    explicit CloudRenderClient (const Limits& limits);

    /** Drops the worker process handle without ending the process (it runs on, and is reaped
        in the background when it ends). */
    ~CloudRenderClient();

    CloudRenderClient (const CloudRenderClient&) = delete;
    CloudRenderClient& operator= (const CloudRenderClient&) = delete;

    /** The endpoint used when the dialog's box is empty: the service's base address followed
        by "/v1/render". */
    static juce::String getDefaultEndpoint();

    /** Starts a job. False when the project file does not exist, or when the service accepts
        the job but names it with an unusable job id; status says why. */
    bool submitJob (const CloudRenderRequest& request, CloudRenderStatus& status);

    /** Follows the job one step. False when this poll ends the job as failed. */
    bool pollStatus (const juce::String& jobId, CloudRenderStatus& status);

    /** Kills the worker process, if any, and deletes it. An online job is not cancelled at
        the service. */
    void cancel();

private:
    juce::String runCurl (const juce::String& method, const juce::String& url, const juce::String& body, int timeoutMs);
    bool uploadFile (const juce::String& url, const juce::File& file);
    juce::File findHeadlessRenderer();

    void startOfflineJob (const CloudRenderRequest& request, CloudRenderStatus& status);
    juce::String takeWorkerLines (const juce::MemoryBlock& newBytes, bool atEnd);
    bool pollWorker (CloudRenderStatus& status);
    bool finishWorker (CloudRenderStatus& status);
    bool pollService (const juce::String& jobId, CloudRenderStatus& status);

    std::unique_ptr<ChildProcessRunner> worker;
    juce::File outputPath;
    float progress = 0.0f;
    juce::int64 startTimeMs = 0;
    bool offline = false;

    juce::String endpoint;        // of the last submission, for the status requests
    Limits limits;
    juce::MemoryBlock workerLineTail; // an unfinished last line, kept for the next read
    juce::String workerLog;       // the worker's latest output (bounded), searched for an error line
};

} // namespace kst
