#pragma once

#include <cstdint>

namespace kst
{

/** The analyser's result record: written once per analysis pass by AudioAnalyzer on the message
    thread and read in place, without a lock, by the renderer, the modulation matrix, the overlays
    and the exporter: on the message thread, and on the GL render thread while a canvas renders
    through OpenGL. Every field starts at 0 except where a start value is given.
*/
struct AudioAnalysisFrame
{
    static constexpr int numSpectrumBands = 128;
    static constexpr int numHistoryRows = 32;
    static constexpr int numHistoryColumns = 64;
    static constexpr int scopeSize = 512;

    float sub = 0.0f;              // smoothed level below 60 Hz, 0..2
    float bass = 0.0f;             // 60..250 Hz, 0..2
    float lowMid = 0.0f;           // 250..2000 Hz, 0..2
    float highMid = 0.0f;          // 2000..6000 Hz, 0..2
    float air = 0.0f;              // 6000..20000 Hz, 0..2
    float rms = 0.0f;              // smoothed RMS of the mono window x reactivity
    float peakDb = -100.0f;        // window peak in dB
    float loudnessLufs = -70.0f;   // loudness figure from the smoothed RMS, -70..0
    float stereoWidth = 0.0f;      // smoothed side/total energy, 0..1
    float correlation = 1.0f;      // smoothed left/right correlation, -1..1
    float spectralCentroid = 0.0f; // 0 at 40 Hz and below, 1 at 12 kHz and above, log between
    float beatPulse = 0.0f;        // 1 on a beat, decays x0.84 per pass; raised by MIDI triggers
    bool isBeat = false;           // true on the pass that detected a beat
    int32_t beatCount = 0;         // beats detected since construction
    float triggerLevel = 0.0f;     // MIDI trigger envelope, decays x0.88 per pass
    float onsetFlux = 0.0f;        // onset flux of the last pass
    float latencyMs = 0.0f;        // latency argument of the last pass, unclamped
    float spectrum[numSpectrumBands] {};   // smoothed log-spaced levels, 20 Hz..18 kHz, 0..1
    float peakHold[numSpectrumBands] {};   // falling peak per spectrum band, 0..1
    float history[numHistoryRows][numHistoryColumns] {}; // row 0 newest, row 31 oldest
    float scopeLeft[scopeSize] {};         // last 512 left samples x reactivity
    float scopeRight[scopeSize] {};        // last 512 right samples x reactivity
};

} // namespace kst
