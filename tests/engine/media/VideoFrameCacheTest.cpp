/*
 * Exercises a cache of decoded video frames, mostly against a shell script that plays the part of
 * ffmpeg and logs its calls. A test stores frames or asks for some, waits on the call log, a
 * marker file or the cached frames, and then compares the logged arguments with the expected run.
 * Time maps to frames at 15 per second, and a prefetch run covers up to 45 of them (3 s). Where a
 * test has both, the folder of fakes is created before the cache, so the cache and its decoder are
 * gone before the folder is.
 */
#include "engine/media/VideoFrameCache.h"

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

using kst::VideoFrameCache;
using qvtest::FakeProgramFolder;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

const juce::Colour decodedColour = juce::Colour::fromRGB (30, 20, 10); // the fake's B, G, R = 10, 20, 30

/** A fake ffmpeg that records its arguments and process id, then writes `frames` 640 × 360
    frames (each after a line on standard error), `delay` seconds apart, and, with hang, half a
    frame more before it stops writing (and makes the file "stalled" in the fakes' folder). With
    `pauseBefore`, it waits before that frame until the test makes the file "go" there (at most
    30 s): the test acts while the run stands at a frame it chose, however busy the machine. */
juce::File addFakeDecoder (const FakeProgramFolder& fakes, int frames, double delay, bool hang, int pauseBefore = -1)
{
    auto frame = fakes / "frame.bin";
    if (! frame.exists())
        qvtest::writeBgraFrames (frame, 640, 360, 1, 10, 20, 30, 255);
    const auto go = "'" + (fakes / "go").getFullPathName() + "'";
    // The call and the pid are logged before the loop, so a counted call may not have written a
    // frame yet. i starts at 0, so the default pauseBefore of -1 does not match and the loop runs
    // straight through.
    juce::String body = fakes.recordArgumentsLine() + "\n" + fakes.recordPidLine ("ffmpeg") + "\n"
                      + "i=0\nwhile [ $i -lt " + juce::String (frames) + " ]; do\n"
                      + "  if [ $i -eq " + juce::String (pauseBefore) + " ]; then\n"
                      + "    w=0; while [ ! -f " + go + " ] && [ $w -lt 3000 ]; do sleep 0.01; w=$((w+1)); done\n"
                      + "  fi\n"
                      + "  echo \"frame $i\" >&2\n  cat '" + frame.getFullPathName() + "'\n"
                      + (delay > 0 ? "  sleep " + juce::String (delay, 3) + "\n" : juce::String())
                      + "  i=$((i+1))\ndone\n";
    // A frame is 640 × 360 × 4 = 921,600 bytes and 460,800 are half of it, so the reader is left
    // inside a frame. The marker is touched after that half is written, and the sleep keeps the
    // pipe open, so the reader meets silence instead of an end.
    if (hang)
        body << "head -c 460800 '" << frame.getFullPathName() << "'\ntouch '" << (fakes / "stalled").getFullPathName() << "'\nsleep 30\n";
    return fakes.addProgram ("ffmpeg", body);
}

// The file has to exist, because a prefetch for a missing path is ignored.
juce::File addVideo (const FakeProgramFolder& fakes, const juce::String& name)
{
    auto file = fakes / name;
    file.replaceWithText ("the fake decoder does not read this");
    return file;
}

// Marks a stored frame by its red value, so a test can tell which one came back. The cast keeps 8
// bits, so shades belong in 0 to 255.
juce::Image tinyImage (int shade)
{
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    image.clear (image.getBounds(), juce::Colour::fromRGB ((uint8_t) shade, 0, 0));
    return image;
}

// The arguments expected of a prefetch run, without the program name. ss and t are seconds as text
// with three decimals, since strings are compared. Tests also index into a logged call: 6 is the
// input path, 8 the value after -t.
juce::StringArray runArguments (const juce::File& video, const char* ss, const char* t)
{
    return { "-hide_banner", "-loglevel", "error", "-ss", ss, "-i", video.getFullPathName(), "-t", t,
             "-r", "15", "-s", "640x360", "-f", "rawvideo", "-pix_fmt", "bgra", "-" };
}

size_t callCount (const FakeProgramFolder& fakes) { return fakes.recordedCalls().size(); }
} // namespace

