#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

// A sanitizer brings its own allocator and its own operator new: replacing that collides with
// ThreadSanitizer's, and would hide new/delete mismatches from AddressSanitizer. Under a
// sanitizer the count comes from its allocation hook instead, which sees malloc as well.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QV_SANITIZER_ALLOCATOR 1
 #endif
#endif
#ifndef QV_SANITIZER_ALLOCATOR
 #define QV_SANITIZER_ALLOCATOR 0
#endif

namespace
{
    thread_local bool countingOnThisThread = false;
    thread_local std::size_t allocationsOnThisThread = 0;
    std::atomic<int> processCounters { 0 };
    std::atomic<std::size_t> allocationsInProcess { 0 };

    void count()
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;
        if (processCounters.load (std::memory_order_relaxed) > 0)
            allocationsInProcess.fetch_add (1, std::memory_order_relaxed);
    }
}

#if QV_SANITIZER_ALLOCATOR

// Declared by the sanitizers' allocator_interface.h, which GCC does not install.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, std::size_t) { count(); },
        [] (const volatile void*) {});

    /** Without the hook nothing would be counted, and every count would pass as zero. */
    void requireAllocationHook()
    {
        if (allocationHookInstalled == 0)
            throw std::runtime_error ("the sanitizer did not take the allocation hook");
    }
}

#else

namespace
{
    void requireAllocationHook() {}

    void* countedAllocate (std::size_t size)
    {
        count();

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// C libraries allocate with malloc's family, which the operators above never see. Their aligned
// allocations (FFTW's scratch buffers, for one) are counted here through glibc's own entry points;
// plain malloc stays the C library's, so that the rest of the process is undisturbed.
#if defined(__GLIBC__)
extern "C" void* __libc_memalign (std::size_t alignment, std::size_t size);

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    count();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *result = __libc_memalign (alignment, size == 0 ? 1 : size);
    return *result != nullptr ? 0 : ENOMEM;
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}
#endif

#endif

namespace qvtest
{

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationsOnThisThread), wasCounting (countingOnThisThread)
{
    requireAllocationHook();
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingOnThisThread = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const
{
    return allocationsOnThisThread - startCount;
}

ScopedProcessAllocationCounter::ScopedProcessAllocationCounter()
{
    requireAllocationHook();
    ++processCounters;
    startCount = allocationsInProcess.load();
}

ScopedProcessAllocationCounter::~ScopedProcessAllocationCounter()
{
    --processCounters;
}

std::size_t ScopedProcessAllocationCounter::getCount() const
{
    return allocationsInProcess.load() - startCount;
}

} // namespace qvtest
