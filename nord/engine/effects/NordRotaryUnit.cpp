/*
 * Sends a mono sum through two saturators, one for the horn and one for the drum, then through
 * fixed responses into history lines that two microphones read at delays and gains set by the
 * rotor phases. setSpeed and setStopMode choose targets and modes, speedStep moves the speeds
 * every 1200 blocks, and processBlock turns the phases every block; advance does that turning
 * without audio. A stop at an angle needs stepRotor to raise the stop flag and rotaryAdvance to
 * land the phase exactly on the angle.
 */
#include "nord/engine/effects/NordRotaryUnit.h"

#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/detail/NordCentredCurve.h"
#include "nord/engine/effects/detail/NordRotaryTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kRotaryInnerRate = NordEffectUnitBase::kHalfReferenceRate;
// The second microphone hears the rotors a quarter turn later.
constexpr std::uint32_t kMicOffset = 0x40000000u;
// Reads below one sample would need future input: every rotation read is
// taken this many samples further back.
constexpr float kReadMargin = 2.0f;

// Coefficient order is b0, b1, a1, b2, a2, as rotaryBiquad reads them, with the a values
// subtracted.
const float kHornCascade[4][5] = { { 0.05099213f, 0.05027914f, -1.9434977f, 0.00083744526f, 0.9480498f },
                                   { 0.1004529f, -0.18611228f, -1.9727066f, 0.08805573f, 0.9804195f },
                                   { 0.8496268f, -1.7182515f, -1.9868076f, 0.8722174f, 0.9870478f },
                                   { 0.84192634f, -1.596463f, -1.9449017f, 0.7997427f, 0.99015415f } };
const float kDrumCascade[2][5] = { { 0.13076663f, -0.048743606f, -1.4654214f, 0.048632264f, 0.81332576f },
                                   { 0.61930513f, -1.1577792f, -1.8607669f, 0.58074546f, 0.9632695f } };

// A rotation row at a phase: top 6 bits pick the entry, 26 bits interpolate.
float rotaryRow(const float* row, std::uint32_t phase) noexcept
{
    // A quarter turn, 0x40000000, gives entry 16 with f = 0. The last entry, 63, interpolates
    // towards row[64], so a row needs 65 values.
    const std::uint32_t i = phase >> 26;
    const float f = (float) (phase & 0x3FFFFFFu) * (1.0f / 67108864.0f);
    return row[i] + f * (row[i + 1] - row[i]);
}

// The value `delay` samples before the newest entry of a doubled history.
float rotaryRead(const float* newest, float delay, const float (*kernel)[4]) noexcept
{
    // A delay of 3.5 gives d = 5.5, whole = 5 and kernel row 32, and the four points lie 4 to 7
    // samples behind newest. With a delay of 0 the nearest point is still 1 sample back.
    const float d = delay + kReadMargin;
    const int whole = (int) d;
    const float* k = kernel[(int) ((d - (float) whole) * 64.0f)];
    const float* p = newest - whole;
    return k[0] * p[1] + k[1] * p[0] + k[2] * p[-1] + k[3] * p[-2];
}

float rotaryBiquad(const float* q, float (&s)[2], float x) noexcept
{
    const float y = q[0] * x + s[0];
    s[0] = q[1] * x - q[2] * y + s[1];
    s[1] = q[3] * x - q[4] * y;
    return y;
}

float rotaryDrive(float x, float drive) noexcept
{
    const float d = std::clamp(drive, 0.0f, 1.0f) * 127.0f;
    const int i = (int) d;
    const float g = kNordRotaryDriveGain[i] + (d - (float) i) * (kNordRotaryDriveGain[i + 1] - kNordRotaryDriveGain[i]);
    // A quarter of the input reaches the curve, and the output is scaled back
    // by the curve's slope at zero (2 / tanh 2) and the gain: unity slope for
    // small signals at every drive, soft limiting as the drive rises.
    return nordReadCentredCurve(kNordRotarySaturation, x * g * 0.25f, 0.9999999f) * (1.92806f / g);
}

