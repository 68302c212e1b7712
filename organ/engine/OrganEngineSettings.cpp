/*
 * Holds the organ's registration and mix settings as relaxed atomics that one thread can change
 * while another polls the revision. A setter first turns away a bad index or selector, then forces
 * continuous values into range, stores them with put and calls bumpRevision last, so a rejected
 * call changes neither values nor revision. The hybrid setters delegate their stores to
 * storeHybrid and storeEnvelopes, which leave the revision alone, and this lets resetToDefaults
 * reuse them under a single bump. Indexed getters repeat the index check and answer a bad index
 * with a fixed value instead of reading outside the arrays.
 */
#include "organ/engine/OrganEngineSettings.h"

#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// Has to run before the cast to std::size_t: a negative division would turn into a huge index, and
// std::array's operator[] does not promise a bounds check.
bool inDivision(int d) noexcept { return d >= 0 && d < OrganEngineSettings::kDivisions; }
} // namespace

// NaN needs its own test because it compares false with both bounds and would otherwise fall
// through unchanged. Infinities need none: +inf gives hi and -inf gives lo.
float OrganEngineSettings::limit(float v, float lo, float hi, float nanValue) noexcept
{
    if (std::isnan(v))
        return nanValue;
    return v < lo ? lo : (v > hi ? hi : v);
}

float OrganEngineSettings::defaultTab(int tab) noexcept
{
    static constexpr float levels[kTabs] = { 0.0f, 0.88f, 0.62f, 0.5f, 0.7f, 0.25f, 0.35f, 0.15f };
    return tab >= 0 && tab < kTabs ? levels[tab] : 0.0f;
}

float OrganEngineSettings::defaultRankLevel(int division, int rank) noexcept
{
    // Rows are divisions and columns are ranks, so division 1, rank 2 starts at 0.72 and division
    // 2, rank 10 at 0.84.
    static constexpr float levels[kDivisions][kRanks] = {
        { 0.8f, 0.3f, 0, 0, 0.48f, 0.16f, 0.14f, 0, 0, 0, 0 },
        { 0, 0.38f, 0.72f, 0, 0, 0, 0, 0.1f, 0, 0.44f, 0 },
        { 0.18f, 0, 0, 0.54f, 0, 0, 0, 0, 0, 0, 0.84f },
    };
    return inDivision(division) && rank >= 0 && rank < kRanks ? levels[division][rank] : 0.0f;
}

float OrganEngineSettings::defaultSwell(int division) noexcept
{
    static constexpr float s[kDivisions] = { 1.0f, 0.86f, 1.0f };
    return inDivision(division) ? s[division] : 1.0f;
}

float OrganEngineSettings::defaultTremulantRate(int division) noexcept
{
    static constexpr float r[kDivisions] = { 5.9f, 5.5f, 4.8f };
    return inDivision(division) ? r[division] : 5.9f;
}

// Also run by the constructor, so the values set here replace the member initialisers in the
// header, and a new object already stands at revision 1.
void OrganEngineSettings::resetToDefaults() noexcept
{
    for (auto& t : trims)
        put(t, 1.0f);
    put(profile, 0);
    for (int i = 0; i < kTabs; ++i)
        put(tabs[(std::size_t) i], defaultTab(i));
    put(vibratoEnabled, 0);
    put(vibratoDepth, 0.55f);
    put(drive, 0.18f);
    put(stereoWidth, 0.22f);
    for (int d = 0; d < kDivisions; ++d)
    {
        for (int r = 0; r < kRanks; ++r)
            put(ranks[(std::size_t) d][(std::size_t) r], defaultRankLevel(d, r));
        for (auto& c : couplers[(std::size_t) d])
            put(c, 0);
        put(swells[(std::size_t) d], defaultSwell(d));
        put(tremEnabled[(std::size_t) d], 0);
        put(tremDepth[(std::size_t) d], 0.42f);
        put(tremRate[(std::size_t) d], defaultTremulantRate(d));
    }
    put(crescendo, 0.0f);
    put(temperament, 1);
    // The defaults come from the record's own initialisers and pass through the same clamps as a
    // caller's values. Calling setHybridAutoMix here would raise the revision before the reset is
    // finished.
    storeHybrid(HybridAutoMixSettings {});
    storeEnvelopes(HybridEnvelopeInputs {});
    // One increment after the last store covers the whole reset. The counter is unsigned and wraps
    // to 0, so readers should test it for a difference, not for a larger value.
    bumpRevision();
}

