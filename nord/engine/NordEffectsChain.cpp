/*
 * Runs a stereo signal through a fixed series of effects: MOD 1, MOD 2, equalizer, amp, compressor
 * and delay, then reverb and rotary in an order set by levelBeforeRotary. Panel settings arrive
 * through a mailbox; takeSettings() picks them up at a block boundary and apply() turns them, with
 * the morph sources, into the plain values in p. targets() reduces p to one wanted wet level per
 * section, and processBlock() glides wet[] towards those, so sections fade instead of switching.
 * When nothing sounds, enterBypass() leaves just gain and level to apply. advance() moves the same
 * state forward without audio.
 */
#include "nord/engine/NordEffectsChain.h"

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/effects/NordAmpUnit.h"
#include "nord/engine/effects/NordAutoWahUnit.h"
#include "nord/engine/effects/NordChorus2Unit.h"
#include "nord/engine/effects/NordChorusUnit.h"
#include "nord/engine/effects/NordCompressorUnit.h"
#include "nord/engine/effects/NordDelayUnit.h"
#include "nord/engine/effects/NordEnsembleUnit.h"
#include "nord/engine/effects/NordEqUnit.h"
#include "nord/engine/effects/NordFlangerUnit.h"
#include "nord/engine/effects/NordPanTremoloUnit.h"
#include "nord/engine/effects/NordPhaser2Unit.h"
#include "nord/engine/effects/NordPhaserUnit.h"
#include "nord/engine/effects/NordPumpUnit.h"
#include "nord/engine/effects/NordRingModUnit.h"
#include "nord/engine/effects/NordRotaryUnit.h"
#include "nord/engine/effects/NordSpinUnit.h"
#include "nord/engine/effects/NordVibeUnit.h"
#include "nord/engine/effects/NordWahUnit.h"
#include "nord/engine/effects/NordReverb2Unit.h"
#include "nord/engine/effects/NordReverbUnit.h"
#include "platform/PooledBlocks.h"

#include <algorithm>
#include <cmath>

// The state of every unit of one chain, allocated once with the chain.
struct NordEffectUnits
{
    // Every channel of an engine has a chain, made together: their units share
    // large pages.
    static void* operator new(std::size_t bytes) { return tavrelplatform::pages::PooledBlocks::allocate(bytes); }
    // The sized form hands the pool the same byte count that allocate() was given.
    static void operator delete(void* p, std::size_t bytes) noexcept
    {
        tavrelplatform::pages::PooledBlocks::release(p, bytes);
    }

    NordReverbUnit reverb; // the first reverb kind (types 0, 1)
    NordPanTremoloUnit pan { false };
    NordPanTremoloUnit tremolo { true };
    NordRingModUnit ring;
    NordPumpUnit pump;
    NordAutoWahUnit autoWah;
    NordWahUnit wah;
    // MOD 2.
    NordPhaserUnit phaser;
    NordPhaser2Unit phaser2;
    NordFlangerUnit flanger;
    NordChorusUnit chorus;
    NordChorus2Unit chorus2;
    NordVibeUnit vibe;
    NordEnsembleUnit ensemble;
    NordSpinUnit spin;
    NordEqUnit eq;
    NordAmpUnit amp;
    NordCompressorUnit comp;
    // The delay and the modulation units of its effects 1..6 (fixed settings,
    // apart from the MOD 2 ones).
    NordDelayUnit delay;
    // These are separate instances from the MOD 2 ones above: both sets can run within the same
    // sample, each with its own settings and history.
    NordEnsembleUnit delayEnsemble;
    NordVibeUnit delayVibe;
    NordChorusUnit delayChorus;
    NordChorus2Unit delayChorus2;
    NordRotaryUnit rotary;

    // A unit added to this struct has to be listed both here and in reset(), since neither walks
    // the members by itself.
    void prepare(double rate) noexcept
    {
        reverb.prepare(rate);
        pan.prepare(rate);
        tremolo.prepare(rate);
        ring.prepare(rate);
        pump.prepare(rate);
        autoWah.prepare(rate);
        wah.prepare(rate);
        phaser.prepare(rate);
        phaser2.prepare(rate);
        flanger.prepare(rate);
        chorus.prepare(rate);
        chorus2.prepare(rate);
        vibe.prepare(rate);
        ensemble.prepare(rate);
        spin.prepare(rate);
        eq.prepare(rate);
        amp.prepare(rate);
        comp.prepare(rate);
        delay.prepare(rate);
        delayEnsemble.prepare(rate);
        delayVibe.prepare(rate);
        delayChorus.prepare(rate);
        delayChorus2.prepare(rate);
        rotary.prepare(rate);
    }
    void reset() noexcept
    {
        reverb.reset();
        pan.restart();
        tremolo.restart();
        ring.reset();
        pump.restart();
        autoWah.reset();
        wah.reset();
        phaser.reset();
        phaser2.reset();
        flanger.reset();
        chorus.reset();
        chorus2.reset();
        vibe.reset();
        ensemble.reset();
        spin.reset();
        eq.reset();
        amp.reset();
        comp.reset();
        delay.reset();
        delayEnsemble.reset();
        delayVibe.reset();
        delayChorus.reset();
        delayChorus2.reset();
        rotary.reset();
    }
};

