#pragma once

#include "nord/engine/formats/Stage4Bits.h"
#include "nord/engine/formats/Stage4Program.h"

#include <cstdint>
#include <vector>

// The program store writer: patches the fields a user edited into a copy of the
// stored program file and refreshes its CRC-32, so every bit that was not edited
// (including what no decoder understands) stays as it was.
//
// Thread contract: pure function; any thread but the audio thread.
namespace tavreldaw::nord
{
// Empty when the stored bytes are not a 24-block program or live program of the
// header variant that carries a CRC-32 (the caller then keeps the old file).
// Edited fields that do not fit in their (shorter, older) block are left out;
// when skipped is given it lists them, so the store can tell the user that an
// edit was not kept rather than report success.
std::vector<std::uint8_t> patchStage4ProgramRecord(const Stage4Program& edited, const std::vector<std::uint8_t>& stored,
                                                   std::vector<Stage4SkippedField>* skipped = nullptr);

// The CRC used by PKZIP (reflected 0xEDB88320, initial and final inversion).
std::uint32_t nordCrc32(const std::uint8_t* bytes, std::size_t length) noexcept;
} // namespace tavreldaw::nord
