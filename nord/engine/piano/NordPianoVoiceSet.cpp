/*
 * Turns key, pedal and parameter events into the state of a fixed pool of piano voices. A key
 * press becomes velocity indexes and gains in the shared note record, from which startStrokes
 * picks recorded strokes of the bank and startVoice fills a slot with pitch, decay, pan and gain.
 * Pedal and key-up events then hold or release those slots, and a key-up may also start a separate
 * release stroke from a copy of the old voice. Loudness estimates decide which voice gives way
 * when the load shared with linked sets exceeds the budget, and its last output goes to a fade
 * slot. Call prepare first, because it sizes the buffers and resets the pool.
 */
#include "nord/engine/piano/NordPianoVoiceSet.h"

#include "nord/engine/piano/NordPianoTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace T = NordPianoTables;

// Pedal class of a sustain level: 0 up (levels 0, 1), 1 half (2), 2 down (3, 4).
int pedalClass(int level) noexcept
{
    return level >= 3 ? 2 : level == 2 ? 1 : 0;
}

// Counts bits up to the highest one set, so 5 gives 3. Zero and negative values give 0.
int bitLength(int64_t q) noexcept
{
    int n = 0;
    while (q > 0)
    {
        ++n;
        q >>= 1;
    }
    return n;
}

// Stroke frames hold 12 fractional bits.
constexpr float kFrameScale = 1.0f / 4096.0f;
} // namespace

NordPianoVoiceSet::NordPianoVoiceSet() = default;

void NordPianoVoiceSet::prepare(double hostRate, int blockSize)
{
    // Written as a negated comparison so that a NaN rate also falls back to 48000.
    if (!(hostRate > 8000.0))
        hostRate = 48000.0;
    maxBlock = std::max(blockSize, 64);
    resampler.prepare(hostRate, T::kStreamRate);
    tailLength = 64 + (int) (0.004 * hostRate);
    // Internal samples needed for the largest host block, rounded up, with 8 spare.
    internalLength = (int) std::ceil(maxBlock * T::kInternalRate / hostRate) + 8;
    internalLeft.assign((size_t) internalLength, 0.0f);
    internalRight.assign((size_t) internalLength, 0.0f);
    mixLeft.assign((size_t) internalLength, 0.0f);
    mixRight.assign((size_t) internalLength, 0.0f);
    streamLeft.assign((size_t) (2 * internalLength + 8), 0.0f);
    streamRight.assign((size_t) (2 * internalLength + 8), 0.0f);
    // One-pole smoothing coefficient with a 20 ms time constant at the internal rate;
    // levelCoefficient uses 4 ms in the same way.
    powerCoefficient = (float) (1.0 - std::exp(-1.0 / (0.02 * T::kInternalRate)));
    tickStep = (float) (T::kTickRate / T::kInternalRate);
    levelCoefficient = (float) (1.0 - std::exp(-1.0 / (0.004 * T::kInternalRate)));
    levelInitialised = false;
    tone.prepare(T::kInternalRate);
    updateToneSelection();
    reset();
}

// Parameters, bank, linked sets and the per-key strikeWalk survive a reset; voices, fades, pedals
// and bend do not.
void NordPianoVoiceSet::reset() noexcept
{
    for (auto& v : voices)
        v = NordPianoVoice {};
    for (auto& s : fadeSlots)
        s = NordPianoFadeSlot {};
    levelSmoothed = params.level;
    fadeRoundRobin = 0;
    sustainLevel = 0;
    sostenuto = softPedal = false;
    bendSemitones = pitchTarget = pitchSmoothed = 0.0f;
    pitchInitialised = levelInitialised = false;
    tone.reset();
    clearConverter();
}

void NordPianoVoiceSet::clearConverter() noexcept
{
    resampler.clear();
    std::memset(upState, 0, sizeof upState);
    readIndex = bufferedCount = tailCounter = 0;
}

// The reset drops voices whose cursors were started on the previous bank. Tone selection follows
// the swap because it reads the kind and model of the new bank.
void NordPianoVoiceSet::setBank(std::shared_ptr<const NordPianoBank> b) noexcept
{
    bank = std::move(b);
    reset();
    updateToneSelection();
}

void NordPianoVoiceSet::setParameters(const NordPianoVoiceParameters& p) noexcept
{
    params = p;
    // Recomputed from the stored bend, so switching pitch bend on picks up a wheel that is already
    // off centre.
    pitchTarget = params.pitchBendEnabled ? bendSemitones : 0.0f;
    updateToneSelection();
}

