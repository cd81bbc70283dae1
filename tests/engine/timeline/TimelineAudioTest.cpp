// The timeline's sound: clip coverage, fades, interpolation, channel mapping, mutes, the
// transport and the mixdown file.
#include <gtest/gtest.h>
#include "engine/platform/ChildProcessRunner.h"
#include "engine/timeline/TimelineModel.h"
#include "FakePrograms.h"
#include "WaitUntil.h"
#include "TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
#endif

using kst::AudioClip;
using kst::TimelineModel;

namespace
{
    // Drives TimelineModel's audio with synthetic clips whose samples are known, so that coverage,
    // gain, resampling and channel routing can be compared with numbers worked out by hand. A clip
    // from constantClip, sometimes with its buffer replaced by makeSource, goes into a model, and
    // mix reads a block at a chosen time through mixAudioInto. The transport tests call
    // advancePlayback instead, which mixes at the playhead and moves it, and the mixdown tests
    // read back what renderAudioMixdown wrote. Source and mix share this rate unless a test
    // changes it, so clip samples normally need no resampling.
    constexpr double rate = 48000.0;

    /** A source whose sample i of channel ch is value (ch, i). */
    template <typename Fn>
    kst::SharedAudioBuffer makeSource (int channels, int length, Fn&& value)
    {
        // A juce::AudioBuffer made with a size has undefined contents, so the loops have to write
        // each sample of each channel.
        auto b = std::make_shared<juce::AudioBuffer<float>> (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b->setSample (ch, i, value (ch, i));
        return b;
    }

    /** A clip of constant samples (left, right) with no fades, on track 0. */
    AudioClip constantClip (double start, double duration, float left = 0.5f, float right = 0.5f,
                            double sourceSeconds = 20.0)
    {
        AudioClip clip;
        clip.timelineStart = start;
        clip.duration = duration;
        clip.fadeIn = 0.0;
        clip.fadeOut = 0.0;
        clip.sampleRate = rate;
        // The default 20 s is longer than the clips that rely on it, so silence in their results
        // comes from the clip's bounds and not from a source that ran out.
        clip.buffer = std::make_shared<juce::AudioBuffer<float>> (2, (int) (sourceSeconds * rate));
        juce::FloatVectorOperations::fill (clip.buffer->getWritePointer (0), left, clip.buffer->getNumSamples());
        juce::FloatVectorOperations::fill (clip.buffer->getWritePointer (1), right, clip.buffer->getNumSamples());
        return clip;
    }

    /** A model with the four default tracks and no clips. */
    struct EmptyTimeline
    {
        // A plain TimelineModel starts with demo audio, which would add to the levels being
        // measured.
        EmptyTimeline() { model.resetToDefault(); }
        TimelineModel model;
    };

    juce::AudioBuffer<float> mix (const TimelineModel& model, int channels, int samples, double start)
    {
        // Goes in with undefined contents. Tests that expect exact silence therefore also depend
        // on mixAudioInto overwriting the whole block, not just adding to it.
        juce::AudioBuffer<float> b (channels, samples);
        model.mixAudioInto (b, start, rate);
        return b;
    }

    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // release() hands the stream to the reader, which then owns it; the true makes JUCE delete
        // the stream if it cannot be opened as a WAV, in which case the result is null.
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }
}

