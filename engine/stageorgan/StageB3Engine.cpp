/*
 * Synthesises a drawbar organ from twelve master oscillators, whose phases are shifted up by
 * octaves to give all the tone wheels. applyWord turns drawbars and switch bits into contact
 * levels, and keyDown and keyUp mark keys on four internal manuals: organ, percussion and two for
 * the bass. After either kind of change rebuild works out how loud each wheel sounds on a manual,
 * so step only mixes the wheels with those gains. step makes two samples per call and advances the
 * clock that times the contact clicks. reset must come first, as it gives the manuals their types
 * and contact counts.
 */
#include "engine/stageorgan/StageB3Engine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Semitones of the nine drawbars against the key: 16', 5 1/3', 8', 4', 2 2/3',
// 2', 1 3/5', 1 1/3', 1'.
constexpr int kB3Footage[9] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 };
// Level 0..127 for a drawbar position 0..8. Positions are clamped before they index this table.
constexpr int kB3LevelCurve[9] = { 0, 3, 6, 13, 22, 39, 62, 87, 127 };
constexpr int kB3PercussionFootage[2] = { 12, 19 }; // second and third harmonic
constexpr int kB3BassAFootage[2] = { -12, 0 };
// The order belongs to columns 2 to 7 of bassRows: the first and last entries follow drawbar 1,
// the others drawbar 2.
constexpr int kB3BassBFootage[6] = { -12, 0, 12, 19, 24, 7 };
// Scanner taps per vibrato depth 1..3.
constexpr int kB3ScannerTaps[3][9] = { { 0, 2, 4, 6, 8, 10, 12, 14, 16 },
                                       { 0, 2, 4, 6, 8, 12, 16, 20, 22 },
                                       { 0, 2, 8, 14, 18, 24, 30, 34, 36 } };
// The deepest tap, 36, is 36 x 0.28 = 10.08 samples, well inside the 64-sample scanner line.
constexpr float kB3ScannerSamplesPerTap = 0.28f; // scanner line delay per tap step
constexpr int kB3Taper = 2048;                   // busbar amount of a contact at level 127
constexpr int kB3ClickRows = 7, kB3ReleaseRows = 15;

struct B3Tables
{
    std::array<float, 129> sine {};    // 128-entry wheel wave plus a guard point
    std::array<double, 12> baseInc {}; // master increments at the table's centre factor
    std::array<std::array<int, 9>, 17> contactDelay {};
    std::array<std::array<int, 8>, 81> bassRows {}; // drawbar 1 x 9 + drawbar 2 -> bass A (2), bass B (6)

    B3Tables()
    {
        constexpr double kPi = 3.14159265358979323846;
        for (int i = 0; i <= 128; ++i)
            sine[(size_t) i] = (float) std::sin(2.0 * kPi * i / 128.0);
        // Wheel w sounds MIDI note w + 12; wheels 0..11 are the masters.
        for (int p = 0; p < 12; ++p)
        {
            const double f = 440.0 * std::exp2((p + 12 - 69) / 12.0);
            // A full 32-bit phase is one cycle. Dividing by the centre factor here lets step
            // multiply by the current pitchFactor, so a factor equal to kPitchCentreWheel gives
            // exactly f.
            baseInc[(size_t) p] = f * 4294967296.0 / tavrel::stageorgan::kEngineRate
                                  / ((double) tavrel::stageorgan::kPitchCentreWheel / 1073741824.0);
        }
        for (int o = 0; o < 17; ++o)
            for (int c = 0; c < 9; ++c)
                contactDelay[(size_t) o][(size_t) c] = ((o * 7 + c * 5) % 9) * 4;
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
            {
                // With drawbars at 8 and 4 the levels are 127 and 22, and the row becomes 127, 22,
                // 42, 7, 3, 2, 2, 15 after integer division.
                auto& r = bassRows[(size_t) (a * 9 + b)];
                r[0] = kB3LevelCurve[a];
                r[1] = kB3LevelCurve[b];
                r[2] = kB3LevelCurve[a] / 3;
                r[3] = kB3LevelCurve[b] / 3;
                r[4] = kB3LevelCurve[b] / 6;
                r[5] = kB3LevelCurve[b] / 8;
                r[6] = kB3LevelCurve[b] / 10;
                r[7] = kB3LevelCurve[a] / 8;
            }
    }
};

const B3Tables& b3Tables()
{
    static const B3Tables t;
    return t;
}

