/*
 * Turns held keys and drawbar settings into a target loudness per pipe, then renders each pipe as
 * a pair of wavetable oscillators. Key and word calls change amounts, targets and rates; step lets
 * the levels follow and mixes the summed first and second oscillators to stereo. The amounts must
 * equal the sum over held keys and stops, so applyWord rebuilds them whenever it reloads the stop
 * levels. After reset the stops are 0, so keys are silent until applyWord runs.
 */
#include "engine/stageorgan/StagePipeEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPipeStopOffset[9] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };
constexpr int kPipeLevelCurve[9] = { 0, 3, 6, 13, 22, 39, 62, 87, 127 };
constexpr int kPipeTopPipe = 90; // folded pipes stay at or below this one
constexpr float kPipeReleaseRate = 0.004271507f, kPipeReleaseKeep = 0.9957285f;
constexpr float kPipeGlideRate = 35832.0f / 8388608.0f;
constexpr float kPipe1AttackRate = 80871.0f / 8388608.0f;
constexpr float kPipeQ23 = 1.0f / 8388608.0f;

struct PipeTables
{
    std::array<std::array<float, 4097>, 2> wave {};       // Pipe 1, Pipe 2 (plus a guard point)
    std::array<std::array<std::uint32_t, 184>, 2> inc {}; // vibrato off, vibrato on
    std::array<float, 92> attack2 {};                     // Pipe 2 attack rates

    PipeTables()
    {
        constexpr double kPi = 3.14159265358979323846;
        for (int i = 0; i <= 4096; ++i)
        {
            const double x = 2.0 * kPi * i / 4096.0;
            // A flue pipe (mostly fundamental) and a brighter principal; the
            // fundamental dominates both.
            wave[0][(size_t) i] = (float) (4.0 * (std::sin(x) + 0.18 * std::sin(2 * x) + 0.06 * std::sin(3 * x)));
            wave[1][(size_t) i] = (float) (4.0
                                           * (std::sin(x) + 0.35 * std::sin(2 * x) + 0.22 * std::sin(3 * x)
                                              + 0.12 * std::sin(4 * x) + 0.07 * std::sin(5 * x)));
        }
        // Pipe p sounds 32.70 Hz x 2^(p/12) at the centre pitch factor.
        const double centre = (double) tavrel::stageorgan::kPitchCentreWheel / 1073741824.0;
        for (int p = 0; p < 92; ++p)
        {
            const double f = 32.703195662574829 * std::exp2(p / 12.0);
            // The centre factor is divided out because step multiplies by the pitch factor again;
            // at centre a pipe advances f / engine rate of the 32-bit phase circle per sample.
            const double base = f * 4294967296.0 / tavrel::stageorgan::kEngineRate / centre;
            // p * 5 % 7 runs 0..6, so neighbouring pipes differ: 0.0006 for pipe 0, 0.001 for pipe
            // 4. The pair is detuned in opposite directions and beats.
            const double detune = 0.0006 + 0.0004 * ((p * 5) % 7) / 6.0; // up to about 0.1 %
            inc[0][(size_t) (2 * p)] = inc[0][(size_t) (2 * p + 1)] = (std::uint32_t) std::llround(base);
            inc[1][(size_t) (2 * p)] = (std::uint32_t) std::llround(base * (1.0 + detune));
            inc[1][(size_t) (2 * p + 1)] = (std::uint32_t) std::llround(base * (1.0 - detune));
            attack2[(size_t) p] = (float) ((60000.0 + 600.0 * (91 - p)) / 8388608.0);
        }
    }
};

const PipeTables& pipeTables()
{
    static const PipeTables t;
    return t;
}
} // namespace

// Without vibrato the second oscillators get no gain. With rotary on, entries 1 and 3 are 0, which
// leaves the right output empty and puts the mix on the left.
std::array<float, 4> StagePipeEngine::mixRow(bool vibrato, bool rotary) noexcept
{
    if (!vibrato)
        return rotary ? std::array<float, 4> { 0.9999999f, 0.0f, 0.0f, 0.0f }
                      : std::array<float, 4> { 0.9999999f, 0.0f, 0.0f, 0.9999999f };
    return rotary ? std::array<float, 4> { 0.75f, 0.0f, 0.75f, 0.0f }
                  : std::array<float, 4> { 0.75f, 0.75f, 0.375f, 0.375f };
}