void OrganEngineSettings::setTrim(int family, float value) noexcept
{
    if (family >= 0 && family < 4)
        put(trims[(std::size_t) family], limit(value, 0.0f, 2.0f, 1.0f));
}

float OrganEngineSettings::getTrim(int family) const noexcept
{
    if (family < 0 || family > 3)
        return 1.0f;
    return limit(trims[(std::size_t) family].load(std::memory_order_relaxed), 0.0f, 2.0f, 1.0f);
}

// An unknown profile is ignored, not clamped to the nearest one, so the previous choice stays in
// force.
void OrganEngineSettings::setTransistorProfile(int p) noexcept
{
    if (p < 0 || p > 2)
        return;
    put(profile, p);
    bumpRevision();
}

void OrganEngineSettings::setTransistorTab(int tab, float value) noexcept
{
    if (tab < 0 || tab >= kTabs)
        return;
    // The revision moves even when the stored value equals the old one, as no setter here compares
    // first.
    put(tabs[(std::size_t) tab], unit(value));
    bumpRevision();
}

void OrganEngineSettings::setTransistorVibrato(bool enabled, float depth) noexcept
{
    put(vibratoEnabled, enabled ? 1 : 0);
    put(vibratoDepth, unit(depth));
    bumpRevision();
}

void OrganEngineSettings::setTransistorDrive(float value) noexcept
{
    put(drive, unit(value));
    bumpRevision();
}

void OrganEngineSettings::setTransistorStereoWidth(float value) noexcept
{
    put(stereoWidth, unit(value));
    bumpRevision();
}

void OrganEngineSettings::setPipeRankLevel(int division, int rank, float value) noexcept
{
    if (!inDivision(division) || rank < 0 || rank >= kRanks)
        return;
    put(ranks[(std::size_t) division][(std::size_t) rank], unit(value));
    bumpRevision();
}

// Couplers are directional: 0 to 1 and 1 to 0 are separate cells. A division can't be coupled to
// itself, so the diagonal keeps the 0 written by the reset.
void OrganEngineSettings::setPipeCoupler(int source, int destination, bool on) noexcept
{
    if (!inDivision(source) || !inDivision(destination) || source == destination)
        return;
    put(couplers[(std::size_t) source][(std::size_t) destination], on ? 1 : 0);
    bumpRevision();
}

void OrganEngineSettings::setPipeSwell(int division, float value) noexcept
{
    if (!inDivision(division))
        return;
    put(swells[(std::size_t) division], unit(value));
    bumpRevision();
}

void OrganEngineSettings::setPipeCrescendo(float value) noexcept
{
    put(crescendo, unit(value));
    bumpRevision();
}

void OrganEngineSettings::setPipeTremulant(int division, bool enabled, float depth, float rate) noexcept
{
    if (!inDivision(division))
        return;
    const auto d = (std::size_t) division;
    put(tremEnabled[d], enabled ? 1 : 0);
    put(tremDepth[d], unit(depth));
    // A rate of 20 is stored as 12 and a rate of 0 as 0.1, while NaN falls back to this division's
    // own default, such as 4.8 for division 2. All three fields go in before the single increment,
    // so a reader that sees it finds them together.
    put(tremRate[d], limit(rate, 0.1f, 12.0f, defaultTremulantRate(division)));
    bumpRevision();
}

void OrganEngineSettings::setPipeTemperament(int t) noexcept
{
    if (t < 0 || t > 3)
        return;
    put(temperament, t);
    bumpRevision();
}

