#include "delivery/CloudRenderCallRunner.h"

namespace kst
{

CloudRenderCallRunner::CloudRenderCallRunner (CloudRenderClient& c) : client (c) {}

CloudRenderCallRunner::~CloudRenderCallRunner()
{
    stopCalls();
    cancelPendingUpdate();
}

void CloudRenderCallRunner::stopCalls()
{
    // Every wait of the client's calls asks for the interruption every few milliseconds and
    // kills its curl then, so the running call returns at once.
    client.setInterrupted (true);
    thread.removeAllJobs (true, -1);
    client.setInterrupted (false);
}

void CloudRenderCallRunner::cancel()
{
    stopCalls();
    client.cancel(); // on this thread, now that no call runs on the call thread
    ++currentJob;
    pendingCalls = 0;
}

void CloudRenderCallRunner::submit (const CloudRenderRequest& request)
{
    stopCalls();
    const int job = ++currentJob;
    pendingCalls = 1;
    enqueue (job, Call::submit, [this, request] (CloudRenderStatus& status) { return client.submitJob (request, status); });
}

void CloudRenderCallRunner::poll (const CloudRenderStatus& last)
{
    ++pendingCalls;
    enqueue (currentJob, Call::poll, [this, last] (CloudRenderStatus& status)
    {
        status = last;
        return client.pollStatus (last.jobId, status);
    });
}

void CloudRenderCallRunner::enqueue (int job, Call call, std::function<bool (CloudRenderStatus&)> run)
{
    thread.addJob ([this, job, call, run = std::move (run)]
    {
        client.onStep = [this, job] (const CloudRenderStatus& step) { post (job, { Call::step, true, step }); };
        CloudRenderStatus status;
        const bool accepted = run (status);
        client.onStep = nullptr;
        post (job, { call, accepted, status });
    });
}

void CloudRenderCallRunner::post (int job, Result result)
{
    {
        const juce::ScopedLock sl (resultLock);
        results.emplace_back (job, std::move (result));
    }
    triggerAsyncUpdate();
}

void CloudRenderCallRunner::handleAsyncUpdate()
{
    std::vector<std::pair<int, Result>> arrived;
    {
        const juce::ScopedLock sl (resultLock);
        arrived.swap (results);
    }

    for (auto& [job, result] : arrived)
    {
        // onResult may cancel the job or start another one; what is left of this batch then
        // belongs to a job that is over.
        if (job != currentJob)
            continue;
        if (result.call != Call::step)
            pendingCalls = juce::jmax (0, pendingCalls - 1);
        if (onResult)
            onResult (result);
    }
}

} // namespace kst
