#pragma once

#include "engine/sf2/SoundFontEnvelope.h"
#include "engine/sf2/SoundFontZone.h"
#include "engine/sf2/detail/SoundFontKernelFilter.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace tavrelsf2
{
// One sounding zone. A voice is free when its preset index is -1.
// Thread: the synthesizer's thread.
struct SoundFontVoice
{
    int32_t presetIndex = -1;
    int32_t key = 0;
    int32_t channel = -1;
    bool pedalHeld = false;
    // Which modulators move this voice, as rendering asks at every render (bits
    // of the synthesizer's; the top bit: not made yet). Made when the voice
    // starts, from its zone and LFOs, which stay as they are while it plays: a
    // burst's renders of a few samples read every voice's zone modulators again.
    uint8_t renderTraits = 0x80;
    const SoundFontZone* zone = nullptr;
    double pitchCents = 0, pitchOutputFactor = 0;
    float pitchMadeForRate = 0; // the output rate pitchOutputFactor was made for
    // The zone's pitch of the key in semitones before the channel's shift, made
    // with the ratio: a bend adds its shift to it.
    double unshiftedPitch = 0;
    // The read position in 32.32 fixed point, as the lane kernel moves it.
    // Between renders it holds what a double of the position would (see
    // detail::keptPhase): a render then starts from it without converting.
    uint64_t phase = 0;
    float noteGainDb = 0, panLeft = 0, panRight = 0;
    uint32_t startStamp = 0;
    uint32_t loopStart = 0, loopEnd = 0; // equal: no loop
    SoundFontEnvelope volEnv, modEnv;
    // The unmodulated playback step (32.32) and gain that rendering last made,
    // kept with the values they were made from (NaN: nothing yet), so that a
    // held note costs no power function per block.
    double stepMadeForCents = std::numeric_limits<double>::quiet_NaN(), stepMadeForFactor = 0;
    uint64_t madeStep = 0;
    float gainMadeForDb = std::numeric_limits<float>::quiet_NaN(), madeGain = 0;

    // The coefficients and states the lane kernel reads and moves on in place.
    struct LowPass : detail::KernelFilter
    {
        double invQ = 1;
        bool active = false;
        // The modulated cutoff (cents) and rate the coefficients were last made
        // for: a modulator at rest leaves them as they are. Forgotten by setup.
        double madeForCutoff = 0;
        float madeForRate = 0;
        bool made = false;
        // f: cutoff over the output rate. Active below 0.499.
        void setup(double f);
        // Recomputes the coefficients for f (< 0.499); the state carries over.
        void updateCoefficients(double f);
    } lowPass;

    struct Lfo
    {
        int32_t samplesUntilStart = 0;
        float level = 0; // -1..1
        float step = 0;  // per sample
        void setup(float delaySeconds, int32_t freqCents, float rate);
        void advance(int count);
    } modLfo, vibLfo;

    bool isPlaying() const noexcept { return presetIndex >= 0; }
    // The factor from a zone's pitch to its playback step at an output rate.
    static double outputFactorFor(const SoundFontZone& z, float outputRate);
    // Pitch in cents and the output factor for a pitch shift in semitones.
    void calcPitchRatio(float pitchShift, float outputRate);
    // As calcPitchRatio, with the output factor already made for the zone and rate.
    void calcPitchRatio(float pitchShift, float outputRate, double outputFactor);
    // As calcPitchRatio, for a voice whose ratio was made at `outputRate`: the
    // output factor depends on the zone and the rate alone, so only the cents
    // move (a burst of bends costs no power function per voice), from the
    // unshifted pitch made with the ratio.
    // Inline: a bend moves every voice of the channel.
    void movePitch(float pitchShift, float outputRate)
    {
        if (!(outputRate == pitchMadeForRate))
        {
            calcPitchRatio(pitchShift, outputRate);
            return;
        }
        pitchCents = centsFor(unshiftedPitch, pitchShift);
    }
    // Cents of a pitch in semitones before the shift, shifted.
    static double centsFor(double unshifted, float pitchShift) noexcept
    {
        const double adjusted = unshifted + pitchShift;
        return adjusted * 100.0;
    }
    // Left/right gains for a pan position -0.5..0.5.
    void setPan(float pan);
};

// The low-pass coefficients last made for a few (cutoff, rate, Q) keys. Voices
// that move alike ask for the same ones at each control step: the two sides of
// a stereo zone, and the notes of a chord struck together on zones of the same
// settings. A key found here gives the coefficients its power and tangent gave
// before; anything else is made afresh and kept in its slot.
// Thread: the synthesizer's thread.
struct SoundFontLowPassMemo
{
    struct Entry
    {
        double cutoff = 0, invQ = 0;
        float rate = 0;
        bool filled = false, active = false;
        double a0 = 0, a1 = 0, b1 = 0, b2 = 0;
    };
    static constexpr int size = 64;
    Entry entries[size];

    Entry& slotFor(double cutoff, double invQ) noexcept;
};

// What a note-on makes from a zone and the output rate alone, kept for the
// zones last played: the output factor of the pitch, the filter's Q and
// resting coefficients, the LFOs' start, and the volume envelope's start when
// no key scaling moves it. A burst of notes on a few zones then costs no power,
// tangent or logarithm per voice for them; an entry holds what the same
// functions gave for the same zone and rate. The modulation envelope's start
// too, where neither key nor velocity moves it.
// Thread: the synthesizer's thread.
struct SoundFontZoneMemo
{
    struct Entry
    {
        const SoundFontZone* zone = nullptr;
        float rate = 0;
        double pitchOutputFactor = 0;
        double invQ = 1, a0 = 0, a1 = 0, b1 = 0, b2 = 0;
        bool filterActive = false;
        bool volEnvKeyless = false, modEnvAlike = false;
        uint8_t renderTraits = 0; // a voice's SoundFontVoice::renderTraits
        SoundFontVoice::Lfo modLfo, vibLfo;
        SoundFontEnvelope volEnv, modEnv;
    };
    static constexpr int size = 256;
    Entry entries[size];

    Entry& slotFor(const SoundFontZone& z) noexcept;
};

// The gains last made for a few note levels in decibels (their bits). A
// note's level is made from its zone's attenuation and its velocity: a burst's
// new voices come again and again to the same few levels, and each paid for
// the power function at its first render. An entry holds the gain the
// function gave for the same level.
// Thread: the synthesizer's thread.
struct SoundFontGainMemo
{
    struct Entry
    {
        uint32_t bits = 0;
        bool filled = false;
        float gain = 0;
    };
    static constexpr int size = 256;
    Entry entries[size];

    // The gain of `db` decibels (nothing at -100 dB and below). Inline, the
    // power function apart.
    float gainFor(float db) noexcept
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &db, sizeof bits);
        static_assert((size & (size - 1)) == 0, "the hash's top bits pick the place");
        auto& e = entries[((bits * 0x9E3779B9u) >> 24) & (size - 1)];
        if (!(e.filled && e.bits == bits))
        {
            e.filled = true;
            e.bits = bits;
            e.gain = gainOf(db);
        }
        return e.gain;
    }
    static float gainOf(float db) noexcept;
};