// Keeps plain pointers without ownership, so the other sets must outlive their use here. Null
// entries are skipped, and so is this set, whose load makeRoom would otherwise count twice.
void NordPianoVoiceSet::setLinkedSets(NordPianoVoiceSet* const* sets, int count) noexcept
{
    linkedCount = 0;
    if (sets == nullptr)
        return;
    for (int i = 0; i < count && linkedCount < 3; ++i)
        if (sets[i] != nullptr && sets[i] != this)
            linkedSets[linkedCount++] = sets[i];
}

void NordPianoVoiceSet::setPitchBend(float semitones) noexcept
{
    bendSemitones = semitones;
    pitchTarget = params.pitchBendEnabled ? semitones : 0.0f;
}

bool NordPianoVoiceSet::bankUsable() const noexcept
{
    return bank != nullptr && bank->hasSamples();
}

// Reduces the low 16 bits of the model code to its hundreds digit, after dividing codes of 1000
// and above by 4. Code 2004 becomes 501 and gives family 5; no bank or a result outside 100 to 999
// gives 0.
int NordPianoVoiceSet::modelFamily() const noexcept
{
    if (bank == nullptr)
        return 0;
    int c = bank->modelCode() & 0xffff;
    if (c >= 1000)
        c /= 4;
    return c >= 100 && c <= 999 ? c / 100 : 0;
}

// Maps bank kind and parameters to one preset number: 0 to 15 on the clav path, 0 or 16 and up
// elsewhere. An electric bank of family 3 with voicing 2 gets preset 20, hence tone type 2. Must
// run again whenever the bank or the parameters change, since noteOn also reads presetIndex.
void NordPianoVoiceSet::updateToneSelection() noexcept
{
    static constexpr int kToneTypes[10] = { 1, 2, 3, 1, 2, 3, 4, 5, 0, 0 };
    static constexpr int kClavPresets[8] = { 0, 1, 4, 5, 8, 9, 12, 15 };
    const int v = params.voicing, vl = v & 3;
    const int kind = bank != nullptr ? bank->kindCode() : -1;
    const bool clavPath = kind == 4 || (kind == 0 && params.pianoType == 3);
    const bool electricPath = kind == 2 || kind == 3 || (kind == 0 && params.pianoType == 2);
    int a = 0;
    if (bank == nullptr)
        a = 0;
    else if (clavPath)
        a = kClavPresets[params.clavModel & 7];
    else if (electricPath)
    {
        const int family = modelFamily();
        if (family >= 1 && family <= 5)
            a = vl == 0 ? 0 : vl + 18;
        else
            a = v <= 0 ? 0 : std::min(v, 5) + 18;
    }
    else if (vl == 1)
        a = (kind == 5 || kind == 6 || (kind == 0 && bank->isAcousticModel())) ? 25 : 16;
    else if (vl == 2)
        a = 17;
    else if (vl == 3)
        a = 18;
    presetIndex = a;
    // Without a bank the preset stays 0 and the piano type alone decides the clav flag.
    const bool clav = bank != nullptr ? clavPath : params.pianoType == 3;
    const int type = a >= 16 && a <= 25 ? kToneTypes[a - 16] : 0;
    tone.select(type, a >= 19 && a <= 23, clav, std::clamp(params.clavEqMode, 0, 3), clav ? (a & 15) : 0);
}

int NordPianoVoiceSet::activeVoiceCount() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    // Fades count as activity, so the result stays above zero until the last one has ended.
    for (const auto& s : fadeSlots)
        n += s.active ? 1 : 0;
    return n;
}

// Sums weights, not voices, because makeRoom measures its budget in these units.
int NordPianoVoiceSet::voiceLoad() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? v.weight : 0;
    return n;
}

// Estimates the current level in whole decibels, with -96 for silence. The level byte counts
// decibels of attenuation, and anything above 105 is treated as silent. Without the pair level,
// the factor 4 cancels the 0.25 that strokeGainAt builds into the gain.
int NordPianoVoiceSet::levelEstimate(const NordPianoVoice& v, bool withPairLevel) const noexcept
{
    const int b = std::max(v.cursor.levelByte, 0);
    double x = 0.0;
    if (b <= 105)
        x = std::pow(10.0, -b / 20.0) * v.strokeGain * v.decayGain * v.releaseGain
          * (withPairLevel ? (double) v.pairLevel : 4.0);
    const double y = std::floor(32768.0 * x);
    if (y < 0.0)
        return -96;
    const int64_t q = 4 * (int64_t) std::min(y, 32767.0);
    if (q == 0)
        return -96;
    const int n = bitLength(q);
    // Normalises to six bits, so the top bit is set and the table index lies in 0 to 31. For q =
    // 4, n is 3 and m is 32, giving index 0 and an offset of 6 * (3 - 16) = -78 dB.
    const int64_t m = n >= 6 ? q >> (n - 6) : q << (6 - n);
    return T::levelDb((int) m - 32) + 6 * (n - 16);
}

