#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <atomic>

// Stand-in for the per-channel stage-keyboard effects chain: it keeps its
// setting and the three morph sources, and passes audio through unchanged.
// Thread contract: prepare on the message thread; reset/setPedal on the audio
// thread or with processing suspended; setFxState/clearFxState under the engine's
// processing lock.
class NordEffectsChain
{
public:
    struct MorphSources
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    void prepare(double sampleRate) noexcept { rate = sampleRate < 8000.0 ? 8000.0 : sampleRate; }
    void reset() noexcept { morph = {}; }
    void setFxState(const NordLayerFxState& state, double tempoBpm, bool flag = false) noexcept
    {
        (void) flag;
        fx = state;
        tempo = tempoBpm;
        hasFx = true;
    }
    void clearFxState() noexcept { hasFx = false; }
    MorphSources getMorphSources() const noexcept { return morph; }
    void setPedal(int value0to127) noexcept
    {
        morph.z = (float) (value0to127 < 0 ? 0 : (value0to127 > 127 ? 127 : value0to127)) / 127.0f;
    }
    bool hasFxState() const noexcept { return hasFx; }
    double getSampleRate() const noexcept { return rate; }

private:
    NordLayerFxState fx;
    double tempo = 120.0;
    bool hasFx = false;
    double rate = 44100.0;
    MorphSources morph;
};
