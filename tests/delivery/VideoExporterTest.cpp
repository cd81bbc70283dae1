// The video exporter end to end with the real ffmpeg and ffprobe on a short stretch of the demo
// timeline (also onto small, full disks), and with fake ffmpeg and ffprobe programs for the exact
// command lines, the encoder detection, the check of what the encoder made and an encoder that
// dies during an export.
#include <gtest/gtest.h>

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "SmallDisk.h"
#include "TestHelpers.h"
#include "delivery/EncoderCommands.h"
#include "delivery/VideoExporter.h"
#include "engine/platform/ChildProcessRunner.h"
#include "engine/parameters/ParameterAccess.h"
#include "engine/timeline/SceneClipMode.h"
#include "render/canvas/VisualizerCanvas.h"

#include <sys/stat.h>

using kst::EncoderCommands::chooseEncoder;
using kst::HardwareEncoderInfo;
using kst::VideoExporter;
using kst::VideoExportSettings;

namespace
{
    // One raw frame is 160 x 90 pixels of four bytes (B, G, R, A), so 57600 bytes. It has to match
    // the size set in shortExport: the fake encoders that stop after one frame and the check of
    // the raw frame file both count in this unit.
    constexpr int frameBytes160x90 = 160 * 90 * 4;

    // The order of the members matters. The canvas is built from the processor, so the processor
    // comes first. The exporter comes last and is therefore destroyed first, while the scratch
    // folder, canvas and processor that an open export works with still exist. Google Test builds
    // a new fixture for every test, so no export carries over from one test to the next.
    struct ExporterFixture : public ::testing::Test
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas { processor };
        qvtest::ScratchFolder scratch;
        VideoExporter exporter;

        // The tests take fixed facts from the demo timeline, such as its 48000 Hz audio and a
        // scene change at 12 s, so a change to the demo can break their expected numbers.
        ExporterFixture() { processor.timeline.loadDemoTimeline(); }

        // The defaults give ten frames: 0.5 s to 1.5 s at 10 fps. A CPU preset is named outright,
        // so the expected codec arguments do not depend on the hardware of the machine that runs
        // the test.
        VideoExportSettings shortExport (const juce::String& name, double start = 0.5, double end = 1.5)
        {
            VideoExportSettings s;
            s.outputFile = scratch / name;
            s.width = 160;
            s.height = 90;
            s.fps = 10;
            s.startSeconds = start;
            s.endSeconds = end;
            s.includeAudio = true;
            s.encoderPreset = kst::CpuUltraFast;
            return s;
        }

        // Returns the number of calls made, which equals the number of frames when the export goes
        // well: the call that draws the last frame already returns false. Ten frames are nine
        // calls returning true and a tenth returning false, so the result is 10. A call that fails
        // is counted as well.
        int renderAll()
        {
            int calls = 0;
            // The limit ends the loop should renderNextFrame never return false; the test then
            // fails on its counts instead of hanging.
            while (calls < 10000)
            {
                // Counted before the answer is looked at, because the call that answers false may
                // have drawn the last frame.
                ++calls;
                if (! exporter.renderNextFrame())
                    break;
            }
            return calls;
        }
    };

    /** The streams ffprobe finds in a file, with counted frames. */
    juce::var probeStreams (const juce::File& file)
    {
        // With -count_frames ffprobe decodes the whole file to fill in nb_read_frames, which is
        // slower than reading the header; the limit of 20 s leaves room for that.
        auto result = kst::ChildProcessRunner::run ({ "ffprobe", "-v", "error", "-count_frames", "-show_streams",
                                                      "-of", "json", file.getFullPathName() }, 20000);
        // The exit code is not looked at. If ffprobe prints no valid JSON, the result is a void
        // value whose size is 0, so callers check the number of streams before they index them.
        return juce::JSON::parse (result.output.toString())["streams"];
    }

    /** A fake ffmpeg that creates its output (the last argument), then reads all its input. */
    juce::String fakeEncoderBody (const qvtest::FakeProgramFolder& fakes, const juce::String& input = "/dev/null")
    {
        // The shell loop leaves the last argument in "last", and ": >" creates that file empty.
        // Reading to the end of the input matters: an encoder that left early would break the pipe
        // and fail the export. The input path stands in single quotes, so it must not contain one
        // itself.
        return fakes.recordArgumentsLine() + "\nfor a; do last=$a; done\n: > \"$last\"\ncat > '" + input
             + "'\nexit 0";
    }

    /** A fake ffprobe that reports the given streams (JSON array members) for any file. */
    void addFakeProbe (const qvtest::FakeProgramFolder& fakes,
                       const juce::String& streams = R"({"codec_type":"video","duration":"3600"},)"
                                                     R"({"codec_type":"audio","duration":"3600"})")
    {
        // The quoted EOF keeps the shell from expanding anything in the JSON. The streams are
        // pasted between the brackets as they are, so several need commas between them and an
        // empty string makes an empty list. The default length of 3600 s lets the short exports
        // here pass the check for a video that is too short, although the fake encoder's file is
        // empty.
        fakes.addProgram ("ffprobe", "cat <<'EOF'\n{\"streams\":[" + streams
                                         + "],\"format\":{\"duration\":\"3600\"}}\nEOF");
    }

    /** The program of that name on the search path, before any fake is put in front of it. */
    juce::File findOnSearchPath (const juce::String& name)
    {
        // Relative entries of PATH are skipped, since a juce::File has to be built from an
        // absolute path. The first folder that holds the program wins, as in a shell's own search.
        for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
                return juce::File (folder).getChildFile (name);
        // Nothing found gives an empty File, for which existsAsFile is false; callers assert on
        // that before they use the path.
        return {};
    }
}

// Runs the whole path with the real programs: start writes the mixdown and opens the encoder, the
// frames are drawn on this thread, finish closes the file, and ffprobe then reads back what was
// written.
TEST_F (ExporterFixture, RealExportWritesH264AndAacAtTheRequestedSizeRateAndFrameCount)
{
    auto settings = shortExport ("clip.mp4");
    settings.width = 161;  // rounded down to even sizes
    settings.height = 91;

    ASSERT_TRUE (exporter.start (processor, canvas, settings)) << exporter.getEncoderErrorText();
    EXPECT_EQ (exporter.getSettings().width, 160);
    EXPECT_EQ (exporter.getSettings().height, 90);
    // One second at 10 fps.
    EXPECT_EQ (exporter.getTotalFrames(), 10);
    EXPECT_EQ (exporter.getEncoderDescription(), "Ultra-Fast CPU H.264 (superfast / CRF 18)");
    const auto wav = exporter.getTempWavFile();
    // The mixdown's name leads back to the video it belongs to, which is how a leftover one can
    // later be told from a user's file.
    EXPECT_EQ (kst::FileReplacement::findTarget (wav), scratch / "clip.mp4") << "a hidden temporary of this export";
    EXPECT_TRUE (wav.hasFileExtension (".wav"));
    EXPECT_TRUE (wav.existsAsFile());

    // Nine calls return true; the tenth draws the last frame and returns false.
    EXPECT_EQ (renderAll(), 10);
    EXPECT_EQ (exporter.getCurrentFrame(), 10);
    // The last frame stands at start + 9 / fps, inside the demo's first scene.
    EXPECT_DOUBLE_EQ (processor.timeline.playheadSeconds.load(), 1.4);
    const auto& firstScene = processor.timeline.sceneClips.front();
    // Read from the exporter's own frame parameters, because the scene's values are put there and
    // not into the processor's shared ones.
    EXPECT_EQ ((int) exporter.getFrameParameters().getPlain ("visual_mode"),
               kst::resolveSceneClipVisualMode (firstScene, processor.presetManager.presets));

    ASSERT_TRUE (exporter.finish (false)) << exporter.getEncoderErrorText();
    EXPECT_FALSE (wav.exists());
    ASSERT_TRUE (settings.outputFile.existsAsFile());

    const auto streams = probeStreams (settings.outputFile);
    ASSERT_EQ (streams.size(), 2);
    // The order of the streams in the file is not assumed; each is picked by its type.
    const auto& video = streams[0]["codec_type"] == juce::var ("video") ? streams[0] : streams[1];
    const auto& audio = streams[0]["codec_type"] == juce::var ("audio") ? streams[0] : streams[1];
    EXPECT_EQ (video["codec_name"].toString(), "h264");
    EXPECT_EQ ((int) video["width"], 160);
    EXPECT_EQ ((int) video["height"], 90);
    EXPECT_EQ (video["r_frame_rate"].toString(), "10/1");
    // ffprobe gives this count as text, hence the conversion. One frame more or less is accepted.
    EXPECT_NEAR (video["nb_read_frames"].toString().getIntValue(), 10, 1);
    EXPECT_EQ (audio["codec_name"].toString(), "aac");
    EXPECT_EQ (audio["sample_rate"].toString(), "48000");
}

