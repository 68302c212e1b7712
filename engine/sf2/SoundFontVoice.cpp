/*
 * Turns zone settings into the numbers a voice renders with: filter coefficients, LFO motion,
 * pitch and pan gains. The memo functions either pick a table slot or compute the value that a
 * slot keeps. The pitch functions read the voice's zone and key, so both must be set first.
 */
#include "engine/sf2/SoundFontVoice.h"

#include <cmath>
#include <cstring>

namespace tavrelsf2
{
void SoundFontVoice::LowPass::setup(double f)
{
    z1 = z2 = 0;
    made = false;
    // The tangent used for the coefficients grows without bound as f nears 0.5. When inactive, the
    // old coefficients stay in place, unused here.
    active = f < 0.499;
    if (active)
        updateCoefficients(f);
}

void SoundFontVoice::LowPass::updateCoefficients(double f)
{
    // invQ must be set beforehand. With f = 0.25 and invQ = 1, k is 1, giving a0 = 1/3, a1 = 2/3,
    // b1 = 0, b2 = 1/3: unity gain at DC.
    const double k = std::tan(3.14159265358979323846 * f);
    const double kk = k * k;
    const double norm = 1.0 / (1.0 + k * invQ + kk);
    a0 = kk * norm;
    a1 = 2.0 * a0;
    b1 = 2.0 * (kk - 1.0) * norm;
    b2 = (1.0 - k * invQ + kk) * norm;
}

SoundFontLowPassMemo::Entry& SoundFontLowPassMemo::slotFor(double cutoff, double invQ) noexcept
{
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &cutoff, sizeof a);
    std::memcpy(&b, &invQ, sizeof b);
    const uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    // The shift leaves six bits for 64 slots. The entry may hold another key, and the rate isn't
    // hashed, so the caller must compare.
    return entries[(h >> 58) & (size - 1)];
}

SoundFontZoneMemo::Entry& SoundFontZoneMemo::slotFor(const SoundFontZone& z) noexcept
{
    const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&z));
    return entries[((a * 0x9E3779B97F4A7C15ull) >> 56) & (size - 1)];
}

float SoundFontGainMemo::gainOf(float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

double SoundFontPitchMemo::powerOf(double cents) noexcept
{
    return std::pow(2.0, cents / 1200.0);
}

void SoundFontVoice::Lfo::setup(float delaySeconds, int32_t freqCents, float rate)
{
    const double until = static_cast<double>(rate) * delaySeconds;
    // The cap keeps the conversion within int32_t.
    samplesUntilStart = until > 1.0e9 ? 1000000000 : static_cast<int32_t>(until);
    level = 0;
    // One triangle period travels 4 levels (0, 1, -1, 0).
    step = static_cast<float>(std::pow(2.0, freqCents / 1200.0) * 8.176 * 4.0 / rate);
}

void SoundFontVoice::Lfo::advance(int count)
{
    if (samplesUntilStart > count)
    {
        samplesUntilStart -= count;
        return;
    }
    samplesUntilStart = 0;
    // Overshoot reflects: 0.9 plus 0.3 gives 1.2, folded to 0.8 with the step negated.
    level += step * static_cast<float>(count);
    if (level > 1.0f)
    {
        step = -step;
        level = 2.0f - level;
    }
    else if (level < -1.0f)
    {
        step = -step;
        level = -2.0f - level;
    }
    // A step of more than a whole period per control step (very fast LFO at a
    // very low output rate) cannot be folded once; keep the level in range.
    level = level > 1.0f ? 1.0f : (level < -1.0f ? -1.0f : level);
}

namespace
{
// The key's pitch in semitones before any shift.
double unshiftedFor(const SoundFontZone& z, int key) noexcept
{
    const double note = key + z.transpose + z.tune / 100.0;
    // Root 60, note 72 and tracking 50 give 66.
    return z.rootKey + (note - z.rootKey) * (z.keyTracking / 100.0);
}
} // namespace

double SoundFontVoice::outputFactorFor(const SoundFontZone& z, float outputRate)
{
    return z.sampleRate / (std::pow(2.0, z.rootKey * 100.0 / 1200.0) * outputRate);
}

void SoundFontVoice::calcPitchRatio(float pitchShift, float outputRate)
{
    calcPitchRatio(pitchShift, outputRate, outputFactorFor(*zone, outputRate));
}

void SoundFontVoice::calcPitchRatio(float pitchShift, float outputRate, double outputFactor)
{
    unshiftedPitch = unshiftedFor(*zone, key);
    pitchCents = centsFor(unshiftedPitch, pitchShift);
    pitchOutputFactor = outputFactor;
    // movePitch reuses the factor only while this rate matches.
    pitchMadeForRate = outputRate;
}

void SoundFontVoice::setPan(float a)
{
    if (a <= -0.5f)
    {
        panLeft = 1;
        panRight = 0;
    }
    else if (a >= 0.5f)
    {
        panLeft = 0;
        panRight = 1;
    }
    else
    {
        // The squared gains sum to 1; centre gives about 0.707 each.
        panLeft = std::sqrt(0.5f - a);
        panRight = std::sqrt(0.5f + a);
    }
}
} // namespace tavrelsf2