// Walks the taps forwards and the history backwards. count must be a multiple of four, or the last
// round reads past the taps.
float rotaryDot(const float* taps, const float* newest, int count) noexcept
{
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < count; k += 4)
    {
        lanes[0] += taps[k] * newest[-k];
        lanes[1] += taps[k + 1] * newest[-k - 1];
        lanes[2] += taps[k + 2] * newest[-k - 2];
        lanes[3] += taps[k + 3] * newest[-k - 3];
    }
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// Phase advance that never passes `stop` while `holding`.
std::uint32_t rotaryAdvance(std::uint32_t phase, std::uint64_t step, bool holding, std::uint32_t stop) noexcept
{
    // The unsigned difference is the distance still to go, also across the wrap: from 0xFFFFFFF0
    // to 0x10 it is 0x20. Returning stop itself matters because stepRotor tests for equality, and
    // a phase already there has distance 0 and stays put.
    if (holding && (std::uint64_t) (std::uint32_t) (stop - phase) <= step)
        return stop;
    return phase + (std::uint32_t) step;
}
} // namespace

void NordRotaryUnit::prepare(double hostRate) noexcept
{
    NordEffectUnitBase::prepare(kRotaryInnerRate);
    converter.prepare(hostRate >= 1000.0 ? hostRate : 48000.0, kRotaryInnerRate);
    hornCoefficient = (float) std::exp(-2.0 * 3.14159265358979323846 * 800.0 / kRotaryInnerRate);
    init();
}

void NordRotaryUnit::init() noexcept
{
    // Replacing the whole struct also zeroes the stop angle, mode and speed, so a stop mode has to
    // be set again after init or prepare.
    horn = NordRotorSpeed {};
    horn.accelerationStep = 0.34;
    horn.decelerationStep = -0.395;
    horn.brakeFactor = 0.94;
    horn.brakeOffset = -0.045;
    horn.slow = 0.8;
    horn.fast = 7.0;
    drum = NordRotorSpeed {};
    drum.accelerationStep = 0.05;
    drum.decelerationStep = -0.109;
    drum.brakeFactor = 0.994;
    drum.brakeOffset = -0.009;
    drum.slow = 0.73;
    drum.fast = 6.5;
    hornPhase = drumPhase = 0;
    modulationPhase[0] = 0;
    modulationPhase[1] = kMicOffset;
    fastRotorIncrement = fastModulationIncrement = 0;
    hornStopFlag = drumStopFlag = false;
    stepCounter = 0;
    engagePosition = -0.5f;
    engageStep = -0.01f;
    freeStop = true;
    stopPending = false;
    // No clamped control equals -1, so the first setSpeed call gets past the test for an unchanged
    // value.
    speedControl = -1;
    updateIncrements();
    reset();
}

void NordRotaryUnit::reset() noexcept
{
    clearAudio();
    micSmoothed = micTarget;
    driveSmoothed[0] = driveTarget[0];
    driveSmoothed[1] = driveTarget[1];
    converter.clear();
}

// Leaves phases, speeds and smoothed controls alone, so the rotors go on from where they are when
// the sound is dropped. Zeroing the envelope also makes a stop request that follows directly count
// as silent.
void NordRotaryUnit::clearAudio() noexcept
{
    inputS1 = inputS2 = hornLowState = 0.0f;
    std::fill(std::begin(hornBodyHistory), std::end(hornBodyHistory), 0.0f);
    std::fill(std::begin(drumBodyHistory), std::end(drumBodyHistory), 0.0f);
    std::fill(std::begin(hornHistory), std::end(hornHistory), 0.0f);
    std::fill(std::begin(drumHistory), std::end(drumHistory), 0.0f);
    std::memset(hornBiquads, 0, sizeof hornBiquads);
    std::memset(drumBiquads, 0, sizeof drumBiquads);
    std::memset(pendingInput, 0, sizeof pendingInput);
    std::memset(pendingOutput, 0, sizeof pendingOutput);
    bodyIndex = hornIndex = drumIndex = 0;
    blockPosition = 0;
    envelope = 0.0f;
    controlCounter = 0;
}

void NordRotaryUnit::setStopMode(int stopMode) noexcept
{
    // Angles in 1/128 of a turn; the shift by 25 puts them in the top 7 bits of a phase. Mode 1
    // gives 56 / 128 of a turn, or 157.5 degrees.
    static constexpr std::uint32_t kAngles[6] = { 56, 72, 40, 104, 8, 120 };
    freeStop = stopMode < 1 || stopMode > 6;
    if (!freeStop)
        horn.stopAngle = drum.stopAngle = kAngles[stopMode - 1] << 25;
}

