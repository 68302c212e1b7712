#include "organ/engine/TonewheelOrganEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tavreldaw::organ
{
namespace
{
int choiceOf(float v) noexcept { return std::isfinite(v) ? (int) (v + 0.5f) : 0; }
} // namespace

// The block's work built also for processors with AVX2, and that build run
// where the processor has it (chosen at prepare); the key contacts' stepping
// and the voice sum are built into it. AVX2 adds nothing to the arithmetic
// (it has no fused multiply-add, which would round a product and a sum once
// and change the bits; so no FMA target belongs here): it gives the same
// operations three operands, which saves the register copies that make up
// much of the contacts' lanes, and eight lanes, which step a key's first
// eight contacts at once.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TONEWHEEL_EIGHT_LANES 1
#endif

TonewheelOrganEngine::TonewheelOrganEngine() noexcept = default;

bool TonewheelOrganEngine::prepare(const TonewheelOrganConfig& c) noexcept
{
    // 1-2: validate and copy.
    prepared = false;
    if (!std::isfinite(c.sampleRate) || c.sampleRate < 32000.0 || c.sampleRate > 384000.0 || c.maximumBlock == 0
        || c.maximumBlock > maxBlock || c.quality > 2)
        return false;
    config = c;
    if (config.seed == 0)
        config.seed = kDefaultOrganSeed;
    const double sr = config.sampleRate;
    const std::uint64_t seed = config.seed;
    const bool economy = config.quality == 0;

    // 3-4: wheels and the key-to-wheel map.
    if (!wheels.prepare(sr, seed, economy ? 0.0 : 0.12))
        return false;
    for (int key = 0; key < 128; ++key)
        for (int slot = 0; slot < kNumDrawbars; ++slot)
        {
            const auto m = mapDrawbar(slot, key);
            if (!m.valid)
                return false;
            keyWheel[(std::size_t) key][(std::size_t) slot] = (std::uint8_t) m.wheel;
        }
    for (int key = 0; key < 128; ++key)
    {
        crosstalkWheels[(std::size_t) key] = ToneWheelBank::crosstalkNeighbours(keyWheel[(std::size_t) key][2]);
        crosstalkKeyScale[(std::size_t) key] = 0.78f + 0.44f * coeff::clamp01((float) key / 127.0f);
    }

    // 5: per manual contacts, click and scanner.
    for (int m = 0; m < 3; ++m)
    {
        const std::uint64_t s = ((std::uint64_t) (m + 1) * OrganRandom::golden) ^ seed;
        ContactConfig contacts;
        if (economy)
        {
            contacts.jitterMs = 0.08f;
            contacts.bounceAmount = 0.025f;
        }
        ClickConfig click;
        if (economy)
            click.lowPassHz = 5600;
        ScannerSettings scanner;
        scanner.sampleRate = sr;
        scanner.maximumBlock = config.maximumBlock;
        scanner.seed = (std::uint32_t) (s >> 32) ^ (std::uint32_t) s;
        scanner.startPhase = 0.137 + 0.173 * m;
        auto& manual = manuals[(std::size_t) m];
        if (!manual.contacts.prepare(sr, s, contacts) || !manual.click.prepare(sr, s ^ OrganRandom::tag("CLICKSEE"), click)
            || !scanners[(std::size_t) m].prepare(scanner))
            return false;
    }

    // 6-9: percussion, character, amplifier, rotary.
    if (!percussion.prepare(sr, PercussionConfig {}))
        return false;
    CharacterConfig character0;
    if (!character.prepare(sr, seed ^ OrganRandom::tag("CHARACTE"), character0))
        return false;
    AmplifierSettings amp;
    amp.sampleRate = sr;
    amp.maximumBlock = config.maximumBlock;
    amp.oversampling = config.quality == 2 ? 4 : 2;
    if (!amplifier.prepare(amp, AmplifierConfig {}))
        return false;
    RotarySettings rot;
    rot.sampleRate = sr;
    rot.maximumBlock = config.maximumBlock;
    rot.hornStartPhase = 0.083;
    rot.drumStartPhase = 0.617;
    if (!rotary.prepare(rot))
        return false;

    // 10-12: factory parameters, gains and drawbars in place.
    parameters.resetToDefaults();
    parameters.set(1, (float) config.quality);
    drawbarCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(0.018 * sr, 1.0)));
    gainCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(0.012 * sr, 1.0)));
    const float gainDb = parameters.get(2);
    expression.current = expression.target = parameters.get(3);
    masterGain.current = masterGain.target = std::isfinite(gainDb) ? (float) std::pow(10.0, gainDb / 20.0) : 1.0f;
    volume.current = volume.target = 1.0f;
    polyphonyGain = 1.0f;
    snapshotAndApply();
    drawbarCurrent = drawbarTarget;

    // 13.
#if defined(TONEWHEEL_EIGHT_LANES)
    eightLanes = __builtin_cpu_supports("avx2");
