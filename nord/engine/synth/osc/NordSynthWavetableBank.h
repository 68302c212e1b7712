#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The 46 additive single-cycle waves, each as eight band-limited versions
// (mip levels with 256, 128, ..., 2 partials) of 2048 samples, peak 1 and
// zero mean. Built once per process from harmonic recipes.
struct NordSynthWavetableBank
{
    static constexpr int kTables = 46, kLevels = 8, kLength = 2048;
    std::vector<float> samples; // ((t × 8) + level) × 2048 + k

    const float* table(int t, int level) const noexcept
    {
        return samples.data() + ((std::size_t)(t * kLevels + level)) * kLength;
    }
};

namespace NordSynth
{
// The process-wide bank, built on the first call (thread-safe; later calls
// return the same bank, which lives until the process ends). The first call
// costs a fraction of a second, so the voice set makes it in `prepare`.
const NordSynthWavetableBank& wavetableBank();
void buildWavetableBank(NordSynthWavetableBank& bank);

// Amplitude (and start phase) of partial `partial` (>= 1) of table `table`.
double harmonicAmplitude(int table, int partial, double& phase) noexcept;

// Mip level for an increment: the highest partial stays below 0.45 × rate.
int wavetableLevel(double increment) noexcept;

// One linear-interpolated read of table clamp(table, 0, 45) at `phase`
// (wrapped into [0, 1)). Thread contract: any thread once the bank exists.
float wavetableSample(const NordSynthWavetableBank& bank, int table, double phase, double increment) noexcept;
} // namespace NordSynth
