/*
 * Checks how media files are probed, decoded and turned into thumbnails, using two kinds of input.
 * Real clips and stills show that sizes, lengths and colours come out right, while fake ffmpeg and
 * ffprobe scripts make failures, stalls and odd output repeatable. A fake is installed before the
 * call that should run it, and it can record its arguments or process id, so a test can compare
 * the result with what was really started. The helpers at the top tell a drawn placeholder from a
 * decoded picture, because both are valid images of the same size.
 */
#include "engine/media/MediaTools.h"
#include "engine/media/StillImageFailureMemory.h"

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "Watchdog.h"

#include <sys/stat.h>
#include "MediaFixtures.h"

#include <gtest/gtest.h>

using kst::MediaTools::grabVideoFrame;
using kst::MediaTools::loadStillImage;
using kst::MediaTools::makeThumbnail;
using kst::MediaTools::probeMediaFile;
using qvtest::FakeProgramFolder;
using qvtest::ScratchFolder;

namespace
{
// Read before and after a call and subtracted; only the difference has a meaning, not the value
// itself.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// These must equal the drawn colours exactly, since isPlaceholder compares without a tolerance.
const juce::Colour placeholderFill (0xff18181b);
const juce::Colour placeholderBorder (0xff9333ea);

// Samples two border pixels on the corner's diagonal and one fill pixel just inside the top edge.
// That only works at the size the placeholder was drawn: a scaled copy would blend border and fill
// and no longer match.
bool isPlaceholder (const juce::Image& image)
{
    return image.isValid() && image.getPixelAt (0, 0) == placeholderBorder && image.getPixelAt (1, 1) == placeholderBorder
        && image.getPixelAt (10, 4) == placeholderFill;
}

// Brightness is the largest colour channel, so a strong colour counts as well as white. The
// placeholder's own border passes the test (0xea / 255 is about 0.918), and callers must therefore
// pass an area that stays inside the border. The right and bottom edges are exclusive.
int countWhitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    return count;
}
} // namespace

TEST (MediaTools, ExtensionTestsIgnoreLetterCase)
{
    // visual means image or video, so a still sets both flags and a video only the second. The
    // last two rows hold the edge cases: a bare "png" has no extension, and in "a.png.txt" only
    // the last extension counts.
    struct Case { const char* name; bool image; bool visual; };
    const Case cases[] = {
        { "a.png", true, true },  { "a.JPG", true, true },  { "a.jpeg", true, true }, { "a.WebP", true, true },
        { "a.bmp", true, true },  { "a.gif", true, true },  { "a.mp4", false, true }, { "a.MOV", false, true },
        { "a.webm", false, true }, { "a.avi", false, true }, { "a.mkv", false, true }, { "a.m4v", false, true },
        { "a.wav", false, false }, { "a.lrc", false, false }, { "png", false, false }, { "a.png.txt", false, false },
    };
    for (auto& c : cases)
    {
        juce::File file ("/tmp/" + juce::String (c.name));
        EXPECT_EQ (kst::MediaTools::isImageFile (file), c.image) << c.name;
        EXPECT_EQ (kst::MediaTools::isVisualMediaFile (file), c.visual) << c.name;
    }
}

TEST (MediaTools, SecondsAreWrittenWithThreeDecimals)
{
    EXPECT_EQ (kst::MediaTools::formatSeconds (12.5), "12.500");
    // 38 / 15 is 2.5333..., so this row fixes the rounding to three places; the whole numbers
    // below show that the zeros are still written.
    EXPECT_EQ (kst::MediaTools::formatSeconds (38.0 / 15.0), "2.533");
    EXPECT_EQ (kst::MediaTools::formatSeconds (0), "0.000");
    EXPECT_EQ (kst::MediaTools::formatSeconds (3), "3.000");
}

