/*
 * Computes the coefficients of a multimode filter and runs samples through it one at a time.
 * design turns type, cutoff, resonance and drive into the gains and table scales that typeStep
 * reads, so it has to run before audio and again after a parameter changes. runLane either calls
 * typeStep once or puts two calls between upsample2x and downsample2x. Lane 1 stays idle in mono
 * and takes over lane 0's state on the first stereo frame after a clear.
 */
#include "engine/dsp/VoiceFilter.h"

#include "engine/dsp/DriveSetting.h"
#include "engine/dsp/detail/FilterTables.h"

#include <algorithm>
#include <cmath>

using namespace filtertables;

namespace
{
constexpr float kReferenceRate = 86804.6875f;
constexpr float kMaxPosition = 0.99999994f;
constexpr float kClipLevel = 0.6316406f;

// Coefficient map lookup at 0 <= p < 128 (clamped, and a NaN reads entry 0).
float mapAt(const float* table, float p) noexcept
{
    if (!(p >= 0.0f))
        p = 0.0f;
    // Holds i at 127 or less, so table[i + 1] reaches at most entry 128, the last of 129.
    if (p > 127.99999f)
        p = 127.99999f;
    const int i = static_cast<int>(p);
    return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
}

float clampUnit(float v) noexcept { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

struct SectionOut
{
    float lp, bp, hp;
};

// Averaged state-variable step: input and output are half-sample averages.
inline SectionOut svfAveraged(float& bp, float& xPrev, float& lp, float G, float K, float x) noexcept
{
    const float lpNew = lp + G * bp;
    const float hp = (x + xPrev) * 0.5f - lpNew - K * bp;
    const float bpNew = clampUnit(bp + G * hp);
    // Taken before lp is overwritten, because the low-pass output is the mean of the old and new
    // state. From zero state with G = 0.5, K = 1 and x = 1 twice, bp goes 0.25, 0.5625 and the lp
    // output 0, 0.0625.
    const SectionOut out{ (lp + lpNew) * 0.5f, bpNew, hp };
    xPrev = x;
    lp = lpNew;
    bp = bpNew;
    return out;
}

// Same loop as svfAveraged but fed with x itself, so it needs no xPrev. Averaging neighbouring
// samples would cancel the very top of the band, which the high-pass paths have to keep.
inline SectionOut svfDirect(float& bp, float& lp, float G, float K, float x) noexcept
{
    const float lpNew = lp + G * bp;
    const float hp = x - lpNew - K * bp;
    const float bpNew = clampUnit(bp + G * hp);
    const SectionOut out{ (lp + lpNew) * 0.5f, bpNew, hp };
    lp = lpNew;
    bp = bpNew;
    return out;
}
} // namespace

float VoiceFilter::shaperLookup(const float* table, float value, float scale) noexcept
{
    float x = value * scale;
    if (!(x >= -512.0f)) // also catches NaN
        x = -512.0f;
    if (x > 511.99997f)
        x = 511.99997f;
    const float P = x + 512.0f;
    // The float sum 511.99997 + 512 rounds to 1024, so the index is held at 1023. The fraction is
    // then 1 and the result is entry 1024, the last one.
    const int i = std::min(static_cast<int>(P), 1023);
    return table[i] + (table[i + 1] - table[i]) * (P - static_cast<float>(i));
}

float VoiceFilter::feedbackClipLookup(float value, float scale) noexcept
{
    const float x = value * scale;
    if (x >= 511.99997f)
        return kClipLevel;
    if (!(x >= -512.0f))
        return ladderFeedbackClipTable[0];
    return shaperLookup(ladderFeedbackClipTable, value, scale);
}

void VoiceFilter::upsample2x(int lane, float x, float& first, float& second) noexcept
{
    auto& up = halfband[static_cast<size_t>(lane)].up;
    first = up[1].process(up[0].process(x, halfband::c0), halfband::c2);
    second = up[3].process(up[2].process(x, halfband::c1), halfband::c3);
}

float VoiceFilter::downsample2x(int lane, float first, float second) noexcept
{
    auto& down = halfband[static_cast<size_t>(lane)].down;
    // The pairing is the reverse of upsample2x: the second sample takes c0/c2 and the first c1/c3.
    // Each of the two paths thus meets all four coefficients once over the round trip.
    const float a = down[1].process(down[0].process(second, halfband::c0), halfband::c2);
    const float b = down[3].process(down[2].process(first, halfband::c1), halfband::c3);
    return (a + b) * 0.5f;
}

void VoiceFilter::prepare(double hostRate) noexcept
{
    // Not a number (or not finite) counts as the lowest rate.
    const double rate = (hostRate > 8000.0 && std::isfinite(hostRate)) ? hostRate : 8000.0;
    sampleRate = rate;
    workingRate = rate;
    oversampleAll = false;
    oversampled = false;
    // No clamped type equals -1, so the design call below is sure to take its type-change branch
    // and settle workingRate and mode for the new rate.
    type = -1;
    // At 48000 the ladder runs at 96000; at 96000 it stays at the host rate.
    oversampleLadder = rate < 70000.0;
    clearState();
    design(lp12, 20000.0f, 0.0f, 0);
}

void VoiceFilter::clearState() noexcept
{
    lanes[0] = lanes[1] = LaneState{};
    halfband[0] = halfband[1] = HalfbandState{};
    lanesLinked = true;
}

void VoiceFilter::unlinkLanes() noexcept
{
    // Lane 1 continues from where the mono signal left lane 0, without a jump. The flag stays
    // false until clearState, so this copy happens once per clear.
    lanes[1] = lanes[0];
    halfband[1] = halfband[0];
    lanesLinked = false;
}

void VoiceFilter::design(int32_t newType, float cutoffHz, float resonance, int32_t drive) noexcept
{
    const int32_t t = std::clamp<int32_t>(newType, 0, 6);
    if (t != type)
    {
        clearState();
        type = t;
        oversampled = oversampleAll || (oversampleLadder && t == ladder);
        workingRate = oversampled ? sampleRate * 2.0 : sampleRate;
        // hpG and hpK depend on workingRate. Since p is never negative, -1 forces them to be
        // computed again.
        cachedResonancePos = -1.0f;
        mode = oversampled ? t + 7 : t;
    }

    const float r = resonance < 0.0f ? 0.0f : std::min(1.0f, resonance);
    const float p = 128.0f * std::min(r, kMaxPosition);
    // Staying below half the rate keeps the tangents below finite and positive. A working rate of
    // 48000 gives 21600 Hz.
    const float fmax = static_cast<float>(0.45 * workingRate);
    const float fc = cutoffHz < 1.0f ? 1.0f : std::min(fmax, cutoffHz);
    const float rate = static_cast<float>(workingRate);
    // Only the ladder branch sets these two, so without the reset its values would carry over into
    // the gains of the next type.
    ladderDriveComp = 1.0f;
    ladderOutComp = 1.0f;

    const DriveSetting* row = &normalDriveSet[static_cast<size_t>(std::clamp<int32_t>(drive, 0, 3))];
    switch (t)
    {
        case lp12:
        case lp24:
        case bandPass:
        case highPass:
        {
            // The cap takes hold at about 0.352 of the rate: at 48000, cutoffs from roughly 16.9
            // kHz up share one set of coefficients.
            const float tw = std::min(std::tan(juce::MathConstants<float>::pi * fc / rate), 1.99f);
            const float F = mapAt(t == lp12 ? dampingLp12Table : dampingOtherTable, p);
            const float G = F * tw + 1.0f + tw * tw;
            const float root = std::sqrt(G);
            g = 2.0f * tw / root;
            k = F / root;
            inputGain = mapAt(t == bandPass ? inputGainBpTable : inputGainTable, p);
            // Works out to 1 / G, as g * g / 4 is tw * tw / G and k * g / 2 is F * tw / G. With tw
            // = 1 and F = 1, G is 3 and the gain one third.
            highPassGain = 1.0f - (g * g / 4.0f + k * g / 2.0f);
            break;
        }
        case lpPlusHp:
        {
            const float tw = std::min(std::tan(juce::MathConstants<float>::pi * fc / rate), 1.99f);
            const float s = 128.0f * std::min(tw / 2.0f, kMaxPosition);
            g = 2.0f * mapAt(lpHpHalfCoefficientTable, s);
            k = mapAt(lpHpDampingTable, s);
            // Here resonance sets the corner of the high-pass branch. Cutoff has no part in it, so
            // a cutoff sweep skips this work.
            if (p != cachedResonancePos)
            {
                // The table holds a tangent at kReferenceRate, turned back into Hz here and warped
                // again for the working rate. A value of 1 gives about 21701 Hz, which fmax lowers
                // to 21600 at 48000.
                float fh = std::atan(mapAt(lpHpHighPassCornerTable, p)) * kReferenceRate / juce::MathConstants<float>::pi;
                fh = std::min(fmax, fh);
                const float t2 = std::min(std::tan(juce::MathConstants<float>::pi * fh / rate), 1.99f);
                const float s2 = 128.0f * std::min(t2 / 2.0f, kMaxPosition);
                hpG = 2.0f * mapAt(lpHpHalfCoefficientTable, s2);
                hpK = mapAt(lpHpDampingTable, s2);
                cachedResonancePos = p;
            }
            inputGain = 1.0f;
            // Outside the cached block because it follows g: a quarter of the gain at g = 0, full
            // gain from g = 1/6 up.
            highPassGain = (1.0f - (hpK * hpG / 2.0f + hpG * hpG / 4.0f)) * std::min(1.0f, 4.5f * g + 0.25f);
            break;
        }
        case ladder:
        {
            const float rho = static_cast<float>(86804.6875 / workingRate);
            const float semis = 12.0f * std::log2(rho * fc / 277.18262f);
            // The two lines meet at -45, where both give about 0.003975; from -46 down the
            // position is 0.
            const float u = semis >= -45.0f ? 0.0079301f * semis + 0.3608301f
                                            : 0.00397527f * std::max(semis + 46.0f, 0.0f);
            const float q = 128.0f * std::min({ u, 1.011099f, kMaxPosition });
            ladderA = mapAt(ladderATable, q);
            ladderB = mapAt(ladderBTable, q);
            ladderC = mapAt(ladderCTable, q);
            feedbackAmount = mapAt(ladderFeedbackTable, q) * r * 0.25f;
            ladderDriveComp = mapAt(ladderDriveCompTable, q) * r + 1.0f;
            ladderOutComp = mapAt(ladderOutCompTable, p);
            inputGain = 1.0f;
            row = &ladderDriveSet[static_cast<size_t>(std::clamp<int32_t>(drive, 0, 3))];
            break;
        }
        default: // through: drive forced off
            row = &normalDriveSet[0];
            break;
    }

    shaperOn = row->shaperOn != 0;
    linearGain = ladderDriveComp * row->driveGain;
    outputGain = ladderOutComp * row->outputFactor;
    // The factor 512 turns a unit input into table entries from the centre. A combined gain of 0.5
    // gives 256, so an input of 1 reads entry 768.
    shaperScale = ladderDriveComp * row->driveGain * 512.0f;
    feedbackScale = feedbackAmount * 512.0f;
}

inline float VoiceFilter::driveStage(float y) const noexcept
{
    if (shaperOn)
        return shaperLookup(driveShaperTable, y, shaperScale) * outputGain;
    return y * linearGain * outputGain;
}

float VoiceFilter::typeStep(LaneState& s, float x, int32_t stepType) noexcept
{
    switch (stepType)
    {
        case lp12:
            return driveStage(svfAveraged(s.bp1, s.xPrev1, s.lp1, g, k, inputGain * x).lp);
        case lp24:
        {
            const float a = svfAveraged(s.bp1, s.xPrev1, s.lp1, g, k, inputGain * x).lp;
            return driveStage(svfAveraged(s.bp2, s.xPrev2, s.lp2, g, k, a).lp);
        }
        case lpPlusHp:
        {
            // Both branches take the same x and add up, each with its own state pair; this is not
            // a cascade.
            const float hp = svfDirect(s.bp2, s.lp2, hpG, hpK, highPassGain * x).hp;
            const float lp = svfAveraged(s.bp1, s.xPrev1, s.lp1, g, k, x).lp;
            return driveStage(lp + hp);
        }
        case bandPass:
        {
            const float a = svfAveraged(s.bp1, s.xPrev1, s.lp1, g, k, inputGain * x).bp;
            return driveStage(svfAveraged(s.bp2, s.xPrev2, s.lp2, g, k, a).bp);
        }
        case highPass:
        {
            const float a = svfDirect(s.bp1, s.lp1, g, k, x * inputGain * highPassGain).hp;
            return driveStage(svfDirect(s.bp2, s.lp2, g, k, a * highPassGain).hp);
        }
        case ladder:
        {
            // Uses y4 of the previous step, a delay of one step that lets the loop be computed
            // without solving for y4.
            const float fb = feedbackClipLookup(s.y4, feedbackScale);
            // Removes the constant part of the feedback. 0.9994574 is half of 1 + 0.99891484,
            // which gives unity gain at the top of the band.
            const float dc = 0.9994574f * (fb - s.feedbackPrev) + 0.99891484f * s.dcPrev;
            s.feedbackPrev = fb;
            s.dcPrev = dc;
            const float v = x - dc;
            const float y1 = ladderA * v + ladderB * s.ladderInPrev - ladderC * s.y1;
            const float y2 = ladderA * y1 + ladderB * s.y1 - ladderC * s.y2;
            const float y3 = ladderA * y2 + ladderB * s.y2 - ladderC * s.y3;
            const float y4 = ladderA * y3 + ladderB * s.y3 - ladderC * s.y4;
            // State is stored only after all four stages, since each stage needs the previous
            // output of the one before it as its old input.
            s.ladderInPrev = v;
            s.y1 = y1;
            s.y2 = y2;
            s.y3 = y3;
            s.y4 = y4;
            return shaperLookup(ladderOutputShaperTable, y4, shaperScale) * outputGain;
        }
        default:
            return x * linearGain * outputGain;
    }
}

float VoiceFilter::runLane(int lane, float x) noexcept
{
    auto& s = lanes[static_cast<size_t>(lane)];
    if (mode >= 0 && mode <= 5)
        return typeStep(s, x, mode);
    if (mode >= 7 && mode <= 13)
    {
        float first = 0.0f, second = 0.0f;
        upsample2x(lane, x, first, second);
        const int32_t t = mode - 7;
        first = typeStep(s, first, t);
        second = typeStep(s, second, t);
        return downsample2x(lane, first, second);
    }
    return x * linearGain * outputGain;
}

void VoiceFilter::processMono(float& sample) noexcept
{
    sample = runLane(0, sample);
}

void VoiceFilter::processStereo(float& left, float& right) noexcept
{
    // Has to come before lane 0 runs, or lane 1 would inherit a state that already contains this
    // frame.
    if (lanesLinked)
        unlinkLanes();
    if (&left == &right)
    {
        const float once = runLane(0, left);
        left = runLane(1, once);
        return;
    }
    const float l = runLane(0, left);
    const float r = runLane(1, right);
    left = l;
    right = r;
}
