#pragma once

#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NpnoInfo.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A piano file loaded whole: its recorded notes (strokes: strikes, releases and
// pedal noises, each coded with a small fixed linear predictor and packed
// residuals), the zones that map played keys to sample keys, and the per-key
// tables the piano voices read.
//
// The file is read into memory the bank owns. It is not memory-mapped: a
// mapped file that shrinks, or sits on a disk that goes away, faults (SIGBUS)
// on the first access past its new end, and that access would come from a
// voice on the audio thread.
//
// Thread contract: a bank is loaded once off the audio thread and is then
// immutable; it is shared read-only (shared ownership) by voices on the audio
// thread without locking. An NpnoStrokeDecoder belongs to one voice: no
// allocation, no lock, no I/O.
namespace tavreldaw::nord
{
struct NpnoZone
{
    std::int32_t rootKey = 0;
    std::int32_t minKey = 128, maxKey = -1;
    std::uint32_t firstStroke = 0, strokeCount = 0;
    bool hasAltStrikes = false, hasReleases = false;
};

struct NpnoStroke
{
    enum Kind : std::uint8_t { Strike = 0, AltStrike = 1, Release = 2, PedalNoise = 3 };

    std::uint32_t dataOffset = 0; // from chunk byte 0
    std::uint8_t kind = Strike;
    std::uint8_t velocityRaw = 0;
    std::int32_t velocity = 0;
    std::uint32_t lengthFrames = 0;
    std::uint16_t blockCount = 0;
    std::int32_t warmUp[2][4] {}; // oldest first
    std::uint32_t loopStart = 0, loopLength = 0;
    double loopGain = 0.0;
    std::uint8_t rootKey = 60;
    float releasePower = 0.0001f;
    std::int16_t level = 0;
    std::uint8_t recordedNote = 0;
    std::int32_t counterpartVelocity = 0;
    std::uint8_t damp = 0, dampAlt = 0;
    std::uint32_t decayByOffset[15] {};
};

class NpnoBank
{
public:
    // Largest piano file read; stroke offsets are 32-bit, so no real file is larger.
    static constexpr std::int64_t kMaxFileBytes = 0x7FF00000;
    // Most frames decodeStroke gives in one call (10 minutes at the voices' rate).
    static constexpr std::size_t kMaxDecodeFrames = 43402u * 600u;

    NpnoBank() = default;
    NpnoBank(const NpnoBank&) = delete;
    NpnoBank& operator=(const NpnoBank&) = delete;

    bool loadFile(const juce::File& file, juce::String* error = nullptr);
    bool loadFromMemory(const void* bytes, std::size_t length, const juce::String& fileName, juce::String* error = nullptr);
    // The bytes must outlive the bank's use.
    bool parse(const void* bytes, std::size_t length, const juce::String& fileName, juce::String* error = nullptr);

    int findKeyZone(int key) const noexcept;
    const NpnoStroke* findStroke(int zone, int velocity, bool alternate) const noexcept;
    const NpnoStroke* findCounterpartStroke(int zone, int velocity, int kindFlag) const noexcept;
    const NpnoStroke* findReleaseStroke(int zone, int velocity) const noexcept;
    const NpnoStroke* findNearestKind3Stroke(int velocity) const noexcept;

    bool isAcousticModel() const;
    bool isElectricModel() const;
    bool isDigitalModel() const noexcept;
    bool isElectricPianoModel() const noexcept;
    bool isClavinetModel() const noexcept;

    // Up to frameCount frames (capped at kMaxDecodeFrames), scaled by 1/4096.
    void decodeStroke(const NpnoStroke& stroke, std::size_t frameCount, std::vector<float>& left, std::vector<float>& right,
                      bool loop) const;

    juce::MemoryBlock ownedData;
    CbinHeader header;
    NpnoInfo info;
    const std::uint8_t* chunk = nullptr;
    std::size_t chunkSize = 0;
    bool loaded = false, hasAltStrikes = false, hasKind3Strokes = false;
    std::uint8_t familyCode = 0, modelType = 0;
    std::uint16_t formatVersion = 0;
    std::int32_t velocityScale = 1, channels = 2, blockWords = 1022;
    juce::String name, variant, fileName;
    std::vector<NpnoZone> zones;
    std::vector<NpnoStroke> strokes;
    std::array<std::int16_t, 128> keyZone {};
    std::array<std::int8_t, 128> keyPitch {};
    std::array<std::int16_t, 128> keyGainOffset {};
    std::int32_t gainOffset = 0;
    std::array<std::uint8_t, 128> keyDamp {}, keyBlend {}, releaseLevel {};
    std::array<std::uint8_t, 122> releaseLevelAlt {};
    std::uint8_t dampMode = 0, dampModeAlt = 0;
    bool hasAltDamp = false;

private:
    void reset(const juce::String& name);
    bool fail(juce::String* error, const char* text);
    const NpnoStroke* findInZone(int zone, int kind, int velocity) const noexcept;
    void measureReleasePower();
};

// Decodes one stroke frame by frame; a small fixed record, so a voice holds
// one by value and restarts it without allocating.
class NpnoStrokeDecoder
{
public:
    bool start(const NpnoBank& bank, const NpnoStroke& stroke, bool loop) noexcept;
    bool nextFrame(std::int32_t& left, std::int32_t& right) noexcept;
    bool nextFrameScaled(float& left, float& right) noexcept;

    // Frames read so far; back at the loop start after each turn of a loop.
    std::uint32_t position() const noexcept { return state.position; }
    // True from the loop start on when a loop is playing.
    bool inLoop() const noexcept { return snapshotTaken; }
    // The first byte of the current block's header word, which holds the
    // block's level in dB; -1 before the first block.
    int blockLevelByte() const noexcept
    {
        if (chunk == nullptr || state.blockIndex < 0)
            return -1;
        return chunk[(std::uint64_t) dataOffset + (std::uint64_t) state.blockIndex * blockBytes];
    }

private:
    struct State
    {
        std::uint32_t position = 0;
        std::int32_t blockIndex = -1;
        std::uint32_t blockFrames = 0, blockDone = 0;
        std::uint64_t bitBase = 0;    // chunk byte of the block's first residual word
        std::uint32_t bitPosition = 0; // bits read from there
        std::uint32_t order = 0, width = 0;
        bool ended = true;
        std::int32_t history[2][4] {}; // most recent first
    };

    bool openNextBlock() noexcept;
    std::int32_t readResidual() noexcept;

    const std::uint8_t* chunk = nullptr;
    std::size_t chunkSize = 0;
    std::uint32_t dataOffset = 0, lengthFrames = 0, loopStart = 0, loopLength = 0;
    std::uint32_t blockWords = 0, blockBytes = 0, blockCount = 0, channels = 1;
    State state, snapshot;
    bool loopEnabled = false, snapshotTaken = false;
};
} // namespace tavreldaw::nord