TEST (MediaTools, ImageFromBgraPremultipliesStraightAlpha)
{
    EXPECT_FALSE (kst::MediaTools::imageFromBgra (nullptr, 2, 2).isValid());
    // One pixel is enough here, because a zero or negative side has to be refused before any pixel
    // is read.
    const uint8_t one[4] = { 1, 2, 3, 4 };
    EXPECT_FALSE (kst::MediaTools::imageFromBgra (one, 0, 1).isValid());
    EXPECT_FALSE (kst::MediaTools::imageFromBgra (one, 1, -1).isValid());

    // B, G, R, A straight → B, G, R, A premultiplied (rounded)
    const uint8_t pixels[] = { 200, 100, 50, 255,   200, 100, 50, 128,   90, 80, 70, 0,   255, 255, 255, 64 };
    // Each colour becomes colour * alpha / 255, rounded: at alpha 128, 200 gives 100.4 and so 100,
    // 100 gives 50 and 50 gives 25. Alpha 255 leaves the colours alone, alpha 0 clears them, and
    // white at alpha 64 becomes 64 in all four channels.
    const uint8_t expected[] = { 200, 100, 50, 255, 100, 50, 25, 128,    0, 0, 0, 0,      64, 64, 64, 64 };
    auto image = kst::MediaTools::imageFromBgra (pixels, 2, 2);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int i = 0; i < 4; ++i)
    {
        // Pixel i sits at column i % 2 and row i / 2. Asking for a pointer per pixel keeps the
        // check right even when the image pads its rows.
        const uint8_t* p = data.getPixelPointer (i % 2, i / 2);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (p[c], expected[i * 4 + c]) << "pixel " << i << " channel " << c;
    }
    // getPixelAt divides the alpha out again, and the earlier rounding cannot be undone fully: 100
    // * 255 / 128 is 199.2, not 200. Hence the tolerance of 1.
    EXPECT_TRUE (qvtest::isNear (image.getPixelAt (1, 0), juce::Colour::fromRGBA (50, 100, 200, 128), 1));
}

TEST (MediaTools, ProbesGrabsAndThumbnailsRealVideo)
{
    ScratchFolder dir;
    auto video = qvtest::makeMedia (dir / "clip.mp4", { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-pix_fmt", "yuv420p" });
    auto info = probeMediaFile (video);
    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.width, 320);
    EXPECT_EQ (info.height, 240);
    EXPECT_DOUBLE_EQ (info.fps, 25.0);
    EXPECT_NEAR (info.durationSeconds, 2.0, 0.1);
    // The source is 4:3, yet the thumbnail is 160x90. A placeholder would have that size too, so
    // only the isPlaceholder check proves that a frame was decoded.
    ASSERT_TRUE (info.thumbnail.isValid());
    EXPECT_EQ (info.thumbnail.getWidth(), 160);
    EXPECT_EQ (info.thumbnail.getHeight(), 90);
    EXPECT_FALSE (isPlaceholder (info.thumbnail));

    // One flat colour makes the result independent of the exact frame and of scaling; the
    // tolerance of 8 covers the loss in converting RGB to YUV and back.
    auto blue = qvtest::makeMedia (dir / "blue.mkv", { "-f", "lavfi", "-i", "color=c=0x3366cc:s=320x240:d=1", "-pix_fmt", "yuv444p" });
    auto frame = grabVideoFrame (blue, 0.5, 64, 36);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getWidth(), 64);
    EXPECT_EQ (frame.getHeight(), 36);
    EXPECT_TRUE (qvtest::isNear (frame.getPixelAt (32, 18), juce::Colour (0xff3366cc), 8))
        << frame.getPixelAt (32, 18).toDisplayString (true);

    auto sound = qvtest::makeMedia (dir / "tone.wav", { "-f", "lavfi", "-i", "sine=frequency=440:duration=1" });
    EXPECT_FALSE (probeMediaFile (sound).valid);
    EXPECT_FALSE (probeMediaFile (dir / "missing.mp4").valid);
    EXPECT_FALSE (grabVideoFrame (dir / "missing.mp4", 0, 64, 36).isValid());
    // A missing file gives an invalid image, not the placeholder, which is kept for files that
    // exist but cannot be decoded.
    EXPECT_FALSE (makeThumbnail (dir / "missing.mp4", 0, 64, 36).isValid());
}

