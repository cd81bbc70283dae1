/*
 * Binds one FFTW plan to two buffers made with it, so callers fill the input, perform, and read
 * the output from the same memory. The plan keeps both addresses, so the buffers must stay put
 * until the plan is destroyed.
 */
#include "engine/analysis/RealSpectrumTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace kst
{

namespace
{
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }
}

RealSpectrumTransform::RealSpectrumTransform (int sizeToUse)
    : size (std::max (2, sizeToUse))
{
    input = fftwf_alloc_real ((size_t) size);
    auto* spectrum = fftwf_alloc_complex ((size_t) (size / 2 + 1));

    // A throwing constructor gets no destructor call, so both buffers are released here; freeing a
    // null one does nothing.
    if (input == nullptr || spectrum == nullptr)
    {
        fftwf_free (input);
        fftwf_free (spectrum);
        throw std::bad_alloc();
    }

    std::fill (input, input + size, 0.0f);
    output = reinterpret_cast<std::complex<float>*> (spectrum);
    std::fill (output, output + size / 2 + 1, std::complex<float>());

    const std::lock_guard<std::mutex> lock (plannerLock());
    // FFTW_ESTIMATE plans without writing to the arrays, so the zeros filled in above survive.
    plan = fftwf_plan_dft_r2c_1d (size, input, spectrum, FFTW_ESTIMATE);
}

RealSpectrumTransform::~RealSpectrumTransform()
{
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        if (plan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
    }
    fftwf_free (input);
    fftwf_free (output);
}

void RealSpectrumTransform::perform() noexcept
{
    if (plan != nullptr)
        fftwf_execute (static_cast<fftwf_plan> (plan));
}

} // namespace kst
