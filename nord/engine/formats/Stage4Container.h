#pragma once

#include "nord/engine/formats/Stage4Bits.h"
#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The Stage 4 program container: a CBIN header, the format version at byte 44
// (big-endian) and, from byte 48, a table of blocks (a length byte and that many
// payload bytes each, no count stored). Programs hold 24 blocks, synth presets
// 10, piano presets 5, organ presets 8; system settings have no table.
//
// Thread contract: pure functions on bytes and files; any thread but the audio
// thread. Errors come back in English for the log; callers show their own text.
namespace tavreldaw::nord
{
constexpr std::size_t kStage4TableStart = 48;
// The largest file the reader reads: a program's 24 blocks hold at most
// 48 + 24 x 256 = 6192 bytes and a settings file's payload is read to 124, so
// anything near this size is not a container; it is refused before reading.
constexpr std::int64_t kStage4MaxFileBytes = 65536;

// Never throws; on failure ok is false and the error text (when asked for) set.
// pathOrName names the program after its last component without extension.
Stage4Program parseStage4Container(const void* bytes, std::size_t length, const juce::String& pathOrName,
                                   juce::String* error = nullptr);

Stage4Program readStage4ProgramFile(const juce::File& file, juce::String* error = nullptr);

// Walks count blocks from byte 48. On success fills offsets and lengths of the
// payloads and returns -1; otherwise returns the index of the block that failed
// (truncatedAt tells whether its length byte was missing) and blocksRead.
int walkStage4Blocks(const std::uint8_t* bytes, std::size_t length, int count, std::size_t* offsets,
                     std::size_t* lengths, int& blocksRead, bool& truncatedAt) noexcept;
} // namespace tavreldaw::nord
