/*
 * Runs stereo frames through one of two chains at a fixed inner rate: preamp then cabinet for
 * types 1..6, otherwise the drive stage, preceded by a tone filter for types 8 and 9.
 * setParameters picks the chain and sets smoothing targets. On control ticks the tick methods move
 * the smoothed values towards them and derive the gains and coefficients that the sample methods
 * use. prepare must come before process, since it sets up the converter and ends in reset.
 */
#include "nord/engine/effects/NordAmpUnit.h"

#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/detail/NordAmpTables.h"
#include "nord/engine/effects/detail/NordCentredCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kAmpSaturatorLimit = 0.9999999f;
constexpr float kAmpToneSmoothing = 0.99077785f;
// Preamp DC blockers: about 25 Hz at the inner rate.
constexpr float kAmpBlockerGain = 0.99909604f, kAmpBlockerPole = 0.998192f;

// Limits to +-limit; NaN lands on -limit.
float ampClamp(float x, float limit) noexcept
{
    return x > limit ? limit : (x >= -limit ? x : -limit);
}

std::uint32_t ampBitsOf(float x) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Drive 0..1 as 7 index bits and a 24-bit fraction.
float ampDriveTable(const float* table, float d) noexcept
{
    // Scaled in double because a float cannot hold 2147483647 exactly. The clamp keeps i at 127 or
    // below, so the table needs 129 entries: d = 0.5 gives i = 64, f = 0, and d = 1 gives i = 127
    // with f just under 1.
    const double scaled = std::nearbyint((double) d * 2147483648.0);
    const auto n = (std::uint32_t) std::clamp(scaled, 0.0, 2147483647.0);
    const std::uint32_t i = n >> 24;
    const float f = (float) (n & 0xFFFFFFu) * (1.0f / 16777216.0f);
    return table[i] + f * (table[i + 1] - table[i]);
}

// Which preamp voicing and cabinet a type uses (types 1..6).
int ampVoicingOfType(int type) noexcept
{
    return (type - 1) / 2;
}
} // namespace

float NordAmpUnit::saturate(float x) noexcept
{
    return nordReadCentredCurve(kNordAmpSaturation, x, kAmpSaturatorLimit);
}

float NordAmpUnit::preGainTable(float d) noexcept
{
    return ampDriveTable(kNordAmpPreGain, d);
}

float NordAmpUnit::postGainTable(float d) noexcept
{
    return ampDriveTable(kNordAmpPostGain, d);
}

float NordAmpUnit::toneFrequencyAt(float position) noexcept
{
    // A position that is not finite reads as 0. Position 127 still reads entry 128, so the table
    // needs 129 entries; 64.5 gives index 64, fraction 0.5.
    const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 127.0f) : 0.0f;
    const auto fixed = (std::int32_t) std::nearbyint(p * 65536.0f);
    const std::int32_t i = fixed >> 16;
    const float f = (float) (fixed & 0xFFFF) * (1.0f / 65536.0f);
    const float a = (float) kNordAmpToneFrequency[i], b = (float) kNordAmpToneFrequency[i + 1];
    return (a + f * (b - a)) * (1.0f / 8388608.0f);
}

void NordAmpUnit::prepare(double hostRate) noexcept
{
    // The base gets the inner rate, not the host's, so control ticks count inner frames and the
    // two coefficients below can be constants. Only the converter sees the host rate; one under
    // 1000, or NaN, becomes 48000.
    NordEffectUnitBase::prepare(kReferenceRate);
    driveSmoothing = 0.9771f;
    dcCoefficient = 3.6185e-4f;
    converter.prepare(hostRate >= 1000.0 ? hostRate : 48000.0, kReferenceRate);
    reset();
}