// The wheel a manual's contact reaches for a key, folded by octaves into the
// manual's wheel window.
int b3Wheel(int type, int key, int contact) noexcept
{
    int lo = 24, hi = 103, off = 0;
    switch (type)
    {
        case 0: off = kB3Footage[contact]; break;
        case 1: off = kB3PercussionFootage[contact]; break;
        case 2:
            lo = 0;
            hi = 55;
            off = kB3BassAFootage[contact];
            break;
        default:
            lo = 12;
            hi = 79;
            off = kB3BassBFootage[contact];
            break;
    }
    // Wheel numbers lie 12 below MIDI notes: key 60 on the 8' contact gives wheel 48. Key 127 on
    // the 1' contact gives 151 and folds down to 103. A window must span at least 12 wheels, or
    // the second loop could leave it at the bottom.
    int w = key + off - 12;
    while (w < lo)
        w += 12;
    while (w > hi)
        w -= 12;
    return w;
}

// The more contacts share a wheel, the weaker it gets: about 0.93 unused, 0.92 with one use, and
// no lower than about 0.51, reached at 43 uses.
float b3WheelAmplitude(int uses) noexcept
{
    const int curve = uses <= 0 ? 60 : std::min(60 + 8 * uses, 400);
    return (float) (32640 - curve * 40) / 32640.0f;
}
} // namespace

// Returns the engine to silence with no keys down. The types and contact counts must be set before
// the rebuild calls at the end, which use them to find the wheels.
void StageB3Engine::reset() noexcept
{
    (void) b3Tables(); // built before the first block, never on the audio thread
    constexpr int types[4][2] = { { 0, 9 }, { 1, 2 }, { 2, 2 }, { 3, 6 } };
    for (int m = 0; m < 4; ++m)
    {
        manuals[(size_t) m] = {};
        manuals[(size_t) m].type = types[m][0];
        manuals[(size_t) m].drawbarCount = types[m][1];
    }
    manuals[1].levels[1] = 127;
    masterPhase.fill(0);
    wheelUseCount.fill(0);
    upperGain.fill(0.0f);
    percGain.fill(0.0f);
    bassAGain.fill(0.0f);
    bassBGain.fill(0.0f);
    for (auto& c : clicks)
        c = {};
    eventClock = 100000;
    stepCounter = contactOrder = pressVariant = releaseVariant = 0;
    pitchFactor = kPitchCentre;
    incrementsDirty = true;
    bass = percOn = percThird = percFast = percSoft = false;
    firstApply = true;
    percEnv = 0.0f;
    percDecay = 0.99999f;
    percOffset = -2.2888e-05f;
    percLevel = 1.0f;
    upperLevel = 1.0f;
    scannerDepth = 3; // C3
    chorus = true;
    vibratoOn = false;
    scanLevel = 0.0f;
    dryLevel = 1.0f;
    scanLine.fill(0.0f);
    scanWrite = 0;
    scanPhase = 0;
    lowpass = preamp = 0.0f;
    noise = 22222u;
    applied.fill(0);
    for (int m = 0; m < 4; ++m)
        rebuild(m);
    converter.clear();
}

// Takes the drawbars and a packed word: bit 36 percussion on, 37 third harmonic, 38 fast, 39 soft,
// 40 vibrato on, 41 to 43 vibrato mode, 44 bass.
void StageB3Engine::applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept
{
    const bool newBass = ((word >> 44) & 1) != 0;
    // Each mode sounds its own manuals, so keys held across the switch would stay down where they
    // are no longer heard.
    if (newBass != bass)
        allKeysUp();
    bass = newBass;

    const bool on = ((word >> 36) & 1) != 0;
    percThird = ((word >> 37) & 1) != 0;
    percFast = ((word >> 38) & 1) != 0;
    percSoft = ((word >> 39) & 1) != 0;
    // step applies the factor and then the negative offset, which lets the envelope reach zero
    // instead of only nearing it: from 1.0 in roughly 36,000 steps slow or 12,000 fast.
    percDecay = percFast ? 0.99994f : 0.99999f;
    percOffset = percFast ? -5.4955e-05f : -2.2888e-05f;
    percLevel = percFast ? (percSoft ? 0.11634f : 0.50466f) : (percSoft ? 0.08024f : 0.34804f);
    // Percussion at normal volume lowers the drawbars to 0.7; soft percussion leaves them at full
    // level.
    upperLevel = on ? (percSoft ? 1.0f : 0.7f) : 1.0f;
    // Exactly one percussion contact has a level, so the harmonic is chosen by wheel and not by a
    // separate oscillator.
    manuals[1].levels[0] = percThird ? 0 : 127;
    manuals[1].levels[1] = percThird ? 127 : 0;
    // percOn still holds the previous state here. The keys go up first, since that schedules
    // release clicks, and the loop after it silences those along with any pending press clicks.
    if (percOn && !on)
    {
        for (int k = 0; k < 128; ++k)
            if (manuals[1].down[(size_t) k])
                releaseKey(1, k);
        for (auto& c : clicks)
            if (c.manual == 1)
                c.active = false;
    }
    percOn = on;

    vibratoOn = ((word >> 40) & 1) != 0;
    // Even modes are vibrato and odd ones chorus: 0 is depth 1 vibrato, 5 is depth 3 chorus. The
    // clamp turns 6 and 7 into 5, which keeps the depth within the three tap rows.
    const int mode = std::clamp((int) ((word >> 41) & 7), 0, 5);
    scannerDepth = mode / 2 + 1;
    chorus = (mode & 1) != 0;

    for (int d = 0; d < 9; ++d)
    {
        applied[(size_t) d] = std::clamp(drawbars[(size_t) d], 0, 8);
        manuals[0].levels[(size_t) d] = kB3LevelCurve[applied[(size_t) d]];
    }
    // Only the first two drawbars shape the bass; positions 8 and 4 select row 76.
    const auto& row = b3Tables().bassRows[(size_t) (applied[0] * 9 + applied[1])];
    for (int i = 0; i < 2; ++i)
        manuals[2].levels[(size_t) i] = row[(size_t) i];
    for (int i = 0; i < 6; ++i)
        manuals[3].levels[(size_t) i] = row[(size_t) (2 + i)];
    firstApply = false;
    // Held keys take on the new levels at once, without a new press.
    for (int m = 0; m < 4; ++m)
        rebuild(m);
}