// Folds by octaves, which keeps the note name. Key 96 on stop 4 gives 60 + 31 = 91, above 90,
// hence pipe 79, which stop 1 also reaches with 60 + 19; callers must therefore add to a pipe, not
// overwrite it.
int StagePipeEngine::pipeOf(int key, int stop) noexcept
{
    int p = std::clamp(key, 0, 127) - 36 + kPipeStopOffset[std::clamp(stop, 0, 8)];
    while (p < 0)
        p += 12;
    while (p > kPipeTopPipe)
        p -= 12;
    return p;
}

void StagePipeEngine::reset() noexcept
{
    phase.fill(0);
    for (int i = 0; i < 2 * kPipes; ++i)
        phaseOffset[(size_t) i] = (std::uint32_t)(i * 2654435761u);
    target.fill(0.0f);
    level.fill(0.0f);
    rate.fill(kPipeReleaseRate);
    complement.fill(kPipeReleaseKeep);
    stopLevel.fill(0);
    down.fill(false);
    keysDown = 0;
    amount.fill(0);
    isPipe2 = vibratoOn = rotaryOn = false;
    column = 0;
    pitchFactor = kPitchCentre;
    gainCoeff = 0.01f;
    gainKeep = 0.99f;
    masterTarget = 0.9999999f;
    masterKeep = 0.99f;
    master = 0.0f;
    gain.fill(0.0f);
    loadIncrements();
    gainTarget = mixRow(false, false);
    retarget(kPipeReleaseRate);
    converter.clear();
}

void StagePipeEngine::loadIncrements() noexcept
{
    baseInc = pipeTables().inc[vibratoOn ? 1 : 0];
    incrementsDirty = true;
}

// Amounts are in units of 2^-23: one key at full drawbar is 1008 * 127 = 128016, a target of about
// 0.0153. The common rate also replaces any attack rate in progress.
void StagePipeEngine::retarget(float r) noexcept
{
    for (int p = 0; p < kPipes; ++p)
    {
        target[(size_t) p] = (float) std::max(amount[(size_t) p], 0) * kPipeQ23;
        rate[(size_t) p] = r;
        complement[(size_t) p] = 1.0f - r;
    }
}

void StagePipeEngine::applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept
{
    const bool two = (word >> 45) == 2;
    // A model change releases the held keys while the old stop levels still stand; they stay
    // silent until pressed again.
    if (two != isPipe2)
        allKeysUp();
    isPipe2 = two;
    column = two ? 1 : 0;
    const bool vib = ((word >> 40) & 1) != 0;
    if (vib != vibratoOn)
    {
        vibratoOn = vib;
        loadIncrements();
        gainTarget = mixRow(vibratoOn, rotaryOn);
    }
    for (int s = 0; s < 9; ++s)
        stopLevel[(size_t) s] = kPipeLevelCurve[std::clamp(drawbars[(size_t) s], 0, 8)];
    // 127 * 127 >> 4 is 1008, the weight keyDown and keyUp use. The figures must agree, or a
    // release would leave a remainder sounding in the pipe.
    amount.fill(0);
    for (int k = 0; k < 128; ++k)
        if (down[(size_t) k])
            for (int s = 0; s < 9; ++s)
                amount[(size_t) pipeOf(k, s)] += (127 * 127 >> 4) * stopLevel[(size_t) s];
    // The pipes glide to the new registration.
    retarget(kPipeReleaseRate);
    for (int p = 0; p < kPipes; ++p)
        complement[(size_t) p] = kPipeReleaseKeep;
}

void StagePipeEngine::setRotary(bool on) noexcept
{
    rotaryOn = on;
    gainTarget = mixRow(vibratoOn, rotaryOn);
}

