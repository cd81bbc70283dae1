/*
 * Checks which picture getMediaFrame returns for a clip at a given time, and how clip pictures are
 * rebuilt from their files. Small marker images identify the source of a result: their red value
 * is either a cached frame's index or the 250 of a clip's own thumbnail. Fake ffmpeg scripts
 * record their calls, so a test can also tell whether a picture cost a decoder run. Comparing two
 * juce::Image objects with EXPECT_EQ asks whether they share the same pixel data, not whether they
 * look alike.
 */
#include "engine/timeline/TimelineModel.h"

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

using kst::MediaClip;
using kst::TimelineModel;
using qvtest::FakeProgramFolder;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** A 1 × 1 picture whose red value names a frame index. */
juce::Image markerImage (int shade)
{
    juce::Image image (juce::Image::ARGB, 1, 1, false);
    image.setPixelAt (0, 0, juce::Colour::fromRGB ((uint8_t) shade, 0, 0));
    return image;
}

// Only the path and a recognisable thumbnail are set; tests fill in the timing they need. The file
// need not exist, which the fallback tests make use of.
MediaClip videoClip (const juce::File& file)
{
    MediaClip clip;
    clip.sourceFile = file.getFullPathName();
    clip.thumbnail = markerImage (250);
    return clip;
}

// Counts only the fakes whose script records its arguments. An ffprobe that is just "exit 1" does
// not add to it.
size_t callCount (const FakeProgramFolder& fakes) { return fakes.recordedCalls().size(); }
} // namespace

// Which frame a clip shows: every frame of the first 12 s is cached under its own marker, so the
// picture names the frame index that the cache was asked for.
TEST (TimelineMediaFrame, SourceTimeFollowsOffsetSpeedAndLooping)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\nexit 1");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("frames come from the cache");

    TimelineModel model;
    // Fills the cache to its stated capacity and no further, so the lookups below find their
    // frames without a decode.
    for (int i = 0; i < kst::VideoFrameCache::maxCachedFrames; ++i)
        model.frameCache.storeFrame (video.getFullPathName(), i, markerImage (i));

    struct Case
    {
        const char* name;
        double start, offset;
        float speed;
        bool looping;
        double videoLength, time;
        double sourceTime;
    };
    // Source time is (time - start) * speed + offset, then wrapped when looping. The first case
    // gives 8 * 2 = 16, less one length of 10, so 6. "Half speed" gives (9 - 1) * 0.5 + 0.5 = 4.5,
    // so the offset is not scaled by the speed. The looping case gives 9.5 + 0.5 = 10, and two
    // lengths of 4 leave 2.
    const Case cases[] = {
        { "speed 2 wraps at 10 s", 0, 0, 2.0f, true, 10, 8, 6 },
        { "start and offset", 2, 1, 1.0f, true, 10, 4, 3 },
        { "half speed", 1, 0.5, 0.5f, false, 0, 9, 4.5 },
        { "unknown length never wraps", 0, 0, 1.0f, true, 0, 11, 11 },
        { "a length of 0.05 s never wraps", 0, 0, 1.0f, true, 0.05, 7, 7 },
        { "not looping runs past the end", 0, 0, 1.0f, false, 4, 6, 6 },
        { "looping wraps at 4 s", 0, 0.5, 1.0f, true, 4, 9.5, 2 },
        { "before the start stays negative", 5, 0, 1.0f, true, 4, 3, -2 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto clip = videoClip (video);
        clip.timelineStart = c.start;
        clip.sourceOffset = c.offset;
        clip.playbackSpeed = c.speed;
        clip.looping = c.looping;
        clip.videoDuration = c.videoLength;

        EXPECT_NEAR (TimelineModel::getMediaSourceTime (clip, c.time), c.sourceTime, 1e-9);
        auto frame = model.getMediaFrame (clip, c.time, 640, 360, true);
        ASSERT_TRUE (frame.isValid());
        // For the clip that has not begun, the source time is -2, yet the index must still be one
        // that the cache holds, since a marker has to come back.
        EXPECT_EQ (frame.getPixelAt (0, 0).getRed(), kst::VideoFrameCache::frameIndexForTime (c.sourceTime));
    }
    EXPECT_EQ (callCount (fakes), 0u); // every frame was a hit: nothing was decoded
}