// Converts a key press into the note record and then starts its strokes. The negated comparisons
// reject NaN as well as zero. Voices remember the untransposed key, which noteOff matches, while k
// is the key that sounds.
void NordPianoVoiceSet::noteOn(int key, float velocity, float gain) noexcept
{
    if (!bankUsable() || !(velocity > 0.0f) || !(gain > 1e-4f))
        return;
    const NordPianoBank& b = *bank;
    const int k = std::clamp(key + 12 * params.octaveShift, 0, 127);

    // Loudest level still sounding from an earlier strike of this key, taken before new strokes
    // can evict it. -1000 means there is none.
    int m = -1000;
    for (const auto& v : voices)
        if (v.active && !v.isReleaseStroke && v.midiKey == key)
            m = std::max(m, levelEstimate(v, true));

    const int vel = std::clamp((int) std::lround(velocity * 127.0f), 1, 127);
    const int d0 = T::velocityIndex(params.touch, vel);
    const bool voicingApplies = presetIndex >= 16 && presetIndex <= 25;
    const int boost = voicingApplies ? std::max(0, T::voicingBoost(presetIndex) - d0 / 2) : 0;

    const int family = modelFamily();
    int scale = 0, offset = 0;
    T::dynCompStep(family >= 1 && family <= 5 ? 0 : params.dynComp, scale, offset);
    // Compresses the velocity index towards an offset. With index 100, scale 32 and offset 10 the
    // result is 100 * 96 / 128 + 10 = 85.
    const int d1 = std::clamp(std::max(d0, 0) * (128 - scale) / 128 + offset, 0, 249);

    int r1 = 0, r2 = 0;
    const int kind = b.kindCode();
    if (m > -1000 && params.stringRes && family > 3 && (kind == 5 || kind == 6))
    {
        rngState = rngState * 196314165u + 907633515u;
        int s;
        if (rngState == 0)
        {
            rngState = 907633515u;
            s = 4;
        }
        else
            s = (int) (((rngState & 255u) * 11u) >> 8);
        // s lies in 0 to 10, so each repeated strike moves this key's walk by -5 to 5.
        const int t = (strikeWalk[k & 127] += s - 5);
        // Folds the unbounded walk into a triangle between 0 and 8: t = 7 gives 7, t = 10 gives 6
        // and t = 15 gives 1. Negative values fold the same way.
        const int f = (t & 8) ? 8 - (t & 7) : (t & 7);
        const int mm = std::clamp(m, -96, 0);
        const int u = softPedal ? d1 + 20 : d1;
        const int c = -5 * mm - 20 - (60 - b.keyLevel(k) - b.globalLevel()) / 2 - u;
        int base, a;
        if (c < 0)
        {
            base = std::max(c, -50);
            a = std::min(150 + 10 * (base / 5), 100);
        }
        else
        {
            base = 0;
            a = std::clamp(10 * (15 - c / 5), 0, 100);
        }
        // The first correction varies four times as much as the second. With f = 8 and a = 100, q
        // is 600, so r1 is base - 30 and r2 is base - 7.
        const int q = (f - 2) * a;
        r1 = base - q / 20;
        r2 = base - q / 80;
    }

    // The cap of 200 applies before the soft pedal adds its 20, so w can reach 220.
    const int w = std::min(d0 + boost, 200) + (softPedal ? 20 : 0);
    note.dynamicIndex = std::clamp(w + r1, 0, 249);

    // Attenuation in decibels. The soft pedal costs 4 and preset 25 costs 3, and the voicing
    // tables can only add to that because of the floor at zero.
    double e = (presetIndex == 25 ? 3.0 : 0.0) + (softPedal ? 4.0 : 0.0);
    if (voicingApplies)
        e += std::max(0.0, T::voicingVelocityRow(presetIndex, vel) * (double) T::voicingKeyScale(k) / 65536.0
                               + T::voicingKeyRow(presetIndex, k) / 256.0);
    note.voicingGain = (float) std::pow(10.0, -e / 20.0);

    // Both offsets are copied into each voice by startVoice, so that a later release stroke uses
    // the values of its own strike and not those of the newest note.
    releaseLevelOffset = (softPedal ? 20 : 0) - w + d1;
    releaseTimbreOffset = (d1 - (d0 * 109) / 128) / 2;
    note.g2 = 2 * std::clamp(d1 + r2, 0, 249);

    const int unison = std::clamp(params.unison, 0, 3);
    // Detuning in cents for each side of the unison. Setting 3 spreads low keys more: 5 cents up
    // to key 32, 4 up to key 50 and 3 above.
    const double o = unison == 0 ? 0.0 : unison == 1 ? 1.0 : unison == 2 ? 2.0 : (k <= 32 ? 5.0 : k <= 50 ? 4.0 : 3.0);

    note.pairing = params.stringRes && params.pedalEnabled;
    note.pedalDown = sustainLevel >= 3;
    note.resonantStartLevel = sustainLevel == 2 ? 0.095367431640625f : 0.0f;
    note.weight = (kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6) ? 2 : 1;
    note.midiKey = key;
    note.key = k;
    note.splitGain = gain;

    const int zone = b.findKeyZone(k);
    if (zone < 0)
        return;
    if (unison == 0)
    {
        startStrokes(zone, k, 0.0, 0.0f, true);
        return;
    }
    startStrokes(zone, k, o, -1.0f, true);
    // The second side prefers strokes of another zone so that the two sides differ. When the key
    // is at most one above the zone root, the search climbs from the root to the first key of a
    // different zone; otherwise, or if none is found, the same zone is used again.
    int second = zone;
    const int root = b.zoneRootKey(zone);
    if (k - root <= 1)
        for (int key2 = std::max(root + 1, 0); key2 <= 127; ++key2)
        {
            const int z = b.findKeyZone(key2);
            if (z >= 0 && z != zone)
            {
                second = z;
                break;
            }
        }
    // Tuning and key level are read at the root of the second zone, but the pitch still follows
    // note.key.
    startStrokes(second, b.zoneRootKey(second), -o, 1.0f, false);
}

