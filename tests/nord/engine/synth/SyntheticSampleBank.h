/*
 * Serves one generated sine through the sample bank interface: the key picks a zone, the zone's
 * address picks a sample, and both samples share one buffer.
 */
#pragma once

#include "nord/engine/synth/NordSynthSampleBank.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace synthtest
{
// A synthetic sample bank: zone A (root 60) everywhere, zone B (root 62) for
// note 62; both hold a 440 Hz sine at the host rate.
class SyntheticSampleBank : public NordSynthSampleBank
{
public:
    explicit SyntheticSampleBank(double rate, uint32_t frames = 96000, double hz = 440.0) : data((size_t) frames)
    {
        // At 48000 Hz the default 96000 frames last 2 s, which is 880 whole cycles peaking at 0.5.
        for (uint32_t i = 0; i < frames; ++i)
            data[i] = 0.5f * (float) std::sin(2.0 * M_PI * hz * i / rate);
        sampleA.sampleRate = sampleB.sampleRate = rate;
        sampleA.frames = sampleB.frames = frames;
        // The samples borrow the vector's storage, so data must not be resized afterwards, and a
        // copied bank would still point into the original's buffer.
        sampleA.data[0] = sampleB.data[0] = data.data();
        zoneB.rootKey = 62;
    }
    bool isLoaded() const noexcept override { return true; }
    int sampleCount() const noexcept override { return 2; }
    const NordSynthSampleZone* findZone(int key, int) const noexcept override { return key == 62 ? &zoneB : &zoneA; }
    const NordSynthSample* zoneSample(const NordSynthSampleZone& z) const noexcept override
    {
        // Compared by address: a copy of zoneB would get sampleA, so pass the zone findZone
        // returned.
        return &z == &zoneB ? &sampleB : &sampleA;
    }
    float sampleLevel(const NordSynthSample&, int) const noexcept override { return 1.0f; }
    const NordSynthLayerTable& layerTable() const noexcept override { return layers; }
    const NordSynthSampleSettings& sampleSettings() const noexcept override { return settings; }

    std::vector<float> data;
    NordSynthSampleZone zoneA, zoneB;
    NordSynthSample sampleA, sampleB;
    NordSynthLayerTable layers;
    NordSynthSampleSettings settings;
};
} // namespace synthtest
