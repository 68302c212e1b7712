#include "organ/engine/OrganAmplifier.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
struct TypeRow
{
    float baseDb, driveDb, bias, sag, cutoffHz, curve, output;
};
constexpr TypeRow types[4] = {
    { 0.0f, 14, 0.045f, 0.15f, 13200, 1.02f, 0.98f },
    { 2.5f, 18, 0.095f, 0.38f, 10200, 1.18f, 0.92f },
    { 5.0f, 23, 0.145f, 0.52f, 8200, 1.34f, 0.88f },
    { 2.0f, 16, 0.075f, 0.31f, 9400, 1.12f, 0.94f },
};

const TypeRow& rowOf(std::uint8_t type) noexcept { return types[type == 0 || type == 2 || type == 3 ? type : 1]; }

// tanh through one exp: the library's tanhf goes through expm1f and was a
// fifth of the organ's time at three calls per oversampled step. Absolute
// error below 1e-7; odd, so tanh(0) stays exactly 0.
inline float saturate(float x) noexcept
{
    const float ax = std::fabs(x);
    if (ax > 9.0f)
        return std::copysign(1.0f, x);
    const float e = std::exp(-2.0f * ax);
    return std::copysign((1.0f - e) / (1.0f + e), x);
}
} // namespace

AmplifierConfig OrganAmplifier::sanitise(const AmplifierConfig& c) noexcept
{
    AmplifierConfig s = c;
    s.drive = coeff::limited(c.drive, 0, 1, 0.28f);
    s.transformer = coeff::limited(c.transformer, 0, 1, 0.35f);
    s.age = coeff::limited(c.age, 0, 1, 0.28f);
    s.lowCut = coeff::limited(c.lowCut, 0, 1, 0.24f);
    s.tone = coeff::limited(c.tone, 0, 1, 0.55f);
    s.presence = coeff::limited(c.presence, 0, 1, 0.42f);
    s.body = coeff::limited(c.body, 0, 1, 0.62f);
    s.intensity = coeff::limited(c.intensity, 0, 1, 0.0f);
    s.outputLevel = coeff::limited(c.outputLevel, 0, 1.5f, 0.92f);
    return s;
}

bool OrganAmplifier::prepare(const AmplifierSettings& s, const AmplifierConfig& c) noexcept
{
    ready = false;
    if (!std::isfinite(s.sampleRate) || s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maximumBlock == 0)
        return false;
    settings = s;
    factor = s.oversampling == 2 || s.oversampling == 4 || s.oversampling == 8 ? s.oversampling : 1;
    config = sanitise(c);
    const double sr = s.sampleRate;
    lowCutCoefficient = coeff::onePoleCoefficient(sr, 72);
    splitCoefficient = coeff::onePoleCoefficient(sr, 920);
    envelopeAttack = coeff::timeCoefficient(sr, 7);
    envelopeRelease = coeff::timeCoefficient(sr, 145);
    bodyCoefficient = coeff::onePoleCoefficient(sr, 145);
    dcPole = (float) std::exp(-coeff::twoPi * 11.0 / sr);
    const double fsr = factor * sr;
    oversampledCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * std::min(0.45 * fsr, 0.43 * sr) / fsr));
    const TypeRow& row = rowOf(config.type);
    inputGain.configure(sr, 24, (float) std::pow(10.0, (row.driveDb * config.drive + row.baseDb) / 20.0));
    bias.configure(sr, 35, row.bias * config.transformer);
    sag.configure(sr, 55, row.sag * config.age);
    lowCut.configure(sr, 48, config.lowCut);
    tone.configure(sr, 42, config.tone);
    presence.configure(sr, 42, config.presence);
    body.configure(sr, 65, config.body);
    toneCoefficient.configure(sr, 70, coeff::onePoleCoefficient(sr, row.cutoffHz));
    outputGain.configure(sr, 35, row.output * config.outputLevel);
    curve.configure(sr, 45, row.curve);
    ready = true;
    reset();
    deriveTargets();
    for (auto* sm : { &inputGain, &bias, &sag, &lowCut, &tone, &presence, &body, &toneCoefficient, &outputGain, &curve })
        sm->snap(sm->target);
    return true;
}

void OrganAmplifier::reset() noexcept
{
    channels[0] = channels[1] = ChannelState {};
    peak = 0.0f;
}

void OrganAmplifier::configure(const AmplifierConfig& c) noexcept
{
    config = sanitise(c);
    if (ready)
        deriveTargets();
}