// Each 60 units of excess halve the gain: 0 gives 0.25 and 60 gives 0.125, times the voicing gain.
// Negative excess counts as zero, so quiet strokes are not boosted.
float NordPianoVoiceSet::strokeGainAt(const NordPianoStroke& s, int p) const noexcept
{
    const NordPianoBank& b = *bank;
    const int excess = std::max(0, note.g2 + s.level - b.keyLevel(std::clamp(p, 0, 127)) - b.globalLevel() + 60);
    return note.voicingGain * 0.25f * (float) std::exp2(-excess / 60.0);
}

// Starts either a linked pair, one stroke for each pedal state, or a single stroke. The pair needs
// both strokes, and the first must match the current pedal state; otherwise the single stroke is
// used. Depends on the note record that noteOn has just filled.
void NordPianoVoiceSet::startStrokes(int zone, int p, double detune, float pan, bool primary) noexcept
{
    const NordPianoBank& b = *bank;
    const double tuning = b.keyTuning(std::clamp(p, 0, 127));
    auto request = [&](const NordPianoStroke* s, int weight) {
        return StartRequest { s, note.midiKey, note.key, zone, note.dynamicIndex, tuning - s->tuneOffset + detune,
                              strokeGainAt(*s, p), note.splitGain, pan, true, false, primary, weight };
    };
    if (note.pairing && b.zoneHasPedalDownStrokes(zone))
    {
        const NordPianoStroke* q = b.findStroke(zone, note.dynamicIndex, note.pedalDown);
        const NordPianoStroke* r = b.findStrokeForModel(zone, note.dynamicIndex, !note.pedalDown);
        if (q != nullptr && r != nullptr && (q->kind == 1) == note.pedalDown)
        {
            // Room for both strokes is made at once, so that the check inside the second
            // startVoice need not evict the first.
            makeRoom(2);
            const int first = startVoice(request(q, 1));
            if (first < 0)
                return;
            // If this stroke cannot start, the first one plays on alone with weight 2, the load a
            // full pair would have had.
            const int second = startVoice(request(r, 1));
            NordPianoVoice& a = voices[first];
            if (second >= 0 && a.active)
            {
                NordPianoVoice& c = voices[second];
                // The serial goes with the index because a slot can be reused; a different serial
                // shows that the partner has gone.
                a.partnerIndex = second;
                a.partnerSerial = c.serial;
                c.partnerIndex = first;
                c.partnerSerial = a.serial;
                a.isResonantStroke = note.pedalDown;
                c.isResonantStroke = !note.pedalDown;
                c.pairLevel = note.resonantStartLevel;
            }
            else if (second < 0)
                a.weight = 2;
            return;
        }
    }
    const NordPianoStroke* q = b.findStroke(zone, note.dynamicIndex, false);
    if (q != nullptr)
        startVoice(request(q, note.weight));
}

