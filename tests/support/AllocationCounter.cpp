#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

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

namespace qvtest
{

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationsOnThisThread), wasCounting (countingOnThisThread)
{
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