void NordRotaryUnit::setSpeed(int control) noexcept
{
    const int c = std::clamp(control, 0, 127);
    if (c == speedControl)
        return;
    const int previous = speedControl;
    speedControl = c;
    if (c > 0)
    {
        for (NordRotorSpeed* r : { &horn, &drum })
        {
            // Both halves meet at slow for control 64. For the horn, 32 gives 0.4, 64 gives 0.8
            // and 127 gives 7.0.
            r->target = c > 64 ? r->slow + (r->fast - r->slow) * (c - 64) / 63.0 : c * r->slow / 64.0;
            r->holding = false;
        }
        stopPending = false;
        hornStopFlag = drumStopFlag = false;
        if (horn.mode == 3 || drum.mode == 3)
        {
            fastRotorIncrement = fastModulationIncrement = 0;
            updateIncrements();
        }
        horn.mode = drum.mode = 0;
        return;
    }
    if (previous == 0)
        return;
    if (freeStop)
    {
        horn.target = drum.target = 0.0;
        return;
    }
    // Already standing within 1/128 of a turn of the angle: nothing to do.
    if ((drumPhase >> 25) == (drum.stopAngle >> 25) && (hornPhase >> 25) == (horn.stopAngle >> 25)
        && horn.current == 0.0 && drum.current == 0.0)
        return;
    // The rotors first go to the slow speed, even from standstill, because stepRotor begins the
    // final approach only once current equals target.
    horn.target = horn.slow;
    drum.target = drum.slow;
    speedControl = 64;
    stopPending = true;
    // With hardly any sound the rotors may rush to the angle: the fixed increment makes a full
    // turn in about 221 blocks, roughly 10 ms. With sound present they take the gradual way
    // through modes 1 and 2.
    if (envelope < 0.003f)
    {
        horn.mode = drum.mode = 3;
        hornStopFlag = drumStopFlag = true;
        fastRotorIncrement = 0x1293700u;
        fastModulationIncrement = 0xAAF800u;
    }
    else
        horn.mode = drum.mode = 1;
}

void NordRotaryUnit::stepRotor(NordRotorSpeed& r, std::uint32_t phase, bool& stopFlag) noexcept
{
    // The exact comparison works because the glides below end with min or max on the target
    // itself. 0x20000000 is an eighth of a turn, so the creep starts within that distance before
    // the angle.
    if (r.mode == 1 && r.current == r.target && (std::uint32_t) (r.stopAngle - phase) < 0x20000000u)
    {
        r.mode = 2;
        r.target = r.slow / 2.0;
    }
    if (r.mode == 2 || r.mode == 3)
    {
        // The flag makes rotaryAdvance stop on the angle, which is what lets the equality test
        // below succeed. Without it a step would normally jump over the angle.
        stopFlag = true;
        if (phase == r.stopAngle)
        {
            stopFlag = false;
            r.current = r.target = 0.0;
            r.mode = 0;
            return;
        }
        if (r.mode == 3)
            return;
    }
    if (r.current < r.target)
        r.current = std::min(r.target, r.current + r.accelerationStep);
    else if (r.current > r.target && r.target > 0.0)
        r.current = std::max(r.target, r.current + r.decelerationStep);
    else if (r.target == 0.0 && r.current > 0.0)
    {
        // Braking is proportional plus a small offset: the horn goes from 7.0 to 7.0 x 0.94 -
        // 0.045 = 6.535 in one step. The offset brings the speed to exactly 0, which setSpeed
        // checks for.
        const double o = r.current > 0.2 ? r.brakeOffset : (r.current > 0.05 ? r.brakeOffset / 3.0 : r.brakeOffset / 5.0);
        r.current = std::max(0.0, r.current * r.brakeFactor + o);
    }
}

void NordRotaryUnit::speedStep() noexcept
{
    stepRotor(horn, hornPhase, hornStopFlag);
    stepRotor(drum, drumPhase, drumStopFlag);
    if (horn.mode != 3 && drum.mode != 3)
        fastRotorIncrement = fastModulationIncrement = 0;
    updateIncrements();
}

void NordRotaryUnit::updateIncrements() noexcept
{
    drumIncrement = (std::uint32_t) (std::int64_t) (drum.current * 0x7FFFFF / 11025.0) << 8;
    // A speed of 0.8 gives 608 steps and an increment of 155648 per block, so a turn takes about
    // 27594 blocks or 1.27 s.
    const auto hornSteps = (std::int64_t) (horn.current * 0x7FFFFF / 11025.0);
    hornIncrement = (std::uint32_t) hornSteps << 8;
    modulationIncrement = (std::uint32_t) (std::int64_t) ((double) hornSteps * 0.2876212 * 2.0) << 8;
}

