/*
 * Sets up the organ's stages, queues timed events for three manuals (0 upper, 1 lower, 2 pedal)
 * and turns events and parameter values into key, contact, click and percussion state. prepare has
 * to succeed before process or restFor does anything. Public calls such as noteOn only put an
 * event in the queue, sorted by offset; the sample loop takes it out at its sample and hands it to
 * handleEvent. Pedal events then go through updatePedal, which alone decides which pedal keys
 * sound. Parameters mostly set targets that the sample loop glides to.
 */
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/TonewheelOrganBlock.h"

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
// Rounds a choice held as a float to the nearest whole number: 1.4 gives 1 and 2.5 gives 3. A NaN
// or infinity becomes choice 0, since converting one to int is undefined.
int choiceOf(float v) noexcept { return std::isfinite(v) ? (int) (v + 0.5f) : 0; }
} // namespace


TonewheelOrganEngine::TonewheelOrganEngine() noexcept = default;

// Clears `prepared` first and sets it again only at the end, so a failure at any stage leaves an
// engine whose process returns false. Allocation and table building belong here or in the stages'
// own prepare, not in the sample loop.
bool TonewheelOrganEngine::prepare(const TonewheelOrganConfig& c) noexcept
{
    // 1-2: validate and copy.
    prepared = false;
    // The finite test is needed beside the range: a NaN compares false with both limits and would
    // pass them.
    if (!std::isfinite(c.sampleRate) || c.sampleRate < 32000.0 || c.sampleRate > 384000.0 || c.maximumBlock == 0
        || c.maximumBlock > maxBlock || c.quality > 2)
        return false;
    config = c;
    if (config.seed == 0)
        config.seed = kDefaultOrganSeed;
    const double sr = config.sampleRate;
    const std::uint64_t seed = config.seed;
    // Quality 0 swaps in its own wheel, contact and click settings below; quality 2 differs from 1
    // in the amplifier's oversampling, 4 instead of 2.
    const bool economy = config.quality == 0;

    // 3-4: wheels and the key-to-wheel map.
    if (!wheels.prepare(sr, seed, economy ? 0.0 : 0.12))
        return false;
    for (int key = 0; key < 128; ++key)
        for (int slot = 0; slot < kNumDrawbars; ++slot)
        {
            const auto m = mapDrawbar(slot, key);
            // One unmapped key and slot fails the whole prepare, because the voice sums index the
            // wheels through keyWheel with no check of their own.
            if (!m.valid)
                return false;
            keyWheel[(std::size_t) key][(std::size_t) slot] = (std::uint8_t) m.wheel;
        }
    for (int key = 0; key < 128; ++key)
    {
        // Slot 2 is the 8' wheel, the one whose neighbours leak into the key's voice.
        crosstalkWheels[(std::size_t) key] = ToneWheelBank::crosstalkNeighbours(keyWheel[(std::size_t) key][2]);
        // Crosstalk grows with the key number: a factor of 0.78 at key 0, about 1.0 at key 64 and
        // 1.22 at key 127.
        crosstalkKeyScale[(std::size_t) key] = 0.78f + 0.44f * coeff::clamp01((float) key / 127.0f);
    }
    // A loop of its own, after both tables are full: a row of eight that starts at one key also
    // concerns the seven keys above it.
    for (int key = 0; key < 128; ++key)
        keysInRow[(std::size_t) key] = tonewheelLanes::wheelsInRow(keyWheel, crosstalkWheels, key);
    // A plan is reused while the sounding bits match, so one made from an earlier keysInRow has to
    // be thrown away here.
    for (auto& plan : rowPlans)
        plan.made = false;

    // 5: per manual contacts, click and scanner.
    for (int m = 0; m < 3; ++m)
    {
        // Gives each manual its own random stream. The factor is m + 1, since with m alone the
        // product would be 0 for the upper manual and leave it the plain seed.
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
        // Folds the 64-bit seed into 32 bits by exclusive or, so both halves count.
        scanner.seed = (std::uint32_t) (s >> 32) ^ (std::uint32_t) s;
        // The three scanners start apart, at phases 0.137, 0.310 and 0.483.
        scanner.startPhase = 0.137 + 0.173 * m;
        auto& manual = manuals[(std::size_t) m];
        // The tag separates the click's random stream from the contacts', which take `s` as it is.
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
    // Has to follow resetToDefaults, which would otherwise replace the configured quality with the
    // default.
    parameters.set(1, (float) config.quality);
    // One-pole smoothing: a glide covers about 63% of its distance in 18 ms for drawbars and 12 ms
    // for gains. At 48000 Hz, 18 ms is 864 samples, so each sample moves about 0.00116 of what
    // remains.
    drawbarCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(0.018 * sr, 1.0)));
    gainCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(0.012 * sr, 1.0)));
    const float gainDb = parameters.get(2);
    expression.current = expression.target = parameters.get(3);
    masterGain.current = masterGain.target = std::isfinite(gainDb) ? (float) std::pow(10.0, gainDb / 20.0) : 1.0f;
    volume.current = volume.target = 1.0f;
    polyphonyGain = 1.0f;
    // Sets drawbarTarget, which the next line copies, so the drawbars start in place instead of
    // gliding in.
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
    // The counter is read before the values. A change that lands between the two still differs
    // from the stored count, so the next block applies it; read the other way round, it could be
    // missed.
    lastParameterRevision = parameters.getChangeCounter();
    Values v;
    parameters.snapshot(v);
    applyParameters(v);
}

