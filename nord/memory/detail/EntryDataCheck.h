#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Checks an archive entry's data while it is copied raw: the bytes of a stored
// entry, or what zlib inflates from a deflated one, must have the size and the
// CRC-32 the directory gives. Other methods cannot be checked and are refused.
//
// Thread contract: one object per copy, on the copying thread.
namespace nordmemory::detail
{
class EntryDataCheck
{
public:
    EntryDataCheck(std::uint16_t method, std::uint32_t expectedCrc, std::int64_t compressedSize,
                   std::int64_t uncompressedSize);
    ~EntryDataCheck();
    EntryDataCheck(const EntryDataCheck&) = delete;
    EntryDataCheck& operator=(const EntryDataCheck&) = delete;

    // Feeds the next chunk of the entry's data as stored; false once the data
    // cannot be right.
    bool feed(const void* bytes, std::size_t count);
    // After the last chunk: whether the data was whole and true.
    bool finish();

private:
    std::uint16_t method;
    std::uint32_t expectedCrc, crc;
    std::int64_t expectedSize, produced = 0;
    bool ok = true, ended = false, inflating = false;
    z_stream stream {};
    std::vector<unsigned char> output;
};
} // namespace nordmemory::detail
