#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The hash by which programs, bundle indexes and the library name sounds: a
// MurmurHash2 (multiplier 0x5bd1e995, seed 0) over the name's UTF-8 bytes that
// reads each 4-byte group big-endian and never gives 0 for a non-empty name.
// Stored values rest on both differences from the usual form.
//
// Thread contract: pure function; any thread.
namespace tavreldaw::nord
{
std::uint32_t hashNordLibraryName(const juce::String& name) noexcept;
} // namespace tavreldaw::nord
