/*
 * Shares out a batch through an atomic counter: whichever thread is free takes the next task
 * index. run publishes a batch that lives on its own stack and wakes the pool's threads,
 * workerLoop joins it, and both drain it through work. The batch is finished only when no task is
 * left and no worker is still inside it. batchLock is taken before mutex, and tasks run without
 * mutex held.
 */
#include "render/parallel/FrameWorkers.h"

namespace kst
{

namespace
{
    // Set while this thread runs a task of any pool: a batch it hands out then runs right here,
    // since waiting for the pool that is running it would never end.
    thread_local bool runningATask = false;

    struct TaskScope
    {
        TaskScope() : previous (runningATask) { runningATask = true; }
        // Restores the earlier value rather than clearing it, so the end of a nested batch leaves
        // the outer task marked.
        ~TaskScope() { runningATask = previous; }
        const bool previous;
    };
}

FrameWorkers::FrameWorkers (int workers)
    : numWorkers (juce::jmax (1, workers))
{
    // Started in the body, once every member exists, because workerLoop locks the mutex straight
    // away.
    threads.reserve ((size_t) (numWorkers - 1));
    for (int i = 1; i < numWorkers; ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

FrameWorkers::~FrameWorkers()
{
    {
        // Changed under the lock so that a worker about to sleep cannot miss the wake-up.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wakeWorkers.notify_all();

    for (auto& t : threads)
        t.join();
}

int FrameWorkers::getMachineWorkerCount()
{
    // May be 0 when unknown; the limit then turns -1 into 1. Six cores give 5 workers, sixteen
    // give 8.
    const auto cores = (int) std::thread::hardware_concurrency();
    return juce::jlimit (1, maximumSharedWorkers, cores - 1);
}

std::shared_ptr<FrameWorkers> FrameWorkers::getShared()
{
    static const auto shared = std::make_shared<FrameWorkers> (getMachineWorkerCount());
    return shared;
}

FrameWorkers& FrameWorkers::getSerial()
{
    static FrameWorkers serial (1);
    return serial;
}

void FrameWorkers::run (int numTasks, TaskFunction function, void* context)
{
    if (numTasks <= 0)
        return;

    if (threads.empty() || numTasks == 1 || runningATask)
    {
        const TaskScope scope;
        for (int i = 0; i < numTasks; ++i)
            function (context, i);
        return;
    }

    const std::lock_guard<std::mutex> oneBatch (batchLock);

    Batch batch;
    batch.function = function;
    batch.context = context;
    batch.numTasks = numTasks;
    batch.tasksLeft = numTasks;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = &batch;
        // Tells a worker that has finished this batch not to enter it again while current still
        // points at it.
        ++batchNumber;
        busy = true;
    }
    wakeWorkers.notify_all();

    work (batch);

    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Under the lock no worker can take the batch any more once it is found finished: it
        // stays on this thread's stack until every worker that took it has let it go.
        batchDone.wait (lock, [&batch] { return batch.tasksLeft.load() == 0 && batch.workersInside == 0; });
        current = nullptr;
        busy = false;
        failure = batch.failure;
    }

    if (failure != nullptr)
        std::rethrow_exception (failure);
}

void FrameWorkers::work (Batch& batch)
{
    const TaskScope scope;

    for (int i = batch.nextTask++; i < batch.numTasks; i = batch.nextTask++)
    {
        // An exception leaving a pool thread would end the program, and the count below must still
        // drop or run would wait for ever.
        try
        {
            batch.function (batch.context, i);
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (batch.failure == nullptr)
                batch.failure = std::current_exception();
        }

        if (--batch.tasksLeft == 0)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            batchDone.notify_all();
        }
    }
}

void FrameWorkers::workerLoop()
{
    juce::uint64 lastBatch = 0;

    for (;;)
    {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wakeWorkers.wait (lock, [&] { return stopping || (current != nullptr && batchNumber != lastBatch); });
            if (stopping)
                return;

            lastBatch = batchNumber;
            batch = current;
            // Counted under the same lock that read current, so run cannot return in between.
            ++batch->workersInside;
        }

        work (*batch);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            --batch->workersInside;
        }
        batchDone.notify_all();
    }
}

} // namespace kst
