#pragma once

#include "engine/platform/ChildProcessRunner.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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

    /** Where the finished video of a job the service renders is saved (the dialog's export
        path); none: such a video cannot be fetched. An existing file there is never replaced:
        the video is then saved beside it under a free name. */
    juce::File downloadFile;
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

    A job the service accepted ends as completed only with its result on this machine: the
    project (and the audio stem, when asked for) must have been uploaded, the service answering
    each upload with a success status, and a download address in the final status is fetched
    into the request's download file.

    Replies are untrusted: URLs are followed only when they are http(s), job ids only go into a
    URL when they are made of safe characters, every URL reaches `curl` as the value of "--url"
    (never as an option), and oversized or deeply nested replies are never parsed.

    Threads: submitJob, pollStatus and cancel are called by one thread at a time (the delivery
    dialog's call thread, or a test's thread); each `curl` call blocks that thread for its
    duration. setInterrupted may be called from any thread at any moment. */
class CloudRenderClient
{
public:
    /** Time limits of the external calls (the defaults are the system's; tests shorten them). */
    struct Limits
    {
        int submitTimeoutMs = 3000;        // the submission request
        int statusTimeoutMs = 5000;        // one status request
        int onlinePollWindowMs = 25000;    // how long unusable status replies are tolerated
        int downloadTimeoutMs = 60 * 60 * 1000; // the finished video's download
        int stallSeconds = 60;             // an upload or download that moves nothing for this long ends;
                                           // uploads have no other limit: one that moves takes what it takes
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

    /** curl's "--max-time" for a call limited to timeoutMs: whole seconds, at least one. */
    static juce::String maxTimeSeconds (int timeoutMs);

    /** Starts a job. False when the project file does not exist, when the service accepts the
        job but names it with an unusable job id, or when an upload it asked for failed; status
        says why. */
    bool submitJob (const CloudRenderRequest& request, CloudRenderStatus& status);

    /** Follows the job one step. False when this poll ends the job as failed. A completed job's
        download runs within this poll. */
    bool pollStatus (const juce::String& jobId, CloudRenderStatus& status);

    /** Kills the worker process, if any, and deletes it. An online job is not cancelled at
        the service. */
    void cancel();

    /** While interrupted, a running `curl` call kills its child at once and fails, and no new
        one starts: how a job waiting on the service is cancelled from another thread, which
        then waits for the call to return before it calls cancel. Any thread. */
    void setInterrupted (bool shouldInterrupt) noexcept { interrupted = shouldInterrupt; }

    /** Told each step of a submission as it begins (connecting, each upload), on the thread
        that called submitJob, so that one who waits for it elsewhere can show it. */
    std::function<void (const CloudRenderStatus&)> onStep;

private:
    /** How a request to the service ended. */
    struct CurlReply
    {
        enum class Outcome
        {
            answered,   // curl ended and printed something
            noAnswer,   // curl could not start, printed nothing, or was killed at its time limit
            oversized,  // the reply was larger than a reply may be
            cancelled   // interrupted
        };

        Outcome outcome = Outcome::noAnswer;
        juce::String text;
    };

    CurlReply runCurl (const juce::String& method, const juce::String& url, const juce::String& body, int timeoutMs);
    /** PUTs a file to an address uploadRequested found followable; true only when the service
        answered with a success (2xx) status. */
    bool uploadFile (const juce::String& url, const juce::File& file, juce::String& whyNot);
    /** Fetches the finished video from an address finishServiceJob found followable; it takes
        its name only once it is whole and holds a video stream. */
    bool downloadResult (const juce::String& url, juce::File& savedTo, juce::String& whyNot);
    ProcessExitStatus waitForCurl (ChildProcessRunner& curl, int timeoutMs, juce::MemoryOutputStream* output = nullptr);
    juce::File findHeadlessRenderer();

    bool uploadRequested (const juce::String& url, const juce::File& file, const juce::String& what,
                          const juce::String& stepMessage, CloudRenderStatus& status);
    void startOfflineJob (const CloudRenderRequest& request, CloudRenderStatus& status);
    juce::String takeWorkerLines (const juce::MemoryBlock& newBytes, bool atEnd);
    bool pollWorker (CloudRenderStatus& status);
    bool finishWorker (CloudRenderStatus& status);
    bool pollService (const juce::String& jobId, CloudRenderStatus& status);
    bool finishServiceJob (const juce::var& reply, CloudRenderStatus& status);

    std::unique_ptr<ChildProcessRunner> worker;
    juce::File outputPath;
    float progress = 0.0f;
    juce::int64 startTimeMs = 0;
    bool offline = false;

    juce::String endpoint;        // of the last submission, for the status requests
    juce::File downloadFile;      // of the last submission
    juce::String unusableReply;   // why the service's answer to the last submission was not used
    Limits limits;
    std::atomic<bool> interrupted { false };
    juce::MemoryBlock workerLineTail; // an unfinished last line, kept for the next read
    juce::String workerLog;       // the worker's latest output (bounded), searched for an error line
};

} // namespace kst
