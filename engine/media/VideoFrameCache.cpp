/*
 * Keeps recently decoded video frames in a map that is filled from two sides: a worker thread runs
 * ffmpeg for a stretch of frames from a requested time, and a caller that must have the exact
 * frame grabs it directly. A lookup turns the time into a frame index, returns a hit at once and
 * otherwise looks for the nearest frame of the same file. Requests reach the worker through a
 * single slot under requestMutex, while the frames have cacheMutex. No path here holds both at
 * once, so the two cannot deadlock.
 */
#include "engine/media/VideoFrameCache.h"
#include "engine/platform/RegularFileAccess.h"

#include "engine/platform/ChildProcessRunner.h"
#include "engine/media/MediaTools.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kst
{

VideoFrameCache::VideoFrameCache()
{
    // Started last, once every member the worker reads exists.
    worker = std::thread ([this] { workerLoop(); });
}

VideoFrameCache::~VideoFrameCache()
{
    {
        // Set under the mutex although it is atomic: otherwise the worker could test the flag,
        // miss the notification and then sleep for good, and join would hang.
        std::lock_guard<std::mutex> guard (requestMutex);
        stopRequested = true;
    }
    requestReady.notify_all();
    if (worker.joinable())
        worker.join();
}

int VideoFrameCache::frameIndexForTime (double seconds)
{
    const double index = std::round (seconds * framesPerSecond);
    if (! (index > 0)) // negative, zero or not a number
        return 0;
    // Converting a double beyond the int range is undefined, so huge times and infinity stop at
    // the largest int.
    return index >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) index;
}

juce::String VideoFrameCache::makeKey (const juce::String& path, int frameIndex)
{
    return path + "@" + juce::String (frameIndex);
}

void VideoFrameCache::requestPrefetch (const juce::File& video, double seconds)
{
    if (! RegularFileAccess::isRegularFile (video))
        return;
    {
        std::lock_guard<std::mutex> guard (requestMutex);
        pendingPath = video.getFullPathName();
        pendingFrame = frameIndexForTime (seconds);
        hasPendingRequest = true;
    }
    requestReady.notify_one();
}

void VideoFrameCache::storeFrame (const juce::String& path, int frameIndex, const juce::Image& image)
{
    const auto key = makeKey (path, frameIndex);
    const auto now = juce::Time::currentTimeMillis();

    std::lock_guard<std::mutex> guard (cacheMutex);
    // Overwriting a cached key does not grow the map, so only a new key evicts.
    if ((int) frames.size() >= maxCachedFrames && frames.find (key) == frames.end())
    {
        // The smallest lastUsedMs; of equal values the first in key order (strict <).
        auto oldest = frames.begin();
        for (auto it = frames.begin(); it != frames.end(); ++it)
            if (it->second.lastUsedMs < oldest->second.lastUsedMs)
                oldest = it;
        frames.erase (oldest);
    }
    frames[key] = { path, frameIndex, image, now };
}

bool VideoFrameCache::hasFrame (const juce::String& path, int frameIndex) const
{
    std::lock_guard<std::mutex> guard (cacheMutex);
    return frames.find (makeKey (path, frameIndex)) != frames.end();
}

int VideoFrameCache::getNumCachedFrames() const
{
    std::lock_guard<std::mutex> guard (cacheMutex);
    return (int) frames.size();
}

juce::Image VideoFrameCache::getFrame (const juce::File& video, double seconds, int width, int height, bool waitForExact)
{
    if (! RegularFileAccess::isRegularFile (video))
        return {};

    const auto path = video.getFullPathName();
    const int index = frameIndexForTime (seconds);
    const auto key = makeKey (path, index);
    const auto now = juce::Time::currentTimeMillis();

    juce::Image nearest;
    {
        std::unique_lock<std::mutex> guard (cacheMutex);
        auto hit = frames.find (key);
        if (hit != frames.end())
        {
            hit->second.lastUsedMs = now;
            // At 2.0 s the index is 30 and frame 40 is looked up; if it is absent, the request
            // below starts at 2.5 s, frame 38, and its run reaches frame 82.
            const bool aheadIsCached = frames.find (makeKey (path, index + prefetchLeadFrames)) != frames.end();
            auto image = hit->second.image;
            // requestPrefetch checks the file and takes requestMutex, neither of which should
            // happen with the cache locked.
            guard.unlock();

            if (! waitForExact && ! aheadIsCached)
                requestPrefetch (video, seconds + prefetchLeadSeconds);
            return image;
        }

        int bestDistance = std::numeric_limits<int>::max();
        for (auto& entry : frames)
        {
            const auto& frame = entry.second;
            if (frame.path != path || ! frame.image.isValid())
                continue;
            const int distance = std::abs (frame.frameIndex - index);
            if (distance < bestDistance) // the first in key order wins a tie
            {
                bestDistance = distance;
                nearest = frame.image;
            }
        }
    }

    if (waitForExact)
    {
        auto grabbed = MediaTools::grabVideoFrame (video, seconds, width > 0 ? width : frameWidth,
                                                   height > 0 ? height : frameHeight);
        if (grabbed.isValid())
        {
            storeFrame (path, index, grabbed);
            return grabbed;
        }
        return nearest;
    }

    requestPrefetch (video, seconds);
    return nearest;
}