// Recomputes a manual's wheel gains from its held keys and levels. It must run after any change to
// either, because the audio loop reads only the gains.
void StageB3Engine::rebuild(int m) noexcept
{
    auto& man = manuals[(size_t) m];
    man.direct.fill(0);
    for (int k = 0; k < 128; ++k)
        if (man.down[(size_t) k])
            for (int c = 0; c < man.drawbarCount; ++c)
                if (man.levels[(size_t) c] != 0)
                    man.direct[(size_t) b3Wheel(man.type, k, c)] += (kB3Taper * 127 >> 4) * man.levels[(size_t) c];
    auto& gain = m == 0 ? upperGain : m == 1 ? percGain : m == 2 ? bassAGain : bassBGain;
    // Leakage: a wheel picks up a trace of the wheels an octave either side.
    const float busGain = 1.0f / (1.0f + 0.004f * (float) man.count);
    for (int w = 0; w < kWheels; ++w)
    {
        std::int64_t leak = 0;
        if (w >= 12)
            leak += (std::int64_t) man.direct[(size_t) (w - 12)] * 6;
        if (w + 12 < kWheels)
            leak += (std::int64_t) man.direct[(size_t) (w + 12)] * 6;
        // The leakage is 6 / 16384 of the neighbours' sum, about 0.04 percent.
        gain[(size_t) w] = (float) ((double) man.direct[(size_t) w] + (double) (leak >> 14)) * (1.0f / 8388608.0f)
                           * busGain * b3WheelAmplitude(wheelUseCount[(size_t) w]);
    }
}

void StageB3Engine::scheduleClick(int manual, int key, int contact, int wheel, float amount, int delay,
                                  bool release) noexcept
{
    Click* slot = nullptr;
    for (auto& c : clicks)
        if (c.active && c.manual == manual && c.key == key && c.contact == contact)
        {
            // A release that overtakes its delayed press cancels it and makes no click of its own.
            if (release && c.start > eventClock)
            {
                c.active = false; // the press had not sounded yet
                return;
            }
            slot = &c;
            break;
        }
    // A contact without a slot takes a free one or one started more than 200 ticks ago; failing
    // that, the oldest is overwritten, so a click is never refused.
    if (slot == nullptr)
        for (auto& c : clicks)
            if (!c.active || c.start + 200 < eventClock)
            {
                slot = &c;
                break;
            }
    if (slot == nullptr)
    {
        slot = &clicks[0];
        for (auto& c : clicks)
            if (c.start < slot->start)
                slot = &c;
    }
    const int row = release ? releaseVariant : pressVariant;
    const int rows = release ? kB3ReleaseRows : kB3ClickRows;
    *slot = {};
    slot->start = eventClock + delay / 2;
    slot->manual = manual;
    slot->key = key;
    slot->contact = contact;
    slot->wheel = wheel;
    // The variant row changes strength and length, so repeated keys do not click identically. Row
    // 0 has strength 0.6 and decay 0.93, which falls below the cut-off after about 127 samples.
    slot->amount = amount * (0.6f + 0.4f * (float) row / (float) rows);
    slot->env = 1.0f;
    slot->decay = 0.93f + 0.003f * (float) row;
    slot->active = true;
}

