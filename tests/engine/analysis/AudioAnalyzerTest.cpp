/*
 * Feeds synthetic stereo signals to the audio analyser and compares the frames it returns with
 * values worked out from the signal. Pushed audio waits in a FIFO until the next pass takes it
 * over and analyses the newest 2048-frame window, so passes without new audio see the same window
 * again and just bring the smoothed figures closer to their targets. Smoothing, onset and history
 * state lives in the analyser, which is why the table-driven tests build a new one for each row.
 * Later tests cover heap use, resets, competing producer threads and the Fourier transform
 * underneath.
 */
#include <gtest/gtest.h>

#include "engine/analysis/AudioAnalyzer.h"
#include "engine/analysis/RealSpectrumTransform.h"
#include "AllocationCounter.h"

#include <atomic>
#include <complex>
#include <dlfcn.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using kst::AudioAnalysisFrame;
using kst::AudioAnalyzer;

// With a 2048-point window this rate gives bins 48000 / 2048 = 23.4375 Hz wide, which the bin
// numbers in the tests rely on.
constexpr double testRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

// The nine arguments of one analysis pass; defaults are the neutral parameter values.
struct Pass
{
    float reactivity = 1.0f;
    float smoothing = 0.75f;
    float beatSensitivity = 1.0f;
    float gains[5] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float latencyMs = 0.0f;
};

// The reference leads to a frame the analyser holds, so it must not outlive the analyser. Tests
// that compare two passes take the result by value, because a later pass may rewrite what the
// reference shows.
const AudioAnalysisFrame& runPass (AudioAnalyzer& analyzer, const Pass& p = {})
{
    return *analyzer.update (p.reactivity, p.smoothing, p.beatSensitivity, p.gains[0], p.gains[1],
                             p.gains[2], p.gains[3], p.gains[4], p.latencyMs);
}

using StereoSignal = std::function<std::pair<float, float> (int)>;

// The signal is called once per frame with the frame index, counting from 0, and returns the left
// and right sample together. Channel 0 is left and channel 1 is right.
juce::AudioBuffer<float> makeBuffer (int numFrames, const StereoSignal& signal)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        const auto [l, r] = signal (i);
        buffer.setSample (0, i, l);
        buffer.setSample (1, i, r);
    }
    return buffer;
}

// A sine centred on FFT bin k at 48 kHz.
float binSine (int bin, int i, float amplitude)
{
    // An integer bin gives a whole number of cycles in fftSize frames, so no energy leaks beyond
    // the window's own neighbours. The product starts with a double, which keeps the integers bin
    // * i / fftSize from being divided as integers.
    return amplitude * (float) std::sin (twoPi * bin * i / AudioAnalyzer::fftSize);
}

void pushSilence (AudioAnalyzer& analyzer, int numFrames)
{
    analyzer.pushAudio (makeBuffer (numFrames, [] (int) { return std::pair (0.0f, 0.0f); }), 1.0f);
}

std::unique_ptr<AudioAnalyzer> makeAnalyzer()
{
    auto analyzer = std::make_unique<AudioAnalyzer>();
    analyzer->prepare (testRate);
    return analyzer;
}

float bandValue (const AudioAnalysisFrame& frame, int band)
{
    // The order matches the gain indices in Pass, so band 1 is bass in both. The index is not
    // checked and has to be 0 to 4.
    const float values[] = { frame.sub, frame.bass, frame.lowMid, frame.highMid, frame.air };
    return values[band];
}
} // namespace