// Covers both sides of a missing output folder: it is created where that is possible, and start
// fails with a reason where it is not.
TEST_F (ExporterFixture, TheOutputsFolderIsMadeWhenItDoesNotExistYet)
{
    // The dialog's default path is ~/Videos/Quorvane_Export.mp4, and a fresh home has no Videos.
    auto settings = shortExport ("clip.mp4");
    // The name holds a space, double quotes and an apostrophe, so it arrives intact only if the
    // path is handed on without a shell reading it.
    settings.outputFile = (scratch / "Videos").getChildFile ("Night \"Drive\" cut's.mp4");

    ASSERT_TRUE (exporter.start (processor, canvas, settings)) << exporter.getFailureReason();
    renderAll();
    ASSERT_TRUE (exporter.finish (false)) << exporter.getFailureReason();
    EXPECT_TRUE (settings.outputFile.existsAsFile());

    // Where no folder can be made (a file stands in its place) the start names the folder.
    const auto blocker = scratch / "NotAFolder";
    // A regular file now stands where the folder would have to be, so creating the folder cannot
    // succeed.
    ASSERT_TRUE (blocker.replaceWithText ("a file"));
    settings.outputFile = blocker.getChildFile ("clip.mp4");
    // The same exporter has just finished a good export. The refused start must set its own reason
    // and leave no export open.
    EXPECT_FALSE (exporter.start (processor, canvas, settings));
    EXPECT_TRUE (exporter.getFailureReason().contains (blocker.getFullPathName())) << exporter.getFailureReason();
    EXPECT_FALSE (exporter.isExporting());
}

// The cancel comes after three of ten frames, with the encoder still waiting for input and both
// temporary files in use.
TEST_F (ExporterFixture, CancelDeletesThePartialOutputAndTheMixdown)
{
    auto settings = shortExport ("cancelled.mp4");
    ASSERT_TRUE (exporter.start (processor, canvas, settings));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (exporter.renderNextFrame());

    // The return value of finish says whether a video was written, so a cancel returns false even
    // though it went as intended.
    EXPECT_FALSE (exporter.finish (true));
    EXPECT_FALSE (settings.outputFile.exists());
    EXPECT_FALSE (exporter.getTempWavFile().exists());
    EXPECT_FALSE (exporter.isExporting());
}

// Settings that cannot give a video are turned down in start, before the output path is touched.
// The calls that follow a refused start must also be harmless: no frame is drawn and finish
// returns false.
TEST_F (ExporterFixture, RefusedSettingsOpenNothingAndLeaveAnExistingFileAlone)
{
    struct Row { const char* what; int width, height, fps; double start, end; };
    // Sizes are rounded down to even numbers first, so 1 x 1 becomes 0 x 0 and is refused. The
    // width of -2 is even already and is refused for its sign, not through rounding.
    const Row rows[] = {
        { "1 x 1 becomes 0 x 0", 1, 1, 10, 0.0, 1.0 },
        { "zero fps", 160, 90, 0, 0.0, 1.0 },
        { "empty range", 160, 90, 10, 1.0, 1.0 },
        { "negative width", -2, 90, 10, 0.0, 1.0 },
    };

    auto settings = shortExport ("existing.mp4");
    // Text that would be lost if start opened or truncated the output before it checked the
    // settings.
    settings.outputFile.replaceWithText ("keep me");

    for (const auto& row : rows)
    {
        // Every row sets all five values, so the settings object shared by the rows keeps nothing
        // of the row before.
        settings.width = row.width;
        settings.height = row.height;
        settings.fps = row.fps;
        settings.startSeconds = row.start;
        settings.endSeconds = row.end;
        EXPECT_FALSE (exporter.start (processor, canvas, settings)) << row.what;
        EXPECT_TRUE (exporter.hasFailed()) << row.what;
        EXPECT_FALSE (exporter.isExporting()) << row.what;
        EXPECT_FALSE (exporter.renderNextFrame()) << row.what;
        EXPECT_FALSE (exporter.finish (false)) << row.what;
        EXPECT_FALSE ((scratch / "existing_temp_mixdown.wav").exists()) << row.what;
        EXPECT_EQ (settings.outputFile.loadFileAsString(), "keep me") << row.what;
    }
}

// Checks only what start works out, so each export is cancelled without drawing a frame.
TEST_F (ExporterFixture, FrameCountsAndAudioBlocksFollowTheRangeAndRate)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));

    // The demo timeline's audio runs at 48000 Hz.
    struct Row { double start, end; int fps, frames, samples; };
    // 0.7 s at 30 fps is 21 frames. Half a frame (0.05 s at 10 fps) still gives one, so a range
    // that is not empty never gives none, and about one and a half (0.15 s) gives one as well. The
    // audio block is the sample rate divided by the frame rate: 48000 / 30 = 1600, 48000 / 10 =
    // 4800, 48000 / 60 = 800.
    const Row rows[] = { { 0.0, 0.7, 30, 21, 1600 }, { 0.0, 0.05, 10, 1, 4800 }, { 2.0, 2.15, 10, 1, 4800 },
                         { 0.0, 10.0, 60, 600, 800 } };
    for (const auto& row : rows)
    {
        auto settings = shortExport ("counts.mp4", row.start, row.end);
        settings.fps = row.fps;
        // The block size is needed without a mixdown too, as the frames are drawn from an analysis
        // of the audio.
        settings.includeAudio = false;
        ASSERT_TRUE (exporter.start (processor, canvas, settings));
        EXPECT_EQ (exporter.getTotalFrames(), row.frames) << row.start << ".." << row.end << " @ " << row.fps;
        EXPECT_EQ (exporter.getSamplesPerFrame(), row.samples) << row.fps;
        // Closes this row's export before the next start; a cancelled one returns false.
        EXPECT_FALSE (exporter.finish (true));
    }
}

