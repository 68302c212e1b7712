/*
 * Builds a patched copy of a stored program file: the stored bytes are parsed as the reference,
 * the blocks are located in the copy, and each block writer stores its differences. The checksum
 * comes last because it covers the data those writers change. A failed check returns an empty
 * vector before any field is written.
 */
#include "nord/engine/formats/Stage4ProgramWriter.h"

#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4Payloads.h"

#include <array>

namespace tavreldaw::nord
{
namespace
{
// The CRC covers everything after the block table's header fields.
constexpr std::size_t kCrcFrom = 44;
constexpr std::size_t kCrcAt = 24;

std::array<std::uint32_t, 256> makeCrcTable() noexcept
{
    std::array<std::uint32_t, 256> t {};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
} // namespace

std::uint32_t nordCrc32(const std::uint8_t* bytes, std::size_t length) noexcept
{
    // The language initialises a local static once, even if several threads make the first call
    // together.
    static const auto table = makeCrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> patchStage4ProgramRecord(const Stage4Program& edited, const std::vector<std::uint8_t>& stored,
                                                   std::vector<Stage4SkippedField>* skipped)
{
    // Cleared before the checks, so an empty result does not leave entries from an earlier call.
    if (skipped != nullptr)
        skipped->clear();
    const auto reference = parseStage4Container(stored.data(), stored.size(), {});
    const bool program = reference.kind == NordFileKind::Program || reference.kind == NordFileKind::LiveProgram;
    if (!reference.ok || !program || reference.header.variant == 0 || reference.blockCount != kStage4Blocks)
        return {};

    Stage4BlockWriter w;
    w.bytes = stored;
    int read = 0;
    bool truncated = false;
    // The walk gives the writer the offset and length of each block. A result of 0 or more counts
    // as failure here.
    if (walkStage4Blocks(w.bytes.data(), w.bytes.size(), kStage4Blocks, w.offset.data(), w.length.data(), read, truncated) >= 0)
        return {};

    // Capped before the cast: 0xFFFFFFFF would otherwise become -1 and count as an old version.
    const auto version = (int) juce::jmin<std::uint32_t>(reference.formatVersion, 0x7FFFFFFF);
    writeStage4ProgramBlock(w, edited, reference);
    writeStage4OrganPayload(w, edited.organ, reference.organ);
    writeStage4PianoPayload(w, edited.piano, reference.piano);
    writeStage4SynthPayload(w, edited.synth, reference.synth, version);

    if (skipped != nullptr)
        *skipped = w.skipped;
    const auto crc = nordCrc32(w.bytes.data() + kCrcFrom, w.bytes.size() - kCrcFrom);
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12 from byte 24 on.
    for (int i = 0; i < 4; ++i)
        w.bytes[kCrcAt + (size_t) i] = (std::uint8_t) (crc >> (8 * i));
    return std::move(w.bytes);
}
} // namespace tavreldaw::nord
