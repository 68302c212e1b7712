/*
 * Mixes detuned oscillators into one stereo sample per call. The record tables are built once at
 * static initialisation; nextMultiSample and nextSuperSample index them by wave and unison setting
 * and run the phases in voice.stackPhases, which the seven-voice fallback shares. Those phases are
 * read first and advanced afterwards, so a voice's first sample sits on the phase it was seeded
 * with. "Super" waves from 2 up go to the wave player when the context has an entry, otherwise to
 * stackSevenVoices.
 */
#include "nord/engine/synth/osc/NordSynthStackOscillator.h"

#include "nord/engine/synth/osc/NordSynthAnalogOscillator.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double stackTwoPi = 6.283185307179586476925;
// In cycles per sample, just under the limit of 0.5; at 48000 Hz it stops a voice at 22560 Hz.
constexpr float stackMaxIncrement = 0.47f;

// Pan classes: A's left, B's right, A's right, B's left. Voice A leans left
// and voice B right by the same amount.
constexpr float stackPanClasses[4][4] = {
    { 0.7071068f, 0.7071068f, 0.7071068f, 0.7071068f },
    { 0.8160883f, 0.8160883f, 0.5770615f, 0.5770615f },
    { 0.9126883f, 0.9126883f, 0.4074310f, 0.4074310f },
    { 1.0f, 1.0f, 0.0f, 0.0f },
};

// Two reciprocal ratios per pair, at 5, 15, 25 and so on up to 75 cents either side of the note.
// The sharp one is voice B in even pairs and voice A in odd pairs, so panning does not gather the
// sharp voices on one side.
constexpr float stackSuperDetune[16] = { 0.9971160f, 1.0028923f, 1.0087020f, 0.9913731f, 0.9856632f, 1.0145433f,
                                         1.0204226f, 0.9799862f, 0.9743419f, 1.0263338f, 1.0322793f, 0.9687301f,
                                         0.9631506f, 1.0382591f, 1.0442737f, 0.9576033f };

// Pan class of each of the eight "Super" pairs by unison setting.
constexpr int stackSuperPans[4][8] = {
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 1, 0, 2, 0, 1, 0, 1 },
    { 1, 2, 1, 3, 1, 2, 1, 2 },
    { 2, 3, 2, 3, 1, 3, 2, 3 },
};

void stackSetPair(NordSynthStackRecord& r, int pair, const float* gains, float scale)
{
    // The pair's own level is folded into its pan gains, so rendering needs no extra factor; pair
    // 2 fills pan[8] to pan[11].
    for (int k = 0; k < 4; ++k)
        r.pan[pair * 4 + k] = gains[k] * scale;
}

std::array<NordSynthStackRecord, 24> stackBuildMulti()
{
    static constexpr float ratios[6][3] = { { 1, 1, 0.1f }, { 1, 2, 0.1f }, { 1, 1.5f, 0.1f },
                                            { 1, 3, 0.1f }, { 2, 4, 1 },    { 2, 6, 1 } };
    static constexpr float voiceDetune[4][2] = {
        { 1.0f, 1.0f }, { 1.001156f, 0.998845f }, { 1.002313f, 0.997692f }, { 1.003472f, 0.996540f }
    };
    static constexpr float onlyA[4] = { 1, 0, 1, 0 }, onlyB[4] = { 0, 1, 0, 1 };
    // Value-initialised, so the third pair of waves 0 to 3 keeps zero gains and nextMultiSample
    // skips it.
    std::array<NordSynthStackRecord, 24> out {};
    for (int wave = 0; wave < 6; ++wave)
        for (int u = 0; u < 4; ++u)
        {
            NordSynthStackRecord& r = out[(size_t) (wave * 4 + u)];
            std::fill(std::begin(r.detune), std::end(r.detune), 1.0f);
            // Entries 0 and 1 detune voices A and B in all three pairs. Entries 2 to 5 add 15
            // cents to pairs 1 and 2, sharp for A and flat for B.
            r.detune[0] = voiceDetune[u][0];
            r.detune[1] = voiceDetune[u][1];
            r.detune[2] = r.detune[4] = 1.008702f;
            r.detune[3] = r.detune[5] = 0.9913731f;
            const bool three = wave >= 4;
            const float* cls = u == 0 ? onlyA : stackPanClasses[u - 1];
            stackSetPair(r, 0, cls, three ? 0.9f : 1.0f);
            stackSetPair(r, 1, cls, 0.85f);
            // At unison 0 a pair sounds one voice. Giving pair 2 to B selects the flat entry 5
            // while pair 1 uses the sharp entry 2, so the two drift in opposite directions.
            if (three)
                stackSetPair(r, 2, u == 0 ? onlyB : stackPanClasses[u - 1], 1.0f);
            // Times the 4 applied in nextMultiSample this is 1/sqrt(3) for three pairs and
            // 1/sqrt(2) for two, which offsets the power the extra pair adds.
            r.level = three ? 0.1443376f : 0.1767767f;
            std::copy(std::begin(ratios[wave]), std::end(ratios[wave]), r.pairRatio);
        }
    return out;
}