TEST (TimelineMediaFrame, PicturesFallBackToTheThumbnail)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\nexit 1");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("nothing decodes this");
    auto png = fakes / "picture.png";
    {
        // The block closes the output stream, which writes out its buffer, before anything reads
        // the file. A width of 12 cannot be confused with the 1-pixel thumbnail.
        juce::Image picture (juce::Image::ARGB, 12, 10, true);
        picture.clear (picture.getBounds(), juce::Colours::green);
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    TimelineModel model;
    const auto frameOf = [&] (const MediaClip& clip) { return model.getMediaFrame (clip, 1.0, 640, 360, false); };

    auto missingVideo = videoClip (fakes / "deleted.mp4");
    EXPECT_EQ (frameOf (missingVideo), missingVideo.thumbnail);

    auto noPath = videoClip (video);
    noPath.sourceFile = {};
    EXPECT_EQ (frameOf (noPath), noPath.thumbnail);
    noPath.sourceFile = "relative/clip.mp4";
    EXPECT_EQ (frameOf (noPath), noPath.thumbnail);

    // A video with nothing cached shows its thumbnail and asks the worker for frames.
    auto undecoded = videoClip (video);
    EXPECT_EQ (frameOf (undecoded), undecoded.thumbnail);
    // The request is served by a worker thread, hence the wait. The total of 1 also means that the
    // missing, empty and relative paths above are expected to start no decoder.
    ASSERT_TRUE (qvtest::waitUntil ([&] { return callCount (fakes) == 1; }, 5000));
    // ffmpeg's -t limits a duration and applies to the file named after it, so its place among the
    // arguments matters and not just its presence.
    EXPECT_EQ (fakes.recordedCalls()[0].indexOf ("-t"), 7);

    auto still = videoClip (png);
    EXPECT_EQ (frameOf (still).getWidth(), 12); // loaded from the file; the clip is not changed
    EXPECT_FALSE (still.stillImage.isValid());
    // A picture held by the clip takes precedence over the file, which still exists and would give
    // a width of 12.
    still.stillImage = markerImage (7);
    EXPECT_EQ (frameOf (still), still.stillImage);

    // The flag alone makes this a still, despite the video suffix. With its file gone and no
    // picture held, the thumbnail is what remains.
    auto flaggedStill = videoClip (fakes / "deleted-still.mp4"); // flagged still, file gone
    flaggedStill.isStaticImage = true;
    EXPECT_EQ (frameOf (flaggedStill), flaggedStill.thumbnail);
}

// A still that exists but does not decode is imported with a placeholder and never decoded
// again per frame, until the file changes.
TEST (TimelineMediaFrame, AnUndecodableStillIsDecodedOnceOnly)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\nexit 1");
    fakes.addProgram ("ffprobe", "exit 1");
    auto broken = fakes / "broken.webp";
    broken.replaceWithText ("not a picture");

    TimelineModel model;
    ASSERT_TRUE (model.importMediaFile (broken, 0.0, -1));
    const auto& clip = model.mediaClips.back();
    EXPECT_TRUE (clip.isStaticImage);
    EXPECT_FALSE (clip.stillImage.isValid());
    ASSERT_TRUE (clip.thumbnail.isValid());
    const auto decoderRuns = callCount (fakes); // the probe's one try
    EXPECT_EQ (decoderRuns, 1u);

    const auto before = nowMs();
    // Alternates the last argument so that both ways of asking are covered. The time bound and the
    // run count together show that the failed decode is remembered and not repeated for each
    // frame.
    for (int frame = 0; frame < 30; ++frame)
        EXPECT_EQ (model.getMediaFrame (clip, frame / 30.0, 640, 360, frame % 2 == 0), clip.thumbnail);
    EXPECT_LT (nowMs() - before, 500.0);
    EXPECT_EQ (callCount (fakes), decoderRuns);

    // A changed file earns one new attempt. The first call below makes it and the second relies on
    // the new failure, so the count rises by 1, not 2.
    broken.replaceWithText ("another file now, still not a picture");
    EXPECT_EQ (model.getMediaFrame (clip, 0.0, 640, 360, false), clip.thumbnail);
    EXPECT_EQ (model.getMediaFrame (clip, 0.1, 640, 360, false), clip.thumbnail);
    EXPECT_EQ (callCount (fakes), decoderRuns + 1);
}