TEST (MediaTools, StillsTheFrameworkCannotReadFitInto1280x720AndReportTheirRealSize)
{
    ScratchFolder dir;
    // w and h are the file's real size, stillW and stillH the size after fitting into 1280x720
    // with one factor for both sides. For wide.bmp the width decides: 1280 / 2000 is 0.64, and 500
    // * 0.64 is 320.
    struct Case { const char* name; int w, h; int stillW, stillH; };
    const Case cases[] = {
        { "framework.png", 200, 100, 200, 100 },   // the framework's reader
        { "wide.bmp", 2000, 500, 1280, 320 },      // ffmpeg, shrunk, aspect kept
        { "full.bmp", 1600, 900, 1280, 720 },
        { "small.webp", 300, 200, 300, 200 },      // ffmpeg, never enlarged
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = qvtest::makeStill (dir / c.name, c.w, c.h);
        auto still = loadStillImage (file);
        ASSERT_TRUE (still.isValid());
        EXPECT_EQ (still.getWidth(), c.stillW);
        EXPECT_EQ (still.getHeight(), c.stillH);
        EXPECT_TRUE (qvtest::isNear (still.getPixelAt (c.stillW / 2, c.stillH / 2), juce::Colours::red, 8));

        // The probe hands back the still it decoded through this pointer. That image has the
        // fitted size, while info keeps the file's own: for wide.bmp, 1280x320 against 2000x500.
        juce::Image full;
        auto info = probeMediaFile (file, &full);
        EXPECT_TRUE (info.valid);
        EXPECT_EQ (full.getWidth(), c.stillW);
        EXPECT_EQ (full.getHeight(), c.stillH);
        EXPECT_EQ (info.width, c.w);
        EXPECT_EQ (info.height, c.h);
        // A still has no frame rate, so 0 is reported, and it gets a fixed length of 8 seconds.
        EXPECT_EQ (info.fps, 0.0);
        EXPECT_EQ (info.durationSeconds, 8.0);
        ASSERT_TRUE (info.thumbnail.isValid());
        EXPECT_EQ (info.thumbnail.getWidth(), 160);
        EXPECT_EQ (info.thumbnail.getHeight(), 90);

        // A width and height of 0 ask for the default size, 160 wide.
        auto thumb = makeThumbnail (file, 0, 0, 0);
        EXPECT_EQ (thumb.getWidth(), 160);
        EXPECT_TRUE (qvtest::isNear (thumb.getPixelAt (80, 45), juce::Colours::red, 8));
    }
}

TEST (MediaTools, AFileNoReaderCanDecodeGetsThePlaceholder)
{
    ScratchFolder dir;
    auto broken = dir / "broken.png";
    broken.replaceWithText ("this is not a picture");
    EXPECT_FALSE (loadStillImage (broken).isValid());
    EXPECT_FALSE (probeMediaFile (broken).valid);

    // The same text under two extensions sends one file down the still path and the other down the
    // video path; both must end in the placeholder.
    for (auto name : { "broken.png", "broken.mp4" })
    {
        auto file = dir / name;
        file.replaceWithText ("this is not a picture");
        auto thumb = makeThumbnail (file, 0.5, 160, 90);
        SCOPED_TRACE (name);
        ASSERT_TRUE (thumb.isValid());
        EXPECT_EQ (thumb.getWidth(), 160);
        EXPECT_EQ (thumb.getHeight(), 90);
        EXPECT_TRUE (isPlaceholder (thumb));
        // Both areas start inside the border, whose colour would otherwise be counted as white.
        // They do not overlap, so each line of text has to be present by itself.
        EXPECT_GT (countWhitePixels (thumb, { 2, 2, 156, 66 }), 20);  // "MEDIA CLIP"
        EXPECT_GT (countWhitePixels (thumb, { 4, 70, 152, 16 }), 10); // the file name
    }
}

