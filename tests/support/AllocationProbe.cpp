#include "support/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
thread_local bool armedHere = false;
std::atomic<bool> armedEverywhere { false };
std::atomic<long> allocations { 0 };

void countOne() noexcept
{
    if (armedHere || armedEverywhere.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n)
{
    countOne();
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    countOne();
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    countOne();
    return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tavreltest
{
AllocationProbe::AllocationProbe(Scope s) : scope(s)
{
    allocations.store(0);
    if (scope == Scope::thisThread)
        armedHere = true;
    else
        armedEverywhere.store(true);
}

AllocationProbe::~AllocationProbe()
{
    if (scope == Scope::thisThread)
        armedHere = false;
    else
        armedEverywhere.store(false);
}

long AllocationProbe::count() const
{
    return allocations.load();
}
} // namespace tavreltest
