#pragma once

#include <cstdint>

// What the piano voices need of a loaded piano file: its key zones, the
// recorded strokes found by dynamic index, the per-key tuning, level and
// release tables, and a frame-by-frame stroke reader. The file reader
// implements it; tests implement it with synthetic strokes.
//
// Values the file stores as bytes (release indices, resonance positions) are
// returned as read: the voices clamp them where they index a table.

// One recorded stroke. Kinds: 0 pedal-up, 1 pedal-down, 2 key-release
// (damper) noise, 3 pedal noise.
struct NordPianoStroke
{
    int kind = 0;
    int rootKey = 60;
    int threshold = 0;   // dynamic threshold (0 hardest .. 249 softest)
    int16_t level = 0;   // in 1/60 octave
    int levelIndex = 0;
    int tuneOffset = 0;  // cents
    int value = 0;       // kind 3: the value the pedal-noise search compares
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    double decay = 0.0;  // per-sample decay in the loop, 0 < D < 1 when used
    uint32_t preDecay[15] {}; // 1 = 2^-23; 0 or above 2^23 means none
    uint8_t releaseIndex = 0, releaseIndexSoft = 0;
    float power = 0.0f;
};

// A voice's reading position in one stroke; plain data, so a voice holds it
// by value and starting a stroke allocates nothing.
struct NordPianoStrokeCursor
{
    const NordPianoStroke* stroke = nullptr;
    const void* data = nullptr; // the reader's own handle of the stroke's frames
    uint64_t position = 0;
    int levelByte = -1;         // level of the current block (dB); -1: no block yet
    bool inLoop = false;
    bool ended = false;
    bool decay = false;
    // The reader's per-stroke state, kept here so the cursor stays plain data
    // that a voice owns (and copies) without allocating; readers that need
    // more than a position place a trivially copyable record in it.
    alignas(8) unsigned char readerState[256] {};
};

// Thread contract: built on a loading thread, then read-only; the voices call
// it on the audio thread (no allocation, no lock in any implementation).
class NordPianoBank
{
public:
    virtual ~NordPianoBank() = default;

    virtual bool hasSamples() const noexcept = 0;
    virtual int kindCode() const noexcept = 0;
    virtual int modelCode() const noexcept = 0;
    virtual int formatWord() const noexcept = 0;
    virtual bool isAcousticModel() const noexcept = 0;

    virtual int findKeyZone(int key) const noexcept = 0; // -1: none
    virtual int zoneRootKey(int zone) const noexcept = 0;
    virtual bool zoneHasPedalDownStrokes(int zone) const noexcept = 0;
    virtual const NordPianoStroke* findStroke(int zone, int dynamicIndex, bool pedalDown) const noexcept = 0;
    virtual const NordPianoStroke* findStrokeForModel(int zone, int dynamicIndex, bool pedalDown) const noexcept = 0;
    virtual const NordPianoStroke* findPedalStroke(int zone, int dynamicIndex) const noexcept = 0;
    virtual const NordPianoStroke* findNearestKind3Stroke(int value) const noexcept = 0;

    virtual int keyTuning(int key) const noexcept = 0; // cents
    virtual int keyLevel(int key) const noexcept = 0;
    virtual int globalLevel() const noexcept = 0;
    virtual int releaseNoiseLevel(int key) const noexcept = 0;
    virtual int softReleaseLevel(int key) const noexcept = 0;
    virtual int keyReleaseIndex(int key) const noexcept = 0;    // byte as stored
    virtual int resonancePosition(int key) const noexcept = 0;  // byte as stored
    virtual int releaseMode(bool alternative) const noexcept = 0;
    virtual bool hasAlternativeRelease() const noexcept = 0;

    // Stroke frames are integers with 12 fractional bits.
    virtual bool startStroke(const NordPianoStroke& stroke, bool decay, NordPianoStrokeCursor& cursor) const noexcept = 0;
    // False when no frame is left (cursor.ended then says the stroke ended).
    virtual bool decodeNextFrame(NordPianoStrokeCursor& cursor, int& left, int& right) const noexcept = 0;
};
