#pragma once

#include <cstddef>

namespace qvtest
{

/** Counts the heap allocations made on the calling thread while it is alive.
    The counting operator new lives in AllocationCounter.cpp, linked into the test binary only;
    under a sanitizer the sanitizer's allocation hook counts instead (malloc included).
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** Counts the heap allocations made on every thread of the process while it is alive (for code
    that hands work to other threads, such as the frame workers). */
class ScopedProcessAllocationCounter
{
public:
    ScopedProcessAllocationCounter();
    ~ScopedProcessAllocationCounter();

    std::size_t getCount() const;

    ScopedProcessAllocationCounter (const ScopedProcessAllocationCounter&) = delete;
    ScopedProcessAllocationCounter& operator= (const ScopedProcessAllocationCounter&) = delete;

private:
    std::size_t startCount;
};

} // namespace qvtest