// An exporter holds one export at a time. Starting again, or destroying the exporter, has to end
// the open one as a cancel would, or its encoder and temporaries would stay behind.
TEST_F (ExporterFixture, ASecondStartDeletesTheOpenExportsOutputAndMixdown)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));
    addFakeProbe (fakes);

    const auto first = shortExport ("first.mp4");
    ASSERT_TRUE (exporter.start (processor, canvas, first));
    // Both paths are copied now, since after the second start the getters answer for the new
    // export.
    const auto firstWav = exporter.getTempWavFile();
    const auto firstPartial = exporter.getPartialFile();
    ASSERT_TRUE (firstWav.existsAsFile());
    ASSERT_TRUE (firstPartial.existsAsFile());
    ASSERT_TRUE (exporter.renderNextFrame());

    const auto second = shortExport ("second.mp4", 0.0, 0.3);
    // No finish comes before this start; the start itself has to clear away the first export.
    ASSERT_TRUE (exporter.start (processor, canvas, second));
    EXPECT_FALSE (firstPartial.exists());
    EXPECT_FALSE (first.outputFile.exists());
    EXPECT_FALSE (firstWav.exists());
    // Counting starts again at zero, although one frame of the first export was drawn.
    EXPECT_EQ (exporter.getCurrentFrame(), 0);

    // 0.3 s at 10 fps is three frames, so the new export is not shortened by the one it replaced.
    EXPECT_EQ (renderAll(), 3);
    EXPECT_TRUE (exporter.finish (false)) << exporter.getFailureReason();
    EXPECT_TRUE (second.outputFile.existsAsFile());

    // Destroying an exporter with an open export deletes its partial video.
    const auto third = shortExport ("third.mp4");
    juce::File thirdPartial, thirdWav;
    {
        // The end of this block destroys the exporter without a call to finish. The paths are kept
        // outside the block so that they can be checked afterwards.
        VideoExporter another;
        ASSERT_TRUE (another.start (processor, canvas, third));
        thirdPartial = another.getPartialFile();
        thirdWav = another.getTempWavFile();
        ASSERT_TRUE (thirdPartial.existsAsFile());
        ASSERT_TRUE (thirdWav.existsAsFile());
    }
    EXPECT_FALSE (thirdPartial.exists());
    EXPECT_FALSE (third.outputFile.exists());
    EXPECT_FALSE (thirdWav.exists());
}

// Compares the whole argument list, because ffmpeg reads it by position: the options before an
// "-i" describe that input, and those after the inputs belong to the output file that ends the
// list.
TEST_F (ExporterFixture, PipeArgumentsAreExactWithAndWithoutTheMixdown)
{
    qvtest::FakeProgramFolder fakes;
    const auto rawFrames = scratch / "frames.raw";
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes, rawFrames.getFullPathName()));
    addFakeProbe (fakes);

    // A name beginning with "-" reaches ffmpeg as an absolute path, never as an option.
    const juce::String name = "-y \"odd\" $name.mp4";
    // The name also holds a space, quotes and a "$name" that a shell would expand. The recorded
    // arguments must show it unchanged.
    const juce::String output = (scratch / name).getFullPathName();
    // The first input is headerless video from standard input ("-"), so ffmpeg knows the size,
    // pixel layout and rate from these options alone. A size that differed from the frames written
    // would shift the start of every later frame.
    const juce::StringArray head { "-y", "-f", "rawvideo", "-pixel_format", "bgra", "-video_size", "160x90",
                                   "-framerate", "10", "-i", "-" };
    const juce::StringArray codec { "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "superfast",
                                    "-crf", "18", "-threads", "0" };
    // The encoder writes a hidden temporary beside the output whose name ends in ".mp4".
    const juce::StringArray tail { "-movflags", "+faststart" };

    // Put together in the order of the command line: inputs, codec, container options. The list
    // with audio adds its second input after the first and its audio codec after the video codec.
    juce::StringArray withoutAudio (head);
    withoutAudio.addArray (codec);
    withoutAudio.addArray (tail);

    for (const bool audio : { true, false })
    {
        // The log grows with every call of the fake, so it is emptied to leave one call in each
        // pass.
        fakes.callLog().deleteFile();
        auto settings = shortExport (name, 0.0, 0.2);
        settings.includeAudio = audio;
        ASSERT_TRUE (exporter.start (processor, canvas, settings));
        const auto partial = exporter.getPartialFile();
        EXPECT_EQ (partial.getParentDirectory(), scratch.get());
        // The leading dot hides the file while it is incomplete; the rest of the name starts with
        // that of the output.
        EXPECT_TRUE (partial.getFileName().startsWith ("." + name)) << partial.getFileName();

        // The mixdown is named as the partial video is, but for its extension.
        const auto wav = exporter.getTempWavFile().getFullPathName();
        EXPECT_EQ (kst::FileReplacement::findTarget (juce::File (wav)), scratch / name);
        juce::StringArray withAudio (head);
        withAudio.addArray ({ "-i", wav });
        withAudio.addArray (codec);
        // The mixdown is a second input, encoded to AAC; -shortest ends the file with the shorter
        // of the two streams.
        withAudio.addArray ({ "-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-shortest" });
        withAudio.addArray (tail);
        EXPECT_TRUE (partial.hasFileExtension (".mp4")) << partial.getFileName();
        EXPECT_EQ (renderAll(), 2);
        EXPECT_TRUE (exporter.finish (false));
        EXPECT_FALSE (partial.exists());
        EXPECT_TRUE (juce::File (output).existsAsFile());

        auto expected = audio ? withAudio : withoutAudio;
        // The encoder is told to write the partial file, not the output. That path is known only
        // once start has chosen it, so it is added here.
        expected.add (partial.getFullPathName());
        const auto calls = fakes.recordedCalls();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0], expected) << calls[0].joinIntoString (" | ");
        EXPECT_FALSE (juce::File (wav).exists());
        // Two frames are 2 x 57600 = 115200 bytes. The fake's "cat >" truncates the file at each
        // run, so the second pass does not add to the first.
        EXPECT_EQ (rawFrames.getSize(), 2 * frameBytes160x90); // every frame exactly w x h x 4 bytes
    }
}

// An encoder that dies is noticed when the next frame is written to it, not at once, and the
// export stays failed from then on.
TEST_F (ExporterFixture, AnEncoderThatDiesMidExportFailsTheNextFrameAndLosesItsOutput)
{
    qvtest::FakeProgramFolder fakes;
    // This fake takes exactly one frame, 57600 bytes, and then ends with exit code 3 while nine
    // frames are still to come.
    fakes.addProgram ("ffmpeg", fakes.recordPidLine ("ffmpeg")
                                    + "\nfor a; do last=$a; done\n: > \"$last\"\nhead -c "
                                    + juce::String (frameBytes160x90) + " > /dev/null\nexit 3");

    const auto settings = shortExport ("dies.mp4");
    ASSERT_TRUE (exporter.start (processor, canvas, settings));
    ASSERT_TRUE (exporter.renderNextFrame());
    // The encoder has to be gone before the next frame is drawn, as a pipe that is still open
    // could take that frame into its buffer and the call would succeed. The process id can be read
    // only once its file is there, so that is checked first.
    ASSERT_TRUE (qvtest::waitUntil ([&] { return fakes.pidFile ("ffmpeg").existsAsFile()
                                                  && ! qvtest::isProcessAlive (fakes.recordedPid ("ffmpeg")); }, 5000));

    EXPECT_FALSE (exporter.renderNextFrame());
    EXPECT_TRUE (exporter.hasFailed());
    // A frame whose write failed is not counted: one was taken, and the count stays at 1.
    EXPECT_EQ (exporter.getCurrentFrame(), 1);
    // A failed export draws nothing more, even if the caller goes on asking.
    EXPECT_FALSE (exporter.renderNextFrame());
    EXPECT_FALSE (exporter.finish (false));
    EXPECT_FALSE (settings.outputFile.exists());
    EXPECT_FALSE ((scratch / "dies_temp_mixdown.wav").exists());
}

