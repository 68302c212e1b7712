#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tavreltest
{
// How many of the pages lying wholly inside [p, p + bytes) the system backs
// with memory, by its own account (mincore); (size_t) -1 when it cannot say.
inline std::size_t backedPages(const void* p, std::size_t bytes)
{
    const auto page = (std::uintptr_t) sysconf(_SC_PAGESIZE);
    const auto start = ((std::uintptr_t) p + page - 1) / page * page;
    const auto end = ((std::uintptr_t) p + bytes) / page * page;
    if (end <= start)
        return 0;
    std::vector<unsigned char> in((end - start) / page);
    if (mincore((void*) start, end - start, in.data()) != 0)
        return (std::size_t) -1;
    return (std::size_t) std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
}
} // namespace tavreltest