namespace
{
// Wet levels approach zero exponentially, so "silent" needs a threshold. At or below this one
// (-100 dB) a section is skipped, and rising above it from below counts as a fresh start that
// clears the section's state.
constexpr float kQuiet = 0.00001f;

// MOD 1 types sharing one unit: pan, tremolo, ring, auto-wah, wah, pump, pedal pump.
int mod1UnitOf(std::int32_t type) noexcept
{
    // Types 0..9 come in pairs per unit, so type 7 gives 7 / 2 = 3, the auto-wah, and type 8 gives
    // 4, the wah. Types 10 and 11 have a unit each, 5 and 6.
    return type < 10 ? type / 2 : (type == 10 ? 5 : 6);
}

// MOD 2 types sharing one unit: phaser, phaser 2, flanger, chorus, chorus 2,
// vibe, ensemble, spin.
int mod2UnitOf(std::int32_t type) noexcept
{
    // Indexed by type. A repeated number means two variants of one unit, such as 2 and 3 for the
    // flanger, and moving between them must not clear the unit's state.
    static constexpr int kUnits[12] = { 0, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 7 };
    return kUnits[type < 0 ? 0 : (type > 11 ? 11 : type)];
}

// Calls `visit` with the MOD 2 unit that plays `type`.
template <typename Visit>
void visitMod2Unit(NordEffectUnits& u, std::int32_t type, Visit&& visit) noexcept
{
    // The units have unrelated types, so `visit` is a generic callable compiled once for each of
    // them. Reset and processing both go through this switch and therefore agree on which unit a
    // type means.
    switch (mod2UnitOf(type))
    {
        case 0: visit(u.phaser); break;
        case 1: visit(u.phaser2); break;
        case 2: visit(u.flanger); break;
        case 3: visit(u.chorus); break;
        case 4: visit(u.chorus2); break;
        case 5: visit(u.vibe); break;
        case 6: visit(u.ensemble); break;
        default: visit(u.spin); break;
    }
}

// NaN fails the first comparison and comes out as `lo`, so callers that need another fallback must
// test for it beforehand.
float clampf(float v, float lo, float hi) noexcept
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

float sanitisedGain(float db) noexcept
{
    // The finite test comes first because clampf() would turn a NaN into -15 dB; here it becomes a
    // flat 0 dB.
    return std::isfinite(db) ? clampf(db, -15.0f, 15.0f) : 0.0f;
}

// A morphed panel value at the chain's morph sources, no rounding.
float morphed(std::int32_t base, const NordMorphAmounts& a, const NordEffectsChain::MorphSources& m, float top) noexcept
{
    // Each source is 0..1 and adds its share of a signed amount, and the sum is clamped just once,
    // at the end. Base 64 with a wheel amount of 50 and the wheel at 0.5 gives 89.
    float v = (float) base;
    if (!a.isZero())
        v += (float) a.wheel * m.x + (float) a.aftertouch * m.y + (float) a.pedal * m.z;
    return clampf(v, 0.0f, top);
}

// A section's output (wx, wy) mixed into the dry (x, y) by its wet level.
void mixWet(float& x, float& y, float wx, float wy, float w) noexcept
{
    // A linear crossfade: w = 0 leaves the dry signal and w = 1 replaces it. With x = 1, wx = 0
    // and w = 0.25 the result is 0.75.
    x += (wx - x) * w;
    y += (wy - y) * w;
}

float sourceOf(int value0to127) noexcept
{
    return clampf((float) value0to127 / 127.0f, 0.0f, 1.0f);
}
} // namespace

NordEffectsChain::NordEffectsChain()
{
    // Allocates the units and gives the chain a usable rate before the host's own rate is known; a
    // later prepare() reuses the same objects.
    prepare(48000.0);
}

// Defaulted here, where NordEffectUnits is a complete type, because the unique_ptr holding it
// needs that to delete it.
NordEffectsChain::~NordEffectsChain() = default;

// Both are the panel curves the program mapping and readouts use.
float NordEffectsChain::controlToSyncedFxRate(float control, float tempoBpm) noexcept
{
    return NordSynth::controlToSyncedFxRate(control, tempoBpm);
}

float NordEffectsChain::fxMixFromControl(float v) noexcept
{
    return NordSynth::fxMixFromControl(v);
}

std::uint32_t NordEffectsChain::tempoLockPhase(double hz, double beatsPerSample, double sampleRate,
                                               double beatPosition) noexcept
{
    // The musical division nearest (in ratio) to the rate, as 32nd-note cycles.
    static constexpr double divisions[] = { 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512 };
    // sampleRate * beatsPerSample is beats per second, so x is LFO cycles per 32 beats. At 120 BPM
    // (2 beats per second) a 4 Hz LFO gives 32 * 4 / 2 = 64. The caller must pass a positive
    // beatsPerSample; the floor keeps the logarithm below finite when hz is zero.
    const double x = std::max(32.0 * hz / (sampleRate * beatsPerSample), 1e-9);
    // Distances are compared as logarithms, so being a factor too fast counts the same as being
    // that factor too slow. On a tie the smaller division stays, because the test is strict.
    double best = divisions[0], bestDistance = std::abs(std::log(x / divisions[0]));
    for (double d : divisions)
        if (const double dist = std::abs(std::log(x / d)); dist < bestDistance)
            best = d, bestDistance = dist;
    // Cycles elapsed since beat zero; the fraction is scaled to the full 32-bit phase range. With
    // 64 at beat 1.25, w = 2.5, and the half cycle becomes 2147483648. Using floor keeps the
    // fraction positive for beat positions before zero as well.
    const double w = best * beatPosition * 0.03125;
    return (std::uint32_t)((w - std::floor(w)) * 4294967296.0);
}

void NordEffectsChain::prepare(double sampleRate) noexcept
{
    // NaN has to be tested by name, as it would pass the "below 8000" comparison and then spread
    // into each coefficient.
    rate = std::isnan(sampleRate) || sampleRate < 8000.0 ? 8000.0 : sampleRate;
    if (units == nullptr)
        units = std::make_unique<NordEffectUnits>();
    // The units must know the rate before reset() further down touches them and applies settings.
    units->prepare(rate);
    if (reverb2 == nullptr)
        reverb2 = std::make_unique<NordReverb2Unit>();
    reverb2->prepare(rate);
    rotary.on = false;
    // The level ramp is defined as a factor of 0.995 per tick at 21701.171875 Hz. Raising it to
    // ticks per sample keeps the ramp equally long at any rate: at 48 kHz the factor is about
    // 0.9977.
    levelCoefficient = (float) std::pow(0.995, 21701.171875 / rate);
    // reset() zeroes the morph sources, yet a change of rate should not lose the wheel, aftertouch
    // and pedal positions. They are saved here, restored after it, and the settings are applied
    // again if any of them respond to morphing.
    const MorphSources kept = morph;
    reset();
    morph = { clampf(kept.x, 0.0f, 1.0f), clampf(kept.y, 0.0f, 1.0f), clampf(kept.z, 0.0f, 1.0f) };
    if (mailbox.current().valid != 0 && mailbox.current().state.hasMorph())
        apply(mailbox.current());
}

