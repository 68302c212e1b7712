#pragma once

#include "organ/engine/AutoWorshipMix.h"
#include "organ/engine/ParameterSmoother.h"
#include "organ/engine/TimedEventQueue.h"
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/WorshipLayerSynth.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
struct WorshipHybridConfig
{
    double sampleRate = 48000.0;        // 32000 .. 192000
    std::uint64_t maximumBlock = 512;   // 1 .. 4096
    std::uint64_t seed = OrganRandom::tag("HYBRIDOR"); // 0 means this default
    std::uint8_t quality = 1;           // 0, 1 or 2; anything else becomes 1
};

struct WorshipHybridStatus
{
    std::uint64_t samplesRendered = 0, rejectedEvents = 0, failedEvents = 0, nonFiniteSamples = 0;
    std::uint32_t pendingEvents = 0, coreSoundingKeys = 0, layerHeldVoices = 0, layerReleasingVoices = 0;
    float organPeak = 0.0f, spacePeak = 0.0f; // of the last block
    float intensity = 0.0f;
    AutoMixGains gains;
    bool standbyReady = false;
};

// Organ family 3: a complete tonewheel organ (the core, used unchanged) with
// worship layers under it and an automatic mix that keeps the organ central.
// Every manual event reaches the core; the notes of the manuals chosen for the
// layers (upper and lower by default, never the pedal) also play the layer
// synthesizer, once per note however many manuals hold it. The organ's low-mid
// and mid bands and level are reshaped by the automatic mix before the layers
// add their sound. Outputs: the main pair (organ plus dry layers) and the
// space pair (the layers' reverb sends). One intensity value voices the core's
// scanner, amplifier and rotary, balances the layers and steps the organ back
// slightly as they grow.
// Fixed-size (two complete slots, the queue and the work buffers live inside);
// construct it off the audio thread and keep it on the heap.
// Thread contract: single-threaded by contract. process, the event entry points
// and the setters on the organ layer's audio thread; prepare, reset and the
// standby operations on a controller thread while the layer is suspended and
// no block runs. No locks, no atomics, no allocation.
class WorshipHybridEngine
{
public:
    static constexpr std::uint64_t maxBlock = 4096;
    static constexpr std::uint64_t queueCapacity = 1024;

    WorshipHybridEngine() noexcept;

    bool prepare(const WorshipHybridConfig& config) noexcept;
    void reset() noexcept;
    bool process(const HybridRenderBlock& block) noexcept;

    bool noteOn(int manual, int key, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int manual, int key, std::uint32_t offset) noexcept;
    bool setSustain(int manual, bool down, std::uint32_t offset) noexcept;
    bool allNotesOff(int manual, std::uint32_t offset) noexcept;
    bool allNotesOffAllManuals(std::uint32_t offset) noexcept;
    bool setExpression(int value, std::uint32_t offset) noexcept;
    bool setVolume(int value, std::uint32_t offset) noexcept;
    bool queueEvent(const OrganEngineEvent& event) noexcept;

    void setIntensity(float x) noexcept;
    float getIntensity() const noexcept { return intensity; }
    void setOutputLevel(float x) noexcept;
    void setAutoMixSettings(const HybridAutoMixSettings& settings) noexcept;
    void setAutoMixInputs(const HybridEnvelopeInputs& inputs) noexcept;
    bool setLayerManualMask(int mask) noexcept;
    int getLayerManualMask() const noexcept { return layerManualMask; }

    TonewheelOrganEngine& getActiveCore() noexcept { return slots[activeSlot].core; }
    WorshipLayerSynth& getActiveLayerSynth() noexcept { return slots[activeSlot].layers; }
    AutoWorshipMix& getActiveAutoMix() noexcept { return slots[activeSlot].autoMix; }

    // A second, silent slot prepared with the active slot's state; it follows
    // the intensity and automatic-mix setters but is never rendered.
    bool prepareStandby(std::uint64_t seed) noexcept;
    bool isStandbyReady() const noexcept { return standbyReady; }
    TonewheelOrganEngine* getStandbyCore() noexcept { return standbyReady ? &slots[standbySlot].core : nullptr; }
    WorshipLayerSynth* getStandbyLayerSynth() noexcept { return standbyReady ? &slots[standbySlot].layers : nullptr; }
    AutoWorshipMix* getStandbyAutoMix() noexcept { return standbyReady ? &slots[standbySlot].autoMix : nullptr; }
    void discardStandby() noexcept;

    WorshipHybridStatus getStatus() const noexcept { return status; }
    bool isPrepared() const noexcept { return prepared; }
    const WorshipHybridConfig& getConfig() const noexcept { return config; }

    // Organ scale of the intensity: unity up to 0.55, 0.92 at 1.
    static float compensationGain(float intensity) noexcept;

private:
    struct ZoneState
    {
        float l1 = 0, l2 = 0, l3 = 0; // 180, 900 and 3200 Hz one-poles
        float x1 = 0, y1 = 0;         // DC blocker
    };
    struct HybridSlot
    {
        TonewheelOrganEngine core;
        WorshipLayerSynth layers;
        AutoWorshipMix autoMix;
        std::array<ZoneState, 2> channel {};
        bool prepared = false;
    };
    struct HybridManualState
    {
        std::array<bool, 128> down {};
        std::array<bool, 128> sustained {};
        bool pedal = false;
    };
    static constexpr std::size_t standbySlot = 1;

    bool reject() noexcept;
    bool anyKeyForLayers() const noexcept;
    bool prepareSlot(HybridSlot& slot, std::uint64_t seed) noexcept;
    void resetSlot(HybridSlot& slot) noexcept;
    void applyIntensity(HybridSlot& slot, float x) noexcept;
    void clearManuals() noexcept;
    // Inline: every key event asks it twice, and a release of the pedal asks it of every key.
    bool soundsForLayers(int key) const noexcept { return (holding[(std::size_t) key] & layerManualMask) != 0; }
    void dispatch(const OrganEngineEvent& e) noexcept;
    // The organ's bands and level over a block, in place.
    void zoneBlock(std::array<ZoneState, 2>& channel, float* left, float* right, std::uint64_t n, const AutoMixGains& g,
                   float trim) noexcept;
    void silence(const HybridRenderBlock& block) const noexcept;
    void publish(const AutoMixGains& gains, float organPeak, float spacePeak) noexcept;

    WorshipHybridConfig config;
    std::array<HybridSlot, 2> slots;
    std::size_t activeSlot = 0;
    bool standbyReady = false;
    std::array<HybridManualState, 3> manuals {};
    // Of each key, bit m set while manual m holds it down or sustained: what
    // the layers ask of every key event, without a look at each manual.
    std::array<std::uint8_t, 128> holding {};
    int layerManualMask = 3;

    TimedEventQueue<OrganEngineEvent, queueCapacity> queue;
    alignas(64) std::array<std::array<float, maxBlock>, 4> work {}; // organ L, R, space L, R

    float intensity = 0.35f, outputLevel = 0.92f;
    ParameterSmoother compensation, output;
    float c180 = 0, c900 = 0, c3200 = 0;
    float dcCoefficient = 0.995f;
    HybridAutoMixSettings autoMixSettings;
    HybridEnvelopeInputs autoMixInputs;

    std::uint64_t samplesRendered = 0, rejectedEvents = 0, failedEvents = 0, nonFiniteSamples = 0;
    WorshipHybridStatus status;
    bool prepared = false;
};
} // namespace tavreldaw::organ
