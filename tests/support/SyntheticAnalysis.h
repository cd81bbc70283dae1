#pragma once

#include "engine/analysis/AudioAnalysisFrame.h"

#include <cmath>

namespace qvtest
{

/** One fixed, busy analysis frame for drawing tests and benchmarks: every band, the spectrum,
    the peaks, both scope channels and the history are non-zero and uneven (so that no look is
    symmetric by accident), the beat pulse is 0.7 and the correlation 0.3. */
inline kst::AudioAnalysisFrame makeSyntheticAnalysisFrame()
{
    kst::AudioAnalysisFrame a;
    a.sub = 0.8f;
    a.bass = 0.9f;
    a.lowMid = 0.6f;
    a.highMid = 0.5f;
    a.air = 0.4f;
    a.rms = 0.35f;
    a.peakDb = -3.0f;
    a.loudnessLufs = -14.0f;
    a.stereoWidth = 0.4f;
    a.correlation = 0.3f;
    a.spectralCentroid = 0.45f;
    a.beatPulse = 0.7f;

    for (int i = 0; i < kst::AudioAnalysisFrame::numSpectrumBands; ++i)
    {
        const auto u = (float) i / (float) kst::AudioAnalysisFrame::numSpectrumBands;
        a.spectrum[i] = 0.12f + 0.75f * (0.5f + 0.5f * std::sin (0.21f * (float) i + 0.3f)) * (1.0f - 0.55f * u);
        a.peakHold[i] = std::fmin (1.0f, a.spectrum[i] + 0.06f + 0.04f * std::cos (0.5f * (float) i));
    }

    constexpr float twoPi = 6.2831853f;
    for (int k = 0; k < kst::AudioAnalysisFrame::scopeSize; ++k)
    {
        const auto u = (float) k / (float) kst::AudioAnalysisFrame::scopeSize;
        a.scopeLeft[k] = 0.55f * std::sin (twoPi * 3.3f * u + 0.4f) + 0.18f * std::sin (twoPi * 17.0f * u);
        a.scopeRight[k] = 0.45f * std::sin (twoPi * 3.3f * u + 1.2f) + 0.15f * std::cos (twoPi * 11.0f * u);
    }

    for (int r = 0; r < kst::AudioAnalysisFrame::numHistoryRows; ++r)
        for (int c = 0; c < kst::AudioAnalysisFrame::numHistoryColumns; ++c)
            a.history[r][c] = a.spectrum[(2 * c + r) % kst::AudioAnalysisFrame::numSpectrumBands] * (1.0f - (float) r / 40.0f);

    return a;
}

} // namespace qvtest
