/*
 * Turns queued note and controller events into stereo blocks of organ plus layers. The event entry
 * points check their arguments and queue an event with its sample offset; process hands the due
 * events to dispatch, which drives the core and passes the layers just the moments a note starts
 * or stops for them. The core then fills the work buffers, zoneBlock reshapes them in place, the
 * layers add to them, and a last loop applies level, DC blocking and clipping. Setters keep a copy
 * in the engine and forward it to the active and the standby slot. A successful prepare must come
 * first: until then events are refused and process gives silence.
 */
#include "organ/engine/WorshipHybridEngine.h"

#include "organ/engine/OrganCoefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavreldaw::organ
{
namespace
{
// Xored into a seed to derive the seeds of the core, the layers and the standby slot from one
// number; hybridTag also replaces a seed of 0.
constexpr std::uint64_t hybridTag = OrganRandom::tag("HYBRIDOR");
constexpr std::uint64_t coreTag = OrganRandom::tag("TONEWHEE");
constexpr std::uint64_t layersTag = OrganRandom::tag("WORSHIPL");
constexpr std::uint64_t standbyTag = OrganRandom::tag("BSTATESE");

// Indices into the core's parameter set. The family is written again after each bulk copy or
// intensity change, so the core stays on hybridFamily.
constexpr std::uint16_t familyParameter = 0, qualityParameter = 1, intensityParameter = 53;
constexpr float hybridFamily = 3.0f;

// Keeps decaying filter states out of the denormal range, where arithmetic can be very slow. A NaN
// fails the comparison and passes through, so this does not replace a finiteness check.
float flushTiny(float x) noexcept { return std::fabs(x) < 1e-20f ? 0.0f : x; }

bool validManual(int m) noexcept { return m >= 0 && m <= 2; }
bool validKey(int k) noexcept { return k >= 0 && k <= 127; }
} // namespace

WorshipHybridEngine::WorshipHybridEngine() noexcept = default;

// A smoothstep from 1 down to 0.92, with zero slope at both ends so there is no kink at 0.55. For
// x = 0.775, t is 0.5, the curve gives 0.5 and the gain is 0.96. The fallback 0.35 lies below the
// bend and gives unity.
float WorshipHybridEngine::compensationGain(float x) noexcept
{
    const float t = std::clamp((coeff::finiteOr(x, 0.35f) - 0.55f) / 0.45f, 0.0f, 1.0f);
    return 1.0f - 0.08f * t * t * (3.0f - 2.0f * t);
}

bool WorshipHybridEngine::prepare(const WorshipHybridConfig& c) noexcept
{
    // 1-2.
    prepared = false;
    // A refused configuration leaves config as it was, but prepared is already false, so the
    // engine stays silent until a later prepare succeeds.
    if (!coeff::within(c.sampleRate, 32000.0, 192000.0) || c.maximumBlock == 0 || c.maximumBlock > maxBlock)
        return false;
    config = c;
    if (config.quality > 2)
        config.quality = 1;
    // Resolved in config itself, because prepareStandby later derives its own seed from
    // config.seed.
    if (config.seed == 0)
        config.seed = hybridTag;
    activeSlot = 0;
    // A standby built under the earlier configuration may have another sample rate or block size,
    // so it has to be prepared again.
    standbyReady = false;

    // 3.
    auto& slot = slots[activeSlot];
    if (!prepareSlot(slot, config.seed))
        return false;

    // 4: band splits and the DC blocker.
    const double sr = config.sampleRate;
    c180 = coeff::onePoleCoefficient(sr, 180.0);
    c900 = coeff::onePoleCoefficient(sr, 900.0);
    c3200 = coeff::onePoleCoefficient(sr, 3200.0);
    // Pole of a high-pass with its corner near 8 Hz. At 48000 Hz this is exp(-0.00105), about
    // 0.99895; a fixed value would move the corner with the sample rate.
    dcCoefficient = (float) std::exp(-6.2831855 * 8.0 / sr);

    // 5-6.
    intensity = coeff::limited(intensity, 0.0f, 1.0f, 0.35f);
    outputLevel = coeff::limited(outputLevel, 0.0f, 1.5f, 0.92f);
    compensation.coefficient = layerTimeCoefficient(sr, 90.0);
    compensation.snap(compensationGain(intensity));
    output.coefficient = layerTimeCoefficient(sr, 45.0);
    output.snap(outputLevel);

    // 7.
    applyIntensity(slot, intensity);
    // The settings and inputs are read back after being set, so the engine's copies match what the
    // mix holds.
    slot.autoMix.setSettings(autoMixSettings);
    autoMixSettings = slot.autoMix.getSettings();
    slot.autoMix.setInputs(autoMixInputs);
    autoMixInputs = slot.autoMix.getInputs();

    // 8-9.
    samplesRendered = rejectedEvents = failedEvents = nonFiniteSamples = 0;
    queue.clear();
    clearManuals();
    for (auto& w : work)
        w.fill(0.0f);
    prepared = true;
    // Refreshes the status at once, so a caller does not see the figures of an earlier run before
    // the first block.
    publish(AutoMixGains {}, 0.0f, 0.0f);
    return true;
}

// Builds one slot from config, for prepare and prepareStandby alike. The slot counts as prepared
// only after the core, the layers and the mix have all succeeded; the first failure skips the rest
// and leaves the flag false.
bool WorshipHybridEngine::prepareSlot(HybridSlot& slot, std::uint64_t seed) noexcept
{
    slot.prepared = false;
    // Zero can still arrive here: prepareStandby's xor gives 0 when config.seed equals standbyTag.
    const std::uint64_t s = seed != 0 ? seed : hybridTag;
    TonewheelOrganConfig core;
    core.sampleRate = config.sampleRate;
    core.maximumBlock = config.maximumBlock;
    core.seed = s ^ coreTag;
    core.quality = config.quality;
    WorshipLayerSynthConfig layers;
    layers.sampleRate = config.sampleRate;
    layers.maximumBlock = config.maximumBlock;
    layers.quality = config.quality;
    layers.seed = s ^ layersTag;
    if (!slot.core.prepare(core) || !slot.layers.prepare(layers)
        || !slot.autoMix.prepare(config.sampleRate, config.maximumBlock))
        return false;
    slot.core.getParameters().set(familyParameter, hybridFamily);
    slot.core.getParameters().set(qualityParameter, (float) config.quality);
    slot.autoMix.setSettings(autoMixSettings);
    slot.autoMix.setInputs(autoMixInputs);
    applyIntensity(slot, intensity);
    slot.channel = {};
    slot.prepared = true;
    return true;
}

// Clears the running state, including the band filters and the DC blocker, but leaves
// slot.prepared alone, so the slot can be used again without another prepare.
void WorshipHybridEngine::resetSlot(HybridSlot& slot) noexcept
{
    slot.core.reset();
    slot.layers.reset();
    slot.autoMix.reset();
    slot.channel = {};
}

// Limits x itself, so callers may pass an unchecked value; prepareSlot does so before prepare has
// limited the member.
void WorshipHybridEngine::applyIntensity(HybridSlot& slot, float x) noexcept
{
    x = coeff::limited(x, 0.0f, 1.0f, 0.35f);
    slot.core.getParameters().set(familyParameter, hybridFamily);
    slot.core.getParameters().set(intensityParameter, x);
    slot.layers.setIntensity(x);
}

// The two records must change together: bit m of holding[k] is set exactly when manual m has key k
// down or sustained. Clearing one alone would give dispatch false starts or stops for the layers.
void WorshipHybridEngine::clearManuals() noexcept
{
    for (auto& m : manuals)
        m = HybridManualState {};
    holding.fill(0);
}

// Drops pending events, held keys and counters but keeps the settings and the layer mask. It may
// be called before prepare, as unprepared slots are skipped.
void WorshipHybridEngine::reset() noexcept
{
    samplesRendered = rejectedEvents = failedEvents = nonFiniteSamples = 0;
    queue.clear();
    clearManuals();
    if (slots[activeSlot].prepared)
        resetSlot(slots[activeSlot]);
    if (standbyReady)
        resetSlot(slots[standbySlot]);
    compensation.snap(compensationGain(intensity));
    output.snap(outputLevel);
    publish(slots[activeSlot].autoMix.getGains(), 0.0f, 0.0f);
}

// Counts the refusal and returns false, so an entry point can refuse and report in one statement.
bool WorshipHybridEngine::reject() noexcept
{
    ++rejectedEvents;
    return false;
}

bool WorshipHybridEngine::queueEvent(const OrganEngineEvent& e) noexcept
{
    // Equal offsets keep arrival order, with every all-notes-off behind the
    // other events of its offset.
    const auto allNotesOffStaysBehind = [](const OrganEngineEvent& queued, const OrganEngineEvent& added) {
        // True lets the added event go ahead of the queued one. A note on added at offset 64 after
        // an all-notes-off at 64 is thus placed before it. Kind, manual and key are not checked
        // here; dispatch does that before it indexes its tables.
        return queued.kind == OrganEngineEvent::allNotesOff && added.kind != OrganEngineEvent::allNotesOff;
    };
    if (!prepared || !queue.insert(e, allNotesOffStaysBehind))
        return reject();
    return true;
}

bool WorshipHybridEngine::noteOn(int manual, int key, int velocity, std::uint32_t offset) noexcept
{
    if (!validManual(manual) || !validKey(key))
        return reject();
    // As in MIDI, a note on with velocity 0 is a release; negative values are treated the same
    // way.
    if (velocity <= 0)
        return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOff, manual, key, 0, offset));
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOn, manual, key, std::clamp(velocity, 1, 127), offset));
}

