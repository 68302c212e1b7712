/*
 * Turns the held keys into a stepped run of notes or level gates and ties the step clock to the
 * host tempo. stepIncrement gives the phase advance per sample and syncToHost pulls arpPhase onto
 * the host position; both use syncDivision, so they agree on the step length. arpStep performs one
 * step: it finds the step index, reads the pattern codes, lists the playable notes, asks
 * nextArpIndex for a place in that list and starts notes before releasing those of the previous
 * step. Position, direction, tie and random state stay in the voice set between steps.
 */
#include "nord/engine/synth/NordSynthArpeggiator.h"

#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <algorithm>
#include <cmath>

namespace NordSynth
{
// Log distance compares ratios: 5 lies midway between 4 and 6 on a linear scale, but 6/5 is a
// smaller ratio than 5/4, so the result is 6. Non-finite input is treated like the 1e-9 floor and
// gives 2.
double nearestDivision(double x) noexcept
{
    static constexpr double kDivisions[17] { 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512 };
    const double v = std::log(std::max(std::isfinite(x) ? x : 1e-9, 1e-9));
    double best = kDivisions[0], bestDistance = std::abs(v - std::log(kDivisions[0]));
    for (double d : kDivisions)
    {
        const double distance = std::abs(v - std::log(d));
        if (distance < bestDistance)
        {
            best = d;
            bestDistance = distance;
        }
    }
    return best;
}

// At 2 beats per second, 8 steps per second become 8 * 32 / 2 = 128 steps per 32 beats, or four
// per beat. A host tempo of zero ends up as division 2.
double syncDivision(double stepsPerSecond, double beatsPerSample, double sampleRate) noexcept
{
    const double beatsPerSecond = beatsPerSample * sampleRate;
    return nearestDivision(beatsPerSecond > 0.0 ? stepsPerSecond * 32.0 / beatsPerSecond : 0.0);
}
} // namespace NordSynth

double NordSynthVoiceSet::syncDivision(double stepsPerSecond) const noexcept
{
    return NordSynth::syncDivision(stepsPerSecond, hostBeatsPerSample, rate);
}

double NordSynthVoiceSet::stepIncrement() const noexcept
{
    // The division counts steps per 32 beats, so the factor 1/32 turns beats per sample into steps
    // per sample.
    if (hostBeatsPerSample > 0.0 && params.arpTempoSync != 0)
        return syncDivision(params.arpRate) * hostBeatsPerSample * 0.03125;
    const float r = std::isfinite(params.arpRate) ? params.arpRate : 8.0f;
    return std::clamp(r, 0.25f, 48.0f) / rate;
}

void NordSynthVoiceSet::syncToHost(double position, double beatsPerSample) noexcept
{
    // Both values are stored before the early return because stepIncrement and arpStep read them
    // too.
    hostPosition = std::isfinite(position) ? position : 0.0;
    hostBeatsPerSample = std::isfinite(beatsPerSample) ? std::max(beatsPerSample, 0.0) : 0.0;
    if (!(hostBeatsPerSample > 0.0 && params.arpOn != 0 && params.arpTempoSync != 0 && params.arpKeySync == 0))
        return;
    const double t = syncDivision(params.arpRate) * hostPosition * 0.03125;
    double e = t - std::floor(t);
    const double diff = e - arpPhase;
    // Takes the short way round the phase circle: from 0.98 to 0.02 diff is -0.96 and delta is
    // +0.04, so the phase counts as slightly late, not almost a step early.
    const double delta = diff - std::round(diff);
    if (std::abs(delta) > 0.000001)
    {
        // The host has crossed a step boundary that arpPhase has not reached yet. Stopping at 1.0,
        // the end of the step, keeps that boundary visible instead of dropping the phase back to
        // the start of the range.
        if (delta > 0.0 && arpPhase > e)
            e = 1.0;
        arpPhase = e;
    }
}

