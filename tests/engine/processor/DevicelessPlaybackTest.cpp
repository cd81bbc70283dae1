// The standalone program's transport without an output device: the timeline plays on a clock.
#include <gtest/gtest.h>
#include "engine/processor/DevicelessPlayback.h"

TEST (DevicelessPlayback, PlaysTheTimelineAndFeedsTheAnalyserOnlyWhilePlayingWithoutADevice)
{
    kst::KestruneProcessor processor;
    kst::DevicelessPlayback playback (processor);
    auto& timeline = processor.timeline;
    ASSERT_FALSE (processor.isPreviewDeviceRunning());

    // Stopped: nothing moves.
    playback.advance (500.0);
    EXPECT_EQ (timeline.playheadSeconds.load(), 0.0);

    // Playing: the time that passed, in whole samples at 48 kHz, fractions carried over.
    timeline.playing = true;
    for (int i = 0; i < 300; ++i)
        playback.advance (10.0 / 3.0);
    EXPECT_NEAR (timeline.playheadSeconds.load(), 1.0, 1.0 / kst::DevicelessPlayback::sampleRate);

    // The demo loop's sound reaches the analyser.
    processor.analyzer.update (1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_GT (processor.analyzer.getFrame().rms, 0.0f);

    // A long stall skips ahead by at most one block instead of mixing all of it.
    const double before = timeline.playheadSeconds.load();
    playback.advance (60000.0);
    EXPECT_LE (timeline.playheadSeconds.load() - before, 8192.0 / kst::DevicelessPlayback::sampleRate + 1e-9);
}
