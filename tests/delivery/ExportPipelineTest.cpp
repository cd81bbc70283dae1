// The exporter's background render: frames drawn on one thread while the ones before them go to
// the encoder on another. Cancelling at any moment leaves no file, no thread and no encoder; an
// encoder that dies or stops reading ends the export as failed in bounded time.
#include <gtest/gtest.h>

#include "FakePrograms.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"
#include "TestHelpers.h"
#include "delivery/VideoExporter.h"
#include "engine/platform/ChildProcessRunner.h"
#include "render/canvas/VisualizerCanvas.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using kst::VideoExporter;

namespace
{
    constexpr int frameW = 160, frameH = 90;
    constexpr int frameBytes = frameW * frameH * 4;

    /** The threads of this process. */
    int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    struct PipelineFixture : public ::testing::Test
    {
        kst::KestruneProcessor processor;
        kst::VisualizerCanvas canvas { processor };
        qvtest::ScratchFolder scratch;
        qvtest::FakeProgramFolder fakes;
        VideoExporter exporter;

        PipelineFixture() { processor.timeline.loadDemoTimeline(); }

        kst::VideoExportSettings settings (const juce::String& name, double seconds) const
        {
            kst::VideoExportSettings s;
            s.outputFile = scratch / name;
            s.width = frameW;
            s.height = frameH;
            s.fps = 30;
            s.startSeconds = 0.0;
            s.endSeconds = seconds;
            s.includeAudio = true;
            s.encoderPreset = kst::CpuUltraFast;
            return s;
        }

        /** A fake ffmpeg that records its process id, creates its output (the last argument)
            and then runs `body`. */
        void addEncoder (const juce::String& body)
        {
            fakes.addProgram ("ffmpeg", fakes.recordPidLine ("ffmpeg") + "\nfor a; do last=$a; done\n: > \"$last\"\n" + body);
        }

        bool encoderGone() { return ! qvtest::isProcessAlive (fakes.recordedPid ("ffmpeg")); }

        /** Whether the encoder's input pipe is full, so that the writer waits inside a frame:
            the pipe, opened anew through the encoder's end of it (and never written to), takes
            no more. */
        bool encoderInputIsFull() const
        {
            const auto end = "/proc/" + juce::String (fakes.recordedPid ("ffmpeg")) + "/fd/0";
            const int fd = ::open (end.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return false;

            pollfd p { fd, POLLOUT, 0 };
            const bool full = ::poll (&p, 1, 0) == 0;
            ::close (fd);
            return full;
        }
    };
}

TEST_F (PipelineFixture, CancelAtAnyMomentLeavesNoFileNoThreadAndNoEncoder)
{
    // Cancelled while frames flow, while the encoder has stopped reading (the writer is then in
    // the middle of a frame and the renderer waits for a free image), and before any frame.
    struct Row { const char* what; const char* encoder; int framesBeforeCancel; };
    const Row rows[] = {
        { "frames flowing", "cat > /dev/null", 5 },
        { "encoder stopped reading", "head -c " "57600" " > /dev/null; sleep 60", 1 },
        { "no frame yet", "sleep 60", 0 },
    };
    static_assert (frameBytes == 57600, "the row above reads exactly one frame");

    // The process layer makes every child on one thread of its own, which starts with its first
    // child and stays for the program's life: it runs before the threads are counted.
    ASSERT_TRUE (kst::ChildProcessRunner::run ({ "true" }, 10000).status.exitedWith (0));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        addEncoder (row.encoder);
        const int threadsBefore = countThreads();

        const auto s = settings ("cancelled.mp4", 30.0);
        ASSERT_TRUE (exporter.start (processor, canvas, s));
        const auto mixdown = exporter.getTempWavFile();
        ASSERT_TRUE (mixdown.existsAsFile());
        ASSERT_TRUE (exporter.startRenderingInBackground());
        EXPECT_FALSE (exporter.startRenderingInBackground()) << "one background render at a time";
        EXPECT_FALSE (exporter.renderNextFrame()) << "no frame on this thread meanwhile";

        ASSERT_TRUE (qvtest::waitUntil ([&] { return exporter.getCurrentFrame() >= row.framesBeforeCancel
                                                      && fakes.pidFile ("ffmpeg").existsAsFile(); }));
        if (row.framesBeforeCancel == 1)
            ASSERT_TRUE (qvtest::waitUntil ([&] { return encoderInputIsFull(); })) << "the writer never had to wait inside a frame";
        EXPECT_TRUE (exporter.isRenderingInBackground());

        const auto cancelAt = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (exporter.finish (true));
        // Far below the write time limit (30 s) and the encoder's own sleep.
        EXPECT_LT (juce::Time::getMillisecondCounter() - cancelAt, 10000u);

        EXPECT_FALSE (exporter.isRenderingInBackground());
        EXPECT_FALSE (exporter.isExporting());
        EXPECT_FALSE (s.outputFile.exists());
        EXPECT_FALSE (mixdown.exists());
        EXPECT_TRUE (qvtest::waitUntil ([&] { return encoderGone(); }));
        EXPECT_TRUE (qvtest::waitUntil ([&] { return countThreads() == threadsBefore; }))
            << countThreads() << " threads against " << threadsBefore;
        fakes.pidFile ("ffmpeg").deleteFile();
    }
}