void NordRotaryUnit::advance(int ticks) noexcept
{
    if (ticks <= 0)
        return;
    stepCounter += ticks;
    // A tick counts like one block, with the same 1200 per speed step. The cap limits the loop
    // after a long gap, 2000 steps being about 110 s, and the remainder carries over.
    const int steps = std::min(stepCounter / 1200, 2000);
    stepCounter %= 1200;
    for (int s = 0; s < steps; ++s)
        speedStep();
    const std::uint32_t hi = fastRotorIncrement ? fastRotorIncrement : hornIncrement;
    const std::uint32_t di = fastRotorIncrement ? fastRotorIncrement : drumIncrement;
    const std::uint32_t mi = fastModulationIncrement ? fastModulationIncrement : modulationIncrement;
    // The whole gap is covered in one move at the speeds reached last. The 64-bit product keeps
    // whole turns, so a rotor that would pass its stop angle is still caught.
    hornPhase = rotaryAdvance(hornPhase, (std::uint64_t) hi * (std::uint64_t) ticks, hornStopFlag, horn.stopAngle);
    drumPhase = rotaryAdvance(drumPhase, (std::uint64_t) di * (std::uint64_t) ticks, drumStopFlag, drum.stopAngle);
    for (auto& m : modulationPhase)
        m += (std::uint32_t) ((std::uint64_t) mi * (std::uint64_t) ticks);
    clearAudio();
}

void NordRotaryUnit::process(float& left, float& right) noexcept
{
    processAtInternalRate(converter, left, right, left, right, [this](float& l, float& r) {
        // The core works on blocks of two samples and answers one block later.
        pendingInput[blockPosition] = 0.5f * (l + r);
        l = pendingOutput[blockPosition][0];
        r = pendingOutput[blockPosition][1];
        if (++blockPosition == 2)
        {
            blockPosition = 0;
            processBlock(pendingInput, pendingOutput);
        }
    });
}

