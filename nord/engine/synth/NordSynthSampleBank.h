#pragma once

#include "nord/engine/synth/NordSynthZoneTone.h"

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

// The bank's sample settings block. Three-byte settings are (low, centre,
// high) across the keyboard and are scaled by key around the centre.
struct NordSynthSampleSettings
{
    uint8_t enabled = 0;
    uint8_t toneType = 0; // 0..5 when well formed
    NordSynthToneCurveSettings toneCurve;
    uint8_t toneCurveKey[3] { 64, 64, 64 }; // the zone tone's key byte
    uint8_t releaseOffset[3] {}, attackFloor[3] { 64, 64, 64 }, tremoloDepth[3] {}, vibratoDepth[3] {},
        toneCutoff[3] {};
    uint8_t attackFloorOn = 0, tremoloOn = 0, vibratoOn = 0, vibratoKeyScaling = 0, vibratoInvert = 0, toneOn = 0;
    uint8_t randomDepth = 0, randomRate = 0;
    uint8_t driftOn = 0, driftRate = 0, driftPitch = 0, driftAmplitude = 0, driftTone = 0;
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
    virtual const NordSynthSampleSettings& sampleSettings() const noexcept = 0;
};
