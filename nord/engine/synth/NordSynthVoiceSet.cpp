/*
 * Turns key, pedal and parameter events into voices that start, release or get cut, and keeps the
 * notes of linked sets under a common limit. With the arpeggiator off, noteOn and noteOff act
 * directly on the voices; with it on, they edit a list of held keys, and mode 2 does both. A
 * released voice fades through its envelopes, while a cut one stops at once and leaves its last
 * output in a declick tail. The voices, held keys and pedal state are shared by all these paths,
 * so they must change together. Call prepare before rendering, because it sizes the buffers and
 * sets the rate-dependent values.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/synth/osc/NordSynthSampleInterpolator.h"
#include "nord/engine/synth/osc/NordSynthWavetableBank.h"

#include <algorithm>
#include <cmath>

// Together with the constructor this keeps the oscillator pointer non-null, so code that calls
// through it needs no check.
void NordSynthVoiceSet::setOscillator(NordSynthOscillatorFn fn) noexcept
{
    oscillator = fn != nullptr ? fn : &NordSynth::renderSynthOscillator;
}

NordSynthVoiceSet::NordSynthVoiceSet()
{
    oscillator = &NordSynth::renderSynthOscillator;
    effectiveFilter = nordSanitiseFilterSettings(params.filter);
    for (auto& v : voices)
        v.tone.start(rate);
}

// Allocates and may build the shared tables, so it belongs outside the audio thread. It ends in
// resetState, which drops sounding notes and controller values.
void NordSynthVoiceSet::prepare(double sampleRate, int maximumBlock)
{
    // A NaN or infinite rate becomes 48000 and anything lower is raised to 8000, so the divisions
    // by rate below stay finite.
    rate = std::max(std::isfinite(sampleRate) ? sampleRate : 48000.0, 8000.0);
    // The size does not follow maximumBlock: it is 184 * 1024 = 188416 floats for any host block.
    voiceBuffers.assign((size_t) kVoices * 1024, 0.0f);
    oscContext = NordSynth::makeOscillatorContext(rate);
    below70k = rate < 70000.0;

    // Process-wide tables built once, here rather than on the audio thread.
    NordSynth::wavetableBank();
    NordSynth::interpolationKernel();
    maxBlock = std::max(maximumBlock, 1);
    // One-pole coefficient with a 4 ms time constant. At 48000 Hz, rate * 0.004 is 192 samples and
    // the result is about 0.0052 per sample.
    smoothing = (float) (1.0 - std::exp(-1.0 / (rate * 0.004)));
    effectiveFilter = nordSanitiseFilterSettings(params.filter);
    resetState();
}

// The full reset: unlike reset, it also clears the controllers, LFO and vibrato phases, host
// position and last mono pitch.
void NordSynthVoiceSet::resetState() noexcept
{
    for (auto& v : voices)
    {
        // Assigning a fresh voice wipes its rates too, so the tone must be started and both
        // envelope rates set again afterwards.
        v = NordSynthVoice {};
        v.tone.start(rate);
        v.amp.rate = v.mod.rate = rate;
    }
    pitchBend = modWheel = aftertouch = 0.0f;
    pedalDown = false;
    vibratoPhase = lfoPhase = 0.0;
    lfoSmoothed = 0.0f;
    hostPosition = hostBeatsPerSample = 0.0;
    primed = false;
    for (auto& t : tails)
        t = NordSynthDeclickTail {};
    clearHeldKeys();
    arpPhase = 0.0;
    arpStepIndex = arpOrderPosition = 0;
    arpDown = arpSounding = arpTiePending = arpRestartPending = false;
    arpGate = 0.5;
    gateGain[0] = gateGain[1] = gateTarget[0] = gateTarget[1] = 1.0f;
    lastMonoPitch = -1.0f;
}

void NordSynthVoiceSet::clearHeldKeys() noexcept
{
    for (auto& h : held)
        h = NordSynthHeldNote {};
}

// Leaves arpPhase, the step and order positions and a pending restart alone; callers that want the
// pattern to start over clear the positions themselves.
void NordSynthVoiceSet::clearArpeggiatorRun() noexcept
{
    arpDown = arpSounding = arpTiePending = false;
    arpGate = 0.5;
    gateGain[0] = gateGain[1] = gateTarget[0] = gateTarget[1] = 1.0f;
}

// Silences everything at once, without release stages or tails. Controllers, LFO phases and
// parameters survive, so playing can go on with the same settings.
void NordSynthVoiceSet::reset() noexcept
{
    for (auto& v : voices)
    {
        v.active = v.keyDown = v.sustained = false;
        v.lastLeft = v.lastRight = 0.0f;
        v.amp.value = v.mod.value = 0.0f;
        v.amp.stage = v.mod.stage = NordSynthEnvelope::idle;
        v.tone.envelope.stage = NordSynthEnvelope::idle;
        v.tone.resetFilterState();
    }
    pedalDown = false;
    for (auto& t : tails)
        t = NordSynthDeclickTail {};
    clearHeldKeys();
    arpPhase = 0.0;
    arpStepIndex = arpOrderPosition = 0;
    clearArpeggiatorRun();
}

// Dropping both flags first marks the voice as no longer held, which makes it a preferred
// candidate when a voice or note has to be given up.
void NordSynthVoiceSet::releaseVoice(NordSynthVoice& v) const noexcept
{
    v.keyDown = v.sustained = false;
    v.amp.toRelease();
    v.mod.toRelease();
    // setParameters refreshes just the amp and mod envelopes of sounding voices, so the filter
    // envelope is set up from the current settings here, before it enters release.
    setupFilterEnvelope(v);
    v.tone.envelope.toRelease();
}

// The gentle counterpart of reset: voices keep sounding through their release stages, and the
// pedal and held keys are forgotten so nothing stays held.
void NordSynthVoiceSet::releaseAll() noexcept
{
    pedalDown = false;
    clearHeldKeys();
    arpSounding = false;
    for (auto& v : voices)
        if (v.active)
            releaseVoice(v);
}

void NordSynthVoiceSet::setSampleBank(std::shared_ptr<const NordSynthSampleBank> newBank) noexcept
{
    bank = std::move(newBank);
    lastUnison = -1;
    // reset zeroes the arpeggiator's place in the note order; saving it lets the order carry on
    // across a bank change.
    const int keepOrder = arpOrderPosition;
    reset();
    arpOrderPosition = keepOrder;
}

void NordSynthVoiceSet::setParameters(const NordSynthVoiceParameters& p) noexcept
{
    // The old switch and mode must be read before params is overwritten, as the test below
    // compares old with new.
    const bool arpWasOn = params.arpOn != 0;
    const int oldMode = params.arpMode;
    params = p;
    // The filter's bright flag is folded into sampleLayerFlag and then cleared, so it must be
    // copied before the filter settings are sanitised.
    params.sampleLayerFlag = (uint8_t) (params.sampleLayerFlag | params.filter.bright);
    params.filter.bright = 0;
    params.filter.sharedFilter = 1;
    effectiveFilter = nordSanitiseFilterSettings(params.filter);
    // Leaving the arpeggiator or changing its mode while it is on releases the notes it started.
    // The held keys are forgotten only on switching off, so after a mode change they keep feeding
    // the pattern.
    if ((arpWasOn && params.arpOn == 0) || (params.arpOn != 0 && params.arpMode != oldMode))
    {
        releaseArpeggiatedVoices();
        if (params.arpOn == 0)
        {
            clearHeldKeys();
            clearArpeggiatorRun();
        }
    }
    for (auto& v : voices)
        if (v.active)
            computeEnvelopeRates(v, false);
}

// Stores plain pointers without owning them: linked sets must outlive the link or be unlinked
// first, for example with a null list. Null entries and this set itself are skipped, and at most
// three are kept. List each set once, since enforceNoteLimit adds up the notes per entry.
void NordSynthVoiceSet::setLinkedSets(NordSynthVoiceSet* const* sets, int count) noexcept
{
    linkedCount = 0;
    linked.fill(nullptr);
    if (sets == nullptr)
        return;
    for (int i = 0; i < count && linkedCount < 3; ++i)
        if (sets[i] != nullptr && sets[i] != this)
            linked[(size_t) linkedCount++] = sets[i];
}

// Sets times for the amp and mod envelopes. With resetValues true it also puts both back to idle
// at zero level, so pass false for a voice that is sounding.
void NordSynthVoiceSet::computeEnvelopeRates(NordSynthVoice& v, bool resetValues) const noexcept
{
    v.amp.rate = v.mod.rate = rate;
    float a = params.ampAttack, r = params.ampRelease;
    if (v.sample != nullptr)
    {
        // Sample voices move along the panel's time tables by the bank's key-scaled offsets.
        const auto nearest = [](float seconds, float (*table)(int)) {
            // Binary search for the first index whose time reaches the wanted one, which relies on
            // the table never falling. The step back afterwards picks the lower neighbour if it is
            // closer; a tie keeps the upper one.
            int lo = 0, hi = 127;
            while (lo < hi)
            {
                const int mid = (lo + hi) / 2;
                if (table(mid) >= seconds)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            if (lo > 0 && std::abs(table(lo - 1) - seconds) < std::abs(table(lo) - seconds))
                --lo;
            return lo;
        };
        const auto decayTable = [](int i) { return NordSynth::controlToDecayTime(i); };
        const auto& m = v.sampleMod;
        if (m.releaseOffset != 0 && std::isfinite(r))
            r = NordSynth::controlToDecayTime(std::clamp(nearest(r, decayTable) + m.releaseOffset, 0, 127));
        if (std::isfinite(a))
        {
            int index = nearest(a, &NordSynth::controlToAttackTime);
            if (m.attackFloor > 0 && index < m.attackFloor)
            {
                // Weight of the panel's attack against the floor. With floor 40, index 10 and
                // velocity step 64, w is 0.5 and the index becomes 40 - 30 * 0.5 = 25; step 0
                // gives the full floor of 40. At step 127, or without velocity control, w is just
                // under 1 and the index stays 10.
                const double w =
                    (m.attackVelocity && v.velocityStep < 127) ? v.velocityStep / 128.0 : 2147483647.0 / 2147483648.0;
                index = std::clamp((int) std::floor(m.attackFloor + (index - m.attackFloor) * w), 0, 127);
            }
            a = NordSynth::controlToAttackTime(index);
        }
    }
    // These defaults serve the infinite decay, also chosen from 44.95 s upwards: with sustain at 1
    // the level does not drop after the attack.
    float decay = 0.01f, sustain = 1.0f;
    if (!(params.ampDecayInfinite != 0 || params.ampDecay >= 44.95f))
    {
        decay = std::clamp(params.ampDecay, 0.002f, 45.0f);
        sustain = std::clamp(params.ampSustain, 0.0f, 1.0f);
    }
    // Replaces NaN and infinity before clamping, because std::clamp would let a NaN through.
    const auto finite = [](float x, float fallback) { return std::isfinite(x) ? x : fallback; };
    v.amp.compute(std::clamp(finite(a, 0.0005f), 0.0005f, 45.0f), decay, sustain,
                  std::clamp(finite(r, 0.35f), 0.003f, 45.0f));
    v.mod.compute(std::clamp(finite(params.modEnvAttack, 0.002f), 0.0005f, 45.0f),
                  std::clamp(finite(params.modEnvDecay, 0.25f), 0.002f, 45.0f), 0.0f,
                  std::clamp(finite(params.modEnvRelease, 0.25f), 0.003f, 45.0f));
    if (resetValues)
    {
        v.amp.value = v.mod.value = 0.0f;
        v.amp.stage = v.mod.stage = NordSynthEnvelope::idle;
    }
}

void NordSynthVoiceSet::setupFilterEnvelope(NordSynthVoice& v) const noexcept
{
    v.tone.setupEnvelope(nordSanitiseFilterSettings(effectiveFilter));
}

void NordSynthVoiceSet::noteOn(int note, float velocity, float gain) noexcept
{
    // Written as negated comparisons so that a NaN velocity or gain is rejected too. A velocity of
    // zero is ignored here, not taken as a note off.
    if (note < 0 || note > 127 || !(velocity > 0.0f) || !(gain > 0.00001f))
        return;
    if (params.arpOn != 0)
    {
        // Must be read before the entry is filled in, since it decides whether this is the first
        // key of a new run.
        const bool anyBefore = hasHeldNotes();
        NordSynthHeldNote* entry = nullptr;
        // The entry is looked for in three steps: the same note, so a repeated key never takes two
        // slots, then a free slot, then the oldest key, which is replaced.
        for (auto& h : held)
            if (h.active && h.note == note)
                entry = &h;
        if (entry == nullptr)
            for (auto& h : held)
                if (!h.active)
                {
                    entry = &h;
                    break;
                }
        if (entry == nullptr)
        {
            entry = &held[0];
            for (auto& h : held)
                if (h.order < entry->order)
                    entry = &h;
        }
        entry->velocity = velocity;
        entry->gain = gain;
        entry->active = entry->keyDown = true;
        entry->sustained = false;
        entry->note = note;
        entry->order = ++heldKeyCounter;
        if (!anyBefore)
        {
            arpDown = false;
            arpOrderPosition = params.arpNoteOrder == 1 ? 64 : 0;
            // Without key sync or a pending restart the arpeggiator keeps its running phase, and
            // the new key waits for a later step.
            if (params.arpKeySync != 0 || arpRestartPending)
            {
                arpRestartPending = false;
                arpPhase = 0.0;
                arpStepIndex = 0;
                arpTiePending = false;
                arpStep();
            }
        }
        // Mode 2 falls through, so the key also sounds directly beside the arpeggiator.
        if (params.arpMode != 2)
            return;
    }
    startNote(note, velocity, gain, false, 0.0f);
}

void NordSynthVoiceSet::noteOff(int note) noexcept
{
    // The pedal counts only while sustain is enabled, so a key released after it was disabled ends
    // even if pedalDown is still set.
    const bool pedal = pedalDown && params.sustainEnabled != 0;
    if (params.arpOn != 0)
    {
        for (auto& h : held)
            if (h.active && h.note == note && h.keyDown)
            {
                h.keyDown = false;
                if (pedal)
                    h.sustained = true;
                else
                    h.active = false;
            }
        if (params.arpMode != 2)
        {
            // Lifting one of several keys just removes it from the pattern; the sounding
            // arpeggiator notes are released when the last key, pedal-held ones included, is gone.
            if (!hasHeldNotes())
                releaseArpeggiatedVoices();
            return;
        }
    }
    for (auto& v : voices)
        if (v.active && v.note == note && v.keyDown)
        {
            if (pedal)
            {
                v.keyDown = false;
                v.sustained = true;
            }
            else
            {
                releaseVoice(v);
            }
        }
}

// Repeated pedal messages do nothing. With sustain disabled, a down message counts as up and so
// releases what the pedal was holding.
void NordSynthVoiceSet::setSustain(bool down) noexcept
{
    down = down && params.sustainEnabled != 0;
    if (down == pedalDown)
        return;
    pedalDown = down;
    if (down)
        return;
    if (params.arpOn != 0)
    {
        for (auto& h : held)
            if (h.active && h.sustained && !h.keyDown)
                h.active = false;
        if (params.arpMode != 2 && !hasHeldNotes())
            releaseArpeggiatedVoices();
    }
    // Keys still pressed are skipped: a voice must be sustained and have its key up to be released
    // here.
    for (auto& v : voices)
        if (v.active && v.sustained && !v.keyDown)
            releaseVoice(v);
}

// Counts notes, not voices: active voices with identifiers 7, 7 and 9 give 2.
int NordSynthVoiceSet::soundingNoteCount() const noexcept
{
    // Distinct identifiers among active voices; a note's voices are few, so a
    // short list of the identifiers seen is enough.
    std::array<uint64_t, kVoices> seen {};
    int count = 0;
    for (const auto& v : voices)
    {
        if (!v.active)
            continue;
        bool found = false;
        for (int i = 0; i < count && !found; ++i)
            found = seen[(size_t) i] == v.noteId;
        if (!found)
            seen[(size_t) count++] = v.noteId;
    }
    return count;
}

int NordSynthVoiceSet::heldNoteCount() const noexcept
{
    int n = 0;
    for (const auto& h : held)
        n += h.active ? 1 : 0;
    return n;
}

int NordSynthVoiceSet::activeVoiceCount() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    for (const auto& t : tails)
        n += t.active ? 1 : 0;
    // Reports 1 while the arpeggiator has held keys but nothing sounds, so a caller testing for
    // zero does not take the gap between steps for silence.
    if (n == 0 && params.arpOn != 0)
        return hasHeldNotes() ? 1 : 0;
    return n;
}

// Always returns a valid index: a free voice first, then the earliest started one that is neither
// pressed nor sustained, then the earliest started of all. It may therefore be a voice that still
// sounds.
int NordSynthVoiceSet::chooseVoice() const noexcept
{
    for (int i = 0; i < kVoices; ++i)
        if (!voices[(size_t) i].active)
            return i;
    int best = -1;
    for (int i = 0; i < kVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        if (!v.keyDown && !v.sustained && (best < 0 || v.startOrder < voices[(size_t) best].startOrder))
            best = i;
    }
    if (best >= 0)
        return best;
    best = 0;
    for (int i = 1; i < kVoices; ++i)
        if (voices[(size_t) i].startOrder < voices[(size_t) best].startOrder)
            best = i;
    return best;
}

// Picks a voice of the note to drop: released notes go before held ones, and within the same state
// the lowest identifier goes first. Returns false with index -1 when no voice is active.
bool NordSynthVoiceSet::pickNoteToGiveUp(int& voiceIndex) const noexcept
{
    voiceIndex = -1;
    for (int i = 0; i < kVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        if (!v.active)
            continue;
        if (voiceIndex < 0)
        {
            voiceIndex = i;
            continue;
        }
        const auto& b = voices[(size_t) voiceIndex];
        const bool vHeld = v.keyDown || v.sustained, bHeld = b.keyDown || b.sustained;
        if ((!vHeld && bHeld) || (vHeld == bHeld && v.noteId < b.noteId))
            voiceIndex = i;
    }
    return voiceIndex >= 0;
}

// Stops every voice of the note, so a unison group goes as a whole. Each voice leaves its own
// tail, which must be taken from its last output.
void NordSynthVoiceSet::stopNote(uint64_t noteId) noexcept
{
    for (auto& v : voices)
        if (v.active && v.noteId == noteId)
        {
            startTail(v.lastLeft, v.lastRight);
            v.active = false;
        }
}

// Makes room for one more note: it stops notes until the total is below 46. With 30 notes here and
// 16 in a linked set, one is stopped and 45 remain. It can change the voices of linked sets, so
// they must not be used from another thread meanwhile.
void NordSynthVoiceSet::enforceNoteLimit() noexcept
{
    for (;;)
    {
        int total = soundingNoteCount();
        for (int i = 0; i < linkedCount; ++i)
            total += linked[(size_t) i]->soundingNoteCount();
        if (total < kNoteLimit)
            return;
        NordSynthVoiceSet* owner = nullptr;
        int index = -1;
        if (pickNoteToGiveUp(index))
            owner = this;
        for (int i = 0; i < linkedCount; ++i)
        {
            int other = -1;
            if (!linked[(size_t) i]->pickNoteToGiveUp(other))
                continue;
            if (owner == nullptr)
            {
                owner = linked[(size_t) i];
                index = other;
                continue;
            }
            // Same ranking as in pickNoteToGiveUp, applied between sets; identifiers can be
            // compared because one process-wide counter issues them.
            const auto& b = owner->voices[(size_t) index];
            const auto& v = linked[(size_t) i]->voices[(size_t) other];
            const bool vHeld = v.keyDown || v.sustained, bHeld = b.keyDown || b.sustained;
            if ((!vHeld && bHeld) || (vHeld == bHeld && v.noteId < b.noteId))
            {
                owner = linked[(size_t) i];
                index = other;
            }
        }
        if (owner == nullptr)
            return;
        owner->stopNote(owner->voices[(size_t) index].noteId);
    }
}

void NordSynthVoiceSet::startTail(float left, float right) noexcept
{
    if (std::abs(left) <= 0.000001f && std::abs(right) <= 0.000001f)
        return;
    // A tail lasts 3 ms, 144 frames at 48000 Hz; at 8000 Hz the 24 frames are raised to 32.
    const int n = std::clamp((int) std::lround(rate * 0.003), 32, 1024);
    NordSynthDeclickTail* t = nullptr;
    for (auto& candidate : tails)
        if (!candidate.active)
        {
            t = &candidate;
            break;
        }
    if (t == nullptr)
    {
        t = &tails[(size_t) tailRoundRobin];
        tailRoundRobin = (tailRoundRobin + 1) % kTails;
    }
    // True only for a slot taken over while still running. Its remaining part is added to the new
    // tail so it does not vanish abruptly: at position 108 of 144, a quarter is left, and an old
    // left value of 0.4 adds 0.1.
    if (t->active && t->position < t->length)
    {
        const float rest = (float) (t->length - t->position) / (float) t->length;
        left += rest * t->left;
        right += rest * t->right;
    }
    t->left = left;
    t->right = right;
    t->active = true;
    t->position = 0;
    t->length = n;
}
