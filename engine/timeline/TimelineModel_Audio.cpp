// The timeline's sound: the clip mix, the transport on the audio threads, the mixdown file and
// the render rate.
#include "engine/timeline/TimelineModel.h"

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

    // Samples worked out together by the mix (on the audio thread's stack).
    constexpr int mixChunkSamples = 128;

    // Keeps a damaged (huge) span from overflowing the sample count; far beyond any real file.
    constexpr double maximumMixdownSamples = 1.0e18;

    /** Where a four-point cubic (Catmull-Rom) read at fractional position g takes its points:
        the four indices and the fraction. At or before the first sample, and at or after the
        last, the fraction is 0 and the read gives that end sample. Worked out once per output
        sample and used for every channel of the clip.
    */
    struct CubicTap
    {
        int i0 = 0, i1 = 0, i2 = 0, i3 = 0;
        float d = 0.0f;

        CubicTap() noexcept = default;

        CubicTap (double g, int length) noexcept
        {
            const int last = length - 1;

            if (g <= 0.0)
            {
                i0 = i1 = i2 = i3 = 0;
                d = 0.0f;
            }
            else if (g >= (double) last)
            {
                i0 = i1 = i2 = i3 = last;
                d = 0.0f;
            }
            else
            {
                const int k = (int) g;          // 0 <= k <= last - 1
                d = (float) (g - (double) k);
                i0 = k < 1 ? 0 : k - 1;
                i1 = k;
                i2 = k + 1;
                i3 = std::min (k + 2, last);
            }
        }

        float read (const float* x) const noexcept
        {
            const float p0 = x[i0], p1 = x[i1], p2 = x[i2], p3 = x[i3];

            return p1 + d * (0.5f * (p2 - p0)
                             + d * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3
                                    + d * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
        }
    };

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

        int first = firstSampleAtOrAfter (c, s, r, n);
        int end = firstSampleAtOrAfter (e, s, r, n);

        // The source position of sample i; it only grows with i.
        const double offset = clip.sourceOffset;
        const auto sourcePosition = [=] (int i) { return (s + i / r - c + offset) * clipRate; };

        // Samples before the source or past its end (a clip longer than its file) are silent.
        // The position grows with i, so the samples that read the source are one run.
        while (first < end && ! (sourcePosition (first) >= 0.0))
            ++first;

        while (end > first && ! (sourcePosition (end - 1) < (double) length))
            --end;

        const bool fadeInOn = clip.fadeIn > minimumFadeSeconds;
        const bool fadeOutOn = clip.fadeOut > minimumFadeSeconds;
        const double fadeInScale = fadeInOn ? 1.0 / clip.fadeIn : 0.0;
        const double fadeOutScale = fadeOutOn ? 1.0 / clip.fadeOut : 0.0;
        const double gainLinear = clip.gainLinear;
        const int distinctChannels = std::min (sourceChannels, outputChannels);
        const float* const* inputs = source.getArrayOfReadPointers();

        // In chunks: first where each sample reads and how loud, then every channel from that.
        // Keeping the two apart lets the samples' work overlap instead of queueing behind each
        // sample's long chain of arithmetic.
        for (int chunkStart = first; chunkStart < end; chunkStart += mixChunkSamples)
        {
            const int count = std::min (mixChunkSamples, end - chunkStart);
            CubicTap taps[mixChunkSamples];
            float gains[mixChunkSamples];

            for (int k = 0; k < count; ++k)
            {
                const int i = chunkStart + k;
                const double f = s + i / r;
                const double g = (f - c + offset) * clipRate;

                double gain = gainLinear;
                const double intoClip = f - c;
                const double beforeEnd = e - f;

                if (fadeInOn && intoClip < clip.fadeIn)
                    gain *= intoClip * fadeInScale;

                if (fadeOutOn && beforeEnd < clip.fadeOut)
                    gain *= beforeEnd * fadeOutScale;

                gains[k] = (float) gain;
                taps[k] = CubicTap (g, length);
            }

            // Outputs beyond the clip's channels repeat its last channel.
            for (int j = 0; j < outputChannels; ++j)
            {
                const float* x = inputs[std::min (j, distinctChannels - 1)];
                float* out = outputs[j] + chunkStart;

                for (int k = 0; k < count; ++k)
                    out[k] += taps[k].read (x) * gains[k];
            }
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
