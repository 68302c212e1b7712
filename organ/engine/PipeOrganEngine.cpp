#include "organ/engine/PipeOrganEngine.h"

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/ProcessorClones.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tavreldaw::organ
{
namespace
{
// Default registration: (division, rank, level).
struct Stop
{
    int division, rank;
    float level;
};
// clang-format off
constexpr Stop defaultRegistration[] = {
    { 0, 0, 0.8f }, { 0, 1, 0.3f }, { 0, 4, 0.48f }, { 0, 5, 0.16f }, { 0, 6, 0.14f }, // Principal, Flute, Octave, Mixture, Strings
    { 1, 1, 0.38f }, { 1, 2, 0.72f }, { 1, 7, 0.1f }, { 1, 9, 0.44f },                  // Flute, Gedackt, Reed, Choir
    { 2, 0, 0.18f }, { 2, 3, 0.54f }, { 2, 10, 0.84f },                                 // Principal, Bourdon, Pedal
};
// clang-format on
constexpr float defaultSwell[3] = { 1.0f, 0.86f, 1.0f };
constexpr float defaultTremRate[3] = { 5.9f, 5.5f, 4.8f };
constexpr float defaultTremDepth = 0.42f;
constexpr float placementOffset[3] = { -0.08f, 0.08f, 0.0f };
constexpr float placementSpread[3] = { 0.52f, 0.82f, 1.0f };
constexpr float audible = 1e-6f;

float pipeSoftClip(float y) noexcept
{
    return 0.97f * y / std::sqrt(1.0f + y * y);
}
} // namespace

PipeOrganEngine::PipeOrganEngine() noexcept = default;

bool PipeOrganEngine::isConfigValid(const PipeOrganConfig& c) noexcept
{
    return coeff::within(c.sampleRate, 32000, 384000) && c.maximumBlock >= 1 && c.maximumBlock <= 8192 && c.quality <= 2
           && c.temperament < pipe::numTemperaments && coeff::within(c.tuningA, 400, 480)
           && coeff::within(c.trim, 0, 0.25f) && coeff::within(c.stereoWidth, 0, 1);
}

bool PipeOrganEngine::prepare(const PipeOrganConfig& c) noexcept
{
    // 1-2, 4.
    if (!isConfigValid(c))
        return false;
    config = c;
    tables.build(c.sampleRate, c.quality, c.temperament, c.tuningA, attackOverride, releaseOverride);

    // 3.
    buildPlacement();

    // 5.
    const double sr = c.sampleRate;
    rankSmoothing = coeff::smoothingCoefficient(sr, 24);
    swellSmoothing = coeff::smoothingCoefficient(sr, 34);
    crescendoSmoothing = coeff::smoothingCoefficient(sr, 55);
    pressureSmoothing = coeff::onePoleCoefficient(sr, 3.2);
    noiseSmoothing = coeff::onePoleCoefficient(sr, 1.15);
    wobbleCoefficient = coeff::onePoleCoefficient(sr, 11.5);
    chiffHighPass = coeff::onePoleCoefficient(sr, 1150);
    chiffLowPass = coeff::onePoleCoefficient(sr, std::min(0.38 * sr, 7200.0));
    dc = (float) std::exp(-coeff::twoPi * 12.0 / sr);

    // 6.
    for (auto& row : coupler)
        row.fill(false);
    for (int d = 0; d < numDivisions; ++d)
        tremulants[(std::size_t) d] = Tremulant { false, defaultTremDepth, defaultTremRate[d], 0.0f, 0.0f };

    // 7.
    prepared = true;
    loadDefaultRegistration();
    reset();
    return true;
}

void PipeOrganEngine::loadDefaultRegistration() noexcept
{
    for (auto& division : rankTarget)
        division.fill(0.0f);
    for (const Stop& s : defaultRegistration)
        rankTarget[(std::size_t) s.division][(std::size_t) s.rank] = s.level;
    levelsSteady.fill(false);
    std::copy(std::begin(defaultSwell), std::end(defaultSwell), swellTarget.begin());
    crescendoTarget = 0.0f;
}

void PipeOrganEngine::buildPlacement() noexcept
{
    const double spread = placementSpread[config.quality];
    for (int d = 0; d < numDivisions; ++d)
        for (int r = 0; r < numRanks; ++r)
            for (int k = 0; k < 128; ++k)
            {
                const std::uint64_t x = OrganRandom::mix64((std::uint64_t)(k + 1) ^ ((std::uint64_t)(r + 1) << 28)
                                                           ^ ((std::uint64_t)(d + 1) << 44) ^ config.seed);
                const double u = OrganRandom::unit53(x);
                double position = ((2.0 * u - 1.0) * 0.075 + (2.0 * k / 127.0 - 1.0) * 0.62 + placementOffset[d])
                                  * config.stereoWidth * spread;
                position = std::clamp(position, -1.0, 1.0);
                const double angle = (position + 1.0) * 0.78539816339744830962;
                panLeft[(std::size_t) d][(std::size_t) r][(std::size_t) k] = (float) std::cos(angle);
                panRight[(std::size_t) d][(std::size_t) r][(std::size_t) k] = (float) std::sin(angle);
            }
}

void PipeOrganEngine::reset() noexcept
{
    for (auto& division : records)
        division.fill(PipeRecord {});
    for (auto& division : keyDown)
        division.fill(false);
    for (KeySet& set : active)
        set.clear();
    queue.clear();
    droppedEvents = nonFiniteSamples = totalSamples = sampleCounter = 0;
    status = {};
    rankCurrent = rankTarget;
    levelsSteady.fill(false);
    swellCurrent = swellTarget;
    crescendoCurrent = crescendoTarget;
    crescendoComputedFor = -1.0f;
    for (int d = 0; d < numDivisions; ++d)
    {
        Wind& w = wind[(std::size_t) d];
        w = Wind {};
        w.generator =
            OrganRandom::nonZero(OrganRandom::mix64(config.seed ^ ((std::uint64_t)(d + 1) * 0xD1B54A32D192ED03ull)));
        tremulants[(std::size_t) d].phase = 0.0f;
        tremulants[(std::size_t) d].value = 0.0f;
    }
    xL = yL = xR = yR = 0.0f;
    carriedSlot = 0;
    carriedGained = 0;
}

bool PipeOrganEngine::refuse() noexcept
{
    ++droppedEvents;
    return false;
}

bool PipeOrganEngine::queueEvent(const OrganEngineEvent& e) noexcept
{
    const bool valid =
        e.manual < numDivisions
        && ((e.kind == OrganEngineEvent::noteOn && e.key < 128 && e.value >= 1 && e.value <= 127)
            || (e.kind == OrganEngineEvent::noteOff && e.key < 128) || e.kind == OrganEngineEvent::allNotesOff);
    if (!valid)
        return false;
    if (!prepared || e.offset >= config.maximumBlock || !queue.insert(e))
        return refuse();
    return true;
}

bool PipeOrganEngine::noteOn(int division, int key, int velocity, std::uint32_t offset) noexcept
{
    if (division < 0 || division >= numDivisions || key < 0 || key > 127 || velocity < 1 || velocity > 127)
        return false;
    return queueEvent(
        { OrganEngineEvent::noteOn, (std::uint8_t) division, (std::uint8_t) key, (std::uint8_t) velocity, offset });
}

bool PipeOrganEngine::noteOff(int division, int key, std::uint32_t offset) noexcept
{
    if (division < 0 || division >= numDivisions || key < 0 || key > 127)
        return false;
    return queueEvent({ OrganEngineEvent::noteOff, (std::uint8_t) division, (std::uint8_t) key, 0, offset });
}

bool PipeOrganEngine::allNotesOff(int division, std::uint32_t offset) noexcept
{
    if (division < 0 || division >= numDivisions)
        return false;
    return queueEvent({ OrganEngineEvent::allNotesOff, (std::uint8_t) division, 0, 0, offset });
}

bool PipeOrganEngine::isKeySounding(int d, int k) const noexcept
{
    if (d < 0 || d >= numDivisions || k < 0 || k > 127)
        return false;
    if (keyDown[(std::size_t) d][(std::size_t) k])
        return true;
    for (int s = 0; s < numDivisions; ++s)
        if (s != d && keyDown[(std::size_t) s][(std::size_t) k] && coupler[(std::size_t) s][(std::size_t) d])
            return true;
    return false;
}

std::uint32_t PipeOrganEngine::getActivePipeCount() const noexcept
{
    return (std::uint32_t)(active[0].count + active[1].count + active[2].count);
}

void PipeOrganEngine::retriggerSounding(int d) noexcept
{
    for (int k = 0; k < 128; ++k)
        if (isKeySounding(d, k))
            active[(std::size_t) d].add(k);
}

void PipeOrganEngine::setRankLevel(int d, int r, float x) noexcept
{
    if (d < 0 || d >= numDivisions || r < 0 || r >= numRanks)
        return;
    const float level = coeff::clamp01(x);
    rankTarget[(std::size_t) d][(std::size_t) r] = level;
    levelsSteady[(std::size_t) d] = false;
    if (level > 0.0f)
        retriggerSounding(d);
}

float PipeOrganEngine::getRankLevel(int d, int r) const noexcept
{
    return d >= 0 && d < numDivisions && r >= 0 && r < numRanks ? rankTarget[(std::size_t) d][(std::size_t) r] : 0.0f;
}

float PipeOrganEngine::getRankLevelCurrent(int d, int r) const noexcept
{
    return d >= 0 && d < numDivisions && r >= 0 && r < numRanks ? rankCurrent[(std::size_t) d][(std::size_t) r] : 0.0f;
}

float PipeOrganEngine::getEffectiveRankLevel(int d, int r) const noexcept
{
    return d >= 0 && d < numDivisions && r >= 0 && r < numRanks ? effectiveLevel[(std::size_t) d][(std::size_t) r]
                                                                : 0.0f;
}

void PipeOrganEngine::setSwell(int d, float x) noexcept
{
    if (d >= 0 && d < numDivisions)
        swellTarget[(std::size_t) d] = coeff::clamp01(x);
}

float PipeOrganEngine::getSwell(int d) const noexcept
{
    return d >= 0 && d < numDivisions ? swellTarget[(std::size_t) d] : 0.0f;
}

void PipeOrganEngine::setTremulant(int d, bool enabled, float depth, float rateHz) noexcept
{
    if (d < 0 || d >= numDivisions)
        return;
    Tremulant& t = tremulants[(std::size_t) d];
    t.enabled = enabled;
    t.depth = coeff::clamp01(depth);
    if (std::isfinite(rateHz))
        t.rate = std::clamp(rateHz, 2.0f, 9.0f);
}

float PipeOrganEngine::getTremulantValue(int d) const noexcept
{
    return d >= 0 && d < numDivisions ? tremulants[(std::size_t) d].value : 0.0f;
}

void PipeOrganEngine::setCoupler(int s, int e, bool on) noexcept
{
    if (s < 0 || s >= numDivisions || e < 0 || e >= numDivisions || s == e)
        return;
    coupler[(std::size_t) s][(std::size_t) e] = on;
    if (on)
        for (int k = 0; k < 128; ++k)
            if (keyDown[(std::size_t) s][(std::size_t) k])
                active[(std::size_t) e].add(k);
}

bool PipeOrganEngine::isCouplerOn(int s, int e) const noexcept
{
    return s >= 0 && s < numDivisions && e >= 0 && e < numDivisions && coupler[(std::size_t) s][(std::size_t) e];
}

void PipeOrganEngine::setCrescendo(float x) noexcept
{
    crescendoTarget = coeff::clamp01(x);
    if (crescendoTarget > 0.0f)
        for (int d = 0; d < numDivisions; ++d)
            retriggerSounding(d);
}

void PipeOrganEngine::setTemperament(int t) noexcept
{
    if (t < 0 || t >= pipe::numTemperaments)
        return;
    config.temperament = (std::uint8_t) t;
    tables.setTemperament(t);
}

void PipeOrganEngine::setAttackRelease(float attackMs, float releaseMs) noexcept
{
    const float a = std::isfinite(attackMs) && attackMs > 0.0f ? std::clamp(attackMs, 0.02f, 2000.0f) : 0.0f;
    const float r = std::isfinite(releaseMs) && releaseMs > 0.0f ? std::clamp(releaseMs, 0.02f, 12000.0f) : 0.0f;
    if (a == attackOverride && r == releaseOverride)
        return;
    attackOverride = a;
    releaseOverride = r;
    if (prepared)
        tables.setEnvelopeOverrides(a, r);
}

void PipeOrganEngine::strike(int d, int k, int velocity) noexcept
{
    PipeRecord& rec = records[(std::size_t) d][(std::size_t) k];
    ++rec.triggerCount;
    rec.velocity = (std::uint8_t) velocity;
    active[(std::size_t) d].add(k);
}

void PipeOrganEngine::dispatch(const OrganEngineEvent& e) noexcept
{
    const int d = e.manual, k = e.key & 127;
    switch (e.kind)
    {
        case OrganEngineEvent::noteOn:
            keyDown[(std::size_t) d][(std::size_t) k] = true;
            strike(d, k, e.value);
            for (int other = 0; other < numDivisions; ++other)
                if (other != d && coupler[(std::size_t) d][(std::size_t) other])
                    strike(other, k, e.value);
            break;
        case OrganEngineEvent::noteOff: keyDown[(std::size_t) d][(std::size_t) k] = false; break;
        case OrganEngineEvent::allNotesOff: keyDown[(std::size_t) d].fill(false); break;
        default: break;
    }
}

// A released voice's envelope falls by at most the factor (1 - release) per
// sample, less the rounding of the step (a few units of the float's last
// place: taken here as 2^-20 of it); it finishes only below 1e-6. Above the
// level found here a voice therefore sounds on through the 16 samples of any
// stretch, whether its key is held meanwhile or not (held, it only rises).
// A release of more than half a step per sample is not bounded: infinity.
void PipeOrganEngine::findSurvivingEnvelopes() noexcept
{
    for (int r = 0; r < numRanks; ++r)
    {
        const double release = tables.coefficientsOf(r).release;
        float level = std::numeric_limits<float>::infinity();
        if (release >= 0.0 && release <= 0.5)
        {
            double q = (1.0 - release) * (1.0 - 0x1.0p-20);
            for (int i = 0; i < 4; ++i)
                q *= q; // q^16
            level = (float) (4.0e-6 / q);
        }
        survivingEnvelope[(std::size_t) r] = level;
    }
}

// Whether every voice that can sound for the entry (d, k) in the stretch
// about to be rendered sounds already and goes on sounding through it: then
// a strike of the key starts no voice (ranks become audible only where a
// stretch begins, so those audible at its first sample are all there are)
// and the entry keeps its place in the list.
bool PipeOrganEngine::soundsThrough(int d, int k) const noexcept
{
    const std::size_t di = (std::size_t) d;
    const std::uint16_t enabled = controls.enabled[di][0];
    if (enabled == 0 || !active[di].contains(k))
        return false;
    const PipeRecord& rec = records[di][(std::size_t)(k & 127)];
    for (unsigned mask = enabled; mask != 0; mask &= mask - 1)
    {
        const int r = __builtin_ctz(mask);
        const PipeVoice& v = rec.voices[(std::size_t) r];
        if (!v.active || !(v.envelope > survivingEnvelope[(std::size_t) r]))
            return false;
    }
    return true;
}

// Whether an event can fall inside a stretch: it starts no voice, so no voice
// of the stretch reads the wind pressure after its first sample.
bool PipeOrganEngine::startsNoVoice(const OrganEngineEvent& e) const noexcept
{
    if (e.kind != OrganEngineEvent::noteOn)
        return true;
    const int d = e.manual, k = e.key & 127;
    if (!soundsThrough(d, k))
        return false;
    for (int other = 0; other < numDivisions; ++other)
        if (other != d && coupler[(std::size_t) d][(std::size_t) other] && !soundsThrough(other, k))
            return false;
    return true;
}

// Whether a strike inside a stretch makes a new entry: its key sounds in no
// entry of its division at the stretch's first sample and it is coupled to no
// other division. Its voices start at its sample, where the stretch renders
// that entry sample by sample after the wind pressure of that sample is
// known; every entry already in the list keeps all that it reads.
bool PipeOrganEngine::joinsAsNewEntry(const OrganEngineEvent& e) const noexcept
{
    if (e.kind != OrganEngineEvent::noteOn)
        return false;
    const int d = e.manual;
    for (int other = 0; other < numDivisions; ++other)
        if (other != d && coupler[(std::size_t) d][(std::size_t) other])
            return false;
    return !active[(std::size_t) d].contains(e.key & 127);
}

// Whether a strike inside a stretch presses the key of an entry in the list
// at the stretch's first sample some voice of which may start inside it (one
// that does not sound, or may finish before the strike), its division coupled
// to no other. Such an entry is made sample by sample from the stretch's first
// sample on, as one that joins is, once the wind pressure of each sample is
// known; it never brings more entries than the list had at the first sample.
bool PipeOrganEngine::restrikesEntry(const OrganEngineEvent& e) const noexcept
{
    if (e.kind != OrganEngineEvent::noteOn)
        return false;
    const int d = e.manual, k = e.key & 127;
    for (int other = 0; other < numDivisions; ++other)
        if (other != d && coupler[(std::size_t) d][(std::size_t) other])
            return false;
    return active[(std::size_t) d].contains(k) && !soundsThrough(d, k);
}

// The held state, sample by sample, of the keys that the events inside the
// stretch (queue[first] .. queue[last - 1], after its first sample) touch.
void PipeOrganEngine::markStretchEvents(std::uint64_t first, std::uint64_t last, std::uint64_t from) noexcept
{
    const auto mark = [this](int d, int k, int m, bool down) {
        const std::size_t di = (std::size_t) d, ki = (std::size_t) k;
        if (!downTouched[di][ki])
        {
            downTouched[di][ki] = true;
            downBits[di][ki] = keyDown[di][ki] ? 0xFFFFu : 0u;
            touchedKeys[(std::size_t) touchedCount++] = (std::uint16_t)(d * 128 + k);
        }
        const auto later = (std::uint16_t)(0xFFFFu << m);
        downBits[di][ki] = (std::uint16_t)(down ? downBits[di][ki] | later : downBits[di][ki] & ~later);
    };
    for (std::uint64_t i = first; i < last; ++i)
    {
        const OrganEngineEvent& e = queue[i];
        const int d = e.manual, m = (int) (e.offset - from);
        switch (e.kind)
        {
            case OrganEngineEvent::noteOn: mark(d, e.key & 127, m, true); break;
            case OrganEngineEvent::noteOff: mark(d, e.key & 127, m, false); break;
            case OrganEngineEvent::allNotesOff:
                for (int k = 0; k < 128; ++k)
                    mark(d, k, m, false);
                break;
            default: break;
        }
    }
}

void PipeOrganEngine::clearStretchEvents() noexcept
{
    for (int i = 0; i < touchedCount; ++i)
    {
        const int dk = touchedKeys[(std::size_t) i];
        downTouched[(std::size_t)(dk >> 7)][(std::size_t)(dk & 127)] = false;
    }
    touchedCount = 0;
}

// The samples of the stretch at which (d, k) is held, as isKeySounding gives
// it sample after sample.
std::uint32_t PipeOrganEngine::heldBits(int d, int k, std::uint32_t everySample) const noexcept
{
    if (touchedCount == 0)
        return isKeySounding(d, k) ? everySample : 0u;
    const std::size_t ki = (std::size_t)(k & 127);
    const auto bitsOf = [this, ki](int s) -> std::uint32_t {
        const std::size_t si = (std::size_t) s;
        return downTouched[si][ki] ? downBits[si][ki] : keyDown[si][ki] ? 0xFFFFu : 0u;
    };
    std::uint32_t held = bitsOf(d);
    for (int s = 0; s < numDivisions; ++s)
        if (s != d && coupler[(std::size_t) s][(std::size_t) d])
            held |= bitsOf(s);
    return held & everySample;
}

// The controls of one sample, into slot m of the stretch; returns the
// divisions that gained an audible rank (their held keys sound again). The
// wind pressure is left to updatePressure: it depends on the voices.
unsigned PipeOrganEngine::updateControls(int m) noexcept
{
    const std::size_t mi = (std::size_t) m;
    // 1. Crescendo, and the level it gives each rank.
    crescendoCurrent += (crescendoTarget - crescendoCurrent) * crescendoSmoothing;
    const bool crescendoMoved = crescendoCurrent != crescendoComputedFor;
    if (crescendoMoved) // a settled crescendo keeps its levels
    {
        crescendoComputedFor = crescendoCurrent;
        for (int r = 0; r < numRanks; ++r)
        {
            const PipeRank& rank = pipe::rank(r);
            const float b = std::clamp((crescendoCurrent - rank.crescendoThreshold)
                                           / std::max(1.0f - rank.crescendoThreshold, 0.001f),
                                       0.0f, 1.0f);
            crescendoLevel[(std::size_t) r] = (3.0f - 2.0f * b) * b * b * rank.crescendoLevel;
        }
    }

    // The sample counter of slot m: the stretch starts at sampleCounter.
    const bool drawWind = ((sampleCounter + (std::uint64_t) m) & 127) == 0;
    unsigned gainedDivisions = 0;
    for (int d = 0; d < numDivisions; ++d)
    {
        const std::size_t di = (std::size_t) d;
        // 2.1. Levels that reached their targets stay (see levelsSteady).
        const bool steady = levelsSteady[di] && !crescendoMoved;
        if (!levelsSteady[di])
        {
            const std::array<float, numRanks> before = rankCurrent[di];
            for (int r = 0; r < numRanks; ++r)
                rankCurrent[di][(std::size_t) r] +=
                    (rankTarget[di][(std::size_t) r] - rankCurrent[di][(std::size_t) r]) * rankSmoothing;
            levelsSteady[di] = std::memcmp(before.data(), rankCurrent[di].data(), sizeof before) == 0;
        }
        swellCurrent[di] += (swellTarget[di] - swellCurrent[di]) * swellSmoothing;
        controls.swell[di][mi] = d == 2 ? 0.62f + 0.38f * swellCurrent[di] : 0.16f + 0.84f * swellCurrent[di];

        // 2.2. The tremulant runs whether or not it is enabled.
        Tremulant& t = tremulants[di];
        t.phase += t.rate / (float) config.sampleRate;
        if (t.phase >= 1.0f)
            t.phase -= 1.0f;
        t.value = std::sin((float) coeff::twoPi * t.phase);
        controls.tremValue[di][mi] = t.value;

        // 2.3. Wind noise (the pressure follows in updatePressure).
        Wind& w = wind[di];
        if (drawWind)
            w.target = OrganRandom::nextNoise24(w.generator);
        w.slowNoise += (w.target - w.slowNoise) * noiseSmoothing;
        controls.slowNoise[di][mi] = w.slowNoise;

        // 2.4. Pedal-division ranks other than Principal, Bourdon and Pedal sound softer.
        if (steady) // the levels and audible ranks of the sample before
        {
            for (int r = 0; r < numRanks; ++r)
                controls.level[di][(std::size_t) r][mi] = effectiveLevel[di][(std::size_t) r];
            controls.enabled[di][mi] = enabledRanks[di];
            continue;
        }
        std::uint16_t enabled = 0;
        for (int r = 0; r < numRanks; ++r)
        {
            float level = std::max(rankCurrent[di][(std::size_t) r], crescendoLevel[(std::size_t) r]);
            if (d == 2 && r != pipe::principal && r != pipe::bourdon && r != pipe::pedal)
                level *= 0.72f;
            effectiveLevel[di][(std::size_t) r] = level;
            controls.level[di][(std::size_t) r][mi] = level;
            if (level > audible)
                enabled = (std::uint16_t)(enabled | (1u << r));
        }
        controls.enabled[di][mi] = enabled;
        // A rank that becomes audible sounds on keys already held, also when
        // their entry left while nothing of the division was audible (the
        // first sample of a crescendo from 0 is below the threshold).
        if ((enabled & ~enabledRanks[di]) != 0)
            gainedDivisions |= 1u << d;
        enabledRanks[di] = enabled;
    }
    return gainedDivisions;
}

void PipeOrganEngine::takeCarriedControls() noexcept
{
    const std::size_t from = (std::size_t) carriedSlot;
    for (std::size_t di = 0; di < (std::size_t) numDivisions; ++di)
    {
        for (auto& rank : controls.level[di])
            rank[0] = rank[from];
        controls.enabled[di][0] = controls.enabled[di][from];
        controls.swell[di][0] = controls.swell[di][from];
        controls.tremValue[di][0] = controls.tremValue[di][from];
        controls.slowNoise[di][0] = controls.slowNoise[di][from];
    }
    carriedSlot = 0;
}

// The sounding pipes of the last sample lower the pressure of sample m.
void PipeOrganEngine::updatePressure(int d, int m) noexcept
{
    Wind& w = wind[(std::size_t) d];
    const float pressureTarget = std::clamp(
        1.0f - std::min(w.demand, 0.07f) + 0.006f * controls.slowNoise[(std::size_t) d][(std::size_t) m], 0.925f,
        1.018f);
    w.pressure += (pressureTarget - w.pressure) * pressureSmoothing;
    w.demand = 0.0f;
}

PipeDivisionContext PipeOrganEngine::divisionContextAt(int d, int m) const noexcept
{
    const std::size_t di = (std::size_t) d;
    const Tremulant& t = tremulants[di];
    return makeDivisionContext(d, controls.slowNoise[di][(std::size_t) m], wind[di].pressure, t.enabled, t.depth,
                               controls.tremValue[di][(std::size_t) m]);
}

// Field by field: as one copy the compiler stores the voice in pieces through
// the stack and reloads it wider, which stalls the store forwarding.
static void storeVoice(PipeVoice& to, const PipeVoice& v) noexcept
{
    to.phase = v.phase;
    to.celestePhase = v.celestePhase;
    to.increment = v.increment;
    to.celesteIncrement = v.celesteIncrement;
    to.envelope = v.envelope;
    to.attackBlend = v.attackBlend;
    to.chiffEnvelope = v.chiffEnvelope;
    to.wobble = v.wobble;
    to.wobbleTarget = v.wobbleTarget;
    to.chiffLow = v.chiffLow;
    to.chiffBand = v.chiffBand;
    to.random = v.random;
    to.active = v.active;
}

// One sample of one division, entry after entry: the form for a stretch in
// which whether the celeste is heard may change from one sample to the next.
template <int Quality>
void PipeOrganEngine::renderSampleAs(int d, int m, const PipeVoiceContext& context, float& left, float& right,
                                     std::uint32_t& sounding) noexcept
{
    const std::size_t di = (std::size_t) d, mi = (std::size_t) m;
    const PipeDivisionContext division = divisionContextAt(d, m);
    const float swell = controls.swell[di][mi];
    const std::uint16_t enabledNow = controls.enabled[di][mi];
    // What every voice of the division reads at this sample, and the wind
    // demand and count added up, in locals: the voices' stores would make
    // the compiler read them again from the engine after every voice.
    std::array<float, numRanks> levelNow;
    for (std::size_t r = 0; r < (std::size_t) numRanks; ++r)
        levelNow[r] = controls.level[di][r][mi];
    float demand = wind[di].demand;
    std::uint32_t voicesNow = sounding;
    KeySet& entries = active[di];
    for (std::uint64_t i = 0; i < entries.count;)
    {
        const int k = entries.list[i];
        PipeRecord& rec = records[di][(std::size_t) k];
        const bool held = isKeySounding(d, k);
        const std::uint32_t triggerCount = rec.triggerCount;
        std::uint32_t mask = rec.mask | (held ? enabledNow : 0u);
        std::uint16_t nextMask = 0;
        bool keep = false;
        float l = 0.0f, r = 0.0f;
        while (mask != 0)
        {
            const int rank = __builtin_ctz(mask);
            mask &= mask - 1;
            const std::size_t ri = (std::size_t) rank;
            const float level = levelNow[ri];
            const bool on = held && level > audible;
            keep = keep || on;
            PipeVoice& v = rec.voices[ri];
            if (!v.active && !on)
                continue;
            const float s = renderPipeVoiceAs<Quality>(v, context, division, k, rank, triggerCount, level, held);
            if (v.active)
            {
                nextMask = (std::uint16_t)(nextMask | (1u << rank));
                ++voicesNow;
                demand += level * v.envelope * 0.0026f;
                keep = true;
            }
            l += s * panLeft[di][ri][(std::size_t) k];
            r += s * panRight[di][ri][(std::size_t) k];
        }
        left += l * swell;
        right += r * swell;
        rec.mask = nextMask;
        if (!keep)
        {
            rec.voices.fill(PipeVoice {});
            rec.mask = 0;
            entries.removeAt(i);
            continue;
        }
        ++i;
    }
    wind[di].demand = demand;
    sounding = voicesNow;
}

// One sample of an entry that joined the list inside the stretch, as
// renderSampleAs makes it, into the entry's buffers (a slot per rank) for the
// sums that follow in the order of the entries. A voice that sounds on after
// its sample with its increment reads the wind no more within the stretch
// (only where it starts or computes its pitch): its next samples are made at
// once, run by run of its key held or let go, into its buffers, and the
// samples after read them from there.
template <int Quality>
void PipeOrganEngine::renderJoinedAs(int d, int k, int m, int length, const PipeVoiceContext& context,
                                     const PipeDivisionContext& division) noexcept
{
    const std::size_t di = (std::size_t) d, ki = (std::size_t) k, mi = (std::size_t) m;
    PipeRecord& rec = records[di][ki];
    const bool held = ((entryHeld[ki] >> m) & 1u) != 0;
    std::uint32_t mask = rec.mask | (held ? controls.enabled[di][mi] : 0u);
    std::uint16_t nextMask = 0;
    bool keep = false;
    float l = 0.0f, r = 0.0f;
    std::array<std::uint8_t, numRanks>& ahead = entryAhead[ki];
    while (mask != 0)
    {
        const int rank = __builtin_ctz(mask);
        mask &= mask - 1;
        const std::size_t ri = (std::size_t) rank;
        const float level = controls.level[di][ri][mi];
        const bool on = held && level > audible;
        keep = keep || on;
        if (ahead[ri] > m) // made already, and active before this sample
        {
            const float s = entryOut[ki][ri][mi];
            if ((entrySounded[ki][ri] >> m) & 1u)
            {
                nextMask = (std::uint16_t)(nextMask | (1u << rank));
                keep = true;
            }
            l += s * panLeft[di][ri][ki];
            r += s * panRight[di][ri][ki];
            continue;
        }
        PipeVoice& v = rec.voices[ri];
        if (!v.active && !on)
            continue;
        const float s = renderPipeVoiceAs<Quality>(v, context, division, k, rank, rec.triggerCount, level, held);
        if (v.active)
        {
            nextMask = (std::uint16_t)(nextMask | (1u << rank));
            entrySounded[ki][ri] = (std::uint16_t)(entrySounded[ki][ri] | (1u << m));
            entryDemand[ki][ri][mi] = level * v.envelope * 0.0026f;
            keep = true;
            if (m + 1 < length && v.increment != 0.0f)
                ahead[ri] = (std::uint8_t) renderAheadAs<Quality>(d, k, rank, m + 1, length, context);
        }
        l += s * panLeft[di][ri][ki];
        r += s * panRight[di][ri][ki];
    }
    entryLeft[ki][mi] = l;
    entryRight[ki][mi] = r;
    entryColumn[ki] = nextMask;
    rec.mask = nextMask;
    if (!keep)
    {
        rec.voices.fill(PipeVoice {});
        rec.mask = 0;
        entryLeaves[ki] = (std::uint8_t) m;
    }
}

// The samples from `from` on of an active voice of an entry made sample by
// sample, one that has its increment: each run of samples at which its key
// stays held (its rank audible throughout) or let go, by keyStretch, as
// renderEntriesAs makes them, into the entry's buffers of its rank. Stops
// where the rank falls silent while held, or after the sample at which the
// voice finishes (from there the key's next strike may start it again, which
// reads the wind); returns the sample it stopped at.
template <int Quality>
int PipeOrganEngine::renderAheadAs(int d, int k, int rank, int from, int length,
                                   const PipeVoiceContext& context) noexcept
{
    const std::size_t di = (std::size_t) d, ki = (std::size_t) k, ri = (std::size_t) rank;
    PipeVoice& record = records[di][ki].voices[ri];
    const std::uint32_t held = entryHeld[ki] & ((1u << length) - 1u);
    const float* const level = controls.level[di][ri].data();
    float* const out = entryOut[ki][ri].data();
    float* const demand = entryDemand[ki][ri].data();
    // A copy the compiler can keep in registers across the runs.
    PipeVoice v = record;
    std::uint32_t sounded = 0;
    int n = from;
    while (n < length)
    {
        const bool heldNow = ((held >> n) & 1u) != 0;
        const std::uint32_t change = (heldNow ? ~held : held) & ((1u << length) - 1u) & ~((1u << n) - 1u);
        const int runEnd = change != 0 ? __builtin_ctz(change) : length;
        if (heldNow)
        {
            if (((controls.enabled[di][(std::size_t)(runEnd - 1)] >> rank) & 1u) == 0)
                break; // the rank falls silent within the run: sample by sample
            detail::keyStretch<Quality, true>(v, context, k, rank, level, joinedGain.data(), n, runEnd, out, demand);
            sounded |= ((1u << runEnd) - 1u) & ~((1u << n) - 1u);
            n = runEnd;
            continue;
        }
        const int end = detail::keyStretch<Quality, false>(v, context, k, rank, level, joinedGain.data(), n, runEnd,
                                                           out, demand);
        sounded |= ((1u << end) - 1u) & ~((1u << n) - 1u);
        if (end < runEnd)
        {
            n = end + 1; // finished at `end`
            break;
        }
        n = runEnd;
    }
    storeVoice(record, v);
    entrySounded[ki][ri] = (std::uint16_t)(entrySounded[ki][ri] | sounded);
    return n;
}

// Whether a held voice's envelope stays as it is: its step towards 1 leaves
// it unchanged (at exactly 1, or where the step is below half a unit of the
// float, as with a slow attack that ends just short of 1).
static bool steadyEnvelope(float envelope, float attack) noexcept
{
    float next = envelope + (1.0f - envelope) * attack;
    if (std::fabs(1.0f - next) < 1e-6f)
        next = 1.0f;
    return next == envelope;
}

// The four-lane loop is built for processors with AVX too (TAVREL_AVX_CLONES),
// and in a form without the phases' wrap for voices whose phases and
// increments all lie in 0 .. 1, as nearly all do; of that form, one more
// without the released step and the finish for runs whose keys are all held
// to the stretch's end, as those of a chord under the pedal are.
#define PIPE_LANES_FORM(name, quality, settled)                                                                       \
    TAVREL_AVX_CLONES __attribute__((noinline)) static void name(detail::PipeLaneJob* const(&jobs)[4],                \
                                                                 const PipeVoiceContext& c, const float* tremulantGain, \
                                                                 int from, int length) noexcept                       \
    {                                                                                                                 \
        if (!detail::pipeLanesInRange(jobs))                                                                          \
            detail::pipeStretchLanes<quality, settled>(jobs, c, tremulantGain, from, length);                         \
        else if constexpr (settled)                                                                                   \
            detail::pipeStretchLanes<quality, true, false, true>(jobs, c, tremulantGain, from, length);               \
        else                                                                                                          \
            detail::pipeStretchLanesInRange<quality, false>(jobs, c, tremulantGain, from, length);                    \
    }
#define PIPE_LANES_QUIET_FORM(name, quality)                                                                          \
    TAVREL_AVX_CLONES __attribute__((noinline)) static void name(detail::PipeLaneJob* const(&jobs)[4],                \
                                                                 const PipeVoiceContext& c, const float* tremulantGain, \
                                                                 int from, int length) noexcept                       \
    {                                                                                                                 \
        if (detail::pipeLanesInRange(jobs))                                                                           \
            detail::pipeStretchLanesInRange<quality, true>(jobs, c, tremulantGain, from, length);                     \
        else                                                                                                          \
            detail::pipeStretchLanes<quality, false, true>(jobs, c, tremulantGain, from, length);                     \
    }
PIPE_LANES_FORM(pipeLanesEco, 0, false)
PIPE_LANES_FORM(pipeLanesEcoSettled, 0, true)
PIPE_LANES_QUIET_FORM(pipeLanesEcoQuiet, 0)
PIPE_LANES_FORM(pipeLanesStandard, 1, false)
PIPE_LANES_FORM(pipeLanesStandardSettled, 1, true)
PIPE_LANES_QUIET_FORM(pipeLanesStandardQuiet, 1)
PIPE_LANES_FORM(pipeLanesUltra, 2, false)
PIPE_LANES_FORM(pipeLanesUltraSettled, 2, true)
PIPE_LANES_QUIET_FORM(pipeLanesUltraQuiet, 2)
#undef PIPE_LANES_FORM
#undef PIPE_LANES_QUIET_FORM

// The lane forms by what the four voices have left to do: 0 an attack
// spectrum or a chiff (or not known to have none), 1 settled, 2 quiet.
template <int Quality>
static void pipeLanes(int form, detail::PipeLaneJob* const (&jobs)[4], const PipeVoiceContext& c,
                      const float* tremulantGain, int from, int length) noexcept
{
    using Form = void (*)(detail::PipeLaneJob* const(&)[4], const PipeVoiceContext&, const float*, int, int) noexcept;
    Form kernel = nullptr;
    if constexpr (Quality <= 0)
        kernel = form == 1 ? pipeLanesEcoSettled : form == 2 ? pipeLanesEcoQuiet : pipeLanesEco;
    else if constexpr (Quality == 1)
        kernel = form == 1 ? pipeLanesStandardSettled : form == 2 ? pipeLanesStandardQuiet : pipeLanesStandard;
    else
        kernel = form == 1 ? pipeLanesUltraSettled : form == 2 ? pipeLanesUltraQuiet : pipeLanesUltra;
    kernel(jobs, c, tremulantGain, from, length);
}

PipeVoiceContext PipeOrganEngine::voiceContext() const noexcept
{
    PipeVoiceContext context;
    context.tables = &tables;
    context.seed = config.seed;
    context.quality = config.quality;
    context.wobbleCoefficient = wobbleCoefficient;
    context.chiffHighPass = chiffHighPass;
    context.chiffLowPass = chiffLowPass;
    return context;
}

// Every voice of one division's entries over a stretch (the entries in the
// list at its first sample, but those struck again inside it that are made
// sample by sample: joinedKey), voice after voice, into the entry buffers.
// Within a stretch no voice of these entries starts after its first sample (a
// voice starts where its rank is audible and its key held: the events inside
// a stretch press only keys whose voices all sound on through it, keys of no
// entry yet, which make entries of their own, or keys of the entries left
// out here; and ranks become audible
// only where a stretch begins; so too none of these entries that leaves the
// list comes back, and a voice reads its key's trigger count, which those
// events raise, only at the first sample) and no
// voice recomputes its pitch after the first sample (the stretch lies within
// one run of 16 samples, and a voice's increment is 0 only before its first
// sample), so a voice reads the wind pressure only at the first sample, which
// is known before the voices render. Each voice's samples are made by the
// same function with the same arguments as sample after sample (or, four
// voices at once, by the same operations per lane), each into a buffer of
// its own, and they are summed afterwards in the same order per entry (rank
// after rank from 0), so each entry's sums are those of the per-sample form.
template <int Quality>
bool PipeOrganEngine::renderEntriesAs(int d, int length, bool heard) noexcept
{
    bool someLeave = false;
    const std::size_t di = (std::size_t) d;
    const Tremulant& t = tremulants[di];
    PipeVoiceContext context = voiceContext();
    context.celesteHeard = heard;
    PipeDivisionContext division = divisionContextAt(d, 0);
    std::array<float, stretchLength> tremulantGain {};
    for (int m = 0; m < length; ++m)
        tremulantGain[(std::size_t) m] =
            makeDivisionContext(d, 0.0f, 1.0f, t.enabled, t.depth, controls.tremValue[di][(std::size_t) m])
                .tremulantGain;
    const std::uint16_t enabledFirst = controls.enabled[di][0];
    const std::uint16_t enabledLast = controls.enabled[di][(std::size_t)(length - 1)];
    std::uint32_t heldAudible = 0; // samples at which the division has an audible rank
    for (int m = 0; m < length; ++m)
        if (controls.enabled[di][(std::size_t) m] != 0)
            heldAudible |= 1u << m;
    const std::uint32_t everySample = (1u << length) - 1u;
    // Only a stretch's first sample can be one at which the sample counter is
    // a multiple of 16 (a voice then may draw a wobble target and compute its
    // pitch), and only there can a voice start (see above). There an active
    // voice whose run from that sample a stretch loop makes takes those two
    // steps ahead (pipeVoicePitchAhead) and its run from the first sample.
    const bool pitchAtFirst = (sampleCounter & 15) == 0;
    const bool drawTarget = (sampleCounter & 63) == 0;

    // The voices whose last run reaches the stretch's end are rendered after
    // every entry has been gone through, four at a time (see below), by the
    // sample at which their run starts and whether all of it is settled;
    // what a released one's run leaves is known only then. A list's first
    // and last runs, and the lists that have any (bit: list).
    std::array<std::int16_t, laneListCount> laneHead, laneTail;
    std::bitset<laneListCount> listsUsed;
    // The voices of ranks with a celeste go on lists of their own: a group of
    // four with none of them leaves out the celeste's phases and reads, and
    // one of four that all have it wastes none of those reads on the others.
    // So do those of keys let go within the stretch or before it: a group of
    // keys all held to its end leaves out the released step and the finish.
    const std::uint32_t detunedRanks = Quality > 0 ? tables.detunedRanks() : 0u;
    laneJobCount = 0;
    laneReleasedCount = 0;

    const KeySet& entries = active[di];
    for (std::uint64_t i = 0; i < entries.count; ++i)
    {
        const int k = entries.list[i];
        const std::size_t ki = (std::size_t) k;
        if (joinedKey[ki]) // struck again: made sample by sample
            continue;
        PipeRecord& rec = records[di][ki];
        // The samples at which the key is held: every one, or none, but where
        // an event inside the stretch presses or releases it.
        const std::uint32_t held = heldBits(d, k, everySample);
        entryHeld[ki] = held;
        std::uint32_t mask = rec.mask | ((held & 1u) != 0 ? enabledFirst : 0u);
        std::uint32_t soundedAny = 0;
        std::uint16_t lastMask = 0;
        int voices = 0;
        // The key's first run, and the ranks whose voices may go to the lanes
        // from the first sample in one run (see below): the same for every
        // voice of the entry, so found once for all of them.
        const bool heldFirst = (held & 1u) != 0;
        const std::uint32_t changeFirst = (heldFirst ? ~held : held) & everySample;
        const int runEndFirst = changeFirst != 0 ? __builtin_ctz(changeFirst) : length;
        const bool letGoFirst = heldFirst && runEndFirst < length && (held >> runEndFirst) == 0u;
        const std::uint32_t straightRanks =
            runEndFirst == length || letGoFirst
                ? (heldFirst ? (std::uint32_t) controls.enabled[di][(std::size_t)(runEndFirst - 1)] : ~0u)
                : 0u;
        while (mask != 0)
        {
            const int rank = __builtin_ctz(mask);
            mask &= mask - 1;
            const std::size_t ri = (std::size_t) rank;
            const float* const level = controls.level[di][ri].data();
            float* const out = entryOut[ki][(std::size_t) voices].data();
            float* const demand = entryDemand[ki][(std::size_t) voices].data();
            entryRank[ki][(std::size_t) voices] = (std::uint8_t) rank;
            const float attack = tables.coefficientsOf(rank).attack;
            std::uint32_t sounded = 0;
            // Puts the voice's last run, from sample m on (the key held at m
            // or not, and let go at runEnd), on its list for the lanes.
            const auto toLanes = [&](const PipeVoice& v, int m, bool heldNow, bool letGo, int runEnd) __attribute__((always_inline)) {
                const bool settled = heldNow && !letGo && v.attackBlend == 0.0f && v.chiffEnvelope == 0.0f
                                     && steadyEnvelope(v.envelope, attack);
                // Neither spectrum nor chiff left: both stay at 0.
                const bool quiet = !settled && v.attackBlend == 0.0f && v.chiffEnvelope == 0.0f;
                const bool heldThrough = heldNow && !letGo;
                const int list = listsPerSample * m + 5 * (int) ((detunedRanks >> rank) & 1u)
                                 + (settled ? 1 : heldThrough ? (quiet ? 2 : 0) : (quiet ? 4 : 3));
                detail::PipeLaneJob& job = laneJobs[(std::size_t) laneJobCount];
                job.voice = &rec.voices[ri];
                job.level = level;
                job.out = out;
                job.demand = demand;
                job.key = k;
                job.rank = rank;
                job.held = heldNow && !letGo;
                job.releasedFrom = heldNow ? runEnd : m;
                // (job.end is set where the run is made: by the lanes, or by
                // the one-by-one form for a released voice.)
                laneSlot[(std::size_t) laneJobCount] = (std::uint8_t) voices;
                laneFrom[(std::size_t) laneJobCount] = (std::uint8_t) m;
                const auto id = (std::int16_t) laneJobCount;
                if (!listsUsed[(std::size_t) list])
                {
                    listsUsed[(std::size_t) list] = true;
                    laneHead[(std::size_t) list] = id;
                }
                else
                    laneNext[(std::size_t) laneTail[(std::size_t) list]] = id;
                laneTail[(std::size_t) list] = id;
                ++laneJobCount;
                if (job.held) // a held voice cannot finish
                    sounded |= everySample & ~((1u << m) - 1u);
                else
                    laneReleased[(std::size_t) laneReleasedCount++] = id;
            };
            // Most voices go to the lanes from the first sample in one run
            // (what the loop below finds for them at its first look): they
            // are taken straight from the record, which then holds all that
            // the lanes read, and their buffers are left to the lanes, which
            // write every slot (the one-by-one forms for the few left over
            // clear theirs first).
            PipeVoice& record = rec.voices[ri];
            if (record.active && record.increment != 0.0f && ((straightRanks >> rank) & 1u) != 0)
            {
                if (!pitchAtFirst || detail::pipeVoicePitchAhead(record, context, division, k, rank, drawTarget))
                {
                    toLanes(record, 0, heldFirst, letGoFirst, runEndFirst);
                    entrySounded[ki][(std::size_t) voices] = (std::uint16_t) sounded;
                    ++voices;
                    soundedAny |= sounded;
                    if ((sounded >> (length - 1)) & 1u)
                        lastMask = (std::uint16_t)(lastMask | (1u << rank));
                    continue;
                }
            }
            for (std::size_t m = 0; m < (std::size_t) stretchLength; ++m)
                out[m] = 0.0f;
            // A copy the compiler can keep in registers across the stretch.
            PipeVoice v = record;
            // Held, and the rank audible at every sample of the stretch.
            const bool onThroughout = held == everySample && ((enabledLast >> rank) & 1u) != 0;
            int m = 0;
            while (m < length)
            {
                // Looked at, at most twice, at a sample that can neither start
                // the voice nor draw a wobble target nor compute the pitch (the
                // second, and the first where the stretch starts within a run
                // of 16, or where it starts one and the voice has taken those
                // steps ahead): from there on, each run of samples at which the key
                // stays held (the rank audible throughout) or released in one
                // go, without the steps that then change nothing. A voice that
                // becomes steady within a run takes the settled form from the
                // next run on.
                if (m <= 1 && v.active && v.increment != 0.0f)
                {
                    while (m < length)
                    {
                        const bool heldNow = ((held >> m) & 1u) != 0;
                        const std::uint32_t change = (heldNow ? ~held : held) & everySample & ~((1u << m) - 1u);
                        const int runEnd = change != 0 ? __builtin_ctz(change) : length;
                        const bool audibleRun = ((controls.enabled[di][(std::size_t)(runEnd - 1)] >> rank) & 1u) != 0;
                        // The per-sample form makes a first sample that none
                        // of the loops below would (one whose pitch could
                        // not be taken ahead) with steps 4 and 5 itself.
                        if (m == 0 && pitchAtFirst
                            && ((heldNow && !audibleRun)
                                || !detail::pipeVoicePitchAhead(v, context, division, k, rank, drawTarget)))
                            break;
                        // A held run after which the key stays released to the
                        // stretch's end goes to the lanes together with that
                        // last run.
                        const bool letGo = heldNow && runEnd < length && (held >> runEnd) == 0u;
                        if ((runEnd == length || letGo) && (!heldNow || audibleRun))
                        {
                            // The last run: to the lanes.
                            toLanes(v, m, heldNow, letGo, runEnd);
                            m = length;
                            break;
                        }
                        if (!heldNow)
                        {
                            const int end = detail::keyStretch<Quality, false>(v, context, k, rank, level,
                                                                               tremulantGain.data(), m, runEnd, out,
                                                                               demand);
                            sounded |= ((1u << end) - 1u) & ~((1u << m) - 1u);
                            if (end < runEnd)
                            {
                                m = end + 1; // finished: the per-sample form for the rest
                                break;
                            }
                        }
                        else if (!audibleRun)
                            break; // the rank falls silent within the run: the per-sample form
                        else
                        {
                            if (v.attackBlend == 0.0f && v.chiffEnvelope == 0.0f
                                && steadyEnvelope(v.envelope, attack))
                                detail::settledStretch<Quality>(v, context, k, rank, level, tremulantGain.data(), m,
                                                                runEnd, out, demand);
                            else
                                detail::keyStretch<Quality, true>(v, context, k, rank, level, tremulantGain.data(), m,
                                                                  runEnd, out, demand);
                            sounded |= ((1u << runEnd) - 1u) & ~((1u << m) - 1u);
                        }
                        m = runEnd;
                    }
                    if (m >= length)
                        break;
                }
                const float lv = level[m];
                const bool heldNow = ((held >> m) & 1u) != 0;
                const bool on = heldNow && lv > audible;
                if (!v.active && !on)
                {
                    ++m;
                    continue;
                }
                context.sampleCounter = sampleCounter + (std::uint64_t) m;
                division.tremulantGain = tremulantGain[(std::size_t) m];
                // Where the voice is known to be on (or off) the full form is
                // called with that; for a settled voice it gives what the
                // settled form gives.
                const float s =
                    onThroughout ? detail::pipeVoiceSample<false, Quality>(v, context, division, k, rank,
                                                                           rec.triggerCount, lv, true)
                    : !heldNow   ? detail::pipeVoiceSample<false, Quality>(v, context, division, k, rank,
                                                                           rec.triggerCount, lv, false)
                               : renderPipeVoiceAs<Quality>(v, context, division, k, rank, rec.triggerCount, lv, true);
                if (v.active)
                {
                    sounded |= 1u << m;
                    demand[m] = lv * v.envelope * 0.0026f;
                }
                out[m] = s;
                ++m;
            }
            storeVoice(record, v);
            entrySounded[ki][(std::size_t) voices] = (std::uint16_t) sounded;
            ++voices;
            soundedAny |= sounded;
            // A released voice's run decides this once it has been rendered.
            if ((sounded >> (length - 1)) & 1u)
                lastMask = (std::uint16_t)(lastMask | (1u << rank));
        }
        entryVoices[ki] = (std::uint8_t) voices;
        entrySoundedAny[ki] = soundedAny;
        entryLastMask[ki] = lastMask;
    }

    // The lanes: each voice's samples are made by the same steps as by
    // keyStretch (or settledStretch), into the voice's own buffer. Four that
    // start at the same sample and are all settled, all quiet (or neither)
    // go together, in the order they were found. Those left over from the
    // lists of one sample go four at a time in the form of the least settled
    // of them (the full form makes of a quiet or settled voice what their
    // forms make, and the quiet one of a settled voice); the rest go one by
    // one.
    detail::PipeLaneJob* spare[listsPerSample * 3]; // at most three left over from each list of a sample
    bool spareSettled[listsPerSample * 3];
    int spareCount = 0, spareForm = 1; // settled, then quiet (2), then full (0)
    for (std::size_t next = listsUsed._Find_first(); next < (std::size_t) laneListCount;)
    {
        const int list = (int) next;
        next = listsUsed._Find_next(next);
        const int from = list / listsPerSample;
        // Full, settled, quiet, full let go, quiet let go.
        const int kind = list % 5;
        const int form = kind == 1 ? 1 : kind == 2 || kind == 4 ? 2 : 0;
        detail::PipeLaneJob* four[4];
        int count = 0;
        // A list's chain ends at its tail, whose link is never set.
        const int tail = laneTail[(std::size_t) list];
        for (int id = laneHead[(std::size_t) list];; id = laneNext[(std::size_t) id])
        {
            four[count++] = &laneJobs[(std::size_t) id];
            if (count == 4)
            {
                pipeLanes<Quality>(form, four, context, tremulantGain.data(), from, length);
                count = 0;
            }
            if (id == tail)
                break;
        }
        for (int n = 0; n < count; ++n)
        {
            spare[spareCount] = four[n];
            spareSettled[spareCount++] = form == 1;
            spareForm = form == 0 || spareForm == 0 ? 0 : form == 2 ? 2 : spareForm;
        }
        if (next < (std::size_t) laneListCount && (int) next / listsPerSample == from)
            continue; // more lists start at this sample
        int n = 0;
        for (; n + 4 <= spareCount; n += 4)
        {
            detail::PipeLaneJob* const four[4] = { spare[n], spare[n + 1], spare[n + 2], spare[n + 3] };
            pipeLanes<Quality>(spareForm, four, context, tremulantGain.data(), from, length);
        }
        for (; n < spareCount; ++n)
        {
            detail::PipeLaneJob& job = *spare[n];
            if (from == 0) // taken straight to the lanes: nothing has cleared its samples
                for (std::size_t m = 0; m < (std::size_t) stretchLength; ++m)
                    job.out[m] = 0.0f;
            // The kernels keep the voice in locals; the record takes it back.
            PipeVoice v = *job.voice;
            if (spareSettled[n])
                detail::settledStretch<Quality>(v, context, job.key, job.rank, job.level, tremulantGain.data(), from,
                                                length, job.out, job.demand);
            else if (job.held)
                detail::keyStretch<Quality, true>(v, context, job.key, job.rank, job.level, tremulantGain.data(),
                                                  from, length, job.out, job.demand);
            else
            {
                if (job.releasedFrom > from)
                    detail::keyStretch<Quality, true>(v, context, job.key, job.rank, job.level, tremulantGain.data(),
                                                      from, job.releasedFrom, job.out, job.demand);
                job.end = detail::keyStretch<Quality, false>(v, context, job.key, job.rank, job.level,
                                                             tremulantGain.data(), job.releasedFrom, length, job.out,
                                                             job.demand);
            }
            storeVoice(*job.voice, v);
        }
        spareCount = 0;
        spareForm = 1;
    }
    // What the released voices' runs leave: the samples they sounded at.
    for (int n = 0; n < laneReleasedCount; ++n)
    {
        const int j = laneReleased[(std::size_t) n];
        const detail::PipeLaneJob& job = laneJobs[(std::size_t) j];
        const std::size_t ki = (std::size_t) job.key;
        const int from = laneFrom[(std::size_t) j];
        const std::uint32_t sounded = ((1u << job.end) - 1u) & ~((1u << from) - 1u);
        std::uint16_t& slot = entrySounded[ki][laneSlot[(std::size_t) j]];
        slot = (std::uint16_t)(slot | sounded);
        entrySoundedAny[ki] |= sounded;
        if ((sounded >> (length - 1)) & 1u)
            entryLastMask[ki] = (std::uint16_t)(entryLastMask[ki] | (1u << job.rank));
    }

    for (std::uint64_t i = 0; i < entries.count; ++i)
    {
        const int k = entries.list[i];
        const std::size_t ki = (std::size_t) k;
        if (joinedKey[ki])
            continue;
        PipeRecord& rec = records[di][ki];
        // The entry's sums, voice after voice in the order of the ranks, as
        // each voice added its samples before; a voice adds 0 at a sample it
        // did not sound at, and adding 0 leaves a sum as it is (a sum that
        // starts at +0 never becomes -0). Only the quarters (four samples)
        // the stretch reaches: nothing reads a sum past it.
        const int voices = entryVoices[ki];
        const auto sumEntry = [&](auto reach) {
            constexpr int quarters = decltype(reach)::value;
            __m128 l[quarters], r[quarters];
            for (int q = 0; q < quarters; ++q)
                l[q] = r[q] = _mm_setzero_ps();
            std::uint32_t all = ~0u;
            for (int v = 0; v < voices; ++v)
            {
                all &= entrySounded[ki][(std::size_t) v];
                const std::size_t ri = entryRank[ki][(std::size_t) v];
                const __m128 pl = _mm_set1_ps(panLeft[di][ri][ki]), pr = _mm_set1_ps(panRight[di][ri][ki]);
                const float* const out = entryOut[ki][(std::size_t) v].data();
                for (int q = 0; q < quarters; ++q)
                {
                    const __m128 o = _mm_loadu_ps(out + 4 * q);
                    l[q] = _mm_add_ps(l[q], _mm_mul_ps(o, pl));
                    r[q] = _mm_add_ps(r[q], _mm_mul_ps(o, pr));
                }
            }
            for (int q = 0; q < quarters; ++q)
            {
                _mm_storeu_ps(entryLeft[ki].data() + 4 * q, l[q]);
                _mm_storeu_ps(entryRight[ki].data() + 4 * q, r[q]);
            }
            entrySoundedAll[ki] = all;
        };
        if (length <= 4)
            sumEntry(std::integral_constant<int, 1> {});
        else if (length <= 8)
            sumEntry(std::integral_constant<int, 2> {});
        else
            sumEntry(std::integral_constant<int, 4> {});
        // The entry stays at a sample where its key is held and a rank audible,
        // or where a voice of it still sounds; it leaves at the first other.
        const std::uint32_t stays = ((entryHeld[ki] & heldAudible) | entrySoundedAny[ki]) & everySample;
        if (stays == everySample)
        {
            entryLeaves[ki] = (std::uint8_t) stretchLength;
            rec.mask = entryLastMask[ki];
        }
        else
        {
            entryLeaves[ki] = (std::uint8_t) __builtin_ctz(~stays);
            rec.voices.fill(PipeVoice {});
            rec.mask = 0;
            someLeave = true;
        }
    }
    return someLeave;
}

template <int Quality>
void PipeOrganEngine::renderStretchAs(int length, std::uint64_t from, std::uint64_t eventsFrom,
                                      std::uint64_t eventsTo, float* left, float* right, std::uint32_t& mostVoices,
                                      OrganBlockMeter& meter) noexcept
{
    std::array<float, stretchLength> L {}, R {};
    std::array<std::uint32_t, stretchLength> sounding {};
    const std::uint32_t everySample = (1u << length) - 1u;
    markStretchEvents(eventsFrom, eventsTo, from);

    // Whether the celeste is heard at every sample of the stretch: in
    // Standard it depends on the count of entries, which can only fall inside
    // a stretch. An entry whose key is held while a rank of its division is
    // audible at the stretch's last sample (and so at all of its samples)
    // stays throughout.
    // The strikes inside the stretch that make new entries or strike again
    // entries made sample by sample, and the divisions they join (only those
    // that make new entries can raise the count).
    std::uint32_t joins = 0;
    unsigned joinDivisions = 0;
    for (std::uint64_t event = eventsFrom; event < eventsTo; ++event)
    {
        const bool joinsHere = joinsAsNewEntry(queue[event]);
        const bool joinsAgain = !joinsHere && restrikesEntry(queue[event]);
        joining[(std::size_t) event] = joinsHere || joinsAgain;
        if (joinsHere || joinsAgain)
        {
            joins += joinsHere ? 1u : 0u;
            joinDivisions |= 1u << queue[event].manual;
        }
    }
    bool uniform = true, heard = Quality == 2;
    if (Quality == 1)
    {
        const std::uint32_t count = getActivePipeCount();
        // New entries may raise the count inside the stretch, each at most once.
        if (count + joins < 96)
            heard = true;
        else if (count < 96)
            uniform = false;
        else
        {
            std::uint32_t staying = 0;
            for (int d = 0; d < numDivisions; ++d)
                if (controls.enabled[(std::size_t) d][(std::size_t)(length - 1)] != 0)
                {
                    const KeySet& entries = active[(std::size_t) d];
                    for (std::uint64_t i = 0; i < entries.count; ++i)
                        staying += heldBits(d, entries.list[i], everySample) == everySample ? 1u : 0u;
                }
            uniform = staying >= 96;
        }
    }

    // A stretch of a sample or two (a block cut at every strike of a burst)
    // gains nothing from rendering voice after voice but pays for the sums
    // over the entry buffers: it renders sample after sample too, and takes
    // the events inside the stretch at their samples.
    if (!uniform || length < 3)
    {
        for (std::uint64_t event = eventsFrom; event < eventsTo; ++event)
            joining[(std::size_t) event] = false;
        clearStretchEvents();
        PipeVoiceContext context = voiceContext();
        std::uint64_t event = eventsFrom;
        for (int m = 0; m < length; ++m)
        {
            while (event < eventsTo && queue[event].offset == from + (std::uint64_t) m)
                dispatch(queue[event++]);
            for (int d = 0; d < numDivisions; ++d)
                updatePressure(d, m);
            context.sampleCounter = sampleCounter + (std::uint64_t) m;
            context.celesteHeard = celesteHeard(config.quality, getActivePipeCount());
            for (int d = 0; d < numDivisions; ++d)
                renderSampleAs<Quality>(d, m, context, L[(std::size_t) m], R[(std::size_t) m],
                                        sounding[(std::size_t) m]);
        }
    }
    else
    {
        for (int d = 0; d < numDivisions; ++d)
        {
            const std::size_t di = (std::size_t) d;
            updatePressure(d, 0);
            KeySet& entries = active[di];
            const bool joined = ((joinDivisions >> d) & 1u) != 0;
            // The entries in the list struck again where a voice of theirs
            // may start: made sample by sample from the first sample on, and
            // left out of the voice-by-voice form.
            int joinedCount = 0;
            for (std::uint64_t event = eventsFrom; joined && event < eventsTo; ++event)
            {
                const OrganEngineEvent& e = queue[event];
                const std::size_t ki = (std::size_t)(e.key & 127);
                if (!joining[(std::size_t) event] || e.manual != d || joinedKey[ki] || !entries.contains((int) ki))
                    continue;
                joinedKey[ki] = true;
                joinedKeys[(std::size_t) joinedCount++] = (std::uint8_t) ki;
                entryVoices[ki] = (std::uint8_t) numRanks;
                entrySounded[ki].fill(0);
                entryLeaves[ki] = (std::uint8_t) stretchLength;
                entryHeld[ki] = heldBits(d, (int) ki, everySample);
                entryAhead[ki].fill(0);
            }
            const bool someLeave = renderEntriesAs<Quality>(d, length, heard);
            if (joined)
            {
                const Tremulant& t = tremulants[di];
                for (int m = 0; m < length; ++m)
                    joinedGain[(std::size_t) m] =
                        makeDivisionContext(d, 0.0f, 1.0f, t.enabled, t.depth, controls.tremValue[di][(std::size_t) m])
                            .tremulantGain;
            }

            if (!someLeave && !joined)
            {
                // Every entry stays, in the same order at every sample: the
                // sums of each sample, entry after entry, over all the samples
                // at once (each sample's sum is added up in the same order as
                // sample after sample; the slots past the stretch are left
                // unread).
                std::array<float, stretchLength> sumL = L, sumR = R, demand {};
                std::array<std::uint32_t, stretchLength> voicesNow {};
                std::uint32_t voicesThroughout = 0; // counted at every sample, once all are summed
                const float* const swell = controls.swell[di].data();
                for (std::uint64_t i = 0; i < entries.count; ++i)
                {
                    const std::size_t ki = entries.list[i];
                    const float* const el = entryLeft[ki].data();
                    const float* const er = entryRight[ki].data();
                    for (std::size_t m = 0; m < (std::size_t) stretchLength; ++m)
                    {
                        sumL[m] += el[m] * swell[m];
                        sumR[m] += er[m] * swell[m];
                    }
                    const int voices = entryVoices[ki];
                    for (int v = 0; v < voices; ++v)
                    {
                        const std::uint32_t sounded = entrySounded[ki][(std::size_t) v];
                        const float* const voiceDemand = entryDemand[ki][(std::size_t) v].data();
                        if (sounded == everySample)
                        {
                            for (std::size_t m = 0; m < (std::size_t) stretchLength; ++m)
                                demand[m] += voiceDemand[m];
                            ++voicesThroughout;
                        }
                        else
                            for (int m = 0; m < length; ++m)
                                if ((sounded >> m) & 1u)
                                {
                                    demand[(std::size_t) m] += voiceDemand[m];
                                    ++voicesNow[(std::size_t) m];
                                }
                    }
                }
                for (int m = 0; m < length; ++m)
                {
                    const std::size_t mi = (std::size_t) m;
                    L[mi] = sumL[mi];
                    R[mi] = sumR[mi];
                    controls.demand[di][mi] = demand[mi];
                    sounding[mi] += voicesNow[mi] + voicesThroughout;
                }
            }
            // The sums, sample after sample, in the order of the entries at
            // that sample: an entry that leaves gives its place to the last
            // one at once, as the per-sample form does. A strike that makes a
            // new entry adds it to the list at its sample (or again, after it
            // left), and the entries that joined are made sample by sample
            // before the sums, each sample once its wind pressure is known.
            std::uint64_t event = eventsFrom;
            PipeVoiceContext context = voiceContext();
            context.celesteHeard = heard;
            for (int m = 0; (someLeave || joined) && m < length; ++m)
            {
                const std::size_t mi = (std::size_t) m;
                if (joined)
                {
                    if (m > 0)
                    {
                        wind[di].demand = controls.demand[di][mi - 1];
                        updatePressure(d, m);
                    }
                    for (; event < eventsTo && queue[event].offset == from + (std::uint64_t) m; ++event)
                    {
                        const OrganEngineEvent& e = queue[event];
                        if (!joining[(std::size_t) event] || e.manual != d)
                            continue;
                        const int k = e.key & 127;
                        const std::size_t ki = (std::size_t) k;
                        PipeRecord& rec = records[di][ki];
                        ++rec.triggerCount;
                        rec.velocity = e.value;
                        if (entries.contains(k))
                            continue;
                        entries.add(k);
                        entryVoices[ki] = (std::uint8_t) numRanks;
                        entrySounded[ki].fill(0);
                        entryLeaves[ki] = (std::uint8_t) stretchLength;
                        entryHeld[ki] = heldBits(d, k, everySample);
                        entryAhead[ki].fill(0);
                        if (!joinedKey[ki])
                        {
                            joinedKey[ki] = true;
                            joinedKeys[(std::size_t) joinedCount++] = (std::uint8_t) k;
                        }
                    }
                    if (joinedCount > 0)
                    {
                        const PipeDivisionContext division = divisionContextAt(d, m);
                        context.sampleCounter = sampleCounter + (std::uint64_t) m;
                        for (int n = 0; n < joinedCount; ++n)
                            if (entries.contains(joinedKeys[(std::size_t) n]))
                                renderJoinedAs<Quality>(d, joinedKeys[(std::size_t) n], m, length, context, division);
                    }
                }
                const float swell = controls.swell[di][mi];
                float sumL = L[mi], sumR = R[mi], demand = 0.0f;
                std::uint32_t voicesNow = 0;
                for (std::uint64_t i = 0; i < entries.count;)
                {
                    const std::size_t ki = entries.list[i];
                    sumL += entryLeft[ki][mi] * swell;
                    sumR += entryRight[ki][mi] * swell;
                    // The voices that sounded at this sample, in the order of
                    // their places: an entry made sample by sample has a place
                    // per rank, and those that sounded are its latest ranks.
                    const int voices = entryVoices[ki];
                    if (joinedKey[ki])
                        for (unsigned ranks = entryColumn[ki]; ranks != 0; ranks &= ranks - 1)
                        {
                            demand += entryDemand[ki][(std::size_t) __builtin_ctz(ranks)][mi];
                            ++voicesNow;
                        }
                    else if ((entrySoundedAll[ki] >> m) & 1u)
                    {
                        for (int v = 0; v < voices; ++v)
                            demand += entryDemand[ki][(std::size_t) v][mi];
                        voicesNow += (std::uint32_t) voices;
                    }
                    else
                        for (int v = 0; v < voices; ++v)
                            if ((entrySounded[ki][(std::size_t) v] >> m) & 1u)
                            {
                                demand += entryDemand[ki][(std::size_t) v][mi];
                                ++voicesNow;
                            }
                    if (entryLeaves[ki] == m)
                    {
                        entries.removeAt(i);
                        continue;
                    }
                    ++i;
                }
                L[mi] = sumL;
                R[mi] = sumR;
                controls.demand[di][mi] = demand;
                sounding[mi] += voicesNow;
            }
            // The pressure of the later samples, each from the demand of the
            // one before (already, where entries joined).
            for (int m = 1; !joined && m < length; ++m)
            {
                wind[di].demand = controls.demand[di][(std::size_t)(m - 1)];
                updatePressure(d, m);
            }
            wind[di].demand = controls.demand[di][(std::size_t)(length - 1)];
            for (int n = 0; n < joinedCount; ++n)
                joinedKey[joinedKeys[(std::size_t) n]] = false;
        }
        // The events inside the stretch, now that every voice has read the
        // trigger counts of its first sample: what remains of them is the
        // keys' state after the stretch and the counts (their entries are
        // in the list already).
        // (A strike that made a new entry has struck already: it leaves only
        // its key held.)
        clearStretchEvents();
        for (std::uint64_t event = eventsFrom; event < eventsTo; ++event)
        {
            const OrganEngineEvent& e = queue[event];
            if (joining[(std::size_t) event])
            {
                keyDown[(std::size_t) e.manual][(std::size_t)(e.key & 127)] = true;
                joining[(std::size_t) event] = false;
            }
            else
                dispatch(e);
        }
    }

    for (int m = 0; m < length; ++m)
    {
        mostVoices = std::max(mostVoices, sounding[(std::size_t) m]);
        finishSample(L[(std::size_t) m], R[(std::size_t) m], left, right, from + (std::uint64_t) m, meter);
        ++sampleCounter;
    }
}

void PipeOrganEngine::finishSample(float L, float R, float* left, float* right, std::uint64_t j,
                                   OrganBlockMeter& meter) noexcept
{
    // 2.4.
    L *= config.trim;
    R *= config.trim;
    const float dL = dc * yL + (L - xL), dR = dc * yR + (R - xR);
    xL = L;
    xR = R;
    // An idle blocker's decay ends at 0 rather than in denormals.
    yL = std::fabs(dL) < 1e-20f ? 0.0f : dL;
    yR = std::fabs(dR) < 1e-20f ? 0.0f : dR;
    L = pipeSoftClip(dL);
    R = pipeSoftClip(dR);
    if (!std::isfinite(L) || !std::isfinite(R))
    {
        L = R = 0.0f;
        xL = yL = xR = yR = 0.0f;
        ++nonFiniteSamples;
    }
    if (right != nullptr)
    {
        left[j] = L;
        right[j] = R;
        meter.addStereo(L, R);
    }
    else
    {
        const float m = pipeSoftClip((L + R) * 0.70710677f);
        left[j] = m;
        meter.addMono(m);
    }
}

bool PipeOrganEngine::process(float* left, float* right, std::uint64_t n) noexcept
{
    // 1.
    if (!prepared || n > config.maximumBlock || (n > 0 && left == nullptr))
        return false;
    if (queue.reaches(n))
    {
        queue.clear();
        return false;
    }

    if (config.denseBlockEvents > 0 && queue.size() > config.denseBlockEvents)
    {
        // The runs of 16 follow the sample counter, so the block's first run
        // may have begun in the block before: its events move to the block's
        // start.
        const std::uint64_t counter = sampleCounter;
        queue.lowerOffsets([counter](std::uint32_t offset) {
            const auto into = (std::uint32_t) ((counter + offset) & (std::uint64_t) (stretchLength - 1));
            return offset >= into ? offset - into : 0u;
        });
    }

    // 2. Stretches of at most 16 samples within one run of 16 of the sample
    // counter, each ending at the next event that may start a voice and where
    // a rank becomes audible.
    std::uint64_t next = 0;
    std::uint32_t mostVoices = 0;
    OrganBlockMeter meter;
    if (queue.size() > 0)
        findSurvivingEnvelopes();
    for (std::uint64_t j = 0; j < n;)
    {
        // 2.1.
        while (next < queue.size() && queue[next].offset == j)
            dispatch(queue[next++]);
        // 2.2.
        unsigned gained = 0;
        if (carriedSlot > 0)
        {
            gained = carriedGained;
            takeCarriedControls();
        }
        else
            gained = updateControls(0);
        for (int d = 0; d < numDivisions; ++d)
            if ((gained >> d) & 1u)
                retriggerSounding(d);
        // The stretch runs on through the events that start no voice and
        // ends at the first that may.
        std::uint64_t end = std::min(n, j + (std::uint64_t)(stretchLength - (int) (sampleCounter & 15)));
        // So does a strike that makes a new entry, but for one that could
        // bring the entries in Standard to the count that silences the
        // celeste (it would change inside the stretch).
        const std::uint32_t entriesNow = getActivePipeCount();
        std::uint32_t joinsPlanned = 0;
        for (std::uint64_t e = next; e < queue.size() && queue[e].offset < end; ++e)
        {
            if (startsNoVoice(queue[e]))
                continue;
            if (joinsAsNewEntry(queue[e])
                && (config.quality != 1 || entriesNow >= 96 || entriesNow + joinsPlanned + 1 < 96))
            {
                ++joinsPlanned;
                continue;
            }
            // And so does a strike of an entry made sample by sample: it
            // adds no entry to the count.
            if (restrikesEntry(queue[e]))
                continue;
            end = queue[e].offset;
            break;
        }
        int length = 1;
        while (j + (std::uint64_t) length < end)
        {
            const unsigned g = updateControls(length);
            if (g != 0)
            {
                carriedSlot = length;
                carriedGained = g;
                break;
            }
            ++length;
        }
        std::uint64_t inside = next;
        while (inside < queue.size() && queue[inside].offset < j + (std::uint64_t) length)
            ++inside;
        // 2.3-2.4.
        if (config.quality <= 0)
            renderStretchAs<0>(length, j, next, inside, left, right, mostVoices, meter);
        else if (config.quality == 1)
            renderStretchAs<1>(length, j, next, inside, left, right, mostVoices, meter);
        else
            renderStretchAs<2>(length, j, next, inside, left, right, mostVoices, meter);
        next = inside;
        j += (std::uint64_t) length;
    }

    // 3.
    totalSamples += n;
    status.totalSamples = totalSamples;
    status.droppedEvents = droppedEvents;
    status.nonFiniteSamples = nonFiniteSamples;
    status.activePipes = getActivePipeCount();
    status.maxVoices = mostVoices;
    status.peak = meter.peakOf(n);
    status.mean = meter.mean(n);
    status.rms = meter.rms(n);
    for (int d = 0; d < numDivisions; ++d)
        status.windPressure[d] = wind[(std::size_t) d].pressure;
    queue.clear();
    return true;
}
} // namespace tavreldaw::organ
