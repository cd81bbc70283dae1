#include "engine/analysis/AudioAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kst
{

namespace
{
    // Rates at or below this are ignored by prepare.
    constexpr double minimumSampleRate = 8000.0;

    // The upper band edges in Hz; bins above the last edge belong to no band.
    constexpr double bandUpperEdges[] = { 60.0, 250.0, 2000.0, 6000.0, 20000.0 };

    // Per-band weights that bring the band's mean magnitude to a 0..2 display level.
    constexpr float bandWeights[] = { 18.0f, 22.0f, 38.0f, 65.0f, 110.0f };

    // The log spectrum spans 20 Hz to 18 kHz.
    constexpr double logSpectrumLowHz = 20.0;
    constexpr double logSpectrumHighHz = 18000.0;

    // Centroid display range: 0 at 40 Hz, 1 at 40 Hz x 300 = 12 kHz.
    constexpr float centroidLowHz = 40.0f;
    constexpr float centroidDecades = 2.47712125472f; // log10 (300)

    // Smoothing of the slower stereo and centroid figures, and the envelope decays per pass.
    constexpr float stereoSmoothing = 0.85f;
    constexpr float beatPulseDecay = 0.84f;
    constexpr float triggerDecay = 0.88f;
    constexpr float fluxAveraging = 0.88f;

    // Beats are at least this many passes apart, and need at least this much flux.
    constexpr int beatRefractoryPasses = 5;
    constexpr float minimumBeatFlux = 0.04f;

    constexpr float peakHoldFall = 0.008f;

    float decibelsOr (float value, float floorDb) noexcept
    {
        return value > 0.0f ? std::max (20.0f * std::log10 (value), floorDb) : floorDb;
    }

    // Copies count ring entries starting at ring index start (masked) into dest.
    void copyFromRing (const float* ring, int start, int count, float* dest) noexcept
    {
        start &= AudioAnalyzer::ringMask;
        const auto firstPart = std::min (count, AudioAnalyzer::ringSize - start);
        std::memcpy (dest, ring + start, (size_t) firstPart * sizeof (float));
        std::memcpy (dest + firstPart, ring, (size_t) (count - firstPart) * sizeof (float));
    }
}

AudioAnalyzer::AudioAnalyzer()
{
    rebuildBinTables();
}

//==============================================================================
void AudioAnalyzer::prepare (double newSampleRate)
{
    if (newSampleRate > minimumSampleRate)
        pendingSampleRate.store (newSampleRate);

    resetPending.store (true, std::memory_order_release);
}

void AudioAnalyzer::applyPendingReset()
{
    // Take the flag before reading the rate, so the rate is at least as new as the request.
    if (! resetPending.exchange (false, std::memory_order_acquire))
        return;

    sampleRate = pendingSampleRate.load();
    std::fill (std::begin (monoRing), std::end (monoRing), 0.0f);
    std::fill (std::begin (leftRing), std::end (leftRing), 0.0f);
    std::fill (std::begin (rightRing), std::end (rightRing), 0.0f);
    writePosition = 0;
    fluxMean = 0.01f;
    fluxDeviation = 0.01f;
    previousLowEnergy = 0.0f;
    previousHighMidEnergy = 0.0f;
    framesSinceBeat = 100;
}

//==============================================================================
bool AudioAnalyzer::pushAudio (const juce::AudioBuffer<float>& buffer, float gain)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return true;

    // The FIFO takes one producer at a time; a producer that would overlap drops its block.
    if (producerBusy.test_and_set (std::memory_order_acquire))
        return false;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);

    if (std::abs (gain - 1.0f) < 0.0001f)
    {
        writeToFifo (left, right, numSamples);
    }
    else
    {
        float scaledLeft[scaledChunkSize];
        float scaledRight[scaledChunkSize];

        for (int done = 0; done < numSamples; done += scaledChunkSize)
        {
            const auto chunk = std::min (scaledChunkSize, numSamples - done);

            for (int i = 0; i < chunk; ++i)
            {
                scaledLeft[i] = left[done + i] * gain;
                scaledRight[i] = right[done + i] * gain;
            }

            writeToFifo (scaledLeft, scaledRight, chunk);
        }
    }

    producerBusy.clear (std::memory_order_release);
    return true;
}