bool WorshipHybridEngine::noteOff(int manual, int key, std::uint32_t offset) noexcept
{
    if (!validManual(manual) || !validKey(key))
        return reject();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::noteOff, manual, key, 0, offset));
}

bool WorshipHybridEngine::setSustain(int manual, bool down, std::uint32_t offset) noexcept
{
    if (!validManual(manual))
        return reject();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::sustain, manual, 0, down ? 127 : 0, offset));
}

bool WorshipHybridEngine::allNotesOff(int manual, std::uint32_t offset) noexcept
{
    if (!validManual(manual))
        return reject();
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::allNotesOff, manual, 0, 0, offset));
}

bool WorshipHybridEngine::allNotesOffAllManuals(std::uint32_t offset) noexcept
{
    // Checks room for all three first, so the manuals are released together or not at all. With
    // 1021 events queued they just fit; with 1022 the call is refused and counts as one rejection.
    if (queue.size() + 3 > queueCapacity)
        return reject();
    for (int m = 0; m < 3; ++m)
        if (!queueEvent(OrganEngineEvent::make(OrganEngineEvent::allNotesOff, m, 0, 0, offset)))
            return false;
    return true;
}

bool WorshipHybridEngine::setExpression(int value, std::uint32_t offset) noexcept
{
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::expression, 0, 0, std::clamp(value, 0, 127), offset));
}

