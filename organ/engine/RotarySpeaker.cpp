/*
 * Turns a mono or stereo signal into the sound of a rotating horn and drum heard by two
 * microphones, working in place on the caller's buffers. configure() limits the settings and
 * update() turns them into targets; prepare() must succeed before process() or turnSilently() does
 * anything. process() splits the input into delay lines, reads them at delays swung by the rotor
 * angles, then filters, level-matches, mixes and clips. Each rotor is held both as a phase in
 * turns and as a sine and cosine pair, and the two must always move together. turnSilently() moves
 * only the rotors, so they are at the right angle when sound returns.
 */
#include "organ/engine/RotarySpeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavreldaw::organ
{
namespace
{
struct CabinetRow
{
    // The scales multiply the user's setting and the adds are summed onto it, both in update().
    // fold goes straight to its smoother: 0 keeps the two channels apart, 1 makes them equal.
    float distanceScale, widthScale, dopplerScale, amScale, roomAdd, darknessAdd, fold;
};
// Row 1 has every scale at 1 and is the fallback for an index past 4. Row 3 cancels the width
// setting and folds fully to mono.
constexpr CabinetRow cabinets[5] = {
    { 0.58f, 0.82f, 1.08f, 1.10f, 0.0f, -0.08f, 0.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f, 0.04f, 0.02f, 0.0f },
    { 1.55f, 0.88f, 0.82f, 0.78f, 0.28f, 0.24f, 0.08f },
    { 0.92f, 0.0f, 0.82f, 0.91f, 0.08f, 0.10f, 1.0f },
    { 1.18f, 1.42f, 0.92f, 0.88f, 0.19f, 0.15f, 0.0f },
};

float unit(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }


// Leaves the signal untouched up to 0.82, then bends it toward a ceiling of 0.995 that it never
// passes. The slope is 1 on both sides of the knee, so there is no corner. For x = 1.0, q is about
// 1.029 and the result about 0.909; copysign gives negative input the mirrored curve.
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
    // NaN equals nothing, so the first follow() always computes, even for a speed of 0.
    float speedOf = std::numeric_limits<float>::quiet_NaN(), c = 1, s = 0;
    double increment = 0;

    void follow(float speed, float dir, double sr) noexcept
    {
        if (speed == speedOf)
            return;
        speedOf = speed;
        increment = speed * dir / sr;
        // The angle per sample is tiny (9 turns a second at 8000 Hz is about 0.007 radians), so
        // these short series are exact to float precision. Reversing flips d, which changes the
        // sign of s and leaves c alone.
        const float d = (float) (coeff::twoPi * speed * dir / sr);
        c = 1.0f - d * d / 2.0f + d * d * d * d / 24.0f;
        s = d - d * d * d / 6.0f;
    }
};

// Moves the speed a fixed fraction of the remaining gap per sample, with separate rates for
// speeding up and slowing down.
float glide(float speed, float target, float up, float down) noexcept
{
    speed += (target - speed) * (target > speed ? up : down);
    // The approach shrinks the gap without closing it, so a stopping rotor is set to exactly 0
    // once it is slow enough. turnSilently() also needs this, since it waits for a speed that no
    // longer changes.
    if (target == 0.0f && speed < 0.00001f)
        speed = 0.0f;
    return speed;
}
} // namespace

// The cabinet and reverse fields pass through as given; update() checks the cabinet when it looks
// up the row. The horn's slow range ends at 2, where its fast range begins, but the drum's two
// ranges overlap between 1.5 and 1.8.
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
    // Cleared first, so a rejected call leaves process() and turnSilently() doing nothing, even if
    // an earlier prepare() had succeeded.
    ready = false;
    if (!std::isfinite(s.sampleRate) || s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maximumBlock == 0)
        return false;
    settings = s;
    // Start phases are fractions of a turn, wrapped into one turn, with a fixed start for values
    // that are not finite.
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
    // update() has to come before reset(), which starts the rotors at the target speeds that
    // update() works out.
    update();
    reset();
    // The smoothers were configured with raw settings, while update() has since set targets that
    // include the cabinet and intensity. Snapping makes the first block start there instead of
    // gliding; for cabinet row 3, fold would otherwise creep from 0 to 1.
    for (auto* sm : { &crossoverCoefficient, &mix, &hornLevel, &drumLevel, &doppler, &am, &distance, &width, &leakage,
                      &toneCoefficient, &room, &fold, &output })
        sm->snap(sm->target);
    levelMatch.snap(1.2f);
    return true;
}