void AudioAnalyzer::writeToFifo (const float* left, const float* right, int numFrames)
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (numFrames, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::memcpy (fifoLeft.data() + start1, left, (size_t) size1 * sizeof (float));
        std::memcpy (fifoRight.data() + start1, right, (size_t) size1 * sizeof (float));
    }

    if (size2 > 0)
    {
        std::memcpy (fifoLeft.data() + start2, left + size1, (size_t) size2 * sizeof (float));
        std::memcpy (fifoRight.data() + start2, right + size1, (size_t) size2 * sizeof (float));
    }

    fifo.finishedWrite (size1 + size2);
}

void AudioAnalyzer::addMidiTrigger (int /*noteNumber*/, float velocity)
{
    pendingTrigger.store (juce::jlimit (0.0f, 1.0f, velocity));
}

//==============================================================================
const AudioAnalysisFrame* AudioAnalyzer::update (float reactivity, float smoothing,
                                                 float beatSensitivity, float subGain,
                                                 float bassGain, float lowMidGain,
                                                 float highMidGain, float airGain,
                                                 float latencyMs)
{
    applyPendingReset();
    drainFifo();
    analyse (reactivity, smoothing, beatSensitivity, subGain, bassGain, lowMidGain, highMidGain,
             airGain, latencyMs);
    return &frame;
}

void AudioAnalyzer::drainFifo()
{
    float left[drainChunkSize];
    float right[drainChunkSize];

    // Only what is pending now is drained (at most the FIFO's 32767 frames): producers that keep
    // pushing while the drain runs cannot keep this pass from ending.
    for (auto remaining = fifo.getNumReady(); remaining > 0;)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (std::min (remaining, drainChunkSize), start1, size1, start2, size2);
        std::memcpy (left, fifoLeft.data() + start1, (size_t) size1 * sizeof (float));
        std::memcpy (right, fifoRight.data() + start1, (size_t) size1 * sizeof (float));
        std::memcpy (left + size1, fifoLeft.data() + start2, (size_t) size2 * sizeof (float));
        std::memcpy (right + size1, fifoRight.data() + start2, (size_t) size2 * sizeof (float));
        const auto numRead = size1 + size2;
        fifo.finishedRead (numRead);
        remaining -= numRead;

        for (int i = 0; i < numRead; ++i)
        {
            // A non-finite sample would poison every smoothed figure for good: it counts as 0.
            const auto l = std::isfinite (left[i]) ? left[i] : 0.0f;
            const auto r = std::isfinite (right[i]) ? right[i] : 0.0f;
            leftRing[writePosition] = l;
            rightRing[writePosition] = r;
            monoRing[writePosition] = (l + r) * 0.5f;
            writePosition = (writePosition + 1) & ringMask;
        }
    }
}

//==============================================================================
void AudioAnalyzer::rebuildBinTables()
{
    tableSampleRate = sampleRate;
    const auto binWidth = sampleRate / fftSize;

    for (int k = 0; k < numFftBins; ++k)
        binFrequency[k] = (float) (k * binWidth);

    // Bands are contiguous runs of ascending bins, starting at bin 1.
    int bin = 1;

    for (int band = 0; band < numBands; ++band)
    {
        bandRanges[band].firstBin = bin;
        const auto isLast = band == numBands - 1;

        while (bin < numFftBins)
        {
            const auto f = bin * binWidth;

            if (isLast ? f > bandUpperEdges[band] : f >= bandUpperEdges[band])
                break;

            ++bin;
        }

        bandRanges[band].endBin = bin;
    }

    const auto lo = std::log10 (logSpectrumLowHz);
    const auto hi = std::log10 (logSpectrumHighHz);
    constexpr auto numLogBands = AudioAnalysisFrame::numSpectrumBands;

    for (int i = 0; i < numLogBands; ++i)
    {
        const auto f0 = std::pow (10.0, lo + (double) i / numLogBands * (hi - lo));
        const auto f1 = std::pow (10.0, lo + (double) (i + 1) / numLogBands * (hi - lo));

        auto first = (int) (f0 / binWidth);
        if (first <= 0)
            first = 1;
        first = std::min (first, numFftBins - 1);

        auto last = std::min ((int) (f1 / binWidth), numFftBins - 1);
        last = std::max (last, first);

        logBands[i].firstBin = first;
        logBands[i].lastBin = last;
        logBands[i].tilt = (float) std::pow ((f0 + f1) * 0.5 / 100.0, 0.28);
    }
}

