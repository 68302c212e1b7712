/*
 * Turns the rank descriptions into pitches per key, coefficients per rank and sets of band-limited
 * waves. A full build fixes the harmonic limit and the sine table before the stages that read
 * them. The two setters rerun only pitch or coefficient stages and leave the waves standing, since
 * these depend on neither temperament nor envelope times.
 */
#include "organ/engine/PipeRankTables.h"

#include "organ/engine/OrganCoefficients.h"

#include <cmath>

namespace tavreldaw::organ
{
void PipeRankTables::build(double sr, int q, int t, double a, float attackMs, float releaseMs) noexcept
{
    sampleRate = sr;
    quality = q < 0 ? 0 : q > 2 ? 2 : q;
    limit = pipe::harmonicLimit(quality);
    temperament = t;
    tuningA = a;
    attackOverride = attackMs;
    releaseOverride = releaseMs;
    for (int i = 0; i < sineSize; ++i)
        sineTable[(std::size_t) i] = (float) std::sin(coeff::twoPi * i / sineSize);
    // This stage stores only the addresses of the wavetables, so it may run before they are
    // filled; buildWavetables must follow buildCoefficients, whose normalisers it multiplies by.
    buildPitch();
    buildCoefficients();
    buildWavetables();
}

void PipeRankTables::setTemperament(int t) noexcept
{
    temperament = t;
    buildPitch();
}

void PipeRankTables::setEnvelopeOverrides(float attackMs, float releaseMs) noexcept
{
    attackOverride = attackMs;
    releaseOverride = releaseMs;
    buildCoefficients();
    buildPitch();
}

void PipeRankTables::buildPitch() noexcept
{
    for (int r = 0; r < numRanks; ++r)
        for (int k = 0; k < 128; ++k)
        {
            const double f = pipe::pipeFrequency(r, k, temperament, tuningA);
            frequencies[(std::size_t) r][(std::size_t) k] = (float) f;
            increments[(std::size_t) r][(std::size_t) k] = (float) (f / sampleRate);
            counts[(std::size_t) r][(std::size_t) k] = (std::uint8_t) pipe::harmonicCount(f, sampleRate, limit);
            // A count of 0 still yields a valid pointer, to the one-harmonic table: at 48 kHz,
            // rank 4 on key 127 lies near 25088 Hz, above the 22080 Hz ceiling.
            pipeTables[(std::size_t) r][(std::size_t) k] = steady(r, harmonics(r, k));
        }
}

void PipeRankTables::buildCoefficients() noexcept
{
    const double sr = sampleRate;
    // One-pole step for a time constant in ms: 8 ms at 48 kHz is 384 samples, giving about 0.0026.
    const auto time = [sr](double ms) { return (float) (1.0 - std::exp(-1.0 / (ms * sr / 1000.0))); };
    detunedBits = 0;
    for (int r = 0; r < numRanks; ++r)
    {
        const PipeRank& rank = pipe::rank(r);
        double sum = 0.0;
        for (int j = 0; j < limit; ++j)
            sum += std::fabs((double) rank.harmonics[(std::size_t) j]);
        normalisers[(std::size_t) r] = sum > 0.0 ? (float) (1.0 / sum) : 1.0f;

        RankCoefficients& c = coefficients[(std::size_t) r];
        c.attack = time(attackOverride > 0 ? attackOverride : rank.attackMs);
        c.release = time(releaseOverride > 0 ? releaseOverride : rank.releaseMs);
        c.spectrum = coeff::decayMultiplier(sr, rank.attackSpectrumMs);
        c.chiff = coeff::decayMultiplier(sr, rank.chiffDecayMs);
        // Cents become a natural exponent, and the cubic series below stands in for exp(y): 3.4
        // cents give about 1.00197, and 0 gives exactly 1.
        const double y = rank.detuneCents * 0.69314718055994530942 / 1200.0;
        c.celeste = (float) (1.0 + y + y * y / 2.0 + y * y * y / 6.0);
        c.gain = rank.gain;
        c.chiffLevel = rank.chiffLevel;
        c.wobbleCents = rank.wobbleCents;
        c.detuned = rank.detuneCents != 0.0f;
        detunedBits |= c.detuned ? 1u << r : 0u;
    }
}

void PipeRankTables::buildWavetables() noexcept
{
    // The boost rises from none at the first harmonic to the full brightness at the last; the
    // floor of 1 avoids dividing by zero when the limit is 1.
    const int brightnessSpan = limit - 1 > 1 ? limit - 1 : 1;
    for (int r = 0; r < numRanks; ++r)
    {
        const PipeRank& rank = pipe::rank(r);
        const double norm = normalisers[(std::size_t) r];
        for (int n = 0; n < tableSize; ++n)
        {
            // Count b's table is count b - 1's plus harmonic b.
            double steadySum = 0.0, attackSum = 0.0;
            for (int b = 1; b <= limit; ++b)
            {
                const int j = b - 1;
                // A step of 8 maps 1024 points onto the 8192-entry sine, whose index wraps:
                // harmonic 3 at point 512 reads 12288, thus entry 4096.
                const double s = sine((j + 1) * n * 8);
                const double h = rank.harmonics[(std::size_t) j];
                steadySum += h * s;
                attackSum += h * (1.0 + rank.brightness * j / brightnessSpan) * s;
                // The normaliser covers the full limit for every count, so a table with fewer
                // harmonics keeps the level of those it has.
                steadyTables[(std::size_t) r][(std::size_t) j][(std::size_t) n] = (float) (norm * steadySum);
                attackTables[(std::size_t) r][(std::size_t) j][(std::size_t) n] = (float) (norm * attackSum);
            }
        }
        // The wrap's neighbour of the last point, after it (counts past the
        // limit have no table and stay at 0).
        for (std::size_t j = 0; j < (std::size_t) maxHarmonics; ++j)
        {
            auto& steady = steadyTables[(std::size_t) r][j];
            auto& attack = attackTables[(std::size_t) r][j];
            steady[(std::size_t) tableSize] = steady[0];
            attack[(std::size_t) tableSize] = attack[0];
        }
    }
}

} // namespace tavreldaw::organ
