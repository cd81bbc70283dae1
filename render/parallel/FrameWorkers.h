#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kst
{

/** A small pool of worker threads that draw parts of one frame at the same time: the horizontal
    bands of the mode drawing and the row ranges of the pixel passes.

    A pool of N workers runs N - 1 threads of its own; the thread that hands it a batch works on
    the batch too and returns only when every task of it has finished, so a batch never outlives
    its caller's data. A pool of 1 runs everything on the calling thread (the single-threaded
    path). One batch runs at a time: a second caller waits until the first batch is done, and a
    task that hands the pool a batch of its own runs that batch itself, on its own thread.

    getShared() is the one pool of the program, sized once from the machine (the cores less one,
    at most maximumSharedWorkers); the live canvas and the stage window's canvas draw with it. An
    export draws with a small pool of its own, of a fixed size, beside the encoder.

    Threads: forEach and forEachRowBand are called from the thread that draws a frame (message
    thread, GL render thread); the tasks run on the pool's threads and on that caller. The
    destructor stops and joins the threads; it must not run while a batch is being handed out
    (callers keep the pool alive with a shared_ptr while they use it).
*/
class FrameWorkers
{
public:
    /** Starts numWorkers - 1 threads (numWorkers is raised to 1). */
    explicit FrameWorkers (int numWorkers);
    ~FrameWorkers();

    int getNumWorkers() const noexcept { return numWorkers; }

    /** Runs task (i) for i = 0 .. numTasks - 1, spread over the workers and the calling thread;
        returns when all have finished. An exception thrown by a task is rethrown here once the
        batch is done. */
    template <typename Task>
    void forEach (int numTasks, Task&& task)
    {
        using TaskType = std::remove_reference_t<Task>;
        run (numTasks, [] (void* context, int index) { (*static_cast<TaskType*> (context)) (index); },
             const_cast<void*> (static_cast<const void*> (&task)));
    }

    /** Splits the rows top .. bottom - 1 into contiguous ranges of about equal height, three per
        worker (never less than minimumRows rows each), and runs rows (firstRow, endRow) for each
        range at the same time. Smaller ranges than one per worker cost next to nothing in a pixel
        pass, and let the others take over the share of a worker that starts late on a busy
        machine. */
    template <typename Rows>
    void forEachRowBand (int top, int bottom, Rows&& rows, int minimumRows = 16)
    {
        const auto height = bottom - top;
        if (height <= 0)
            return;

        const auto bands = juce::jlimit (1, numWorkers * rangesPerWorker, height / juce::jmax (1, minimumRows));
        forEach (bands, [&] (int band)
        {
            rows (top + (int) ((juce::int64) height * band / bands),
                  top + (int) ((juce::int64) height * (band + 1) / bands));
        });
    }

    static constexpr int rangesPerWorker = 3;

    /** True while a batch of this pool is running (any thread). */
    bool isBusy() const noexcept { return busy.load(); }

    /** The worker count that follows the machine: the cores less one, between 1 and
        maximumSharedWorkers. */
    static int getMachineWorkerCount();

    /** The program's one pool, made with getMachineWorkerCount() workers on first use. */
    static std::shared_ptr<FrameWorkers> getShared();

    /** A pool of one worker: everything runs on the calling thread. */
    static FrameWorkers& getSerial();

    /** A cap below the cores less one: every frame goal is met with eight, fourteen gained
        10-30 % more on the effects and the heaviest modes of an otherwise idle 15-core machine but
        lost on some modes, each band adds its fixed cost (scene copy, the framework's set-up, the
        whole picture's geometry), and a busy machine (other builds, an export's encoder, a host's
        audio) leaves late workers holding the frame. */
    static constexpr int maximumSharedWorkers = 8;

private:
    using TaskFunction = void (*) (void*, int);

    struct Batch
    {
        TaskFunction function = nullptr;
        void* context = nullptr;
        int numTasks = 0;
        std::atomic<int> nextTask { 0 };
        std::atomic<int> tasksLeft { 0 };
        int workersInside = 0;          // guarded by the pool's mutex
        std::exception_ptr failure;     // guarded by the pool's mutex
    };

    void run (int numTasks, TaskFunction, void* context);
    void work (Batch&);
    void workerLoop();

    const int numWorkers;
    std::vector<std::thread> threads;

    std::mutex batchLock;               // one batch at a time
    std::mutex mutex;                   // guards everything below
    std::condition_variable wakeWorkers, batchDone;
    Batch* current = nullptr;
    juce::uint64 batchNumber = 0;
    bool stopping = false;
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE (FrameWorkers)
};

} // namespace kst