TEST (MediaTools, FrameGrabsPassTheirArgumentsExactly)
{
    FakeProgramFolder fakes;
    // The arguments are recorded before the script exits with 1, so each grab fails but still
    // leaves a call to compare.
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\nexit 1");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("x");

    struct Case { double seconds; int w, h; const char* ss; const char* size; };
    // Row one: 4000 is cut to the widest 1280 and the negative height takes the default 360. Row
    // two: a negative time becomes 0, and zeros give the default 640x360. Row three: 320 is kept
    // and 900 is cut to 720. The two sides are limited separately, without keeping the aspect.
    const Case cases[] = {
        { 12.5, 4000, -1, "12.500", "1280x360" },
        { -2.0, 0, 0, "0.000", "640x360" },
        { 1.0, 320, 900, "1.000", "320x720" },
    };
    for (auto& c : cases)
        EXPECT_FALSE (grabVideoFrame (video, c.seconds, c.w, c.h).isValid());

    auto calls = fakes.recordedCalls();
    // An equal count means one run per grab, so a failed grab is not tried again; it also lets
    // call i be matched with case i.
    ASSERT_EQ (calls.size(), std::size (cases));
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const juce::StringArray expected { "-hide_banner", "-loglevel", "error", "-ss", cases[i].ss, "-i", video.getFullPathName(),
                                           "-frames:v", "1", "-s", cases[i].size, "-f", "rawvideo", "-pix_fmt", "bgra", "-" };
        EXPECT_EQ (calls[i], expected) << calls[i].joinIntoString (" ");
    }
}

TEST (MediaTools, FramePixelsComeFromStandardOutputOnly)
{
    FakeProgramFolder fakes;
    // The frame is 4 * 2 * 4 = 32 bytes, which the script sends as 12 and then 20, with a warning
    // between them. The cut falls after the third pixel, so a single byte of standard error mixed
    // into the pixels would shift those that follow.
    auto frame = qvtest::writeBgraFrames (fakes / "frame.bin", 4, 2, 1, 200, 100, 50, 128);
    fakes.addProgram ("ffmpeg", "echo 'warning: first message' >&2\n"
                                "head -c 12 '" + frame.getFullPathName() + "'\n"
                                "echo 'warning: in the middle of the frame' >&2\n"
                                "tail -c 20 '" + frame.getFullPathName() + "'\n"
                                "echo 'warning: at the end' >&2");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("x");

    auto image = grabVideoFrame (video, 0, 4, 2);
    ASSERT_TRUE (image.isValid());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = data.getPixelPointer (x, y);
            // In hex, 64 32 19 80 is 100, 50, 25, 128: the straight 200, 100, 50 multiplied by 128
            // / 255.
            EXPECT_EQ (juce::String::toHexString (p, 4), "64 32 19 80") << x << "," << y; // premultiplied
        }
}

TEST (MediaTools, AStalledFrameGrabIsKilledAfter1200ms)
{
    FakeProgramFolder fakes;
    auto frame = qvtest::writeBgraFrames (fakes / "frame.bin", 64, 36, 1, 1, 2, 3, 255);
    // A whole frame is 64 * 36 * 4 = 9216 bytes. The script sends 4000 and then sleeps, so the
    // grab has some data but can never complete the frame.
    fakes.addProgram ("ffmpeg", fakes.recordPidLine ("ffmpeg") + "\nhead -c 4000 '" + frame.getFullPathName() + "'\nsleep 30");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("x");

    const auto before = nowMs();
    EXPECT_FALSE (grabVideoFrame (video, 0, 64, 36).isValid());
    const auto elapsed = nowMs() - before;
    // Without the lower bound, a grab that failed at once would pass as well. The 50 ms below the
    // limit allow for timer differences.
    EXPECT_GE (elapsed, 1150.0);
    EXPECT_LT (elapsed, 1200.0 + 10000.0); // far below the fake's own 30 s, with slack for a busy machine
    // The sleep is a child of the script's shell, so ending the shell alone would leave it
    // running; the whole group has to go.
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("ffmpeg")));

    // A placeholder, not a hang, for the timeline view.
    EXPECT_TRUE (isPlaceholder (makeThumbnail (video, 0, 160, 90)));
}

