#pragma once

#include <cstdint>

// What the synth's sample voices need of a loaded sample bank: its key zones
// and their samples, the layer table that decides which recorded layers sound
// together, and the per-note alternative zones of the layers. The sample file
// reader implements it; tests implement it with synthetic samples.
//
// Bytes the file stores (layer classes, alternate classes, highest layered
// note, alternative notes) are returned as read: the voices clamp them before
// they index a table.

struct NordSynthSampleZone
{
    int rootKey = 60;
    bool unpitched = false;
    bool forcedLoop = false;
};

struct NordSynthSample
{
    double sampleRate = 48000.0;
    uint32_t loopStart = 0, loopLength = 0;
    float loopDecay = 1.0f;
    uint32_t startMarker = 0, markerLimit = 0;
    int channels = 1;
    uint32_t frames = 0;
    const float* data[2] {};
};

// The bank's layer table, as stored.
struct NordSynthLayerTable
{
    uint8_t layered = 0;
    uint8_t highestLayeredNote = 0;
    uint16_t detuneAmount[4] {};
    float unisonGains[3][3] {}; // per unison setting 1..3: first, second, centre gain
    uint8_t perNoteTyping = 0, noUnison = 0, fixedMode = 0;
    uint8_t layerClass[128] {};     // 0..2 when well formed
    uint8_t alternateClass[128] {}; // 0..3 when well formed
    // Alternative note per key for layers 1 and 2 (the layer number minus one
    // indexes the row); 128 and above mean the top key.
    uint8_t alternateNote[128][2] {};
};

// Thread contract: built on a loading thread, then read-only; the voices call
// it on the audio thread (no allocation, no lock in any implementation).
class NordSynthSampleBank
{
public:
    virtual ~NordSynthSampleBank() = default;

    virtual bool isLoaded() const noexcept = 0;
    virtual int sampleCount() const noexcept = 0;
    // Null when no zone covers the key at that velocity step (1..127).
    virtual const NordSynthSampleZone* findZone(int key, int velocity) const noexcept = 0;
    virtual const NordSynthSample* zoneSample(const NordSynthSampleZone& zone) const noexcept = 0;
    virtual float sampleLevel(const NordSynthSample& sample, int note) const noexcept = 0;
    virtual const NordSynthLayerTable& layerTable() const noexcept = 0;
};