std::array<NordSynthStackRecord, 8> stackBuildSuper()
{
    std::array<NordSynthStackRecord, 8> out {};
    for (int wave = 0; wave < 2; ++wave)
        for (int u = 0; u < 4; ++u)
        {
            NordSynthStackRecord& r = out[(size_t) (wave * 4 + u)];
            std::copy(std::begin(stackSuperDetune), std::end(stackSuperDetune), r.detune);
            for (int pair = 0; pair < 8; ++pair)
                stackSetPair(r, pair, stackPanClasses[stackSuperPans[u][pair]], 1.0f);
            r.level = wave == 0 ? 0.0883883f : 0.0661438f;
            r.pairRatio[0] = r.pairRatio[1] = r.pairRatio[2] = 1.0f;
        }
    return out;
}

// The wave stack: the first eight "Super" detunes and the pan classes of the
// first four "Super" pairs of the same unison setting, level 1/8.
std::array<NordSynthStackRecord, 4> stackBuildWave()
{
    std::array<NordSynthStackRecord, 4> out {};
    for (int u = 0; u < 4; ++u)
    {
        NordSynthStackRecord& r = out[(size_t) u];
        std::fill(std::begin(r.detune), std::end(r.detune), 1.0f);
        std::copy(stackSuperDetune, stackSuperDetune + 8, r.detune);
        for (int pair = 0; pair < 4; ++pair)
            stackSetPair(r, pair, stackPanClasses[stackSuperPans[u][pair]], 1.0f);
        r.level = 0.125f;
        r.pairRatio[0] = r.pairRatio[1] = r.pairRatio[2] = 1.0f;
    }
    return out;
}

const std::array<NordSynthStackRecord, 24> stackMulti = stackBuildMulti();
const std::array<NordSynthStackRecord, 8> stackSuper = stackBuildSuper();
const std::array<NordSynthStackRecord, 4> stackWave = stackBuildWave();

// Wraps the phase into 0..1, for example 0.9 + 0.25 to 0.15. A negative or non-finite result
// restarts at 0, so one bad increment cannot leave a NaN in the voice for good.
inline double stackAdvance(double p, double d) noexcept
{
    p += d;
    if (p >= 1.0)
        p -= std::floor(p);
    return std::isfinite(p) && p >= 0.0 ? p : 0.0;
}

int stackUnison(const NordSynthOscillatorContext& set) noexcept
{
    return std::clamp(set.unison, 0, 3);
}

void stackSevenVoices(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& v, double a, double c, int wave,
                      float& left, float& right) noexcept
{
    static constexpr double offsets[7] = { -0.0418, -0.0239, -0.0074, 0.0, 0.0076, 0.0236, 0.0408 };
    static constexpr double leftGains[7] = { 0.96, 0.84, 0.76, 0.7071, 0.64, 0.5, 0.28 };
    static constexpr double voiceGains[7] = { 0.23, 0.25, 0.28, 0.36, 0.28, 0.25, 0.23 };
    // The control widens the detuning from 14 % of the offsets at 0 to all of them at 1, where the
    // outer voices sit 4.18 % below and 4.08 % above the note.
    const double e = 0.14 + 0.86 * c;
    double L = 0.0, R = 0.0;
    for (int j = 0; j < 7; ++j)
    {
        const double d = std::min((e * offsets[j] + 1.0) * a, (double) stackMaxIncrement);
        const double ph = v.stackPhases[j];
        double x;
        if (wave == 2)
        {
            // The second and fourth partials by double-angle steps from one
            // sine and cosine: seven voices of 46 notes otherwise cost three
            // sines each per sample.
            const double s1 = std::sin(stackTwoPi * ph), c1 = std::cos(stackTwoPi * ph);
            const double s2 = 2.0 * s1 * c1, c2 = 1.0 - 2.0 * s1 * s1;
            // 2 * s2 * c2 is the fourth partial. It is dropped from d = 0.11 on, where it would
            // reach 0.44 cycles per sample and soon fold back.
            x = 0.55 * s1 + 0.35 * s2 + (d < 0.11 ? 0.25 * (2.0 * s2 * c2) : 0.0);
        }
        else if (wave == 4)
            x = 0.5774 * NordSynth::polyBlepPulse(ph, d, 0.5);
        else
            x = NordSynth::polyBlepSaw(ph, d);
        v.stackPhases[j] = stackAdvance(ph, d);
        L += voiceGains[j] * leftGains[j] * x;
        // The right channel reads the same gains mirrored, so low voices lean left, high ones
        // right and voice 3 stays centred.
        R += voiceGains[j] * leftGains[6 - j] * x;
    }
    if (wave >= 3)
    {
        // First-difference lift: the bright waves keep their top end.
        const double k = set.sampleRate * 2.5 / 48000.0;
        // A first difference shrinks as the rate grows, so k grows with it: 2.5 at 48000 Hz, 5 at
        // 96000 Hz. The stored sums must be the unlifted ones, or the lift would feed back into
        // itself.
        const double lifted = L + k * (L - v.brightLeft), liftedR = R + k * (R - v.brightRight);
        v.brightLeft = (float) L;
        v.brightRight = (float) R;
        L = lifted;
        R = liftedR;
    }
    left = (float) L;
    right = (float) R;
}
} // namespace

