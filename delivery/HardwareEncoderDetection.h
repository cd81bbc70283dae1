#pragma once

#include "delivery/VideoExportSettings.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kst
{

/** The one-time probe of the installed ffmpeg's hardware encoders, run on a thread of its own so
    that nobody waits for it: the probes take up to 2 s plus 2.5 s per encoder, which must never
    freeze the message thread.

    Until the probes are done, getResult gives software-only information (no hardware flags, the
    CPU preset recommended, a recommendation text saying that detection runs), so an export
    started meanwhile simply uses the software encoder.

    The program uses one shared instance (getShared), started by whoever needs it first: the
    program at start-up, the delivery dialog, or an export. Tests make their own instances with
    a detector of their choosing.

    Threads: start, isFinished and getResult from any thread; waitUntilFinished from any thread
    but the message thread (it blocks); callWhenFinished from any thread, its callback runs on
    the message thread. The detector runs on the detection's own thread. */
class HardwareEncoderDetection
{
public:
    using Detector = std::function<HardwareEncoderInfo()>;

    /** A detection that will run `detector` (by default the real probes of ffmpeg). */
    explicit HardwareEncoderDetection (Detector detector = {});

    /** Waits for a detection that is still running (its probes have time limits). */
    ~HardwareEncoderDetection();

    HardwareEncoderDetection (const HardwareEncoderDetection&) = delete;
    HardwareEncoderDetection& operator= (const HardwareEncoderDetection&) = delete;

    /** The program's detection; it lives until the process ends. */
    static HardwareEncoderDetection& getShared();

    /** Starts the probes in the background; later calls do nothing. */
    void start();

    bool isFinished() const;

    /** The detected information once finished, the software-only stand-in until then. Never
        blocks; starts the detection when it has not started. */
    HardwareEncoderInfo getResult();

    /** Starts the detection and waits at most timeoutMs for it; true when it has finished. */
    bool waitUntilFinished (int timeoutMs);

    /** Calls `callback` on the message thread once the detection has finished (soon, when it
        already has). Callers that may be gone by then guard themselves (a SafePointer). */
    void callWhenFinished (std::function<void()> callback);

    /** What getResult gives while the probes still run. */
    static HardwareEncoderInfo getPendingInfo();

    /** The recommendation text while the probes still run. */
    static const char* const detectingText;

private:
    void run();
    static void postToMessageThread (std::function<void()> callback);

    Detector detector;
    mutable std::mutex lock;
    std::condition_variable finishedCondition;
    std::thread thread;
    bool detachThread = false;  // the shared detection's thread is never joined
    bool started = false;
    bool finished = false;
    HardwareEncoderInfo result;
    std::vector<std::function<void()>> pendingCallbacks;
};

} // namespace kst