// Ranks voices for eviction, lowest first. Flags outweigh the level bits: started under 130
// samples ago, then louder than about -71 dB, then still held. A held voice at -75 dB is therefore
// taken before a released one at -60 dB.
uint32_t NordPianoVoiceSet::stealScore(const NordPianoVoice& v) const noexcept
{
    const uint32_t a = (uint32_t) std::clamp(levelEstimate(v, true) + 100, 0, 127);
    const uint32_t b = (uint32_t) std::clamp(levelEstimate(v, false) + 100, 0, 127);
    uint32_t s = (a << 8) | b;
    if (sampleClock - v.startClock < 130u)
        s |= 1u << 30;
    if (a > 29)
        s |= 1u << 29;
    if (a > 0)
        s |= 1u << 28;
    if (!v.released && !v.isReleaseStroke)
        s |= 1u << 27;
    return s;
}

// Evicts one voice at a time until the units fit the budget shared with the linked sets, or until
// no active voice is left. It changes voices of other sets, so those must not be processed at the
// same time.
void NordPianoVoiceSet::makeRoom(int units) noexcept
{
    for (;;)
    {
        int total = voiceLoad();
        for (int i = 0; i < linkedCount; ++i)
            total += linkedSets[i]->voiceLoad();
        if (units + total <= kBudget)
            return;
        NordPianoVoiceSet* victimSet = nullptr;
        int victim = -1;
        uint32_t best = 0;
        uint64_t bestSerial = 0;
        for (int s = -1; s < linkedCount; ++s)
        {
            NordPianoVoiceSet* set = s < 0 ? this : linkedSets[s];
            for (int i = 0; i < kVoices; ++i)
            {
                const NordPianoVoice& v = set->voices[i];
                if (!v.active)
                    continue;
                const uint32_t score = set->stealScore(v);
                // An older voice wins a tie only against a voice of its own set.
                if (victim < 0 || score < best || (score == best && set == victimSet && v.serial < bestSerial))
                {
                    victimSet = set;
                    victim = i;
                    best = score;
                    bestSerial = v.serial;
                }
            }
        }
        if (victim < 0)
            return;
        NordPianoVoice& v = victimSet->voices[victim];
        // The fade goes to the set that owned the voice, so it continues in that set's output.
        victimSet->captureFade(v.lastLeft, v.lastRight);
        v.active = false;
    }
}

// Stores the last output of a voice that is cut off, to be faded over about 3 ms instead of
// jumping to zero. Near-silent values need no slot.
void NordPianoVoiceSet::captureFade(float left, float right) noexcept
{
    if (std::abs(left) <= 1e-6f && std::abs(right) <= 1e-6f)
        return;
    const int len = (int) std::clamp(std::lround(0.003 * T::kInternalRate), 32L, 1024L);
    int index = -1;
    for (int i = 0; i < kFadeSlots; ++i)
        if (!fadeSlots[i].active)
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        index = fadeRoundRobin;
        fadeRoundRobin = (fadeRoundRobin + 1) % kFadeSlots;
    }
    NordPianoFadeSlot& s = fadeSlots[index];
    if (s.active)
    {
        // With all slots busy, the remaining part of the old fade is folded into the new one. A
        // slot halfway through adds half of its stored value, so replacing it causes no step.
        const float share = (float) (s.length - s.position) / (float) std::max(s.length, 1);
        left += share * s.left;
        right += share * s.right;
    }
    s = { true, left, right, 0, len };
}

