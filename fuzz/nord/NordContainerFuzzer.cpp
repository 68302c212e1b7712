// Feeds arbitrary bytes to the Stage 4 container parser and the file-kind
// checks. A refused file must say why; an accepted program must patch back,
// unedited, to its own bytes with only the checksum refreshed.
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4ProgramWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord container fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void) classifyNordFileData(data, size, ".ns4p");
    (void) readCbinHeader(data, size);

    juce::String error;
    const auto program = parseStage4Container(data, size, "Fuzz.ns4p", &error);
    if (!program.ok)
    {
        if (error.isEmpty())
            fail("a refused container gave no error text");
        return 0;
    }
    if (program.parsedEnd > size || program.fileSize != size)
        fail("parsed beyond the buffer");
    if (program.tempo < 30 || program.tempo > 285 || program.transpose < -6 || program.transpose > 6)
        fail("program values out of range");

    const std::vector<std::uint8_t> stored(data, data + size);
    const auto patched = patchStage4ProgramRecord(program, stored);
    if (patched.empty())
        return 0;
    if (patched.size() != size || std::memcmp(patched.data(), data, 24) != 0
        || std::memcmp(patched.data() + 28, data + 28, size - 28) != 0)
        fail("an unedited program did not patch back to its own bytes");
    const auto crc = nordCrc32(patched.data() + 44, size - 44);
    if (patched[24] != (std::uint8_t) crc || patched[27] != (std::uint8_t) (crc >> 24))
        fail("checksum not stored");
    return 0;
}