// The powers of two last made for a few pitches (cents). A pitch bend moves
// every voice of the channel, and the voices of one key (the two sides of a
// stereo zone, a key struck again) stand at the same cents: each asks for the
// same power at its next render. A pitch found here gives the value the
// power function gave before. Room for the pitches of a full pool: with a
// bend at every stretch of a burst, the keys of 256 voices (over a hundred
// pitches) pushed each other out of 64 places, and most voices paid for the
// power function again.
// Thread: the synthesizer's thread.
struct SoundFontPitchMemo
{
    struct Entry
    {
        double cents = std::numeric_limits<double>::quiet_NaN();
        double power = 0;
    };
    static constexpr int size = 512;
    Entry entries[size];

    // 2 to the power cents / 1200. Inline, the power function apart: every
    // voice asks at its render after a bend.
    double powerFor(double cents) noexcept
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &cents, sizeof bits);
        static_assert((size & (size - 1)) == 0, "the hash's top bits pick the place");
        auto& e = entries[((bits * 0x9E3779B97F4A7C15ull) >> 55) & (size - 1)];
        if (!(e.cents == cents))
        {
            e.cents = cents;
            e.power = powerOf(cents);
        }
        return e.power;
    }
    static double powerOf(double cents) noexcept;
};
} // namespace tavrelsf2
