#pragma once

#include "engine/stageorgan/StageOrganConverter.h"

// What every stage organ engine shares: the engine-rate converter with its
// history, preparation at a host rate and one host sample per call. `Engine`
// supplies reset() (its power-on state) and step(float (&)[NumChannels][2])
// (one engine step, two samples per output channel).
// Thread contract: prepare with processing suspended (or before the engine is
// published); the rest on the audio thread, allocation-free.
template <class Engine, int NumChannels>
class StageOrganEngineBase
{
public:
    static constexpr bool kStereo = NumChannels == 2;

    // Rate (below 1000 Hz: 48000 Hz), kernel, power-on state, empty history.
    void prepare(double hostRate) noexcept
    {
        converter.prepare(hostRate);
        static_cast<Engine&>(*this).reset();
    }
    void clearHistory() noexcept { converter.clear(); }
    double hostRate() const noexcept { return converter.hostRate(); }
    const tavrel::stageorgan::StageOrganKernel& kernel() const noexcept { return converter.kernelTable(); }

    // One host sample; the mono engines give the same value on both sides.
    void renderSample(float& left, float& right) noexcept
    {
        float v[NumChannels];
        converter.next([this](float(&s)[NumChannels][2]) { static_cast<Engine&>(*this).step(s); }, v);
        left = v[0];
        right = v[NumChannels - 1];
    }

protected:
    tavrel::stageorgan::StageOrganConverter<NumChannels> converter;
};