void NordAmpUnit::setParameters(int ampType, float drive, float tonePosition, float toneGainIndex) noexcept
{
    type = std::clamp(ampType, 0, 9);
    const float d = std::isfinite(drive) ? drive : 0.0f;
    driveValue = std::clamp(127.0f * d, 0.0f, 127.0f);
    driveTarget = driveValue / 127.0f;
    preampDriveTarget = driveTarget;
    if (type >= 1 && type <= 6)
    {
        // Each type has its own preamp set while pairs share a cabinet: type 4 gives preamp set 1
        // * 2 + 1 = 3 and cabinet 1.
        preampSet = ampVoicingOfType(type) * 2 + ((type - 1) & 1);
        cabinetSet = ampVoicingOfType(type);
    }
    toneFrequencyTarget = toneFrequencyAt(tonePosition);
    const float g = std::isfinite(toneGainIndex) ? std::clamp(toneGainIndex, -60.0f, 60.0f) : 0.0f;
    const int row = (int) std::nearbyint(g) + 60;
    toneDampingATarget = kNordAmpToneDampingA[row];
    toneDampingBTarget = kNordAmpToneDampingB[row];
    twoStage = type == 9;
}

void NordAmpUnit::reset() noexcept
{
    driveSmoothed = std::min(driveTarget, 0.9999963f);
    preampDrive = std::min(preampDriveTarget, 0.99999994f);
    toneFrequency = toneFrequencyTarget;
    toneDampingA = toneDampingATarget;
    toneDampingB = toneDampingBTarget;
    // The smoothed values may have jumped above, so the caches are voided: the false flags and the
    // set number -1, which no type selects, force the next tick to recompute.
    driveValid = toneValid = false;
    cachedPreampSet = -1;
    for (int c = 0; c < 2; ++c)
    {
        drivePrevious[c] = driveHighPass[c] = 0.0f;
        tone[c] = ToneChannel {};
        preamp[c] = PreampChannel {};
        cabinet[c] = CabinetChannel {};
    }
    historyIndex = 0;
    controlCounter = 0;
    converter.clear();
}

void NordAmpUnit::process(float& left, float& right) noexcept
{
    processAtInternalRate(converter, left, right, left, right,
                          [this](float& l, float& r) { processInternal(l, r); });
}

void NordAmpUnit::processInternal(float& left, float& right) noexcept
{
    if (controlTick())
    {
        clearIfNotFinite();
        if (type >= 1 && type <= 6)
            preampTick();
        else
        {
            if (type >= 8)
                toneTick();
            driveTick();
        }
    }
    if (type >= 1 && type <= 6)
    {
        const float l = preampSample(0, left), r = preampSample(1, right);
        // Advanced once per frame, ahead of both cabinet calls, because the two channels share the
        // index and must write the same slot.
        historyIndex = (historyIndex + 1) & 255;
        left = cabinetSample(0, l);
        right = cabinetSample(1, r);
        return;
    }
    if (type >= 8)
    {
        left = toneSample(0, left);
        right = toneSample(1, right);
    }
    left = driveSample(0, left);
    right = driveSample(1, right);
}

void NordAmpUnit::driveTick() noexcept
{
    driveSmoothed = (driveSmoothed - driveTarget) * driveSmoothing + driveTarget;
    const std::uint32_t bits = ampBitsOf(driveSmoothed);
    if (driveValid && bits == cachedDriveBits)
        return;
    driveValid = true;
    cachedDriveBits = bits;
    preGain = 128.0f * preGainTable(driveSmoothed);
    postGain = postGainTable(driveSmoothed) * (16.0f * driveSmoothed + 8.0f);
    // The wet share is full from drive 0.05 up; 0.025 gives 0.5, and 0 leaves only the dry input.
    wetMix = std::min(20.0f * driveSmoothed, 1.0f);
}

float NordAmpUnit::driveSample(int channel, float x) noexcept
{
    float& h = driveHighPass[channel];
    // One-pole DC blocker, about 5 Hz at the inner rate. It feeds only the saturator; the dry part
    // of the mix keeps the unfiltered x.
    h = x - drivePrevious[channel] + h * (1.0f - dcCoefficient);
    drivePrevious[channel] = x;
    const float y = ampClamp(saturate(h * preGain) * postGain, 3.0f);
    return x + (y - x) * wetMix;
}