TEST (VideoFrameCache, FrameIndexAndKey)
{
    struct Case { double seconds; int index; };
    // Seconds times 15, rounded to the nearest frame: 2.5 gives 37.5 and so 38, 0.03 gives 0.45
    // and so 0. A negative time is held at frame 0.
    const Case cases[] = { { 2.5, 38 }, { 2.0, 30 }, { 0.1, 2 }, { 0.03, 0 }, { -1.0, 0 }, { 12.0, 180 } };
    for (auto& c : cases)
        EXPECT_EQ (VideoFrameCache::frameIndexForTime (c.seconds), c.index) << c.seconds;
    EXPECT_EQ (VideoFrameCache::makeKey ("C:\\clips\\intro.mp4", 42), "C:\\clips\\intro.mp4@42");
}

TEST (VideoFrameCache, APrefetchStartsARunAtTheFirstMissingFrame)
{
    FakeProgramFolder fakes;
    // A decoder that writes nothing leaves the cache with just what the test stores, so the first
    // missing frame is known at each request.
    addFakeDecoder (fakes, 0, 0, false);
    auto video = addVideo (fakes, "clip.mp4");
    VideoFrameCache cache;

    cache.requestPrefetch (fakes / "missing.mp4", 1.0); // ignored
    cache.requestPrefetch (video, 2.5);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 1; }));
    EXPECT_EQ (fakes.recordedCalls()[0], runArguments (video, "2.533", "3.000"));

    for (int i = 38; i <= 40; ++i)
        cache.storeFrame (video.getFullPathName(), i, tinyImage (i));
    cache.requestPrefetch (video, 2.5);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 2; }));
    // The window still ends before frame 38 + 45 = 83, but the start moves to the first gap: 41 /
    // 15 = 2.733, and the 42 frames left take 42 / 15 = 2.800 s.
    EXPECT_EQ (fakes.recordedCalls()[1], runArguments (video, "2.733", "2.800"));

    for (int i = 41; i < 38 + 45; ++i)
        cache.storeFrame (video.getFullPathName(), i, tinyImage (i));
    cache.requestPrefetch (video, 2.5); // everything cached: no run
    EXPECT_TRUE (qvtest::holdsFor ([&] { return callCount (fakes) == 2u; }, 300)) << callCount (fakes) << " runs";
}

TEST (VideoFrameCache, DecodesRealVideoWithFfmpeg)
{
    qvtest::ScratchFolder dir;
    // Four seconds of source outlast the 3 s run, so the run stops at its own limit of 45 frames
    // and not at the end of the video.
    auto video = qvtest::makeMedia (dir / "blue.mp4", { "-f", "lavfi", "-i", "color=c=0x3366cc:s=320x240:r=30:d=4", "-pix_fmt", "yuv444p" });
    VideoFrameCache cache;

    cache.requestPrefetch (video, 0);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return cache.getNumCachedFrames() == 45; }));
    for (int i : { 0, 22, 44 })
    {
        auto image = cache.getFrame (video, i / 15.0, 0, 0, false);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 640);
        EXPECT_EQ (image.getHeight(), 360);
        EXPECT_TRUE (qvtest::isNear (image.getPixelAt (320, 180), juce::Colour (0xff3366cc), 8));
    }

    // 3.5 × 15 = 52.5 rounds to 53, past the run's last frame 44. The image comes back at the
    // width asked for, and the frame stays cached under its index.
    auto exact = cache.getFrame (video, 3.5, 200, 100, true); // frame 53 is not cached: grabbed now
    ASSERT_TRUE (exact.isValid());
    EXPECT_EQ (exact.getWidth(), 200);
    EXPECT_TRUE (cache.hasFrame (video.getFullPathName(), 53));
}

TEST (VideoFrameCache, RunsStoreFramesFromStandardOutputOnly)
{
    FakeProgramFolder fakes;
    addFakeDecoder (fakes, 3, 0, false); // every frame follows a line on standard error
    auto video = addVideo (fakes, "clip.mp4");
    VideoFrameCache cache;

    cache.requestPrefetch (video, 0);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return cache.getNumCachedFrames() == 3; }));
    for (int i = 0; i < 3; ++i)
    {
        auto image = cache.getFrame (video, i / 15.0, 0, 0, true);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 640);
        EXPECT_EQ (image.getHeight(), 360);
        EXPECT_EQ (image.getPixelAt (320, 180), decodedColour);
    }
}

TEST (VideoFrameCache, TheLatestPendingRequestWins)
{
    FakeProgramFolder fakes;
    // Pausing before frame 0 holds the run of a open until both later requests are made. The go
    // file then stays in place, so the next run does not wait for it.
    addFakeDecoder (fakes, 45, 0.3, false, 0);
    auto a = addVideo (fakes, "a.mp4"), b = addVideo (fakes, "b.mp4"), c = addVideo (fakes, "c.mp4");
    VideoFrameCache cache;

    cache.requestPrefetch (a, 0);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 1; }));
    cache.requestPrefetch (b, 0); // both wait while the run of a reads its first frame
    cache.requestPrefetch (c, 0);
    ASSERT_TRUE ((fakes / "go").create().wasOk());
    ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 2; }));
    EXPECT_EQ (fakes.recordedCalls()[1][6], c.getFullPathName());
    EXPECT_TRUE (qvtest::holdsFor ([&] { return callCount (fakes) == 2u; }, 400)) << "b was served";
}

