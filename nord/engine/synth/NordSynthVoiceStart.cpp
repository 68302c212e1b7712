/*
 * Turns one key press into sounding voices. startNote reduces key and velocity to integers and, in
 * voice modes 1 and 2, first offers the note to startMonoLegato, which may retune voices that
 * already sound or turn the note down. Otherwise it fills small per-voice tables, from the sample
 * layers or from the unison setting, and starts one voice per table entry. Voices of one note
 * share a noteId and take consecutive startOrder values; that order later tells startMonoLegato
 * which voices are newest, and it also seeds each voice's random phases.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/synth/NordSynthLayerChooser.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

namespace
{
// One counter for every set in the process, so linked sets never share an identifier.
std::atomic<uint64_t> synthNoteIdCounter { 0 };

// Unsigned arithmetic wraps modulo 2^32. The low bits of such a sequence repeat quickly, so the
// phases below mostly use the upper bits.
uint32_t synthNextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Unlike a cast to integer, floor keeps negative input in range: -0.25 becomes 0.75.
double synthFrac(double x)
{
    return x - std::floor(x);
}
} // namespace

bool NordSynthVoiceSet::playsOneVoice() const noexcept
{
    // The Multi stacks and the Super waves make their own unison.
    if (params.oscillatorKind != 1)
        return false;
    return params.oscillatorGroup == 5
           || (params.oscillatorGroup == 6
               && (params.oscillatorWave <= 1
                   || NordSynth::lookupFirmwareWave(1, 6, params.oscillatorWave) != nullptr));
}

// The step grows with the distance, so wide jumps are not proportionally slower. At glide 1/127, t
// is 968.4 and an octave moves at (0.47 + 0.36) * 968.4, about 804 semitones per second; at full
// glide it is about 10.5. Dividing by rate makes this a step per sample.
float NordSynthVoiceSet::glideRateFor(float target, float start) const noexcept
{
    const int idx = (int) std::nearbyint(params.glide * 127.0f);
    if (idx <= 0)
        return 1.0e9f;
    const double t = 968.4325 * std::pow(0.96613846, std::min(idx, 127) - 1);
    return (float) ((0.47 + 0.03 * std::abs(target - start)) * t / rate);
}

// Returns true when no fresh voice is needed, either because note priority turned the note down or
// because voices were reused. On false the active voices have already been released, and startNote
// goes on to allocate.
bool NordSynthVoiceSet::startMonoLegato(int note, int k, int v, float gain, float gv, bool byArp) noexcept
{
    const bool sampleMode = params.oscillatorKind == 0 && bank && bank->isLoaded() && bank->sampleCount() > 0;
    // Priority 1 favours the lowest held key and priority 2 the highest. With 48 held under
    // priority 1, a new 60 returns here before anything is changed. The comparison uses keys as
    // played, before transposition.
    if (params.notePriority == 1 || params.notePriority == 2)
        for (const auto& voice : voices)
            if (voice.active && (voice.keyDown || voice.sustained)
                && (params.notePriority == 1 ? voice.note < note : voice.note > note))
                return true;
    uint64_t newest = 0;
    bool legato = false;
    for (const auto& voice : voices)
        if (voice.active)
        {
            newest = std::max(newest, voice.startOrder);
            legato = legato || (params.voiceMode == 2 && voice.keyDown);
        }
    // A sampled voice is tied to the zone of its key, so outside legato it is never restarted in
    // place. Reuse then stays false and startNote picks the zone for the new key.
    const bool retrigger = !legato && !sampleMode;
    int h = params.unisonMode <= 0 ? 1 : params.unisonMode == 1 ? 2 : 4;
    if (playsOneVoice())
        h = 1;
    bool reused = false;
    std::array<bool, kVoices> reuse {};
    for (int i = 0; i < kVoices; ++i)
    {
        auto& voice = voices[(size_t) i];
        if (!voice.active)
            continue;
        // Without legato, the newest h voices are the last note's unison: with newest = 10 and h =
        // 4, orders 7 to 10 qualify. In legato, the voices whose key is still down qualify
        // instead.
        reuse[(size_t) i] = legato ? voice.keyDown : (retrigger && voice.startOrder + (uint64_t) h > newest);
        if (!reuse[(size_t) i])
            continue;
        reused = true;
        voice.note = note;
        voice.velocityStep = v;
        // Read before currentPitch may jump to the new key, because the glide rate depends on the
        // distance from the old pitch.
        const float start = voice.currentPitch;
        voice.targetPitch = (float) k;
        // In mode 2 the pitch glides only between overlapping notes; a detached note starts on its
        // own key.
        if (params.glide <= 0.001f || (params.voiceMode == 2 && !legato))
            voice.currentPitch = (float) k;
        voice.glideRate = glideRateFor((float) k, start);
        voice.zoneGain = gain;
        voice.arpReleaseMark = false;
        if (retrigger)
        {
            voice.keyDown = true;
            voice.sustained = false;
            voice.byArpeggiator = byArp;
            // Only the target changes on a sounding voice, while a fresh voice in startNote gets
            // gain and target together.
            voice.velocityGainTarget = gv * voice.unisonGain;
            computeEnvelopeRates(voice, false);
            voice.amp.stage = voice.mod.stage = NordSynthEnvelope::attack;
            setupFilterEnvelope(voice);
            voice.tone.envelope.stage = NordSynthEnvelope::attack;
        }
    }
    for (int i = 0; i < kVoices; ++i)
    {
        auto& voice = voices[(size_t) i];
        // Runs even when nothing was reused, so the previous note is released before startNote
        // allocates its voices.
        if (voice.active && !(reuse[(size_t) i] && voice.note == note && voice.keyDown))
            releaseVoice(voice);
    }
    // Left alone when nothing was reused, since startNote still needs the previous key as its
    // glide start.
    if (reused)
        lastMonoPitch = (float) k;
    return reused;
}

void NordSynthVoiceSet::startNote(int note, float velocity, float gain, bool byArp, float panOffset) noexcept
{
    // The lower bound of 1 means that a velocity of 0 still starts a note.
    const int v = std::clamp((int) std::lround(velocity * 127.0f), 1, 127);
    // k is the sounding key and note the key as played: 60 with transpose 3 and octave shift -1
    // gives k = 51. Zones, pitch and the per-key memories use k, while voice.note keeps 60.
    const int k = std::clamp(
        note + std::clamp(params.transposeSemitones, -24, 24) + 12 * std::clamp(params.octaveShift, -6, 6), 0, 127);
    const bool sampleMode = params.oscillatorKind == 0 && bank && bank->isLoaded() && bank->sampleCount() > 0;
    const float gv = NordSynth::velocityToGain(std::clamp(params.ampVelocityMode, 0, 3), v);

    if (params.voiceMode == 1 || params.voiceMode == 2)
        if (startMonoLegato(note, k, v, gain, gv, byArp))
            return;

    // 1. Unison.
    const bool singleOnly = playsOneVoice();
    int d = 0, n = 1;
    if (!singleOnly && params.unisonMode >= 0)
    {
        d = std::min(params.unisonMode, 3);
        n = d == 0 ? 1 : d == 1 ? 2 : 4;
    }
    // 2. Per-voice tables.
    int zoneNote[4] { k, k, k, k };
    float detune[4] {}, layerA[4] { 1, 1, 1, 1 }, layerB[4] { 1, 1, 1, 1 }, uGain[4] { 1, 1, 1, 1 }, uPan[4] {};
    const NordSynthSampleZone* zones[4] {};
    const NordSynthSample* samples[4] {};
    if (sampleMode)
    {
        // 3. Layers.
        if (d != lastUnison)
        {
            layerMemory.fill(0);
            lastUnison = d;
        }
        // Strike times are stored plus one so that 0 can mean "never struck", even for a strike at
        // clock 0. The + 1 here cancels that offset.
        const double since = lastStrike[(size_t) k] == 0 ? 1.0e9 : (double) (clock - lastStrike[(size_t) k] + 1) / rate;
        lastStrike[(size_t) k] = clock + 1;
        const double s = since * 4340.234375;
        // In seconds the limits are about 1.22, 1.44 and 1.63. A key struck again after 1.3 s
        // gives s = 5642 and so repetition 2; a first strike gives 0.
        const int repetition = s <= 5279 ? 3 : s <= 6239 ? 2 : s <= 7079 ? 1 : 0;
        const auto& table = bank->layerTable();
        const NordSynthLayerChoice choice =
            NordSynth::chooseSampleLayers(table, k, d, repetition, layerMemory[(size_t) k]);
        // In sample mode the layer choice replaces the unison count worked out above.
        n = std::clamp(choice.count, 1, 3);
        for (int j = 0; j < n; ++j)
        {
            detune[j] = choice.detune[j];
            layerA[j] = choice.firstGain[j];
            layerB[j] = choice.secondGain[j];
            if (choice.layer[j] != 0)
                zoneNote[j] = NordSynth::alternativeNote(table, k, choice.layer[j]);
        }
        // 5. Zones.
        const NordSynthSampleZone* z = bank->findZone(k, v);
        const NordSynthSample* zs = z != nullptr ? bank->zoneSample(*z) : nullptr;
        // Without a playable main zone the note ends here, before a noteId or voice is taken. The
        // strike time has already been recorded.
        if (zs == nullptr || zs->frames < 1)
            return;
        for (int j = 0; j < n; ++j)
        {
            zones[j] = z;
            samples[j] = zs;
            if (zoneNote[j] != k)
            {
                const NordSynthSampleZone* other = bank->findZone(zoneNote[j], v);
                const NordSynthSample* os = other != nullptr ? bank->zoneSample(*other) : nullptr;
                if (os != nullptr && os->frames >= 1)
                {
                    zones[j] = other;
                    samples[j] = os;
                }
                else
                {
                    // An alternative key without a playable sample falls back to the main zone,
                    // and its key must follow so that sampleLevel below gets the matching pair.
                    zoneNote[j] = k;
                }
            }
            const float level = bank->sampleLevel(*samples[j], zoneNote[j]);
            layerA[j] *= level;
            layerB[j] *= level;
        }
    }
    else if (d >= 1)
    {
        // 4. Synth unison: detunes and pans by setting.
        static constexpr float kDetune[4][4] {
            { 0, 0, 0, 0 }, { 2, -2, 0, 0 }, { 4, -4, -1.32f, 1.33f }, { 6, -6, -2, 2 }
        };
        static constexpr float kPan[4] { -0.5f, 0.5f, -0.5f, 0.5f };
        for (int j = 0; j < n; ++j)
        {
            // Keeps the summed power steady: two voices get 0.707 each, four get 0.5.
            uGain[j] = 1.0f / std::sqrt((float) n);
            detune[j] = kDetune[d][j];
            uPan[j] = kPan[j];
        }
    }
    const bool attackVelocity = params.sampleStartMode == 0 || params.sampleStartMode == 3;

    // 8. Start pitch.
    const float startPitch =
        (params.voiceMode == 1 && params.glide > 0.001f && lastMonoPitch >= 0.0f) ? lastMonoPitch : (float) k;
    // Must follow the read into startPitch, which needs the previous key. A negative value makes
    // startPitch fall back to k.
    lastMonoPitch = (float) k;
    // 9-10.
    enforceNoteLimit();
    const uint64_t noteId = ++synthNoteIdCounter;
    const bool grouped = n >= 2 && !voiceBuffers.empty();

    int leaderIndex = -1;
    for (int j = 0; j < n; ++j)
    {
        const int index = chooseVoice();
        auto& voice = voices[(size_t) index];
        // The chosen voice may still be sounding, so its last output goes to startTail before the
        // reset below wipes it.
        if (voice.active)
            startTail(voice.lastLeft, voice.lastRight);
        // The voice starts from defaults but keeps its filter prepared for the
        // rate (start() only clears it) and the phase of its slow drift.
        NordSynthFilterStage tone = voice.tone;
        const double driftPhase = voice.sampleMod.driftPhase;
        voice = NordSynthVoice {};
        voice.tone = tone;
        voice.active = voice.keyDown = true;
        voice.noteId = noteId;
        voice.byArpeggiator = byArp;
        voice.note = note;
        voice.velocityStep = v;
        voice.startOrder = ++voiceStartCounter;
        voice.currentPitch = startPitch;
        voice.targetPitch = (float) k;
        voice.glideRate = glideRateFor((float) k, startPitch);
        // Detune and fine tune are in cents and the offset in semitones: 4 plus 10 cents gives
        // 0.14. A non-finite fine tune counts as 0.
        voice.pitchOffset = (detune[j] + (std::isfinite(params.fineTuneCents) ? params.fineTuneCents : 0.0f)) / 100.0f;
        voice.zoneGain = gain;
        if (grouped)
        {
            const float p = std::clamp(uPan[j], -1.0f, 1.0f);
            // Equal-power pan, scaled by sqrt(2) so that the centre has gain 1 on both sides. For
            // p = -0.5 the factors are about 1.31 left and 0.54 right, before uGain.
            const float theta = (p + 1.0f) * (float) M_PI / 4.0f;
            voice.followerPanLeft = std::cos(theta) * uGain[j] * (float) M_SQRT2;
            voice.followerPanRight = std::sin(theta) * uGain[j] * (float) M_SQRT2;
            if (j == 0)
            {
                // Entry 0 has to come first, because the followers store its index.
                leaderIndex = index;
                voice.leader = -1;
                voice.followerCount = n - 1;
            }
            else
            {
                voice.leader = leaderIndex;
            }
            // The unison gain and pan already sit in the follower factors, so neutral values here
            // keep them from being applied twice.
            voice.unisonGain = 1.0f;
            voice.panPosition = 0.0f;
        }
        else
        {
            voice.unisonGain = uGain[j];
            voice.panPosition = uPan[j];
        }
        voice.velocityGain = voice.velocityGainTarget = gv * voice.unisonGain;
        voice.panPosition = std::clamp(voice.panPosition + panOffset, -1.0f, 1.0f);
        voice.layerValue[0] = layerA[j];
        voice.layerValue[1] = layerB[j];
        const float x = std::clamp(voice.panPosition + (std::isfinite(params.pan) ? params.pan : 0.0f), -1.0f, 1.0f);
        const float theta = (x + 1.0f) * (float) M_PI / 4.0f;
        voice.panLeft = std::cos(theta) * (float) M_SQRT2;
        voice.panRight = std::sin(theta) * (float) M_SQRT2;
        voice.zone = zones[j];
        voice.sample = samples[j];
        voice.samplePosition = 0.0;
        voice.startFade = 1.0f;
        if (voice.sample != nullptr && params.sampleStartMode > 1)
        {
            const uint32_t s = voice.sample->loopStart;
            // Starting at the loop needs more than 64 frames after loopStart and a loopStart under
            // three seconds, such as below 132300 frames at 44100 Hz. The cast keeps the sum from
            // wrapping.
            if (s > 0 && (uint64_t) s + 64 < voice.sample->frames && 3.0 * voice.sample->sampleRate > s)
            {
                voice.samplePosition = s;
                voice.startFade = 0.0f;
            }
        }
        voice.loopGain = 1.0f;
        voice.looped = false;
        // 9-10. Zone tone and sample modulation.
        if (voice.sample != nullptr)
            NordSynth::startSampleModulation(voice.sampleMod, voice.zoneTone, bank->sampleSettings(), k, v,
                                             attackVelocity, params.sampleLayerFlag != 0, rate);
        // Restored after the reset and the modulation setup, so neither can replace the
        // carried-over phase.
        voice.sampleMod.driftPhase = driftPhase;

        // 11. Random numbers.
        const uint32_t w = (uint32_t) voice.startOrder;
        // Seeding from startOrder gives each voice of the set its own sequence, yet the same order
        // always yields the same phases.
        uint32_t state = (w * 0x9E3779B1u ^ 0x9E3779B9u) * 1664525u + 1013904223u;
        voice.osc.wavetablePhase = (state >> 8) / 16777216.0;
        synthNextRandom(state);
        voice.randomState = state;
        // 12. FM operator phases.
        if (params.oscillatorKind == 2 || params.oscillatorKind == 3)
        {
            const int group = std::clamp(params.oscillatorGroup, 0, 4);
            const int wave = std::clamp(params.oscillatorWave, 0, params.oscillatorKind == 2 ? 24 : 60);
            const uint16_t mode = NordSynth::fmPhaseMode(params.oscillatorKind, group, wave);
            double* ph = voice.osc.operatorPhases;
            if (mode & 0x2000)
            {
                for (int l = 0; l < 4; ++l)
                    ph[l] = synthFrac(ph[l] + 0.185);
            }
            else
            {
                if (mode & 1)
                    ph[0] = 0.0;
                for (int l = 1; l <= 3; ++l)
                {
                    // Bits 1 to 3 copy the phase of operator 0, and three bits per operator from
                    // bit 4 up choose the random offset. With mode 0x12, operator 1 copies
                    // operator 0 and uses case 1; b = 6 then adds 0.25 * 2 + 0.125 = 0.625.
                    if (mode & (1 << l))
                        ph[l] = ph[0];
                    // Drawn even when the offset case ignores it, so later random values do not
                    // depend on that case.
                    const uint32_t b = synthNextRandom(voice.randomState) >> 24;
                    double offset = 0.0;
                    switch ((mode >> (3 * l + 1)) & 7)
                    {
                        case 1: offset = 0.25 * (b & 3) + 0.125; break;
                        case 2: offset = 0.25 * (b & 3); break;
                        case 3: offset = 0.25 + 0.5 * (b & 1); break;
                        case 4: offset = 0.5 * (b & 1); break;
                        case 5: offset = ((b & 1) == 0 ? 0.0625 : 0.4375) + ((b & 2) ? 0.5 : 0.0); break;
                        case 6: offset = ((b & 1) == 0 ? 0.1875 : 0.3125) + ((b & 2) ? 0.5 : 0.0); break;
                        case 7: offset = 0.125 * (b & 7) + 0.0625; break;
                        default: break;
                    }
                    ph[l] = synthFrac(ph[l] + offset);
                }
            }
        }
        // 13-14.
        for (double& r : voice.osc.stackPhases)
            r = (synthNextRandom(voice.randomState) >> 8) / 16777216.0;
        for (int i = 0; i < 8; ++i)
            voice.osc.phaseWords[i] =
                params.oscillatorKind == 4 ? 0u : (uint32_t) (voice.osc.stackPhases[i] * 4294967296.0);
        // 15.
        voice.detuneFactor = (float) (((voice.randomState >> 8) & 0xFFFF) / 65535.0 * 0.036 + 0.982);
        // Replaces the general random factor of 0.982 to 1.018. One draw serves twice, unsigned as
        // the vibrato phase and signed as the depth: r = 0xC0000000 gives phase 0.75 and, with a
        // randomDepth setting of 16, a factor of 1 - 0.03125.
        if (voice.sample != nullptr && params.lfoShared != 0)
        {
            auto& m = voice.sampleMod;
            const uint32_t r = synthNextRandom(voice.randomState);
            m.vibratoPhase = r / 4294967296.0;
            m.randomDepth = (float) ((int32_t) r / 2147483648.0) * bank->sampleSettings().randomDepth / 256.0f;
            voice.detuneFactor = 1.0f + m.randomDepth;
            m.rateFactor = voice.detuneFactor;
            m.vibratoRampStart = m.ramp = params.vibratoMode == 2 ? -1.5f : -0.9f;
        }
        // 16-18.
        computeEnvelopeRates(voice, true);
        voice.amp.stage = voice.mod.stage = NordSynthEnvelope::attack;
        // start() clears the filter stage, so the filter envelope is set up after it.
        voice.tone.start(rate);
        setupFilterEnvelope(voice);
        voice.tone.envelope.stage = NordSynthEnvelope::attack;
    }
}