void NordAmpUnit::toneTick() noexcept
{
    const float f = (toneFrequency - toneFrequencyTarget) * kAmpToneSmoothing + toneFrequencyTarget;
    const float a = (toneDampingA - toneDampingATarget) * kAmpToneSmoothing + toneDampingATarget;
    const float b = (toneDampingB - toneDampingBTarget) * kAmpToneSmoothing + toneDampingBTarget;
    const bool changed = f != toneFrequency || a != toneDampingA || b != toneDampingB;
    toneFrequency = f;
    toneDampingA = a;
    toneDampingB = b;
    if (toneValid && !changed)
        return;
    toneValid = true;
    inputGain = 2.0f * toneDampingB;
    const float o = std::min(16.0f * toneFrequency, 4.0f);
    const float l = 4.0f * toneDampingA;
    // v normalises the filter so that toneG equals v squared: l = 1 and o = 1 give v = toneD =
    // 0.577, toneF = 1.155 and toneG = 1 - (0.333 + 0.333) = 0.333.
    const float v = 1.0f / std::sqrt(l * o + 1.0f + o * o);
    toneD = v * l;
    toneF = 2.0f * v * o;
    toneG = 1.0f - (v * l * toneF / 2.0f + toneF * toneF / 4.0f);
}

float NordAmpUnit::toneSample(int channel, float x) noexcept
{
    ToneChannel& t = tone[channel];
    if (twoStage)
    {
        // Type 9: two high-pass stages, h feeding the second. Each l must advance with the
        // previous frame's b before that b is updated. The clamps bound the resonance; the second
        // stage's damping enters b2 but not the output c.
        t.l1 = toneF * t.b1 + t.l1;
        const float h = toneG * x - t.l1 - toneD * t.b1;
        t.b1 = ampClamp(toneF * h + t.b1, 1.0f);
        t.l2 = toneF * t.b2 + t.l2;
        const float c = toneG * h - t.l2;
        t.b2 = ampClamp(toneF * (c - toneD * t.b2) + t.b2, 1.0f);
        return c;
    }
    const float u = inputGain * x;
    // Type 8: two low-pass stages. Averaging inputs and outputs with their previous values cancels
    // the signal at half the inner rate, so l1 and l2 stay in locals until the averages are taken.
    const float l1 = toneF * t.b1 + t.l1;
    t.b1 = ampClamp(toneF * ((u + t.previousInput) / 2.0f - l1 - toneD * t.b1) + t.b1, 1.0f);
    const float m = (l1 + t.l1) / 2.0f;
    const float l2 = toneF * t.b2 + t.l2;
    t.b2 = ampClamp(toneF * ((m + t.previousMid) / 2.0f - l2 - toneD * t.b2) + t.b2, 1.0f);
    const float out = (l2 + t.l2) / 2.0f;
    t.l1 = l1;
    t.l2 = l2;
    t.previousInput = u;
    t.previousMid = m;
    return out;
}

void NordAmpUnit::preampTick() noexcept
{
    preampDrive = (preampDrive - preampDriveTarget) * kSmoothing + preampDriveTarget;
    const std::uint32_t bits = ampBitsOf(preampDrive);
    if (cachedPreampSet == preampSet && bits == cachedPreampDriveBits)
        return;
    cachedPreampSet = preampSet;
    cachedPreampDriveBits = bits;
    const float* set = kNordAmpPreampSets[preampSet];
    preampPreGain = 128.0f * preGainTable(preampDrive);
    preampPostGain = postGainTable(preampDrive) * (preampDrive * set[10] + set[11]);
    preampWet = std::min(20.0f * preampDrive, 1.0f);
    preampDry = 1.0f - preampWet;
}