namespace NordSynth
{
const NordSynthStackRecord* multiStackRecords() noexcept
{
    return stackMulti.data();
}

const NordSynthStackRecord* superStackRecords() noexcept
{
    return stackSuper.data();
}

const NordSynthStackRecord* waveStackRecords() noexcept
{
    return stackWave.data();
}

void nextMultiSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                     float control, float& left, float& right) noexcept
{
    const int wave = std::clamp(set.wave, 0, 5);
    const NordSynthStackRecord& r = stackMulti[(size_t) (wave * 4 + stackUnison(set))];
    const double a = increment, c = control;
    double L = 0.0, R = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const float* g = r.pan + 4 * i;
        // A voice with both gains zero is skipped, and its phase stands still.
        if (g[0] != 0.0f || g[2] != 0.0f)
        {
            // Pair 0 ignores the control; for the others it scales the pair detune from none at 0
            // to 15 cents at 1. Wave 4 at unison 0 thus plays saws at 2a, at 4a moving sharp and
            // at a moving flat.
            const double t = i == 0 ? 1.0 : (r.detune[2 * i] - 1.0) * c + 1.0;
            const double d = std::min(r.pairRatio[i] * a * r.detune[0] * t, (double) stackMaxIncrement);
            double& ph = voice.stackPhases[2 * i];
            const double x = polyBlepSaw(ph, d);
            ph = stackAdvance(ph, d);
            L += g[0] * x;
            R += g[2] * x;
        }
        if (g[1] != 0.0f || g[3] != 0.0f)
        {
            const double t = i == 0 ? 1.0 : (r.detune[2 * i + 1] - 1.0) * c + 1.0;
            const double d = std::min(r.pairRatio[i] * a * r.detune[1] * t, (double) stackMaxIncrement);
            double& ph = voice.stackPhases[2 * i + 1];
            const double x = polyBlepSaw(ph, d);
            ph = stackAdvance(ph, d);
            L += g[3] * x;
            R += g[1] * x;
        }
    }
    left = (float) (4.0 * r.level * L);
    right = (float) (4.0 * r.level * R);
}

void nextSuperSample(const NordSynthOscillatorContext& set, NordSynthOscillatorVoice& voice, double increment,
                     float control, float& left, float& right) noexcept
{
    // Negative wave numbers have no meaning of their own: they play "Saw".
    const int wave = std::max(set.wave, 0);
    if (wave >= 2)
    {
        if (set.waveEntry != nullptr)
            nextWaveSample(set, voice, set.waveEntry, increment, control, true, left, right);
        else
            stackSevenVoices(set, voice, increment, control, wave, left, right);
        return;
    }
    const NordSynthStackRecord& r = stackSuper[(size_t) (wave * 4 + stackUnison(set))];
    const double c = control + 0.06;
    // The spread is nearly linear at low control and steep near the top. Control 0 gives 0.021, so
    // the voices still beat slightly; control 1 gives about 1.25, which takes the ratio 1.0443 to
    // about 1.0556.
    const double spread = (c + 2.0 * c * c * c * c) * 0.35;
    // The squares use the first seven pairs and leave out the widest one, at 75 cents.
    const int voices = wave == 0 ? 16 : 14;
    double L = 0.0, R = 0.0;
    for (int k = 0; k < voices; ++k)
    {
        const double d = std::min(((r.detune[k] - 1.0) * spread + 1.0) * increment, (double) stackMaxIncrement);
        double& ph = voice.stackPhases[k];
        const double x = wave == 0 ? polyBlepSaw(ph, d) : polyBlepPulse(ph, d, 0.5);
        ph = stackAdvance(ph, d);
        const float* g = r.pan + 4 * (k / 2);
        // Even k is voice A of its pair and odd k voice B, matching the pan order A left, B right,
        // A right, B left.
        if ((k & 1) == 0)
        {
            L += g[0] * x;
            R += g[2] * x;
        }
        else
        {
            L += g[3] * x;
            R += g[1] * x;
        }
    }
    left = (float) (4.0 * r.level * L);
    right = (float) (4.0 * r.level * R);
}
} // namespace NordSynth