TEST (TimelineMediaFrame, ClipPicturesAreRebuiltFromTheirFiles)
{
    qvtest::ScratchFolder dir;
    auto video = qvtest::makeMedia (dir / "clip.mp4", { "-f", "lavfi", "-i", "color=c=0x3366cc:s=320x240:r=30:d=2",
                                                        "-pix_fmt", "yuv444p" });
    auto still = qvtest::makeStill (dir / "still.png", 40, 30, "red");

    TimelineModel model;
    auto movie = videoClip (video);
    movie.thumbnail = {};
    movie.sourceOffset = 1.0;
    model.loadMediaClipPictures (movie);
    ASSERT_TRUE (movie.thumbnail.isValid());
    EXPECT_EQ (movie.thumbnail.getWidth(), 160);
    // The centre pixel is well inside the picture, clear of its edges. The tolerance allows for
    // the colour's conversion to YUV and back.
    EXPECT_TRUE (qvtest::isNear (movie.thumbnail.getPixelAt (80, 45), juce::Colour (0xff3366cc), 10));
    model.requestMediaClipPrefetch (movie);
    // The clip begins 1 s into its source, where the cache index is 15 although the file has 30
    // frames a second: indexes count at the cache's own rate. Frame 0 stays absent because the
    // prefetch starts at the offset.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return model.frameCache.hasFrame (video.getFullPathName(), 15); }, 15000));
    EXPECT_FALSE (model.frameCache.hasFrame (video.getFullPathName(), 0));

    auto stillClip = videoClip (still);
    stillClip.thumbnail = {};
    model.loadMediaClipPictures (stillClip);
    ASSERT_TRUE (stillClip.stillImage.isValid());
    EXPECT_EQ (stillClip.stillImage.getWidth(), 40);
    EXPECT_EQ (stillClip.thumbnail.getWidth(), 160);

    // Unlike an import, rebuilding a missing file's pictures makes no placeholder: the thumbnail
    // stays invalid.
    auto gone = videoClip (dir / "gone.mp4");
    gone.thumbnail = {};
    model.loadMediaClipPictures (gone);
    EXPECT_FALSE (gone.thumbnail.isValid());
}

TEST (TimelineMediaFrame, DestroyingTheModelDuringAStalledDecodeReturnsPromptly)
{
    FakeProgramFolder fakes;
    auto frame = qvtest::writeBgraFrames (fakes / "frame.bin", 640, 360, 1, 10, 20, 30, 255);
    // Half a frame, then silence: the decode run waits for the rest.
    fakes.addProgram ("ffmpeg", fakes.recordPidLine ("ffmpeg") + "\nhead -c 460800 '" + frame.getFullPathName()
                                    + "'\ntouch '" + (fakes / "stalled").getFullPathName() + "'\nsleep 30");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("the fake decoder does not read this");

    // Held by pointer so that reset() can run the destructor at a chosen moment and be timed.
    auto model = std::make_unique<TimelineModel>();
    auto clip = videoClip (video);
    EXPECT_EQ (model->getMediaFrame (clip, 0.0, 640, 360, false), clip.thumbnail); // asks for a run
    ASSERT_TRUE (qvtest::waitUntil ([&] { return (fakes / "stalled").existsAsFile(); })); // the run now waits

    // Far below the decoder's own 30 s.
    const auto before = nowMs();
    model.reset();
    EXPECT_LT (nowMs() - before, 10000.0);
    // The script runs sleep as a child process, so ending the recorded process alone could leave
    // the sleep behind. The whole group has to be gone.
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("ffmpeg")));
}