void VideoFrameCache::workerLoop()
{
    for (;;)
    {
        juce::String path;
        int first = -1;
        {
            std::unique_lock<std::mutex> guard (requestMutex);
            requestReady.wait (guard, [this] { return stopRequested.load() || hasPendingRequest; });
            if (stopRequested)
                return;
            path = pendingPath;
            first = pendingFrame;
            // Cleared before decoding, so a request that arrives during the run sets it again and
            // is served next.
            hasPendingRequest = false;
        }

        if (first >= 0 && RegularFileAccess::isRegularFile (juce::File (path)))
            decodeFrameRun (path, first, framesPerRun);
    }
}

// Lets a run go on while the waiting request is near it: at frame 60 with a count of 45, a request
// for 100 of the same file waits its turn, while one for 110 ends the run.
bool VideoFrameCache::shouldAbandonRun (const juce::String& path, int frameIndex, int count)
{
    std::lock_guard<std::mutex> guard (requestMutex);
    return hasPendingRequest && (pendingPath != path || std::abs (pendingFrame - frameIndex) > count);
}

void VideoFrameCache::decodeFrameRun (const juce::String& path, int firstFrame, int count)
{
    {
        std::lock_guard<std::mutex> guard (cacheMutex);
        // Skips only the leading cached frames and keeps the end: 45 frames from 30 with 30 to 36
        // cached become 38 frames from 37. Cached frames further on are decoded again and
        // replaced.
        while (count >= 1 && frames.find (makeKey (path, firstFrame)) != frames.end())
        {
            ++firstFrame;
            --count;
        }
    }
    if (count < 1)
        return;

    ChildProcessRunner ffmpeg;
    // The fixed output rate makes picture n on the pipe, counted from 0, belong to index
    // firstFrame + n, which the loop below relies on.
    if (! ffmpeg.start ({ "ffmpeg", "-hide_banner", "-loglevel", "error",
                          "-ss", MediaTools::formatSeconds ((double) firstFrame / framesPerSecond),
                          "-i", path,
                          "-t", MediaTools::formatSeconds ((double) count / framesPerSecond),
                          "-r", juce::String (framesPerSecond),
                          "-s", juce::String (frameWidth) + "x" + juce::String (frameHeight),
                          "-f", "rawvideo", "-pix_fmt", "bgra", "-" }))
        return;

    // 640 × 360 × 4 = 921,600 bytes. This must match the size and pixel format asked of ffmpeg,
    // since raw video carries no frame markers.
    constexpr size_t frameBytes = (size_t) frameWidth * frameHeight * 4;
    juce::HeapBlock<uint8_t> pixels (frameBytes);
    const ChildProcessRunner::ReadLimits limits { frameTimeoutMs, -1, [this] { return stopRequested.load(); } };

    for (int i = 0; i < count; ++i)
    {
        if (stopRequested || shouldAbandonRun (path, firstFrame + i, count))
            break;
        if (ffmpeg.readExactly (pixels.get(), frameBytes, limits) != ChildProcessRunner::ReadOutcome::complete)
            break;
        storeFrame (path, firstFrame + i, MediaTools::imageFromBgra (pixels.get(), frameWidth, frameHeight));
    }
    // Reached after a full run and after every break, so a run given up early does not leave
    // ffmpeg going.
    ffmpeg.kill();
}

} // namespace kst
