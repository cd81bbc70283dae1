#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/analysis/RealSpectrumTransform.h"

namespace kst
{

/** Turns the audio that the processor's audio paths push into one AudioAnalysisFrame: five
    weighted bands, RMS, peak, loudness, stereo width and correlation, spectral centroid, beats
    with a MIDI trigger, a 128-band log spectrum with peak hold, a 32-row spectral history and
    two oscilloscope buffers.

    Threads:
    - pushAudio: the producers (host audio thread, preview device thread; an export feeds an
      analyser of its own). Lock-free, never allocates, never waits.
    - addMidiTrigger: host audio thread; one atomic store.
    - prepare: the caller's thread (host thread in prepareToPlay, preview device thread when the
      device starts). It only records a reset request; see below.
    - update, getFrame, getSampleRate: the consumer's thread only: the message thread for the
      processor's analyser, the export's render thread for an export's own.

    Audio reaches the analysis through a lock-free single-producer, single-consumer FIFO of
    32768 stereo frames (at most 32767 pending); a full FIFO drops what does not fit.

    Two concurrency rules keep every audio thread from ever waiting:
    - Overlapping producers: pushAudio takes a producer flag with a single test-and-set. When
      another producer holds it at that moment (the host's input and the preview device), the
      block is dropped and pushAudio returns false at once; nothing spins or sleeps. An audio
      thread simply moves on.
    - Reset during an analysis: prepare does not touch the rings or the onset state itself. It
      stores the new rate and raises a reset request (both atomic); the next update carries the
      reset out on the message thread before it drains the FIFO, so a reset never overlaps an
      analysis pass.
*/
class AudioAnalyzer
{
public:
    static constexpr int fifoCapacity = 32768;   // at most fifoCapacity - 1 frames pending
    static constexpr int ringSize = 32768;       // history rings, indices masked with ringMask
    static constexpr int ringMask = ringSize - 1;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder; // the analysis window, 2048 frames
    static constexpr int numFftBins = fftSize / 2; // bins 0..1023 are analysed
    static constexpr int maxDelaySamples = ringSize - fftSize - 1; // 30719
    static constexpr int scaledChunkSize = 256;  // stack chunk of the scaled push
    static constexpr int drainChunkSize = 4096;  // stack chunk of the FIFO drain

    AudioAnalyzer();

    /** Requests a reset of the history rings and the onset state, and adopts the rate when it
        is above 8000 Hz. Carried out at the start of the next update; the frame and the FIFO
        are kept. Safe on any thread; takes no lock. */
    void prepare (double newSampleRate);

    /** Copies channel 0 (left) and channel 1 (right, or channel 0 again for a mono buffer),
        scaled by gain, into the FIFO; what does not fit is dropped. Returns false only when the
        block was dropped because another producer was pushing at that moment. */
    bool pushAudio (const juce::AudioBuffer<float>& buffer, float gain);

    /** Stores the velocity, clamped to 0..1, as the pending trigger; a later trigger overwrites
        one that no analysis pass has taken yet. The note number is not used. */
    void addMidiTrigger (int noteNumber, float velocity);

    /** Drains the FIFO into the history rings and runs one analysis pass, even when nothing
        arrived. The result points at the analyser's own frame, valid for its whole life. */
    const AudioAnalysisFrame* update (float reactivity, float smoothing, float beatSensitivity,
                                      float subGain, float bassGain, float lowMidGain,
                                      float highMidGain, float airGain, float latencyMs);

    /** The frame of the last pass, for readers that do not run the analysis themselves. */
    const AudioAnalysisFrame& getFrame() const noexcept { return frame; }

    /** The rate the next analysis pass uses. */
    double getSampleRate() const noexcept { return pendingSampleRate.load(); }

private:
    enum Band { subBand, bassBand, lowMidBand, highMidBand, airBand, numBands };

    // Bins [firstBin, endBin) of one weighted band.
    struct BandRange
    {
        int firstBin = 0;
        int endBin = 0;
    };

    // Bins [firstBin, lastBin] and the high-frequency tilt of one log-spectrum band.
    struct LogBand
    {
        int firstBin = 1;
        int lastBin = 1;
        float tilt = 0.0f;
    };

    void applyPendingReset();
    void drainFifo();
    void rebuildBinTables();
    void writeToFifo (const float* left, const float* right, int numFrames);
    void analyse (float reactivity, float smoothing, float beatSensitivity, float subGain,
                  float bassGain, float lowMidGain, float highMidGain, float airGain,
                  float latencyMs);

    double sampleRate = 48000.0;
    juce::AbstractFifo fifo { fifoCapacity };
    std::vector<float> fifoLeft = std::vector<float> (fifoCapacity, 0.0f);
    std::vector<float> fifoRight = std::vector<float> (fifoCapacity, 0.0f);
    RealSpectrumTransform fft { fftSize };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize,
                                                 juce::dsp::WindowingFunction<float>::hann, true };
    float monoRing[ringSize] {};
    float leftRing[ringSize] {};
    float rightRing[ringSize] {};
    int writePosition = 0;
    float magnitudes[numFftBins] {};
    AudioAnalysisFrame frame;
    float fluxMean = 0.01f;
    float fluxDeviation = 0.01f;
    float previousLowEnergy = 0.0f;
    float previousHighMidEnergy = 0.0f;
    int framesSinceBeat = 100;
    std::atomic<float> pendingTrigger { 0.0f };

    // Cross-thread hand-over of prepare and of the producers (see the class comment).
    std::atomic<double> pendingSampleRate { 48000.0 };
    std::atomic<bool> resetPending { false };
    std::atomic_flag producerBusy = ATOMIC_FLAG_INIT;

    // Bin tables that depend only on the sample rate, rebuilt when it changes.
    double tableSampleRate = 0.0;
    BandRange bandRanges[numBands];
    LogBand logBands[AudioAnalysisFrame::numSpectrumBands];
    float binFrequency[numFftBins] {};

    // Copies of the analysis window, taken out of the rings so the passes run over
    // contiguous memory.
    float windowLeft[fftSize] {};
    float windowRight[fftSize] {};

    JUCE_DECLARE_NON_COPYABLE (AudioAnalyzer)
};

} // namespace kst
