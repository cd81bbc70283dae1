/*
 * Reduces the part of a clip's audio that it plays to a fixed number of peak levels, read from
 * channel 0 only.
 */
#include "engine/timeline/TimelineModel.h"

namespace kst
{

void TimelineModel::updateWaveformPeaks (AudioClip& clip)
{
    // Zeroed before the checks, so a clip without usable audio still has a full-size, flat list.
    clip.waveformPeaks.assign ((size_t) numWaveformPeaks, 0.0f);

    if (clip.buffer == nullptr || clip.buffer->getNumChannels() < 1)
        return;

    const int64_t length = clip.buffer->getNumSamples();
    const double rate = clip.sampleRate;

    // Written as a negation so that a NaN rate is rejected too.
    if (length <= 0 || ! (rate > 0.0))
        return;

    // Clamp in double first: a damaged (huge or NaN) offset or duration must not overflow the
    // conversion to a sample index.
    const auto toSamples = [rate] (double seconds, double upper) -> int64_t
    {
        const double samples = rate * seconds;
        return samples > 0.0 ? (int64_t) std::min (samples, upper) : 0;
    };

    const int64_t first = toSamples (clip.sourceOffset, (double) (length - 1));
    const int64_t available = length - first;
    const int64_t wanted = clip.duration > 0.0 ? toSamples (clip.duration, (double) length) : available;
    // At 48000 Hz with 48000 samples, offset 0.5 s and duration 2 s leave available 24000 and
    // wanted 48000, so 24000 are divided among the bins.
    const int64_t dividend = wanted <= 0 ? 1 : std::min (available, wanted);
    const int64_t perBin = std::max<int64_t> (1, dividend / numWaveformPeaks);

    const auto* samples = clip.buffer->getReadPointer (0);

    for (int bin = 0; bin < numWaveformPeaks; ++bin)
    {
        // Bins starting past the buffer's end are empty and stay 0.
        const int64_t begin = std::min (first + perBin * bin, length);
        const int64_t end = std::min (begin + perBin, length);

        float peak = 0.0f;

        for (int64_t i = begin; i < end; ++i)
            peak = std::max (peak, std::abs (samples[i]));

        clip.waveformPeaks[(size_t) bin] = juce::jlimit (0.0f, 1.0f, peak);
    }
}

} // namespace kst
