// Feeds arbitrary bytes to the operating-system wave reader: as an update
// file's bytes (the image search with its decompression), as a decompressed
// image (the table search) and as an LZO stream with a declared size taken
// from the first bytes. Every wave it accepts must be readable 8 samples past
// each zone's end, whatever the input.
#include "engine/session/NordFirmwareWaves.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord os waves fuzzer: %s\n", what);
    std::abort();
}

void check(const NordOsWaveTable* table)
{
    if (table == nullptr)
        return;
    if (table->waves.empty())
        fail("an empty table was returned");
    for (const auto& w : table->waves)
    {
        if (w.name.empty() || w.name.size() > 32 || w.octaveShift < -4 || w.octaveShift > 0)
            fail("a wave that breaks the rules was accepted");
        for (const auto& z : w.slots)
            if ((std::uint64_t) z.start + z.length + 8 > w.samples.size())
                fail("a zone reads past its samples");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(NordFirmwareWaves::scanImage(data, size).get());
    check(NordFirmwareWaves::parseWaveTable(data, size).get());
    if (size >= 3)
    {
        // A declared size of up to 64 KiB from the first two bytes.
        const std::size_t declared = ((std::size_t) data[0] << 8 | data[1]) + 1;
        std::vector<std::uint8_t> out;
        if (Lzo1xDecompressor::decompress(data + 2, size - 2, out, declared) && out.size() != declared)
            fail("a stream decoded to another size than declared");
    }
    return 0;
}