void NordEffectsChain::reset() noexcept
{
    std::fill(std::begin(wet), std::end(wet), 0.0f);
    // reset() tolerates missing units, so the rest of the state can be cleared independently of
    // the allocation.
    if (units != nullptr)
        units->reset();
    if (reverb2 != nullptr)
        reverb2->reset();
    // The rotary is not part of the mailbox settings, so after reset() or prepare() it stays off
    // until setRotary() is called again.
    rotary.on = false;
    rotaryTickPhase = 0.0;
    mod1Declick.clear();
    mod2Declick.clear();
    ampDeclick.clear();
    tailSamples = 0;
    // -1 means no type has played yet: the next processed block clears the chosen unit and starts
    // no declick, as there is no earlier sound to fade from.
    mod1LastType = mod2LastType = ampLastType = -1;
    // Cleared before the settings are applied, so that p is computed with all morph sources at
    // zero.
    morph = {};
    takeSettings();
    if (mailbox.current().valid != 0)
        apply(mailbox.current());
    tailActive = 0;
    tailRunning = false;
}

void NordEffectsChain::setFxState(const NordLayerFxState& state, double tempoBpm, bool applyEq) noexcept
{
    // The slot is filled completely before publish(), and p is left alone: the new settings take
    // effect when the processing side next calls takeSettings().
    auto& slot = mailbox.writeSlot();
    slot.state = state;
    // The tempo travels as whole BPM, so 120.4 becomes 120. Infinite or NaN tempos become 120, and
    // the clamp comes before rounding so that lround() sees a value it can represent.
    slot.tempo = std::isfinite(tempoBpm) ? (std::int32_t) std::lround(std::clamp(tempoBpm, 1.0, 1000.0)) : 120;
    slot.applyEq = applyEq ? 1 : 0;
    slot.valid = 1;
    mailbox.publish();
    published = true;
}

void NordEffectsChain::clearFxState() noexcept
{
    mailbox.publish(NordFxSlot {});
    published = false;
}

void NordEffectsChain::takeSettings() noexcept
{
    // Returns without work when nothing new was published, so it is cheap enough to call for every
    // block.
    if (!mailbox.take())
        return;
    const NordFxSlot& slot = mailbox.current();
    if (slot.valid != 0)
        apply(slot);
    else
        switchSectionsOff();
}

void NordEffectsChain::switchSectionsOff() noexcept
{
    // Clears the activity flags and amounts but keeps the type indices, so a section that is still
    // fading out goes on playing through the unit it was using.
    p.mod1Active = p.mod2Active = p.ampActive = p.eqActive = p.compActive = p.delayActive = p.reverbActive = 0;
    p.mod1SyncHz = p.mod1AmountValue = p.mod2AmountValue = p.ampDriveValue = 0.0f;
    p.compAmountValue = p.delayMixValue = p.reverbAmountValue = 0.0f;
    p.ampSwitch = 0;
    ampOn = 0;
    ampMidMorphed = false;
}