//==============================================================================
// A sine on a bin centre puts magnitude A on its bin and A/2 on each neighbour (Hann window);
// every band must hold exactly the bins of its frequency range at 48 kHz.
TEST (AudioAnalyzer, BandsHoldTheirBinsAt48kHz)
{
    struct BinRange { int first, end; };
    // Ranges are half open and meet without gaps: bin 2 is still sub, bin 3 already bass. Bin 0
    // belongs to no band. The last edge is near 20 kHz, as bin 853 lies at 19992 Hz and bin 854 at
    // 20016 Hz.
    const BinRange bandBins[] = { { 1, 3 }, { 3, 11 }, { 11, 86 }, { 86, 256 }, { 256, 854 } };
    const float weights[] = { 18.0f, 22.0f, 38.0f, 65.0f, 110.0f };
    constexpr float amplitude = 0.05f;

    // The bins sit on both sides of every band edge, where a range that is off by one would move
    // energy into the wrong band. Bin 854 is outside all bands, yet its lower neighbour 853 still
    // gives air a small value.
    for (int bin : { 1, 2, 3, 10, 11, 85, 86, 255, 256, 853, 854 })
    {
        SCOPED_TRACE ("sine on bin " + std::to_string (bin));
        auto analyzer = makeAnalyzer();
        analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [bin] (int i) {
            const auto s = binSine (bin, i, amplitude);
            return std::pair (s, s);
        }), 1.0f);

        Pass pass;
        pass.smoothing = 0.0f; // used as 0.05: converges within a few passes
        const AudioAnalysisFrame* frame = nullptr;
        // No audio is pushed between the passes, so all 40 analyse the same window and the bands
        // settle on their unsmoothed values.
        for (int n = 0; n < 40; ++n)
            frame = &runPass (*analyzer, pass);

        for (int band = 0; band < 5; ++band)
        {
            // Sums the part of the three-bin peak that falls inside this band. For bin 2, sub
            // holds 0.025 + 0.05 = 0.075 over 2 bins, which becomes (0.0375 * 18)^0.75, about
            // 0.745, while bass gets bin 3 alone: (0.025 / 8 * 22)^0.75, about 0.134.
            float sum = 0.0f;
            for (int k = bin - 1; k <= bin + 1; ++k)
                if (k >= bandBins[band].first && k < bandBins[band].end)
                    sum += k == bin ? amplitude : amplitude * 0.5f;

            const auto n = (float) (bandBins[band].end - bandBins[band].first);
            const auto expected = std::pow (sum / n * weights[band], 0.75f);
            // The fixed 0.004 is needed for bands with an expected value of 0, where a purely
            // relative tolerance would leave no room for rounding.
            EXPECT_NEAR (bandValue (*frame, band), expected, 0.03f * expected + 0.004f)
                << "band " << band;
        }
    }
}

TEST (AudioAnalyzer, BandGainsAndClampToTwo)
{
    auto analyzer = makeAnalyzer();
    // Bin 5 lies in bass and bin 400 in air, so both bands have energy of their own. The zero
    // expected for air below therefore comes from its gain and not from an empty band.
    analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [] (int i) {
        const auto s = binSine (5, i, 0.01f) + binSine (400, i, 0.01f);
        return std::pair (s, s);
    }), 1.0f);

    Pass pass;
    pass.smoothing = 0.05f;
    // At gain 1 bass would be about (0.02 / 8 * 22)^0.75 = 0.114, so a gain of 100 passes 2 by a
    // wide margin and the result shows the clamp.
    pass.gains[1] = 100.0f;  // bass far beyond full scale
    pass.gains[4] = 0.0f;    // air silenced
    const AudioAnalysisFrame* frame = nullptr;
    for (int n = 0; n < 40; ++n)
        frame = &runPass (*analyzer, pass);

    EXPECT_NEAR (frame->bass, 2.0f, 1.0e-4f);
    EXPECT_EQ (frame->air, 0.0f);
}