void StageB3Engine::pressKey(int m, int key, int delay) noexcept
{
    auto& man = manuals[(size_t) m];
    // A repeated press is ignored, which keeps the key count and the wheel use counts in step with
    // the releases.
    if (man.down[(size_t) key])
        return;
    const auto& order = b3Tables().contactDelay[(size_t) contactOrder];
    for (int c = 0; c < man.drawbarCount; ++c)
    {
        const int w = b3Wheel(man.type, key, c);
        // Counted even for a contact at level 0, because the drawbar may move before the key is
        // released and the release takes the count back for every contact.
        wheelUseCount[(size_t) w] = std::min(wheelUseCount[(size_t) w] + 1, 99);
        if (man.levels[(size_t) c] != 0)
            scheduleClick(m, key, c, w, 0.002f * (float) man.levels[(size_t) c] / 127.0f,
                          (m == 0 ? order[(size_t) c] : 0) + delay, false);
    }
    man.down[(size_t) key] = true;
    ++man.count;
    // Must follow the updates of down, count and the use counts, all of which feed the gains.
    rebuild(m);
}

void StageB3Engine::releaseKey(int m, int key) noexcept
{
    auto& man = manuals[(size_t) m];
    if (!man.down[(size_t) key])
        return;
    for (int c = 0; c < man.drawbarCount; ++c)
    {
        const int w = b3Wheel(man.type, key, c);
        wheelUseCount[(size_t) w] = std::max(wheelUseCount[(size_t) w] - 1, 0);
        if (man.levels[(size_t) c] != 0)
        {
            // A release click has the opposite sign and half the strength of a press click, and is
            // not delayed.
            scheduleClick(m, key, c, w, -0.001f * (float) man.levels[(size_t) c] / 127.0f, 0, true);
            releaseVariant = (releaseVariant + 1) % kB3ReleaseRows;
        }
    }
    man.down[(size_t) key] = false;
    --man.count;
    rebuild(m);
}

void StageB3Engine::keyDown(int key) noexcept
{
    if (key < 0 || key > 127)
        return;
    if (bass)
    {
        // Both bass manuals follow the same key and differ only in their contacts and wheel
        // windows.
        pressKey(2, key, 0);
        pressKey(3, key, 0);
    }
    else
    {
        // Single trigger: only a key down with no percussion key held starts it.
        if (percOn && manuals[1].count == 0 && !manuals[0].down[(size_t) key])
        {
            percEnv = 1.0f;
            // Done before the key goes down on manual 0, as the test above needs its previous
            // state. Only the triggering key is held on manual 1, so releasing it lets the next
            // new key start percussion even while others are held. The delay of 100 is 50 clock
            // ticks.
            pressKey(1, key, 100);
        }
        pressKey(0, key, 0);
    }
    contactOrder = (contactOrder + 1) % 17;
    pressVariant = (pressVariant + 1) % kB3ClickRows;
}

void StageB3Engine::keyUp(int key) noexcept
{
    if (key < 0 || key > 127)
        return;
    // All manuals are tried, as releaseKey ignores keys that are not down; the mode need not be
    // known.
    for (int m = 0; m < 4; ++m)
        releaseKey(m, key);
}

void StageB3Engine::allKeysUp() noexcept
{
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 128; ++k)
            releaseKey(m, k);
}

bool StageB3Engine::holdsKey() const noexcept
{
    for (const auto& m : manuals)
        if (m.count > 0)
            return true;
    return false;
}