void NordSynthVoiceSet::restartArpeggiator() noexcept
{
    hostPosition = 0.0;
    if (params.arpOn == 0 || params.arpTempoSync == 0)
        return;
    arpPhase = 0.0;
    arpStepIndex = 0;
    arpTiePending = false;
    // In the plain downward order, 64 exceeds the length of a shorter list, so nextArpIndex begins
    // at the top entry.
    arpOrderPosition = params.arpNoteOrder == 1 ? 64 : 0;
    arpDown = false;
    // With no key held there is nothing to step, so the restart is left pending.
    if (hasHeldNotes())
        arpStep();
    else
        arpRestartPending = true;
}

// The keyDown test skips voices already released, and byArpeggiator leaves directly played notes
// alone. Clearing arpSounding makes a pending tie strike new notes instead of holding silence.
void NordSynthVoiceSet::releaseArpeggiatedVoices() noexcept
{
    for (auto& v : voices)
        if (v.active && v.byArpeggiator && v.keyDown)
            releaseVoice(v);
    arpSounding = false;
}

int NordSynthVoiceSet::nextArpIndex(int a) noexcept
{
    const int order = std::clamp(params.arpNoteOrder, 0, 4);
    int& p = arpOrderPosition;
    if (a <= 1)
    {
        // Entry 0 is being played now, so if more keys arrive the upward orders continue with
        // entry 1 rather than repeat it.
        if (order == 0 || order == 2 || order == 4)
            p = 1;
        return 0;
    }
    if (order == 3)
    {
        uint32_t x = arpRandom;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Zero is a fixed point of this xorshift generator and would repeat forever, so it is
        // replaced by a nonzero seed.
        if (x == 0)
            x = 610839777u;
        arpRandom = x;
        return (int) (x % (uint32_t) a);
    }
    if (params.arpSkipPattern != 0 && a > 2)
    {
        // Even positions give e / 2 and odd ones jump two entries further, capped at the last. For
        // a = 4 the cycle has 6 positions and yields 0, 2, 1, 3, 2, 3; order 1 mirrors it to 3, 1,
        // 2, 0, 1, 0.
        const int d = 2 * a - 2;
        const int e = ((p % d) + d) % d;
        int f = e / 2;
        if (e & 1)
            f = std::min(f + 2, a - 1);
        p = (e + 1) % d;
        return order == 1 ? a - 1 - f : f;
    }
    if (order == 0 || order == 4)
    {
        const int result = ((p % a) + a) % a;
        p = (result + 1) % a;
        return result;
    }
    if (order == 1)
    {
        // Here p holds the index returned last, and 0 or a value beyond the list restarts from the
        // top: three entries give 2, 1, 0, 2.
        const int top = (p > 0 && p <= a) ? p : a;
        p = top - 1;
        return std::min(p, a - 1);
    }
    // Up/down: the end notes are not repeated.
    if (p >= a)
        p = a - 1;
    if (p < 0)
        p = 0;
    // Returns the current place and prepares the next. Four entries give 0, 1, 2, 3, 2, 1, 0, 1;
    // two entries simply alternate.
    const int e = p;
    if (arpDown)
    {
        if (e > 0)
            p = e - 1;
        else
        {
            arpDown = false;
            p = a < 3 ? a - 1 : 1;
        }
    }
    else
    {
        if (e + 1 < a)
            p = e + 1;
        else
        {
            arpDown = true;
            p = a < 3 ? 0 : a - 2;
        }
    }
    return std::clamp(e, 0, a - 1);
}

