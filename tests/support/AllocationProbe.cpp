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
thread_local bool failHere = false;
thread_local bool setAsideHere = false;
thread_local long setAsideCount = 0;
std::atomic<bool> armedEverywhere { false };
std::atomic<long> allocations { 0 };

void countOne() noexcept
{
    if (setAsideHere)
    {
        ++setAsideCount;
        return;
    }
    if (armedHere || armedEverywhere.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n)
{
    if (failHere)
        throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The C allocator is counted as well: buffers such as the framework's audio
// buffers grow through malloc and realloc, not through operator new. The
// replacements forward to the C library's own allocator. Sanitizer builds keep
// their own interceptors (replacing malloc there would hide allocations from
// them), so there only operator new is counted.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TAVREL_COUNT_C_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TAVREL_COUNT_C_ALLOCATOR 0
#endif
#endif
#if !defined(TAVREL_COUNT_C_ALLOCATOR) && defined(__GLIBC__)
#define TAVREL_COUNT_C_ALLOCATOR 1
#endif
#if !defined(TAVREL_COUNT_C_ALLOCATOR)
#define TAVREL_COUNT_C_ALLOCATOR 0
#endif

#if TAVREL_COUNT_C_ALLOCATOR
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    countOne();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    countOne();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    countOne();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n)
{
    countOne();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    countOne();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    countOne();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

// With the C allocator counted, operator new is counted through its malloc.
void* operator new(std::size_t n)
{
    if (!TAVREL_COUNT_C_ALLOCATOR)
        countOne();
    return allocate(n);
}
void* operator new[](std::size_t n)
{
    if (!TAVREL_COUNT_C_ALLOCATOR)
        countOne();
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (!TAVREL_COUNT_C_ALLOCATOR)
        countOne();
    if (failHere)
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (!TAVREL_COUNT_C_ALLOCATOR)
        countOne();
    if (failHere)
        return nullptr;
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

FailingAllocations::FailingAllocations() { failHere = true; }
FailingAllocations::~FailingAllocations() { failHere = false; }

SetAsideAllocations::SetAsideAllocations() : start(setAsideCount), outer(setAsideHere) { setAsideHere = true; }
SetAsideAllocations::~SetAsideAllocations() { setAsideHere = outer; }
long SetAsideAllocations::count() const { return setAsideCount - start; }
} // namespace tavreltest

namespace
{
void allocationProbeNoExitWork() {}
} // namespace

void tavreltest::fillExitHandlerBlock()
{
#if TAVREL_COUNT_C_ALLOCATOR
    // The handlers live in blocks of 32; the registration that starts a block
    // allocates it, 31 more fill it.
    for (int i = 0; i < 64; ++i)
    {
        long allocated = 0;
        {
            AllocationProbe probe;
            std::atexit(allocationProbeNoExitWork);
            allocated = probe.count();
        }
        if (allocated > 0)
        {
            for (int k = 0; k < 31; ++k)
                std::atexit(allocationProbeNoExitWork);
            return;
        }
    }
#endif
}