TEST_F (PipelineFixture, AnEncoderThatDiesOrStallsEndsTheExportAsFailedInBoundedTime)
{
    // Dies after two frames: the writer's next write fails at once. The whole run is bounded
    // by the frames drawn meanwhile, never by the length of the export.
    addEncoder ("head -c " + juce::String (2 * frameBytes) + " > /dev/null\nexit 3");

    const auto s = settings ("dies.mp4", 60.0);
    ASSERT_TRUE (exporter.start (processor, canvas, s));
    ASSERT_TRUE (exporter.startRenderingInBackground());
    ASSERT_TRUE (qvtest::waitUntil ([&] { return ! exporter.isRenderingInBackground(); }));
    EXPECT_TRUE (exporter.hasFailed());
    // Frames the pipe took before the encoder's end was seen: two, and what its buffer holds.
    EXPECT_LE (exporter.getCurrentFrame(), 2 + VideoExporter::encoderPipeBytes / frameBytes + 1);

    EXPECT_FALSE (exporter.finish (false));
    EXPECT_TRUE (exporter.getFailureReason().contains ("the encoder stopped taking frames at frame"))
        << exporter.getFailureReason();
    EXPECT_TRUE (exporter.getFailureReason().contains ("exit code 3")) << exporter.getFailureReason();
    EXPECT_FALSE (s.outputFile.exists());
    EXPECT_FALSE (exporter.getTempWavFile().exists());
    EXPECT_TRUE (encoderGone());
}

TEST_F (PipelineFixture, EveryFrameReachesTheEncoderOnceInOrderAndTheEncoderFinishesOffTheCallersThread)
{
    // The fake encoder keeps the raw frames, then takes its time to "write the index", and
    // leaves a mark once it has.
    const auto raw = scratch / "frames.raw", indexed = scratch / "indexed";
    addEncoder ("cat > '" + raw.getFullPathName() + "'\nsleep 1\n: > '" + indexed.getFullPathName() + "'\nexit 0");

    const auto s = settings ("whole.mp4", 1.0);
    ASSERT_TRUE (exporter.start (processor, canvas, s));
    ASSERT_TRUE (exporter.renderNextFrame()); // a serial start, then the rest in the background
    ASSERT_TRUE (exporter.startRenderingInBackground());
    ASSERT_TRUE (qvtest::waitUntil ([&] { return ! exporter.isRenderingInBackground(); }));
    EXPECT_EQ (exporter.getCurrentFrame(), 30);
    EXPECT_TRUE (encoderGone()) << "the render ends once the encoder has ended";
    EXPECT_TRUE (indexed.existsAsFile()) << "the encoder's last second was waited for off the caller's thread";
    EXPECT_EQ (raw.getSize(), (juce::int64) 30 * frameBytes);

    // The frames in the pipe are those a serial export of the same range draws.
    juce::MemoryBlock pipelined;
    ASSERT_TRUE (raw.loadFileAsData (pipelined));

    // (The fake's empty output fails the file check; only the encoder's end matters here: it
    // had ended before finish was called, as the mark shows.)
    exporter.finish (false);
    EXPECT_FALSE (exporter.getFailureReason().contains ("the encoder ")) << exporter.getFailureReason();

    addEncoder ("cat > '" + raw.getFullPathName() + "'\nexit 0");
    ASSERT_TRUE (exporter.start (processor, canvas, settings ("serial.mp4", 1.0)));
    while (exporter.renderNextFrame())
    {
    }
    EXPECT_EQ (exporter.getCurrentFrame(), 30);
    exporter.finish (false);
    juce::MemoryBlock serial;
    ASSERT_TRUE (raw.loadFileAsData (serial));
    ASSERT_EQ (serial.getSize(), pipelined.getSize());
    for (size_t frame = 0; frame < 30; ++frame)
        EXPECT_EQ (std::memcmp (static_cast<const char*> (serial.getData()) + frame * frameBytes,
                                static_cast<const char*> (pipelined.getData()) + frame * frameBytes, frameBytes), 0)
            << "frame " << frame;
}