bool WorshipHybridEngine::setVolume(int value, std::uint32_t offset) noexcept
{
    return queueEvent(OrganEngineEvent::make(OrganEngineEvent::volume, 0, 0, std::clamp(value, 0, 127), offset));
}

// The organ's compensation glides to its new target while the core and the layers are given the
// new value directly. The published status shows it from the next publish on.
void WorshipHybridEngine::setIntensity(float x) noexcept
{
    intensity = coeff::limited(x, 0.0f, 1.0f, 0.35f);
    compensation.setTarget(compensationGain(intensity));
    if (prepared)
        applyIntensity(slots[activeSlot], intensity);
    if (standbyReady)
        applyIntensity(slots[standbySlot], intensity);
}

void WorshipHybridEngine::setOutputLevel(float x) noexcept
{
    // A NaN keeps the previous level; without the test it would pass through clamp, whose
    // comparisons all fail for it. Infinities end at 0 or 1.5.
    if (!std::isnan(x))
        outputLevel = std::clamp(x, 0.0f, 1.5f);
    output.setTarget(outputLevel);
}

void WorshipHybridEngine::setAutoMixSettings(const HybridAutoMixSettings& s) noexcept
{
    // Before prepare the raw settings just wait here. Once prepared, the active mix's own version
    // replaces them, and that is what the standby receives, so both slots agree.
    autoMixSettings = s;
    if (prepared)
    {
        slots[activeSlot].autoMix.setSettings(s);
        autoMixSettings = slots[activeSlot].autoMix.getSettings();
    }
    if (standbyReady)
        slots[standbySlot].autoMix.setSettings(autoMixSettings);
}

