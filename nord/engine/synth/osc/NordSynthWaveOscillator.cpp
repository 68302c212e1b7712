/*
 * Plays cyclic 16-bit wave slots with 32-bit phase words and an 8-tap fixed-point kernel, as one
 * voice or as a stack of eight. nextWaveSample is the entry point: it limits its inputs and has
 * waveRead choose a slot by pitch and read it. At ordinary host rates each raw sample then passes
 * the FIR ring in waveSmooth; near 86804.6875 Hz the code instead reads at half the host rate and
 * fills a block of four outputs. Phases, ring, block and filter memories live in the voice, so
 * each voice needs its own and its calls must come in sample order.
 */
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"

#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr double wavePi = 3.14159265358979323846;
constexpr double waveInternalRate = 86804.6875;

// A Hann-windowed sinc reaching 4 samples each way. The peak of 0.9 also keeps the centre tap
// times 2^31 within int32_t.
double waveKernelPrototype(double x) noexcept
{
    if (std::abs(x) >= 4.0)
        return 0.0;
    const double y = 0.59 * x;
    const double sinc = y == 0.0 ? 1.0 : std::sin(wavePi * y) / (wavePi * y);
    return 0.9 * sinc * (0.5 + 0.5 * std::cos(wavePi * x / 4.0));
}

// Row r serves the fraction (r + 1) / 512 past sample i + 3.
std::array<int32_t, 512 * 8> waveBuildKernel() noexcept
{
    // The fraction runs from 1/512 in row 0 to exactly 1 in row 511, which is centred on tap 4 and
    // has a zero tap 0.
    std::array<int32_t, 512 * 8> k {};
    for (int r = 0; r < 512; ++r)
        for (int t = 0; t < 8; ++t)
            k[(size_t) (r * 8 + t)] =
                (int32_t) std::nearbyint(waveKernelPrototype(t - 3 - (r + 1) / 512.0) * 2147483648.0);
    return k;
}

const std::array<int32_t, 512 * 8> waveKernelTable = waveBuildKernel();

// 1 up to 10 kHz, falling linearly to 0 at 20 kHz (relative to the internal rate).
inline float waveHighFade(float fi) noexcept
{
    // fi is twice the frequency over 86804.6875, so 15 kHz gives about 0.3456 and a gain of 0.5.
    return (std::clamp(0.34560624f - fi, -0.11520208f, 0.11520208f) + 0.11520208f) * 4.3401995f;
}

// The octave shift of a wave as read from a list: kept within a range whose
// shifts stay defined for 64-bit values.
inline int waveShift(const NordFirmwareWave& w) noexcept
{
    return std::clamp(w.octaveShift, -8, 8);
}

// Goes through int64_t because converting a double beyond the uint32_t range directly is
// undefined; 2^32, one whole cycle, becomes 0.
inline uint32_t waveRoundStep(double v) noexcept
{
    // Steps wrap modulo 2^32 like the phase words they move.
    return (uint32_t) (uint64_t) (int64_t) std::nearbyint(v);
}

// The curve of nextSuperSample with a wider factor: control 0 scales the detuning by 0.045 and
// control 1 by about 2.69, which takes 1.0204 to about 1.0549.
void waveSpread(const NordSynthStackRecord& r, float control, double* ratios) noexcept
{
    const double c = (double) control + 0.06;
    const double e = (c + 2.0 * c * c * c * c) * 0.75;
    for (int k = 0; k < 8; ++k)
        ratios[k] = (r.detune[k] - 1.0) * e + 1.0;
}

void waveSmooth(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, bool stereo, float inLeft,
                float inRight, float& left, float& right) noexcept
{
    const int n = std::clamp(set.waveTapCount, 1, 65);
    int index = v.ringIndex;
    if (index < 0 || index >= n)
        index = 0;
    // The newest sample goes in at index and the loop walks back in time, wrapping at n rather
    // than at 65. Both channels are stored even in mono, so the right history is current if stereo
    // follows.
    v.ring[0][index] = inLeft;
    v.ring[1][index] = inRight;
    float outL = 0.0f, outR = 0.0f;
    int at = index;
    for (int k = 0; k < n; ++k)
    {
        outL += set.waveTaps[(size_t) k] * v.ring[0][at];
        if (stereo)
            outR += set.waveTaps[(size_t) k] * v.ring[1][at];
        at = at == 0 ? n - 1 : at - 1;
    }
    v.ringIndex = index + 1 >= n ? 0 : index + 1;
    left = outL;
    right = stereo ? outR : outL;
}