TEST (VideoFrameCache, ARequestFarFromTheRunningDecodeEndsIt)
{
    struct Case
    {
        const char* name;
        bool otherFile;
        double seconds;   // of the new request
        int framesFirst;  // frames of the run stored before the request
        bool runGoesOn;
        const char* nextSs;
        const char* nextT;
    };
    // The run from frame 0 covers 0 to 44. For frame 30 it goes on, and the next run fills 45 to
    // 74: start 45 / 15 = 3.000, length 30 / 15 = 2.000. A request for frame 60 ends the run when
    // 2 frames are stored and lets it finish when 17 are, so the distance counts from how far the
    // run has come, not from where it began.
    const Case cases[] = {
        { "same file, frame 30", false, 2.0, 2, true, "3.000", "2.000" },
        { "same file, frame 200", false, 200 / 15.0, 2, false, "13.333", "3.000" },
        { "another file", true, 0.0, 2, false, "0.000", "3.000" },
        { "frame 60 before frame 15", false, 4.0, 2, false, "4.000", "3.000" },
        { "frame 60 after frame 15", false, 4.0, 17, true, "4.000", "3.000" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The run stands after its first frames while the request comes.
        FakeProgramFolder fakes;
        addFakeDecoder (fakes, 45, 0.04, false, c.framesFirst);
        auto video = addVideo (fakes, "clip.mp4"), other = addVideo (fakes, "other.mp4");
        VideoFrameCache cache;

        cache.requestPrefetch (video, 0);
        // Once the last frame before the pause is stored, the run stands at the pause. The request
        // must come before go is created, or the run could move on and change the distance.
        ASSERT_TRUE (qvtest::waitUntil ([&] { return cache.hasFrame (video.getFullPathName(), c.framesFirst - 1); }));
        cache.requestPrefetch (c.otherFile ? other : video, c.seconds);
        ASSERT_TRUE ((fakes / "go").create().wasOk());
        ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 2; }));

        // The second call shows that the first run is over, so frame 44 tells whether it reached
        // its end. The next run starts at frame 45 or later, or reads the other file, and cannot
        // store that frame itself.
        EXPECT_EQ (cache.hasFrame (video.getFullPathName(), 44), c.runGoesOn);
        EXPECT_EQ (fakes.recordedCalls()[1], runArguments (c.otherFile ? other : video, c.nextSs, c.nextT));
    }
}

TEST (VideoFrameCache, GetFrameReturnsTheNearestFrameAndAsksForMore)
{
    struct Case
    {
        const char* name;
        std::vector<int> cached;
        bool waitForExact;
        int decoderFrames;       // what the fake ffmpeg writes when it is asked
        int expectedShade;       // -1: the decoder's frame
        const char* prefetchSs;  // nullptr: no run requested
    };
    // 2.0 s is frame 30. On a hit with nothing cached ahead the run starts at frame 38 (38 / 15 =
    // 2.533), on a miss at frame 30 itself. Frame 28 wins over 33 because it is 2 away and not 3,
    // and it is also the fallback when an exact grab yields no frame.
    const Case cases[] = {
        { "hit with frames ahead", { 30, 40 }, false, 0, 30, nullptr },
        { "hit without frames ahead", { 30 }, false, 0, 30, "2.533" },
        { "miss takes the nearest", { 28, 33 }, false, 0, 28, "2.000" },
        { "exact miss grabs the frame", { 28, 33 }, true, 1, -1, nullptr },
        { "exact miss whose grab fails", { 28, 33 }, true, 0, 28, nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeProgramFolder fakes;
        addFakeDecoder (fakes, c.decoderFrames, 0, false);
        auto video = addVideo (fakes, "clip.mp4");
        VideoFrameCache cache;
        for (int i : c.cached)
            cache.storeFrame (video.getFullPathName(), i, tinyImage (i));
        // Frame 30 of another file has the very index asked for; shade 99 would show if the lookup
        // mixed up files.
        cache.storeFrame ((fakes / "other.mp4").getFullPathName(), 30, tinyImage (99));

        auto image = cache.getFrame (video, 2.0, 0, 0, c.waitForExact);
        ASSERT_TRUE (image.isValid());
        if (c.expectedShade < 0)
        {
            EXPECT_EQ (image.getWidth(), 640);
            EXPECT_EQ (image.getPixelAt (0, 0), decodedColour);
            EXPECT_TRUE (cache.hasFrame (video.getFullPathName(), 30));
            EXPECT_EQ (fakes.recordedCalls().at (0)[8], "1"); // "-frames:v" "1": a grab, not a run
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (0, 0).getRed(), c.expectedShade);
        }

        if (c.prefetchSs != nullptr)
        {
            ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 1; }));
            EXPECT_EQ (fakes.recordedCalls()[0], runArguments (video, c.prefetchSs, "3.000"));
        }
        else
        {
            // For an exact request the one call is the grab, so a prefetch on top of it would make
            // two.
            EXPECT_TRUE (qvtest::holdsFor ([&] { return callCount (fakes) == (c.waitForExact ? 1u : 0u); }, 250)) << callCount (fakes) << " runs";
        }
    }

    VideoFrameCache cache;
    EXPECT_FALSE (cache.getFrame (juce::File ("/no/such/clip.mp4"), 0, 0, 0, true).isValid());
}