// Returns the slot used, or -1 if the bank cannot start the stroke. Other voices may already have
// been evicted by then, and the chosen slot stays cleared.
int NordPianoVoiceSet::startVoice(const StartRequest& r) noexcept
{
    makeRoom(r.weight);
    int index = -1;
    for (int i = 0; i < kVoices; ++i)
        if (!voices[i].active)
        {
            index = i;
            break;
        }
    // The budget can have room while every slot is taken, so the lowest score in this set gives
    // way.
    if (index < 0)
    {
        uint32_t best = 0;
        for (int i = 0; i < kVoices; ++i)
        {
            const uint32_t s = stealScore(voices[i]);
            if (index < 0 || s < best)
            {
                index = i;
                best = s;
            }
        }
        captureFade(voices[index].lastLeft, voices[index].lastRight);
    }
    NordPianoVoice& v = voices[index];
    v = NordPianoVoice {};
    const NordPianoStroke& s = *r.stroke;
    if (!bank->startStroke(s, r.decay, v.cursor))
        return -1;

    v.released = v.isReleaseStroke = r.startsReleased;
    v.primaryStroke = r.primary;
    v.dynamicIndex = r.dynamicIndex;
    v.midiKey = r.midiKey;
    v.zone = r.zone;
    v.active = true;
    v.key = std::clamp(r.key, 0, 127);
    // Raised to the stroke's threshold because startReleaseStroke compares the thresholds of
    // release strokes with this value.
    v.strokeDynamicIndex = std::max(r.dynamicIndex, s.threshold);
    v.releaseLevelOffset = releaseLevelOffset;
    v.releaseTimbreOffset = releaseTimbreOffset;
    v.weight = r.weight;
    v.serial = ++noteCounter;
    v.startClock = sampleClock;

    // The stroke data runs 373 cents below the internal rate; the step keeps
    // a 24-bit mantissa.
    const long c = std::lround(100.0 * (v.key - s.rootKey) + r.cents);
    // Distance in cents below the internal rate. One semitone above the root gives 373 - 100 = 273
    // and a step of about 0.854; twelve semitones give -827, split into one octave up and a
    // remainder of 373, for a step of about 1.612.
    const long x = 373 - c;
    long octaves = 0, remainder = x;
    if (x > 1200)
    {
        octaves = (x - 1) / 1200;
        remainder = x - 1200 * octaves;
    }
    else if (x < 0)
    {
        octaves = -((-x + 1199) / 1200);
        remainder = x - 1200 * octaves;
    }
    int64_t mantissa = std::llround(16777216.0 * std::exp2(-remainder / 1200.0));
    if (octaves < 0)
        v.step = (double) mantissa * std::exp2((double) (-octaves - 24));
    else
    {
        mantissa >>= std::min(octaves, 24L);
        // A remainder of zero rounds to exactly 2^24, which would need a 25th bit; the limit keeps
        // the step just below 1.
        mantissa = std::min<int64_t>(mantissa, 16777215);
        v.step = (double) mantissa / 16777216.0;
    }
    v.phase = 0.0;

    int left = 0, right = 0;
    // The first frame is decoded now, into the last history entry, and also advances the cursor
    // that the decay test below reads. A failed decode starts from silence.
    if (!bank->decodeNextFrame(v.cursor, left, right))
        left = right = 0;
    v.historyLeft[5] = left;
    v.historyRight[5] = right;
    v.sustainPoint = s.loopStart;
    v.decayGain = 1.0;
    if (r.decay && s.loopLength > 0 && s.decay > 0.0 && s.decay < 1.0)
    {
        v.decayEnabled = true;
        // The stroke's decay is given per tick; this root spreads it over the internal samples of
        // one tick.
        v.decayFactor = std::pow(s.decay, T::kTickRate / T::kInternalRate);
    }
    // Entry 2 belongs to the root key, entry 0 to two keys above it and entry 14 to twelve below.
    // The second unison side takes entry 2 whatever its key.
    const int j = (!v.isReleaseStroke && !v.primaryStroke) ? 2 : std::clamp(s.rootKey - v.key + 2, 0, 14);
    const uint32_t tj = s.preDecay[j];
    // Fixed point with 23 fractional bits, so 4194304 means 0.5. Zero or anything above 1.0 means
    // no extra decay.
    const double pre = (tj > 0 && tj <= (1u << 23)) ? tj / 8388608.0 : 1.0;
    v.preDecayFactor = std::pow(pre, T::kTickRate / T::kInternalRate);
    v.inDecay = v.decayEnabled && (v.cursor.inLoop || v.cursor.position >= v.sustainPoint);

    v.splitGain = r.splitGain;
    v.strokeGain = r.strokeGain;
    if (r.pan < 0.0f)
    {
        // The weights of the two unison sides add up to 1 in each channel, whereas a single
        // centred stroke uses 0.875.
        v.panLeft = 0.703125f;
        v.panRight = 0.296875f;
    }
    else if (r.pan > 0.0f)
    {
        v.panLeft = 0.296875f;
        v.panRight = 0.703125f;
    }
    else
        v.panLeft = v.panRight = 0.875f;
    v.releaseGain = 1.0f;
    v.releaseIndex = s.releaseIndex;
    v.releaseIndexSoft = s.releaseIndexSoft;
    const float l = left * kFrameScale, rr = right * kFrameScale;
    // Seeds the mean power from the first frame, so a key released at once still gives
    // startReleaseStroke a level to work from.
    v.power = (l * l + rr * rr) / 2.0f * v.strokeGain * v.strokeGain;
    return index;
}