//==============================================================================
// From a zero state: rms = r (1 - t) after one pass; a band rises by the attack coefficient
// 0.45 t on a second identical pass and falls by t on a silent pass.
TEST (AudioAnalyzer, SmoothingIsClampedAndAttackIsFasterThanRelease)
{
    struct Row { float smoothing, t; };
    // The column t is the smoothing really used: the request limited to 0.05 to 0.97. Zero and
    // negative requests therefore behave alike, and 0.99 cannot freeze the figures.
    const Row rows[] = { { 0.99f, 0.97f }, { 0.0f, 0.05f }, { 0.5f, 0.5f }, { -1.0f, 0.05f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("smoothing " + std::to_string (row.smoothing));
        auto analyzer = makeAnalyzer();
        auto sine = makeBuffer (AudioAnalyzer::fftSize, [] (int i) {
            const auto s = binSine (2, i, 0.03f);
            return std::pair (s, s);
        });
        // The level is measured from the generated samples and not taken from the sine formula, so
        // float rounding in the signal does not eat into the tight tolerance on rms.
        double sumSquares = 0.0;
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sumSquares += (double) sine.getSample (0, i) * sine.getSample (0, i);
        const auto windowRms = (float) std::sqrt (sumSquares / AudioAnalyzer::fftSize);

        Pass pass;
        pass.smoothing = row.smoothing;
        analyzer->pushAudio (sine, 1.0f);
        const auto first = runPass (*analyzer, pass);
        EXPECT_NEAR (first.rms, windowRms * (1.0f - row.t), 1.0e-5f);

        const auto second = runPass (*analyzer, pass);
        ASSERT_GT (first.sub, 0.0f);
        // With attack coefficient a = 0.45 t and target x, the first pass gives x (1 - a) and the
        // second adds a times that, so the ratio is 1 + a whatever x is. For t = 0.5 it is 1.225.
        EXPECT_NEAR (second.sub / first.sub, 1.0f + 0.45f * row.t, 1.0e-4f);

        // A full window of silence pushes out every sine frame, so the target becomes 0 and the
        // band keeps just the fraction t of its last value.
        pushSilence (*analyzer, AudioAnalyzer::fftSize);
        const auto third = runPass (*analyzer, pass);
        EXPECT_NEAR (third.sub / second.sub, row.t, 1.0e-4f);
    }
}

//==============================================================================
// An impulse followed by d silent frames is the newest frame of the window exactly when the
// latency delays the window by d frames.
TEST (AudioAnalyzer, LatencyDelaysTheWindowAndIsReportedUnclamped)
{
    struct Row { float latencyMs; int delay; };
    // The delay is latency times 48 frames per millisecond, rounded to the nearest frame: 10.01 ms
    // is 480.48 and gives 480, 10.02 ms is 480.96 and gives 481. Negative values count as 0. Very
    // large ones stop at the limit, and even then the 1 + 30719 frames pushed fit in the FIFO.
    const Row rows[] = {
        { 100.0f, 4800 }, { 0.0f, 0 }, { -150.0f, 0 }, { 10.01f, 480 }, { 10.02f, 481 },
        { 150.0f, 7200 }, { 1000.0f, AudioAnalyzer::maxDelaySamples }, { 1.0e30f, 30719 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("latency " + std::to_string (row.latencyMs));
        auto analyzer = makeAnalyzer();
        analyzer->pushAudio (makeBuffer (1 + row.delay, [] (int i) {
            return i == 0 ? std::pair (0.5f, -0.25f) : std::pair (0.0f, 0.0f);
        }), 1.0f);

        Pass pass;
        // Reactivity scales the scope but not the peak level. The impulse (0.5, -0.25) therefore
        // shows as (1.0, -0.5) in the scope, while peakDb still reads the unscaled 0.5, about
        // -6.02 dB.
        pass.reactivity = 2.0f;
        pass.latencyMs = row.latencyMs;
        const auto& frame = runPass (*analyzer, pass);

        EXPECT_FLOAT_EQ (frame.scopeLeft[511], 1.0f);
        EXPECT_FLOAT_EQ (frame.scopeRight[511], -0.5f);
        // Index 511 is the newest scope point. With a delay one frame too short the impulse would
        // show up here, and with one too long it would have left the window altogether.
        EXPECT_EQ (frame.scopeLeft[510], 0.0f);
        EXPECT_NEAR (frame.peakDb, 20.0f * std::log10 (0.5f), 1.0e-3f);
        EXPECT_EQ (frame.latencyMs, row.latencyMs);
    }
}

TEST (AudioAnalyzer, NonFiniteLatencyAnalysesWithoutDelay)
{
    auto analyzer = makeAnalyzer();
    analyzer->pushAudio (makeBuffer (1, [] (int) { return std::pair (0.5f, 0.5f); }), 1.0f);
    Pass pass;
    // NaN compares false with every limit, so an ordinary range clamp cannot be relied on to catch
    // it. The expected result is the same as for latency 0.
    pass.latencyMs = std::nanf ("");
    EXPECT_FLOAT_EQ (runPass (*analyzer, pass).scopeLeft[511], 0.5f);
}

//==============================================================================
TEST (AudioAnalyzer, CorrelationAndWidthFollowTheStereoImage)
{
    struct Row { const char* name; StereoSignal signal; float correlation, width; };
    // Width compares the difference of the channels with their sum: equal channels give 0,
    // inverted ones 1, and a single channel also 1. Correlation has no defined value when a
    // channel is silent, and 0 is expected there.
    const Row rows[] = {
        { "same sine on both", [] (int i) { const auto s = binSine (43, i, 1.0f); return std::pair (s, s); }, 1.0f, 0.0f },
        { "right inverted", [] (int i) { const auto s = binSine (43, i, 1.0f); return std::pair (s, -s); }, -1.0f, 1.0f },
        { "left only", [] (int i) { return std::pair (binSine (43, i, 1.0f), 0.0f); }, 0.0f, 1.0f },
        { "silence", [] (int) { return std::pair (0.0f, 0.0f); }, 0.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto analyzer = makeAnalyzer();
        analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, row.signal), 1.0f);
        const AudioAnalysisFrame* frame = nullptr;
        // Correlation keeps 0.85 of its old value on each pass and starts at 1. After 60 passes
        // the leftover is 0.85^60, about 0.00006, so even the way from 1 to -1 ends well inside
        // the tolerance.
        for (int n = 0; n < 60; ++n)
            frame = &runPass (*analyzer);

        EXPECT_NEAR (frame->correlation, row.correlation, 1.0e-3f);
        EXPECT_NEAR (frame->stereoWidth, row.width, 1.0e-3f);
    }
}

TEST (AudioAnalyzer, SilenceGivesFloorLevelsAndNoBeat)
{
    auto analyzer = makeAnalyzer();
    // Read before the first pass, this shows the values a display gets while no audio has arrived:
    // the level floors, and a correlation of 1 as for a mono signal.
    const auto& start = analyzer->getFrame();
    EXPECT_EQ (start.peakDb, -100.0f);
    EXPECT_EQ (start.loudnessLufs, -70.0f);
    EXPECT_EQ (start.correlation, 1.0f);

    pushSilence (*analyzer, 5000);
    const AudioAnalysisFrame* frame = nullptr;
    for (int n = 0; n < 20; ++n)
    {
        frame = &runPass (*analyzer);
        EXPECT_FALSE (frame->isBeat);
    }

    EXPECT_EQ (frame->peakDb, -100.0f);
    EXPECT_EQ (frame->loudnessLufs, -70.0f);
    EXPECT_EQ (frame->rms, 0.0f);
    EXPECT_EQ (frame->beatCount, 0);
    EXPECT_EQ (frame->onsetFlux, 0.0f);
    for (int band = 0; band < 5; ++band)
        EXPECT_EQ (bandValue (*frame, band), 0.0f);
    // Correlation eases from its start value of 1 towards 0 and does not jump, so 20 silent passes
    // leave 0.85^20, about 0.04. An exact comparison with 0 would fail here.
    EXPECT_LT (frame->correlation, 0.1f);
    EXPECT_EQ (frame->spectralCentroid, 0.0f);
}

TEST (AudioAnalyzer, CentroidMapsFortyHertzToTwelveKilohertz)
{
    struct Row { int bin; float expected; };
    // bin 256 = 6 kHz: log10 (150) / log10 (300); bin 1 is below 40 Hz.
    const Row rows[] = { { 1, 0.0f }, { 256, 0.8785f }, { 700, 1.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("bin " + std::to_string (row.bin));
        auto analyzer = makeAnalyzer();
        analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [&] (int i) {
            const auto s = binSine (row.bin, i, 0.5f);
            return std::pair (s, s);
        }), 1.0f);
        const AudioAnalysisFrame* frame = nullptr;
        // The centroid is smoothed from pass to pass, so the same window is analysed until the
        // value has settled. Bin 700 is about 16.4 kHz, above the top of the scale, and has to
        // stop at 1.
        for (int n = 0; n < 80; ++n)
            frame = &runPass (*analyzer);
        EXPECT_NEAR (frame->spectralCentroid, row.expected, 0.01f);
    }
}