// Here every frame is taken and the failure shows only in the exit code. finish returns false in
// both rows, but a file that can be played is kept for the user and an empty one is not.
TEST_F (ExporterFixture, AnEncoderFailingAtTheEndReportsFailureAndKeepsOnlyAPlayableOutput)
{
    // Looked up before the fake is installed. The first row's script calls the real program by
    // this absolute path; by its plain name it would find itself.
    const auto realEncoder = findOnSearchPath ("ffmpeg");
    ASSERT_TRUE (realEncoder.existsAsFile());

    struct Row { const char* what; juce::String body; bool kept; };
    // The first script hands all its arguments and its input to the real ffmpeg, so the file is
    // complete, and then spoils the exit code. The second leaves an empty file and writes an error
    // text.
    const Row rows[] = {
        { "a complete file, then exit code 1", "'" + realEncoder.getFullPathName() + "' -nostdin \"$@\"\nexit 1", true },
        { "an empty file and exit code 1", "for a; do last=$a; done\n: > \"$last\"\ncat > /dev/null\n"
                                           "echo 'Conversion failed!' >&2\nexit 1", false },
    };
    for (const auto& row : rows)
    {
        qvtest::FakeProgramFolder fakes;
        // No fake ffprobe is added, so the real one judges whether the file can be played.
        fakes.addProgram ("ffmpeg", row.body);

        const auto settings = shortExport ("end.mp4", 0.0, 0.2);
        ASSERT_TRUE (exporter.start (processor, canvas, settings)) << row.what;
        EXPECT_EQ (renderAll(), 2) << row.what;
        EXPECT_FALSE (exporter.finish (false)) << row.what;
        EXPECT_TRUE (exporter.getFailureReason().startsWith ("the encoder ended with exit code 1")) << row.what;
        EXPECT_EQ (settings.outputFile.existsAsFile(), row.kept) << row.what;
        EXPECT_FALSE (exporter.getTempWavFile().exists()) << row.what;
        // The last line the encoder wrote to its error output ends the reason, which tells the
        // user more than the exit code does.
        if (! row.kept)
            EXPECT_TRUE (exporter.getFailureReason().endsWith ("Conversion failed!")) << exporter.getFailureReason();
        // The next row has to start without a file at the output path, or its check that none is
        // kept would find this one.
        settings.outputFile.deleteFile();
    }
}

// An exit code of zero is not proof enough, since ffmpeg can end with it after a failed write.
// finish therefore also looks at the error output, the streams in the file and their length.
TEST_F (ExporterFixture, ExitCodeZeroCountsOnlyWhenTheFileHoldsWhatWasAsked)
{
    const juce::String video = R"({"codec_type":"video","duration":"1.000000"})";
    const juce::String audio = R"({"codec_type":"audio","duration":"1.000000"})";
    // The output is 2000 zero bytes and no video at all, so the verdict rests on the streams that
    // the fake ffprobe reports.
    const juce::String createOutput = "for a; do last=$a; done\nhead -c 2000 /dev/zero > \"$last\"\ncat > /dev/null\n";

    struct Row { const char* what; juce::String encoderTail, streams; bool audio; bool written; const char* reason; };
    // One second at 10 fps is asked for. A length of 0.8 s is two frames short and still passes,
    // while 0.5 s is five frames short and fails with both lengths in the reason. Missing audio is
    // an error only where audio was asked for.
    const Row rows[] = {
        { "a clean run", "exit 0", video + "," + audio, true, true, "" },
        { "the full-disk trailer error",
          "echo 'Error writing trailer of out.mp4: No space left on device' >&2\nexit 0", video + "," + audio, true,
          false, "the video could not be completed: Error writing trailer of out.mp4: No space left on device" },
        { "a file without streams", "exit 0", "", true, false, "the video could not be completed: the file holds no video" },
        { "audio asked, none in the file", "exit 0", video, true, false,
          "the video could not be completed: the file holds no audio" },
        { "no audio asked, none in the file", "exit 0", video, false, true, "" },
        { "a file half as long as asked", "exit 0", R"({"codec_type":"video","duration":"0.5"})", false, false,
          "the video could not be completed: the file lasts 0.50 s of the 1.00 s asked for" },
        { "two frames short is still complete", "exit 0", R"({"codec_type":"video","duration":"0.8"})", false, true, "" },
    };
    for (const auto& row : rows)
    {
        qvtest::FakeProgramFolder fakes;
        fakes.addProgram ("ffmpeg", createOutput + row.encoderTail);
        addFakeProbe (fakes, row.streams);

        auto settings = shortExport ("checked.mp4", 0.0, 1.0);
        settings.includeAudio = row.audio;
        ASSERT_TRUE (exporter.start (processor, canvas, settings)) << row.what;
        renderAll();
        EXPECT_EQ (exporter.finish (false), row.written) << row.what;
        // Compared in full. The exporter is the same for all rows, so the reason of a failed row
        // must be gone when a later one succeeds.
        EXPECT_EQ (exporter.getFailureReason(), row.reason) << row.what;
        EXPECT_EQ (settings.outputFile.existsAsFile(), row.written) << row.what;
        settings.outputFile.deleteFile();
    }
}

namespace
{
    /** The program's own temporaries in a folder (partial videos, interrupted saves). */
    juce::Array<juce::File> temporariesIn (const juce::File& folder)
    {
        // The pattern asks for a leading dot and the ".qvtmp-" mark, which a user's own video name
        // does not have. Subfolders are not searched.
        return folder.findChildFiles (juce::File::findFiles, false, ".*.qvtmp-*");
    }
}