// The slot choice of the single voice, recomputed when the increment or the
// wave changes.
void waveRefreshSingle(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const NordFirmwareWave& wave,
                       double a) noexcept
{
    const float fi = (float) (2.0 * a * set.sampleRate / waveInternalRate);
    const int s = waveShift(wave);
    const int slot = NordSynth::waveSlotIndex(fi, s);
    v.slotData = NordSynth::validWaveSlot(wave, slot, v.slotLength);
    v.phaseStep = waveRoundStep(a * std::ldexp(1.0, 32 + s));
    int64_t step = (int64_t) std::nearbyint((double) fi * 2147483648.0);
    // A positive shift moves the double-rate step like the host-rate one.
    if (s < 0)
        step >>= -s;
    else
        step <<= s;
    // fi is also the cycles per sample at half of 86804.6875 Hz, the rate of the double-rate path,
    // so without a shift this is fi * 2^32. Higher bits are whole cycles and drop out.
    v.phaseStepDouble = (uint32_t) (uint64_t) (step * 2);
    v.waveGain = v.slotData != nullptr ? waveHighFade(fi) : 0.0f;
    // Increment and entry address are the whole cache key, so a new host rate needs a cleared
    // voice. The cleared value of -1 never matches, since increments arrive clamped to 0..0.5.
    v.waveCachedIncrement = a;
    v.waveCachedEntry = &wave;
}

// One internal-rate (or host-rate) sample of the single voice or the stack.
void waveRead(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, const NordFirmwareWave& wave,
              double a, float control, bool stack, bool internal, float& left, float& right) noexcept
{
    if (!stack)
    {
        if (a != v.waveCachedIncrement || &wave != v.waveCachedEntry)
            waveRefreshSingle(set, v, wave, a);
        const uint32_t step = internal ? v.phaseStepDouble : v.phaseStep;
        NordSynth::nextWaveStackSample(false, v.phaseWords, &step, v.slotData, v.slotLength, v.waveGain,
                                       NordSynth::waveStackRecords()[0], left, right);
        return;
    }
    // The stack is worked out afresh on each call, as the control moves every ratio. All eight
    // voices share the slot and fade of the undetuned pitch, and neither slot index nor steps take
    // the octave shift.
    const NordSynthStackRecord& r = NordSynth::waveStackRecords()[std::clamp(set.unison, 0, 3)];
    const float fi = (float) (2.0 * a * set.sampleRate / waveInternalRate);
    uint32_t length = 0;
    const int16_t* data = NordSynth::validWaveSlot(wave, NordSynth::waveSlotIndex(fi, 0), length);
    double ratios[8];
    waveSpread(r, control, ratios);
    uint32_t steps[8];
    for (int k = 0; k < 8; ++k)
        steps[k] =
            internal ? waveRoundStep(ratios[k] * 2.0 * fi * 2147483648.0) : waveRoundStep(ratios[k] * a * 4294967296.0);
    const float gain = data != nullptr ? waveHighFade(fi) * 4.0f * r.level : 0.0f;
    NordSynth::nextWaveStackSample(true, v.phaseWords, steps, data, length, gain, r, left, right);
}

// Three identical second-order sections at a quarter of the doubled rate
// remove the images of the repeated samples.
inline float waveSection(float (&z)[2], float x) noexcept
{
    // Transposed direct form II with unit gain at DC. At this cutoff the first feedback
    // coefficient is zero, so y returns through z[1] alone.
    const float y = 0.2928932f * x + z[0];
    z[0] = 0.5857864f * x + z[1];
    z[1] = 0.292893f * x - 0.171573f * y;
    return y;
}
} // namespace