#endif
    prepared = true;
    reset();
    return true;
}

void TonewheelOrganEngine::snapshotAndApply() noexcept
{
    lastParameterRevision = parameters.getChangeCounter();
    Values v;
    parameters.snapshot(v);
    applyParameters(v);
}

void TonewheelOrganEngine::reset() noexcept
{
    eventCount = 0;
    droppedEvents = 0;
    soundingMayEnd.fill(true);
    wheels.reset();
    character.reset();
    percussion.reset();
    amplifier.reset();
    rotary.reset();
    for (int m = 0; m < 3; ++m)
    {
        auto& manual = manuals[(std::size_t) m];
        manual.contacts.reset();
        manual.click.reset();
        manual.clearKeys();
        scanners[(std::size_t) m].reset();
    }
    pedalHeld.fill(false);
    pedalVelocity.fill(0);
    pedalNote = -1;
    percussionEnabled = false;
    snapshotAndApply();
    drawbarCurrent = drawbarTarget;
    expression.current = expression.target;
    masterGain.current = masterGain.target;
    volume.current = volume.target;
    polyphonyGain = 1.0f;
    totalSamples.store(0);
    nonFiniteSamples.store(0);
    publishedDropped.store(0);
    for (auto& s : publishedSounding)
        s.store(0);
    publishedPending.store(0);
    publishedPeak.store(0);
    const auto r = rotary.getStatus();
    publishedHorn.store(r.hornSpeed);
    publishedDrum.store(r.drumSpeed);
}

void TonewheelOrganEngine::applyParameters(const Values& v) noexcept
{
    soundingMayEnd.fill(true);
    // Drawbars.
    for (int slot = 0; slot < kNumDrawbars; ++slot)
    {
        drawbarTarget[0][(std::size_t) slot] = drawbarLevel(v[(std::size_t) (4 + slot)]);
        drawbarTarget[1][(std::size_t) slot] = drawbarLevel(v[(std::size_t) (13 + slot)]);
        drawbarTarget[2][(std::size_t) slot] = 0.0f;
    }
    drawbarTarget[2][0] = drawbarLevel(v[22]);
    drawbarTarget[2][2] = drawbarLevel(v[23]);

    // Expression, master gain, click level.
    expression.target = coeff::clamp01(v[3]);
    masterGain.target = std::isfinite(v[2]) ? (float) std::pow(10.0, v[2] / 20.0) : 1.0f;
    clickLevel = coeff::clamp01(v[39]);

    // Pedal mode: a change silences the pedal and re-evaluates the held keys.
    const bool poly = v[24] >= 0.5f;
    if (poly != pedalPolyphonic)
    {
        pedalPolyphonic = poly;
        auto& pedal = manuals[2];
        pedal.contacts.allKeysUp();
        pedal.click.releaseAll();
        pedal.keyDown.fill(false);
        pedalNote = -1;
        updatePedal();
    }

    // Contact times.
    for (auto& manual : manuals)
        manual.contacts.setAttackRelease(v[64], v[65]);

    // Character.
    character.configure(characterFromParameters(choiceOf(v[33]), v[34], v[35], v[36], v[37], v[40]));

    // Percussion.
    const bool enabled = v[26] >= 0.5f;
    if (percussionEnabled && !enabled)
        percussion.clearKeys();
    percussionEnabled = enabled;
    percussion.setThird(v[27] >= 0.5f);
    percussion.setNormal(v[28] >= 0.5f);
    percussion.setSlow(v[29] >= 0.5f);
    percussion.setRetrigger(v[30] >= 0.5f);

    // Scanners (the pedal never scans).
    const float intensity = coeff::clamp01(v[53]);
    for (int m = 0; m < 3; ++m)
    {
        ScannerConfig s;
        s.mode = m == 2 ? 0 : (std::uint8_t) std::clamp(choiceOf(v[31]), 0, 6);
        s.mix = coeff::clamp01(v[32]);
        s.age = v[34];
        s.intensity = intensity;
        scanners[(std::size_t) m].configure(s);
    }

    // Amplifier.
    AmplifierConfig a;
    static constexpr std::uint8_t ampTypes[5] = { 0, 1, 2, 2, 3 };
    const int profile = std::clamp(choiceOf(v[42]), 0, 4);
    a.type = ampTypes[profile];
    a.drive = coeff::clamp01(v[41]);
    if (profile == 3)
        a.drive = coeff::clamp01(a.drive + 0.18f);
    a.transformer = 0.3f * coeff::clamp01(v[40]) + 0.24f;
    a.age = 0.38f * coeff::clamp01(v[34]) + 0.16f;
    a.lowCut = 0.24f;
    a.tone = coeff::clamp01(v[43]);
    a.presence = 0.42f;
    a.body = 0.62f;
    a.intensity = intensity;
    a.outputLevel = 0.92f;
    amplifier.configure(a);

    // Rotary.
    RotaryConfig r;
    r.mode = (std::uint8_t) std::clamp(choiceOf(v[44]), 0, 3);
    r.cabinet = intensity > 0.72f ? 4 : 1;
    r.mix = coeff::clamp01(v[45]);
    r.hornLevel = coeff::dbToGain(v[46]);
    r.drumLevel = coeff::dbToGain(v[47]);
    r.crossover = v[48];
    r.distance = coeff::clamp01(v[49]);
    r.width = coeff::clamp01(v[51]);
    r.room = 0.32f * coeff::clamp01(v[52]);
    r.intensity = intensity;
    rotary.configure(r);
}

