#pragma once

#include <cstddef>
#include <cstdint>

// Writes a bank (0..7) and a position (0..63) into a stage-keyboard program's
// header (16-bit little-endian words at bytes 12 and 14) and renews the CRC-16
// trailer of the header variant that has one (format flag 0). False, with the
// image untouched, for a missing "CBIN" header, a bank or position out of range,
// or a CRC image of 27 bytes or less.
//
// Thread contract: a pure function on the caller's bytes.
bool stampProgramLocation(std::uint8_t* image, std::size_t length, int bank, int position);