void AudioAnalyzer::analyse (float reactivity, float smoothing, float beatSensitivity,
                             float subGain, float bassGain, float lowMidGain, float highMidGain,
                             float airGain, float latencyMs)
{
    if (tableSampleRate != sampleRate)
        rebuildBinTables();

    const auto t = juce::jlimit (0.05f, 0.97f, smoothing);

    // Delay: the window ends d frames before the newest. Negative and non-finite latencies
    // count as 0; the clamp comes before the rounding so no value can overflow.
    const auto delaySeconds = std::max (0.0, (double) latencyMs) / 1000.0;
    const auto delay = juce::roundToInt (std::min (delaySeconds * sampleRate,
                                                   (double) maxDelaySamples));
    const auto endPosition = (writePosition - delay) & ringMask;
    const auto windowStart = endPosition - fftSize;

    // Window pass.
    copyFromRing (leftRing, windowStart, fftSize, windowLeft);
    copyFromRing (rightRing, windowStart, fftSize, windowRight);
    auto* windowMono = fft.getInput();
    copyFromRing (monoRing, windowStart, fftSize, windowMono);

    float peak = 0.0f;
    float sumMono = 0.0f, sumLeft = 0.0f, sumRight = 0.0f, sumLeftRight = 0.0f;
    float midEnergy = 0.0f, sideEnergy = 0.0f;

    for (int i = 0; i < fftSize; ++i)
    {
        const auto l = windowLeft[i];
        const auto r = windowRight[i];
        const auto m = windowMono[i];
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        sumMono += m * m;
        sumLeft += l * l;
        sumRight += r * r;
        sumLeftRight += l * r;
        const auto mid = (l + r) * 0.5f;
        const auto side = (l - r) * 0.5f;
        midEnergy += mid * mid;
        sideEnergy += side * side;
    }

    // Scopes: the newest 512 frames of the window, index 511 newest.
    constexpr auto scopeStart = fftSize - AudioAnalysisFrame::scopeSize;

    for (int j = 0; j < AudioAnalysisFrame::scopeSize; ++j)
    {
        frame.scopeLeft[j] = reactivity * windowLeft[scopeStart + j];
        frame.scopeRight[j] = reactivity * windowRight[scopeStart + j];
    }

    // Level figures.
    const auto windowRms = std::sqrt (sumMono / fftSize);
    frame.rms = windowRms * reactivity * (1.0f - t) + t * frame.rms;
    frame.peakDb = decibelsOr (peak + 0.000001f, -100.0f);
    frame.loudnessLufs = juce::jlimit (-70.0f, 0.0f,
                                       decibelsOr (frame.rms + 0.00001f, -70.0f) - 0.691f);

    // Stereo figures.
    const auto c = sumLeftRight / (std::sqrt (sumRight * sumLeft) + 0.0000001f);
    frame.correlation = stereoSmoothing * frame.correlation
                      + (1.0f - stereoSmoothing) * juce::jlimit (-1.0f, 1.0f, c);
    const auto w = sideEnergy / (sideEnergy + midEnergy + 0.0000001f);
    frame.stereoWidth = stereoSmoothing * frame.stereoWidth
                      + (1.0f - stereoSmoothing) * juce::jlimit (0.0f, 1.0f, 1.6f * std::sqrt (w));

    // Spectrum: magnitudes land in magnitudes[0..1023]; bin k's magnitude is magnitudes[k] / 1024.
    // Only those bins are read, so the mirrored upper half is not computed, and the magnitudes
    // are sqrt(re^2 + im^2) (within float rounding of std::abs, whose hypot call per bin cost
    // more than the transform itself).
    window.multiplyWithWindowingTable (windowMono, (size_t) fftSize);
    fft.perform();

    const auto* spectrum = fft.getOutput();
    for (int k = 0; k < numFftBins; ++k)
    {
        const auto re = spectrum[k].real(), im = spectrum[k].imag();
        magnitudes[k] = std::sqrt (re * re + im * im);
    }
    constexpr float magnitudeScale = 1.0f / 1024.0f;

    // Weighted bands.
    const float weights[numBands] = { subGain, bassGain, lowMidGain, highMidGain, airGain };
    float raw[numBands];

    for (int band = 0; band < numBands; ++band)
    {
        const auto& range = bandRanges[band];
        const auto n = range.endBin - range.firstBin;
        raw[band] = 0.0f;

        if (n <= 0)
            continue;

        float sum = 0.0f;
        for (int k = range.firstBin; k < range.endBin; ++k)
            sum += magnitudes[k] * magnitudeScale;

        const auto level = sum / (float) n * bandWeights[band] * reactivity * weights[band];
        raw[band] = level > 0.0f ? juce::jlimit (0.0f, 2.0f, std::pow (level, 0.75f)) : 0.0f;
    }

    float* bandValues[numBands] = { &frame.sub, &frame.bass, &frame.lowMid, &frame.highMid,
                                    &frame.air };

    for (int band = 0; band < numBands; ++band)
    {
        auto& value = *bandValues[band];
        const auto k = raw[band] > value ? t * 0.45f : t;
        value = (1.0f - k) * raw[band] + k * value;
    }

    // Centroid over all bins 1..1023.
    float centroidNumerator = 0.0f;
    float centroidDenominator = 0.000001f;

    for (int k = 1; k < numFftBins; ++k)
    {
        const auto magnitude = magnitudes[k] * magnitudeScale;
        centroidNumerator += magnitude * binFrequency[k];
        centroidDenominator += magnitude;
    }

    const auto centroidHz = std::max (centroidNumerator / centroidDenominator, centroidLowHz);
    const auto centroid = std::log10 (centroidHz / centroidLowHz) / centroidDecades;
    frame.spectralCentroid = stereoSmoothing * frame.spectralCentroid
                           + (1.0f - stereoSmoothing) * juce::jlimit (0.0f, 1.0f, centroid);

    // Onset flux and beats, from the raw band values.
    ++framesSinceBeat;
    const auto lowEnergy = raw[subBand] + raw[bassBand];
    const auto flux = 0.45f * std::max (raw[highMidBand] - previousHighMidEnergy, 0.0f)
                    + 0.65f * std::max (lowEnergy - previousLowEnergy, 0.0f);
    previousHighMidEnergy = raw[highMidBand];
    previousLowEnergy = lowEnergy;
    fluxMean = fluxAveraging * fluxMean + (1.0f - fluxAveraging) * flux;
    fluxDeviation = fluxAveraging * fluxDeviation
                  + (1.0f - fluxAveraging) * std::abs (flux - fluxMean);

    const auto threshold = 1.6f / std::max (beatSensitivity, 0.15f) * fluxDeviation + fluxMean;

    if (flux > threshold && framesSinceBeat >= beatRefractoryPasses && flux > minimumBeatFlux)
    {
        ++frame.beatCount;
        frame.beatPulse = 1.0f;
        framesSinceBeat = 0;
        frame.isBeat = true;
    }
    else
    {
        frame.beatPulse *= beatPulseDecay;
        frame.isBeat = false;
    }

    frame.latencyMs = latencyMs;
    frame.onsetFlux = flux;

    // MIDI trigger: raises the pulse and the trigger envelope, never counts as a beat.
    const auto trigger = pendingTrigger.exchange (0.0f);

    if (trigger > 0.0f)
    {
        frame.beatPulse = std::max (trigger, frame.beatPulse);
        frame.triggerLevel = std::max (trigger, frame.triggerLevel);
    }
    else
    {
        frame.triggerLevel *= triggerDecay;
    }

    // Log spectrum with peak hold.
    for (int i = 0; i < AudioAnalysisFrame::numSpectrumBands; ++i)
    {
        const auto& band = logBands[i];
        float m = 0.0f;

        for (int k = band.firstBin; k <= band.lastBin; ++k)
            m = std::max (m, magnitudes[k]);

        const auto v = band.tilt * (m / 1024.0f * 18.0f) * reactivity + 0.00001f;
        const auto level = juce::jlimit (0.0f, 1.0f, (decibelsOr (v, -72.0f) + 72.0f) / 72.0f);

        auto& value = frame.spectrum[i];
        const auto coefficient = level > value ? t * 0.4f : t;
        value = (1.0f - coefficient) * level + coefficient * value;

        auto& held = frame.peakHold[i];
        held = value >= held ? value : std::max (held - peakHoldFall, 0.0f);
    }

    // History: every row moves down by one, row 0 takes the pairwise mean of the spectrum.
    std::memmove (frame.history[1], frame.history[0],
                  sizeof (frame.history[0]) * (AudioAnalysisFrame::numHistoryRows - 1));

    for (int j = 0; j < AudioAnalysisFrame::numHistoryColumns; ++j)
        frame.history[0][j] = (frame.spectrum[2 * j] + frame.spectrum[2 * j + 1]) * 0.5f;
}

} // namespace kst