bool TonewheelOrganEngine::refuse() noexcept
{
    ++droppedEvents;
    publishedDropped.store(droppedEvents, std::memory_order_relaxed);
    return false;
}

bool TonewheelOrganEngine::queueEvent(const OrganEngineEvent& e) noexcept
{
    if (eventCount >= queueCapacity)
        return refuse();
    // Ordered by offset; equal offsets keep arrival order, except that an
    // all-notes-off goes after every other event of its offset.
    std::uint64_t i = eventCount;
    while (i > 0)
    {
        const auto& prev = eventQueue[i - 1];
        const bool moveUp = prev.offset > e.offset
                            || (prev.offset == e.offset && prev.kind == OrganEngineEvent::allNotesOff
                                && e.kind != OrganEngineEvent::allNotesOff);
        if (!moveUp)
            break;
        eventQueue[i] = prev;
        --i;
    }
    eventQueue[i] = e;
    ++eventCount;
    return true;
}

bool TonewheelOrganEngine::noteOn(int manual, int key, int velocity, std::uint32_t offset) noexcept
{
    if (manual < 0 || manual > 2 || key < 0 || key > 127)
        return refuse();
    if (velocity <= 0)
        return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOff, manual, key, 0, offset));
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOn, manual, key, std::min(velocity, 127), offset));
}

bool TonewheelOrganEngine::noteOff(int manual, int key, std::uint32_t offset) noexcept
{
    if (manual < 0 || manual > 2 || key < 0 || key > 127)
        return refuse();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOff, manual, key, 0, offset));
}

bool TonewheelOrganEngine::allNotesOff(int manual, std::uint32_t offset) noexcept
{
    if (manual < 0 || manual > 2)
        return refuse();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::allNotesOff, manual, 0, 0, offset));
}

bool TonewheelOrganEngine::setExpression(int value, std::uint32_t offset) noexcept
{
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::expression, 0, 0, std::clamp(value, 0, 127), offset));
}

bool TonewheelOrganEngine::setVolume(int value, std::uint32_t offset) noexcept
{
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::volume, 0, 0, std::clamp(value, 0, 127), offset));
}

bool TonewheelOrganEngine::setSustain(int manual, bool down, std::uint32_t offset) noexcept
{
    if (manual < 0 || manual > 2)
        return refuse();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::sustain, manual, 0, down ? 127 : 0, offset));
}

void TonewheelOrganEngine::strike(int m, int key, int velocity) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    manual.velocity[(std::size_t) key] = (std::uint8_t) velocity;
    manual.sounding.add(key);
    manual.contacts.keyDown(key, velocity);
    manual.click.press(key, velocity);
}

void TonewheelOrganEngine::lift(int m, int key) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    manual.keyDown[(std::size_t) key] = false;
    manual.contacts.keyUp(key);
    manual.click.release(key);
}

void TonewheelOrganEngine::handleEvent(const OrganEngineEvent& e) noexcept
{
    const int m = e.manual;
    const int key = e.key & 127;
    // Which events may leave a key of the voice sum neither active nor down
    // nor sustained: a press of an upper or lower key makes its key down and
    // touches no other; a release there leaves an active key active (its
    // contacts open, or stay closed under the pedal), so only the release of
    // a key not active may; expression and volume touch no key. Every other
    // event (the pedal manual's, sustain, all notes off) may.
    if (m <= 2
        && (e.kind == OrganEngineEvent::allNotesOff || e.kind == OrganEngineEvent::sustain
            || ((e.kind == OrganEngineEvent::noteOn || e.kind == OrganEngineEvent::noteOff) && m == 2)
            || (e.kind == OrganEngineEvent::noteOff && !manuals[(std::size_t) m].contacts.isActive(key))))
        soundingMayEnd[(std::size_t) m] = true;
    switch (e.kind)
    {
        case OrganEngineEvent::noteOn:
            if (m == 2)
            {
                pedalNoteOn(key, e.value);
                break;
            }
            if (m > 2)
                break;
            {
                auto& manual = manuals[(std::size_t) m];
                manual.keyDown[(std::size_t) key] = true;
                manual.sustained[(std::size_t) key] = false;
                strike(m, key, e.value);
                if (m == 0 && percussionEnabled)
                    percussion.keyPress(key, e.value);
            }
            break;
        case OrganEngineEvent::noteOff:
            if (m == 2)
            {
                pedalNoteOff(key);
                break;
            }
            if (m > 2)
                break;
            {
                auto& manual = manuals[(std::size_t) m];
                // Only a key that was down goes on sounding under the pedal; a
                // release of a key not held changes nothing.
                const bool wasDown = manual.keyDown[(std::size_t) key];
                manual.keyDown[(std::size_t) key] = false;
                manual.click.release(key);
                if (manual.sustainDown)
                {
                    if (wasDown)
                        manual.sustained[(std::size_t) key] = true; // contacts stay closed
                }
                else
                    manual.contacts.keyUp(key);
                if (m == 0)
                    percussion.keyRelease(key);
            }
            break;
        case OrganEngineEvent::allNotesOff:
            if (m > 2)
                break;
            {
                if (m == 2)
                {
                    pedalHeld.fill(false);
                    pedalNote = -1;
                }
                auto& manual = manuals[(std::size_t) m];
                manual.keyDown.fill(false);
                manual.sustained.fill(false);
                manual.sustainDown = false;
                manual.contacts.allKeysUp();
                manual.click.releaseAll();
                if (m == 0)
                    percussion.clearKeys();
            }
            break;
        case OrganEngineEvent::expression:
            expression.target = (float) e.value / 127.0f;
            parameters.set(3, expression.target);
            break;
        case OrganEngineEvent::volume:
            volume.target = (float) e.value / 127.0f;
            break;
        case OrganEngineEvent::sustain:
            if (m <= 2)
                sustainChanged(m, e.value >= 64);
            break;
        default:
            break;
    }
}