// Silences the keys, empties the queue and zeroes the statistics, but keeps the parameter values
// and applies them again. Smoothed values jump to their targets, so nothing glides in afterwards.
void TonewheelOrganEngine::reset() noexcept
{
    eventCount = 0;
    droppedEvents = 0;
    soundingMayEnd.fill(true);
    for (auto& plan : rowPlans)
        plan.made = false;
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
    // Cleared before snapshotAndApply: if the pedal mode changes there, updatePedal looks for held
    // keys and would strike any still marked.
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
    // Read after the parameters are applied, so the published speeds are those of the rotary as it
    // will start.
    const auto r = rotary.getStatus();
    publishedHorn.store(r.hornSpeed);
    publishedDrum.store(r.drumSpeed);
}

void TonewheelOrganEngine::applyParameters(const Values& v) noexcept
{
    // Makes the next sample of each manual check its whole sounding set for keys that have ended,
    // since a change of pedal mode below can release keys without an event.
    soundingMayEnd.fill(true);
    // Drawbars.
    for (int slot = 0; slot < kNumDrawbars; ++slot)
    {
        // Values 4 to 12 are the upper drawbars and 13 to 21 the lower ones. The pedal has two, in
        // slots 0 and 2; the loop zeroes all of its slots first, so those two are filled after it.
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
    // pedalHeld survives the change, while keyDown and pedalNote are cleared so that updatePedal
    // takes the held keys as new. With keys 36 and 40 held, turning polyphonic strikes both;
    // turning back strikes 36 alone. The new mode is stored first because updatePedal reads it.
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
    // Switching off forgets the pressed keys, but the sample loop goes on ticking percussion while
    // it is active.
    if (percussionEnabled && !enabled)
        percussion.clearKeys();
    percussionEnabled = enabled;
    percussion.setThird(v[27] >= 0.5f);
    percussion.setNormal(v[28] >= 0.5f);
    percussion.setSlow(v[29] >= 0.5f);
    percussion.setRetrigger(v[30] >= 0.5f);

    // Scanners (the pedal never scans).
    const float intensity = coeff::clamp01(v[53]);
    // All three manuals share the scanner settings except the mode, which stays 0 for the pedal.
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
    // Five profiles share four amplifier types: profiles 2 and 3 both use type 2, and 3 adds 0.18
    // of drive, so 0.5 becomes 0.68 and 0.9 stops at 1.
    static constexpr std::uint8_t ampTypes[5] = { 0, 1, 2, 2, 3 };
    const int profile = std::clamp(choiceOf(v[42]), 0, 4);
    a.type = ampTypes[profile];
    a.drive = coeff::clamp01(v[41]);
    if (profile == 3)
        a.drive = coeff::clamp01(a.drive + 0.18f);
    // Scaled and offset, so the transformer amount runs from 0.24 to 0.54 and the age below from
    // 0.16 to 0.54; neither reaches 0.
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
    // A step, not a blend: crossing 0.72 changes the cabinet at once.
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

// Publishes the count straight away, so getStatus shows a refused event even if no block is
// processed after it.
bool TonewheelOrganEngine::refuse() noexcept
{
    ++droppedEvents;
    publishedDropped.store(droppedEvents, std::memory_order_relaxed);
    return false;
}

// Inserts from the back, moving later events up one place. The sample loop relies on the order, as
// it stops at the first event not yet due. An offset may lie past the block: 700 in a block of 512
// stays queued and becomes 188 for the next.
bool TonewheelOrganEngine::queueEvent(const OrganEngineEvent& e) noexcept
{
    if (eventCount >= queueCapacity)
        return refuse();
    // Ordered by offset; equal offsets keep arrival order, except that an
    // all-notes-off goes after every other event of its offset.
    std::uint64_t i = eventCount;
    while (i > 0)
    {
        // With a note at 5 and an all-notes-off at 20 queued, a note-on for 20 goes between them,
        // so that all-notes-off releases it as well even though the note arrived later.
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
    // A velocity of 0 or less is a release, and one above 127 is cut to 127.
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
    // Expression and volume act on the whole organ; the manual and key of 0 only fill the event.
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

// The common path of a press. It leaves the keyDown flag to its callers, which have set it by
// then. Adding a key that already sounds must not list it twice, so the sounding bits change only
// when the set takes the key.
void TonewheelOrganEngine::strike(int m, int key, int velocity) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    manual.velocity[(std::size_t) key] = (std::uint8_t) velocity;
    manual.addSounding(key);
    manual.contacts.keyDown(key, velocity);
    manual.click.press(key, velocity);
}

// The key stays in the sounding set after this: renderManual drops it once its contacts are no
// longer active, so the release is still heard.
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
    // The mask keeps the key inside the 128-entry tables.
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
                // A key pressed again is held by the player, not by sustain. Were the flag left
                // set, lifting the sustain pedal with the key down would skip it, and after the
                // key's own release renderManual would never drop it.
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
                // The click and, on the upper manual, the percussion follow the finger: they get
                // the release even when sustain keeps the contacts closed.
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
                    // Without this, a later press of the same single pedal note would match
                    // pedalNote and updatePedal would return without striking it.
                    pedalHeld.fill(false);
                    pedalNote = -1;
                }
                auto& manual = manuals[(std::size_t) m];
                manual.keyDown.fill(false);
                manual.sustained.fill(false);
                // Sustain counts as up from here, so notes played next are not held until another
                // pedal-down event comes.
                manual.sustainDown = false;
                manual.contacts.allKeysUp();
                manual.click.releaseAll();
                if (m == 0)
                    percussion.clearKeys();
            }
            break;
        case OrganEngineEvent::expression:
            expression.target = (float) e.value / 127.0f;
            // Written back because applyParameters takes the target from parameter 3: otherwise
            // the next parameter change would bring the old level back. Volume has no parameter,
            // so it needs no such step.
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

// Going down only sets the flag; keys are marked as sustained later, at their release. Going up
// lets the marked keys go. A repeat of the present state does nothing.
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
    // The pedal's marks are only cleared here; its contacts are left to updatePedal, which knows
    // whether one note or several may sound.
    for (int key = 0; key < 128; ++key)
        if (manual.sustained[(std::size_t) key] && !pedalHeld[(std::size_t) key])
            manual.sustained[(std::size_t) key] = false;
    updatePedal();
}