void WorshipHybridEngine::setAutoMixInputs(const HybridEnvelopeInputs& in) noexcept
{
    autoMixInputs = in;
    if (prepared)
    {
        slots[activeSlot].autoMix.setInputs(in);
        autoMixInputs = slots[activeSlot].autoMix.getInputs();
    }
    if (standbyReady)
        slots[standbySlot].autoMix.setInputs(autoMixInputs);
}

bool WorshipHybridEngine::setLayerManualMask(int mask) noexcept
{
    // Only between notes: a changed mask would strand layer voices.
    if (mask < 0 || mask >= 8 || queue.size() != 0)
        return false;
    for (const auto& m : manuals)
        for (int key = 0; key < 128; ++key)
            if (m.down[(std::size_t) key] || m.sustained[(std::size_t) key])
                return false;
    layerManualMask = mask;
    return true;
}

// Looks only at manuals in the layer mask, so a key held on another manual does not count.
bool WorshipHybridEngine::anyKeyForLayers() const noexcept
{
    for (int key = 0; key < 128; ++key)
        if (soundsForLayers(key))
            return true;
    return false;
}

// Applies one event to the core, then to the key records, and tells the layers only when
// soundsForLayers changes. With mask 3, key 60 on manual 0 makes holding 1 and starts the layer
// note; manual 1 makes it 3 and nothing is sent. Releasing manual 0 leaves 2, still sounding, and
// releasing manual 1 gives 0 and the note off.
void WorshipHybridEngine::dispatch(const OrganEngineEvent& e) noexcept
{
    auto& slot = slots[activeSlot];
    auto& core = slot.core;
    auto& layers = slot.layers;
    const int m = e.manual;
    // Keeps the index inside the 128-entry tables for events queued directly: key 200 becomes 72.
    const int key = e.key & 127;
    const auto k = (std::size_t) key;
    const std::uint32_t at = e.offset;
    bool ok = true;
    switch (e.kind)
    {
        case OrganEngineEvent::noteOn:
        {
            ok = core.noteOn(m, key, e.value, at);
            if (!validManual(m))
                break;
            const bool before = soundsForLayers(key);
            manuals[(std::size_t) m].down[k] = true;
            // A restruck key is held by the finger again, not by the pedal. If it was still
            // sounding for the layers, they get no second note on.
            manuals[(std::size_t) m].sustained[k] = false;
            holding[k] = (std::uint8_t) (holding[k] | 1u << m);
            // The layer call stands to the left of the && so that it runs even when the core has
            // already failed; the other cases rely on the same order.
            if (!before && soundsForLayers(key))
                ok = layers.noteOn(key, e.value, at) && ok;
            break;
        }
        case OrganEngineEvent::noteOff:
        {
            ok = core.noteOff(m, key, at);
            if (!validManual(m))
                break;
            auto& manual = manuals[(std::size_t) m];
            const bool before = soundsForLayers(key);
            // A key not held is not sustained by its release.
            manual.sustained[k] = manual.pedal && (manual.down[k] || manual.sustained[k]);
            manual.down[k] = false;
            if (!manual.sustained[k])
                holding[k] = (std::uint8_t) (holding[k] & ~(1u << m));
            // A key kept by the pedal still has its bit in holding, so the layers play on until
            // the pedal is released.
            if (before && !soundsForLayers(key))
                ok = layers.noteOff(key, at) && ok;
            break;
        }
        case OrganEngineEvent::allNotesOff:
        {
            ok = core.allNotesOff(m, at);
            if (!validManual(m))
                break;
            auto& manual = manuals[(std::size_t) m];
            for (int n = 0; n < 128; ++n)
            {
                // Keys also held on another manual of the mask keep their layer note, as their
                // other bit remains.
                const bool before = soundsForLayers(n);
                manual.down[(std::size_t) n] = false;
                manual.sustained[(std::size_t) n] = false;
                holding[(std::size_t) n] = (std::uint8_t) (holding[(std::size_t) n] & ~(1u << m));
                if (before && !soundsForLayers(n))
                    ok = layers.noteOff(n, at) && ok;
            }
            // The pedal is forgotten as well, so later releases on this manual end their notes
            // until a new pedal-down event arrives.
            manual.pedal = false;
            // With no key left for the layers, every layer voice ends: one
            // whose note off a full queue dropped is not known by its key.
            if (!anyKeyForLayers())
                ok = layers.allNotesOff(at) && ok;
            break;
        }
        case OrganEngineEvent::sustain:
        {
            ok = core.setSustain(m, e.value != 0, at);
            if (!validManual(m))
                break;
            auto& manual = manuals[(std::size_t) m];
            manual.pedal = e.value != 0;
            // Pressing the pedal changes no key by itself; keys become sustained when they are
            // released.
            if (manual.pedal)
                break;
            for (int n = 0; n < 128; ++n)
            {
                const bool before = soundsForLayers(n);
                // Keys still down keep their bit and sound on; those held by the pedal alone are
                // let go.
                if (!manual.down[(std::size_t) n])
                {
                    manual.sustained[(std::size_t) n] = false;
                    holding[(std::size_t) n] = (std::uint8_t) (holding[(std::size_t) n] & ~(1u << m));
                }
                if (before && !soundsForLayers(n))
                    ok = layers.noteOff(n, at) && ok;
            }
            break;
        }
        case OrganEngineEvent::expression:
            ok = core.setExpression(e.value, at);
            // The core takes the 0 to 127 value and the layers a fraction: 64 becomes about 0.504.
            // Volume, below, goes to the core alone.
            ok = layers.setExpression((float) e.value / 127.0f, at) && ok;
            break;
        case OrganEngineEvent::volume:
            ok = core.setVolume(e.value, at);
            break;
        default:
            ok = false;
            break;
    }
    // One event adds at most one failure, however many of its calls failed.
    if (!ok)
        ++failedEvents;
}