void NordEffectsChain::apply(const NordFxSlot& slot) noexcept
{
    const NordLayerFxState& s = slot.state;
    // Each section below resolves its morphs on the 0..127 panel scale and stores 0..1 values;
    // configureUnits() and configureDelay() scale them back to 0..127 for the units. Type indices
    // are clamped here, which the later switches and table lookups depend on.
    const float tempo = (float) slot.tempo;
    // MOD 1.
    {
        const float r = morphed(s.mod1Rate, s.mod1RateMorph, morph, 127.0f);
        const float m = morphed(s.mod1Amount, s.mod1AmountMorph, morph, 127.0f);
        p.mod1TypeIndex = std::clamp(s.mod1Type, 0, 11);
        p.mod1RateValue = r / 127.0f;
        // Zero stands for "not synced"; the units receive it as it is, and configureUnits() takes
        // it as the sign to leave the LFO phase free.
        p.mod1SyncHz = s.mod1TempoSync != 0 ? controlToSyncedFxRate(r, tempo) : 0.0f;
        p.mod1AmountValue = m / 127.0f;
        p.mod1Active = s.mod1On != 0 && m > 0.0001f ? 1 : 0;
    }
    // MOD 2.
    {
        const float r = morphed(s.mod2Rate, s.mod2RateMorph, morph, 127.0f);
        const float m = morphed(s.mod2Amount, s.mod2AmountMorph, morph, 127.0f);
        p.mod2TypeIndex = std::clamp(s.mod2Type, 0, 11);
        p.mod2RateValue = r / 127.0f;
        p.mod2AmountValue = m / 127.0f;
        // Type 5, chorus 2, counts as active even at amount 0; the other types need an audible
        // amount.
        p.mod2Active = s.mod2On != 0 && (m > 0.0001f || p.mod2TypeIndex == 5) ? 1 : 0;
    }
    // AMP.
    const std::int32_t t = std::clamp(s.ampType, 0, 9);
    {
        const float f = morphed(s.eqMidFreq, s.eqMidFreqMorph, morph, 127.0f);
        const float d = morphed(s.ampDrive, s.ampDriveMorph, morph, 127.0f);
        // Two exponential halves that meet at 1000 Hz: control 0 gives 200 Hz, 32 about 447 Hz, 64
        // gives 1000 Hz and 127 gives 8000 Hz. Both formulas yield 1000 at 64, so a morph sweep
        // crosses the middle without a jump.
        p.eqMidHz = f <= 64.0f ? 200.0f * std::pow(5.0f, f / 64.0f) : 1000.0f * std::pow(8.0f, (f - 64.0f) / 63.0f);
        p.ampTypeIndex = t;
        p.eqMidFreqControl = f;
        p.ampTone = std::clamp(s.eqMid, -60, 60);
        p.ampDriveValue = s.ampOn != 0 && d > 0.0001f ? d / 127.0f : 0.0f;
        // Type 0 needs some drive to count as active, while the other types are active at zero
        // drive too.
        p.ampActive = s.ampOn != 0 && (t > 0 || d > 0.0001f) ? 1 : 0;
        p.ampSwitch = s.ampOn;
    }
    // EQ, when the setting carries it.
    if (slot.applyEq != 0)
    {
        const float bass = clampf((float) s.eqBass / 60.0f * 15.0f, -15.0f, 15.0f);
        // The same panel value also feeds p.ampTone above. For amp types 8 and 9 it acts there
        // alone, so the equalizer's mid band is held flat.
        const float mid = t < 8 ? clampf((float) s.eqMid / 60.0f * 15.0f, -15.0f, 15.0f) : 0.0f;
        const float treble = clampf((float) s.eqTreble / 60.0f * 15.0f, -15.0f, 15.0f);
        // One panel step is 15 / 60 = 0.25 dB, well above the 0.05 dB threshold, so any nonzero
        // band switches the equalizer on.
        const bool on = s.ampOn != 0 && (std::abs(bass) > 0.05f || std::abs(mid) > 0.05f || std::abs(treble) > 0.05f);
        p.eqActive = on ? 1 : 0;
        p.eqBassDb = on ? bass : 0.0f;
        p.eqMidDb = on ? mid : 0.0f;
        p.eqTrebleDb = on ? treble : 0.0f;
    }
    // COMP.
    p.compAmountValue = clampf((float) s.compAmount / 127.0f, 0.0f, 1.0f);
    p.compFastValue = s.compFast;
    p.compActive = s.compOn;
    // DELAY.
    {
        const float time = morphed(s.delayTime, s.delayTimeMorph, morph, 16383.0f);
        p.delaySeconds = NordSynth::delayControlToSeconds(time, s.delayTempoSync != 0, tempo);
        const float mx = morphed(s.delayMix, s.delayMixMorph, morph, 127.0f);
        const float fb = morphed(s.delayFeedback, s.delayFeedbackMorph, morph, 127.0f);
        p.delayMixValue = mx / 127.0f;
        p.delayFeedbackValue = fb / 127.0f;
        p.delayAnalogValue = s.delayAnalog;
        p.delayPingPongValue = s.delayPingPong;
        p.delayFilterIndex = std::clamp(s.delayFilter, 0, 3);
        // Modes outside 2..11 fall back to 0. configureDelay() subtracts one from the rest, giving
        // the delay effects 1..10.
        p.delayModeIndex = s.delayMode >= 2 && s.delayMode <= 11 ? s.delayMode : 0;
        p.delayActive = s.delayOn != 0 && mx > 0.0001f ? 1 : 0;
    }
    // REVERB.
    {
        const float a = morphed(s.reverbAmount, s.reverbAmountMorph, morph, 127.0f);
        p.reverbAmountValue = a / 127.0f;
        p.reverbTypeIndex = std::clamp(s.reverbType, 0, 11);
        p.reverbToneIndex = std::clamp(s.reverbTone, 0, 2);
        p.reverbActive = s.reverbOn != 0 && a > 0.0001f ? 1 : 0;
    }
    // What the strip reads back.
    ampOn = p.ampSwitch;
    ampType = p.ampTypeIndex;
    ampMidHz = p.eqMidHz;
    ampMidMorphed = !s.eqMidFreqMorph.isZero();
}

// New settings are taken first, since they may replace the slot whose morphs are about to be
// recomputed. Slots without morph amounts are skipped: their values don't depend on the sources.
void NordEffectsChain::reapply() noexcept
{
    takeSettings();
    if (units == nullptr)
        return;
    const NordFxSlot& slot = mailbox.current();
    if (slot.valid != 0 && slot.state.hasMorph())
        apply(slot);
}

void NordEffectsChain::setModWheel(int v) noexcept
{
    morph.x = sourceOf(v);
    reapply();
}

void NordEffectsChain::setAftertouch(int v) noexcept
{
    morph.y = sourceOf(v);
    reapply();
}

void NordEffectsChain::setPedal(int v) noexcept
{
    morph.z = sourceOf(v);
    reapply();
}

void NordEffectsChain::setMorphSources(float w, float a, float pd) noexcept
{
    // NaN is mapped to 0, the rest position, before it could reach the morph sums in apply().
    const auto c = [](float v) { return std::isnan(v) ? 0.0f : clampf(v, 0.0f, 1.0f); };
    morph = { c(w), c(a), c(pd) };
    reapply();
}

bool NordEffectsChain::hasMidFrequencyMorph() const noexcept
{
    // Set only by applying a valid slot, cleared with the sections.
    return ampMidMorphed;
}

namespace
{
// The equalizer settings given values come to: out of range gains clamped, an
// equalizer whose bands are all flat counts as off (and holds 0 dB).
NordEffectsChain::Equalizer equalizerFor(bool on, float bass, float mid, float treble, float midHz) noexcept
{
    const float b = sanitisedGain(bass), m = sanitisedGain(mid), t = sanitisedGain(treble);
    // A band counts as flat below 0.005 dB. Inactive settings are all stored with 0 dB gains, so
    // two equalizers that are both off compare equal in holdsEqualizer() whatever gains were
    // requested, as long as the mid frequency matches.
    const bool active = on && (std::abs(b) >= 0.005f || std::abs(m) >= 0.005f || std::abs(t) >= 0.005f);
    return { active, active ? b : 0.0f, active ? m : 0.0f, active ? t : 0.0f,
             std::isfinite(midHz) ? clampf(midHz, 200.0f, 8000.0f) : 850.0f };
}
} // namespace

void NordEffectsChain::setEqualizer(bool on, float bass, float mid, float treble, float midHz) noexcept
{
    // Writes p directly instead of going through the mailbox. A slot applied later with applyEq
    // set replaces these values in p but not the copy in eq.
    eq = equalizerFor(on, bass, mid, treble, midHz);
    p.eqActive = eq.on ? 1 : 0;
    p.eqBassDb = eq.bass;
    p.eqMidDb = eq.mid;
    p.eqTrebleDb = eq.treble;
    p.eqMidHz = eq.midHz;
}

