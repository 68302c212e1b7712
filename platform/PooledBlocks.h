#pragma once

#include "platform/PageMemory.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace tavrelplatform::pages
{
// Blocks for objects of a few pages each that are made by the dozen and
// written whole at once (the effect units of every engine channel): they are
// carved from shared large pages, so an engine's fourteen channels fill a
// couple of pages with a couple of page faults instead of taking one for every
// 4 KiB (on a virtual machine a fault costs tens of microseconds, and these
// were hundreds at every start). Blocks of one size are kept for reuse when
// released; the large pages they come from stay with the process (a program
// makes a bounded number of engines at once). Blocks are aligned to 64 bytes;
// a block of more than a quarter of a large page is a bulk block of its own.
//
// A class takes its storage from here through its own operator new and delete.
// Thread contract: any thread but the audio thread (a lock is taken).
class PooledBlocks
{
public:
    // Uninitialised bytes; throws std::bad_alloc when the memory cannot be had.
    static void* allocate(std::size_t bytes)
    {
        const auto size = blockSize(bytes);
        if (size > largePage / 4)
        {
            if (void* p = allocateBulk(size))
                return p;
            throw std::bad_alloc();
        }
        auto& pool = instance();
        const std::lock_guard<std::mutex> lock(pool.mutex);
        auto& kept = pool.released[size];
        if (!kept.empty())
        {
            void* p = kept.back();
            kept.pop_back();
            return p;
        }
        if (pool.left < size)
        {
            pool.next = static_cast<char*>(allocateBulk(largePage));
            pool.left = pool.next != nullptr ? largePage : 0;
            if (pool.next == nullptr)
                throw std::bad_alloc();
        }
        void* p = pool.next;
        pool.next += size;
        pool.left -= size;
        return p;
    }

    // `bytes` is what allocate was asked for.
    static void release(void* p, std::size_t bytes) noexcept
    {
        if (p == nullptr)
            return;
        const auto size = blockSize(bytes);
        if (size > largePage / 4)
        {
            releaseBulk(p);
            return;
        }
        auto& pool = instance();
        const std::lock_guard<std::mutex> lock(pool.mutex);
        try
        {
            pool.released[size].push_back(p);
        }
        catch (...)
        {
            // Not kept: the block stays unused in its page.
        }
    }

private:
    std::mutex mutex;
    char* next = nullptr;
    std::size_t left = 0;
    std::unordered_map<std::size_t, std::vector<void*>> released;

    static std::size_t blockSize(std::size_t bytes) { return roundedTo(bytes == 0 ? 1 : bytes, 64); }

    static PooledBlocks& instance()
    {
        // Never destroyed: blocks may be released by objects destroyed at exit.
        static PooledBlocks* pool = new PooledBlocks();
        return *pool;
    }
};
} // namespace tavrelplatform::pages