// The bands are differences of neighbouring low-passes, so with both gains at 1 they add back to
// the input. With l1 = 0.1, l2 = 0.3, l3 = 0.4 and x = 0.5, a low-mid gain of 0.5 and mid gain of
// 1 give 0.1 + 0.1 + 0.1 + 0.1 = 0.4 before trim. The lowest and highest bands have no gain of
// their own.
void WorshipHybridEngine::zoneBlock(std::array<ZoneState, 2>& channel, float* left, float* right, std::uint64_t n,
                                    const AutoMixGains& g, float trim) noexcept
{
    // Each channel's one-poles and band sum, a non-finite input or sum
    // taken as +0 and a stage below 1e-20 flushed to +0, then the
    // compensation; left and right side by side in two lanes, each lane the
    // arithmetic of its own channel.
#if defined(__SSE2__)
    const auto stage = [](float ZoneState::*member, const std::array<ZoneState, 2>& c) {
        return _mm_setr_ps(c[0].*member, c[1].*member, 0.0f, 0.0f);
    };
    __m128 l1 = stage(&ZoneState::l1, channel), l2 = stage(&ZoneState::l2, channel), l3 = stage(&ZoneState::l3, channel);
    const __m128 k180 = _mm_set1_ps(c180), k900 = _mm_set1_ps(c900), k3200 = _mm_set1_ps(c3200);
    const __m128 lowMid = _mm_set1_ps(g.lowMidGain), mid = _mm_set1_ps(g.midGain), trimmed = _mm_set1_ps(trim);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinite = _mm_set1_ps(std::numeric_limits<float>::infinity()), tiny = _mm_set1_ps(1e-20f);
    // With the sign masked off, infinity and NaN both fail the less-than test, and the resulting
    // zero mask turns them into +0.
    const auto finiteOrZero = [&](__m128 v) { return _mm_and_ps(v, _mm_cmplt_ps(_mm_and_ps(v, magnitude), infinite)); };
    const auto flush = [&](__m128 v) { return _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(v, magnitude), tiny), v); };
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // Stepped once per sample and shared by both lanes, so the channels keep the same gain and
        // the glide does not run at double speed.
        const __m128 a = _mm_set1_ps(stepSnapping(compensation));
        // Single-float loads need no alignment and read nothing past sample n - 1. The result
        // holds left, right, 0, 0.
        const __m128 x = finiteOrZero(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
        l1 = flush(_mm_add_ps(l1, _mm_mul_ps(_mm_sub_ps(x, l1), k180)));
        l2 = flush(_mm_add_ps(l2, _mm_mul_ps(_mm_sub_ps(x, l2), k900)));
        l3 = flush(_mm_add_ps(l3, _mm_mul_ps(_mm_sub_ps(x, l3), k3200)));
        const __m128 bands = _mm_add_ps(_mm_add_ps(_mm_add_ps(l1, _mm_mul_ps(_mm_sub_ps(l2, l1), lowMid)),
                                                   _mm_mul_ps(_mm_sub_ps(l3, l2), mid)),
                                        _mm_sub_ps(x, l3));
        const __m128 y = _mm_mul_ps(finiteOrZero(_mm_mul_ps(trimmed, bands)), a);
        _mm_store_ss(left + i, y);
        _mm_store_ss(right + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    // The filter states go back to the channel so the next block continues without a jump; the two
    // upper lanes are unused.
    alignas(16) float s1[4], s2[4], s3[4];
    _mm_store_ps(s1, l1);
    _mm_store_ps(s2, l2);
    _mm_store_ps(s3, l3);
    for (std::size_t c = 0; c < 2; ++c)
    {
        channel[c].l1 = s1[c];
        channel[c].l2 = s2[c];
        channel[c].l3 = s3[c];
    }
#else
    // The same sums in the same grouping as the SSE2 branch. A change to one branch must be made
    // in the other, or the sound will depend on the build.
    const auto zone = [&](ZoneState& z, float x) {
        if (!std::isfinite(x))
            x = 0.0f;
        z.l1 = flushTiny(z.l1 + (x - z.l1) * c180);
        z.l2 = flushTiny(z.l2 + (x - z.l2) * c900);
        z.l3 = flushTiny(z.l3 + (x - z.l3) * c3200);
        const float y = trim * (z.l1 + (z.l2 - z.l1) * g.lowMidGain + (z.l3 - z.l2) * g.midGain + (x - z.l3));
        return std::isfinite(y) ? y : 0.0f;
    };
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const float a = stepSnapping(compensation);
        left[i] = zone(channel[0], left[i]) * a;
        right[i] = zone(channel[1], right[i]) * a;
    }
#endif
}