void TonewheelOrganEngine::sustainChanged(int m, bool down) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    if (down == manual.sustainDown)
        return;
    manual.sustainDown = down;
    if (down)
        return;
    if (m < 2)
    {
        for (int key = 0; key < 128; ++key)
            if (manual.sustained[(std::size_t) key] && !manual.keyDown[(std::size_t) key])
            {
                manual.sustained[(std::size_t) key] = false;
                manual.contacts.keyUp(key);
            }
        return;
    }
    for (int key = 0; key < 128; ++key)
        if (manual.sustained[(std::size_t) key] && !pedalHeld[(std::size_t) key])
            manual.sustained[(std::size_t) key] = false;
    updatePedal();
}

void TonewheelOrganEngine::pedalNoteOn(int key, int velocity) noexcept
{
    auto& pedal = manuals[2];
    const auto k = (std::size_t) key;
    const bool sustainedOnly = pedal.sustained[k] && !pedalHeld[k];
    pedalHeld[k] = true;
    pedalVelocity[k] = (std::uint8_t) velocity;
    pedal.sustained[k] = false;
    if (sustainedOnly && pedal.keyDown[k])
        strike(2, key, velocity); // pressed again while sounding through sustain
    updatePedal();
}

void TonewheelOrganEngine::pedalNoteOff(int key) noexcept
{
    auto& pedal = manuals[2];
    // A pedal key the player did not hold is not sustained by its release:
    // the releases a reset or a repair sends for every key would otherwise
    // start the lowest pedal note under a held sustain pedal.
    const bool wasHeld = pedalHeld[(std::size_t) key];
    pedalHeld[(std::size_t) key] = false;
    pedal.sustained[(std::size_t) key] = pedal.sustainDown && (wasHeld || pedal.sustained[(std::size_t) key]);
    updatePedal();
}

void TonewheelOrganEngine::updatePedal() noexcept
{
    auto& pedal = manuals[2];
    if (pedalPolyphonic)
    {
        for (int key = 0; key < 128; ++key)
        {
            const auto k = (std::size_t) key;
            const bool wanted = pedalHeld[k] || pedal.sustained[k];
            if (wanted && !pedal.keyDown[k])
            {
                pedal.keyDown[k] = true;
                strike(2, key, pedalVelocity[k]);
            }
            else if (!wanted && pedal.keyDown[k])
                lift(2, key);
        }
        pedalNote = -1;
        return;
    }
    int candidate = -1;
    for (int key = 0; key < 128 && candidate < 0; ++key)
        if (pedalHeld[(std::size_t) key])
            candidate = key;
    if (candidate < 0)
    {
        if (pedalNote >= 0 && pedal.sustained[(std::size_t) pedalNote])
            return;
        for (int key = 0; key < 128 && candidate < 0; ++key)
            if (pedal.sustained[(std::size_t) key])
                candidate = key;
    }
    if (candidate == pedalNote)
        return;
    if (pedalNote >= 0)
        lift(2, pedalNote);
    pedalNote = candidate;
    if (candidate >= 0)
    {
        pedal.keyDown[(std::size_t) candidate] = true;
        strike(2, candidate, std::max<int>(pedalVelocity[(std::size_t) candidate], 1));
    }
}