//==============================================================================
// Each pass sees a fresh window of a low sine (a "kick") at the given level, 0 = silence.
TEST (AudioAnalyzer, BeatsNeedFluxAndFivePassesBetweenThem)
{
    struct Row { const char* name; std::vector<float> levels; std::vector<bool> beats; };
    // Beats holds the expected result for the level at the same index. The first two rows belong
    // together: the loud kick that is ignored right after a beat is a beat when it stands alone,
    // so the waiting time suppresses it and not its level. Five passes after a beat a kick counts
    // again, four are too few.
    const Row rows[] = {
        { "kick, then a louder kick on the next pass",
          { 0, 0.05f, 1.0f }, { false, true, false } },
        { "a louder kick alone is a beat", { 0, 0, 1.0f }, { false, false, true } },
        { "kick five passes after a beat",
          { 0, 0.05f, 0, 0, 0, 0, 0.05f }, { false, true, false, false, false, false, true } },
        { "kick four passes after a beat",
          { 0, 0.05f, 0, 0, 0, 0.05f }, { false, true, false, false, false, false } },
        { "held level is no onset", { 0.05f, 0.05f, 0.05f }, { true, false, false } },
        { "a faint kick stays under the flux floor", { 0, 0.0002f }, { false, false } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto analyzer = makeAnalyzer();
        float pulse = 0.0f;
        int count = 0;

        for (size_t n = 0; n < row.levels.size(); ++n)
        {
            const auto level = row.levels[n];
            // Each push replaces the whole window, so the change between two passes depends on
            // their levels alone and not on a partly filled window.
            analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [level] (int i) {
                const auto s = binSine (2, i, level);
                return std::pair (s, s);
            }), 1.0f);
            const auto& frame = runPass (*analyzer);

            // A beat sets the pulse to 1 and every other pass multiplies it by 0.84, so it reads
            // 0.84 and then 0.7056 on the two passes after a beat.
            pulse = row.beats[n] ? 1.0f : pulse * 0.84f;
            count += row.beats[n] ? 1 : 0;
            EXPECT_EQ (frame.isBeat, row.beats[n]) << "pass " << n;
            EXPECT_NEAR (frame.beatPulse, pulse, 1.0e-5f) << "pass " << n;
            EXPECT_EQ (frame.beatCount, count) << "pass " << n;
        }
    }
}