void WorshipHybridEngine::silence(const HybridRenderBlock& block) const noexcept
{
    // The request may be one that process refused for its size, so at most maxBlock samples are
    // cleared. Null buffers are skipped.
    const std::size_t n = (std::size_t) std::min<std::uint64_t>(block.numSamples, maxBlock);
    if (block.left != nullptr)
        std::fill_n(block.left, n, 0.0f);
    if (block.right != nullptr && block.right != block.left)
        std::fill_n(block.right, n, 0.0f);
    if (block.spaceLeft != nullptr)
        std::fill_n(block.spaceLeft, n, 0.0f);
    if (block.spaceRight != nullptr && block.spaceRight != block.spaceLeft)
        std::fill_n(block.spaceRight, n, 0.0f);
}

bool WorshipHybridEngine::process(const HybridRenderBlock& block) noexcept
{
    // 1.
    const std::uint64_t n = block.numSamples;
    // A refused block leaves the queue untouched, so its events wait for the next accepted block.
    if (!prepared || block.left == nullptr || n == 0 || n > config.maximumBlock || n > maxBlock)
    {
        silence(block);
        return false;
    }
    auto& slot = slots[activeSlot];

    // 2: this block's events, each travelling on with its offset.
    std::uint64_t handled = 0;
    // Relies on the queue being ordered by offset: the loop stops at the first event at or beyond
    // n. In a block of 256, an event at 300 stays queued.
    while (handled < queue.size() && queue[handled].offset < n)
        dispatch(queue[handled++]);
    queue.consume(handled, n);

    // 3: the automatic mix, once per block.
    const AutoMixGains gains = slot.autoMix.update(n);
    // Set before the layers render further down, so the duck applies to this same block.
    slot.layers.setAutoDuck(gains.layerDuck);

    // 4: the core.
    float* organL = work[0].data();
    float* organR = work[1].data();
    float* spaceL = work[2].data();
    float* spaceR = work[3].data();
    // The layers add to the space buffers, which still hold the previous block, so they must start
    // from zero.
    std::fill_n(spaceL, n, 0.0f);
    std::fill_n(spaceR, n, 0.0f);
    if (!slot.core.process({ organL, organR, n }))
    {
        silence(block);
        return false;
    }

    // 5: the organ's bands and level, stepping back as the layers grow.
    const float trim = std::sqrt(coeff::limited(gains.organTrim, 0.0f, 1.25f, 1.0f));
    zoneBlock(slot.channel, organL, organR, n, gains, trim);

    // 6: the layers add their sound and sends.
    slot.layers.render({ organL, organR, spaceL, spaceR, n });

    // 7-8: output level, DC blocker and clippers.
    const bool mainStereo = block.right != nullptr && block.right != block.left;
    // For both pairs, a right pointer that is null or equal to the left means mono: the two
    // channels are averaged into the left buffer.
    const bool spaceStereo = block.spaceRight != nullptr && block.spaceRight != block.spaceLeft;
    const float R = dcCoefficient;
    float organPeak = 0.0f, spacePeak = 0.0f;
    std::uint64_t bad = 0;
    // Cleans values before they reach dcBlock, where a NaN would otherwise stay in x1. It counts
    // values rather than frames, so one frame can add up to four; those zeroed inside zoneBlock
    // are not counted.
    const auto finite = [&bad](float x) {
        if (std::isfinite(x))
            return x;
        ++bad;
        return 0.0f;
    };
    // Passes changes and lets a constant fade: a steady 0.5 gives 0.5 first, then shrinks by the
    // factor R with each sample. The previous input and output live in the channel, so the fade
    // carries across blocks.
    const auto dcBlock = [R](ZoneState& z, float x) {
        float y = x - z.x1 + R * z.y1;
        z.x1 = x;
        y = std::isfinite(y) ? flushTiny(y) : 0.0f;
        z.y1 = y;
        return y;
    };
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // The level glides per sample, while outputTrim and roomLift are fixed for the block.
        const float b = stepSnapping(output) * gains.outputTrim;
        float oL = finite(b * organL[i]);
        float oR = finite(b * organR[i]);
        float sL = finite(b * spaceL[i] * gains.roomLift);
        float sR = finite(b * spaceR[i] * gains.roomLift);
        // Clipping follows the DC blocker, so an offset does not push one side of the wave into
        // the clipper. The space pair has no DC blocker.
        oL = worshipSoftClip(dcBlock(slot.channel[0], oL), 0.82f, 0.985f);
        oR = worshipSoftClip(dcBlock(slot.channel[1], oR), 0.82f, 0.985f);
        sL = worshipSoftClip(sL, 0.34f, 0.5f);
        sR = worshipSoftClip(sR, 0.34f, 0.5f);
        if (mainStereo)
        {
            block.left[i] = oL;
            block.right[i] = oR;
        }
        else
            block.left[i] = (oL + oR) * 0.5f;
        if (block.spaceLeft != nullptr)
        {
            if (spaceStereo)
            {
                block.spaceLeft[i] = sL;
                block.spaceRight[i] = sR;
            }
            else
                block.spaceLeft[i] = (sL + sR) * 0.5f;
        }
        // Peaks are taken after clipping and from both channels, also when the output is mono or
        // the space buffers are absent.
        organPeak = std::max({ organPeak, std::fabs(oL), std::fabs(oR) });
        spacePeak = std::max({ spacePeak, std::fabs(sL), std::fabs(sR) });
    }

    // 9.
    nonFiniteSamples += bad;
    samplesRendered += n;
    publish(gains, organPeak, spacePeak);
    return true;
}

