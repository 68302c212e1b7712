/*
 * Moves one voice's envelope through its segments, each a level, a slope and a count of samples
 * left. setup enters the first segment; advance applies the slope and calls nextSegment when the
 * count runs out. Slopes are added per sample in linear segments and multiplied in exponential
 * ones, so the exponential flag must change together with the slope. Powers of exponential slopes
 * are cached, as voices ask for them at each control step.
 */
#include "engine/sf2/SoundFontEnvelope.h"

#include <cmath>
#include <limits>

namespace tavrelsf2
{
namespace
{
// ln(10^(-80/20)): the exponential segments fall 80 dB over their time.
constexpr float minus80dB = -9.226f;

// Segment length in samples; absurd times (key scaling can reach 2^60 s) are limited.
int32_t toSamples(double seconds)
{
    // Despite its name the argument is already time multiplied by rate, for example 0.01 s at
    // 48000 Hz is 480. The negated test also sends NaN to 0, and the cap keeps the cast within
    // int32_t.
    if (!(seconds > 0.0))
        return 0;
    return seconds >= 1.0e9 ? 1000000000 : static_cast<int32_t>(seconds);
}
}

void SoundFontEnvelope::setup(const SoundFontEnvelopeParams& p, int key, int vel, bool isVolume, float rate)
{
    params = p;
    // Times here are in 1200ths of an octave of seconds, and key 60 is neutral. With tc -1200 and
    // perKey 100, key 60 gives 2^-1 = 0.5 s and key 48 gives 2^0 = 1 s.
    auto keyScaled = [key](float tc, float perKey) {
        const float exponent = (60.0f - static_cast<float>(key)) * perKey + tc;
        return exponent < -10000.0f ? 0.0f : std::pow(2.0f, exponent / 1200.0f);
    };
    // The unit of p.hold depends on p.keyToHold: with scaling it is the exponent keyScaled takes,
    // without it the value is already seconds. Decay works the same way.
    if (p.keyToHold != 0.0f)
        params.hold = keyScaled(p.hold, p.keyToHold);
    if (p.keyToDecay != 0.0f)
        params.decay = keyScaled(p.decay, p.keyToDecay);
    velocity = static_cast<uint16_t>(vel < 0 ? 0 : (vel > 127 ? 127 : vel));
    flags = isVolume ? volume : 0;
    segment = none;
    nextSegment(none, rate);
}

void SoundFontEnvelope::nextSegment(uint8_t from, float rate)
{
    const bool isVolume = (flags & volume) != 0;
    // The cases stand in playing order and fall through, so a segment that comes to no samples is
    // passed over within the same call.
    switch (from)
    {
        case none:
            samplesLeft = toSamples(double(params.delay) * rate);
            if (samplesLeft > 0)
            {
                segment = delay;
                flags &= static_cast<uint8_t>(~exponential);
                level = 0;
                slope = 0;
                return;
            }
            [[fallthrough]];
        case delay:
        {
            double len = double(params.attack) * rate;
            // Harder notes shorten the modulation attack: velocity 1 keeps the full time, velocity
            // 127 takes 18/144, an eighth of it.
            if (!isVolume)
                len *= (145.0 - velocity) / 144.0;
            samplesLeft = toSamples(len);
            if (samplesLeft > 0)
            {
                segment = attack;
                flags &= static_cast<uint8_t>(~exponential);
                level = 0;
                slope = 1.0f / static_cast<float>(samplesLeft);
                return;
            }
            [[fallthrough]];
        }
        case attack:
            samplesLeft = toSamples(double(params.hold) * rate);
            if (samplesLeft > 0)
            {
                segment = hold;
                flags &= static_cast<uint8_t>(~exponential);
                level = 1;
                slope = 0;
                return;
            }
            [[fallthrough]];
        case hold:
            samplesLeft = toSamples(double(params.decay) * rate);
            if (samplesLeft > 0)
            {
                segment = decay;
                level = 1;
                if (isVolume)
                {
                    flags |= exponential;
                    // The slope comes from the full 80 dB time, then the count is cut to where the
                    // level meets sustain. A decay of 48000 samples with sustain 0.5 lasts ln(0.5)
                    // / (-9.226 / 48000), about 3606 samples.
                    const float perSample = minus80dB / static_cast<float>(samplesLeft);
                    slope = slopeFor(samplesLeft, perSample);
                    if (params.sustain > 0.0f)
                        samplesLeft = toSamples(std::log(params.sustain) / perSample);
                }
                else
                {
                    flags &= static_cast<uint8_t>(~exponential);
                    slope = -1.0f / static_cast<float>(samplesLeft);
                    // Linear counterpart: 48000 samples of decay with sustain 0.25 stop after
                    // 36000.
                    samplesLeft = toSamples((1.0 - params.sustain) * params.decay * rate);
                }
                // A sustain of 1 leaves no samples to decay, so the envelope goes straight on to
                // sustain.
                if (samplesLeft > 0)
                    return;
            }
            [[fallthrough]];
        case decay:
            segment = sustain;
            // Set exactly, because the last control step of the decay may have run past the
            // sustain level.
            level = params.sustain;
            slope = 0;
            flags &= static_cast<uint8_t>(~exponential);
            samplesLeft = std::numeric_limits<int32_t>::max();
            return;
        case sustain:
        {
            // A missing release becomes 10 ms, 480 samples at 48000 Hz. The level is not touched,
            // so release starts from wherever the envelope stands, even when startRelease
            // interrupts an attack.
            const float rel = params.release <= 0.0f ? 0.01f : params.release;
            samplesLeft = toSamples(double(rel) * rate);
            if (samplesLeft > 0)
            {
                segment = release;
                if (isVolume)
                {
                    flags |= exponential;
                    slope = slopeFor(samplesLeft, minus80dB / static_cast<float>(samplesLeft));
                }
                else
                {
                    flags &= static_cast<uint8_t>(~exponential);
                    slope = -level / static_cast<float>(samplesLeft);
                }
                return;
            }
            [[fallthrough]];
        }
        default:
            segment = done;
            level = 0;
            slope = 0;
            flags &= static_cast<uint8_t>(~exponential);
            samplesLeft = 134217727;
            return;
    }
}

float SoundFontEnvelope::slopeFor(int32_t samples, float perSample) noexcept
{
    // The length alone is the key, which holds because callers always pass minus80dB divided by
    // that same length.
    if (samples != expSamples)
    {
        expSamples = samples;
        expSlope = std::exp(perSample);
    }
    return expSlope;
}

void SoundFontEnvelope::makeFactor(float n) noexcept
{
    // Slope and count are stored with the factor because advanceMaking compares both before
    // reusing it.
    factorSlope = slope;
    factorCount = n;
    factor = SoundFontFactorMemo::powerOf(slope, n);
}

float SoundFontFactorMemo::powerOf(float slope, float count) noexcept
{
    // makeFactor and the memo both end here, so a voice gets the same factor by either way.
    return std::pow(slope, count);
}
} // namespace tavrelsf2