bool TonewheelOrganEngine::buildSteadyVoices(int m) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    auto& steady = steadyVoices[(std::size_t) m];
    steady.gain.fill(0.0f);
    steady.crosstalk.fill(0.0f);
    const auto& current = drawbarCurrent[(std::size_t) m];
    for (std::uint64_t p = 0; p < manual.sounding.count; ++p)
    {
        const int key = manual.sounding.list[p];
        const auto k = (std::size_t) key;
        if (!manual.contacts.heldAtRest(key))
            return false;
        const float* outputs = manual.contacts.contactOutputs(key);
        float cg[kNumDrawbars];
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            const float g = current[(std::size_t) j] > 0.000001f ? current[(std::size_t) j] : 0.0f;
            cg[j] = (j < kNumDrawbars - 1 ? outputs[j] : manual.contacts.lastContactOutput(key)) * g;
            steady.gain[keyWheel[k][(std::size_t) j]] += cg[j];
        }
        const float total = ((cg[0] + cg[1]) + (cg[2] + cg[3])) + ((cg[4] + cg[5]) + (cg[6] + cg[7])) + cg[8];
        const float weight = crosstalkKeyScale[k] * std::min(0.22f * total, 2.0f);
        const auto& x = crosstalkWheels[k];
        steady.crosstalk[x[0]] += 0.47f * weight;
        steady.crosstalk[x[1]] -= 0.36f * weight;
        steady.crosstalk[x[2]] += 0.17f * weight;
    }
    return true;
}

// Inlined into each of process's builds: in the one for AVX2 the two
// running sums of four lanes each are one of eight, the same lanes added in
// the same order (lanes 0-3 the first sum, 4-7 the second), so the same bits
// in half the operations.
__attribute__((always_inline)) inline float TonewheelOrganEngine::steadyVoiceSum(int m) const noexcept
{
    const auto& steady = steadyVoices[(std::size_t) m];
    const float* im = wheels.im.data();
    const float* gain = steady.gain.data();
    const float* cross = steady.crosstalk.data();
#if defined(__SSE2__)
    typedef float Floats8 __attribute__((vector_size(32)));
    typedef float Floats4 __attribute__((vector_size(16)));
    Floats8 g8 {}, x8 {};
    for (int w = 0; w < ToneWheelBank::numWheels; w += 8)
    {
        Floats8 a, gw, xw;
        std::memcpy(&a, im + w, sizeof a);
        std::memcpy(&gw, gain + w, sizeof gw);
        std::memcpy(&xw, cross + w, sizeof xw);
        g8 += gw * a;
        x8 += xw * a;
    }
    // The two sums of four lanes added lane by lane, then pairwise.
    Floats4 gLow, gHigh, xLow, xHigh;
    std::memcpy(&gLow, &g8, sizeof gLow);
    std::memcpy(&gHigh, reinterpret_cast<const char*>(&g8) + sizeof gLow, sizeof gHigh);
    std::memcpy(&xLow, &x8, sizeof xLow);
    std::memcpy(&xHigh, reinterpret_cast<const char*>(&x8) + sizeof xLow, sizeof xHigh);
    const Floats4 g = gLow + gHigh, x = xLow + xHigh;
#else
    // Four running sums each, one per lane.
    float g[4], x[4];
    for (int i = 0; i < 4; ++i)
        g[i] = x[i] = 0.0f;
    for (int w = 0; w < ToneWheelBank::numWheels; w += 4)
        for (int i = 0; i < 4; ++i)
        {
            g[i] += gain[w + i] * im[w + i];
            x[i] += cross[w + i] * im[w + i];
        }
#endif
    return ((g[0] + g[1]) + (g[2] + g[3])) + character.crosstalkScale() * ((x[0] + x[1]) + (x[2] + x[3]));
}

// Inlined into each of process's builds.
template <bool eightWide>
__attribute__((always_inline)) inline float TonewheelOrganEngine::renderManual(int m) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    if (steadyVoices[(std::size_t) m].active)
        return manual.click.render() * coeff::clamp01(clickLevel) + steadyVoiceSum(m);
    const auto& gains = drawbarGains[(std::size_t) m];
    const float* im = wheels.im.data();
    const float crosstalkScale = character.crosstalkScale();
#if defined(__SSE2__)
    const __m128 gainA = _mm_loadu_ps(gains.data()), gainB = _mm_loadu_ps(gains.data() + 4), gain8 = _mm_load_ss(gains.data() + 8);