bool NordEffectsChain::holdsEqualizer(bool on, float bass, float mid, float treble, float midHz) const noexcept
{
    // Runs the request through the same normalisation as setEqualizer(), then compares it with
    // both p and eq, because apply() can change p alone. True means that setEqualizer() with these
    // arguments would change nothing.
    const auto e = equalizerFor(on, bass, mid, treble, midHz);
    return p.eqActive == (e.on ? 1 : 0) && p.eqBassDb == e.bass && p.eqMidDb == e.mid && p.eqTrebleDb == e.treble
           && p.eqMidHz == e.midHz && eq.on == e.on && eq.bass == e.bass && eq.mid == e.mid && eq.treble == e.treble
           && eq.midHz == e.midHz;
}

bool NordEffectsChain::isAtRest() const noexcept
{
    // Together with the loop below this covers what advance() moves: waiting settings, the rotors,
    // the level ramp and the wet levels. At rest, a call to advance() would leave the sound
    // unchanged and can be left out.
    if (mailbox.hasFresh() || (rotary.on && units != nullptr) || levelFlag != 0)
        return false;
    float t[kSections];
    targets(t);
    // Exact equality is intended, and written as a negated == so that a NaN level reports "not at
    // rest".
    for (int s = 0; s < kSections; ++s)
        if (!(wet[s] == t[s]))
            return false;
    return true;
}

void NordEffectsChain::setRotary(bool on, bool run, int speed, int drive, bool option, int stopMode,
                                 bool fromSession) noexcept
{
    if (units == nullptr)
        return;
    // The previous state is kept to tell a switch-on, or a changed stop mode, from a repeated call
    // with the same settings. Turning the rotary off leaves the unit untouched.
    const Rotary was = rotary;
    rotary = { on, run, speed, drive, option, stopMode, fromSession };
    if (!on)
        return;
    NordRotaryUnit& r = units->rotary;
    const bool switchedOn = !was.on;
    r.driveTarget[0] = r.driveTarget[1] = clampf((float) drive / 127.0f, 0.0f, 1.0f);
    r.micTarget = option ? 1.0f : 0.0f;
    // Switched on, the rotors start from rest and the effect is in (or out) at once.
    if (switchedOn)
        r.init();
    r.engageStep = run ? 0.01f : -0.01f;
    if (switchedOn)
        r.engagePosition = run ? 0.5f : -0.5f;
    if (switchedOn || stopMode != was.stopMode)
    {
        r.setStopMode(stopMode);
        // A new stop angle makes a held stop go there.
        if (!switchedOn)
            r.speedControl = 64;
    }
    // Comes last, after init() and the stop mode, so that the speed acts on the state they have
    // set up.
    r.setSpeed(speed);
}

void NordEffectsChain::targets(float (&t)[kSections]) const noexcept
{
    // Most sections aim at 0 or 1 and let their unit apply the amount. The pedal pump's wet level
    // is the amount itself, which processBlock() turns into a gain, and the reverb's is the amount
    // fed to its mix curve.
    t[kMod1] = p.mod1Active == 0 ? 0.0f : (p.mod1TypeIndex == 11 ? p.mod1AmountValue : 1.0f);
    t[kMod2] = p.mod2Active != 0 ? 1.0f : 0.0f;
    t[kAmp] = p.ampActive != 0 ? 1.0f : 0.0f;
    t[kEq] = p.eqActive != 0 ? 1.0f : 0.0f;
    t[kComp] = p.compActive != 0 ? 1.0f : 0.0f;
    t[kDelay] = p.delayActive != 0 ? 1.0f : 0.0f;
    t[kReverb] = p.reverbActive != 0 ? p.reverbAmountValue : 0.0f;
}

bool NordEffectsChain::enterBypass() noexcept
{
    // Settings are taken before the decision, so a section that was just switched on prevents
    // bypass in this same block. processBlock() relies on this call and does not take settings
    // itself.
    takeSettings();
    float t[kSections];
    targets(t);
    for (int s = 0; s < kSections; ++s)
        if (t[s] > kQuiet || wet[s] > kQuiet)
            return false;
    if (rotary.on || tailActive != 0)
        return false;
    // Flushes residues below kQuiet to exact zero, and drops the declicks' held state so that a
    // later type change does not fade from sound played before the bypass.
    std::fill(std::begin(wet), std::end(wet), 0.0f);
    mod1Declick.valid = mod2Declick.valid = ampDeclick.valid = 0;
    tailRunning = false;
    return true;
}

void NordEffectsChain::switchMod1Type(float target, std::int32_t declickLength) noexcept
{
    const std::int32_t type = p.mod1TypeIndex;
    if (type == mod1LastType)
        return;
    const int unit = mod1UnitOf(type);
    // Restarting happens when the unit changes. Going from type 0 to 1 stays within the pan unit,
    // so its LFO runs on.
    if (mod1LastType < 0 || mod1UnitOf(mod1LastType) != unit)
    {
        switch (unit)
        {
            case 0: units->pan.restart(); break;
            case 1: units->tremolo.restart(); break;
            case 2: units->ring.reset(); break;
            case 3: units->autoWah.reset(); break;
            case 4: units->wah.reset(); break;
            case 5: units->pump.restart(); break;
            default: break; // the pedal pump has no state
        }
    }
    // A declick needs an earlier type, held output to fade from, and a section that is audible or
    // about to be. Otherwise the switch is silent and no fade is started.
    if (mod1LastType >= 0 && mod1Declick.valid != 0 && (wet[kMod1] > kQuiet || target > kQuiet))
        mod1Declick.start(declickLength);
    mod1LastType = type;
}

void NordEffectsChain::switchMod2Type(float target, std::int32_t declickLength) noexcept
{
    const std::int32_t type = p.mod2TypeIndex;
    if (type == mod2LastType)
        return;
    if (mod2LastType < 0 || mod2UnitOf(mod2LastType) != mod2UnitOf(type))
        resetMod2Unit(type);
    if (mod2LastType >= 0 && mod2Declick.valid != 0 && (wet[kMod2] > kQuiet || target > kQuiet))
        mod2Declick.start(declickLength);
    mod2LastType = type;
}