TEST (VideoFrameCache, EvictsTheLeastRecentlyUsedFrameAt180)
{
    qvtest::ScratchFolder dir;
    const juce::String path = (dir / "clip.mp4").getFullPathName();
    (dir / "clip.mp4").replaceWithText ("x");
    VideoFrameCache cache;

    for (int i = 0; i < 180; ++i)
        cache.storeFrame (path, i, tinyImage (i));
    EXPECT_EQ (cache.getNumCachedFrames(), 180);

    // The pauses put the refresh of frame 0 later than the stores before it and earlier than those
    // after it.
    juce::Thread::sleep (5);
    ASSERT_TRUE (cache.getFrame (juce::File (path), 0, 0, 0, true).isValid()); // an exact hit refreshes frame 0
    juce::Thread::sleep (5);

    cache.storeFrame (path, 5, tinyImage (55)); // a present key: replaced, nothing removed
    EXPECT_EQ (cache.getNumCachedFrames(), 180);
    for (int i = 0; i < 180; ++i)
        EXPECT_TRUE (cache.hasFrame (path, i)) << i;

    // Oldest first; among equal times the first in key order ("…@1" before "…@10"), frame 0 is newer.
    cache.storeFrame (path, 500, tinyImage (1));
    EXPECT_EQ (cache.getNumCachedFrames(), 180);
    EXPECT_TRUE (cache.hasFrame (path, 500));
    EXPECT_TRUE (cache.hasFrame (path, 0));
    EXPECT_FALSE (cache.hasFrame (path, 1));
    EXPECT_TRUE (cache.hasFrame (path, 10));
}

TEST (VideoFrameCache, AStalledDecoderIsKilledAfter1500msKeepingItsFrames)
{
    FakeProgramFolder fakes;
    addFakeDecoder (fakes, 2, 0, true);
    auto video = addVideo (fakes, "clip.mp4");
    VideoFrameCache cache;

    // The stall begins after the request; the kill is seen after it comes. The upper bound
    // leaves a busy machine 10 s of slack and still tells a kill at the limit from the
    // decoder's own end 30 s later.
    const auto requested = nowMs();
    cache.requestPrefetch (video, 0);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return cache.hasFrame (video.getFullPathName(), 1); }));
    const auto since = nowMs();
    ASSERT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessGroupAlive (fakes.recordedPid ("ffmpeg")); }));
    EXPECT_GE (nowMs() - requested, 1400.0);
    EXPECT_LT (nowMs() - since, 1500.0 + 10000.0);
    // The half frame is dropped, while the two whole ones outlive the kill.
    EXPECT_EQ (cache.getNumCachedFrames(), 2);
}

TEST (VideoFrameCache, DestroyingItDuringAStalledRunReturnsPromptlyAndLeavesNoChild)
{
    FakeProgramFolder fakes;
    // No whole frame is written, so the cache is destroyed while its run is still short of the
    // first one.
    addFakeDecoder (fakes, 0, 0, true);
    auto video = addVideo (fakes, "clip.mp4");
    auto cache = std::make_unique<VideoFrameCache>();

    cache->requestPrefetch (video, 0);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return (fakes / "stalled").existsAsFile(); })); // the decoder now stalls

    // Far below the decoder's own 30 s.
    const auto before = nowMs();
    cache.reset();
    EXPECT_LT (nowMs() - before, 10000.0);
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("ffmpeg")));
}
