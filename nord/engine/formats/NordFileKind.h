#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// File kinds of the stage keyboard and the header its files share.
//
// Thread contract: pure functions on bytes, names and files; any thread except
// the audio thread (detectNordFileKind reads a file).
namespace tavreldaw::nord
{
// Kind codes; other code compares them by range (1..4 pianos and samples,
// 5..9 Stage 4 programs and presets), so the numbers are fixed.
enum class NordFileKind : std::uint8_t
{
    Unknown = 0,
    Piano = 1,
    Sample = 2,
    Sample3 = 3,
    Sample4 = 4,
    Program = 5,
    LiveProgram = 6,
    SynthPreset = 7,
    PianoPreset = 8,
    OrganPreset = 9,
    SystemSettings = 10,
    Bundle = 11,
};

// The decoded "CBIN" header; every field is zero when the header is not found.
struct CbinHeader
{
    bool found = false;
    std::uint8_t variant = 0; // 0: payload length at 16 and a CRC-16 trailer
    std::uint8_t byte5 = 0;
    char typeTag[5] {};
    std::uint16_t wordA = 0, wordB = 0; // bank and position in program files
    std::uint32_t length16 = 0;
    std::uint16_t version = 0;
    std::uint32_t version32 = 0;
    std::uint32_t length24 = 0; // non-zero variant; CRC-32 of bytes 44.. in Stage 4 programs
    std::uint32_t payloadLength = 0;
    std::uint16_t trailer = 0;
};

CbinHeader readCbinHeader(const void* bytes, std::size_t length) noexcept;

// Kind from the first bytes (a PKZIP signature or the header's tag), falling
// back to the extension (".ns4p", with its dot). bytes may be null.
NordFileKind classifyNordFileData(const void* bytes, std::size_t length, const juce::String& extension);

// Reads at most the first 64 bytes of an existing file; by extension otherwise.
NordFileKind detectNordFileKind(const juce::File& file);

// By name alone; a name without a dot counts as an extension ("npno").
NordFileKind detectNordFileKindByName(const juce::String& name);

// The name without the first known extension it ends with (long forms first).
juce::String stripNordFileExtension(const juce::String& name);

bool isNordBundleExtension(const juce::String& extension);

// Single files and nested bundles that the library and bundles may carry (not ".zip").
bool isNordLibraryFileExtension(const juce::String& extension);

// Last component of a path written with either kind of slash.
juce::String nordPathFileName(const juce::String& path);
// That component up to its last dot; empty when it has no dot.
juce::String nordPathBaseName(const juce::String& path);
} // namespace tavreldaw::nord
