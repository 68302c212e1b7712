/*
 * Proves archive data while it passes through in chunks. The constructor settles whether the
 * method can be checked, feed adds each chunk to a running CRC-32 and byte count, and finish
 * compares both with the directory's values. A failure stays in ok, so later calls return false at
 * once.
 */
#include "nord/memory/detail/EntryDataCheck.h"

namespace nordmemory::detail
{
EntryDataCheck::EntryDataCheck(std::uint16_t m, std::uint32_t expected, std::int64_t compressedSize,
                               std::int64_t uncompressedSize)
    : method(m), expectedCrc(expected), crc((std::uint32_t)::crc32(0L, Z_NULL, 0)), expectedSize(uncompressedSize)
{
    if (method == 0)
        ok = compressedSize == uncompressedSize;
    else if (method == 8)
    {
        // Raw deflate data, as ZIP stores it.
        inflating = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        ok = inflating;
        output.resize(1 << 16);
    }
    else
        ok = false;
}

EntryDataCheck::~EntryDataCheck()
{
    // inflateEnd belongs to a stream that inflateInit2 accepted.
    if (inflating)
        inflateEnd(&stream);
}

bool EntryDataCheck::feed(const void* bytes, std::size_t count)
{
    if (!ok)
        return false;
    if (method == 0)
    {
        crc = (std::uint32_t)::crc32(crc, static_cast<const Bytef*>(bytes), (uInt) count);
        produced += (std::int64_t) count;
        // Surplus bytes fail here; missing ones show in finish.
        return ok = produced <= expectedSize;
    }
    stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(bytes));
    stream.avail_in = (uInt) count;
    // A full output buffer may mean more is waiting inside zlib even with all input taken, so the
    // loop goes on until a round leaves room.
    while (stream.avail_in > 0 || (!ended && stream.avail_out == 0))
    {
        if (ended)
            return ok = false; // bytes after the end of the deflate stream
        stream.next_out = output.data();
        stream.avail_out = (uInt) output.size();
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return ok = false;
        const auto made = output.size() - stream.avail_out;
        crc = (std::uint32_t)::crc32(crc, output.data(), (uInt) made);
        produced += (std::int64_t) made;
        // Stops a stream that inflates past its stated size before more is unpacked.
        if (produced > expectedSize)
            return ok = false;
        if (result == Z_STREAM_END)
            ended = true;
        else if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
        if (made == 0 && stream.avail_in == 0)
            break;
    }
    return ok;
}

bool EntryDataCheck::finish()
{
    if (!ok)
        return false;
    if (method == 8 && !ended)
        return false;
    return produced == expectedSize && crc == expectedCrc;
}
} // namespace nordmemory::detail
