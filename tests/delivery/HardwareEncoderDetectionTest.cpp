// The hardware-encoder detection runs in the background: nobody waits for it, an export started
// meanwhile takes the software encoder, and the result is used once it is in.
#include <gtest/gtest.h>

#include "FakePrograms.h"
#include "TestHelpers.h"
#include "delivery/HardwareEncoderDetection.h"
#include "delivery/VideoExporter.h"
#include "render/canvas/VisualizerCanvas.h"

#include <atomic>

using kst::HardwareEncoderDetection;
using kst::HardwareEncoderInfo;

namespace
{
/** A detector that reports NVENC, but only once the test lets it finish. */
struct HeldDetector
{
    juce::WaitableEvent release;
    std::atomic<int> runs { 0 };

    HardwareEncoderDetection::Detector get()
    {
        return [this]
        {
            ++runs;
            release.wait (30000);
            HardwareEncoderInfo info;
            info.hasNvenc = true;
            info.recommendedPreset = kst::GpuH264;
            info.recommendation = "NVENC found";
            return info;
        };
    }
};

bool pumpUntil (const std::function<bool()>& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (! condition() && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}
} // namespace

TEST (HardwareEncoderDetection, RunsOnceInTheBackgroundAndAnExportMeanwhileUsesTheSoftwareEncoder)
{
    HeldDetector detector;
    HardwareEncoderDetection detection (detector.get());

    // Asking for the result starts the probes and comes back at once with the stand-in.
    const auto pending = detection.getResult();
    EXPECT_FALSE (detection.isFinished());
    EXPECT_EQ (pending.recommendation, HardwareEncoderDetection::detectingText);
    EXPECT_EQ (pending.recommendedPreset, kst::CpuUltraFast);
    EXPECT_FALSE (pending.hasNvenc || pending.hasAmf || pending.hasQsv);
    EXPECT_FALSE (detection.waitUntilFinished (50));

    qvtest::FakeProgramFolder fakes;
    fakes.addProgram ("ffmpeg", "for a; do last=$a; done\n: > \"$last\"\ncat > /dev/null\nexit 0");
    qvtest::ScratchFolder scratch;
    kst::KestruneProcessor processor;
    kst::VisualizerCanvas canvas (processor);
    kst::VideoExporter exporter;
    exporter.setEncoderDetection (detection);

    kst::VideoExportSettings settings;
    settings.outputFile = scratch / "meanwhile.mp4";
    settings.width = 64;
    settings.height = 36;
    settings.fps = 10;
    settings.endSeconds = 0.3;
    settings.includeAudio = false;
    settings.encoderPreset = kst::Auto;
    ASSERT_TRUE (exporter.start (processor, canvas, settings));
    EXPECT_EQ (exporter.getEncoderDescription(), "Ultra-Fast CPU H.264 (superfast / CRF 18)");
    exporter.finish (true);

    int calledBack = 0;
    detection.callWhenFinished ([&calledBack] { ++calledBack; });
    detection.start();
    detector.release.signal();
    ASSERT_TRUE (detection.waitUntilFinished (10000));
    EXPECT_TRUE (pumpUntil ([&] { return calledBack == 1; }));

    const auto found = detection.getResult();
    EXPECT_TRUE (found.hasNvenc);
    EXPECT_EQ (found.recommendation, "NVENC found");
    EXPECT_EQ (detector.runs.load(), 1);

    // Once the result is in, the automatic choice follows it.
    ASSERT_TRUE (exporter.start (processor, canvas, settings));
    EXPECT_EQ (exporter.getEncoderDescription(), "NVIDIA NVENC GPU H.264 (CQ 18)");
    exporter.finish (true);

    // A callback asked for after the end still comes, on the message thread.
    detection.callWhenFinished ([&calledBack]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++calledBack;
    });
    EXPECT_TRUE (pumpUntil ([&] { return calledBack == 2; }));
    EXPECT_EQ (detector.runs.load(), 1);
}
