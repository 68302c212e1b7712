#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// One entry of a ZIP file as its central directory describes it (values as
// stored; the sizes and offset come from 32-bit fields).
//
// Thread contract: a plain value, copied freely.
struct ZipEntryInfo
{
    juce::String name; // decoded as UTF-8, every '\' turned into '/'
    std::uint16_t flags = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::int64_t compressedSize = 0;
    std::int64_t uncompressedSize = 0;
    std::int64_t localHeaderOffset = 0;
};