void OrganAmplifier::deriveTargets() noexcept
{
    const TypeRow& row = rowOf(config.type);
    const float i = config.intensity;
    const float in = (float) std::pow(10.0, (row.driveDb * config.drive + row.baseDb + 1.8f * i) / 20.0);
    inputGain.setTargetIfFinite(in);
    const float compensation = config.gainCompensation ? 1.0f / std::sqrt((in - 1.0f) * 0.34f + 1.0f) : 1.0f;
    const float bodyMix = coeff::clamp01(config.body + 0.12f * i);
    body.setTargetIfFinite(bodyMix);
    const float toneTilt = coeff::clamp01(config.tone - 0.08f * i);
    tone.setTargetIfFinite(toneTilt);
    toneCoefficient.setTargetIfFinite(
                coeff::onePoleCoefficient(settings.sampleRate, (1.0f - 0.18f * bodyMix) * (0.48f * toneTilt + 0.72f) * row.cutoffHz));
    bias.setTargetIfFinite((0.65f * config.transformer + 0.35f) * row.bias);
    sag.setTargetIfFinite(row.sag * config.age + 0.055f * i);
    lowCut.setTargetIfFinite(config.lowCut);
    presence.setTargetIfFinite(coeff::clamp01(config.presence + 0.04f * i));
    outputGain.setTargetIfFinite(row.output * config.outputLevel * compensation);
    curve.setTargetIfFinite(row.curve + 0.08f * i);
}

float OrganAmplifier::processSample(ChannelState& s, float x, const Values& v) noexcept
{
    if (!std::isfinite(x))
        x = 0.0f;
    s.lowCutState += (x - s.lowCutState) * lowCutCoefficient;
    const float a = x - v.lowCut * 0.42f * s.lowCutState;
    s.splitState += (a - s.splitState) * splitCoefficient;
    const float sg = (a - s.splitState) * (0.34f * v.tone + 0.82f) + (1.0f - 0.13f * v.lowCut) * s.splitState;
    const float e = std::fabs(sg) * v.inputGain;
    s.envelope += (e - s.envelope) * (s.envelope < e ? envelopeAttack : envelopeRelease);
    const float d = sg * v.inputGain / (0.52f * v.sag * s.envelope + 1.0f);
    const float invF = 1.0f / (float) factor;
    for (int r = 1; r <= factor; ++r)
    {
        const float u = s.previousInput + (d - s.previousInput) * (float) r * invF;
        const float w = std::isfinite(u) ? std::clamp(u, -18.0f, 18.0f) : 0.0f;
        const float y = saturate(((saturate(0.58f * w - 0.38f * v.bias) - v.nb) * 0.16f + (saturate(w + v.bias) - v.mb) * 0.84f) * v.curve);
        s.oversampledA += (y - s.oversampledA) * oversampledCoefficient;
        s.oversampledB += (s.oversampledA - s.oversampledB) * oversampledCoefficient;
    }
    s.previousInput = d;
    s.dcOutput = dcPole * s.dcOutput + (s.oversampledB - s.dcInput);
    s.dcInput = s.oversampledB;
    const float z = s.dcOutput;
    s.toneA += (z - s.toneA) * v.toneCoefficient;
    s.toneB += (s.toneA - s.toneB) * v.toneCoefficient;
    const float t = z + (s.toneB - z) * v.body;
    s.bodyState += (t - s.bodyState) * bodyCoefficient;
    float out = ((z - s.toneA) * ((v.presence - 0.5f) * 0.18f) + v.body * 0.11f * s.bodyState + t) * v.outputGain;
    if (config.softLimit)
    {
        const float m = std::fabs(out);
        if (m > 0.78f)
        {
            const float q = (m - 0.78f) / 0.205f;
            out = std::copysign(0.78f + 0.205f * q / (q + 1.0f), out);
        }
    }
    else
        out = std::clamp(out, -1.5f, 1.5f);
    return std::isfinite(out) ? out : 0.0f;
}

void OrganAmplifier::process(float* left, float* right, std::uint64_t n) noexcept
{
    if (!ready || left == nullptr || n == 0)
        return;
    const bool stereo = right != nullptr && right != left;
    float blockPeak = 0.0f;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        Values v;
        v.inputGain = inputGain.step();
        v.bias = bias.step();
        v.sag = sag.step();
        v.lowCut = lowCut.step();
        v.tone = tone.step();
        v.presence = presence.step();
        v.body = body.step();
        v.toneCoefficient = toneCoefficient.step();
        v.outputGain = outputGain.step();
        v.curve = curve.step();
        v.bias = std::isfinite(v.bias) ? std::clamp(v.bias, -0.24f, 0.24f) : 0.0f;
        v.curve = std::isfinite(v.curve) ? std::clamp(v.curve, 0.8f, 1.8f) : 1.0f;
        v.mb = saturate(v.bias);
        v.nb = saturate(-0.38f * v.bias);
        left[j] = processSample(channels[0], left[j], v);
        blockPeak = std::max(blockPeak, std::fabs(left[j]));
        if (stereo)
        {
            right[j] = processSample(channels[1], right[j], v);
            blockPeak = std::max(blockPeak, std::fabs(right[j]));
        }
    }
    peak = std::isfinite(blockPeak) ? blockPeak : 0.0f;
}
} // namespace tavreldaw::organ