void NordSynthVoiceSet::arpStep() noexcept
{
    const int c = params.arpPatternOn != 0 ? std::clamp(params.arpSteps, 2, 16) : 16;
    int s = ((arpStepIndex % c) + c) % c;
    if (hostBeatsPerSample > 0.0 && params.arpTempoSync != 0 && params.arpKeySync == 0)
    {
        // The step comes from the host position, so a jump in the song lands on the right step.
        // The small offset keeps a boundary that rounds just below a whole number from replaying
        // the previous step, and the double modulo maps -1 to the last step.
        const double t = std::floor(syncDivision(params.arpRate) * hostPosition * 0.03125 + 0.000001);
        s = (int) (((int64_t) t % c + c) % c);
    }
    arpStepIndex = (s + 1) % c;

    const bool previousTie = arpTiePending;
    int code = 0, panCode = 0;
    uint32_t accentMask = 0;
    if (params.arpPatternOn != 0)
    {
        // Two bits per step: 2 ties into the next step and 3 is a rest.
        code = (int) ((params.arpStepMask >> (2 * s)) & 3u);
        arpTiePending = code == 2;
        panCode = (int) ((params.arpPanMask >> (2 * s)) & 3u);
        accentMask = params.arpAccentMask;
        // Drops accents beyond the pattern length, which would otherwise make the accentMask == 0
        // test below fail and lower the level of the audible steps.
        if (c < 16)
            accentMask &= (uint32_t) ((1ull << (2 * c)) - 1);
        arpGate = code != 0 ? 2.0 : 0.5;
    }
    else
    {
        arpTiePending = false;
        arpGate = 0.5;
    }
    const float panOffset = panCode == 1 ? -1.0f : panCode == 2 ? 1.0f : 0.0f;
    const bool accented = ((accentMask >> (2 * s)) & 3u) != 0;
    const float accent = accented ? 0.44094488f : 0.0f;

    // This mode shapes levels and starts no notes. Without accents the level is 1; with them,
    // accented steps are raised and the others lowered.
    if (params.arpMode == 2)
    {
        float level = accentMask == 0 ? 1.0f : accented ? 1.4125399f : 0.707946f;
        if (code == 3)
            level = 0.0f;
        gateTarget[0] = panCode == 2 ? 0.0f : level;
        gateTarget[1] = panCode == 1 ? 0.0f : level;
        return;
    }
    if (code == 3 || !hasHeldNotes())
    {
        releaseArpeggiatedVoices();
        return;
    }
    // The previous step was tied, so its voices keep sounding without a new strike.
    if (previousTie && arpSounding)
        return;

    // Marks the old voices before new ones start; releasing by byArpeggiator alone at the end
    // would also cut the notes just begun.
    for (auto& v : voices)
        v.arpReleaseMark = v.active && v.byArpeggiator && v.keyDown;

    // Note list: held keys sorted by note (or by age), octave copies within range.
    NordSynthHeldNote keys[kHeldKeys];
    int i = 0;
    for (const auto& h : held)
        if (h.active)
            keys[i++] = h;
    const bool byAge = params.arpNoteOrder == 4;
    for (int a = 1; a < i; ++a)
    {
        const NordSynthHeldNote x = keys[a];
        int b = a - 1;
        while (b >= 0 && (byAge ? keys[b].order > x.order : keys[b].note > x.note))
        {
            keys[b + 1] = keys[b];
            --b;
        }
        keys[b + 1] = x;
    }
    int lowest = 127;
    for (int a = 0; a < i; ++a)
        lowest = std::min(lowest, keys[a].note);
    const int range = std::clamp(params.arpRangeSemitones, 0, 48);
    int entryNote[kHeldKeys * 5];
    int entryKey[kHeldKeys * 5];
    int count = 0;
    for (int offset = 0; offset <= 48; offset += 12)
        for (int a = 0; a < i; ++a)
        {
            const int u = keys[a].note + offset;
            // The held notes themselves ignore the range; only octave copies are limited. Keys 60
            // and 64 with range 12 list 60, 64 and 72, because 76 lies 16 above the lowest.
            if (u > 127 || (offset > 0 && u - lowest > range))
                continue;
            entryNote[count] = u;
            entryKey[count++] = a;
        }

    auto play = [&](int entry) {
        const auto& key = keys[entryKey[entry]];
        startNote(entryNote[entry], std::min(accent + key.velocity, 1.0f), key.gain, true, panOffset);
    };
    if (params.arpMode == 1)
    {
        // Chord mode slides a window as wide as the number of held keys along the list. Three
        // entries from two keys give 3 - 2 + 1 = 2 windows: entries 0 and 1, then 1 and 2.
        const int j = nextArpIndex(count - i + 1);
        for (int a = 0; a < i && j + a < count; ++a)
            play(j + a);
    }
    else if (count > 0)
    {
        play(nextArpIndex(count));
    }
    arpSounding = true;
    for (auto& v : voices)
        if (v.arpReleaseMark)
        {
            v.arpReleaseMark = false;
            if (v.active)
                releaseVoice(v);
        }
}