namespace NordSynth
{
const int32_t* waveKernel() noexcept
{
    return waveKernelTable.data();
}

const NordFirmwareWave* lookupFirmwareWave(int kind, int group, int wave) noexcept
{
    return lookupFirmwareWave(firmwareWaves(), kind, group, wave);
}

const NordFirmwareWave* lookupFirmwareWave(const std::vector<NordFirmwareWave>* list, int kind, int group,
                                           int wave) noexcept
{
    if (list == nullptr)
        return nullptr;
    const char* key = nullptr;
    if (kind == 4)
        key = waveTableKey(waveTableIndex(group, wave));
    else if (kind == 1 && group == 6 && wave >= 2)
        key = wave == 2 ? "FullOrganPlus" : wave == 3 ? "SawBright" : "SqrBright";
    if (key == nullptr)
        return nullptr;
    // The first entry with the name wins. The result points into the list and is valid only while
    // that vector stays unchanged.
    for (const auto& w : *list)
        if (w.name == key)
            return &w;
    return nullptr;
}

// Slots rise as pitch falls, eight to the octave: n counts the octaves below the top and m is the
// three bits after the leading one. For fi = 0.1875 and shift 0, v is 0x30000000; one doubling
// gives n = 1 and x = 0x60000000, so m = 4 and the slot is 8 - 4 = 4. Non-finite input gives 127.
int waveSlotIndex(float fi, int shift) noexcept
{
    if (!std::isfinite(fi))
        return 127;
    const double scaled = std::min(2.0 * (double) fi, 0.9999) * 2147483648.0;
    int64_t v = (int64_t) std::nearbyint(std::max(scaled, -2147483648.0));
    const int s = std::clamp(shift, -32, 31);
    if (s >= 0)
        v = (int64_t) ((uint64_t) v << s);
    else
        v >>= -s;
    uint32_t x = (uint32_t) (v < 0 ? -(uint64_t) v : (uint64_t) v);
    int n = 0;
    while (n < 31 && (x & 0x40000000u) == 0)
    {
        x <<= 1;
        ++n;
    }
    n = std::min(n, 15);
    const int m = (int) ((uint32_t) (x - 0x40000000u) >> 27);
    return std::clamp(8 * n - m, 0, 127);
}

// The high word of length * phase is the sample index and the top nine bits of the low word pick
// the kernel row: length 1024 at phase 0x80000000 gives i = 512, row 0. The index reaches length -
// 1 and eight samples are read, so the slot must hold length + 7 samples.
float waveTapSample(const int16_t* x, uint32_t length, uint32_t phase) noexcept
{
    const uint64_t P = (uint64_t) length * phase;
    const uint32_t i = (uint32_t) (P >> 32);
    const int32_t* h = waveKernelTable.data() + (((uint32_t) P) >> 23) * 8;
    const int16_t* s = x + i;
    // The shift removes the kernel's 2^31 scale. The two halves are rounded down separately, so
    // merging them into one sum could change the result by one unit.
    const int64_t A =
        ((int64_t) s[2] * h[2] + (int64_t) s[3] * h[3] + (int64_t) s[6] * h[6] + (int64_t) s[7] * h[7]) >> 31;
    const int64_t B =
        ((int64_t) s[0] * h[0] + (int64_t) s[1] * h[1] + (int64_t) s[4] * h[4] + (int64_t) s[5] * h[5]) >> 31;
    return (float) (A + B) * (1.0f / 16384.0f);
}

// Phases advance before the read, unlike in the analog stacks, and also while there is no slot, so
// the voices keep their relative positions through silence. The single voice uses one phase word
// and one step and ignores the record; the stack needs eight of each.
void nextWaveStackSample(bool stack, uint32_t* phaseWords, const uint32_t* steps, const int16_t* slotData,
                         uint32_t slotLength, float gain, const NordSynthStackRecord& record, float& left,
                         float& right) noexcept
{
    if (!stack)
    {
        phaseWords[0] += steps[0];
        const float v = slotData != nullptr ? waveTapSample(slotData, slotLength, phaseWords[0]) * gain : 0.0f;
        left = right = v;
        return;
    }
    float L = 0.0f, R = 0.0f;
    for (int pair = 0; pair < 4; ++pair)
    {
        const int a = 2 * pair, b = a + 1;
        phaseWords[a] += steps[a];
        phaseWords[b] += steps[b];
        if (slotData == nullptr)
            continue;
        const float xa = waveTapSample(slotData, slotLength, phaseWords[a]);
        const float xb = waveTapSample(slotData, slotLength, phaseWords[b]);
        const float* g = record.pan + 4 * pair;
        L += g[0] * xa + g[3] * xb;
        R += g[2] * xa + g[1] * xb;
    }
    left = L * gain;
    right = R * gain;
}

void nextWaveSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice,
                    const NordFirmwareWave* waveEntry, double increment, float control, bool stack, float& left,
                    float& right) noexcept
{
    left = right = 0.0f;
    if (waveEntry == nullptr)
        return;
    const double a = std::isfinite(increment) ? std::clamp(increment, 0.0, 0.5) : 0.0;
    const float c = std::isfinite(control) ? std::clamp(control, 0.0f, 1.0f) : 0.0f;
    if (!set.nativeWaveRate)
    {
        float l = 0.0f, r = 0.0f;
        waveRead(set, voice, *waveEntry, a, c, stack, false, l, r);
        waveSmooth(set, voice, stack, l, r, left, right);
        return;
    }
    // The host runs at twice the internal rate: two internal samples make
    // four output samples, each repeated and low-passed against images.
    if (voice.blockCounter >= 0 && voice.blockCounter < 4)
    {
        left = voice.blockOut[0][voice.blockCounter];
        right = voice.blockOut[1][voice.blockCounter];
        ++voice.blockCounter;
        return;
    }
    // Pitch and control take effect once per block of four here; the values passed for the three
    // samples in between are not used.
    float x[2][2];
    waveRead(set, voice, *waveEntry, a, c, stack, true, x[0][0], x[1][0]);
    waveRead(set, voice, *waveEntry, a, c, stack, true, x[0][1], x[1][1]);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 4; ++k)
        {
            float y = x[ch][k / 2];
            for (auto& section : voice.sections[ch])
                y = waveSection(section, y);
            voice.blockOut[ch][k] = std::isfinite(y) ? y : 0.0f;
        }
    // The sections are recursive, so a NaN left in their memory would silence the voice until the
    // next clear; zeroing the pair lets it recover.
    for (auto& ch : voice.sections)
        for (auto& section : ch)
            if (!std::isfinite(section[0]) || !std::isfinite(section[1]))
                section[0] = section[1] = 0.0f;
    left = voice.blockOut[0][0];
    right = voice.blockOut[1][0];
    voice.blockCounter = 1;
}
} // namespace NordSynth