TEST (MediaTools, AHangingProbeIsKilledAfter2000ms)
{
    FakeProgramFolder fakes;
    // The output stops in the middle of the JSON and the pipe stays open during the sleep, so the
    // probe sees neither a full report nor an end of output.
    fakes.addProgram ("ffprobe", fakes.recordArgumentsLine() + "\n" + fakes.recordPidLine ("ffprobe") + "\necho '{\"streams\":['; sleep 30");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("x");

    const auto before = nowMs();
    EXPECT_FALSE (probeMediaFile (video).valid);
    const auto elapsed = nowMs() - before;
    EXPECT_GE (elapsed, 1950.0);
    EXPECT_LT (elapsed, 2000.0 + 10000.0); // far below the fake's own 30 s, with slack for a busy machine
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("ffprobe")));

    auto calls = fakes.recordedCalls();
    // One call only: a probe that ran out of time is not started a second time.
    ASSERT_EQ (calls.size(), 1u);
    const juce::StringArray expected { "-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
                                       video.getFullPathName() };
    EXPECT_EQ (calls[0], expected);
}

TEST (MediaTools, AProbeThatPrintsWithoutEndIsAFailedProbe)
{
    FakeProgramFolder fakes;
    // Each printed line is a valid report of a 64x64 video, so a reader that settled for the first
    // line would wrongly succeed. exec puts yes in the shell's place, and the recorded id is then
    // that of yes itself.
    fakes.addProgram ("ffprobe", fakes.recordPidLine ("ffprobe") + "\nexec yes '{\"streams\":[{\"codec_type\":\"video\",\"width\":64,\"height\":64}]}'");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("x");

    // Killed at the output cap or at the time limit, it is no probe (the cap alone refuses a
    // whole report beyond it: a row of ProbeReadsFfprobeJson).
    EXPECT_FALSE (probeMediaFile (video).valid);
    EXPECT_TRUE (qvtest::processGroupEnds (fakes.recordedPid ("ffprobe")));
}

TEST (MediaTools, SpecialFilesAreNeverOpened)
{
    FakeProgramFolder fakes;
    fakes.addProgram ("ffprobe", fakes.recordArgumentsLine());
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine());
    // The name ends in .png, so the extension alone would let it through. Opening a FIFO for
    // reading blocks until a writer comes, and here none ever does.
    const auto fifo = fakes / "pipe.png";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Three ways to go wrong: the FIFO blocks, /dev/zero never ends, and the last file does not
    // exist.
    for (const auto& file : { fifo, juce::File ("/dev/zero"), fakes / "missing.png" })
    {
        qvtest::Watchdog watchdog ("special file " + file.getFullPathName().toStdString(), 10000);
        EXPECT_FALSE (probeMediaFile (file).valid);
        EXPECT_FALSE (kst::MediaTools::loadStillImage (file).isValid());
        EXPECT_FALSE (makeThumbnail (file, 0, 160, 90).isValid());
        EXPECT_FALSE (kst::MediaTools::grabVideoFrame (file, 0, 160, 90).isValid());
    }
    // The refusal has to come before any program is started: had ffprobe or ffmpeg been run on one
    // of these files, its fake would have recorded the call.
    EXPECT_TRUE (fakes.recordedCalls().empty());
}

