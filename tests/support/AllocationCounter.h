#pragma once

#include <cstddef>

namespace qvtest
{

/** Counts the heap allocations made on the calling thread while it is alive.
    The counting operator new lives in AllocationCounter.cpp, linked into the test binary only.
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

} // namespace qvtest
