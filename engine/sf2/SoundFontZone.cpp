/*
 * Builds a playable zone's parameters in place, in three stages that share the zone's fields.
 * Generator amounts are first stored in file units, a preset zone is then added and the sums
 * limited, and last the envelopes go from timecents to seconds. The order matters because
 * timecents add up as ratios of time: once converted to seconds, the values can no longer be
 * merged.
 */
#include "engine/sf2/SoundFontZone.h"

#include <algorithm>
#include <cmath>

namespace tavrelsf2
{
float timecentsToSeconds(float tc)
{
    // 1200 timecents double the time: 0 gives 1 s and -1200 gives 0.5 s. The default of -12000
    // would give about 0.98 ms and is cut to exactly 0.
    return tc < -11950.0f ? 0.0f : std::pow(2.0f, tc / 1200.0f);
}

namespace
{
template <typename T>
T limit(T v, T lo, T hi)
{
    return std::min(std::max(v, lo), hi);
}
} // namespace

// Converts in place, so it may run only once per envelope: a second call would take the seconds
// for timecents.
void SoundFontEnvelopeParams::toSeconds(bool isVolume)
{
    delay = timecentsToSeconds(delay);
    attack = timecentsToSeconds(attack);
    release = timecentsToSeconds(release);
    // With key scaling the note-on converts hold and decay for its own key.
    if (keyToHold == 0.0f)
        hold = timecentsToSeconds(hold);
    if (keyToDecay == 0.0f)
        decay = timecentsToSeconds(decay);

    // Volume sustain is an attenuation in centibels: 200 gives 10^-1 = 0.1, and 1000 or more is
    // silence. Modulation sustain is a drop from full level in tenths of a percent: 250 gives
    // 0.75.
    if (isVolume)
        sustain = sustain < 0.0f ? 0.0f : (sustain < 1000.0f ? std::pow(10.0f, -sustain / 200.0f) : 0.0f);
    else
        sustain = sustain < 0.0f ? 0.0f : 1.0f - sustain / 1000.0f;
}

// For the instrument side only. Merging adds the two zones, so a preset zone started from these
// values too would, for example, double the key tracking to 200; a default-constructed zone adds
// nothing.
SoundFontZone SoundFontZone::instrumentDefaults()
{
    SoundFontZone z;
    z.keyTracking = 100;
    z.rootKey = -1;
    for (auto* env : { &z.volEnv, &z.modEnv })
        env->delay = env->attack = env->hold = env->decay = env->release = -12000.0f;
    z.filterCutoff = 13500;
    z.modLfoDelay = z.vibLfoDelay = -12000.0f;
    return z;
}

void SoundFontZone::applyGenerator(uint16_t op, uint16_t amount)
{
    // The same 16 bits serve as a signed number or as two bytes: 0xFF38 is -200, while 0x3C24 as a
    // range is 36 (low byte) to 60 (high byte).
    const auto s = static_cast<int16_t>(amount);
    const auto f = static_cast<float>(s);
    const auto lo = static_cast<uint8_t>(amount & 0xFF);
    const auto hi = static_cast<uint8_t>(amount >> 8);
    switch (op)
    {
        // Address offsets accumulate, whereas the other operators overwrite, so that a fine and a
        // coarse offset combine. Unsigned wrap-around carries negative offsets: -8 is held as 2^32
        // - 8 and subtracts 8 once added to a position.
        case 0: start += static_cast<uint32_t>(static_cast<int32_t>(s)); break;
        case 1: end += static_cast<uint32_t>(static_cast<int32_t>(s)); break;
        case 2: loopStart += static_cast<uint32_t>(static_cast<int32_t>(s)); break;
        case 3: loopEnd += static_cast<uint32_t>(static_cast<int32_t>(s)); break;
        // Coarse offsets count blocks of 32768 samples: 2 moves the start by 65536. The product of
        // a 16-bit value fits an int32_t.
        case 4: start += static_cast<uint32_t>(static_cast<int32_t>(s) * 32768); break;
        case 12: end += static_cast<uint32_t>(static_cast<int32_t>(s) * 32768); break;
        case 45: loopStart += static_cast<uint32_t>(static_cast<int32_t>(s) * 32768); break;
        case 50: loopEnd += static_cast<uint32_t>(static_cast<int32_t>(s) * 32768); break;
        case 5: modLfoToPitch = s; break;
        case 6: vibLfoToPitch = s; break;
        case 7: modEnvToPitch = s; break;
        case 8: filterCutoff = s; break;
        case 9: filterQ = s; break;
        case 10: modLfoToFilter = s; break;
        case 11: modEnvToFilter = s; break;
        case 13: modLfoToVolume = s; break;
        case 17: pan = f; break;
        case 21: modLfoDelay = f; break;
        case 22: modLfoFreq = s; break;
        case 23: vibLfoDelay = f; break;
        case 24: vibLfoFreq = s; break;
        case 25: modEnv.delay = f; break;
        case 26: modEnv.attack = f; break;
        case 27: modEnv.hold = f; break;
        case 28: modEnv.decay = f; break;
        case 29: modEnv.sustain = f; break;
        case 30: modEnv.release = f; break;
        case 31: modEnv.keyToHold = f; break;
        case 32: modEnv.keyToDecay = f; break;
        case 33: volEnv.delay = f; break;
        case 34: volEnv.attack = f; break;
        case 35: volEnv.hold = f; break;
        case 36: volEnv.decay = f; break;
        case 37: volEnv.sustain = f; break;
        case 38: volEnv.release = f; break;
        case 39: volEnv.keyToHold = f; break;
        case 40: volEnv.keyToDecay = f; break;
        case 43: keyLow = lo; keyHigh = hi; break;
        case 44: velLow = lo; velHigh = hi; break;
        case 48: attenuation = f; break;
        case 51: transpose = s; break;
        case 52: tune = s; break;
        // Only the low two bits count: 1 becomes 1, 3 becomes 2, and both 0 and 2 mean no loop.
        case 54: loopMode = (amount & 3) == 3 ? 2 : ((amount & 1) ? 1 : 0); break;
        case 56: keyTracking = s; break;
        case 57: exclusiveClass = amount; break;
        case 58: rootKey = s; break;
        default: break; // instrument, sample, reserved and unused operators
    }
}

// Call it exactly once per zone, even when the preset changes nothing: pan and attenuation leave
// their file units here, and a second merge would add raw amounts to converted ones.
void SoundFontZone::mergePresetZone(const SoundFontZone& p)
{
    start += p.start;
    end += p.end;
    loopStart += p.loopStart;
    loopEnd += p.loopEnd;

    modLfoToPitch = limit(modLfoToPitch + p.modLfoToPitch, -12000, 12000);
    vibLfoToPitch = limit(vibLfoToPitch + p.vibLfoToPitch, -12000, 12000);
    modEnvToPitch = limit(modEnvToPitch + p.modEnvToPitch, -12000, 12000);
    modLfoToFilter = limit(modLfoToFilter + p.modLfoToFilter, -12000, 12000);
    modEnvToFilter = limit(modEnvToFilter + p.modEnvToFilter, -12000, 12000);
    // The sum is limited, not its parts: 13500 with a preset offset of -2000 gives 11500, while
    // +2000 stays at 13500.
    filterCutoff = limit(filterCutoff + p.filterCutoff, 1500, 13500);
    filterQ = limit(filterQ + p.filterQ, 0, 960);
    modLfoToVolume = limit(modLfoToVolume + p.modLfoToVolume, -960, 960);
    modLfoFreq = limit(modLfoFreq + p.modLfoFreq, -16000, 4500);
    vibLfoFreq = limit(vibLfoFreq + p.vibLfoFreq, -16000, 4500);
    // From tenths of a percent to -0.5..0.5: 300 + 400 gives 0.7, limited to 0.5.
    pan = limit((pan + p.pan) * 0.001f, -0.5f, 0.5f);
    modLfoDelay = limit(modLfoDelay + p.modLfoDelay, -12000.0f, 5000.0f);
    vibLfoDelay = limit(vibLfoDelay + p.vibLfoDelay, -12000.0f, 5000.0f);

    auto mergeEnv = [](SoundFontEnvelopeParams& e, const SoundFontEnvelopeParams& pe, float sustainMax) {
        e.delay = limit(e.delay + pe.delay, -12000.0f, 5000.0f);
        e.hold = limit(e.hold + pe.hold, -12000.0f, 5000.0f);
        e.attack = limit(e.attack + pe.attack, -12000.0f, 8000.0f);
        e.decay = limit(e.decay + pe.decay, -12000.0f, 8000.0f);
        e.release = limit(e.release + pe.release, -12000.0f, 8000.0f);
        e.sustain = limit(e.sustain + pe.sustain, 0.0f, sustainMax);
        // Whole amounts add exactly in a float, so opposite scalings such as 50 and -50 give a
        // true 0, which toSeconds compares against.
        e.keyToHold = limit(e.keyToHold + pe.keyToHold, -1200.0f, 1200.0f);
        e.keyToDecay = limit(e.keyToDecay + pe.keyToDecay, -1200.0f, 1200.0f);
    };
    mergeEnv(modEnv, p.modEnv, 1000.0f);
    mergeEnv(volEnv, p.volEnv, 1440.0f);

    // The file's centibels (0..1440) in decibels, scaled by 0.4: the level the
    // common General MIDI banks were voiced for on the usual player, so their
    // presets keep the balance their authors heard (full scaling would leave
    // quiet zones 12 dB too quiet per 200 cB, the old 0.01 factor far too loud).
    attenuation = limit(attenuation + p.attenuation, 0.0f, 1440.0f) * attenuationDbPerCentibel;
    // These three sums are not limited here.
    transpose += p.transpose;
    tune += p.tune;
    keyTracking += p.keyTracking;
}
} // namespace tavrelsf2