void NordRotaryUnit::processBlock(const float in[2], float out[2][2]) noexcept
{
    // Speeds move every 1200 blocks; the rotors turn every block.
    if (++stepCounter >= 1200)
    {
        stepCounter = 0;
        speedStep();
    }
    const std::uint32_t hi = fastRotorIncrement ? fastRotorIncrement : hornIncrement;
    const std::uint32_t di = fastRotorIncrement ? fastRotorIncrement : drumIncrement;
    const std::uint32_t mi = fastModulationIncrement ? fastModulationIncrement : modulationIncrement;
    hornPhase = rotaryAdvance(hornPhase, hi, hornStopFlag, horn.stopAngle);
    drumPhase = rotaryAdvance(drumPhase, di, drumStopFlag, drum.stopAngle);
    modulationPhase[0] += mi;
    modulationPhase[1] += mi;
    micSmoothed = (micSmoothed - micTarget) * kSmoothing + micTarget;
    for (int k = 0; k < 2; ++k)
        driveSmoothed[k] = (driveSmoothed[k] - driveTarget[k]) * kSmoothing + driveTarget[k];

    engagePosition = std::clamp(engagePosition + engageStep, -0.5f, 0.5f);
    const float wet = engagePosition + 0.5f, dry = 0.5f - engagePosition;
    // Copies are taken here because clearAudio below also zeroes pendingInput, which in points to
    // when process makes the call.
    const float a = std::isfinite(in[0]) ? in[0] : 0.0f, b = std::isfinite(in[1]) ? in[1] : 0.0f;
    envelope = std::max(std::max(std::abs(a), std::abs(b)), envelope * envelopeDecay);
    // A NaN or infinite input leaves the recursions unusable: start them again.
    if (!std::isfinite(inputS1 + inputS2 + hornLowState + hornBiquads[0][0][0] + hornBiquads[1][3][1]
                       + drumBiquads[0][0][0] + drumBiquads[1][1][1]))
        clearAudio();

    for (int s = 0; s < 2; ++s)
    {
        // wet scales the input here and the core's output again at the end, so halfway through the
        // fade a small signal's rotary part is at about a quarter. Once wet is 0 the filters and
        // histories are fed zeros.
        const float x0 = (s == 0 ? a : b) * wet;
        const float* f = kNordRotaryInputFilter;
        const float x = f[0] * x0 + inputS1;
        inputS1 = f[1] * x0 - f[2] * x + inputS2;
        inputS2 = f[3] * x0 - f[4] * x;

        // Bodies: each rotor's saturated signal through its fixed response.
        const float hornIn = rotaryDrive(x, driveSmoothed[0]);
        const float hornHigh = hornIn - hornLowState;
        hornLowState = hornIn + (hornLowState - hornIn) * hornCoefficient;
        const float drumIn = rotaryDrive(x, driveSmoothed[1]);
        // Writing the sample at both places lets rotaryDot run backwards without wrapping. From
        // bodyIndex 0 it starts at 512 and 400 taps end at 113, still inside the array.
        bodyIndex = (bodyIndex + 1) & 511;
        hornBodyHistory[bodyIndex] = hornBodyHistory[bodyIndex + 512] = hornHigh * (1.0f / 128.0f);
        drumBodyHistory[bodyIndex] = drumBodyHistory[bodyIndex + 512] = drumIn * (1.0f / 128.0f);
        const float hornBody = 128.0f * rotaryDot(kNordRotaryHornResponse, hornBodyHistory + bodyIndex + 512, 360);
        const float drumBody = 128.0f * rotaryDot(kNordRotaryDrumResponse, drumBodyHistory + bodyIndex + 512, 400);
        // The four-point read reaches whole + 2 samples back, which has to stay within 127 here
        // and 255 for the drum, or it meets newer samples again.
        hornIndex = (hornIndex + 1) & 127;
        hornHistory[hornIndex] = hornHistory[hornIndex + 128] = hornBody;
        drumIndex = (drumIndex + 1) & 255;
        drumHistory[drumIndex] = drumHistory[drumIndex + 256] = drumBody;

        for (int m = 0; m < 2; ++m)
        {
            // Horn: four reflection paths, each a Doppler read and a short
            // filter whose taps follow the beam.
            const std::uint32_t hp = hornPhase + (m ? kMicOffset : 0u);
            const float* newest = hornHistory + hornIndex + 128;
            float hornSum = 0.0f;
            for (int p = 0; p < 4; ++p)
            {
                // A path owns four consecutive rows of 65 values: its delay, then the gains of
                // three taps one sample apart.
                const float* rows = kNordRotaryHornRows[p * 4];
                const float delay = rotaryRow(rows, hp);
                const float g0 = rotaryRow(rows + 65, hp), g1 = rotaryRow(rows + 130, hp), g2 = rotaryRow(rows + 195, hp);
                const float reflections = p >= 2 ? 1.0f - 0.5f * micSmoothed : 1.0f; // the room, louder on ambient
                hornSum += reflections
                           * (g0 * rotaryRead(newest, delay, kNordRotaryHornKernel)
                              + g1 * rotaryRead(newest, delay + 1.0f, kNordRotaryHornKernel)
                              + g2 * rotaryRead(newest, delay + 2.0f, kNordRotaryHornKernel));
            }
            for (int q = 0; q < 4; ++q)
                hornSum = rotaryBiquad(kHornCascade[q], hornBiquads[m][q], hornSum);

            // Drum: three taps, the first two between the ambient and close
            // rows, all breathing with the horn-derived modulation.
            const std::uint32_t dp = drumPhase + (m ? kMicOffset : 0u);
            const float* drumNewest = drumHistory + drumIndex + 256;
            const float modulation = 1.0f + 0.1f * nordlfo::sineShape(modulationPhase[m]);
            float drumSum = 0.0f;
            for (int t = 0; t < 3; ++t)
            {
                // Rows 0 to 2 hold the delays, then come ambient and close gains in pairs: tap 0
                // uses rows 3 and 4, tap 1 rows 5 and 6. The third tap has a fixed gain of 0.5.
                const float delay = rotaryRow(kNordRotaryDrumRows[t], dp);
                float gain = 0.5f;
                if (t < 2)
                {
                    const float ambient = rotaryRow(kNordRotaryDrumRows[3 + 2 * t], dp);
                    const float close = rotaryRow(kNordRotaryDrumRows[4 + 2 * t], dp);
                    gain = ambient + (close - ambient) * micSmoothed;
                }
                drumSum += gain * rotaryRead(drumNewest, delay, kNordRotaryDrumKernel);
            }
            drumSum *= modulation;
            for (int q = 0; q < 2; ++q)
                drumSum = rotaryBiquad(kDrumCascade[q], drumBiquads[m][q], drumSum);

            const float core = hornSum * 0.20164537f + drumSum * 0.013752341f;
            out[s][m] = dry * (s == 0 ? a : b) + wet * core;
        }
    }
}
