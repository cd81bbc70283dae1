#pragma once

#include "delivery/CloudRenderClient.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace kst
{

/** Runs a CloudRenderClient's calls on a thread of its own, so that no `curl` call (a
    submission with its uploads, a status request, a download) ever waits on the message thread:
    the window repaints and takes input while the service keeps the client waiting.

    The calls of a job run one after another in the order they were asked for; each one's result
    is handed to onResult on the message thread, the steps of a submission (connecting, each
    upload, a download) as they begin. cancel() works at any moment: the running call's `curl` is
    killed through the process layer, so it ends within milliseconds, and nothing of the
    cancelled job is delivered afterwards.

    Threads: construction, every public function and onResult on the message thread; the
    client's calls on the call thread. The client is used only through this object while it
    exists, and must outlive it. */
class CloudRenderCallRunner : private juce::AsyncUpdater
{
public:
    enum class Call
    {
        submit, // CloudRenderClient::submitJob ended
        step,   // a submission or a poll began a new step (not the end of a call)
        poll    // CloudRenderClient::pollStatus ended
    };

    struct Result
    {
        Call call = Call::step;
        bool accepted = false;  // what submitJob or pollStatus returned
        CloudRenderStatus status;
    };

    explicit CloudRenderCallRunner (CloudRenderClient& client);

    /** Ends the running call (its `curl` is killed) and waits for it; a running headless
        renderer is left running, as the client's destruction leaves it. */
    ~CloudRenderCallRunner() override;

    /** The results of the current job, in order. */
    std::function<void (const Result&)> onResult;

    /** Starts a new job: whatever the previous one still did is cancelled first. */
    void submit (const CloudRenderRequest& request);

    /** Follows the job one step after the calls asked for before; `last` is its last status. */
    void poll (const CloudRenderStatus& last);

    /** A call was asked for whose result has not been delivered yet. */
    bool isCallPending() const noexcept { return pendingCalls > 0; }

    /** Ends the job at once: the running `curl` is killed, calls not yet started are dropped,
        the client's worker process is ended, and no further result of this job arrives. */
    void cancel();

private:
    void stopCalls();
    /** Runs `run` on the call thread with the client's steps reported, then posts its result. */
    void enqueue (int job, Call call, std::function<bool (CloudRenderStatus& status)> run);
    void post (int job, Result result);
    void handleAsyncUpdate() override;

    CloudRenderClient& client;
    juce::ThreadPool thread { 1 };
    int currentJob = 0;    // message thread: results of other jobs are dropped
    int pendingCalls = 0;  // message thread

    juce::CriticalSection resultLock;
    std::vector<std::pair<int, Result>> results; // under resultLock: job number and result

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudRenderCallRunner)
};

} // namespace kst
