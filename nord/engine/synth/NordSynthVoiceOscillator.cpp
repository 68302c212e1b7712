/*
 * Produces one oscillator sample for a voice, choosing the analog, FM or wave source by the
 * oscillator kind. The FM path keeps its operator settings in voice.fm and, where the rate allows,
 * makes two half-step samples and decimates them; the wave path reads a catalogue entry or falls
 * back to the wavetable bank. Phases and filter states live in the voice, so the calls must follow
 * sample order, while fmGroup, fmRatio and the context come from the set and must be current
 * before the call.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include "nord/engine/synth/osc/NordSynthAnalogOscillator.h"
#include "nord/engine/synth/osc/NordSynthFmOscillator.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"
#include "nord/engine/synth/osc/NordSynthWavetableBank.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kFmReferenceRate = 86804.6875;
constexpr double kFmIndexOffset = 0.4138028520389279;

// First-order allpass: it shifts phase and leaves the level alone. Each stage needs a state slot
// of its own, because the slot is overwritten on every call.
float fmAllpass(NordSynthVoice::FmCache& c, int stage, float coefficient, float x)
{
    const float y = (x - c.allpassOut[stage]) * coefficient + c.allpassIn[stage];
    c.allpassIn[stage] = x;
    c.allpassOut[stage] = y;
    return y;
}

// The operator settings of the FM kinds: a key scale, anti-alias fades of each
// operator as its frequency nears the reference rate's limit, and modulation
// indices capped so the modulated carrier stays below it.
void fmUpdate(NordSynthVoice::FmCache& c, const NordSynthFmAlgorithm& alg, int group, double ratio, double f,
              double rate, float control, float pitch)
{
    // The control value is left out because no limit or fade depends on it; a change of control
    // alone skips the costly part.
    const bool full = f != c.increment || pitch != c.pitch || group != c.group || ratio != c.ratio || rate != c.rate;
    if (full)
    {
        // The scale is 1 at pitch 64, 1.5 at pitch 34 and 0 from pitch 124 up, so high notes lose
        // their modulation.
        double k = std::clamp(1.0 - (pitch - 64.0) / 60.0, 0.0, 3.2);
        if (group == 0)
            k /= ratio;
        else if (group == 3)
            k /= 0.1 * ratio + 0.9;
        const double u = 2.0 * f * rate / kFmReferenceRate;
        // The fade is 1 while u * ratio is below about 0.461, 0.5 at about 0.691 and 0 from about
        // 0.922.
        c.a1 = std::clamp((0.9216165 - u * ratio) / 0.4608082, 0.0, 1.0);
        c.a0 = std::clamp((0.9216165 - u) / 0.4608082, 0.0, 1.0);
        const double w = 1.0286166 * u;
        const double q = ratio * 2.0 * M_PI * w;
        const double r2 = alg.secondRatio;
        if (alg.chained)
        {
            c.limit1 = std::max((0.75 - w * r2) / q - kFmIndexOffset, 0.0);
            // Uses limit1 from the line above, since in a chain the first index widens the
            // spectrum that the second one modulates.
            c.limit2 = std::max((1.5 - w) / ((std::min(c.limit1, k * alg.index1Offset) + kFmIndexOffset) * q + w * r2)
                                    - kFmIndexOffset,
                                0.0);
            c.a2 = std::clamp((0.9216165 - u * r2) / 0.4608082, 0.0, 1.0);
        }
        else
        {
            c.limit1 = std::max((1.5 - w) / q - kFmIndexOffset, 0.0);
            c.limit2 = std::max((1.5 - w) / (2.0 * M_PI * w) - kFmIndexOffset, 0.0);
            c.a2 = c.a0;
        }
        c.keyScale = k;
        c.increment = f;
        c.pitch = pitch;
        c.group = group;
        c.ratio = ratio;
        c.rate = rate;
    }
    if (full || control != c.control)
    {
        const double s2 = (double) control * control;
        const double base2 = alg.chained ? alg.index2OffsetChained : alg.index2OffsetParallel;
        const double shape2 = alg.chained ? alg.index2SlopeChained : alg.index2SlopeParallel;
        // The cap comes last, so no control value can push an index over its limit.
        c.index1 = std::min(c.limit1, (s2 * alg.index1Slope + alg.index1Offset) * c.keyScale * c.a1);
        c.index2 = std::min(c.limit2, (s2 * shape2 + base2) * c.keyScale * c.a2);
        c.control = control;
    }
}
} // namespace

namespace NordSynth
{
float renderSynthOscillator(const NordSynthVoiceSet& set, NordSynthVoice& voice, double increment, float control,
                            float pitch, float& right) noexcept
{
    const auto& p = set.getParameters();
    const auto& context = set.oscillatorContext();
    float left = 0.0f;
    right = 0.0f;
    switch (p.oscillatorKind)
    {
        case 1:
        {
            float mono = 0.0f;
            if (!nextAnalogSample(context, voice.osc, increment, control, mono, left, right))
                left = right = mono;
            return left;
        }
        case 2:
        case 3:
        {
            const int group = set.fmGroup;
            const NordSynthFmAlgorithm& alg = fmAlgorithm(group);
            auto& c = voice.fm;
            fmUpdate(c, alg, group, set.fmRatio, increment, set.getSampleRate(), control, pitch);
            NordSynthFmOperatorContext op { voice.osc, alg, c.a0, c.index1, c.index2, set.fmRatio };
            const double* ph = voice.osc.operatorPhases;
            bool phasesInRange = true;
            for (int k = 0; k < 4; ++k)
                phasesInRange = phasesInRange && ph[k] >= 0.0 && ph[k] < 1.0;
            const double half = increment * 0.5;
            // Inputs outside these ranges take the single full-step sample below. A NaN fails the
            // comparisons and goes there too.
            if (set.isBelow70k() && half >= 0.0 && half < 0.5 && std::abs(c.index1) < 262144.0
                && std::abs(c.index2) < 262144.0 && phasesInRange)
            {
                // The two calls must stay separate and in this order: x1 is the earlier half step,
                // and each goes to its own allpass pair.
                const float x1 = nextFmSample(op, half);
                const float x2 = nextFmSample(op, half);
                const float a = fmAllpass(c, 1, 0.52591634f, fmAllpass(c, 0, 0.0790129f, x2));
                const float b = fmAllpass(c, 3, 0.82909054f, fmAllpass(c, 2, 0.26709184f, x1));
                // Both branches pass a constant unchanged, so halving their sum keeps the level.
                left = (a + b) * 0.5f;
            }
            else
            {
                left = nextFmSample(op, increment);
            }
            right = left;
            return left;
        }
        // Kind 4 lands here, and so does any other value not listed, 0 included.
        default:
        {
            if (context.waveEntry != nullptr)
            {
                nextWaveSample(context, voice.osc, context.waveEntry, increment, control, false, left, right);
                return left;
            }
            const int table = std::clamp(waveTableIndex(p.oscillatorGroup, p.oscillatorWave), 0, 45);
            double& phase = voice.osc.wavetablePhase;
            // Brings a phase from any range back to 0..1 before the table is read.
            phase -= std::floor(phase);
            left = right = wavetableSample(wavetableBank(), table, phase, increment);
            phase += increment;
            // One subtraction is enough while the increment is below 1; the voice renderer holds
            // it to 0.46.
            if (phase >= 1.0)
                phase -= 1.0;
            return left;
        }
    }
}
} // namespace NordSynth
