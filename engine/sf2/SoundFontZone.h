#pragma once

#include <cstdint>

namespace tavrelsf2
{
// Seconds of a time in timecents; anything below -11950 (about a millisecond)
// is no time at all.
float timecentsToSeconds(float tc);

// Envelope times of one zone. After loading: delay, attack and release in
// seconds; hold and decay in seconds unless their key scaling is non-zero, in
// which case they stay in timecents for the note-on to convert; sustain is a
// linear gain (volume envelope) or a level 0..1 (modulation envelope); the two
// key scalings are timecents per key.
struct SoundFontEnvelopeParams
{
    float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 0, release = 0, keyToHold = 0, keyToDecay = 0;

    // Converts merged timecent/centibel values. `isVolume` selects the sustain rule.
    void toSeconds(bool isVolume);
};

// One playable zone: a preset zone folded into an instrument zone with its sample.
// Thread: built by the loading thread, read-only once the bank is built.
struct SoundFontZone
{
    int32_t loopMode = 0; // 0 no loop, 1 continuous, 2 while the key is held
    uint32_t sampleRate = 0;
    uint8_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    uint32_t exclusiveClass = 0;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    int32_t transpose = 0, tune = 0, rootKey = 0, keyTracking = 0;
    float attenuation = 0, pan = 0; // attenuation in dB after loading (0..57.6)
    SoundFontEnvelopeParams volEnv, modEnv;
    int32_t filterQ = 0, filterCutoff = 0;
    int32_t modEnvToPitch = 0, modEnvToFilter = 0;
    int32_t modLfoToFilter = 0, modLfoToVolume = 0;
    float modLfoDelay = 0;
    int32_t modLfoFreq = 0, modLfoToPitch = 0;
    float vibLfoDelay = 0;
    int32_t vibLfoFreq = 0, vibLfoToPitch = 0;

    // Decibels per centibel of initial attenuation (0.1 scaled by 0.4).
    static constexpr float attenuationDbPerCentibel = 0.04f;

    // The defaults an instrument's global zone starts from.
    static SoundFontZone instrumentDefaults();

    // Generators in set mode: writes one generator's raw 16-bit amount.
    // Operators of 59 and above are ignored.
    void applyGenerator(uint16_t op, uint16_t amount);
    // Generators in merge mode: adds the preset zone's values to this
    // instrument zone and limits the results (ranges, sample modes, exclusive
    // class and root key are not merged).
    void mergePresetZone(const SoundFontZone& presetZone);
};
} // namespace tavrelsf2