// Levels 2 and above hold the voice, and lower ones release it. The caller must have set keyUp,
// which is what lets a later pedal change find the voice again.
void NordPianoVoiceSet::holdOrRelease(NordPianoVoice& v) noexcept
{
    v.pedalAtRelease = (uint8_t) sustainLevel;
    if (sustainLevel >= 2)
    {
        v.heldBySustain = true;
        v.released = false;
        return;
    }
    v.heldBySustain = false;
    releaseVoice(v, sustainLevel);
}

// Releases all voices of the key but starts at most one release stroke, based on the loudest.
// Voices held by sostenuto only record that the key is up.
void NordPianoVoiceSet::noteOff(int key) noexcept
{
    NordPianoVoice candidate;
    bool haveCandidate = false;
    int candidateLevel = 0;
    for (auto& v : voices)
    {
        if (!v.active || v.released || v.isReleaseStroke || v.midiKey != key)
            continue;
        v.keyUp = true;
        if (v.heldBySostenuto)
            continue;
        if (bank != nullptr && sustainLevel < 2)
        {
            const int level = levelEstimate(v, true);
            if (!haveCandidate || level > candidateLevel)
            {
                // A copy is needed because releasing changes the voice, and starting the release
                // stroke may reuse its slot.
                candidate = v;
                candidateLevel = level;
                haveCandidate = true;
            }
        }
        holdOrRelease(v);
    }
    if (haveCandidate && bankUsable())
        startReleaseStroke(candidate);
}

// Chooses the release stroke in one of two ways: newer banks of families 5 to 9 look it up from
// the estimated level, others match its power to that of the voice. The caller must have checked
// the bank.
void NordPianoVoiceSet::startReleaseStroke(const NordPianoVoice& copy) noexcept
{
    const NordPianoBank& b = *bank;
    const int key = copy.key;
    const int family = modelFamily();
    const double tuning = b.keyTuning(std::clamp(key, 0, 127));
    if (family >= 5 && family <= 9 && b.formatWord() >= 1124)
    {
        // Five units per decibel below full level, so -40 dB gives 200.
        const int e = -5 * std::clamp(levelEstimate(copy, true), -96, -1);
        const int dk = -((60 - b.keyLevel(std::clamp(key, 0, 127)) - b.globalLevel()) / 2);
        const NordPianoStroke* p = nullptr;
        int f = 0, g = 0;
        if (b.kindCode() == 7)
        {
            g = e < 215 ? e : 240;
            f = std::clamp(dk + g, 0, 249);
            p = b.findPedalStroke(copy.zone, f);
            if (p == nullptr)
                return;
        }
        else
        {
            f = copy.strokeDynamicIndex;
            if (family == 5)
                f = std::clamp(f + dk, 0, 249);
            const NordPianoStroke* q = b.findPedalStroke(copy.zone, f);
            if (q == nullptr)
                return;
            const int t = std::clamp(dk - copy.releaseLevelOffset + e, 0, 249) - q->levelIndex;
            // Only a positive difference moves the index, so a quieter voice can select a later
            // stroke but a loud one never an earlier stroke.
            if (t >= 0)
                f = std::min(f + t, 249);
            g = std::max(0, e - copy.releaseTimbreOffset);
            p = b.findPedalStroke(copy.zone, f);
            // Climbs in steps of 5 until the stroke's threshold reaches the index the note was
            // struck with, and keeps the last stroke found when 249 would be passed.
            while (p != nullptr && p->threshold < copy.strokeDynamicIndex)
            {
                if (f + 5 > 249)
                    break;
                f += 5;
                p = b.findPedalStroke(copy.zone, f);
            }
            if (p == nullptr)
                return;
        }
        const int h = params.softRelease ? b.softReleaseLevel(std::min(std::clamp(key, 0, 127), 121))
                                         : b.releaseNoiseLevel(std::clamp(key, 0, 127));
        const float gain = 0.25f * (float) std::exp2(-std::max(0, p->level + 2 * (g - h)) / 60.0);
        startVoice({ p, copy.midiKey, key, copy.zone, f, tuning, gain, copy.splitGain, 0.0f, false, true, false, 1 });
        return;
    }
    const NordPianoStroke* p = b.findPedalStroke(copy.zone, copy.dynamicIndex);
    if (p == nullptr)
        return;
    const double ratio = std::max((double) copy.power, 0.0);
    if (ratio < 1e-9)
        return;
    // Power is squared amplitude, hence the root: 0.01 against 0.04 gives a gain of 0.5. The floor
    // avoids division by zero, and the result is limited to 1.25.
    const double root = std::sqrt(ratio / std::max((double) p->power, 1e-10));
    if (std::isnan(root))
        return;
    const float gain = (float) std::min(1.25, root);
    if (gain < 0.002f)
        return;
    const int index = startVoice({ p, copy.midiKey, key, copy.zone, copy.dynamicIndex, tuning, gain, copy.splitGain,
                                   0.0f, false, true, false, 1 });
    if (index >= 0)
    {
        NordPianoVoice& v = voices[index];
        // Set after startVoice, which clears the slot. Applied 7595 times, the factor brings the
        // level down to about 1/e.
        v.releaseFactor = (float) std::exp(-1.0 / 7595.41015625);
        v.releaseFactorScale = 1.0f;
        v.releaseFactorOffset = 0.0f;
        v.releaseSlope = 0.0f;
    }
}