void NordEffectsChain::configureUnits() noexcept
{
    const float r = p.mod1RateValue * 127.0f, a = p.mod1AmountValue * 127.0f;
    const std::int32_t type = p.mod1TypeIndex;
    // Set for the units whose LFO can follow the host: pan, tremolo, pump, and the wah in type 8
    // alone.
    std::uint32_t* lfoPhase = nullptr;
    switch (mod1UnitOf(type))
    {
        case 0:
            units->pan.setParameters(r, a, type == 1, p.mod1SyncHz);
            lfoPhase = &units->pan.phase;
            break;
        case 1:
            units->tremolo.setParameters(r, a, type == 3, p.mod1SyncHz);
            lfoPhase = &units->tremolo.phase;
            break;
        case 2: units->ring.setParameters(r, a, type == 5); break;
        case 3: units->autoWah.setParameters(r, a, type == 7); break;
        case 4:
            units->wah.setParameters(r, a, type == 8, p.mod1SyncHz);
            if (type == 8)
                lfoPhase = &units->wah.phase;
            break;
        case 5:
            units->pump.setParameters(r, a, p.mod1SyncHz);
            lfoPhase = &units->pump.phase;
            break;
        default: break;
    }
    // Tempo lock: the LFO phase follows the host's beat position.
    if (lfoPhase != nullptr && p.mod1SyncHz > 0.0f && beatsPerSample > 0.0)
        *lfoPhase = tempoLockPhase(p.mod1SyncHz, beatsPerSample, rate, tempoPhase);
    const float r2 = p.mod2RateValue * 127.0f, a2 = p.mod2AmountValue * 127.0f;
    const std::int32_t type2 = p.mod2TypeIndex;
    switch (mod2UnitOf(type2))
    {
        case 0: units->phaser.setParameters(r2, a2); break;
        case 1: units->phaser2.setParameters(r2, a2); break;
        case 2: units->flanger.setParameters(r2, a2, type2 == 2); break;
        case 3: units->chorus.setParameters(r2, a2); break;
        case 4: units->chorus2.setParameters(r2, a2); break;
        case 5: units->vibe.setParameters(r2, a2, type2 == 6, false); break;
        case 6: units->ensemble.setParameters(r2, a2, type2 == 8); break;
        default: units->spin.setParameters(r2, a2, type2 == 11); break;
    }
    // The frequency is limited again here because p.eqMidHz has two writers, apply() and
    // setEqualizer().
    units->eq.setParameters(p.eqBassDb, p.eqMidDb, p.eqTrebleDb, clampf(p.eqMidHz, 200.0f, 8000.0f));
    units->comp.setParameters(p.compAmountValue * 127.0f, p.compFastValue != 0);
}

void NordEffectsChain::runMod1(float& x, float& y) noexcept
{
    float wx = x, wy = y;
    switch (mod1UnitOf(p.mod1TypeIndex))
    {
        case 0: units->pan.process(wx, wy); break;
        case 1: units->tremolo.process(wx, wy); break;
        case 2: units->ring.process(wx, wy); break;
        case 3: units->autoWah.process(wx, wy); break;
        case 4: units->wah.process(wx, wy); break;
        case 5: units->pump.process(wx, wy); break;
        default: break;
    }
    mixWet(x, y, wx, wy, wet[kMod1]);
}

void NordEffectsChain::resetMod2Unit(std::int32_t type) noexcept
{
    visitMod2Unit(*units, type, [](auto& unit) { unit.reset(); });
}

void NordEffectsChain::runMod2(float& x, float& y) noexcept
{
    float wx = x, wy = y;
    visitMod2Unit(*units, p.mod2TypeIndex, [&](auto& unit) { unit.process(wx, wy); });
    mixWet(x, y, wx, wy, wet[kMod2]);
}

void NordEffectsChain::delaySendEffect(void* owner, int effect, float& left, float& right) noexcept
{
    // A static callback for the delay unit: `owner` is the NordEffectUnits pointer that
    // processBlock() puts into sendEffect. Effects 0 and 7..10 leave the samples as they are.
    auto& u = *static_cast<NordEffectUnits*>(owner);
    switch (effect)
    {
        case 1:
        case 2: u.delayEnsemble.process(left, right); break;
        case 3:
        case 4: u.delayVibe.process(left, right); break;
        case 5: u.delayChorus.process(left, right); break;
        case 6: u.delayChorus2.process(left, right); break;
        default: break;
    }
}

void NordEffectsChain::configureDelay(float delayTarget) noexcept
{
    NordEffectUnits& u = *units;
    const std::int32_t m = p.delayModeIndex >= 2 ? p.delayModeIndex - 1 : 0;
    const float f = p.delayFeedbackValue;
    u.delay.setParameters(p.delaySeconds, p.delayMixValue * 127.0f, f * 127.0f, p.delayPingPongValue != 0,
                          p.delayFilterIndex, p.delayAnalogValue != 0, m);
    // The delay is coming back from silence, so old echoes are cleared. The -1 also makes `fresh`
    // true below, which resets the modulation unit of the chosen effect.
    if (wet[kDelay] <= kQuiet && delayTarget > kQuiet)
    {
        u.delay.reset();
        delayLastMode = -1;
    }
    // Effects 1..6 run on the chain's own units with fixed voicings that the
    // feedback amount thins out; 7..10 live in the delay unit itself.
    const bool fresh = m != delayLastMode;
    switch (m)
    {
        case 1:
        case 2:
            // With the feedback f at 0.5, effect 1 gets an amount of 32 - 11 = 21 and effect 2
            // gets 60 - 15 = 45.
            u.delayEnsemble.setParameters(m == 1 ? 64.0f : 96.0f,
                                          std::floor(m == 1 ? 32.0f - 22.0f * f : 60.0f - 30.0f * f), true);
            if (fresh)
                u.delayEnsemble.reset();
            break;
        case 3:
        case 4:
            u.delayVibe.setParameters(m == 3 ? 70.0f : 50.0f, std::floor(70.0f - 30.0f * f), m == 4, true);
            if (fresh)
                u.delayVibe.reset();
            break;
        case 5:
            u.delayChorus.setParameters(32.0f, std::floor(64.0f - 32.0f * f));
            if (fresh)
                u.delayChorus.reset();
            break;
        case 6:
            u.delayChorus2.setParameters(85.0f, std::floor(100.0f - 68.0f * f));
            if (fresh)
                u.delayChorus2.reset();
            break;
        default: break;
    }
    delayLastMode = m;
}