void StagePipeEngine::keyDown(int key) noexcept
{
    if (key < 0 || key > 127 || down[(size_t) key])
        return;
    for (int s = 0; s < 9; ++s)
    {
        if (stopLevel[(size_t) s] == 0)
            continue;
        const auto p = (size_t) pipeOf(key, s);
        amount[p] += 1008 * stopLevel[(size_t) s];
        target[p] = (float) std::max(amount[p], 0) * kPipeQ23;
        // The rate belongs to the pipe, not the key, so the latest event sets the speed for all
        // keys sharing it.
        rate[p] = isPipe2 ? pipeTables().attack2[p] : kPipe1AttackRate;
        complement[p] = 1.0f - rate[p];
    }
    down[(size_t) key] = true;
    ++keysDown;
}

void StagePipeEngine::keyUp(int key) noexcept
{
    if (key < 0 || key > 127 || !down[(size_t) key])
        return;
    for (int s = 0; s < 9; ++s)
    {
        if (stopLevel[(size_t) s] == 0)
            continue;
        const auto p = (size_t) pipeOf(key, s);
        // This cancels the key's share even if drawbars moved while it was held, because applyWord
        // recomputed the amount with the current stop levels.
        amount[p] -= 1008 * stopLevel[(size_t) s];
        target[p] = (float) std::max(amount[p], 0) * kPipeQ23;
        rate[p] = kPipeGlideRate;
        complement[p] = 1.0f - kPipeGlideRate;
    }
    down[(size_t) key] = false;
    --keysDown;
}

void StagePipeEngine::allKeysUp() noexcept
{
    for (int k = 0; k < 128; ++k)
        keyUp(k);
}

void StagePipeEngine::step(float (&out)[2][2]) noexcept
{
    if (incrementsDirty)
    {
        for (int i = 0; i < 2 * kPipes; ++i)
        {
            // Base * factor / 2^30, rounded to nearest in 64 bits; doubled below because one step
            // covers two samples.
            const auto product =
                ((std::int64_t) baseInc[(size_t) i] * pitchFactor * 2 + (std::int64_t { 1 } << 30)) >> 31;
            doubledInc[(size_t) i] = (std::uint32_t) product * 2u;
        }
        incrementsDirty = false;
    }
    const auto& wave = pipeTables().wave[(size_t) column];
    float x[2] = { 0.0f, 0.0f }, y[2] = { 0.0f, 0.0f };
    for (int p = 0; p < kPipes; ++p)
    {
        const auto a = (size_t) (2 * p), b = a + 1;
        const std::uint32_t pa = phase[a], pb = phase[b];
        // Phases advance before the silence check, so a silent pipe keeps running and re-enters at
        // its free-running phase.
        phase[a] += doubledInc[a];
        phase[b] += doubledInc[b];
        auto& lv = level[(size_t) p];
        const float tg = target[(size_t) p];
        if (lv == 0.0f && tg == 0.0f)
            continue;
        const float r = rate[(size_t) p], keep = complement[(size_t) p];
        const std::uint32_t half[2] = { 0u, doubledInc[a] / 2u };
        const std::uint32_t halfB[2] = { 0u, doubledInc[b] / 2u };
        for (int s = 0; s < 2; ++s)
        {
            lv = keep * lv + r * tg;
            // The exponential fall would linger near 0; cutting it at 1e-9 lets the check above
            // skip the pipe from the next step.
            if (lv < 1e-9f && tg == 0.0f)
            {
                lv = 0.0f;
                break;
            }
            // The top 12 of 32 phase bits pick one of 4096 table points; integer overflow is the
            // wrap to the next cycle.
            const std::uint32_t ia = (pa + half[s] - phaseOffset[a]) >> 20;
            const std::uint32_t ib = (pb + halfB[s] - phaseOffset[b]) >> 20;
            x[s] += lv * wave[ia];
            y[s] += lv * wave[ib];
        }
    }
    for (int s = 0; s < 2; ++s)
    {
        // Gains cover about 1 % of the remaining way per sample, so a vibrato or rotary switch
        // fades instead of jumping.
        for (int g = 0; g < 4; ++g)
            gain[(size_t) g] = gainKeep * gain[(size_t) g] + gainCoeff * gainTarget[(size_t) g];
        master = masterKeep * master + (1.0f - masterKeep) * masterTarget;
        // Gains: 0 left from first, 1 right from second, 2 left from second, 3 right from first.
        out[0][s] = (gain[2] * y[s] + gain[0] * x[s]) * master;
        out[1][s] = (gain[3] * x[s] + gain[1] * y[s]) * master;
    }
}