void NordPianoVoiceSet::startPedalNoise() noexcept
{
    const NordPianoBank& b = *bank;
    const NordPianoStroke* p = b.findNearestKind3Stroke(60);
    if (p == nullptr)
        return;
    const int root = std::clamp(p->rootKey, 0, 127);
    const float gain = 0.25f * (float) std::exp2(-std::max(0, p->level - b.keyLevel(root) - b.globalLevel() + 60) / 60.0);
    // Key -1 keeps the noise from matching a played key in noteOff, and using the root as key
    // leaves its pitch unshifted.
    startVoice({ p, -1, root, 0, 60, 0.0, gain, 1.0f, 0.0f, false, true, false, 1 });
}

// A disabled pedal or a negative level counts as 0. The new level is stored before the loop
// because holdOrRelease reads it. Voices already dying away after key-up are caught again when the
// pedal goes down.
void NordPianoVoiceSet::setSustain(int level) noexcept
{
    const int next = params.pedalEnabled && level >= 0 ? std::min(level, 4) : 0;
    if (next == sustainLevel)
        return;
    const int old = sustainLevel;
    sustainLevel = next;
    if (pedalClass(next) != pedalClass(old))
        crossFadePairs(pedalClass(next), pedalClass(old));
    for (auto& v : voices)
        if (v.active && v.keyUp && !v.isReleaseStroke && !v.heldBySostenuto)
            holdOrRelease(v);
    // Noise sounds only when the pedal crosses into the holding range: 1 to 3 triggers it, 2 to 3
    // does not.
    if (old < 2 && next >= 2 && params.pedalNoise && bankUsable())
        startPedalNoise();
}

// Acts only on a change of state. Pressing it catches voices that are sounding and not already
// held by sustain; later notes are left alone.
void NordPianoVoiceSet::setSostenuto(bool on) noexcept
{
    if (on && !sostenuto)
    {
        for (auto& v : voices)
            if (v.active && !v.released && !v.isReleaseStroke && !v.heldBySustain)
                v.heldBySostenuto = true;
    }
    else if (!on && sostenuto)
    {
        for (auto& v : voices)
            if (v.active && v.heldBySostenuto)
            {
                v.heldBySostenuto = false;
                // If the key is up, the sustain pedal now decides whether the voice is held or
                // released. A key still down keeps its voice playing.
                if (v.keyUp)
                    holdOrRelease(v);
            }
    }
    sostenuto = on;
}

// Sets the pedals directly instead of through setSustain, so no pair cross-fade or pedal noise
// starts, and no release strokes are added. Voices already released keep their course.
void NordPianoVoiceSet::releaseAll() noexcept
{
    sustainLevel = 0;
    sostenuto = false;
    for (auto& v : voices)
    {
        if (!v.active)
            continue;
        v.heldBySustain = v.heldBySostenuto = false;
        if (!v.released)
            releaseVoice(v, 0);
    }
}
