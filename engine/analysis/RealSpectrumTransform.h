#pragma once

#include <complex>

namespace kst
{

/** The forward transform of a block of real samples to its lower half-spectrum (bins 0 to
    size / 2), on FFTW, out of place.

    The framework's FFTW engine plans its real transform in place, and FFTW's in-place real
    plans take a scratch buffer from the heap on every call; an out-of-place plan needs none, so
    a transform here never allocates once it is made.

    Threads: made and destroyed on any thread (FFTW's planner is not thread-safe; the plans of
    all instances are made and destroyed under one lock); perform, getInput and getOutput on
    the owner's thread only. */
class RealSpectrumTransform
{
public:
    /** size: a power of two, at least 2. */
    explicit RealSpectrumTransform (int size);
    ~RealSpectrumTransform();

    int getSize() const noexcept { return size; }

    /** The size samples to transform; kept between calls. */
    float* getInput() noexcept { return input; }

    /** Bins 0 to size / 2 of the last perform (unscaled: a full-scale sine at a bin centre reads
        size / 2). */
    const std::complex<float>* getOutput() const noexcept { return output; }

    void perform() noexcept;

private:
    const int size;
    float* input = nullptr;
    std::complex<float>* output = nullptr;
    void* plan = nullptr;

    RealSpectrumTransform (const RealSpectrumTransform&) = delete;
    RealSpectrumTransform& operator= (const RealSpectrumTransform&) = delete;
};

} // namespace kst