//==============================================================================
TEST (TimelineAudio, ClipCoverageIsExactToTheSample)
{
    // Start 0.005 s at 48 kHz is sample 240; a clip of 0.005 s ends before sample 480.
    struct Row { double clipStart, duration, blockStart; int firstOn, firstOffAfter; };
    // firstOn is included and firstOffAfter is not. In the third row 0.005 s of the clip remain at
    // 0.995 s, which is 240 samples, so 0 to 239 sound. The pair 512, 512 is an empty range: the
    // whole block is silent.
    const Row table[] = {
        { 0.005, 10.0, 0.0, 240, 512 },
        { 0.005, 0.005, 0.0, 240, 480 },
        { 0.0, 1.0, 0.995, 0, 240 },           // the block crosses the clip's end
        { 0.0, 1.0, 1.0, 512, 512 },           // the block starts at the end: nothing
        { 512.0 / rate, 1.0, 0.0, 512, 512 },  // the block ends at the clip's start: nothing
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (testing::Message() << "clip " << row.clipStart << "+" << row.duration << " block " << row.blockStart);
        EmptyTimeline t;
        t.model.audioClips.push_back (constantClip (row.clipStart, row.duration));
        const auto out = mix (t.model, 2, 512, row.blockStart);

        for (int i = 0; i < 512; ++i)
        {
            const float expected = (i >= row.firstOn && i < row.firstOffAfter) ? 0.5f : 0.0f;
            // Exact comparison works because 0.5 and 0 have exact float values and no fade scales
            // them. ASSERT ends the test at the first wrong sample instead of reporting hundreds.
            ASSERT_EQ (out.getSample (0, i), expected) << "sample " << i;
            ASSERT_EQ (out.getSample (1, i), expected) << "sample " << i;
        }
    }
}

TEST (TimelineAudio, FadesScaleLinearlyAndTinyFadesAreOff)
{
    // The clip runs from 1 s; one sample is mixed at `at` seconds into the clip.
    struct Row { const char* what; double duration, fadeIn, fadeOut, at; float gain; };
    // A fade-in gives time since the start over its length, 0.25 / 0.5 = 0.5; a fade-out gives
    // time left over its length, (10 - 9.75) / 0.5 = 0.5. Where both cover a sample they multiply:
    // 0.5 * 0.5 = 0.25. The 0.001 s fade is read at time 0, where an active fade would give 0
    // instead of 1.
    const Row table[] = {
        { "half way into a 0.5 s fade-in", 10.0, 0.5, 0.0, 0.25, 0.5f },
        { "a 0.001 s fade-in is off", 10.0, 0.001, 0.0, 0.0, 1.0f },
        { "0.25 s before the end of a 0.5 s fade-out", 10.0, 0.0, 0.5, 9.75, 0.5f },
        { "both fades on one sample", 0.4, 0.4, 0.4, 0.2, 0.25f },
        { "after the fade-in", 10.0, 0.5, 0.5, 3.0, 1.0f },
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        auto clip = constantClip (1.0, row.duration, 1.0f, 1.0f);
        clip.fadeIn = row.fadeIn;
        clip.fadeOut = row.fadeOut;
        // A gain other than 1 shows that it multiplies with the fades: the row with both fades
        // ends at 0.8 * 0.25 = 0.2.
        clip.gainLinear = 0.8f;
        t.model.audioClips.push_back (clip);

        const auto out = mix (t.model, 2, 1, 1.0 + row.at);
        EXPECT_NEAR (out.getSample (0, 0), 0.8f * row.gain, 1e-6f) << row.what;
    }
}

TEST (TimelineAudio, OutputChannelsTakeTheClipChannelsAndRepeatTheLast)
{
    struct Row { int sourceChannels, outputChannels; std::vector<float> expected; };
    const Row table[] = {
        { 2, 1, { 0.25f } },
        { 2, 2, { 0.25f, 0.75f } },
        { 2, 4, { 0.25f, 0.75f, 0.75f, 0.75f } },
        { 1, 2, { 0.25f, 0.25f } },       // a mono source plays the same on both outputs
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        auto clip = constantClip (0.0, 10.0);
        // This source lasts one second although the clip lasts ten, so the block mixed below has
        // to start early enough; 0.5 s is well inside.
        clip.buffer = makeSource (row.sourceChannels, 48000, [] (int ch, int) { return ch == 0 ? 0.25f : 0.75f; });
        t.model.audioClips.push_back (clip);

        const auto out = mix (t.model, row.outputChannels, 64, 0.5);
        for (int ch = 0; ch < row.outputChannels; ++ch)
            EXPECT_EQ (out.getSample (ch, 63), row.expected[(size_t) ch])
                << row.sourceChannels << " -> " << row.outputChannels << ", output " << ch;
    }
}