#endif
    typedef float Floats8 __attribute__((vector_size(32)));
    Floats8 gains8;
    std::memcpy(&gains8, gains.data(), sizeof gains8);
    // The part of a key's crosstalk its 8' wheel's neighbours give: from the
    // wheels' table where processWith made it this sample (`tabled`), the
    // same bits either way.
    const auto neighboursOf = [&](std::size_t k, auto tabled) __attribute__((always_inline)) -> float
    {
        if constexpr (decltype(tabled)::value)
            return wheelCrosstalk[keyWheel[k][2]];
        const auto& x = crosstalkWheels[k];
        return 0.47f * im[x[0]] - 0.36f * im[x[1]] + 0.17f * im[x[2]];
    };
    // One key's voice and crosstalk.
    const auto voiceOf = [&](int key, auto tabled) __attribute__((always_inline)) -> float
    {
        // A sounding key is a key of the keyboard (the set takes no other),
        // so the contacts' own guards on the number fall away.
        if (key < 0 || key > 127)
            __builtin_unreachable();
        const auto k = (std::size_t) key;
        const auto& wheelsOfKey = keyWheel[k];
        // The first eight contacts' outputs; the ninth's is kept apart.
        const float* outputs = manual.contacts.contactOutputs(key);
        const float lastOutput = manual.contacts.lastContactOutput(key);
        if (eightWide)
        {
            // The same products and the same tree of additions as below,
            // the eight contacts in one group of lanes: [0+1, 2+3] of the
            // gains and of the voices in each half, then [0..3] and [4..7],
            // then the halves added and the ninth.
            const std::uint8_t* w = wheelsOfKey.data();
            Floats8 out;
            std::memcpy(&out, outputs, sizeof out);
            const Floats8 c = out * gains8;
            const Floats8 v = Floats8 { im[w[0]], im[w[1]], im[w[2]], im[w[3]], im[w[4]], im[w[5]], im[w[6]], im[w[7]] } * c;
            const float c8 = lastOutput * gains[kNumDrawbars - 1];
            const float v8 = im[w[8]] * c8;
            const Floats8 pairs = __builtin_shufflevector(c, v, 0, 2, 8, 10, 4, 6, 12, 14)
                                  + __builtin_shufflevector(c, v, 1, 3, 9, 11, 5, 7, 13, 15);
            const Floats8 quads = __builtin_shufflevector(pairs, pairs, 0, 2, 0, 2, 4, 6, 4, 6)
                                  + __builtin_shufflevector(pairs, pairs, 1, 3, 1, 3, 5, 7, 5, 7);
            const float total = (quads[0] + quads[4]) + c8;
            const float voice = (quads[1] + quads[5]) + v8;
            const float crosstalk = crosstalkKeyScale[k] * crosstalkScale * neighboursOf(k, tabled);
            return voice + crosstalk * std::min(0.22f * total, 2.0f);
        }
#if defined(__SSE2__)
        // The scalar sums below, four contacts to a lane group: the same
        // products, and the same tree of additions taken pairwise across
        // the lanes (each sum is the one the scalar tree makes).
        const std::uint8_t* w = wheelsOfKey.data();
        const __m128 cA = _mm_mul_ps(_mm_loadu_ps(outputs), gainA), cB = _mm_mul_ps(_mm_loadu_ps(outputs + 4), gainB);
        const __m128 c8 = _mm_mul_ss(_mm_set_ss(lastOutput), gain8);
        const __m128 vA = _mm_mul_ps(_mm_setr_ps(im[w[0]], im[w[1]], im[w[2]], im[w[3]]), cA);
        const __m128 vB = _mm_mul_ps(_mm_setr_ps(im[w[4]], im[w[5]], im[w[6]], im[w[7]]), cB);
        const __m128 v8 = _mm_mul_ss(_mm_load_ss(im + w[8]), c8);
        // [0+1, 2+3, 4+5, 6+7] of the gains and of the voices.
        const __m128 pairsC = _mm_add_ps(_mm_shuffle_ps(cA, cB, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(cA, cB, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 pairsV = _mm_add_ps(_mm_shuffle_ps(vA, vB, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(vA, vB, _MM_SHUFFLE(3, 1, 3, 1)));
        // [0..3, 4..7] of each.
        const __m128 quads = _mm_add_ps(_mm_shuffle_ps(pairsC, pairsV, _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm_shuffle_ps(pairsC, pairsV, _MM_SHUFFLE(3, 1, 3, 1)));
        // [0..7 + 8 of the gains, of the voices].
        const __m128 sums = _mm_add_ps(_mm_add_ps(_mm_shuffle_ps(quads, quads, _MM_SHUFFLE(2, 0, 2, 0)),
                                                  _mm_shuffle_ps(quads, quads, _MM_SHUFFLE(3, 1, 3, 1))),
                                       _mm_unpacklo_ps(c8, v8));
        const float total = _mm_cvtss_f32(sums);
        const float voice = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        float cg[kNumDrawbars], v[kNumDrawbars];
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            cg[j] = (j < kNumDrawbars - 1 ? outputs[j] : lastOutput) * gains[(std::size_t) j];
            v[j] = im[wheelsOfKey[(std::size_t) j]] * cg[j];
        }
        // Summed as a tree, not one long chain of dependent additions.
        const float total = ((cg[0] + cg[1]) + (cg[2] + cg[3])) + ((cg[4] + cg[5]) + (cg[6] + cg[7])) + cg[8];
        const float voice = ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])) + v[8];
#endif
        const float crosstalk = crosstalkKeyScale[k] * crosstalkScale * neighboursOf(k, tabled);
        return voice + crosstalk * std::min(0.22f * total, 2.0f);
    };
    // The keys in the same order either way (from the end, a dropped key's
    // place taken by the last, already visited), so the sum is the same.
    const auto sumOf = [&](auto tabled) __attribute__((always_inline)) -> float
    {
        float sum = 0.0f;
        const bool mayEnd = manual.contacts.takeRetired() || soundingMayEnd[(std::size_t) m];
        soundingMayEnd[(std::size_t) m] = false;
        if (mayEnd)
            for (std::uint64_t p = manual.sounding.count; p-- > 0;)
            {
                const int key = manual.sounding.list[p];
                const auto k = (std::size_t) key;
                if (!(manual.contacts.isActive(key) || manual.keyDown[k] || manual.sustained[k]))
                {
                    manual.sounding.removeAt(p);
                    continue;
                }
                sum += voiceOf(key, tabled);
            }
        else
            for (std::uint64_t p = manual.sounding.count; p-- > 0;)
                sum += voiceOf(manual.sounding.list[p], tabled);
        return sum;
    };
    // A manual with no key has nothing to drop: its flags wait for a key.
    const float sum = manual.sounding.count == 0 ? 0.0f
                      : crosstalkTabled           ? sumOf(std::true_type {})
                                                  : sumOf(std::false_type {});
    return manual.click.render() * coeff::clamp01(clickLevel) + sum;
}