TEST (AudioAnalyzer, MidiTriggerRaisesPulseAndDecaysWithoutCountingBeats)
{
    auto analyzer = makeAnalyzer();
    analyzer->addMidiTrigger (60, 0.9f);
    analyzer->addMidiTrigger (61, 0.5f); // overwrites the one not yet taken

    const auto& frame = runPass (*analyzer);
    EXPECT_FLOAT_EQ (frame.beatPulse, 0.5f);
    EXPECT_FLOAT_EQ (frame.triggerLevel, 0.5f);
    EXPECT_FALSE (frame.isBeat);

    float expected = 0.5f;
    for (int n = 0; n < 10; ++n)
    {
        // The trigger level falls by 0.88 a pass, more slowly than the 0.84 of the beat pulse, so
        // the two values drift apart after a trigger. Ten passes take 0.5 down to about 0.139.
        expected *= 0.88f;
        EXPECT_NEAR (runPass (*analyzer).triggerLevel, expected, 1.0e-6f);
    }

    analyzer->addMidiTrigger (62, 3.0f);
    // A velocity above 1 is limited to 1. The ignored trigger that follows then shows one plain
    // decay step from there, 1.0 to 0.88.
    EXPECT_FLOAT_EQ (runPass (*analyzer).triggerLevel, 1.0f);
    analyzer->addMidiTrigger (63, -0.5f); // clamped to 0: no trigger
    EXPECT_FLOAT_EQ (runPass (*analyzer).triggerLevel, 0.88f);
    EXPECT_EQ (frame.beatCount, 0);
}

//==============================================================================
TEST (AudioAnalyzer, SpectrumPeakHoldAndHistory)
{
    auto analyzer = makeAnalyzer();
    std::vector<std::vector<float>> newestRows;

    for (int n = 0; n < 40; ++n)
    {
        // A loud sweep for 10 passes, then silence so the peaks fall.
        const auto bin = 3 + 40 * n;
        const auto level = n < 10 ? 0.5f : 0.0f;
        analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [=] (int i) {
            const auto s = binSine (bin, i, level);
            return std::pair (s, s);
        }), 1.0f);

        // The old peaks are copied before the pass because the pass rewrites them, and the rule
        // below needs both values. A peak follows a rising band at once and otherwise sinks by
        // 0.008 a pass, not below 0.
        const auto peaksBefore = std::vector<float> (analyzer->getFrame().peakHold,
                                                     analyzer->getFrame().peakHold + 128);
        const auto& frame = runPass (*analyzer);

        for (int i = 0; i < 128; ++i)
        {
            ASSERT_GE (frame.spectrum[i], 0.0f);
            ASSERT_LE (frame.spectrum[i], 1.0f);
            const auto expectedPeak = frame.spectrum[i] >= peaksBefore[i]
                                          ? frame.spectrum[i]
                                          : std::max (peaksBefore[i] - 0.008f, 0.0f);
            ASSERT_FLOAT_EQ (frame.peakHold[i], expectedPeak) << "pass " << n << " band " << i;
        }

        // History stores half the resolution of the spectrum: entry 3 is the mean of spectrum
        // bands 6 and 7.
        for (int j = 0; j < 64; ++j)
            ASSERT_FLOAT_EQ (frame.history[0][j],
                             (frame.spectrum[2 * j] + frame.spectrum[2 * j + 1]) * 0.5f);

        // Own copies of the newest rows serve as the reference for the older ones. On pass 5, for
        // example, row 2 has to equal the copy from pass 3. The 40 passes exceed the 32 rows
        // compared, so dropping the oldest row is covered too.
        newestRows.emplace_back (frame.history[0], frame.history[0] + 64);

        // Row r holds the newest row of r passes ago.
        for (int r = 1; r < 32 && r <= n; ++r)
            for (int j = 0; j < 64; ++j)
                ASSERT_EQ (frame.history[r][j], newestRows[(size_t) (n - r)][(size_t) j])
                    << "pass " << n << " row " << r;
    }

    // Guards against a hollow success: all the comparisons above would also hold if the spectrum
    // stayed at zero.
    EXPECT_GT (*std::max_element (newestRows[5].begin(), newestRows[5].end()), 0.3f);
}

