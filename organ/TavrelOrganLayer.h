#pragma once

#include "organ/engine/OrganEngineSettings.h"
#include "organ/engine/OrganEventQueue.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/PipeOrganEngine.h"
#include "organ/engine/TavrelOrganParameterSet.h"
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/TransistorOrganEngine.h"
#include "organ/engine/WorshipHybridEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tavreldaw::organ
{
inline constexpr std::uint64_t kLayerSeed = OrganRandom::tag("LAYERORG");

// Prepare settings of the organ layer (the layer keeps a copy).
struct TavrelOrganConfig
{
    // The largest block an organ is prepared for; process still takes longer
    // blocks (it renders them in pieces), so an owner whose blocks are longer
    // prepares it for this.
    static constexpr std::uint64_t kMaximumBlock = 8192;

    double sampleRate = 48000.0;        // 32000 .. 192000
    std::uint64_t maxBlock = 512;       // 1 .. kMaximumBlock: the block the owner plans for
    std::uint64_t seed = kLayerSeed;    // 0 means the default; each engine XORs its own tag
    std::uint8_t quality = 1;           // 0 .. 2
    std::uint8_t family = 0;            // 0 .. 3: family after prepare
    float transistorTrim = 0.045f;      // 0 .. 0.25
    float pipeTrim = 0.082f;            // 0 .. 0.25
    float pipeTuningA = 440.0f;         // 400 .. 480 Hz
    float pipeStereoWidth = 0.72f;      // 0 .. 1

    bool isValid() const noexcept;
};

// The layer's status: counters and levels of the last completed block, the rest live.
struct TavrelOrganStatus
{
    std::uint64_t renderedSamples = 0, midiMessages = 0, droppedEvents = 0, rejectedEvents = 0, ignoredEvents = 0,
                  pitchBendEvents = 0, nonFiniteSamples = 0;
    std::uint32_t pendingEvents = 0;
    std::int32_t activeVoices = 0;
    float outputPeak = 0.0f;
    float midiVolume = 1.0f, midiExpression = 1.0f, familyTrim = 1.0f;
    std::uint8_t family = 0;
    bool prepared = false;
    bool suspended = true;
    double sampleRate = 0.0;   // of the active configuration
    std::uint64_t maxBlock = 0; // of the active configuration
};

// One complete organ for one instrument channel: the engine families, the 66
// parameters, the engine settings, the MIDI event queue, a gain stage with MIDI
// volume, expression and per-family trim, the saved state and a status
// snapshot. Everything is built by the constructor (the pipe and worship
// hybrid engines, over a megabyte each, on the heap with it); process never
// locks, waits or allocates.
//
// Families: 0 tonewheel, 1 transistor, 2 pipe, 3 worship hybrid. All four
// engines live as long as the layer and are prepared together; only the current
// family's engine renders. The worship hybrid family writes its layers' space
// sends into the auxiliary buffer; the other families leave it silent.
//
// Thread contract:
// - process on the audio thread. It takes `busy` with an atomic exchange; a
//   second overlapping call outputs silence and returns false.
// - prepare, reset, setFamily, applyStateTree and loadState on a controller
//   thread after setSuspended(true); each takes `busy` for its duration and
//   refuses when a block holds it, so engines are never prepared, reset or
//   switched while rendering. A prepared layer that is suspended still takes
//   the releases of the blocks it sits out (see process).
// - Parameter, level, trim and engine-settings setters, getStatus,
//   createStateTree and saveState from any thread at any time (atomics; changes
//   reach the rendering engine at the next block start).
class TavrelOrganLayer : private OrganEventQueue::Target
{
public:
    using Status = TavrelOrganStatus;
    static constexpr std::uint32_t kSubBlock = 4096;
    static constexpr std::uint64_t kTonewheelTag = OrganRandom::tag("TONEWHEE");
    static constexpr std::uint64_t kTransistorTag = OrganRandom::tag("TRANSIST");
    static constexpr std::uint64_t kPipeTag = OrganRandom::tag("PIPEORGA");
    static constexpr std::uint64_t kHybridTag = OrganRandom::tag("HYBRIDOR");

    TavrelOrganLayer() noexcept;
    ~TavrelOrganLayer() override = default;

    // Lifecycle (controller thread; none waits for the audio thread).
    bool prepare(const TavrelOrganConfig& config) noexcept;
    bool reset() noexcept;
    void setSuspended(bool s) noexcept { suspended.store(s ? 1 : 0); }
    bool isSuspended() const noexcept { return suspended.load() != 0; }
    bool isBusy() const noexcept { return busy.load() != 0; }
    bool isQuiescent() const noexcept { return isSuspended() && !isBusy(); }
    bool setFamily(int family) noexcept;
    // Read for every event a block dispatches, so defined here to be inlined.
    int getFamily() const noexcept
    {
        const int f = family.load(std::memory_order_relaxed);
        return f < 0 || f > 3 ? 0 : f;
    }
    const TavrelOrganConfig& getConfig() const noexcept { return config; }
    TonewheelOrganEngine& getTonewheelEngine() noexcept { return tonewheel; }
    TransistorOrganEngine& getTransistorEngine() noexcept { return transistor; }
    PipeOrganEngine& getPipeEngine() noexcept { return *pipe; }
    WorshipHybridEngine& getHybridEngine() noexcept { return *hybrid; }

    // Audio thread: renders one block of any length in sub-blocks of 4096.
    bool process(juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, juce::AudioBuffer<float>* aux = nullptr) noexcept;
    // The same, the block's MIDI taken as it was written (see OrganEventList).
    bool processEvents(juce::AudioBuffer<float>& output, const OrganEventList& events, juce::AudioBuffer<float>* aux = nullptr) noexcept;

    // Parameters and levels (any thread).
    TavrelOrganParameterSet& getParameters() noexcept { return parameters; }
    const TavrelOrganParameterSet& getParameters() const noexcept { return parameters; }
    TavrelOrganParameterSet& getParameterSet() noexcept { return parameters; }
    void setParameter(int index, float value) noexcept;
    void setParameterNormalized(int index, float value) noexcept;
    float getParameter(int index) const noexcept;
    void setAttackRelease(float attackSeconds, float releaseSeconds) noexcept;
    void setMidiVolumeExpression(float volume, float expression) noexcept;
    void setFamilyTrim(int family, float value) noexcept { settings.setTrim(family, value); }
    float getFamilyTrimGain(int family) const noexcept { return settings.getTrim(family); }
    float getFamilyTrim(int family) const noexcept { return getFamilyTrimGain(family); }

    // Engine settings (any thread).
    OrganEngineSettings& getEngineSettings() noexcept { return settings; }
    const OrganEngineSettings& getEngineSettings() const noexcept { return settings; }
    void setTransistorProfile(int p) noexcept { settings.setTransistorProfile(p); }
    void setTransistorTab(int tab, float v) noexcept { settings.setTransistorTab(tab, v); }
    void setTransistorVibrato(bool on, float depth) noexcept { settings.setTransistorVibrato(on, depth); }
    void setTransistorDrive(float v) noexcept { settings.setTransistorDrive(v); }
    void setTransistorStereoWidth(float v) noexcept { settings.setTransistorStereoWidth(v); }
    void setPipeRankLevel(int d, int r, float v) noexcept { settings.setPipeRankLevel(d, r, v); }
    void setPipeCoupler(int s, int d, bool on) noexcept { settings.setPipeCoupler(s, d, on); }
    void setPipeSwell(int d, float v) noexcept { settings.setPipeSwell(d, v); }
    void setPipeCrescendo(float v) noexcept { settings.setPipeCrescendo(v); }
    void setPipeTremulant(int d, bool on, float depth, float rate) noexcept { settings.setPipeTremulant(d, on, depth, rate); }
    void setPipeTemperament(int t) noexcept { settings.setPipeTemperament(t); }
    void setHybridAutoMix(const HybridAutoMixSettings& s) noexcept { settings.setHybridAutoMix(s); }
    void setHybridEnvelopes(const HybridEnvelopeInputs& e) noexcept { settings.setHybridEnvelopes(e); }
    HybridAutoMixSettings getHybridAutoMix() const noexcept { return settings.getHybridAutoMix(); }
    HybridEnvelopeInputs getHybridEnvelopes() const noexcept { return settings.getHybridEnvelopes(); }

    // Saved state: a "TavrelOrganLayerState" tree (schema 2; schemas 1 and 2 read).
    juce::ValueTree createStateTree() const;
    bool applyStateTree(const juce::ValueTree& tree);
    void saveState(juce::MemoryBlock& block) const;
    bool loadState(const void* data, std::size_t size);
    bool loadState(const juce::MemoryBlock& block) { return loadState(block.getData(), block.getSize()); }

    // Rest: with no key sounding, no event and no change arriving, and the
    // output (the effects' tails included) below audibility for a while, a
    // block computes nothing and outputs exact silence; the rotary keeps
    // turning by arithmetic. The next event or change wakes the engine for
    // that very block. This is how the organ plays, whatever the process-wide
    // silence switch says (that switch only leaves out work whose result is
    // known exactly; the rest drops an inaudible tail and turns the cabinet
    // by arithmetic). Switchable for comparisons (audio thread or while not
    // processing).
    static constexpr float kAudibleLevel = 1.0e-5f; // -100 dBFS
    static constexpr double kQuietSecondsBeforeRest = 0.25;
    bool isResting() const noexcept { return resting.load(std::memory_order_relaxed); }
    void setRests(bool on) noexcept { restsWhenSilent = on; }

    // Status (any thread).
    void getStatus(TavrelOrganStatus& status) const noexcept;
    int getActiveVoiceCount() const noexcept;

private:
    bool perform(const OrganMidiEvent& e) noexcept override;
    // The queue's drain of a sub-block for family `f` (the block's own).
    void drainFamily(int f, std::uint32_t length) noexcept;
    // perform() for each family, kept out of line: a note for one family
    // then saves no registers for the bookkeeping of the others.
    __attribute__((noinline)) bool performTransistor(const OrganMidiEvent& e) noexcept;
    __attribute__((noinline)) bool performPipe(const OrganMidiEvent& e) noexcept;
    __attribute__((noinline)) bool performHybrid(const OrganMidiEvent& e) noexcept;
    __attribute__((noinline)) bool performTonewheel(const OrganMidiEvent& e) noexcept;
    // process() for either form of a block's MIDI (a buffer or a list).
    template <typename Midi>
    bool processTaking(juce::AudioBuffer<float>& output, const Midi& midi, juce::AudioBuffer<float>* aux) noexcept;
    void levelChanged(std::uint8_t kind, float value) noexcept override;

    // Holds `busy` for a controller operation, so no block starts meanwhile (an
    // overlapping process call outputs silence); owned is false when a block or
    // another operation already held it.
    struct ControlScope
    {
        explicit ControlScope(std::atomic<std::int32_t>& flag) noexcept;
        ~ControlScope();
        std::atomic<std::int32_t>& busy;
        const bool owned;
    };
    bool prepareHeld(const TavrelOrganConfig& config) noexcept;
    bool prepareEngines() noexcept;
    void resetEngines() noexcept;
    void synchroniseFamily(int f) noexcept;
    void pushTransistorSettings() noexcept;
    void pushPipeSettings() noexcept;
    void pushHybridParameters(const std::array<float, kNumOrganParameters>& p) noexcept;
    bool renderFamily(int f, float* left, float* right, float* spaceLeft, float* spaceRight, std::uint32_t n) noexcept;
    std::uint64_t changeRevision(int f) noexcept;
    bool mayRest(int f, int n) noexcept;
    void restFamily(int f, std::uint64_t n) noexcept;
    // Returns the output's own peak (channels 0 and 1), which publishStatus takes.
    float noteQuiet(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>* aux, int n) noexcept;
    void applyOutputGain(juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* aux, int start, int length) noexcept;
    void publishStatus(const juce::AudioBuffer<float>& output, int n) noexcept;
    void publishStatus(float outputPeak) noexcept;
    void zeroCounters() noexcept;
    static void silence(juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* aux) noexcept;
    float clampedLevel(const std::atomic<float>& v) const noexcept;

    TonewheelOrganEngine tonewheel;
    TransistorOrganEngine transistor;
    // Built with the layer; null only when memory ran out, and then prepare fails.
    const std::unique_ptr<PipeOrganEngine> pipe;
    const std::unique_ptr<WorshipHybridEngine> hybrid;
    TavrelOrganParameterSet parameters;
    OrganEngineSettings settings;
    OrganEventQueue queue;

    std::atomic<float> midiVolume { 1.0f }, midiExpression { 1.0f };
    float volumeCurrent = 1.0f, volumeTarget = 1.0f, expressionCurrent = 1.0f, expressionTarget = 1.0f, trimCurrent = 1.0f;
    float gainCoefficient = 1.0f, trimCoefficient = 1.0f;
    std::array<std::uint32_t, 4> lastParameterCount {}, lastSettingsRevision {};

    TavrelOrganConfig config;
    std::atomic<std::int32_t> family { 0 };
    std::atomic<std::int32_t> suspended { 1 }, busy { 0 }, prepared { 0 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<std::uint64_t> preparedMaxBlock { 0 };

    // Live counters (audio thread) and the snapshot published after each block.
    OrganQueueCounters counters;
    std::uint64_t renderedSamples = 0, nonFiniteSamples = 0;
    struct Snapshot
    {
        std::atomic<std::uint64_t> renderedSamples { 0 }, midiMessages { 0 }, droppedEvents { 0 }, rejectedEvents { 0 },
            ignoredEvents { 0 }, pitchBendEvents { 0 }, nonFiniteSamples { 0 };
        std::atomic<std::uint32_t> pendingEvents { 0 };
        std::atomic<std::int32_t> activeVoices { 0 };
        std::atomic<float> outputPeak { 0.0f };
        void zero() noexcept;
    } snapshot;
    // Volume and expression control events applied so far in the sub-block.
    std::size_t controlsApplied = 0;

    // Rest (audio thread; `resting` also read by status readers).
    bool restsWhenSilent = true;
    std::uint64_t quietSamples = 0, lastRevision = 0;
    int lastFamily = -1;
    std::atomic<bool> resting { false };
};
} // namespace tavreldaw::organ

// The engine reaches the layer by these names.
using tavreldaw::organ::TavrelOrganConfig;
using tavreldaw::organ::TavrelOrganLayer;
using tavreldaw::organ::TavrelOrganStatus;