void TonewheelOrganEngine::updateDrawbarGains() noexcept
{
    // A drawbar pushed in adds nothing: a zero gain stands for the skipped term.
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            const float current = drawbarCurrent[(std::size_t) m][(std::size_t) j];
            drawbarGains[(std::size_t) m][(std::size_t) j] = current > 0.000001f ? current : 0.0f;
        }
}

bool TonewheelOrganEngine::process(const OrganRenderBlock& block) noexcept
{
#if defined(TONEWHEEL_EIGHT_LANES)
    if (eightLanes)
        return processEightWide(block);
#endif
    return processWith<false>(block);
}

#if defined(TONEWHEEL_EIGHT_LANES)
__attribute__((target("avx2"))) bool TonewheelOrganEngine::processEightWide(const OrganRenderBlock& block) noexcept
{
    return processWith<true>(block);
}
#endif

template <bool eightWide>
inline bool TonewheelOrganEngine::processWith(const OrganRenderBlock& block) noexcept
{
    const std::uint64_t n = block.numSamples;
    if (!prepared || block.left == nullptr || n == 0 || n > config.maximumBlock || n > maxBlock)
        return false;

    // 1: parameters changed since the last block.
    if (parameters.getChangeCounter() != lastParameterRevision)
        snapshotAndApply();

    // 2.
    for (int b = 0; b < 6; ++b)
        std::fill_n(work[(std::size_t) b].data(), n, 0.0f);

    // 3: the sample loop. Drawbars that have glided as far as float steps go
    // stay put for the block (events never move drawbar targets).
    bool drawbarsGliding = false;
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < kNumDrawbars; ++s)
        {
            const float cur = drawbarCurrent[(std::size_t) m][(std::size_t) s];
            drawbarsGliding = drawbarsGliding || cur + (drawbarTarget[(std::size_t) m][(std::size_t) s] - cur) * drawbarCoefficient != cur;
        }
    const bool steady = eventCount == 0 && !drawbarsGliding;
    for (int m = 0; m < 3; ++m)
        steadyVoices[(std::size_t) m].active = steady && manuals[(std::size_t) m].sounding.count > 0 && buildSteadyVoices(m);
    updateDrawbarGains();
    std::uint64_t handled = 0;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        while (handled < eventCount && eventQueue[handled].offset <= j)
            handleEvent(eventQueue[handled++]);

        if (drawbarsGliding)
        {
            for (int m = 0; m < 3; ++m)
                for (int s = 0; s < kNumDrawbars; ++s)
                {
                    float& cur = drawbarCurrent[(std::size_t) m][(std::size_t) s];
                    cur += (drawbarTarget[(std::size_t) m][(std::size_t) s] - cur) * drawbarCoefficient;
                }
            updateDrawbarGains();
        }
        expression.current += (expression.target - expression.current) * gainCoefficient;
        volume.current += (volume.target - volume.current) * gainCoefficient;
        const std::uint64_t K = manuals[0].sounding.count + manuals[1].sounding.count + manuals[2].sounding.count;
        polyphonyGain += (1.0f / std::sqrt((float) std::max<std::uint64_t>(K, 1)) - polyphonyGain) * gainCoefficient;

        character.update(wheels);

        // Where many keys sum their voices one by one this sample, each
        // wheel's crosstalk from its neighbours is worked out once, for
        // every key whose 8' wheel it is (a key reads one value where it
        // took three wheels and their sums); for a few keys that would cost
        // more than it saves.
        std::uint64_t summed = 0;
        for (int m = 0; m < 3; ++m)
            summed += steadyVoices[(std::size_t) m].active ? 0 : manuals[(std::size_t) m].sounding.count;
        crosstalkTabled = summed >= kTabledCrosstalkKeys;
        if (crosstalkTabled)
            wheels.crosstalkOfWheels(wheelCrosstalk.data());

        eightWide ? manuals[0].contacts.advanceEightWide() : manuals[0].contacts.advance();
        float upper = renderManual<eightWide>(0);
        if (percussionEnabled || percussion.isActive())
        {
            const int note = percussion.currentNote();
            const float w = note >= 0 ? wheels.sample(keyWheel[(std::size_t) note][(std::size_t) percussion.harmonicSlot()]) : 0.0f;
            upper += percussion.tick(w);
        }
        if (K > 0)
            upper += character.bed();
        const float S = outputScale * expression.current * volume.current * polyphonyGain;
        work[0][j] = work[3][j] = S * upper;

        eightWide ? manuals[1].contacts.advanceEightWide() : manuals[1].contacts.advance();
        work[1][j] = work[4][j] = S * renderManual<eightWide>(1);
        eightWide ? manuals[2].contacts.advanceEightWide() : manuals[2].contacts.advance();
        work[2][j] = work[5][j] = S * renderManual<eightWide>(2);

        wheels.advance();
    }

    // 4: later events move to the front.
    std::uint64_t kept = 0;
    for (std::uint64_t i = handled; i < eventCount; ++i)
    {
        OrganEngineEvent e = eventQueue[i];
        e.offset -= (std::uint32_t) n;
        eventQueue[kept++] = e;
    }
    eventCount = kept;

    // 5-7: scanners, mix, amplifier, rotary.
    for (int m = 0; m < 3; ++m)
        scanners[(std::size_t) m].process(work[(std::size_t) m].data(), work[(std::size_t) m + 3].data(), n);
    float* mixL = work[6].data();
    float* mixR = work[7].data();
    for (std::uint64_t j = 0; j < n; ++j)
    {
        mixL[j] = work[0][j] + 0.86f * work[1][j] + 0.72f * work[2][j];
        mixR[j] = work[3][j] + 0.86f * work[4][j] + 0.72f * work[5][j];
    }
    amplifier.process(mixL, mixR, n);
    rotary.process(mixL, mixR, n);

    // 8: output.
    const bool stereo = block.right != nullptr && block.right != block.left;
    std::uint64_t bad = 0;
    float peak = 0.0f;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        masterGain.current += (masterGain.target - masterGain.current) * gainCoefficient;
        float L = masterGain.current * mixL[j];
        float R = masterGain.current * mixR[j];
        if (!std::isfinite(L))
        {
            L = 0.0f;
            ++bad;
        }
        if (!std::isfinite(R))
        {
            R = 0.0f;
            ++bad;
        }
        peak = std::max(peak, std::max(std::fabs(L), std::fabs(R)));
        if (stereo)
        {
            block.left[j] = L;
            block.right[j] = R;
        }
        else
            block.left[j] = (L + R) * 0.5f;
    }

    // 9: statistics.
    totalSamples.fetch_add(n, std::memory_order_relaxed);
    nonFiniteSamples.fetch_add(bad, std::memory_order_relaxed);
    publishedDropped.store(droppedEvents, std::memory_order_relaxed);
    for (int m = 0; m < 3; ++m)
        publishedSounding[m].store((std::uint32_t) manuals[(std::size_t) m].sounding.count, std::memory_order_relaxed);
    publishedPending.store((std::uint32_t) eventCount, std::memory_order_relaxed);
    publishedPeak.store(peak, std::memory_order_relaxed);
    const auto r = rotary.getStatus();
    publishedHorn.store(r.hornSpeed, std::memory_order_relaxed);
    publishedDrum.store(r.drumSpeed, std::memory_order_relaxed);
    return true;
}

void TonewheelOrganEngine::restFor(std::uint64_t n) noexcept
{
    if (!prepared || n == 0)
        return;
    rotary.turnSilently(n);
    totalSamples.fetch_add(n, std::memory_order_relaxed);
    publishedPeak.store(0.0f, std::memory_order_relaxed);
    const auto r = rotary.getStatus();
    publishedHorn.store(r.hornSpeed, std::memory_order_relaxed);
    publishedDrum.store(r.drumSpeed, std::memory_order_relaxed);
}

TonewheelOrganStatus TonewheelOrganEngine::getStatus() const noexcept
{
    TonewheelOrganStatus s;
    s.totalSamples = totalSamples.load();
    s.droppedEvents = publishedDropped.load();
    s.nonFiniteSamples = nonFiniteSamples.load();
    for (int m = 0; m < 3; ++m)
        s.soundingKeys[m] = publishedSounding[m].load();
    s.pendingEvents = publishedPending.load();
    s.peak = publishedPeak.load();
    s.hornRate = publishedHorn.load();
    s.drumRate = publishedDrum.load();
    return s;
}
} // namespace tavreldaw::organ