//==============================================================================
// 40000 frames pushed without an update: the FIFO keeps the first 32767, so the newest analysed
// frame is frame 32766.
TEST (AudioAnalyzer, FullFifoKeeps32767FramesAndDropsTheRest)
{
    // Gain 1 and other gains are covered separately, as are block sizes that do not end on the
    // FIFO limit. With blocks of 512 the one starting at frame 32256 still gets its first 511
    // frames in, so a block that does not fit is cut and not refused whole.
    struct Row { const char* name; float gain; int blockSize; };
    const Row rows[] = { { "direct, one block", 1.0f, 40000 }, { "scaled, one block", 0.5f, 40000 },
                         { "direct, 512 blocks", 1.0f, 512 }, { "scaled, 300 blocks", 2.0f, 300 } };
    // The value identifies the frame and the sign identifies the channel, so a shifted or swapped
    // sample shows up in the comparison.
    const auto ramp = [] (int i) { return std::pair (i / 40000.0f, -i / 40000.0f); };
    auto all = makeBuffer (40000, ramp);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto analyzer = makeAnalyzer();
        for (int start = 0; start < 40000; start += row.blockSize)
        {
            const auto n = std::min (row.blockSize, 40000 - start);
            juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, n);
            // The result stays true even when frames are dropped because the FIFO is full. False
            // is kept for a push that overlaps another producer.
            EXPECT_TRUE (analyzer->pushAudio (block, row.gain));
        }

        const auto& frame = runPass (*analyzer);
        EXPECT_FLOAT_EQ (frame.scopeLeft[511], row.gain * ramp (32766).first);
        EXPECT_FLOAT_EQ (frame.scopeLeft[0], row.gain * ramp (32766 - 511).first);
        EXPECT_FLOAT_EQ (frame.scopeRight[511], row.gain * ramp (32766).second);

        // Drained: room again for new audio.
        analyzer->pushAudio (makeBuffer (1, [] (int) { return std::pair (0.25f, 0.25f); }), 1.0f);
        EXPECT_FLOAT_EQ (runPass (*analyzer).scopeLeft[511], 0.25f);
    }
}

TEST (AudioAnalyzer, MonoBufferFillsBothChannels)
{
    for (float gain : { 1.0f, 0.5f })
    {
        auto analyzer = makeAnalyzer();
        // With 700 frames the scope shows the last 512, so point 0 is sample 188. One channel has
        // to serve for both sides, with the gain applied to each.
        juce::AudioBuffer<float> mono (1, 700);
        for (int i = 0; i < 700; ++i)
            mono.setSample (0, i, binSine (43, i, 0.8f));

        analyzer->pushAudio (mono, gain);
        const auto& frame = runPass (*analyzer);
        for (int j = 0; j < 512; ++j)
        {
            ASSERT_FLOAT_EQ (frame.scopeLeft[j], gain * mono.getSample (0, 700 - 512 + j));
            ASSERT_EQ (frame.scopeRight[j], frame.scopeLeft[j]);
        }
    }
}

TEST (AudioAnalyzer, EmptyBuffersAreIgnored)
{
    auto analyzer = makeAnalyzer();
    EXPECT_TRUE (analyzer->pushAudio (juce::AudioBuffer<float> (0, 512), 1.0f));
    EXPECT_TRUE (analyzer->pushAudio (juce::AudioBuffer<float> (2, 0), 0.5f));
    EXPECT_EQ (runPass (*analyzer).peakDb, -100.0f);
}

TEST (AudioAnalyzer, NonFiniteSamplesCountAsSilence)
{
    auto analyzer = makeAnalyzer();
    const auto nan = std::nanf ("");
    const auto inf = std::numeric_limits<float>::infinity();
    // Every third frame is broken on both channels and the others on the right alone, so the right
    // channel has no finite sample at all while the left keeps two thirds of its sine.
    analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [=] (int i) {
        return i % 3 == 0 ? std::pair (nan, inf) : std::pair (binSine (5, i, 0.5f), -inf);
    }), 1.0f);

    const auto& frame = runPass (*analyzer);
    const float figures[] = { frame.sub, frame.bass, frame.lowMid, frame.highMid, frame.air,
                              frame.rms, frame.peakDb, frame.loudnessLufs, frame.stereoWidth,
                              frame.correlation, frame.spectralCentroid, frame.onsetFlux };
    // Smoothed figures are mixed into the next pass, so a NaN that got in once would stay in them
    // for good.
    for (auto value : figures)
        EXPECT_TRUE (std::isfinite (value));
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE (std::isfinite (frame.spectrum[i]));
    EXPECT_EQ (frame.scopeRight[511], 0.0f);
    EXPECT_GT (frame.bass, 0.0f);
}