// On the pedal manual keyDown means a key the engine has struck, and pedalHeld a key the player
// holds; in single-note mode the two can differ. The velocity is stored before updatePedal, which
// strikes with it.
void TonewheelOrganEngine::pedalNoteOn(int key, int velocity) noexcept
{
    auto& pedal = manuals[2];
    const auto k = (std::size_t) key;
    const bool sustainedOnly = pedal.sustained[k] && !pedalHeld[k];
    pedalHeld[k] = true;
    pedalVelocity[k] = (std::uint8_t) velocity;
    pedal.sustained[k] = false;
    // updatePedal leaves a key that is already struck alone, so this new press has to be struck
    // here.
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
    // The second term keeps a key sustained if its release arrives twice. With the sustain pedal
    // up, the mark is always cleared.
    pedal.sustained[(std::size_t) key] = pedal.sustainDown && (wasHeld || pedal.sustained[(std::size_t) key]);
    updatePedal();
}

// Brings the struck pedal keys in line with the held and sustained ones. Polyphonic mode strikes
// or lifts only the keys that differ. Otherwise one note sounds, the lowest held key: with 36
// sounding, pressing 43 changes nothing, pressing 31 takes over, and releasing 36 while 43 is held
// strikes 43.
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
        // With no key held, the note now sounding goes on if sustained, even if a lower key is
        // sustained too. Under sustain, play and release 36, then 40: 40 stays, instead of falling
        // back to 36.
        if (pedalNote >= 0 && pedal.sustained[(std::size_t) pedalNote])
            return;
        for (int key = 0; key < 128 && candidate < 0; ++key)
            if (pedal.sustained[(std::size_t) key])
                candidate = key;
    }
    if (candidate == pedalNote)
        return;
    // The old note is lifted before the new one is recorded, so at most one pedal key is down in
    // this mode. A candidate of -1 means that nothing follows it.
    if (pedalNote >= 0)
        lift(2, pedalNote);
    pedalNote = candidate;
    if (candidate >= 0)
    {
        pedal.keyDown[(std::size_t) candidate] = true;
        strike(2, candidate, std::max<int>(pedalVelocity[(std::size_t) candidate], 1));
    }
}

