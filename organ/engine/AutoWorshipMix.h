#pragma once

#include <cstdint>

namespace tavreldaw::organ
{
// Settings of the automatic worship mix; a fresh record holds the defaults.
struct HybridAutoMixSettings
{
    bool enabled = true;
    float amount = 0.32f;             // 0 .. 1: scales every cut and the solo lift
    float reaction = 720.0f;          // ms, 250 .. 5000: falling gains, input followers
    float recovery = 1900.0f;         // ms, 800 .. 10000: rising gains
    float maximumAttenuation = 3.0f;  // dB, 0 .. 6
    float pianoConflict = 0.72f;
    float padConflict = 0.86f;
    float stringsConflict = 0.58f;
    float masterProtection = 0.9f;
    float lowMidZone = 0.65f;         // depth of the 180 .. 900 Hz organ cut
    float midZone = 0.72f;            // depth of the 900 .. 3200 Hz organ cut
    float soloRoomLift = 0.45f;
    std::uint32_t sidechainMask = 15; // bit 0 piano, 1 pad, 2 strings, 3 master
};

// Activity of the other instruments (0 silent, 1 full) and how close the
// master output is to its ceiling (1 at the ceiling).
struct HybridEnvelopeInputs
{
    float pianoEnvelope = 0.0f;
    float padEnvelope = 0.0f;
    float stringsEnvelope = 0.0f;
    float masterProximity = 0.0f;
};

// The six gains the hybrid engine applies, linear.
struct AutoMixGains
{
    float layerDuck = 1.0f;  // worship layers
    float lowMidGain = 1.0f; // organ 180 .. 900 Hz
    float midGain = 1.0f;    // organ 900 .. 3200 Hz
    float organTrim = 1.0f;  // organ (applied as its square root)
    float outputTrim = 1.0f; // organ and space outputs
    float roomLift = 1.0f;   // space outputs only, 1 .. +1 dB
};

// Keeps the organ central while balancing the worship layers: once per block
// it turns four activity levels into six gains that duck the layers, cut the
// organ's low-mid and mid bands when others play there, trim organ and output
// near the master's ceiling, and lift the space outputs when the organ plays
// alone. Cuts engage with the reaction time and release with the recovery time.
// Thread contract: single-threaded by contract. update, setters and getters on
// the owning hybrid engine's audio thread; prepare and reset inside the
// engine's own prepare and reset. No locks, no allocation.
class AutoWorshipMix
{
public:
    bool prepare(double sampleRate, std::uint64_t maximumBlock) noexcept;
    void reset() noexcept;

    void setSettings(const HybridAutoMixSettings& s) noexcept;
    const HybridAutoMixSettings& getSettings() const noexcept { return settings; }
    void setInputs(const HybridEnvelopeInputs& in) noexcept;
    const HybridEnvelopeInputs& getInputs() const noexcept { return inputs; }

    AutoMixGains update(std::uint64_t blockLength) noexcept;
    const AutoMixGains& getGains() const noexcept { return gains; }

    float getReactionSeconds() const noexcept { return reactionSeconds; }
    float getRecoverySeconds() const noexcept { return recoverySeconds; }
    bool isPrepared() const noexcept { return prepared; }

private:
    void computeTimes() noexcept;
    AutoMixGains targetGains() const noexcept; // what the gains move toward

    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    HybridAutoMixSettings settings;
    HybridEnvelopeInputs inputs;
    float pianoFollower = 0.0f, padFollower = 0.0f, stringsFollower = 0.0f, masterFollower = 0.0f;
    AutoMixGains gains;
    float reactionSeconds = 0.72f;
    float recoverySeconds = 1.9f;
    bool prepared = false;
};
} // namespace tavreldaw::organ