TEST (AudioAnalyzer, PushAndUpdateNeverAllocate)
{
    auto analyzer = makeAnalyzer();
    const auto block = makeBuffer (512, [] (int i) { return std::pair (binSine (7, i, 0.5f), 0.1f); });
    const auto mono = juce::AudioBuffer<float> (1, 512);
    runPass (*analyzer);

    // The buffers and a first pass come before the counter starts, because building buffers takes
    // heap memory and one-time setup should not count. From here on the loop offers 100 * 3 * 512
    // = 153600 frames, far more than the FIFO holds.
    qvtest::ScopedAllocationCounter counter;
    for (int n = 0; n < 100; ++n) // fills the FIFO, so the full paths run too
    {
        analyzer->pushAudio (block, 1.0f);
        analyzer->pushAudio (block, 0.3f);
        analyzer->pushAudio (mono, 2.0f);
        analyzer->addMidiTrigger (1, 0.5f);
    }
    runPass (*analyzer);
    EXPECT_EQ (counter.getCount(), 0u);
}

//==============================================================================
TEST (AudioAnalyzer, PrepareResetsRingsAndOnsetButKeepsFrameAndFifo)
{
    auto analyzer = makeAnalyzer();
    EXPECT_EQ (analyzer->getSampleRate(), 48000.0);

    analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [] (int i) {
        const auto s = binSine (2, i, 0.05f);
        return std::pair (s, s);
    }), 1.0f);
    // Taken by value, since the checks after the reset need the figures from before it.
    const auto before = runPass (*analyzer);
    ASSERT_TRUE (before.isBeat);

    analyzer->prepare (44100.0);
    EXPECT_EQ (analyzer->getSampleRate(), 44100.0);
    analyzer->prepare (8000.0); // too low: the rate stays, the reset still happens
    EXPECT_EQ (analyzer->getSampleRate(), 44100.0);

    // Audio pushed after prepare but before the next update survives the reset.
    analyzer->pushAudio (makeBuffer (1, [] (int) { return std::pair (0.5f, 0.5f); }), 1.0f);
    const auto& after = runPass (*analyzer);
    EXPECT_FLOAT_EQ (after.scopeLeft[511], 0.5f);
    EXPECT_EQ (after.scopeLeft[510], 0.0f); // the old window is gone
    // The window now holds a single sample of 0.5, with an rms of 0.5 / sqrt (2048), about 0.011.
    // A quarter of that mixed with three quarters of the old rms shows that prepare left the
    // smoothed frame values alone. Correlation on the next line follows the same pattern with its
    // own factor.
    EXPECT_NEAR (after.rms, 0.75f * before.rms + 0.25f * 0.5f / std::sqrt (2048.0f), 1.0e-5f);
    EXPECT_NEAR (after.correlation, 0.85f * before.correlation + 0.15f, 1.0e-5f);
    EXPECT_EQ (after.beatCount, 1);

    // The onset state restarted: a kick right away is a beat again (no refractory carried over).
    analyzer->prepare (0.0);
    analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [] (int i) {
        const auto s = binSine (2, i, 0.05f);
        return std::pair (s, s);
    }), 1.0f);
    EXPECT_TRUE (runPass (*analyzer).isBeat);
}

TEST (AudioAnalyzer, SampleRateMovesTheBandSplit)
{
    // A sine on bin 3 touches bins 2..4: at 48 kHz bin 2 (46.9 Hz) is sub, at 96 kHz bins 2..4
    // (93.75..187.5 Hz) are all bass.
    for (double rate : { 48000.0, 96000.0 })
    {
        auto analyzer = makeAnalyzer();
        analyzer->prepare (rate);
        analyzer->pushAudio (makeBuffer (AudioAnalyzer::fftSize, [] (int i) {
            // The sine is tied to the bin and not to a frequency, so the samples are identical at
            // both rates and just the band edges move.
            const auto s = binSine (3, i, 0.05f);
            return std::pair (s, s);
        }), 1.0f);
        const auto& frame = runPass (*analyzer);
        EXPECT_GT (frame.bass, 0.0f);
        // At 48 kHz sub holds bin 2 at half amplitude: (0.025 / 2 * 18)^0.75, about 0.33. One pass
        // from zero reaches 1 - 0.45 * 0.75 = 0.6625 of it, about 0.22, well above the limit of
        // 0.1.
        if (rate > 50000.0)
            EXPECT_LT (frame.sub, 0.01f);
        else
            EXPECT_GT (frame.sub, 0.1f);
    }
}