TEST (MediaTools, ProbeReadsFfprobeJson)
{
    FakeProgramFolder fakes;
    auto json = fakes / "probe.json";
    // The script prints whatever the file holds at that moment, so one fake serves every row and
    // the loop only rewrites the file.
    fakes.addProgram ("ffprobe", "cat '" + json.getFullPathName() + "'");
    auto video = fakes / "clip.mp4";
    video.replaceWithText ("not a video, so the thumbnail is the placeholder");

    // 300,000 characters are more than a Linux pipe normally buffers. ffprobe would block while
    // writing unless its output is read as it runs, rather than after it has ended.
    const juce::String bigTags = "\"tags\":{\"comment\":\"" + juce::String::repeatedString ("x", 300000) + "\"},";
    // extra follows a comma, so it must hold at least one member and must not end in a comma.
    // bigTags does end in one, and is therefore always followed by another member.
    auto videoStream = [] (const juce::String& extra) { return "{\"codec_type\":\"video\",\"width\":640,\"height\":480," + extra + "}"; };

    struct Case { const char* name; juce::String text; bool valid; int w, h; double fps, duration; };
    // Where a report gives no usable value, the rate is 30 and the length 8 s; a stream's own
    // length wins over the format's. A rate of 30000/1001 is divided out to about 29.97, while
    // 25/0, 0/0 and 250/1 fall back to 30. In the row for the output cap the comment alone is 5 <<
    // 20 = 5,242,880 characters, so the JSON around it takes the report over 5 MiB although it is
    // well formed.
    const Case cases[] = {
        { "rate 30000/1001", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"30000/1001\",\"duration\":\"4.0\"") + "]}", true, 640, 480, 30000.0 / 1001.0, 4.0 },
        { "rate 25/0 keeps 30", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"25/0\"") + "]}", true, 640, 480, 30, 8 },
        { "rate 0/0 keeps 30", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"0/0\"") + "]}", true, 640, 480, 30, 8 },
        { "rate 250/1 becomes 30", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"250/1\"") + "]}", true, 640, 480, 30, 8 },
        { "rate without slash", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"24\"") + "]}", true, 640, 480, 24, 8 },
        { "format duration", "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"25/1\"") + "],\"format\":{\"duration\":\"12.5\"}}", true, 640, 480, 25, 12.5 },
        { "stream duration first", "{\"streams\":[" + videoStream ("\"duration\":\"3.5\"") + "],\"format\":{\"duration\":\"12.5\"}}", true, 640, 480, 30, 3.5 },
        { "second video stream when the first has no size",
          "{\"streams\":[{\"codec_type\":\"audio\",\"duration\":\"9\"},{\"codec_type\":\"video\"},{\"codec_type\":\"video\",\"width\":100,\"height\":50}]}",
          true, 100, 50, 30, 8 },
        { "audio only", "{\"streams\":[{\"codec_type\":\"audio\",\"duration\":\"9\"}]}", false, 0, 0, 30, 0 },
        { "not JSON", "ffprobe: nothing to see", false, 0, 0, 30, 0 },
        { "more than a pipe holds", "{\"streams\":[" + videoStream (bigTags + "\"r_frame_rate\":\"50/1\"") + "]}", true, 640, 480, 50, 8 },
        { "a whole report beyond the output cap (5 MiB)",
          "{\"streams\":[" + videoStream ("\"tags\":{\"comment\":\"" + juce::String::repeatedString ("x", 5 << 20) + "\"}") + "]}",
          false, 0, 0, 30, 0 },
        // Hostile reports: nothing out of range is converted, nothing too deep is parsed.
        { "width 1e300", "{\"streams\":[{\"codec_type\":\"video\",\"width\":1e300,\"height\":480}]}", false, 0, 0, 30, 0 },
        { "negative and huge sizes", "{\"streams\":[{\"codec_type\":\"video\",\"width\":-5,\"height\":99999999999999999}]}", false, 0, 0, 30, 0 },
        { "sizes as text", "{\"streams\":[{\"codec_type\":\"video\",\"width\":\"320\",\"height\":\"240\"}]}", true, 320, 240, 30, 8 },
        { "rate and lengths not finite",
          "{\"streams\":[" + videoStream ("\"r_frame_rate\":\"1e99999999999/1\",\"duration\":\"nan\"") + "],\"format\":{\"duration\":\"-inf\"}}",
          true, 640, 480, 30, 8 },
        { "nested 2,000,000 deep", juce::String::repeatedString ("[", 2000000) + juce::String::repeatedString ("]", 2000000), false, 0, 0, 30, 0 },
        { "minus before a string", "{\"streams\":[{\"codec_type\":\"video\",\"width\":-\"662662222662662662222\"}]}", false, 0, 0, 30, 0 },
        { "integer part beyond 64 bits", "{\"streams\":[{\"codec_type\":\"video\",\"width\":6626622226626626622226,\"height\":4}]}", false, 0, 0, 30, 0 },
        { "exponent beyond an int", "{\"streams\":[{\"codec_type\":\"video\",\"width\":1e99999999999,\"height\":4}]}", false, 0, 0, 30, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        json.replaceWithText (c.text);
        auto info = probeMediaFile (video);
        EXPECT_EQ (info.valid, c.valid);
        // For refused reports only the valid flag is compared; the numbers in those rows are not
        // checked.
        if (! c.valid)
            continue;
        EXPECT_EQ (info.width, c.w);
        EXPECT_EQ (info.height, c.h);
        EXPECT_NEAR (info.fps, c.fps, 1e-9);
        EXPECT_NEAR (info.durationSeconds, c.duration, 1e-9);
        EXPECT_TRUE (isPlaceholder (info.thumbnail));
    }
}

