// The timeline's sound: the clip mix, the transport on the audio threads, the mixdown file and
// the render rate.
#include "engine/TimelineModel.h"

#include <cmath>
#include <limits>

namespace kst
{

namespace
{
    // Fades of this length or shorter are off.
    constexpr double minimumFadeSeconds = 0.001;

    // Only a clip above this rate decides the rate the timeline renders at.
    constexpr double minimumRenderRate = 8000.0;

    // Soft clip: samples beyond the knee bend smoothly towards +-1 instead of being cut.
    constexpr float softClipKnee = 0.99f;
    constexpr float softClipRange = 0.01f;

    constexpr int mixdownChannels = 2;
    constexpr int mixdownBitsPerSample = 24;
    constexpr size_t mixdownStreamBufferBytes = 32768;

    // Keeps a damaged (huge) span from overflowing the sample count; far beyond any real file.
    constexpr double maximumMixdownSamples = 1.0e18;

    /** Four-point cubic (Catmull-Rom) read of x at fractional position g; the ends hold. */
    inline float readCatmullRom (const float* x, int length, double g) noexcept
    {
        if (g <= 0.0)
            return x[0];

        const int last = length - 1;

        if (g >= (double) last)
            return x[last];

        const int k = (int) g;                  // 0 <= k <= last - 1
        const float d = (float) (g - (double) k);

        const float p0 = x[k < 1 ? 0 : k - 1];
        const float p1 = x[k];
        const float p2 = x[k + 1];
        const float p3 = x[std::min (k + 2, last)];

        return p1 + d * (0.5f * (p2 - p0)
                         + d * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3
                                + d * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
    }

    /** The first sample index i in 0..n whose time start + i / rate is at or after t (n when
        none is). Estimated, then settled with the exact per-sample time, so the boundary is
        the one a sample-by-sample test would find. The estimate is clamped in double before
        it becomes an integer, so a huge or infinite time never overflows.
    */
    inline int firstSampleAtOrAfter (double t, double start, double rate, int n) noexcept
    {
        const double estimate = std::ceil ((t - start) * rate);
        int i = estimate > 0.0 ? (int) std::min (estimate, (double) n) : 0;

        while (i > 0 && start + (i - 1) / rate >= t)
            --i;

        while (i < n && start + i / rate < t)
            ++i;

        return i;
    }

    inline float softClip (float x) noexcept
    {
        if (x > softClipKnee)
            return softClipKnee + softClipRange * std::tanh ((x - softClipKnee) / softClipRange);

        if (x < -softClipKnee)
            return -softClipKnee + softClipRange * std::tanh ((x + softClipKnee) / softClipRange);

        return x;
    }
}

//==============================================================================
void TimelineModel::mixAudioInto (juce::AudioBuffer<float>& buffer, double startSeconds, double sampleRate) const
{
    buffer.clear();

    if (! (sampleRate > 0.0))
        return;

    const juce::ScopedLock sl (lock);

    const int n = buffer.getNumSamples();
    const int outputChannels = buffer.getNumChannels();

    if (n <= 0 || outputChannels <= 0)
        return;

    const double s = startSeconds;
    const double r = sampleRate;
    float* const* outputs = buffer.getArrayOfWritePointers();

    for (const auto& clip : audioClips)
    {
        if (clip.buffer == nullptr)
            continue;

        if (isValidTrackIndex (clip.track) && tracks[(size_t) clip.track].muted)
            continue;

        const auto& source = *clip.buffer;
        const int length = source.getNumSamples();
        const int sourceChannels = source.getNumChannels();
        const double clipRate = clip.sampleRate;

        // A clip without a usable rate would read one sample for its whole length.
        if (length <= 0 || sourceChannels <= 0 || ! (clipRate > 0.0))
            continue;

        const double c = clip.timelineStart;
        const double e = c + clip.duration;

        // The block ends at or before the clip, or starts at or after its end (NaN skips too).
        if (! (s + n / r > c) || ! (s < e))
            continue;

        const int first = firstSampleAtOrAfter (c, s, r, n);
        const int end = firstSampleAtOrAfter (e, s, r, n);

        const bool fadeInOn = clip.fadeIn > minimumFadeSeconds;
        const bool fadeOutOn = clip.fadeOut > minimumFadeSeconds;
        const int distinctChannels = std::min (sourceChannels, outputChannels);
        const float* const* inputs = source.getArrayOfReadPointers();

        for (int i = first; i < end; ++i)
        {
            const double f = s + i / r;
            const double g = (f - c + clip.sourceOffset) * clipRate;

            // Before the source, past its end (a clip longer than its file), or damaged.
            if (! (g >= 0.0) || g >= (double) length)
                continue;

            double gain = clip.gainLinear;
            const double intoClip = f - c;
            const double beforeEnd = e - f;

            if (fadeInOn && intoClip < clip.fadeIn)
                gain *= intoClip / clip.fadeIn;

            if (fadeOutOn && beforeEnd < clip.fadeOut)
                gain *= beforeEnd / clip.fadeOut;

            const auto sampleGain = (float) gain;
            float value = 0.0f;

            for (int j = 0; j < distinctChannels; ++j)
            {
                value = readCatmullRom (inputs[j], length, g) * sampleGain;
                outputs[j][i] += value;
            }

            // Outputs beyond the clip's channels repeat its last channel.
            for (int j = distinctChannels; j < outputChannels; ++j)
                outputs[j][i] += value;
        }
    }
}

//==============================================================================
void TimelineModel::advancePlayback (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (! playing.load() || ! (sampleRate > 0.0))
        return;

    double readPosition = playheadSeconds.load();
    mixAudioInto (buffer, readPosition, sampleRate);

    const double length = getTimelineLength();
    double next = readPosition + buffer.getNumSamples() / sampleRate;
    bool reachedEnd = false;

    if (next >= length)
    {
        if (looping.load())
        {
            next = std::fmod (next, length);
        }
        else
        {
            next = length;
            reachedEnd = true;
        }
    }

    // A seek made by the user while this block was mixed wins over the advanced position,
    // and then also over the stop at the end.
    if (playheadSeconds.compare_exchange_strong (readPosition, next) && reachedEnd)
        playing.store (false);
}

//==============================================================================
bool TimelineModel::renderAudioMixdown (const juce::File& output, double start, double end, double sampleRate) const
{
    if (! (end > start) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || ! std::isfinite (start))
        return false;

    if (output.exists() && ! output.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (output, mixdownStreamBufferBytes);

    if (! stream->openedOk())
        return false;

    auto* fileStream = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (fileStream, sampleRate, mixdownChannels,
                                                                          mixdownBitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        output.deleteFile();
        return false;
    }

    stream.release(); // the writer owns the stream now

    const auto total = (int64_t) std::min (std::floor ((end - start) * sampleRate), maximumMixdownSamples);
    juce::AudioBuffer<float> block (mixdownChannels, mixdownBlockSamples);
    bool ok = true;

    for (int64_t done = 0; done < total && ok; done += mixdownBlockSamples)
    {
        const auto count = (int) std::min<int64_t> (mixdownBlockSamples, total - done);
        block.setSize (mixdownChannels, count, false, false, true);
        mixAudioInto (block, start + (double) done / sampleRate, sampleRate);

        for (int ch = 0; ch < mixdownChannels; ++ch)
        {
            auto* samples = block.getWritePointer (ch);

            for (int i = 0; i < count; ++i)
                samples[i] = softClip (samples[i]);
        }

        ok = writer->writeFromAudioSampleBuffer (block, 0, count);
    }

    // Write the header and push everything to the file now, while a failure can still be
    // seen: the writer's destructor would swallow it.
    ok = ok && writer->flush();
    ok = ok && (fileStream->flush(), fileStream->getStatus().wasOk());
    writer.reset();

    // A full disk can leave a short file behind without the stream noticing: check the size.
    constexpr int64_t bytesPerFrame = mixdownChannels * mixdownBitsPerSample / 8;
    ok = ok && output.getSize() >= total * bytesPerFrame;

    if (! ok)
        output.deleteFile();

    return ok;
}

//==============================================================================
double TimelineModel::getAudioSampleRate (double fallback) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& clip : audioClips)
        if (clip.sampleRate > minimumRenderRate)
            return clip.sampleRate;

    return fallback;
}

} // namespace kst