// Two producers and a resetting thread against the consumer: a producer that would overlap
// drops its block, so every frame in the rings is one producer's intact (left, right) pair.
TEST (AudioAnalyzer, OverlappingProducersAndResetsKeepFramesIntact)
{
    auto analyzer = makeAnalyzer();
    std::atomic<bool> running { true };
    std::atomic<int> dropped { 0 };

    // Producer A writes (x, x), producer B writes (x, -x), with x > 0.
    const auto produce = [&] (float rightSign) {
        // Each thread builds its own block, so the threads share nothing but the analyser and the
        // two atomics. Both channels have the same magnitude in either producer, and the ramp
        // makes neighbouring frames differ, so a left sample paired with a foreign right one
        // stands out.
        auto block = makeBuffer (2000, [rightSign] (int i) {
            const auto x = 0.0001f * (float) (1 + i);
            return std::pair (x, rightSign * x);
        });
        while (running.load())
            if (! analyzer->pushAudio (block, rightSign > 0 ? 0.9f : 0.7f))
                ++dropped;
    };

    std::thread a (produce, 1.0f);
    std::thread b (produce, -1.0f);
    std::thread resetter ([&] {
        while (running.load())
        {
            analyzer->prepare (48000.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Run at least 300 ms, and on a multi-core machine until an overlap was seen (at most 5 s).
    const auto multiCore = std::thread::hardware_concurrency() > 1;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int passes = 0;
    for (auto now = start; now < start + 300.0 || (multiCore && dropped.load() == 0 && now < start + 5000.0);
         now = juce::Time::getMillisecondCounterHiRes())
    {
        const auto& frame = runPass (*analyzer);
        ++passes;
        for (int j = 0; j < 512; ++j)
        {
            // Silence left by a reset passes as (0, 0), and frames of either producer pass
            // whatever their gain. The left sample is positive in both, so a negative one could
            // not come from an intact frame.
            const auto l = frame.scopeLeft[j];
            const auto r = frame.scopeRight[j];
            ASSERT_TRUE (std::abs (std::abs (l) - std::abs (r)) < 1.0e-6f && l >= 0.0f)
                << "torn frame " << l << ", " << r;
        }
    }

    // The flag has to drop before the joins, because all three threads loop until they see it.
    running = false;
    a.join();
    b.join();
    resetter.join();
    EXPECT_GT (passes, 10);
    // On a single core two pushes may never overlap, so a refusal is demanded just where threads
    // can really run side by side.
    if (multiCore)
        EXPECT_GT (dropped.load(), 0) << "no overlapping push was ever refused";
}

// The analyser's 2048-point transform runs on FFTW and its magnitudes equal a direct
// double-precision DFT of the same window within float rounding, so the analysis does not
// depend on which engine computed it. It never allocates: FFTW's in-place real plans (the
// framework's engine) take a scratch buffer from the heap on every call.
TEST (AudioAnalyzer, TheTransformIsFftwAndMatchesADirectTransform)
{
    // Looks the single-precision real-to-complex function up among the symbols loaded in the
    // process, so it tells whether FFTW is present without calling it.
    EXPECT_NE (dlsym (RTLD_DEFAULT, "fftwf_execute_dft_r2c"), nullptr) << "FFTW is not linked";

    constexpr int n = kst::AudioAnalyzer::fftSize;
    kst::RealSpectrumTransform transform (n);
    ASSERT_EQ (transform.getSize(), n);

    juce::Random random (7);
    std::vector<float> input ((size_t) n);
    // The two sines fall between bins, near 29.9 and 423.7, and the noise reaches the rest, so the
    // comparison covers bins of very different size. The fixed seed above keeps the input the same
    // on every run.
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = 0.6f * std::sin (0.0917f * (float) i) + 0.25f * std::sin (1.3f * (float) i + 0.4f)
                          + 0.1f * (random.nextFloat() - 0.5f);
    std::copy (input.begin(), input.end(), transform.getInput());

    transform.perform(); // the first call may settle FFTW's own state
    // The input is copied in again so that the measured run does not depend on what the first one
    // left in the buffer. The separate vector also serves the direct sum below.
    std::copy (input.begin(), input.end(), transform.getInput());
    {
        qvtest::ScopedAllocationCounter counter;
        transform.perform();
        EXPECT_EQ (counter.getCount(), 0u) << "the transform allocated";
    }

    double largest = 0.0, worst = 0.0;
    // A real input has a mirrored spectrum, so the bins 0 to n / 2, 1025 in all, describe it
    // completely. Magnitudes are compared and phase is left out.
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) input[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * i / n);
        largest = std::max (largest, std::abs (sum));
        worst = std::max (worst, std::abs (std::abs (sum) - (double) std::abs (transform.getOutput()[k])));
    }

    // The error is measured against the largest bin, because float rounding scales with the
    // strongest part of the signal and would swamp a relative check on weak bins. A peak of 600
    // allows 0.0012.
    EXPECT_LT (worst, largest * 2.0e-6) << "largest magnitude " << largest;
}