float NordAmpUnit::preampSample(int channel, float x) noexcept
{
    // Set layout: 0..4 are the first biquad and 5..9 the second, both as b0, b1, b2, a1, a2; 10
    // and 11 are the slope and offset of the post-gain over the drive.
    const float* k = kNordAmpPreampSets[preampSet];
    PreampChannel& p = preamp[channel];
    // Biquad 1, transposed direct form (denominator 1 + a1 z^-1 + a2 z^-2).
    const float y1 = k[0] * x + p.s1a;
    p.s1a = k[1] * x - k[3] * y1 + p.s2a;
    p.s2a = k[2] * x - k[4] * y1;
    const float u = y1 * preampPreGain;
    const float h = kAmpBlockerGain * u - kAmpBlockerGain * p.inU + kAmpBlockerPole * p.inH;
    p.inU = u;
    p.inH = h;
    // Wet and dry are both taken after the first biquad, so at drive 0 the saturator drops out but
    // the two voicing filters still shape the sound.
    const float z = saturate(ampClamp(h, kAmpSaturatorLimit)) * preampPostGain * preampWet + y1 * preampDry;
    const float y2 = k[5] * z + p.s1b;
    p.s1b = k[6] * z - k[8] * y2 + p.s2b;
    p.s2b = k[7] * z - k[9] * y2;
    const float u2 = 2.0f * y2;
    const float out = kAmpBlockerGain * u2 - kAmpBlockerGain * p.outU + kAmpBlockerPole * p.outH;
    p.outU = u2;
    p.outH = out;
    return out;
}

float NordAmpUnit::cabinetSample(int channel, float x) noexcept
{
    const float* set = kNordAmpCabinets[cabinetSet];
    CabinetChannel& c = cabinet[channel];
    // Row layout: 0 delay, 1 tail gain, 2..129 head taps, 132..191 tail sections. The mask below
    // wraps negative positions: index 3 with delay 10 reads slot -7 & 255 = 249. A delay of 0
    // would read the input of 256 frames ago.
    const int delay = (int) set[0];
    // The tail reads the history before this sample is stored.
    float t = c.history[(historyIndex - delay) & 255];
    // Section coefficients are ordered b0, b1, a1, b2, a2, unlike the preamp sets, where both a
    // values come last.
    const float* q = set + 132;
    for (int s = 0; s < 12; ++s, q += 5)
    {
        const float y = q[0] * t + c.s1[s];
        c.s1[s] = q[1] * t - q[2] * y + c.s2[s];
        c.s2[s] = q[3] * t - q[4] * y;
        t = y;
    }
    const float stored = x * (1.0f / 128.0f);
    c.history[historyIndex] = stored;
    c.history[historyIndex + 256] = stored;
    // The head: 128 taps over the newest 128 inputs, a straight run thanks
    // to the doubled history. The history is all the convolution needs, so
    // a cabinet change continues from it without a burst.
    const float* h = set + 2;
    const float* newest = c.history + historyIndex + 256;
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < 128; k += 4)
    {
        lanes[0] += h[k] * newest[-k];
        lanes[1] += h[k + 1] * newest[-k - 1];
        lanes[2] += h[k + 2] * newest[-k - 2];
        lanes[3] += h[k + 3] * newest[-k - 3];
    }
    const float head = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    // The factor 128 undoes the 1/128 applied on storing, for head and tail alike, since both are
    // fed from the history.
    return 128.0f * (set[1] * t + head);
}

void NordAmpUnit::clearIfNotFinite() noexcept
{
    // A NaN or infinite input leaves the recursions unusable: start them again.
    float sum = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        // One NaN or infinity makes the whole sum non-finite, so a single test covers all the
        // states. The cabinet history is left out: what it stores is also in outH, whose recursion
        // holds a bad value until this check.
        sum += drivePrevious[c] + driveHighPass[c];
        sum += tone[c].b1 + tone[c].b2 + tone[c].l1 + tone[c].l2 + tone[c].previousInput + tone[c].previousMid;
        const PreampChannel& p = preamp[c];
        sum += p.s1a + p.s2a + p.s1b + p.s2b + p.inU + p.inH + p.outU + p.outH;
        for (int s = 0; s < 12; ++s)
            sum += cabinet[c].s1[s] + cabinet[c].s2[s];
    }
    if (std::isfinite(sum))
        return;
    for (int c = 0; c < 2; ++c)
    {
        drivePrevious[c] = driveHighPass[c] = 0.0f;
        tone[c] = ToneChannel {};
        preamp[c] = PreampChannel {};
        cabinet[c] = CabinetChannel {};
    }
}
