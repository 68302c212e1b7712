#pragma once

#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

// One algorithm of the two-operator-pair FM oscillator (groups A to E).
struct NordSynthFmAlgorithm
{
    bool chained;       // 1 -> 3 -> 4; else two parallel pairs 1 -> 3, 2 -> 4
    double secondRatio; // chained: frequency ratio of operator 3
    double index1Offset;
    double index2OffsetParallel;
    double index2OffsetChained;
    double index1Slope;
    double index2SlopeParallel;
    double index2SlopeChained;
    double carrier1Weight;
    double carrier2Weight;
};

// What one operator step reads: the voice, its algorithm, and the level,
// modulation indices and modulator ratio the render computed.
struct NordSynthFmOperatorContext
{
    NordSynthOscillatorVoice& voice;
    const NordSynthFmAlgorithm& algorithm;
    double level = 0.0, index1 = 0.0, index2 = 0.0, ratio = 1.0;
};

// Phase-modulation oscillator built on one 4096-point cosine table.
// Thread contract: the voice set's render thread; the table is built at
// program start and never changes.
namespace NordSynth
{
// 4098 values -cos(2πk / 4096), two guard entries.
const double* fmCosineTable() noexcept;
// Algorithm of group clamp(group, 0, 4).
const NordSynthFmAlgorithm& fmAlgorithm(int group) noexcept;
float nextFmSample(NordSynthFmOperatorContext& context, double increment) noexcept;
} // namespace NordSynth