void NordEffectsChain::runRotary(float& x, float& y) noexcept
{
    // In this case the rotary is fed the mono average of both channels.
    if (rotary.fromSession)
        x = y = (x + y) / 2.0f;
    units->rotary.process(x, y);
}

void NordEffectsChain::processBlock(float* left, float* right, int n) noexcept
{
    if (n < 1 || left == nullptr)
        return;
    // A missing right channel is aliased to the left. `stereo` then guards each write to right[i];
    // without it the gains in the bypass path would be applied twice to the same sample.
    if (right == nullptr)
        right = left;
    const bool stereo = right != left;
    if (enterBypass())
    {
        const float g = outputGain * inputGain;
        if (g != 1.0f)
            for (int i = 0; i < n; ++i)
            {
                left[i] *= g;
                if (stereo)
                    right[i] *= g;
            }
        if (levelFlag != 0)
        {
            const float c = levelCoefficient;
            for (int i = 0; i < n; ++i)
            {
                // One-pole glide towards targetLevel. From 0 to a target of 1 at 48 kHz, the first
                // sample reaches about 0.0023.
                currentLevel = std::max((1.0f - c) * targetLevel + c * currentLevel, 0.0f);
                left[i] *= currentLevel;
                if (stereo)
                    right[i] *= currentLevel;
            }
        }
        return;
    }
    if (units == nullptr || reverb2 == nullptr)
        return;

    float t[kSections];
    targets(t);
    // Type changes are handled before any wet level moves, since the declick decision compares the
    // levels the last block ended with to the new targets.
    const std::int32_t d = NordDeclick::lengthFor(rate);
    switchMod1Type(t[kMod1], d);
    switchMod2Type(t[kMod2], d);
    // AMP: a new type, or the section coming back from silence, starts from
    // clean stages (smoothed values at their targets).
    units->amp.setParameters(p.ampTypeIndex, p.ampDriveValue, p.eqMidFreqControl, (float) p.ampTone);
    if (p.ampTypeIndex != ampLastType || (wet[kAmp] <= kQuiet && t[kAmp] > kQuiet))
        units->amp.reset();
    if (p.ampTypeIndex != ampLastType)
    {
        if (ampLastType >= 0 && ampDeclick.valid != 0 && (wet[kAmp] > kQuiet || t[kAmp] > kQuiet))
            ampDeclick.start(d);
        ampLastType = p.ampTypeIndex;
    }
    // Per-sample glide factors: a 12 ms time constant for the sections, and a tenth of that for
    // the compressor.
    const float k = 1.0f - std::exp(-1.0f / ((float) rate * 0.012f));
    const float kc = 1.0f - std::exp(-1.0f / ((float) rate * 0.0012f));
    // Clears filter history left from the last time the section was heard, which would otherwise
    // sound as it fades in.
    if (wet[kEq] <= kQuiet && t[kEq] > kQuiet)
        units->eq.reset();
    if (wet[kComp] <= kQuiet && t[kComp] > kQuiet)
        units->comp.reset();
    // Runs after the switches above, which may restart an LFO: a tempo-locked phase has to be
    // written last.
    configureUnits();
    configureDelay(t[kDelay]);
    const bool delayRuns = t[kDelay] > kQuiet || wet[kDelay] > kQuiet;
    const NordDelaySendEffect sendEffect { units.get(), &NordEffectsChain::delaySendEffect };

    bool settled = true;
    // Settled means that one more step would change no wet level in float arithmetic. The glide
    // can then be skipped for the whole block and the reverb gains computed once.
    for (int s = 0; s < kSections; ++s)
        if (wet[s] + (t[s] - wet[s]) * (s == kComp ? kc : k) != wet[s])
            settled = false;
    const float c = levelCoefficient;
    const bool rampSettled = (1.0f - c) * targetLevel + c * currentLevel == currentLevel;
    float inputPeak = 0.0f;
    float wetPeak = 0.0f; // of the delay's and the reverb's returns
    // REVERB: runs while on, fading or sounding; its send stops at once when
    // switched off, its return fades with the wet level.
    configureReverb();
    const bool reverbRuns = t[kReverb] > kQuiet || wet[kReverb] > kQuiet || tailActive != 0;
    const bool reverbSend = t[kReverb] > kQuiet;
    const float reverbJ0 = fxMixFromControl(wet[kReverb] * 127.0f);
    // Equal-power partner of the reverb gain, as the squares add up to 1: a return of 0.6 goes
    // with a dry gain of 0.8.
    const float reverbR0 = std::sqrt(1.0f - reverbJ0 * reverbJ0);

    for (int i = 0; i < n; ++i)
    {
        if (!settled)
            for (int s = 0; s < kSections; ++s)
                wet[s] += (t[s] - wet[s]) * (s == kComp ? kc : k);
        float x = inputGain * left[i];
        float y = inputGain * (stereo ? right[i] : left[i]);
        inputPeak = std::max(inputPeak, std::max(std::abs(x), std::abs(y)));

        if (wet[kMod1] > kQuiet)
        {
            if (p.mod1TypeIndex == 11)
            {
                // The wet level already carries the amount, so the gain is applied directly;
                // running it through mixWet() as well would count the level twice.
                const float g = NordPumpUnit::pedalGain(wet[kMod1]);
                x *= g;
                y *= g;
            }
            else
                runMod1(x, y);
        }
        mod1Declick.process(x, y);
        if (wet[kMod2] > kQuiet)
            runMod2(x, y);
        mod2Declick.process(x, y);
        if (wet[kEq] > kQuiet)
        {
            float ex = x, ey = y;
            units->eq.process(ex, ey);
            mixWet(x, y, ex, ey, wet[kEq]);
        }
        if (wet[kAmp] > kQuiet)
        {
            float ax = x, ay = y;
            units->amp.process(ax, ay);
            mixWet(x, y, ax, ay, wet[kAmp]);
        }
        ampDeclick.process(x, y);
        if (wet[kComp] > kQuiet)
        {
            float cx = x, cy = y;
            units->comp.pushFrame(cx, cy);
            mixWet(x, y, cx, cy, wet[kComp]);
        }
        if (delayRuns)
        {
            float dx = x, dy = y;
            units->delay.process(dx, dy, sendEffect);
            // Measures what the delay adds to the sound, as output minus input scaled by the wet
            // level, so the dry signal alone does not hold the tail open.
            wetPeak = std::max(wetPeak, std::max(std::abs(dx - x), std::abs(dy - y)) * wet[kDelay]);
            mixWet(x, y, dx, dy, wet[kDelay]);
        }
        x *= outputGain;
        y *= outputGain;
        if (levelFlag != 0)
        {
            // The ramp advances once per sample whichever position the level takes. If
            // levelBeforeRotary is set the order is level, rotary, reverb, and the reverb rings on
            // when the level falls; otherwise it is reverb, rotary, level, and the level scales
            // the tail too.
            if (!rampSettled)
                currentLevel = std::max((1.0f - c) * targetLevel + c * currentLevel, 0.0f);
            if (levelBeforeRotary != 0)
            {
                x *= currentLevel;
                y *= currentLevel;
            }
        }
        if (rotary.on && levelBeforeRotary != 0)
            runRotary(x, y);
        if (reverbRuns)
        {
            if (settled)
                runReverb(x, y, reverbSend, reverbJ0, reverbR0, wetPeak);
            else
            {
                // While the wet level moves, both gains are recomputed per sample, so the fade
                // stays equal-power throughout.
                const float j = fxMixFromControl(wet[kReverb] * 127.0f);
                runReverb(x, y, reverbSend, j, std::sqrt(1.0f - j * j), wetPeak);
            }
        }
        if (rotary.on && levelBeforeRotary == 0)
            runRotary(x, y);
        if (levelFlag != 0 && levelBeforeRotary == 0)
        {
            x *= currentLevel;
            y *= currentLevel;
        }
        // Keeps infinities and NaN from reaching the caller's buffers.
        left[i] = nordFiniteOrZero(x);
        if (stereo)
            right[i] = nordFiniteOrZero(y);
    }

    // Tail: a delay or reverb that still sounds keeps the chain out of bypass.
    const bool echoes = t[kDelay] > kQuiet || wet[kDelay] > kQuiet || t[kReverb] > kQuiet || wet[kReverb] > kQuiet;
    // Either loud input into an active echo or an audible return restarts the count, so the limit
    // below measures continuous quiet.
    if ((echoes && inputPeak > kQuiet) || wetPeak > 0.000015f)
    {
        tailSamples = 0;
        tailActive = 1;
    }
    else if (tailActive != 0)
    {
        tailSamples += n;
        // The wait must outlast the gap between two echoes: a 0.5 s delay gives 1.075 s, about
        // 51600 samples at 48 kHz, and a 0.1 s delay gets the 0.3 s minimum. Reverb types from 2
        // up wait at least one second.
        double limit =
            t[kDelay] > kQuiet || wet[kDelay] > kQuiet ? std::max(0.3, 2.15 * (double) p.delaySeconds) : 0.25;
        if (p.reverbTypeIndex >= 2 && (t[kReverb] > kQuiet || wet[kReverb] > kQuiet))
            limit = std::max(limit, 1.0);
        if (tailSamples >= (std::int32_t)(limit * rate))
            tailSamples = 0, tailActive = 0;
    }
    tailRunning = tailActive != 0;
}