// The new video is written to a temporary file and takes the place of the old one only after
// finish has accepted it. The rows go through the ways an export can end, and all but the last
// must leave the old bytes and no temporary.
TEST_F (ExporterFixture, AVideoAlreadyThereStaysByteForByteUnlessTheNewOneIsCompleteAndChecked)
{
    const auto realEncoder = findOnSearchPath ("ffmpeg");
    ASSERT_TRUE (realEncoder.existsAsFile());
    const juce::String video = R"({"codec_type":"video","duration":"1.000000"})";
    const juce::String audio = R"({"codec_type":"audio","duration":"1.000000"})";
    // Creates the output but reads nothing; each row adds how much of the input its encoder takes
    // before it ends.
    const juce::String createOutput = "for a; do last=$a; done\nhead -c 2000 /dev/zero > \"$last\"\n";

    // A framesThenCancel of zero or more draws that many frames and cancels; -1 draws them all and
    // finishes normally.
    struct Row { const char* what; juce::String encoder, streams; int framesThenCancel; bool replaced; };
    // The third row is the counterpart of the failing encoder whose playable file is kept: with a
    // video already at the path, that file is dropped and the old video stays.
    const Row rows[] = {
        { "cancelled after two frames", createOutput + "cat > /dev/null\nexit 0", video + "," + audio, 2, false },
        { "the encoder dies after one frame", createOutput + "head -c " + juce::String (frameBytes160x90)
                                                  + " > /dev/null\nexit 3", video + "," + audio, -1, false },
        { "the encoder fails at the end, its file playable",
          "'" + realEncoder.getFullPathName() + "' -nostdin \"$@\"\nexit 1", video + "," + audio, -1, false },
        { "exit code 0, but no video in the file", createOutput + "cat > /dev/null\nexit 0", "", -1, false },
        { "exit code 0 after a failed trailer",
          createOutput + "cat > /dev/null\necho 'Error writing trailer: No space left on device' >&2\nexit 0",
          video + "," + audio, -1, false },
        { "complete and checked", createOutput + "cat > /dev/null\nexit 0", video + "," + audio, -1, true },
    };

    // 4096 bytes from a fixed seed: the same in every run, and different in size from the fake
    // encoder's 2000 bytes, so the size alone shows a replacement.
    juce::MemoryBlock oldVideo (4096);
    juce::Random random (30);
    for (size_t i = 0; i < oldVideo.getSize(); ++i)
        oldVideo[i] = (char) random.nextInt (256);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        qvtest::FakeProgramFolder fakes;
        fakes.addProgram ("ffmpeg", row.encoder);
        // The row that runs the real encoder is also checked by the real ffprobe; the others write
        // no real video and need a fake report.
        if (! row.encoder.contains (realEncoder.getFullPathName()))
            addFakeProbe (fakes, row.streams);

        auto settings = shortExport ("Quorvane_Export.mp4", 0.0, 1.0);
        // Written anew for each row, so that no row depends on how the one before it ended.
        ASSERT_TRUE (settings.outputFile.replaceWithData (oldVideo.getData(), oldVideo.getSize()));

        ASSERT_TRUE (exporter.start (processor, canvas, settings)) << exporter.getFailureReason();
        const auto mixdown = exporter.getTempWavFile();
        const bool cancel = row.framesThenCancel >= 0;
        if (cancel)
            for (int i = 0; i < row.framesThenCancel; ++i)
                ASSERT_TRUE (exporter.renderNextFrame());
        else
            renderAll();

        // Nothing touched the old video while the export ran.
        juce::MemoryBlock during;
        // Read before finish is called, because the exchange of old and new happens there.
        ASSERT_TRUE (settings.outputFile.loadFileAsData (during));
        EXPECT_TRUE (during == oldVideo);

        // The row that cancels must return false just like the failing ones; only a complete,
        // checked video returns true.
        EXPECT_EQ (exporter.finish (cancel), row.replaced) << exporter.getFailureReason();
        juce::MemoryBlock after;
        ASSERT_TRUE (settings.outputFile.loadFileAsData (after));
        if (row.replaced)
            EXPECT_EQ (after.getSize(), 2000u);
        else
            EXPECT_TRUE (after == oldVideo) << "the old video changed (" << after.getSize() << " bytes now)";
        EXPECT_TRUE (temporariesIn (scratch.get()).isEmpty()) << temporariesIn (scratch.get())[0].getFileName();
        EXPECT_FALSE (mixdown.exists());
    }
}

// Only a regular file may be replaced by a video. Anything else at the path is refused in start,
// so that the user does not wait for a render whose result cannot be put in place.
TEST_F (ExporterFixture, AFolderOrAFifoAtTheOutputPathIsRefusedBeforeRenderingAndLeftAsItIs)
{
    qvtest::FakeProgramFolder fakes;
    // This encoder is installed only to show, through its empty call log, that it was never run.
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));

    const auto folder = scratch / "name.mp4";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto fifo = scratch / "pipe.mp4";
    // Opening a FIFO for writing waits until someone reads from it, so the kind of file has to be
    // found out without opening it; otherwise this test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Row { juce::File output; const char* reason; };
    for (const auto& row : { Row { folder, " is a folder, not a video file" },
                             Row { fifo, " is not a regular file, not a video file" } })
    {
        SCOPED_TRACE (row.output.getFileName());
        auto settings = shortExport (row.output.getFileName());
        EXPECT_FALSE (exporter.start (processor, canvas, settings));
        EXPECT_EQ (exporter.getFailureReason(), row.output.getFullPathName() + row.reason);
        EXPECT_FALSE (exporter.isExporting());
        // Nothing is open after the refusal, so finish has nothing to complete and returns false.
        EXPECT_FALSE (exporter.finish (false));
        EXPECT_TRUE (row.output.exists());
        EXPECT_TRUE (temporariesIn (scratch.get()).isEmpty()) << "nothing was rendered";
    }
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (fakes.recordedCalls().empty()) << "no encoder was started";
    EXPECT_TRUE (temporariesIn (scratch.get()).isEmpty());
}

// A program that is killed cannot delete its temporaries, so the next export into the folder does.
// Whose they are is read from the file name: the number after ".qvtmp-" is the process that made
// the file.
TEST_F (ExporterFixture, LeftoversOfAKilledExportGoWithTheNextExportIntoTheirFolder)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));
    addFakeProbe (fakes);

    // What a killed program leaves: its partial video and its mixdown (named after its process,
    // long gone). An export that still runs (process 1 is always there) keeps its own, and a
    // file of the user's with a mixdown-like name is never touched, a killed export's partial
    // video beside it or not.
    const auto write = [this] (const juce::String& name) { (scratch / name).replaceWithText ("x"); return scratch / name; };
    // Taken from the code rather than written out, so that the names made here carry the same tag
    // as those the program itself makes.
    const auto here = "@" + kst::FileReplacement::getOriginTag();
    // The process number lies far above the highest that Linux hands out (4194304), so no running
    // process can have it and the file counts as abandoned.
    const auto killedPartial = write (".Night.mp4.qvtmp-999999999" + here + "-0123abcd.mp4");
    const auto killedMixdown = write (".Night.mp4.qvtmp-999999999" + here + "-89abcdef.wav");
    // The remains of a project save are named by the same scheme and go as well, although an
    // export does the cleaning.
    const auto killedSave = write (".Show.qvproj.qvtmp-999999999" + here + "-89abcdef.tmp");
    const auto runningPartial = write (".Live.mp4.qvtmp-1" + here + "-0123abcd.mp4");
    const auto runningMixdown = write (".Live.mp4.qvtmp-1" + here + "-89abcdef.wav");
    const auto usersOwn = write ("Mine_temp_mixdown.wav");
    const auto usersBesideKilled = write ("Night_temp_mixdown.wav");

    auto settings = shortExport ("Next.mp4", 0.0, 0.2);
    settings.includeAudio = false;
    // The cleaning belongs to start, so the checks come directly after it, while the new export is
    // still open.
    ASSERT_TRUE (exporter.start (processor, canvas, settings));
    EXPECT_FALSE (killedPartial.exists());
    EXPECT_FALSE (killedMixdown.exists());
    EXPECT_FALSE (killedSave.exists());
    EXPECT_TRUE (runningPartial.exists());
    EXPECT_TRUE (runningMixdown.exists());
    EXPECT_TRUE (usersOwn.exists());
    EXPECT_TRUE (usersBesideKilled.exists());
    // The new partial video has a name of the same kind in the same folder, and must not fall to
    // its own export's cleaning.
    EXPECT_TRUE (exporter.getPartialFile().existsAsFile()) << "its own partial video stays while it runs";
    renderAll();
    EXPECT_TRUE (exporter.finish (false)) << exporter.getFailureReason();

    // At start, the program cleans the default export folder the same way.
    write (killedPartial.getFileName());
    write (killedMixdown.getFileName());
    VideoExporter::removeLeftoverTemporaries (scratch.get());
    EXPECT_FALSE (killedPartial.exists());
    EXPECT_FALSE (killedMixdown.exists());
    EXPECT_TRUE (runningPartial.exists());
    EXPECT_TRUE (runningMixdown.exists());
    EXPECT_TRUE (usersBesideKilled.exists());
}