// Leaves the revision to the caller, which must raise it afterwards or polling readers won't
// notice the change.
void OrganEngineSettings::storeHybrid(const HybridAutoMixSettings& s) noexcept
{
    put(hybridEnabled, s.enabled ? 1 : 0);
    put(amount, unit(s.amount));
    put(reaction, limit(s.reaction, 250.0f, 5000.0f, 720.0f));
    put(recovery, limit(s.recovery, 800.0f, 10000.0f, 1900.0f));
    put(maximumAttenuation, limit(s.maximumAttenuation, 0.0f, 6.0f, 3.0f));
    put(pianoConflict, unit(s.pianoConflict));
    put(padConflict, unit(s.padConflict));
    put(stringsConflict, unit(s.stringsConflict));
    put(masterProtection, unit(s.masterProtection));
    put(lowMidZone, unit(s.lowMidZone));
    put(midZone, unit(s.midZone));
    // Same range as unit, but written out because NaN must give 0.45 here, where unit would give
    // 0.
    put(soloRoomLift, limit(s.soloRoomLift, 0.0f, 1.0f, 0.45f));
    // Keeps the low four bits: 31 becomes 15, and 16 becomes 0.
    put(sidechainMask, s.sidechainMask & 15u);
}

void OrganEngineSettings::storeEnvelopes(const HybridEnvelopeInputs& e) noexcept
{
    put(pianoEnvelope, unit(e.pianoEnvelope));
    put(padEnvelope, unit(e.padEnvelope));
    put(stringsEnvelope, unit(e.stringsEnvelope));
    put(masterProximity, unit(e.masterProximity));
}

void OrganEngineSettings::setHybridAutoMix(const HybridAutoMixSettings& s) noexcept
{
    storeHybrid(s);
    bumpRevision();
}

void OrganEngineSettings::setHybridEnvelopes(const HybridEnvelopeInputs& e) noexcept
{
    storeEnvelopes(e);
    bumpRevision();
}

// The floats are returned as stored, since storeHybrid has already limited them; a new writer of
// these fields must apply the same limits.
HybridAutoMixSettings OrganEngineSettings::getHybridAutoMix() const noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    HybridAutoMixSettings s;
    s.enabled = hybridEnabled.load(r) != 0;
    s.amount = amount.load(r);
    s.reaction = reaction.load(r);
    s.recovery = recovery.load(r);
    s.maximumAttenuation = maximumAttenuation.load(r);
    s.pianoConflict = pianoConflict.load(r);
    s.padConflict = padConflict.load(r);
    s.stringsConflict = stringsConflict.load(r);
    s.masterProtection = masterProtection.load(r);
    s.lowMidZone = lowMidZone.load(r);
    s.midZone = midZone.load(r);
    s.soloRoomLift = soloRoomLift.load(r);
    s.sidechainMask = sidechainMask.load(r) & 15u;
    return s;
}

HybridEnvelopeInputs OrganEngineSettings::getHybridEnvelopes() const noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    // The list is positional, so its order must follow that of HybridEnvelopeInputs.
    return { unit(pianoEnvelope.load(r)), unit(padEnvelope.load(r)), unit(stringsEnvelope.load(r)), unit(masterProximity.load(r)) };
}

float OrganEngineSettings::getPipeRankLevel(int d, int r) const noexcept
{
    return inDivision(d) && r >= 0 && r < kRanks ? ranks[(std::size_t) d][(std::size_t) r].load(std::memory_order_relaxed) : 0.0f;
}

bool OrganEngineSettings::getPipeCoupler(int source, int destination) const noexcept
{
    return inDivision(source) && inDivision(destination) && source != destination
           && couplers[(std::size_t) source][(std::size_t) destination].load(std::memory_order_relaxed) != 0;
}

float OrganEngineSettings::getPipeSwell(int d) const noexcept
{
    return inDivision(d) ? swells[(std::size_t) d].load(std::memory_order_relaxed) : 0.0f;
}

bool OrganEngineSettings::getPipeTremulantEnabled(int d) const noexcept
{
    return inDivision(d) && tremEnabled[(std::size_t) d].load(std::memory_order_relaxed) != 0;
}

float OrganEngineSettings::getPipeTremulantDepth(int d) const noexcept
{
    return inDivision(d) ? tremDepth[(std::size_t) d].load(std::memory_order_relaxed) : 0.0f;
}

float OrganEngineSettings::getPipeTremulantRate(int d) const noexcept
{
    // A bad division reads as 5.9, not 0, which keeps the result inside the 0.1 to 12 range that
    // the setter enforces.
    return inDivision(d) ? tremRate[(std::size_t) d].load(std::memory_order_relaxed) : defaultTremulantRate(0);
}
} // namespace tavreldaw::organ