// Clears the sound held in lines and filters and puts the rotors back at their start angles. Of
// the smoothers only the level match is snapped; the others keep their current values.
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
    // In slow or fast mode the rotors start at full target speed, with no run-up. In any other
    // mode they start at rest.
    hornSpeed = spinning ? hornTarget : 0.0f;
    drumSpeed = spinning ? drumTarget : 0.0f;
}

// Before prepare() the settings are only stored, and prepare() applies them later. Afterwards
// update() moves targets, so the sound glides to the new settings.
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
    // Cabinet scales can push a setting past its range, so each product is brought back to 0 to 1.
    // The delay and angle arithmetic in process() counts on that range.
    doppler.setTargetIfFinite(unit(row.dopplerScale * config.dopplerDepth * (1.0f - 0.08f * i)));
    am.setTargetIfFinite(unit(row.amScale * config.amDepth));
    const float dist = unit(row.distanceScale * config.distance + 0.1f * i);
    distance.setTargetIfFinite(dist);
    width.setTargetIfFinite(unit(row.widthScale * config.width + 0.12f * i));
    leakage.setTargetIfFinite(unit(0.08f * i + config.leakage));
    room.setTargetIfFinite(unit(row.roomAdd + config.room + 0.08f * i));
    const float dark = unit(row.darknessAdd + config.darkness + 0.08f * i);
    // More darkness and more distance both lower the tone cutoff, from 16400 down to 5500 at the
    // extremes. With darkness 0.24 and distance 0.45 it is 16400 - 2112 - 945 = 13343.
    toneCoefficient.setTargetIfFinite(coeff::onePoleCoefficient(sr, 16400.0 - 8800.0 * dark - 2100.0 * dist));
    fold.setTargetIfFinite(row.fold);

    switch (config.mode)
    {
        case RotaryConfig::slow:
            // Intensity slows the rotors slightly, by up to 8 percent here and 3.5 percent in fast
            // mode: a fast horn of 6.15 drops to about 5.93.
            hornTarget = (1.0f - 0.08f * i) * config.hornSlow;
            drumTarget = (1.0f - 0.08f * i) * config.drumSlow;
            break;
        case RotaryConfig::fast:
            hornTarget = (1.0f - 0.035f * i) * config.hornFast;
            drumTarget = (1.0f - 0.035f * i) * config.drumFast;
            break;
        default:
            // Brake and the remaining mode both aim for rest. They differ in how they get there:
            // process() uses brakeCoefficient for brake, and the normal slowing rates otherwise.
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
    // A null right pointer, or the same buffer passed twice, means mono. The side signal is then
    // zero and only left is written, so a shared buffer is not processed twice.
    const bool stereo = right != nullptr && right != left;
    const double sr = settings.sampleRate;
    const float fsr = (float) sr;
    const float dir = config.reverse ? -1.0f : 1.0f;
    // Extra delays of the four room reflections, in samples. At 48000 Hz they are about 321.6,
    // 196.8, 288 and 230.4.
    const float r1 = 0.0067f * fsr, r2 = 0.0041f * fsr, r3 = 0.006f * fsr, r4 = 0.0048f * fsr;
    const bool braking = config.mode == RotaryConfig::brake;
    float blockPeak = 0.0f;
    // Terms of values that mostly hold still (the width, the mix, the rotor
    // speeds once they have glided), recomputed only when the value moves.
    constexpr float unset = std::numeric_limits<float>::quiet_NaN();
    float widthOf = unset, ca = 0, sa = 0, cb = 0, sb = 0;
    float mixOf = unset, correlationOf = unset, dry = 0, wet = 0, norm = 1;
    RotorStep hornStep, drumStep;
    // The state in locals for the length of the call: the output goes through
    // float pointers, which would otherwise make every member a load and a
    // store per sample.
    float lowS = lowState, bodyL = bodyLeft, bodyR = bodyRight, toneL = toneLeft, toneR = toneRight;
    float dryP = dryPower, wetP = wetPower, crossP = crossPower, corr = correlation, matchT = matchTarget;
    float hSpeed = hornSpeed, dSpeed = drumSpeed, hSin = hornSin, hCos = hornCos, dSin = drumSin, dCos = drumCos;
    double hPhase = hornPhase, dPhase = drumPhase;
    std::uint32_t matchCount = matchCounter, renormCount = renormCounter;
    // Working copies of the smoothers. Whatever is stepped here must be stored back after the
    // loop, or its glide would restart from the old value at the next call.
    ParameterSmoother xcS = crossoverCoefficient, mixS = mix, hornS = hornLevel, drumS = drumLevel, dopplerS = doppler;
    ParameterSmoother amS = am, distanceS = distance, widthS = width, leakS = leakage, toneS = toneCoefficient;
    ParameterSmoother roomS = room, foldS = fold, outputS = output, matchS = levelMatch;
    const float hornTargetNow = braking ? 0.0f : hornTarget, drumTargetNow = braking ? 0.0f : drumTarget;
    const float hornUp = braking ? brakeCoefficient : hornAccelCoefficient, hornDown = braking ? brakeCoefficient : hornDecelCoefficient;
    const float drumUp = braking ? brakeCoefficient : drumAccelCoefficient, drumDown = braking ? brakeCoefficient : drumDecelCoefficient;
#if defined(__SSE2__)
    // The lane order is horn left, horn right, drum left, drum right. Every four-lane vector below
    // has to keep it.
    const FractionalDelayLine* const rotorLines[4] = { &hornLine, &hornLine, &drumLine, &drumLine };
#endif

    // A stretch at a time: its input goes into the three lines first, then the
    // reads at the base delay (which holds still unless the distance moves) are
    // taken for the whole stretch at once. The delays stay under 0.011 s, 4200
    // samples at the highest rate, so the stretch written ahead never reaches
    // what a read needs.
    for (std::uint64_t start = 0; start < n; start += chunkFrames)
    {
        const int count = (int) std::min<std::uint64_t>(chunkFrames, n - start);
        float* const inL = left + start;
        float* const inR = stereo ? right + start : nullptr;
        // Positions before this stretch is written. Frame j is read from these plus j + 1, as if
        // the frames after it were not there yet.
        const std::uint64_t hornFrom = hornLine.writeIndex, drumFrom = drumLine.writeIndex, sideFrom = sideLine.writeIndex;

        // Each smoother's value at every frame of the stretch.
        float xcOf[chunkFrames], mxOf[chunkFrames], hlOf[chunkFrames], dlOf[chunkFrames], dpOf[chunkFrames];
        float amdOf[chunkFrames], wdOf[chunkFrames], lkOf[chunkFrames], tcOf[chunkFrames], rmOf[chunkFrames];
        float fdOf[chunkFrames], ogOf[chunkFrames];
        // Two smoothers are left out: distance, which decides below how the delay lines are read,
        // and the level match, whose target can change inside the stretch.
        xcS.stepInto(xcOf, count);
        mixS.stepInto(mxOf, count);
        hornS.stepInto(hlOf, count);
        drumS.stepInto(dlOf, count);
        dopplerS.stepInto(dpOf, count);
        amS.stepInto(amdOf, count);
        widthS.stepInto(wdOf, count);
        leakS.stepInto(lkOf, count);
        toneS.stepInto(tcOf, count);
        roomS.stepInto(rmOf, count);
        foldS.stepInto(fdOf, count);
        outputS.stepInto(ogOf, count);

        // 1-2: crossover into horn, drum and stereo side lines.
        for (int j = 0; j < count; ++j)
        {
            float L = inL[j];
            // A bad sample is replaced before it reaches the filters and lines, where a NaN would
            // stay in the recursive state and spoil all later output.
            if (!std::isfinite(L))
                L = 0.0f;
            float R = stereo ? inR[j] : L;
            if (!std::isfinite(R))
                R = 0.0f;
            const float xc = xcOf[j];
            const float mid = 0.5f * (L + R);
            // A one-pole low-pass feeds the drum and the remainder feeds the horn, so the two
            // bands add back up to mid.
            lowS += (mid - lowS) * xc;
            hornLine.write(mid - lowS);
            drumLine.write(lowS);
            sideLine.write(0.5f * (L - R));
        }

        // The base delay, sample by sample, and the reads made at it.
        float dsOf[chunkFrames], sdOf[chunkFrames], mOf[chunkFrames];
        float h2Of[chunkFrames], d1Of[chunkFrames], d4Of[chunkFrames], h3Of[chunkFrames];
        float held = 0.0f;
        if (distanceS.holdsAfterOneStep(held))
        {
            distanceS.current = held;
            // Base delay in samples, from 2.35 ms at distance 0 to 3.7 ms at distance 1. At 48000
            // Hz and distance 0.45 it is about 142.
            const float B = (2.35f + 1.35f * held) * 0.001f * fsr;
            float hB[chunkFrames];
            sideLine.readRun(sideFrom, B, sdOf, count);
            drumLine.readRun(drumFrom, B, mOf, count);
            hornLine.readRun(hornFrom, B, hB, count);
            hornLine.readRun(hornFrom, r2 + B, h2Of, count);
            drumLine.readRun(drumFrom, r1 + B, d1Of, count);
            drumLine.readRun(drumFrom, r4 + B, d4Of, count);
            hornLine.readRun(hornFrom, r3 + B, h3Of, count);
            for (int j = 0; j < count; ++j)
            {
                dsOf[j] = held;
                // Drum band plus horn band at the same delay gives back the delayed mid signal.
                mOf[j] += hB[j];
            }
        }
        else
            for (int j = 0; j < count; ++j)
            {
                // The distance is moving, so every frame has its own base delay and is read
                // singly. These reads must match the runs above in line, offset and meaning.
                const float ds = distanceS.step();
                const float B = (2.35f + 1.35f * ds) * 0.001f * fsr;
                const std::uint64_t w = (std::uint64_t) j + 1;
                dsOf[j] = ds;
                sdOf[j] = sideLine.readAt(sideFrom + w, B);
                mOf[j] = drumLine.readAt(drumFrom + w, B) + hornLine.readAt(hornFrom + w, B);
                h2Of[j] = hornLine.readAt(hornFrom + w, r2 + B);
                d1Of[j] = drumLine.readAt(drumFrom + w, r1 + B);
                d4Of[j] = drumLine.readAt(drumFrom + w, r4 + B);
                h3Of[j] = hornLine.readAt(hornFrom + w, r3 + B);
            }

        for (int j = 0; j < count; ++j)
        {
            const std::uint64_t hornAtNow = hornFrom + (std::uint64_t) j + 1, drumAtNow = drumFrom + (std::uint64_t) j + 1;

            // 3: rotor speeds.
            hSpeed = glide(hSpeed, hornTargetNow, hornUp, hornDown);
            dSpeed = glide(dSpeed, drumTargetNow, drumUp, drumDown);

            // 4: the other smoothers.
            const float mx = mxOf[j], hl = hlOf[j], dl = dlOf[j], dp = dpOf[j], amd = amdOf[j];
            const float ds = dsOf[j], wd = wdOf[j], lk = lkOf[j], tc = tcOf[j];
            const float rm = rmOf[j], fd = fdOf[j], og = ogOf[j];

            // 5-6: swing, base delay and microphone angles.
            const float hornSwing = dp * 0.0005014577f, drumSwing = dp * 0.0007201166f;
            const float base = (2.35f + 1.35f * ds) * 0.001f;
            if (!(wd == widthOf))
            {
                widthOf = wd;
                // Each microphone sits this angle to its side of the centre, and the drum uses
                // 0.72 of the horn's. A width of 0.64 gives about 0.717 and 0.516 radians; a width
                // of 0 puts both microphones at the same angle.
                const float a = 1.12f * wd, b = 0.72f * a;
                ca = coeff::cosSeries(a);
                sa = coeff::sinSeries(a);
                cb = coeff::cosSeries(b);
                sb = coeff::sinSeries(b);
            }

            // 7: the direct signal at the same base delay.
            const float sd = sdOf[j];
            const float m = mOf[j];
            const float directL = m + sd, directR = m - sd;

            // 8: the two microphones.
            const float rho = 0.28f * rm, k = 1.0f - ds;
            const float shL = hSin * ca + hCos * sa, chL = hCos * ca - hSin * sa; // theta_h + a
            const float shR = hSin * ca - hCos * sa, chR = hCos * ca + hSin * sa; // theta_h - a
            const float sdL = dSin * cb + dCos * sb, cdL = dCos * cb - dSin * sb;
            const float sdR = dSin * cb - dCos * sb, cdR = dCos * cb + dSin * sb;
            // The horn and the drum at either microphone: the four reads
            // with their swing and modulation side by side, each lane the
            // arithmetic of its own, or one at a time.
            float hornL, hornR, drumL, drumR;
#if defined(__SSE2__)
            {
                const std::uint64_t at[4] = { hornAtNow, hornAtNow, drumAtNow, drumAtNow };
                const __m128 s = _mm_setr_ps(shL, shR, sdL, sdR), c = _mm_setr_ps(chL, chR, cdL, cdR);
                const __m128 swing = _mm_setr_ps(hornSwing, hornSwing, drumSwing, drumSwing);
                // The sine swings the delay and the cosine sets the loudness, so a rotor is
                // loudest as its delay passes the middle of the swing, where the pitch shift is
                // greatest.
                const __m128 delay = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, swing), _mm_set1_ps(base)), _mm_set1_ps(fsr));
                const __m128 level = _mm_setr_ps(hl, hl, dl, dl);
                const __m128 still = _mm_setr_ps(0.78f, 0.78f, 0.86f, 0.86f), first = _mm_setr_ps(0.18f, 0.18f, 0.115f, 0.115f);
                const __m128 second = _mm_setr_ps(0.04f, 0.04f, 0.025f, 0.025f);
                // 2c² - 1 is the cosine of twice the angle, a small ripple at two cycles per turn.
                // At full depth the horn's gain runs from 1.0 facing the microphone (0.78 + 0.18 +
                // 0.04) to 0.64 facing away, and the drum's from 1.0 to 0.77.
                const __m128 harmonic = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), c), c), _mm_set1_ps(1.0f));
                const __m128 modulation = _mm_add_ps(
                    still, _mm_mul_ps(_mm_set1_ps(amd), _mm_add_ps(_mm_mul_ps(first, c), _mm_mul_ps(second, harmonic))));
                alignas(16) float four[4];
                _mm_store_ps(four, _mm_mul_ps(_mm_mul_ps(FractionalDelayLine::readFourAt(rotorLines, at, delay), level), modulation));
                hornL = four[0];
                hornR = four[1];
                drumL = four[2];
                drumR = four[3];
            }
