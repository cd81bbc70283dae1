#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kst
{

/** One decoded frame kept by the cache. */
struct CachedVideoFrame
{
    juce::String path;          // the video's full path
    int frameIndex = 0;
    juce::Image image;          // 640 × 360 from a decode run, the asked size from an exact grab
    juce::int64 lastUsedMs = 0; // wall-clock milliseconds of the last store or exact hit
};

/** Decoded frames of the timeline's video files, so a video clip can be shown at any moment
    without waiting for a decoder.

    One frame worker thread serves the single pending prefetch request (the latest wins) by
    running ffmpeg for 45 frames (3 s) at 15 frames per second and 640 × 360 pixels; at most 180
    frames are kept, the least recently used going first.

    Threads: getFrame on any thread that draws a frame (the message thread, the GL render thread
    under the framework's message-manager lock, an export's render thread; the cache's mutex
    guards it); requestPrefetch on the message thread; the worker runs workerLoop and
    decodeFrameRun. Construction and destruction on the message thread (the timeline model's);
    the destructor stops the worker, kills a running ffmpeg and joins within a few milliseconds. */
class VideoFrameCache
{
public:
    static constexpr int framesPerSecond = 15;
    static constexpr int frameWidth = 640;
    static constexpr int frameHeight = 360;
    static constexpr int maxCachedFrames = 180;
    static constexpr int framesPerRun = 45;
    static constexpr int frameTimeoutMs = 1500; // each frame of a run must arrive within this time
    static constexpr double prefetchLeadSeconds = 0.5;
    static constexpr int prefetchLeadFrames = 10; // a hit asks for more unless this frame is in

    VideoFrameCache();
    ~VideoFrameCache();

    VideoFrameCache (const VideoFrameCache&) = delete;
    VideoFrameCache& operator= (const VideoFrameCache&) = delete;

    /** The frame of the video nearest to the time. Without waitForExact it never waits for a
        decoder: a cached frame (asking for more ahead), else the nearest cached frame of the
        file (asking for a run from the time), else null. With waitForExact a missing frame is
        grabbed at once through ffmpeg at the given size (640 × 360 for sizes of 0 or less). */
    juce::Image getFrame (const juce::File& video, double seconds, int width, int height, bool waitForExact);

    /** Asks the worker to decode from the time; replaces a request not yet taken. */
    void requestPrefetch (const juce::File& video, double seconds);

    /** Stores a frame, evicting the least recently used one when the cache is full. */
    void storeFrame (const juce::String& path, int frameIndex, const juce::Image& image);

    bool hasFrame (const juce::String& path, int frameIndex) const;
    int getNumCachedFrames() const;

    /** The time in seconds × 15, to the nearest integer (halves away from zero), at least 0. */
    static int frameIndexForTime (double seconds);

    /** The full path, "@" and the decimal frame index. */
    static juce::String makeKey (const juce::String& path, int frameIndex);

private:
    void workerLoop();
    void decodeFrameRun (const juce::String& path, int firstFrame, int count);
    bool shouldAbandonRun (const juce::String& path, int frameIndex, int count);

    mutable std::mutex cacheMutex;
    std::map<juce::String, CachedVideoFrame> frames;

    std::mutex requestMutex;
    std::condition_variable requestReady;
    std::thread worker;
    std::atomic<bool> stopRequested { false };
    juce::String pendingPath;
    int pendingFrame = -1;
    bool hasPendingRequest = false;
};

} // namespace kst
