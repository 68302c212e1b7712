#pragma once

#include "nord/engine/synth/osc/NordFirmwareWave.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The synth's operating-system waves as the stage keyboard's update file holds
// them: a record that points at an LZO1X-compressed CODE image, and inside
// the image a table of 28-byte entries naming each wave, its 128 band-limited
// zones and its 16-bit samples. The reader finds the record, decompresses the
// image with the LZO library and turns a valid table into the synth's wave
// list. Every bound is checked before a read, so a damaged or hostile file
// cannot make the reader touch memory outside its buffers.
//
// Thread contract: pure functions on bytes and files, any thread but the audio
// thread (they allocate and read files).

// One wave as the synth plays it: the zones are NordFirmwareWave's slots and
// the header value (-4..0) its octave shift.
using NordOsWave = NordFirmwareWave;

// The waves of one update file and the file they came from.
struct NordOsWaveTable
{
    std::vector<NordOsWave> waves;
    juce::String sourcePath;
};

namespace Lzo1xDecompressor
{
// Decodes an LZO1X stream into `target`, resized to `declaredSize` and
// zero-filled first. True only when the stream ends with its end-of-stream
// instruction after exactly `declaredSize` bytes; an empty input, a read past
// the input, a write past the declared size or a match reaching before the
// output's start fail.
bool decompress(const std::uint8_t* source, std::size_t size, std::vector<std::uint8_t>& target,
                std::size_t declaredSize);
} // namespace Lzo1xDecompressor

namespace NordFirmwareWaves
{
// Limits of the format (bytes): the update file and a ZIP entry, the
// decompressed image, the smallest record and the guard after each zone.
inline constexpr std::int64_t kMaxUpdateFileBytes = 0x6000000;
inline constexpr std::uint32_t kMaxImageBytes = 0x4000000;
inline constexpr std::size_t kImageRecordBytes = 112;
inline constexpr std::uint32_t kImageBase = 0xC0000000u;
inline constexpr int kZoneGuardSamples = 12;
inline constexpr int kMinimumTableEntries = 8;

// The first image record (from byte 0 on) whose image decompresses into a
// buffer that holds a wave table; none otherwise.
std::unique_ptr<NordOsWaveTable> scanImage(const std::uint8_t* bytes, std::size_t size);
// The first run of at least eight valid entries (at a 4-byte aligned offset)
// that yields at least one wave; none otherwise.
std::unique_ptr<NordOsWaveTable> parseWaveTable(const std::uint8_t* image, std::size_t size);
// An update file (a ZIP archive's entries in order, or the file's bytes) read
// into a table whose source is the file's full path; none when no table is
// found or the file is missing or above 96 MiB.
std::unique_ptr<NordOsWaveTable> readUpdateFile(const juce::File& file);
// The same; without a table, whyNone names the furthest check the file got to
// and failed (for the log: a damaged file is told from a file of another kind).
std::unique_ptr<NordOsWaveTable> readUpdateFile(const juce::File& file, juce::String& whyNone);
} // namespace NordFirmwareWaves