TEST (StillImageFailureMemory, AnUndecodableStillIsTriedOnceUntilTheFileChanges)
{
    FakeProgramFolder fakes;
    // A .webp is decoded by ffmpeg, so the number of recorded calls is the number of decoding
    // attempts.
    fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\nexit 1");
    auto still = fakes / "broken.webp";
    still.replaceWithText ("not a picture");

    kst::StillImageFailureMemory memory;
    EXPECT_FALSE (memory.hasFailed (still));
    EXPECT_FALSE (memory.loadStillImage (still).isValid());
    EXPECT_EQ (fakes.recordedCalls().size(), 1u);
    // The failed load above is what sets this; hasFailed was false before it and starts no decoder
    // itself.
    EXPECT_TRUE (memory.hasFailed (still));

    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE (memory.loadStillImage (still).isValid());
    EXPECT_EQ (fakes.recordedCalls().size(), 1u); // no decoder run for the frames after

    // The new text is longer, so the file differs in size as well as content, even if both writes
    // fall within one tick of the file's timestamp.
    still.replaceWithText ("still not a picture, but another file now");
    EXPECT_FALSE (memory.hasFailed (still));
    EXPECT_FALSE (memory.loadStillImage (still).isValid());
    // Exactly one more run: the changed file gets a single new attempt, and asking hasFailed first
    // did not use it up.
    EXPECT_EQ (fakes.recordedCalls().size(), 2u);

    // The inner block closes the stream before the file is read; otherwise part of the PNG could
    // still be waiting in the stream's buffer.
    auto good = fakes / "good.png";
    {
        juce::Image picture (juce::Image::ARGB, 8, 8, true);
        juce::FileOutputStream out (good);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    EXPECT_TRUE (memory.loadStillImage (good).isValid());
    EXPECT_FALSE (memory.hasFailed (good));
    // The count stays at 2 because the framework reads this PNG itself, without ffmpeg, and a
    // still that loads is not remembered as failed.
    EXPECT_EQ (fakes.recordedCalls().size(), 2u);
}