float StageB3Engine::engineSample(const std::array<float, kWheels>& wheel) noexcept
{
    float out;
    if (bass)
    {
        // The loop bounds here and in the organ branch match the wheel windows in b3Wheel and must
        // change with them.
        float a = 0.0f, b = 0.0f;
        for (int w = 0; w <= 55; ++w)
            a += bassAGain[(size_t) w] * wheel[(size_t) w];
        for (int w = 12; w <= 79; ++w)
            b += bassBGain[(size_t) w] * wheel[(size_t) w];
        lowpass += 0.35f * (a + b - lowpass);
        out = 2.0f * lowpass * 0.25f;
    }
    else
    {
        float upper = 0.0f, perc = 0.0f;
        for (int w = 24; w < kWheels; ++w)
        {
            upper += upperGain[(size_t) w] * wheel[(size_t) w];
            perc += percGain[(size_t) w] * wheel[(size_t) w];
        }
        // Contact clicks due at this clock.
        for (auto& c : clicks)
            if (c.active && c.start <= eventClock)
            {
                noise = noise * 1664525u + 1013904223u;
                const float n = (float) (std::int32_t) noise * (1.0f / 2147483648.0f);
                upper += c.amount * c.env * (n + wheel[(size_t) c.wheel]);
                c.env *= c.decay;
                if (c.env < 1e-4f)
                    c.active = false;
            }
        // Scanner line: a triangle sweep over the nine taps of the current depth.
        scanLine[(size_t) scanWrite] = upper;
        scanPhase += 689000u; // about 7 Hz at the engine rate
        const float tri = std::abs((float) (std::int32_t) scanPhase * (1.0f / 2147483648.0f)) * 8.0f;
        // Phase -1..1 becomes 0..8, and the limit of 7 keeps ti + 1 inside the nine taps. At 2.5
        // on depth 3, halfway between taps 8 and 14 is 11, so the delay is 1 + 0.28 x 11 = 4.08
        // samples.
        const int ti = std::min((int) tri, 7);
        const float tf = tri - (float) ti;
        const auto& taps = kB3ScannerTaps[scannerDepth - 1];
        const float pos =
            1.0f + kB3ScannerSamplesPerTap * ((float) taps[ti] + ((float) taps[ti + 1] - (float) taps[ti]) * tf);
        const int pi = (int) pos;
        const float pf = pos - (float) pi;
        // The mask wraps the index and relies on a line of 64 samples.
        const float s0 = scanLine[(size_t) ((scanWrite - pi) & 63)];
        const float s1 = scanLine[(size_t) ((scanWrite - pi - 1) & 63)];
        const float wet = s0 + (s1 - s0) * pf;
        scanWrite = (scanWrite + 1) & 63;
        // Both levels glide by a thousandth of the gap per sample, so switching vibrato or chorus
        // does not click.
        scanLevel += 0.001f * ((vibratoOn ? 0.9999999f : 0.0f) - scanLevel);
        dryLevel += 0.001f * ((vibratoOn ? (chorus ? 0.7f : 0.0f) : 1.0f) - dryLevel);
        // Percussion joins after the scanner, so it gets no vibrato, and upperLevel does not touch
        // it.
        const float mixed = (dryLevel * upper + scanLevel * wet) * upperLevel + perc * percEnv * percLevel;
        lowpass += 0.35f * (mixed - lowpass);
        // Pre-amplifier: a soft clipper, x - x^3 / 6.75 on +-1.5.
        const float x = std::clamp(lowpass * 0.7f * 0.5f, -1.5f, 1.5f);
        preamp = x - x * x * x / 6.75f;
        out = preamp * 0.5f;
    }
    return out;
}

void StageB3Engine::step(float (&out)[1][2]) noexcept
{
    // One clock tick is five steps, or ten samples.
    if (++stepCounter >= 5)
    {
        stepCounter = 0;
        ++eventClock;
    }
    const auto& t = b3Tables();
    if (incrementsDirty)
    {
        for (int p = 0; p < 12; ++p)
            masterInc[(size_t) p] =
                (std::uint32_t) std::llround(t.baseInc[(size_t) p] * (double) pitchFactor / 1073741824.0);
        incrementsDirty = false;
    }
    std::array<float, kWheels> wheel {};
    for (int s = 0; s < 2; ++s)
    {
        for (int p = 0; p < 12; ++p)
            masterPhase[(size_t) p] += masterInc[(size_t) p];
        for (int w = 0; w < kWheels; ++w)
        {
            // Skipping a silent wheel loses nothing: its phase comes from the master, which keeps
            // running.
            if (upperGain[(size_t) w] == 0.0f && percGain[(size_t) w] == 0.0f && bassAGain[(size_t) w] == 0.0f
                && bassBGain[(size_t) w] == 0.0f)
            {
                wheel[(size_t) w] = 0.0f;
                continue;
            }
            // Each octave doubles the master's phase, and overflow drops whole cycles. Wheel 48 is
            // master 0 shifted by 4, 16 times its 16.35 Hz, or about 261.6 Hz.
            const std::uint32_t ph = masterPhase[(size_t) (w % 12)] << (w / 12);
            const std::uint32_t i = ph >> 25;
            const float f = (float) (ph & 0x1FFFFFFu) * (1.0f / 33554432.0f);
            wheel[(size_t) w] = t.sine[i] + (t.sine[i + 1] - t.sine[i]) * f;
        }
        out[0][s] = engineSample(wheel);
    }
    // Advances once per step, so both samples of a step share one percussion level.
    percEnv = std::max(0.0f, percEnv * percDecay + percOffset);
}