// The cleaning is not tied to the exporter: a project save removes a killed export's files just as
// an export removes those of a killed save.
TEST_F (ExporterFixture, ASaveIntoTheFolderOfAKilledExportRemovesItsVideoAndMixdownButNoFileOfTheUsers)
{
    // The mixdown is a temporary of its export, named as the partial video is: a project save
    // into that folder (~/Videos, say) removes both with its own kind, and a user's file with
    // a mixdown-like name beside them stays.
    const auto write = [this] (const juce::String& name) { (scratch / name).replaceWithText ("x"); return scratch / name; };
    const auto here = "@" + kst::FileReplacement::getOriginTag();
    const auto killedPartial = write (".Night.mp4.qvtmp-999999999" + here + "-0123abcd.mp4");
    const auto killedMixdown = write (".Night.mp4.qvtmp-999999999" + here + "-89abcdef.wav");
    const auto killedSave = write (".Show.qvproj.qvtmp-999999999" + here + "-89abcdef.tmp");
    const auto usersOwn = write ("Night_temp_mixdown.wav");

    // The save is the only call made before the checks, so it has to do the cleaning itself.
    ASSERT_TRUE (processor.saveProject (scratch / "Show.qvproj", "Show", 1920, 1080, 60));
    EXPECT_FALSE (killedSave.exists());
    EXPECT_FALSE (killedPartial.exists());
    EXPECT_FALSE (killedMixdown.exists());
    EXPECT_TRUE (usersOwn.exists());

    // The exporter's own cleaning follows as a second pass and must spare both the user's file and
    // the project just saved.
    VideoExporter::removeLeftoverTemporaries (scratch.get());
    EXPECT_TRUE (usersOwn.exists());
    EXPECT_TRUE ((scratch / "Show.qvproj").existsAsFile());
}

// Both exports run in one process and aim at one output, so neither the process number nor the
// video's name can tell their temporaries apart; the names must differ in some other part.
TEST_F (ExporterFixture, EachExportHasAMixdownOfItsOwnAndNoUsersFileIsTouched)
{
    // A user's own file under the name earlier versions gave the mixdown, and two exports to
    // the same output at once (two programs, say): neither shares a mixdown with the other, and
    // the user's file stays byte for byte.
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));
    addFakeProbe (fakes);
    const auto usersOwn = scratch / "mine_temp_mixdown.wav";
    ASSERT_TRUE (usersOwn.replaceWithText ("the user's own recording"));

    const auto settings = shortExport ("mine.mp4", 0.0, 0.2);
    VideoExporter second;
    ASSERT_TRUE (exporter.start (processor, canvas, settings)) << exporter.getFailureReason();
    ASSERT_TRUE (second.start (processor, canvas, settings)) << second.getFailureReason();
    const auto firstWav = exporter.getTempWavFile(), secondWav = second.getTempWavFile();
    EXPECT_NE (firstWav, secondWav);
    // 0.2 s of 24-bit stereo at 48000 Hz is 9600 x 6 = 57600 bytes, so a size above 1000 means
    // that the file holds audio and not just a header.
    EXPECT_GT (firstWav.getSize(), 1000);
    EXPECT_GT (secondWav.getSize(), 1000);
    EXPECT_EQ (usersOwn.loadFileAsString(), "the user's own recording");

    // The encoder is given its own export's mixdown. Each fake encoder records its arguments
    // once it runs, which may be after start returned.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return fakes.recordedCalls().size() >= 2; }, 30000));
    const auto calls = fakes.recordedCalls();
    // An assertion, not an expectation, because the lines below index both calls.
    ASSERT_EQ (calls.size(), 2u);
    // The two fake encoders may record in either order.
    const bool firstRecordedFirst = calls[0].contains (firstWav.getFullPathName());
    // If the first recorded call names the first mixdown it is taken as the first export's,
    // otherwise the second call is; each must then name its own mixdown.
    EXPECT_TRUE (calls[firstRecordedFirst ? 0 : 1].contains (firstWav.getFullPathName()));
    EXPECT_TRUE (calls[firstRecordedFirst ? 1 : 0].contains (secondWav.getFullPathName()));

    renderAll();
    EXPECT_TRUE (exporter.finish (false)) << exporter.getFailureReason();
    EXPECT_FALSE (firstWav.exists());
    // Finishing one export deletes its own mixdown and must leave alone the one that the other
    // encoder may still be reading.
    EXPECT_TRUE (secondWav.existsAsFile()) << "the other export still muxes its own";
    // renderAll works on the fixture's exporter, so the second one needs its own loop. It stops
    // when the last frame is drawn.
    while (second.renderNextFrame()) {}
    // The first video already stands at the output path by now, and the second takes its place.
    EXPECT_TRUE (second.finish (false)) << second.getFailureReason();
    EXPECT_FALSE (secondWav.exists());

    EXPECT_EQ (usersOwn.loadFileAsString(), "the user's own recording");
    EXPECT_TRUE (temporariesIn (scratch.get()).isEmpty()) << temporariesIn (scratch.get())[0].getFileName();
}

