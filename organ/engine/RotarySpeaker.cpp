#include "organ/engine/RotarySpeaker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavreldaw::organ
{
namespace
{
struct CabinetRow
{
    float distanceScale, widthScale, dopplerScale, amScale, roomAdd, darknessAdd, fold;
};
constexpr CabinetRow cabinets[5] = {
    { 0.58f, 0.82f, 1.08f, 1.10f, 0.0f, -0.08f, 0.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f, 0.04f, 0.02f, 0.0f },
    { 1.55f, 0.88f, 0.82f, 0.78f, 0.28f, 0.24f, 0.08f },
    { 0.92f, 0.0f, 0.82f, 0.91f, 0.08f, 0.10f, 1.0f },
    { 1.18f, 1.42f, 0.92f, 0.88f, 0.19f, 0.15f, 0.0f },
};

float unit(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }


float softClip(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    const float m = std::fabs(x);
    if (m <= 0.82f)
        return x;
    const float q = (m - 0.82f) / 0.175f;
    return std::copysign(0.82f + 0.175f * q / (q + 1.0f), x);
}

// One sample's turn of a rotor (phase increment and rotation), recomputed
// only when its speed moves.
struct RotorStep
{
    float speedOf = std::numeric_limits<float>::quiet_NaN(), c = 1, s = 0;
    double increment = 0;

    void follow(float speed, float dir, double sr) noexcept
    {
        if (speed == speedOf)
            return;
        speedOf = speed;
        increment = speed * dir / sr;
        const float d = (float) (coeff::twoPi * speed * dir / sr);
        c = 1.0f - d * d / 2.0f + d * d * d * d / 24.0f;
        s = d - d * d * d / 6.0f;
    }
};

float glide(float speed, float target, float up, float down) noexcept
{
    speed += (target - speed) * (target > speed ? up : down);
    if (target == 0.0f && speed < 0.00001f)
        speed = 0.0f;
    return speed;
}
} // namespace

RotaryConfig RotarySpeaker::sanitise(const RotaryConfig& c) noexcept
{
    RotaryConfig s = c;
    s.mode = std::min<std::uint8_t>(c.mode, 3);
    s.mix = coeff::limited(c.mix, 0, 1, 1);
    s.crossover = coeff::limited(c.crossover, 320, 1800, 760);
    s.hornLevel = coeff::limited(c.hornLevel, 0, 1.5f, 0.78f);
    s.drumLevel = coeff::limited(c.drumLevel, 0, 1.5f, 0.88f);
    s.hornSlow = coeff::limited(c.hornSlow, 0.15f, 2, 0.76f);
    s.hornFast = coeff::limited(c.hornFast, 2, 9, 6.15f);
    s.drumSlow = coeff::limited(c.drumSlow, 0.1f, 1.8f, 0.62f);
    s.drumFast = coeff::limited(c.drumFast, 1.5f, 8, 5.05f);
    s.hornAccel = coeff::limited(c.hornAccel, 0.03f, 12, 1.2f);
    s.hornDecel = coeff::limited(c.hornDecel, 0.03f, 12, 0.86f);
    s.drumAccel = coeff::limited(c.drumAccel, 0.03f, 12, 3.85f);
    s.drumDecel = coeff::limited(c.drumDecel, 0.03f, 12, 3.1f);
    s.brakeTime = coeff::limited(c.brakeTime, 0.03f, 12, 0.22f);
    s.dopplerDepth = coeff::limited(c.dopplerDepth, 0, 1, 0.72f);
    s.amDepth = coeff::limited(c.amDepth, 0, 1, 0.66f);
    s.distance = coeff::limited(c.distance, 0, 1, 0.45f);
    s.width = coeff::limited(c.width, 0, 1, 0.64f);
    s.leakage = coeff::limited(c.leakage, 0, 1, 0.34f);
    s.darkness = coeff::limited(c.darkness, 0, 1, 0.22f);
    s.room = coeff::limited(c.room, 0, 1, 0.12f);
    s.intensity = coeff::limited(c.intensity, 0, 1, 0);
    s.outputLevel = coeff::limited(c.outputLevel, 0, 1.5f, 0.9f);
    return s;
}

bool RotarySpeaker::prepare(const RotarySettings& s) noexcept
{
    ready = false;
    if (!std::isfinite(s.sampleRate) || s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maximumBlock == 0)
        return false;
    settings = s;
    settings.hornStartPhase = coeff::wrapUnit(std::isfinite(s.hornStartPhase) ? s.hornStartPhase : 0.083);
    settings.drumStartPhase = coeff::wrapUnit(std::isfinite(s.drumStartPhase) ? s.drumStartPhase : 0.617);
    const double sr = s.sampleRate;
    crossoverCoefficient.configure(sr, 55, coeff::onePoleCoefficient(sr, config.crossover));
    mix.configure(sr, 30, config.mix);
    hornLevel.configure(sr, 35, config.hornLevel);
    drumLevel.configure(sr, 35, config.drumLevel);
    doppler.configure(sr, 60, config.dopplerDepth);
    am.configure(sr, 60, config.amDepth);
    distance.configure(sr, 80, config.distance);
    width.configure(sr, 80, config.width);
    leakage.configure(sr, 70, config.leakage);
    toneCoefficient.configure(sr, 75, coeff::onePoleCoefficient(sr, 13500));
    room.configure(sr, 90, config.room);
    fold.configure(sr, 75, 0);
    output.configure(sr, 35, config.outputLevel);
    levelMatch.configure(sr, 3500, 1.2f);
    bodyCoefficient = coeff::onePoleCoefficient(sr, 118);
    powerCoefficient = coeff::timeCoefficient(sr, 1500);
    ready = true;
    update();
    reset();
    for (auto* sm : { &crossoverCoefficient, &mix, &hornLevel, &drumLevel, &doppler, &am, &distance, &width, &leakage,
                      &toneCoefficient, &room, &fold, &output })
        sm->snap(sm->target);
    levelMatch.snap(1.2f);
    return true;
}

void RotarySpeaker::reset() noexcept
{
    hornLine.clear();
    drumLine.clear();
    sideLine.clear();
    lowState = bodyLeft = bodyRight = toneLeft = toneRight = 0.0f;
    dryPower = wetPower = crossPower = 0.0f;
    matchTarget = 1.2f;
    levelMatch.snap(1.2f);
    correlation = 0.0f;
    matchCounter = 0;
    peak = 0.0f;
    hornPhase = settings.hornStartPhase;
    drumPhase = settings.drumStartPhase;
    hornSin = (float) std::sin(coeff::twoPi * hornPhase);
    hornCos = (float) std::cos(coeff::twoPi * hornPhase);
    drumSin = (float) std::sin(coeff::twoPi * drumPhase);
    drumCos = (float) std::cos(coeff::twoPi * drumPhase);
    renormCounter = 0;
    const bool spinning = config.mode == RotaryConfig::slow || config.mode == RotaryConfig::fast;
    hornSpeed = spinning ? hornTarget : 0.0f;
    drumSpeed = spinning ? drumTarget : 0.0f;
}

void RotarySpeaker::configure(const RotaryConfig& c) noexcept
{
    config = sanitise(c);
    if (ready)
        update();
}

void RotarySpeaker::update() noexcept
{
    const double sr = settings.sampleRate;
    const CabinetRow& row = cabinets[config.cabinet <= 4 ? config.cabinet : 1];
    const float i = config.intensity;
    crossoverCoefficient.setTargetIfFinite(coeff::onePoleCoefficient(sr, config.crossover));
    mix.setTargetIfFinite(config.mix);
    hornLevel.setTargetIfFinite(config.hornLevel);
    drumLevel.setTargetIfFinite(config.drumLevel);
    output.setTargetIfFinite(config.outputLevel);
    doppler.setTargetIfFinite(unit(row.dopplerScale * config.dopplerDepth * (1.0f - 0.08f * i)));
    am.setTargetIfFinite(unit(row.amScale * config.amDepth));
    const float dist = unit(row.distanceScale * config.distance + 0.1f * i);
    distance.setTargetIfFinite(dist);
    width.setTargetIfFinite(unit(row.widthScale * config.width + 0.12f * i));
    leakage.setTargetIfFinite(unit(0.08f * i + config.leakage));
    room.setTargetIfFinite(unit(row.roomAdd + config.room + 0.08f * i));
    const float dark = unit(row.darknessAdd + config.darkness + 0.08f * i);
    toneCoefficient.setTargetIfFinite(coeff::onePoleCoefficient(sr, 16400.0 - 8800.0 * dark - 2100.0 * dist));
    fold.setTargetIfFinite(row.fold);

    switch (config.mode)
    {
        case RotaryConfig::slow:
            hornTarget = (1.0f - 0.08f * i) * config.hornSlow;
            drumTarget = (1.0f - 0.08f * i) * config.drumSlow;
            break;
        case RotaryConfig::fast:
            hornTarget = (1.0f - 0.035f * i) * config.hornFast;
            drumTarget = (1.0f - 0.035f * i) * config.drumFast;
            break;
        default:
            hornTarget = drumTarget = 0.0f;
            break;
    }
    hornAccelCoefficient = coeff::timeCoefficient(sr, config.hornAccel * 1000.0);
    hornDecelCoefficient = coeff::timeCoefficient(sr, config.hornDecel * 1000.0);
    drumAccelCoefficient = coeff::timeCoefficient(sr, config.drumAccel * 1000.0);
    drumDecelCoefficient = coeff::timeCoefficient(sr, config.drumDecel * 1000.0);
    brakeCoefficient = coeff::timeCoefficient(sr, config.brakeTime * 1000.0);
}

void RotarySpeaker::process(float* left, float* right, std::uint64_t n) noexcept
{
    if (!ready || left == nullptr || n == 0)
        return;
    const bool stereo = right != nullptr && right != left;
    const double sr = settings.sampleRate;
    const float fsr = (float) sr;
    const float dir = config.reverse ? -1.0f : 1.0f;
    const float r1 = 0.0067f * fsr, r2 = 0.0041f * fsr, r3 = 0.006f * fsr, r4 = 0.0048f * fsr;
    const bool braking = config.mode == RotaryConfig::brake;
    float blockPeak = 0.0f;
    // Terms of values that mostly hold still (the width, the mix, the rotor
    // speeds once they have glided), recomputed only when the value moves.
    constexpr float unset = std::numeric_limits<float>::quiet_NaN();
    float widthOf = unset, ca = 0, sa = 0, cb = 0, sb = 0;
    float mixOf = unset, correlationOf = unset, dry = 0, wet = 0, norm = 1;
    RotorStep hornStep, drumStep;

    for (std::uint64_t j = 0; j < n; ++j)
    {
        // 1-2: crossover into horn, drum and stereo side lines.
        float L = left[j];
        if (!std::isfinite(L))
            L = 0.0f;
        float R = stereo ? right[j] : L;
        if (!std::isfinite(R))
            R = 0.0f;
        const float xc = crossoverCoefficient.step();
        const float mid = 0.5f * (L + R);
        lowState += (mid - lowState) * xc;
        hornLine.write(mid - lowState);
        drumLine.write(lowState);
        sideLine.write(0.5f * (L - R));

        // 3: rotor speeds.
        if (braking)
        {
            hornSpeed = glide(hornSpeed, 0.0f, brakeCoefficient, brakeCoefficient);
            drumSpeed = glide(drumSpeed, 0.0f, brakeCoefficient, brakeCoefficient);
        }
        else
        {
            hornSpeed = glide(hornSpeed, hornTarget, hornAccelCoefficient, hornDecelCoefficient);
            drumSpeed = glide(drumSpeed, drumTarget, drumAccelCoefficient, drumDecelCoefficient);
        }

        // 4: the other smoothers.
        const float mx = mix.step(), hl = hornLevel.step(), dl = drumLevel.step(), dp = doppler.step(), amd = am.step();
        const float ds = distance.step(), wd = width.step(), lk = leakage.step(), tc = toneCoefficient.step();
        const float rm = room.step(), fd = fold.step(), og = output.step();

        // 5-6: swing, base delay and microphone angles.
        const float hornSwing = dp * 0.0005014577f, drumSwing = dp * 0.0007201166f;
        const float base = (2.35f + 1.35f * ds) * 0.001f;
        const float B = base * fsr;
        if (!(wd == widthOf))
        {
            widthOf = wd;
            const float a = 1.12f * wd, b = 0.72f * a;
            ca = coeff::cosSeries(a);
            sa = coeff::sinSeries(a);
            cb = coeff::cosSeries(b);
            sb = coeff::sinSeries(b);
        }

        // 7: the direct signal at the same base delay.
        const float sd = sideLine.read(B);
        const float m = drumLine.read(B) + hornLine.read(B);
        const float directL = m + sd, directR = m - sd;

        // 8: the two microphones.
        const float rho = 0.28f * rm, k = 1.0f - ds;
        const float shL = hornSin * ca + hornCos * sa, chL = hornCos * ca - hornSin * sa; // theta_h + a
        const float shR = hornSin * ca - hornCos * sa, chR = hornCos * ca + hornSin * sa; // theta_h - a
        const float sdL = drumSin * cb + drumCos * sb, cdL = drumCos * cb - drumSin * sb;
        const float sdR = drumSin * cb - drumCos * sb, cdR = drumCos * cb + drumSin * sb;
        auto hornAt = [&](float s, float c) {
            return hornLine.read((s * hornSwing + base) * fsr) * hl * (0.78f + amd * (0.18f * c + 0.04f * (2.0f * c * c - 1.0f)));
        };
        auto drumAt = [&](float s, float c) {
            return drumLine.read((s * drumSwing + base) * fsr) * dl * (0.86f + amd * (0.115f * c + 0.025f * (2.0f * c * c - 1.0f)));
        };
        const float sideTerm = (0.1f * k + 0.08f) * wd * sd;
        const float leakTerm = (0.045f * k + 0.14f + 0.035f * lk) * m;
        const float wetL = hornAt(shL, chL) + drumAt(sdL, cdL) + (0.58f * hornLine.read(r2 + B) + 0.42f * drumLine.read(r1 + B)) * rho
                           + sideTerm + leakTerm;
        const float wetR = hornAt(shR, chR) + drumAt(sdR, cdR) + (0.46f * drumLine.read(r4 + B) + 0.54f * hornLine.read(r3 + B)) * rho
                           - sideTerm + leakTerm;

        // 9-10: body, tone and the fold toward mono.
        bodyLeft += (wetL - bodyLeft) * bodyCoefficient;
        toneLeft += (0.12f * lk * bodyLeft + wetL - toneLeft) * tc;
        bodyRight += (wetR - bodyRight) * bodyCoefficient;
        toneRight += (0.12f * lk * bodyRight + wetR - toneRight) * tc;
        const float c = 0.5f * (toneLeft + toneRight);
        float S = toneLeft + (c - toneLeft) * fd;
        float U = toneRight + (c - toneRight) * fd;

        // 11: level matching of the wet path to the dry one.
        const float dryNow = stereo ? 0.5f * (directL * directL + directR * directR) : directL * directL;
        const float wetNow = stereo ? 0.5f * (S * S + U * U) : S * S;
        const float crossNow = stereo ? 0.5f * (directL * S + directR * U) : directL * S;
        dryPower += (dryNow - dryPower) * powerCoefficient;
        wetPower += (wetNow - wetPower) * powerCoefficient;
        crossPower += (crossNow - crossPower) * powerCoefficient;
        if (++matchCounter >= 64)
        {
            matchCounter = 0;
            if (dryPower > 1e-9f && wetPower > 1e-10f)
            {
                matchTarget = std::clamp(std::sqrt(dryPower / wetPower), 0.68f, 2.25f);
                correlation = std::clamp(crossPower / std::sqrt(wetPower * dryPower), -0.55f, 0.92f);
            }
        }
        levelMatch.setTarget(matchTarget);
        const float match = levelMatch.step();
        S *= match;
        U *= match;

        // 12-13: equal-power mix and soft clip.
        if (!(mx == mixOf && correlation == correlationOf))
        {
            mixOf = mx;
            correlationOf = correlation;
            dry = std::sqrt(std::max(1.0f - mx, 0.0f));
            wet = std::sqrt(std::max(mx, 0.0f));
            norm = std::clamp(1.0f / std::sqrt(std::max(2.0f * correlation * dry * wet + 1.0f, 0.42f)), 0.78f, 1.32f);
        }
        const float outL = softClip((dry * directL + wet * S) * norm * og);
        left[j] = outL;
        blockPeak = std::max(blockPeak, std::fabs(outL));
        if (stereo)
        {
            const float outR = softClip((dry * directR + wet * U) * norm * og);
            right[j] = outR;
            blockPeak = std::max(blockPeak, std::fabs(outR));
        }

        // 14: the rotors turn.
        hornStep.follow(hornSpeed, dir, sr);
        drumStep.follow(drumSpeed, dir, sr);
        hornPhase = coeff::wrapUnit(hornPhase + hornStep.increment);
        drumPhase = coeff::wrapUnit(drumPhase + drumStep.increment);
        const float ch = hornStep.c, sh = hornStep.s, cd = drumStep.c, sdd = drumStep.s;
        const float hs = hornSin * ch + hornCos * sh, hc = hornCos * ch - hornSin * sh;
        const float ds2 = drumSin * cd + drumCos * sdd, dc2 = drumCos * cd - drumSin * sdd;
        hornSin = hs;
        hornCos = hc;
        drumSin = ds2;
        drumCos = dc2;
        if (++renormCounter >= 2048)
        {
            renormCounter = 0;
            const float hl2 = std::sqrt(hornSin * hornSin + hornCos * hornCos);
            const float dl2 = std::sqrt(drumSin * drumSin + drumCos * drumCos);
            if (hl2 > 0.0f)
            {
                hornSin /= hl2;
                hornCos /= hl2;
            }
            if (dl2 > 0.0f)
            {
                drumSin /= dl2;
                drumCos /= dl2;
            }
        }
    }
    peak = std::isfinite(blockPeak) ? blockPeak : 0.0f;
}

void RotarySpeaker::turnSilently(std::uint64_t n) noexcept
{
    if (!ready || n == 0)
        return;
    // While a rotor still glides toward its speed, its speed and phase follow
    // sample by sample (a few operations each); once both hold their speed
    // the remaining turn is one multiplication.
    const double sr = settings.sampleRate;
    const double dir = config.reverse ? -1.0 : 1.0;
    const bool braking = config.mode == RotaryConfig::brake;
    std::uint64_t j = 0;
    for (; j < n; ++j)
    {
        const float h = braking ? glide(hornSpeed, 0.0f, brakeCoefficient, brakeCoefficient)
                                : glide(hornSpeed, hornTarget, hornAccelCoefficient, hornDecelCoefficient);
        const float d = braking ? glide(drumSpeed, 0.0f, brakeCoefficient, brakeCoefficient)
                                : glide(drumSpeed, drumTarget, drumAccelCoefficient, drumDecelCoefficient);
        if (h == hornSpeed && d == drumSpeed)
            break;
        hornSpeed = h;
        drumSpeed = d;
        hornPhase = coeff::wrapUnit(hornPhase + hornSpeed * dir / sr);
        drumPhase = coeff::wrapUnit(drumPhase + drumSpeed * dir / sr);
    }
    const double rest = (double) (n - j);
    hornPhase = hornPhase + rest * (hornSpeed * dir / sr);
    drumPhase = drumPhase + rest * (drumSpeed * dir / sr);
    hornPhase -= std::floor(hornPhase);
    drumPhase -= std::floor(drumPhase);
    hornPhase = hornPhase < 1.0 ? hornPhase : 0.0; // a hair under zero rounds up to one
    drumPhase = drumPhase < 1.0 ? drumPhase : 0.0;
    hornSin = (float) std::sin(coeff::twoPi * hornPhase);
    hornCos = (float) std::cos(coeff::twoPi * hornPhase);
    drumSin = (float) std::sin(coeff::twoPi * drumPhase);
    drumCos = (float) std::cos(coeff::twoPi * drumPhase);
    renormCounter = 0;
}

RotaryStatus RotarySpeaker::getStatus() const noexcept
{
    RotaryStatus s;
    s.hornSpeed = hornSpeed;
    s.drumSpeed = drumSpeed;
    s.hornTarget = hornTarget;
    s.drumTarget = drumTarget;
    s.hornPhase = hornPhase;
    s.drumPhase = drumPhase;
    s.levelMatch = levelMatch.current;
    s.correlation = correlation;
    s.peak = peak;
    return s;
}
} // namespace tavreldaw::organ
