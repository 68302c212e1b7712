#pragma once

// The automatic-mix records are the worship hybrid engine's own, so the layer
// hands them over as they are stored.
#include "organ/engine/AutoWorshipMix.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tavreldaw::organ
{
// The organ's engine settings that are not parameters: per-family trims, the
// transistor and pipe registrations and the hybrid's automatic mix. They stay
// whichever family plays, so a family switch or a restore finds them intact.
// Every writer clamps, stores, then raises the revision (except the trims,
// which the gain stage reads directly).
// Thread contract: setters and getters from any thread at any time; every field
// is a relaxed 32-bit atomic and the revision increment (sequentially
// consistent) follows the stores, so a reader that saw the revision move sees
// the values. A reader overlapping a multi-field write may see part of it once;
// the revision makes it read again at the next block.
class OrganEngineSettings
{
public:
    static constexpr int kDivisions = 3;
    static constexpr int kRanks = 11;
    static constexpr int kTabs = 8;

    OrganEngineSettings() noexcept { resetToDefaults(); }

    void resetToDefaults() noexcept;
    std::uint32_t getRevision() const noexcept { return revision.load(); }
    void bumpRevision() noexcept { revision.fetch_add(1); }

    // Family trims 0 .. 3 (no revision change).
    void setTrim(int family, float value) noexcept;
    float getTrim(int family) const noexcept;

    void setTransistorProfile(int profile) noexcept;
    void setTransistorTab(int tab, float value) noexcept;
    void setTransistorVibrato(bool enabled, float depth) noexcept;
    void setTransistorDrive(float value) noexcept;
    void setTransistorStereoWidth(float value) noexcept;

    void setPipeRankLevel(int division, int rank, float value) noexcept;
    void setPipeCoupler(int source, int destination, bool on) noexcept;
    void setPipeSwell(int division, float value) noexcept;
    void setPipeCrescendo(float value) noexcept;
    void setPipeTremulant(int division, bool enabled, float depth, float rate) noexcept;
    void setPipeTemperament(int temperament) noexcept;

    void setHybridAutoMix(const HybridAutoMixSettings& s) noexcept;
    void setHybridEnvelopes(const HybridEnvelopeInputs& e) noexcept;
    HybridAutoMixSettings getHybridAutoMix() const noexcept;
    HybridEnvelopeInputs getHybridEnvelopes() const noexcept;

    int getTransistorProfile() const noexcept { return profile.load(std::memory_order_relaxed); }
    float getTransistorTab(int tab) const noexcept { return tab >= 0 && tab < kTabs ? tabs[(std::size_t) tab].load(std::memory_order_relaxed) : 0.0f; }
    bool getTransistorVibratoEnabled() const noexcept { return vibratoEnabled.load(std::memory_order_relaxed) != 0; }
    float getTransistorVibratoDepth() const noexcept { return vibratoDepth.load(std::memory_order_relaxed); }
    float getTransistorDrive() const noexcept { return drive.load(std::memory_order_relaxed); }
    float getTransistorStereoWidth() const noexcept { return stereoWidth.load(std::memory_order_relaxed); }
    float getPipeRankLevel(int d, int r) const noexcept;
    bool getPipeCoupler(int source, int destination) const noexcept;
    float getPipeSwell(int d) const noexcept;
    float getPipeCrescendo() const noexcept { return crescendo.load(std::memory_order_relaxed); }
    bool getPipeTremulantEnabled(int d) const noexcept;
    float getPipeTremulantDepth(int d) const noexcept;
    float getPipeTremulantRate(int d) const noexcept;
    int getPipeTemperament() const noexcept { return temperament.load(std::memory_order_relaxed); }

    static float defaultTab(int tab) noexcept;
    static float defaultRankLevel(int division, int rank) noexcept;
    static float defaultSwell(int division) noexcept;
    static float defaultTremulantRate(int division) noexcept;

    // Clamp helpers shared with the state reader: a NaN gives `nanValue`.
    static float limit(float v, float lo, float hi, float nanValue) noexcept;
    static float unit(float v) noexcept { return limit(v, 0.0f, 1.0f, 0.0f); }

private:
    template <typename T>
    static void put(std::atomic<T>& slot, T v) noexcept { slot.store(v, std::memory_order_relaxed); }
    void storeHybrid(const HybridAutoMixSettings& s) noexcept;
    void storeEnvelopes(const HybridEnvelopeInputs& e) noexcept;

    std::array<std::atomic<float>, 4> trims {};
    std::atomic<std::int32_t> profile { 0 };
    std::array<std::atomic<float>, kTabs> tabs {};
    std::atomic<std::int32_t> vibratoEnabled { 0 };
    std::atomic<float> vibratoDepth { 0.55f }, drive { 0.18f }, stereoWidth { 0.22f };
    std::array<std::array<std::atomic<float>, kRanks>, kDivisions> ranks {};
    std::array<std::array<std::atomic<std::int32_t>, kDivisions>, kDivisions> couplers {};
    std::array<std::atomic<float>, kDivisions> swells {};
    std::atomic<float> crescendo { 0.0f };
    std::array<std::atomic<std::int32_t>, kDivisions> tremEnabled {};
    std::array<std::atomic<float>, kDivisions> tremDepth {}, tremRate {};
    std::atomic<std::int32_t> temperament { 1 };
    std::atomic<std::int32_t> hybridEnabled { 1 };
    std::atomic<float> amount { 0.32f }, reaction { 720.0f }, recovery { 1900.0f }, maximumAttenuation { 3.0f };
    std::atomic<float> pianoConflict { 0.72f }, padConflict { 0.86f }, stringsConflict { 0.58f }, masterProtection { 0.9f };
    std::atomic<float> lowMidZone { 0.65f }, midZone { 0.72f }, soloRoomLift { 0.45f };
    std::atomic<std::uint32_t> sidechainMask { 15 };
    std::atomic<float> pianoEnvelope { 0.0f }, padEnvelope { 0.0f }, stringsEnvelope { 0.0f }, masterProximity { 0.0f };
    std::atomic<std::uint32_t> revision { 0 };
};
} // namespace tavreldaw::organ