TEST (TimelineAudio, MutedTracksAreSilentAndUnknownTracksPlay)
{
    struct Row { int track; bool muteIt; float expected; };
    const Row table[] = {
        { 0, false, 0.5f },
        { 0, true, 0.0f },
        { 9, false, 0.5f },    // track 9 of a 4-track timeline counts as unmuted
        { -2, false, 0.5f },
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        auto clip = constantClip (0.0, 10.0);
        clip.track = row.track;
        t.model.audioClips.push_back (clip);
        // This clip sounds in all rows, so muting track 0 must leave 0.25 rather than silence, and
        // the unmuted rows must give the sum, 0.75.
        t.model.audioClips.push_back (constantClip (0.0, 10.0, 0.25f, 0.25f));
        t.model.audioClips.back().track = 1;
        // Only the row for track 0 may set muteIt, since 9 and -2 are no valid index into the
        // tracks.
        if (row.muteIt)
            t.model.tracks[(size_t) row.track].muted = true;

        EXPECT_EQ (mix (t.model, 2, 16, 1.0).getSample (1, 15), row.expected + 0.25f) << "track " << row.track;
    }
}

TEST (TimelineAudio, CatmullRomReadsBetweenSamples)
{
    EmptyTimeline t;

    // A linear ramp read at 44.1 kHz into 48 kHz stays a straight line away from the ends.
    auto ramp = constantClip (0.0, 10.0);
    // Output sample i now reads source position i * 44100 / 48000: sample 480 reads position 441
    // and expects 0.441.
    ramp.sampleRate = 44100.0;
    ramp.buffer = makeSource (2, 1000, [] (int, int i) { return 0.001f * (float) i; });
    t.model.audioClips.push_back (ramp);

    const auto out = mix (t.model, 2, 1100, 0.0);
    // The cubic needs neighbours on both sides, so the ends of the ramp are left out. Sample 1079
    // reads about position 991 of 1000, while sample 1099, checked below, would read about 1010
    // and is past the source.
    for (int i = 4; i < 1080; ++i)
        ASSERT_NEAR (out.getSample (0, i), 0.001 * i * 44100.0 / 48000.0, 2e-6) << "sample " << i;

    // Past the decoded length (the clip is longer than its source) it is silent.
    EXPECT_EQ (out.getSample (0, 1099), 0.0f);

    // An impulse read at half-sample steps pins the cubic itself.
    auto impulse = constantClip (0.0, 10.0);
    // Half the mix rate makes each output sample advance half a source sample, so even outputs hit
    // source samples and odd ones fall midway, where the four weights are -1/16, 9/16, 9/16 and
    // -1/16. Output 3 is position 1.5 with the impulse as its third neighbour, 0.5625; output 1 is
    // position 0.5 with it as the fourth, -0.0625.
    impulse.sampleRate = rate / 2.0;
    impulse.buffer = makeSource (2, 6, [] (int, int i) { return i == 2 ? 1.0f : 0.0f; });
    // Replaces the list, because the ramp would otherwise be summed into the curve.
    t.model.audioClips = { impulse };

    const float expected[] = { 0.0f, -0.0625f, 0.0f, 0.5625f, 1.0f, 0.5625f, 0.0f, -0.0625f, 0.0f };
    const auto curve = mix (t.model, 1, 9, 0.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (curve.getSample (0, i), expected[i]) << "position " << 0.5 * i;
}

TEST (TimelineAudio, DamagedClipTimesNeitherOverflowNorCrash)
{
    struct Row { const char* what; double start, duration, offset; float expectedAtOne; };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The source is 2 s long, so a usable clip still sounds at 1 s. The clip starting at -1.0e300
    // covers that time too, but its source position lies far beyond the two seconds. Such
    // positions fit no integer sample index, and converting them unchecked is undefined in C++.
    const Row table[] = {
        { "huge duration", 0.0, 1.0e300, 0.0, 0.5f },
        { "infinite duration", 0.0, inf, 0.0, 0.5f },
        { "NaN duration", 0.0, nan, 0.0, 0.0f },
        { "hugely negative start", -1.0e300, 1.0e301, 0.0, 0.0f },  // far past the source
        { "huge source offset", 0.0, 10.0, 1.0e300, 0.0f },
        { "NaN start", nan, 10.0, 0.0, 0.0f },
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        auto clip = constantClip (row.start, row.duration, 0.5f, 0.5f, 2.0);
        clip.sourceOffset = row.offset;
        t.model.audioClips.push_back (clip);

        EXPECT_EQ (mix (t.model, 2, 512, 1.0).getSample (0, 100), row.expectedAtOne) << row.what;
        EXPECT_EQ (mix (t.model, 2, 512, 1.0e12).getSample (0, 100), 0.0f) << row.what;
        // Only a finite value is asked for here, since one row's clip starts at exactly this time
        // and may sound.
        EXPECT_TRUE (std::isfinite (mix (t.model, 2, 512, -1.0e300).getSample (0, 100))) << row.what;

        t.model.playing = true;
        juce::AudioBuffer<float> block (2, 512);
        t.model.advancePlayback (block, rate);
        // A NaN in the playhead would never go away: adding further block lengths to it gives NaN
        // again.
        EXPECT_TRUE (std::isfinite (t.model.playheadSeconds.load())) << row.what;
    }
}

//==============================================================================
TEST (TimelineAudio, TransportStopsOrWrapsAtTheEnd)
{
    struct Row { const char* what; bool looping; double playhead; int samples; double expectedPlayhead; bool stillPlaying; };
    // The empty timeline ends at 16 s, and reaching that point exactly already counts as the end.
    // Looping keeps the overshoot: 960 samples are 0.02 s, so 15.99 becomes 16.01 and wraps to
    // 0.01, not to 0.
    const Row table[] = {
        { "the block reaching 16 s stops", false, 16.0 - 512.0 / rate, 512, 16.0, false },
        { "a block past the end stops at the end", false, 15.999, 512, 16.0, false },
        { "looping wraps", true, 15.99, 960, 0.01, true },
        { "an ordinary block advances", false, 2.0, 480, 2.01, true },
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        t.model.looping = row.looping;
        t.model.playheadSeconds = row.playhead;
        t.model.playing = true;

        juce::AudioBuffer<float> block (2, row.samples);
        t.model.advancePlayback (block, rate);

        EXPECT_NEAR (t.model.playheadSeconds.load(), row.expectedPlayhead, 1e-9) << row.what;
        EXPECT_EQ (t.model.playing.load(), row.stillPlaying) << row.what;
    }
}

TEST (TimelineAudio, StoppedTransportOrNoRateLeavesTheBufferUntouched)
{
    // One condition fails per pass: first the transport is stopped with a valid rate, then it
    // plays with a rate of 0.
    for (const bool playing : { false, true })
    {
        TimelineModel model; // the demo timeline has audio from 0 s
        model.playing = playing;
        juce::AudioBuffer<float> block (2, 256);
        // A non-zero marker tells an untouched buffer from a cleared one as well as from one that
        // was mixed into.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.3f, 256);

        model.advancePlayback (block, playing ? 0.0 : rate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (ch, i), 0.3f);
        EXPECT_EQ (model.playheadSeconds.load(), 0.0);
    }
}

TEST (TimelineAudio, PlaybackMixesAtThePlayheadAndASeekDuringTheBlockWins)
{
    TimelineModel model;
    model.playheadSeconds = 3.0;
    model.playing = true;

    juce::AudioBuffer<float> block (2, 512);
    model.advancePlayback (block, rate);
    const auto expected = mix (model, 2, 512, 3.0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (1, i), expected.getSample (1, i));
    EXPECT_DOUBLE_EQ (model.playheadSeconds.load(), 3.0 + 512.0 / rate);

    // The audio thread reads the playhead, then waits for the lock the message thread holds;
    // the user seeks meanwhile, once the thread sleeps (on the lock, as a rule). The seek must
    // survive the block. An attempt is conclusive only when the audio thread had read the
    // playhead before the seek (it may have slept for something else first).
    const auto sleepsOrEnded = [] (int threadId)
    {
        const juce::File stat ("/proc/self/task/" + juce::String (threadId) + "/stat");
        // The state letter follows the command name, which stands in brackets and may contain
        // brackets itself, hence the last one. S means sleeping, and a missing file means the
        // thread has ended. Without the test for an id above 0, a thread that has not yet stored
        // its id would look ended, as there is no task 0.
        return threadId > 0 && (! stat.exists() || stat.loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().startsWith ("S"));
    };
    bool conclusive = false;
    for (int attempt = 0; attempt < 20 && ! conclusive; ++attempt)
    {
        model.playheadSeconds = 3.0;
        std::atomic<int> audioThreadId { 0 };
        // Declared outside the locked scope so that the join can follow the release; joining with
        // the lock held would leave both threads waiting for each other.
        std::thread audio;
        {
            const juce::ScopedLock held (model.lock);
            audio = std::thread ([&model, &audioThreadId] {
                juce::AudioBuffer<float> b (2, 512);
                // Stored before advancePlayback, because the waiting thread needs the id while
                // this one is blocked inside that call.
                audioThreadId = (int) ::gettid();
                model.advancePlayback (b, rate);
            });
            EXPECT_TRUE (qvtest::waitUntil ([&] { return sleepsOrEnded (audioThreadId.load()); })) << "the audio thread never slept";
            model.playheadSeconds = 7.0;
        }
        audio.join();

        const double after = model.playheadSeconds.load();
        // Three results are possible. 7.0 means the block started from 3.0 and left the seek
        // alone; about 7.0107 means the playhead was read after the seek, which proves nothing and
        // leads to another attempt; about 3.0107 means the old position was written over the seek.
        ASSERT_NE (after, 3.0 + 512.0 / rate) << "the block overwrote the seek";
        conclusive = (after == 7.0);
    }
    EXPECT_TRUE (conclusive);
}

//==============================================================================
TEST (TimelineAudio, MixdownIsTwentyFourBitStereoWithASoftClip)
{
    qvtest::ScratchFolder folder;
    const auto file = folder / "mix.wav";
    EmptyTimeline t;

    // An empty range, a zero rate and a NaN end must be refused before anything is created, which
    // is why these run while the file does not exist yet.
    EXPECT_FALSE (t.model.renderAudioMixdown (file, 5.0, 5.0, rate));
    EXPECT_FALSE (t.model.renderAudioMixdown (file, 0.0, 1.0, 0.0));
    EXPECT_FALSE (t.model.renderAudioMixdown (file, 0.0, std::numeric_limits<double>::quiet_NaN(), rate));
    EXPECT_FALSE (file.exists());

    // Left 2.0 bends to 1.0 (0.99 + 0.01 tanh 101); right 0.995 to 0.99 + 0.01 tanh 0.5.
    t.model.audioClips.push_back (constantClip (0.0, 0.5, 2.0f, 0.995f));
    // From 0.5 s a sine crossing the 4096-sample blocks, checked against one whole mix.
    auto sine = constantClip (0.5, 0.5);
    sine.fadeIn = sine.fadeOut = 0.08;
    // The peak of 0.6 stays below 0.99, where the soft clip starts, so the file can be compared
    // with a plain mix. Adding ch shifts the phase between the channels, so swapped channels would
    // show.
    sine.buffer = makeSource (2, 48000, [] (int ch, int i) { return 0.6f * (float) std::sin (0.01 * i + ch); });
    t.model.audioClips.push_back (sine);

    ASSERT_TRUE (t.model.renderAudioMixdown (file, 0.0, 1.0, rate));

    auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);

    juce::AudioBuffer<float> written (2, 48000);
    reader->read (&written, 0, 48000, 0, true, true);
    // One step of a 24-bit sample, 1 / 2^23; the checks allow two steps for rounding.
    constexpr float lsb = 1.0f / 8388608.0f;
    EXPECT_NEAR (written.getSample (0, 1000), 1.0f, 2.0f * lsb);
    // The bend above 0.99 is 0.99 + 0.01 * tanh ((x - 0.99) / 0.01); for 0.995 the argument is 0.5
    // and the result about 0.9946.
    EXPECT_NEAR (written.getSample (1, 1000), 0.99f + 0.01f * std::tanh (0.5f), 2.0f * lsb);

    // Block seams fall inside both fades: the fade-in covers samples 24000 to 27840 with a seam at
    // 6 * 4096 = 24576, so a fade restarted per block would differ from this mix.
    const auto whole = mix (t.model, 2, 48000, 0.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 24001; i < 48000; ++i) // 24000 is the first clip's end, where block times may round
            ASSERT_NEAR (written.getSample (ch, i), whole.getSample (ch, i), 2.0f * lsb) << ch << ", " << i;

    // A second render replaces the file.
    ASSERT_TRUE (t.model.renderAudioMixdown (file, 0.0, 0.25, rate));
    // 0.25 s is 12000 samples; a file that was appended to or not cut short would be longer.
    EXPECT_EQ (openWav (file)->lengthInSamples, 12000);
}