// Folds all sounding keys of a manual into one gain and one crosstalk weight per wheel, so that
// steadyVoiceSum costs the same for any number of keys. processWith calls it only with no events
// queued and no drawbar gliding, as the weights have to hold for the whole block. At the first key
// whose contacts are not at rest it returns false; the half-filled tables then go unread.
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
            // Worked out from drawbarCurrent with the same threshold as updateDrawbarGains,
            // because processWith refreshes drawbarGains only after this call.
            const float g = current[(std::size_t) j] > 0.000001f ? current[(std::size_t) j] : 0.0f;
            cg[j] = (j < kNumDrawbars - 1 ? outputs[j] : manual.contacts.lastContactOutput(key)) * g;
            // Added, not assigned, since several keys can share a wheel: contributions of 0.3 and
            // 0.2 make a gain of 0.5.
            steady.gain[keyWheel[k][(std::size_t) j]] += cg[j];
        }
        const float total = ((cg[0] + cg[1]) + (cg[2] + cg[3])) + ((cg[4] + cg[5]) + (cg[6] + cg[7])) + cg[8];
        // The cap is applied per key, before the keys are added up: a total of 9 gives 1.98, and
        // 10 gives 2 instead of 2.2. The character's own crosstalk scale is left out, as
        // steadyVoiceSum applies it at each sample.
        const float weight = crosstalkKeyScale[k] * std::min(0.22f * total, 2.0f);
        const auto& x = crosstalkWheels[k];
        // The weights and signs have to match those renderManual uses for neighbours, or the sound
        // would change when a manual turns steady.
        steady.crosstalk[x[0]] += 0.47f * weight;
        steady.crosstalk[x[1]] -= 0.36f * weight;
        steady.crosstalk[x[2]] += 0.17f * weight;
    }
    return true;
}

void TonewheelOrganEngine::updateDrawbarGains() noexcept
{
    // A drawbar pushed in adds nothing: a zero gain stands for the skipped term.
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            // Only the copy is zeroed; drawbarCurrent keeps its small value, so the glide goes on
            // from where it is.
            const float current = drawbarCurrent[(std::size_t) m][(std::size_t) j];
            drawbarGains[(std::size_t) m][(std::size_t) j] = current > 0.000001f ? current : 0.0f;
        }
}

bool TonewheelOrganEngine::process(const OrganRenderBlock& block) noexcept
{
#if defined(TONEWHEEL_EIGHT_LANES)
    if (eightLanes)
        return processEightWide(block); // TonewheelOrganEngineAvx2.cpp
#endif
    return processWith<false>(block);
}

// Stands in for a block without rendering: the rotary turns on and the sample count grows, while
// wheels, keys and queued events, with their offsets, stay as they were.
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

// Reads the published copies, not the engine's working state. Each is loaded by itself, so during
// processing the fields may come from different blocks.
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
