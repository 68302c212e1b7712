#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Large blocks whose cost is decided by the system's pages rather than by the
// bytes asked for. Two kinds:
//
// - Zeroed blocks start as zeros without being written: from 64 KiB on they
//   are pages the system backs only where something writes, so a delay line or
//   a buffer sized for the longest block the engine accepts costs memory, and
//   the page faults of touching it, only on the channels that use it and only
//   as far as they use it. Whoever writes a page first takes its fault, usually
//   the audio thread when an effect first runs: a line written in order meets a
//   new page every 4 KiB, and its owner clears only what it wrote, so a clear
//   never touches a page that was not already in use.
// - Bulk blocks hold data written once and read at random for a long time (a
//   SoundFont's samples): from 2 MiB on they sit on 2 MiB boundaries and ask
//   the system for large pages, which a 141 MB bank then fills with about 70
//   page faults instead of 36000, and which its voices read with fewer
//   address-translation misses. On a virtual machine the first touch of memory
//   the host has not backed lately is slow either way (a bank's process then
//   spends most of its time clearing pages), but the large pages still win:
//   in alternating pairs of whole renders of the 141 MB bank, with the advice
//   every run cost less CPU than its partner without it (0.34-1.08 s against
//   0.86-1.33 s), and the small bank too (0.20-0.25 s against 0.25-0.32 s).
//
// Thread contract: plain allocation functions, any thread but the audio thread.
namespace tavrelplatform::pages
{
constexpr std::size_t mappedFrom = 64 * 1024;
constexpr std::size_t largePage = 2 * 1024 * 1024;

inline std::size_t roundedTo(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

// Zero bytes, or nullptr when the memory cannot be had.
inline void* allocateZeroed(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= mappedFrom)
    {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
#endif
    return std::calloc(bytes, 1);
}

// `bytes` is what allocateZeroed was asked for.
inline void releaseZeroed(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
#if defined(__linux__)
    if (bytes >= mappedFrom)
    {
        munmap(p, bytes);
        return;
    }
#endif
    std::free(p);
}

// Uninitialised bytes, or nullptr.
inline void* allocateBulk(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= largePage)
    {
        void* p = nullptr;
        const auto rounded = roundedTo(bytes, largePage);
        if (posix_memalign(&p, largePage, rounded) != 0)
            return nullptr;
        madvise(p, rounded, MADV_HUGEPAGE); // advice only: plain pages when refused
        return p;
    }
#endif
    return std::malloc(bytes == 0 ? 1 : bytes);
}

inline void releaseBulk(void* p) noexcept
{
    std::free(p);
}

// A standard allocator of zeroed blocks whose value-initialised elements are
// left as those zeros: resize() on fresh storage writes nothing. Only for
// element types whose zero bytes are their value-initialised state.
template <typename T>
struct ZeroedAllocator
{
    using value_type = T;

    ZeroedAllocator() noexcept = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        if (void* p = allocateZeroed(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept { releaseZeroed(p, n * sizeof(T)); }

    // Value-initialisation of a fresh element: the zeros are already there.
    template <typename U>
    void construct(U*) noexcept
    {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const ZeroedAllocator<U>&) const noexcept
    {
        return false;
    }
};

template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

// Gives the vector n zero elements. Storage of another size is replaced by a
// fresh zeroed block, untouched (true). Storage of this size is kept as it is
// (false): its owner clears what it wrote, which is all it can have written.
template <typename T>
bool resizeZeroed(ZeroedVector<T>& v, std::size_t n)
{
    if (v.size() == n)
        return false;
    ZeroedVector<T>().swap(v);
    v.resize(n);
    return true;
}
} // namespace tavrelplatform::pages