TEST (TimelineAudio, FfprobeReadsTheMixdownFormatAndLength)
{
    qvtest::ScratchFolder folder;
    const auto file = folder / "mixdown.wav";
    TimelineModel model;
    ASSERT_TRUE (model.renderAudioMixdown (file, 0.0, 1.5, rate));

    const auto result = kst::ChildProcessRunner::run (
        { "ffprobe", "-v", "error", "-select_streams", "a:0", "-count_packets",
          "-show_entries", "stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts",
          "-of", "default=noprint_wrappers=1", file.getFullPathName() },
        30000);
    ASSERT_TRUE (result.status.exitedWith (0)) << result.errorText;

    const auto text = result.output.toString();
    EXPECT_TRUE (text.contains ("codec_name=pcm_s24le")) << text;
    EXPECT_TRUE (text.contains ("sample_rate=48000")) << text;
    EXPECT_TRUE (text.contains ("channels=2")) << text;
    EXPECT_TRUE (text.contains ("bits_per_sample=24")) << text;
    // The time base of a WAV stream is one sample, so 1.5 s at 48000 Hz is 72000.
    EXPECT_TRUE (text.contains ("duration_ts=72000")) << text;
}

TEST (TimelineAudio, MixdownThatCannotBeWrittenFullyFailsAndLeavesNoFile)
{
#if JUCE_LINUX || JUCE_MAC
    qvtest::ScratchFolder folder;
    const auto file = folder / "full.wav";
    TimelineModel model;

    // A file-size limit stands in for a full disk: writes past 64 KiB fail.
    rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
    // returns an error that the render can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered, because an unprivileged process cannot raise its hard limit
    // again. Two seconds of 24-bit stereo take 2 * 48000 * 6 = 576000 bytes, far past this limit.
    limited.rlim_cur = 65536;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const bool ok = model.renderAudioMixdown (file, 0.0, 2.0, rate);

    // The limit applies to the whole process, so it is lifted before the checks and later tests.
    // It goes before the handler does, so that no write can meet the limit with the default action
    // back in place.
    setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (ok);
    EXPECT_FALSE (file.exists());

    // With room again the same render succeeds.
    EXPECT_TRUE (model.renderAudioMixdown (file, 0.0, 2.0, rate));
#else
    GTEST_SKIP() << "needs a file-size limit";
#endif
}

TEST (TimelineAudio, RenderRateIsTheFirstClipAbove8000Hz)
{
    struct Row { std::vector<double> rates; double expected; };
    // The comparison is strict, as 8000 itself does not qualify. With no qualifying clip the
    // argument passed in, 48000, comes back, and in the last row the first clip wins over the
    // later 44100.
    const Row table[] = {
        { { 8000.0, 44100.0 }, 44100.0 },
        { {}, 48000.0 },
        { { 8000.0 }, 48000.0 },
        { { 96000.0, 44100.0 }, 96000.0 },
    };

    for (const auto& row : table)
    {
        EmptyTimeline t;
        for (double r : row.rates)
        {
            // A source of 0.01 s is enough, because the rate comes from the clip's sampleRate
            // field, set on the next line, and not from its samples.
            t.model.audioClips.push_back (constantClip (0.0, 1.0, 0.1f, 0.1f, 0.01));
            t.model.audioClips.back().sampleRate = r;
        }
        EXPECT_EQ (t.model.getAudioSampleRate (48000.0), row.expected) << row.rates.size() << " clips";
    }
}
