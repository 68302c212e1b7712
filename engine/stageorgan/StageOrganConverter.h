#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// Converts a stage organ engine's output from its fixed internal rate to the
// host rate: a 16-tap Kaiser-windowed sinc (beta 8, +-8 engine samples) read
// from a 2049-point table, over a 64-sample history ring per output channel.
// Engine steps are computed lazily, only as far as the interpolator needs.
// Thread contract: prepare and clear with processing suspended (or from the
// audio thread for a reset); next() on the audio thread, allocation-free.
namespace tavrel::stageorgan
{
constexpr double kEngineRate = 43402.34375;

class StageOrganKernel
{
public:
    static constexpr int kPoints = 2049;
    static constexpr int kPerSample = 256;

    // A host rate below 1000 Hz is taken as 48000 Hz.
    void prepare(double hostRate) noexcept;
    double hostRate() const noexcept { return rate; }
    double ratio() const noexcept { return step; }
    double cutoff() const noexcept { return cut; }
    float entry(int i) const noexcept { return table[(size_t) i]; }
    // Weight at distance d (engine samples), linearly interpolated; 0 at 8 and beyond.
    float weight(double d) const noexcept
    {
        const double x = d * kPerSample;
        const int i = (int) x;
        if (i >= kPoints - 1)
            return 0.0f;
        const float f = (float) (x - i);
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
    }

private:
    double rate = 48000.0, step = kEngineRate / 48000.0, cut = 0.94;
    std::array<float, kPoints> table {};
};

template <int NumChannels>
class StageOrganConverter
{
public:
    static constexpr int kRing = 64;

    void prepare(double hostRate) noexcept
    {
        kernel.prepare(hostRate);
        clear();
    }
    const StageOrganKernel& kernelTable() const noexcept { return kernel; }
    double hostRate() const noexcept { return kernel.hostRate(); }

    // Empties the history and starts reading from engine sample 0.
    void clear() noexcept
    {
        for (auto& r : rings)
            r.fill(0.0f);
        readPos = 0.0;
        writeCount = 0;
    }

    // One host sample per output channel into out. `step(float s[NumChannels][2])`
    // computes one engine step (two engine samples per channel).
    template <class Step>
    void next(Step&& step, float* out) noexcept
    {
        readPos += kernel.ratio();
        while (readPos + 8.0 > (double) writeCount)
        {
            float s[NumChannels][2] {};
            step(s);
            for (int c = 0; c < NumChannels; ++c)
            {
                rings[(size_t) c][(size_t) ((writeCount + 1) & (kRing - 1))] = s[c][0];
                rings[(size_t) c][(size_t) ((writeCount + 2) & (kRing - 1))] = s[c][1];
            }
            writeCount += 2;
        }
        const double whole = std::floor(readPos);
        const auto n = (std::int64_t) whole;
        const double f = readPos - whole;
        for (int c = 0; c < NumChannels; ++c)
            out[c] = 0.0f;
        for (int j = -7; j <= 8; ++j)
        {
            const float w = kernel.weight(std::abs(f - j));
            if (w == 0.0f)
                continue;
            const auto idx = (size_t) ((n + j) & (kRing - 1));
            for (int c = 0; c < NumChannels; ++c)
                out[c] += w * rings[(size_t) c][idx];
        }
        if (readPos > 1e9)
        {
            readPos -= 1e9;
            writeCount -= 1000000000;
        }
    }

private:
    StageOrganKernel kernel;
    std::array<std::array<float, kRing>, NumChannels> rings {};
    double readPos = 0.0;
    std::int64_t writeCount = 0;
};
} // namespace tavrel::stageorgan