void NordEffectsChain::advance(int n) noexcept
{
    if (n < 1)
        return;
    takeSettings();
    if (rotary.on && units != nullptr)
    {
        // The rotors advance in whole ticks, and the fraction is carried over so that none are
        // lost. 64 samples at 48 kHz are 28.93 ticks: the first call advances 28, the next 29.
        const double ticks = n * 21701.171875 / rate + rotaryTickPhase;
        const double whole = std::floor(ticks);
        rotaryTickPhase = ticks - whole;
        units->rotary.advance((int) whole);
    }
    // The closed form of n steps of the per-sample ramp in processBlock(), so an idle channel's
    // level ends where a processed one would, up to rounding.
    if (levelFlag != 0)
        currentLevel =
            std::max((float) std::pow((double) levelCoefficient, n) * (currentLevel - targetLevel) + targetLevel, 0.0f);
    float t[kSections];
    targets(t);
    // Idle channels advance by the same block length every time: the glide's
    // factor is made once per length and rate.
    if (n != idleGlideMadeFor || rate != idleGlideRate)
    {
        idleGlideMadeFor = n;
        idleGlideRate = rate;
        // The share of the remaining distance covered in n samples at a 15 ms time constant: 480
        // samples at 48 kHz cover about 49 percent. Here the compressor glides like the rest.
        idleGlide = 1.0f - (float) std::exp(-(double) n / (rate * 0.015));
    }
    const float q = idleGlide;
    for (int s = 0; s < kSections; ++s)
        wet[s] += (t[s] - wet[s]) * q;
}

void NordEffectsChain::configureReverb() noexcept
{
    const std::int32_t type = p.reverbTypeIndex;
    // The two types and three tones form one index, 0..5: type 1 with tone 1 gives 4.
    if (type < 2)
        units->reverb.setVariation(std::clamp(type * 3 + p.reverbToneIndex, 0, 5));
    else
        reverb2->setType((type - 2) / 2, p.reverbToneIndex, type & 1);
}

void NordEffectsChain::runReverb(float& x, float& y, bool send, float j, float r, float& wetPeak) noexcept
{
    // With the send closed the reverb is fed silence but keeps running, so its tail decays
    // naturally while the dry signal passes.
    float rx = send ? x : 0.0f, ry = send ? y : 0.0f;
    if (p.reverbTypeIndex < 2)
        units->reverb.process(rx, ry);
    else
        reverb2->process(rx, ry);
    x = r * x + j * rx;
    y = r * y + j * ry;
    // The return is measured after its gain, so a reverb faded to nothing does not keep the chain
    // out of bypass.
    wetPeak = std::max(wetPeak, j * std::max(std::abs(rx), std::abs(ry)));
}