// The link has to stay a link: replacing it with the video would cut it off from the file it
// points to and leave the old video there. The new video goes where the link leads and takes over
// the old file's permissions.
TEST_F (ExporterFixture, AnExportOntoALinkWritesTheFileItPointsToWithItsPermissions)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));
    addFakeProbe (fakes);

    const auto videos = scratch / "videos";
    ASSERT_TRUE (videos.createDirectory().wasOk());
    const auto original = videos.getChildFile ("orig.mp4");
    ASSERT_TRUE (original.replaceWithText ("yesterday's video"));
    // 0640 is not what a new file usually gets, so finding it again after the export shows that
    // the mode was carried over.
    ASSERT_EQ (::chmod (original.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = scratch / "link.mp4";
    // The target is relative, which counts from the folder of the link and not from the program's
    // working folder.
    ASSERT_EQ (::symlink ("videos/orig.mp4", link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (exporter.start (processor, canvas, shortExport ("link.mp4", 0.0, 0.2))) << exporter.getFailureReason();
    EXPECT_EQ (exporter.getPartialFile().getParentDirectory().getFileName(), "videos") << "beside the file it replaces";
    renderAll();
    ASSERT_TRUE (exporter.finish (false)) << exporter.getFailureReason();

    EXPECT_TRUE (link.isSymbolicLink());
    // The old file held text and the fake encoder writes an empty one, so a size of zero shows
    // that the content was exchanged.
    EXPECT_EQ (original.getSize(), 0) << "the fake encoder's video replaced the old one";
    struct stat st {};
    ASSERT_EQ (::stat (original.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the bits for the kind of file and leaves the permissions.
    EXPECT_EQ (st.st_mode & 0777, 0640u);
    // Just the video itself: no partial file is left beside it.
    EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A link into a folder that is not there is refused before anything is rendered.
    const auto dangling = scratch / "dangling.mp4";
    // The link exists, but the folder it points into does not.
    ASSERT_EQ (::symlink ("gone/new.mp4", dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (exporter.start (processor, canvas, shortExport ("dangling.mp4", 0.0, 0.2)));
    EXPECT_TRUE (exporter.getFailureReason().contains (dangling.getFullPathName())) << exporter.getFailureReason();
    EXPECT_TRUE (exporter.getFailureReason().contains ((scratch / "gone/new.mp4").getFullPathName())) << exporter.getFailureReason();
    // Unlike the missing folder of a plain output path, which is created, one behind a link is
    // left missing.
    EXPECT_FALSE ((scratch / "gone").exists());
    // Still the one call of the first export: the refused start ran no encoder.
    EXPECT_EQ (fakes.recordedCalls().size(), 1u);
}

// An encoder counts as usable when ffmpeg can really open it, not when ffmpeg merely lists it,
// since a build may include encoders for which the machine has no hardware.
TEST (EncoderDetection, ListedHardwareEncodersThatFailTheirProbeAreNotUsed)
{
    struct Row
    {
        const char* what;
        const char* script;  // after the argument recording
        bool nvenc, amf, qsv;
        int preset;
        juce::String description;  // of the recommended preset's encoder
        // The number of ffmpeg runs: the version check, then up to three probes.
        size_t calls;
    };
    // With no encoder opening, or only QuickSync, all three probes run: 1 + 3 = 4 calls. NVENC is
    // tried first and its success ends the search after 2. A failed version check leaves it at 1.
    // The scripts match their patterns against "$*", all arguments joined into one text.
    const Row rows[] = {
        { "every hardware encoder listed, none opens",
          "case \"$*\" in *-encoders*) echo ' V....D h264_nvenc'; echo ' V....D h264_qsv';; *-version*) exit 0;; "
          "*libx264*) exit 0;; *) exit 1;; esac",
          false, false, false, 1, "Ultra-Fast CPU H.264 (superfast / CRF 18)", 4 },
        { "QuickSync opens",
          "case \"$*\" in *-version*) exit 0;; *h264_qsv*) exit 0;; *) exit 1;; esac",
          false, false, true, 4, "Intel QuickSync GPU H.264 (ICQ 18)", 4 },
        { "NVENC opens: nothing else is probed",
          "case \"$*\" in *-version*) exit 0;; *h264_nvenc*) exit 0;; *) exit 1;; esac",
          true, false, false, 4, "NVIDIA NVENC GPU H.264 (CQ 18)", 2 },
        { "version check fails: no probes",
          "exit 1", false, false, false, 1, "Ultra-Fast CPU H.264 (superfast / CRF 18)", 1 },
    };

    for (const auto& row : rows)
    {
        qvtest::FakeProgramFolder fakes;
        fakes.addProgram ("ffmpeg", fakes.recordArgumentsLine() + "\n" + row.script);

        // Called directly and not through the shared background detection, so every row probes its
        // own fake.
        const auto info = kst::EncoderCommands::detectHardwareEncoders();
        EXPECT_EQ (info.hasNvenc, row.nvenc) << row.what;
        EXPECT_EQ (info.hasAmf, row.amf) << row.what;
        EXPECT_EQ (info.hasQsv, row.qsv) << row.what;
        EXPECT_EQ (info.recommendedPreset, row.preset) << row.what;
        // The last argument answers the question whether HEVC opens. A fixed answer here runs no
        // ffmpeg, so the number of recorded calls stays that of the detection.
        EXPECT_EQ (chooseEncoder (info.recommendedPreset, info, [] (auto&) { return false; }).description,
                   row.description) << row.what;

        const auto calls = fakes.recordedCalls();
        ASSERT_EQ (calls.size(), row.calls) << row.what;
        EXPECT_EQ (calls[0], juce::StringArray ({ "-version" })) << row.what;
        // The row whose version check fails has no second call to look at. The probe encodes a
        // single black frame and discards the result.
        if (calls.size() > 1)
            EXPECT_EQ (calls[1], juce::StringArray ({ "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                      "color=c=black:s=256x144:r=30", "-frames:v", "1", "-c:v",
                                                      "h264_nvenc", "-preset", "p4", "-cq", "18", "-pix_fmt",
                                                      "yuv420p", "-f", "null", "-" })) << row.what;
    }
}

// Uses the ffmpeg installed on this machine, so it holds only where no hardware encoder can be
// opened.
TEST (EncoderDetection, TheRealFfmpegHasNoUsableHardwareEncoderHere)
{
    ASSERT_TRUE (kst::HardwareEncoderDetection::getShared().waitUntilFinished (30000));
    const auto info = VideoExporter::getHardwareEncoderInfo();
    EXPECT_FALSE (info.hasNvenc || info.hasAmf || info.hasQsv);
    EXPECT_EQ (info.recommendedPreset, kst::CpuUltraFast);
    // The escaped bytes are UTF-8, which needs fromUTF8, as a juce::String built from a plain
    // literal expects ASCII.
    EXPECT_EQ (info.recommendation,
               "Detected Windows DirectX / Hardware Video Encoder " + juce::String::fromUTF8 ("\xe2\x80\x94")
                   + " Recommended: Ultra-Fast Multi-Core CPU H.264 (superfast / CRF 18)");
    // The counterpart to the failed probes: one for a software encoder succeeds, so the probe
    // itself works with this ffmpeg.
    EXPECT_TRUE (kst::EncoderCommands::probeEncoder ({}, "-c:v libx264 -pix_fmt yuv420p"));
}

// Nothing is run here; the choice depends on the preset, the detection result and the answer of
// the HEVC probe, and all three are given by hand.
TEST (EncoderChoice, PresetsMapToTheirEncodersAndFallBackToLibx264)
{
    HardwareEncoderInfo nvenc, amf, none;
    nvenc.hasNvenc = true;
    amf.hasAmf = true;

    struct Row { int preset; const HardwareEncoderInfo* info; bool hevcProbe; const char* codec; };
    // A graphics card that encodes H.264 may not encode HEVC, so the HEVC preset also needs its
    // probe: without it the choice falls to libx264. The CPU presets ignore the hardware that was
    // found, and an unknown number such as 17 gets the same encoder as the fast CPU preset.
    const Row rows[] = {
        { kst::GpuHevc, &nvenc, false, "-c:v libx264 -pix_fmt yuv420p -preset superfast -crf 18 -threads 0" },
        { kst::GpuHevc, &nvenc, true, "-c:v hevc_nvenc -preset p4 -cq 19 -pix_fmt yuv420p -tag:v hvc1" },
        { kst::GpuHevc, &amf, true, "-c:v hevc_amf -rc cqp -qp_i 19 -qp_p 19 -pix_fmt yuv420p -tag:v hvc1" },
        { kst::GpuH264, &none, true, "-c:v libx264 -pix_fmt yuv420p -preset superfast -crf 18 -threads 0" },
        { kst::GpuH264, &amf, true, "-c:v h264_amf -rc cqp -qp_i 18 -qp_p 18 -pix_fmt yuv420p" },
        { kst::CpuArchival, &nvenc, true, "-c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 16 -threads 0" },
        { kst::CpuHevc, &none, true, "-c:v libx265 -pix_fmt yuv420p -preset superfast -crf 20 -tag:v hvc1" },
        { 17, &nvenc, true, "-c:v libx264 -pix_fmt yuv420p -preset superfast -crf 18 -threads 0" },
    };
    for (const auto& row : rows)
    {
        const auto choice = chooseEncoder (row.preset, *row.info, [&] (auto&) { return row.hevcProbe; });
        EXPECT_EQ (choice.codecArgs, row.codec) << "preset " << row.preset;
        EXPECT_TRUE (choice.preArgs.isEmpty());
    }
}

// Each frame is drawn from the scene, automation and sound at its own time, using the exporter's
// own parameters and analyser, so the live view keeps its values.
TEST_F (ExporterFixture, EachFrameShowsAndSoundsTheTimelineAtItsOwnTime)
{
    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", fakeEncoderBody (fakes));
    addFakeProbe (fakes);
    auto& timeline = processor.timeline;
    const auto& presets = processor.presetManager.presets;
    // The export's own values: the scenes and the automation go there, not into the tree.
    auto parameter = [this] (const char* id) { return (int) exporter.getFrameParameters().getPlain (id); };
    auto shared = [this] (const char* id) { return (int) kst::getParameterPlainValue (processor.parameters, id); };
    // Two rows is neither scene's value (1 and 3), so a scene value leaking into the shared
    // parameters would show.
    kst::setParameterPlainValueAsSystem (processor.parameters, "grid_rows", 2.0f);
    const int sharedMode = shared ("visual_mode");

    // The demo's bridge scene (1 x 1) ends at 12 s, where the 3 x 3 outro begins.
    const auto& bridge = timeline.sceneClips[2];
    const auto& outro = timeline.sceneClips[3];
    ASSERT_DOUBLE_EQ (outro.start, 12.0);

    // Two frames at 10 fps, one on either side of the change: 11.9 s in the bridge and 12.0 s in
    // the outro.
    ASSERT_TRUE (exporter.start (processor, canvas, shortExport ("scenes.mp4", 11.9, 12.1)));
    ASSERT_TRUE (exporter.renderNextFrame());
    EXPECT_DOUBLE_EQ (timeline.playheadSeconds.load(), 11.9);
    EXPECT_EQ (parameter ("visual_mode"), kst::resolveSceneClipVisualMode (bridge, presets));
    EXPECT_EQ (parameter ("grid_rows"), 1);
    EXPECT_GT (exporter.getAnalysisFrame().rms, 0.0f);

    // False because this is the last frame, not because it failed; the checks below read what it
    // drew.
    EXPECT_FALSE (exporter.renderNextFrame());
    EXPECT_DOUBLE_EQ (timeline.playheadSeconds.load(), 12.0);
    EXPECT_EQ (parameter ("visual_mode"), kst::resolveSceneClipVisualMode (outro, presets));
    // The category is the mode divided by eight without remainder, so mode 50, for example, would
    // lie in category 6.
    EXPECT_EQ (parameter ("visual_category"), kst::resolveSceneClipVisualMode (outro, presets) / 8);
    EXPECT_EQ (parameter ("grid_rows"), 3);
    EXPECT_EQ (parameter ("grid_cols"), 3);
    // Kept as the level to compare the muted export with.
    const float loudLevel = exporter.getAnalysisFrame().rms;
    EXPECT_TRUE (exporter.finish (false));

    // The shared parameters and the live analyser never heard of the export.
    EXPECT_EQ (shared ("visual_mode"), sharedMode);
    EXPECT_EQ (shared ("grid_rows"), 2);
    // No audio was pushed into the live analyser in this test, so a level above zero could only
    // have come from the export.
    EXPECT_EQ (processor.analyzer.getFrame().rms, 0.0f);

    // With every track muted the frames carry silence, and the analyser's level falls away.
    for (auto& track : timeline.tracks)
        track.muted = true;
    // Thirty frames of silence give the level time to fall.
    ASSERT_TRUE (exporter.start (processor, canvas, shortExport ("silent.mp4", 0.0, 3.0)));
    renderAll();
    EXPECT_LT (exporter.getAnalysisFrame().rms, loudLevel * 0.1f);
    EXPECT_TRUE (exporter.finish (false));
}

// The moment of the failure depends on what is written first. The mixdown is written whole in
// start, so with audio a full disk stops the export there. Without audio start succeeds, and the
// lack of room shows only once the encoder has written its file.
TEST_F (ExporterFixture, AFullDiskFailsTheExportWithItsReasonAndLeavesNoFile)
{
    // 2 s of 320 x 180 of the demo: the video takes about 12 KiB, the 24-bit stereo mixdown
    // 563 KiB.
    struct Row { const char* what; int kibibytes; bool fill, audio; bool started, written; const char* reason; };
    // 400 KiB lies between the two sizes, so the same disk holds the video but not the mixdown:
    // the last two rows differ in the audio alone. 8 KiB is too little for either.
    const Row rows[] = {
        { "none free, with audio", 64, true, true, false, false, "the audio mixdown could not be written" },
        { "none free, video only", 64, true, false, true, false, "No space left on device" },
        { "a little free, with audio", 8, false, true, false, false, "the audio mixdown could not be written" },
        { "a little free, video only", 8, false, false, true, false, "No space left on device" },
        { "room for the video, not the mixdown", 400, false, true, false, false, "the audio mixdown could not be written" },
        { "room for the video only, video only", 400, false, false, true, true, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto mountPoint = scratch / "disk";
        qvtest::SmallDisk disk (mountPoint, row.kibibytes);
        // Mounting needs rights that not every machine gives a test, so the test is skipped there
        // and not failed.
        if (! disk.mounted)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.problem << ")";
        if (row.fill)
            disk.fill();

        // The name leads into the mounted disk, so the partial video and the mixdown, which are
        // made beside the output, compete for its space.
        auto settings = shortExport ("disk/full.mp4", 0.0, 2.0);
        settings.width = 320;
        settings.height = 180;
        settings.includeAudio = row.audio;

        const bool started = exporter.start (processor, canvas, settings);
        EXPECT_EQ (started, row.started) << exporter.getFailureReason();
        // Where start failed there is nothing to draw or finish, and its reason is checked as it
        // stands.
        if (started)
        {
            renderAll();
            EXPECT_EQ (exporter.finish (false), row.written) << exporter.getFailureReason();
        }
        EXPECT_TRUE (exporter.getFailureReason().contains (row.reason)) << exporter.getFailureReason();
        EXPECT_EQ (settings.outputFile.existsAsFile(), row.written);
        EXPECT_FALSE (exporter.getTempWavFile().exists());
        // No audio was asked for in the row that succeeds, so the file holds the video stream
        // alone.
        if (row.written)
            EXPECT_EQ (probeStreams (settings.outputFile).size(), 1);
    }
}
