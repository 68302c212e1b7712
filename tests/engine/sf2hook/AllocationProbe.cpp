/*
 * Each operator new replaced here takes memory from malloc and, while the calling thread's flag is
 * set, adds to that thread's counter, which a probe zeroes and reads.
 */
#include "AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local size_t allocations = 0;

void* allocate(std::size_t n)
{
    if (armed)
        ++allocations;
    // malloc(0) may return null, which would look like exhaustion and throw, so zero bytes become
    // one.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace sf2test
{
AllocationProbe::AllocationProbe()
{
    // Probes on one thread share this counter and flag, so a nested one would restart the outer
    // count and end it early.
    allocations = 0;
    armed = true;
}
AllocationProbe::~AllocationProbe() { armed = false; }
size_t AllocationProbe::count() const { return allocations; }
} // namespace sf2test