#else
            // The same formulas as the vector branch, one read at a time. A changed constant has
            // to change in both.
            auto hornAt = [&](float s, float c) {
                return hornLine.readAt(hornAtNow, (s * hornSwing + base) * fsr) * hl
                       * (0.78f + amd * (0.18f * c + 0.04f * (2.0f * c * c - 1.0f)));
            };
            auto drumAt = [&](float s, float c) {
                return drumLine.readAt(drumAtNow, (s * drumSwing + base) * fsr) * dl
                       * (0.86f + amd * (0.115f * c + 0.025f * (2.0f * c * c - 1.0f)));
            };
            hornL = hornAt(shL, chL);
            hornR = hornAt(shR, chR);
            drumL = drumAt(sdL, cdL);
            drumR = drumAt(sdR, cdR);
#endif
            const float sideTerm = (0.1f * k + 0.08f) * wd * sd;
            // Sound that reaches the microphones without rotor movement. Some remains even with
            // leakage at 0, because 0.14 is added regardless.
            const float leakTerm = (0.045f * k + 0.14f + 0.035f * lk) * m;
            // Left and right use different reflection delays and weights, so the room differs
            // between the channels even for mono input. The side term enters with opposite signs
            // to keep the stereo image.
            const float wetL = hornL + drumL + (0.58f * h2Of[j] + 0.42f * d1Of[j]) * rho + sideTerm + leakTerm;
            const float wetR = hornR + drumR + (0.46f * d4Of[j] + 0.54f * h3Of[j]) * rho - sideTerm + leakTerm;

            // 9-10: body, tone and the fold toward mono.
            bodyL += (wetL - bodyL) * bodyCoefficient;
            // The body filter holds the lows, and adding a little back lifts them as leakage
            // rises. It has to be updated before the tone filter uses it.
            toneL += (0.12f * lk * bodyL + wetL - toneL) * tc;
            bodyR += (wetR - bodyR) * bodyCoefficient;
            toneR += (0.12f * lk * bodyR + wetR - toneR) * tc;
            const float c = 0.5f * (toneL + toneR);
            // Moves each channel toward their average by fd. At 1 both become c.
            float S = toneL + (c - toneL) * fd;
            float U = toneR + (c - toneR) * fd;

            // 11: level matching of the wet path to the dry one.
            const float dryNow = stereo ? 0.5f * (directL * directL + directR * directR) : directL * directL;
            const float wetNow = stereo ? 0.5f * (S * S + U * U) : S * S;
            const float crossNow = stereo ? 0.5f * (directL * S + directR * U) : directL * S;
            dryP += (dryNow - dryP) * powerCoefficient;
            wetP += (wetNow - wetP) * powerCoefficient;
            crossP += (crossNow - crossP) * powerCoefficient;
            if (++matchCount >= 64)
            {
                matchCount = 0;
                // Near silence the last match and correlation are kept, which avoids dividing by
                // almost nothing and chasing noise.
                if (dryP > 1e-9f && wetP > 1e-10f)
                {
                    // The gain that brings wet power up or down to dry power. Powers of 0.04 and
                    // 0.01 give 2.0; 0.09 and 0.01 would give 3 but are held at 2.25.
                    matchT = std::clamp(std::sqrt(dryP / wetP), 0.68f, 2.25f);
                    corr = std::clamp(crossP / std::sqrt(wetP * dryP), -0.55f, 0.92f);
                }
            }
            matchS.setTarget(matchT);
            const float match = matchS.step();
            S *= match;
            U *= match;

            // 12-13: equal-power mix and soft clip.
            if (!(mx == mixOf && corr == correlationOf))
            {
                mixOf = mx;
                correlationOf = corr;
                // The squares of dry and wet add up to 1. At mix 0 the output is still the input
                // delayed by the base delay, not the untouched input.
                dry = std::sqrt(std::max(1.0f - mx, 0.0f));
                wet = std::sqrt(std::max(mx, 0.0f));
                // Related signals add up louder than unrelated ones, and this cancels the
                // difference. With mix 0.5 and correlation 0.5 the summed power is 1.5, so norm is
                // about 0.816. The limits cut in at strong correlation of either sign.
                norm = std::clamp(1.0f / std::sqrt(std::max(2.0f * corr * dry * wet + 1.0f, 0.42f)), 0.78f, 1.32f);
            }
            const float outL = softClip((dry * directL + wet * S) * norm * og);
            inL[j] = outL;
            blockPeak = std::max(blockPeak, std::fabs(outL));
            if (stereo)
            {
                const float outR = softClip((dry * directR + wet * U) * norm * og);
                inR[j] = outR;
                blockPeak = std::max(blockPeak, std::fabs(outR));
            }

            // 14: the rotors turn.
            hornStep.follow(hSpeed, dir, sr);
            drumStep.follow(dSpeed, dir, sr);
            // The audio above uses only the sine and cosine pair. The phase is kept for the status
            // and for turnSilently(), which rebuilds the pair from it.
            hPhase = coeff::wrapUnit(hPhase + hornStep.increment);
            dPhase = coeff::wrapUnit(dPhase + drumStep.increment);
            const float ch = hornStep.c, sh = hornStep.s, cd = drumStep.c, sdd = drumStep.s;
            // Rotates the pair by one step. Both new values are worked out from the old ones
            // before either is stored.
            const float hs = hSin * ch + hCos * sh, hc = hCos * ch - hSin * sh;
            const float ds2 = dSin * cd + dCos * sdd, dc2 = dCos * cd - dSin * sdd;
            hSin = hs;
            hCos = hc;
            dSin = ds2;
            dCos = dc2;
            if (++renormCount >= 2048)
            {
                renormCount = 0;
                // Rounding slowly changes the pair's length, which would alter swing and loudness,
                // so it is scaled back to 1 every 2048 samples. The zero checks avoid a division
                // by zero.
                const float hl2 = std::sqrt(hSin * hSin + hCos * hCos);
                const float dl2 = std::sqrt(dSin * dSin + dCos * dCos);
                if (hl2 > 0.0f)
                {
                    hSin /= hl2;
                    hCos /= hl2;
                }
                if (dl2 > 0.0f)
                {
                    dSin /= dl2;
                    dCos /= dl2;
                }
            }
        }
    }
    // The counterpart of the local copies at the top: a value missing here would fall back to its
    // old state at every call.
    lowState = lowS;
    bodyLeft = bodyL;
    bodyRight = bodyR;
    toneLeft = toneL;
    toneRight = toneR;
    dryPower = dryP;
    wetPower = wetP;
    crossPower = crossP;
    correlation = corr;
    matchTarget = matchT;
    hornSpeed = hSpeed;
    drumSpeed = dSpeed;
    hornSin = hSin;
    hornCos = hCos;
    drumSin = dSin;
    drumCos = dCos;
    hornPhase = hPhase;
    drumPhase = dPhase;
    matchCounter = matchCount;
    renormCounter = renormCount;
    crossoverCoefficient = xcS;
    mix = mixS;
    hornLevel = hornS;
    drumLevel = drumS;
    doppler = dopplerS;
    am = amS;
    distance = distanceS;
    width = widthS;
    leakage = leakS;
    toneCoefficient = toneS;
    room = roomS;
    fold = foldS;
    output = outputS;
    levelMatch = matchS;
    peak = std::isfinite(blockPeak) ? blockPeak : 0.0f;
}

// Advances the rotors by n samples without touching audio, delay lines, filters or smoothers.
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
        // Leaves before counting this frame, so it belongs to the remainder. With n = 1000 and a
        // stop at j = 400, the last 600 frames are turned in one go.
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
    // floor also brings a reversed turn into range: -6.15 turns becomes 0.85.
    hornPhase -= std::floor(hornPhase);
    drumPhase -= std::floor(drumPhase);
    hornPhase = hornPhase < 1.0 ? hornPhase : 0.0; // a hair under zero rounds up to one
    drumPhase = drumPhase < 1.0 ? drumPhase : 0.0;
    // Rebuilt from the phase, the pair has length 1 again, so the count toward the next rescaling
    // starts over.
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
    // The gain in use now, still gliding, rather than the target it is heading for. peak is the
    // highest output level of the latest process() call that did any work.
    s.levelMatch = levelMatch.current;
    s.correlation = correlation;
    s.peak = peak;
    return s;
}
} // namespace tavreldaw::organ