// Copies everything getStatus returns, so most changes made between blocks become visible only at
// the next call of this method.
void WorshipHybridEngine::publish(const AutoMixGains& gains, float organPeak, float spacePeak) noexcept
{
    auto& slot = slots[activeSlot];
    const auto core = slot.core.getStatus();
    const auto layers = slot.layers.getStatus();
    status.samplesRendered = samplesRendered;
    status.rejectedEvents = rejectedEvents;
    status.failedEvents = failedEvents;
    status.nonFiniteSamples = nonFiniteSamples;
    status.pendingEvents = (std::uint32_t) queue.size();
    status.coreSoundingKeys = core.soundingKeys[0] + core.soundingKeys[1] + core.soundingKeys[2];
    status.layerHeldVoices = layers.heldVoices;
    status.layerReleasingVoices = layers.releasingVoices;
    status.organPeak = organPeak;
    status.spacePeak = spacePeak;
    status.intensity = intensity;
    status.gains = gains;
    status.standbyReady = standbyReady;
}

bool WorshipHybridEngine::prepareStandby(std::uint64_t seed) noexcept
{
    if (!prepared)
        return false;
    if (seed == 0)
        seed = config.seed ^ standbyTag;
    // Lowered before the rebuild, so a failure leaves the standby getters returning null and the
    // setters skipping the slot.
    standbyReady = false;
    auto& standby = slots[standbySlot];
    auto& active = slots[activeSlot];
    if (!prepareSlot(standby, seed))
        return false;
    std::array<float, kNumOrganParameters> values {};
    active.core.getParameters().snapshot(values);
    // Copies the active core's whole parameter set over what prepareSlot wrote, so the family has
    // to be set again afterwards. Held keys and sounding notes are not carried over.
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        standby.core.getParameters().set(i, values[i]);
    standby.core.getParameters().set(familyParameter, hybridFamily);
    for (int k = 0; k < kNumWorshipLayers; ++k)
        standby.layers.setLayerSettings(k, active.layers.getLayerSettings(k));
    standby.layers.setIntensity(active.layers.getIntensity());
    standby.autoMix.setSettings(active.autoMix.getSettings());
    standby.autoMix.setInputs(active.autoMix.getInputs());
    standby.channel = {};
    standbyReady = true;
    // Passes the stored peaks back in, as no block was rendered and they still belong to the last
    // one.
    publish(active.autoMix.getGains(), status.organPeak, status.spacePeak);
    return true;
}

void WorshipHybridEngine::discardStandby() noexcept
{
    // The slot keeps its prepared flag; standbyReady alone decides whether it is offered or
    // updated. The status field is written directly because nothing is published here.
    if (slots[standbySlot].prepared)
        resetSlot(slots[standbySlot]);
    standbyReady = false;
    status.standbyReady = false;
}
} // namespace tavreldaw::organ
