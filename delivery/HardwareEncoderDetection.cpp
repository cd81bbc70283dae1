/*
 * Runs a detector once on a background thread and publishes its result under a mutex. Until then
 * readers get the placeholder set by the constructor. Completion is announced in two ways: a
 * condition variable for threads that block, and callbacks posted to the message thread. The
 * shared instance detaches its thread, while other instances join theirs on destruction.
 */
#include "delivery/HardwareEncoderDetection.h"

#include "delivery/EncoderCommands.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace kst
{

const char* const HardwareEncoderDetection::detectingText = "Detecting hardware encoders...";

HardwareEncoderDetection::HardwareEncoderDetection (Detector detectorToUse)
    : detector (detectorToUse ? std::move (detectorToUse) : Detector (&EncoderCommands::detectHardwareEncoders)),
      result (getPendingInfo())
{
}

HardwareEncoderDetection::~HardwareEncoderDetection()
{
    // Not joinable when the detection was never started or its thread was detached.
    if (thread.joinable())
        thread.join();
}

HardwareEncoderDetection& HardwareEncoderDetection::getShared()
{
    // Never destroyed: its thread may still be probing while the process ends, and must not
    // find its object gone.
    static auto* shared = []
    {
        auto* detection = new HardwareEncoderDetection();
        // Set before anyone can reach the object, so start() already finds it when it creates the
        // thread.
        detection->detachThread = true;
        return detection;
    }();
    return *shared;
}

HardwareEncoderInfo HardwareEncoderDetection::getPendingInfo()
{
    HardwareEncoderInfo info;
    info.osName = juce::SystemStats::getOperatingSystemName();
    info.recommendation = detectingText;
    info.recommendedPreset = CpuUltraFast;
    return info;
}

void HardwareEncoderDetection::start()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Tested and set under the lock, so two simultaneous callers still create one thread.
    if (started)
        return;

    started = true;
    thread = std::thread ([this] { run(); });

    if (detachThread)
        thread.detach();
}

void HardwareEncoderDetection::run()
{
    // Runs without the lock, so getResult and isFinished need not wait for the probes.
    auto detected = detector();

    std::vector<std::function<void()>> callbacks;
    {
        // The result, the flag and the swap of the list change together: a callback is either in
        // the list taken here or finds finished set, so none is lost or posted twice.
        const std::lock_guard<std::mutex> guard (lock);
        result = std::move (detected);
        finished = true;
        callbacks.swap (pendingCallbacks);
    }
    finishedCondition.notify_all();

    for (auto& callback : callbacks)
        postToMessageThread (std::move (callback));
}

bool HardwareEncoderDetection::isFinished() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return finished;
}

HardwareEncoderInfo HardwareEncoderDetection::getResult()
{
    // Must come before the guard, since start() takes the same non-recursive mutex.
    start();
    const std::lock_guard<std::mutex> guard (lock);
    return result;
}

bool HardwareEncoderDetection::waitUntilFinished (int timeoutMs)
{
    start();
    std::unique_lock<std::mutex> guard (lock);
    // The predicate returns at once when the detection is already done, and ignores spurious
    // wake-ups.
    return finishedCondition.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return finished; });
}

// Does not start the detection: the callback stays queued until something else does.
void HardwareEncoderDetection::callWhenFinished (std::function<void()> callback)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! finished)
        {
            pendingCallbacks.push_back (std::move (callback));
            return;
        }
    }
    postToMessageThread (std::move (callback));
}

void HardwareEncoderDetection::postToMessageThread (std::function<void()> callback)
{
    // Fails quietly when the program is already shutting its message loop down.
    juce::MessageManager::callAsync (std::move (callback));
}

} // namespace kst
