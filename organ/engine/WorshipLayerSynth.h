#pragma once

#include "organ/engine/OrganRandom.h"
#include "organ/engine/ParameterSmoother.h"
#include "organ/engine/TimedEventQueue.h"
#include "organ/engine/WorshipLayerCurves.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
struct WorshipLayerSynthConfig
{
    double sampleRate = 48000.0;        // 8000 .. 384000
    std::uint64_t maximumBlock = 512;   // not 0
    std::uint8_t quality = 1;           // 0 16 voices, 1 32 voices, 2 48 voices
    std::uint64_t seed = OrganRandom::tag("WORSHIPL");
};

// Main pair and space (reverb-send) pair of one block. left is required; a
// right pointer that is absent or equal to its left pointer means mono.
struct HybridRenderBlock
{
    float* left = nullptr;
    float* right = nullptr;
    float* spaceLeft = nullptr;
    float* spaceRight = nullptr;
    std::uint64_t numSamples = 0;
};

struct WorshipSynthEvent
{
    enum Kind : std::uint8_t
    {
        noteOn = 0,
        noteOff = 1,
        allNotesOff = 2,
        expression = 3
    };
    std::uint8_t kind = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    float value = 0.0f;
    std::uint32_t offset = 0;
};

struct WorshipLayerStatus
{
    std::uint64_t samplesRendered = 0, droppedEvents = 0, stolenVoices = 0;
    std::uint32_t heldVoices = 0, releasingVoices = 0, pendingEvents = 0;
    float intensity = 0.0f; // smoothed
    float mainPeak = 0.0f, spacePeak = 0.0f;
};

// The polyphonic synthesizer beside the hybrid engine's tonewheel core: each
// note sounds through the seven worship layers at once, each with its own
// envelope, key range, band, spread and space send. Voices are rotating
// phasors with seeded start phases and a noise source each, so a voice costs
// only multiplies and adds per sample. It adds its dry sum to the main pair
// and its sends to the space pair, sample-accurately from its own queue.
// Thread contract: single-threaded by contract. render, events and setters on
// the owning hybrid engine's audio thread; prepare and reset inside the
// engine's prepare and reset. No locks, no allocation after construction.
class WorshipLayerSynth
{
public:
    static constexpr int maxVoices = 48;
    static constexpr std::uint64_t queueCapacity = 512;

    WorshipLayerSynth() noexcept;

    bool prepare(const WorshipLayerSynthConfig& config) noexcept;
    void reset() noexcept;
    void render(const HybridRenderBlock& block) noexcept; // adds into the buffers

    bool noteOn(int note, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int note, std::uint32_t offset) noexcept;
    bool allNotesOff(std::uint32_t offset) noexcept;
    bool setExpression(float value, std::uint32_t offset) noexcept;

    void setLayerSettings(int layer, const WorshipLayerSettings& settings) noexcept;
    WorshipLayerSettings getLayerSettings(int layer) const noexcept;
    void setIntensity(float x) noexcept;
    float getIntensity() const noexcept { return intensity; }
    void setMasterLevel(float x) noexcept;
    void setDucking(float x) noexcept;
    void setAutoDuck(float x) noexcept;

    WorshipLayerStatus getStatus() const noexcept { return status; }
    bool isPrepared() const noexcept { return prepared; }
    int getVoiceCount() const noexcept { return voiceCount; }
    const WorshipLayerSynthConfig& getConfig() const noexcept { return config; }

private:
    // Eight lanes of floats (or of 32-bit masks and counters), one per voice:
    // the voices are kept and rendered eight at a time, voice v in lane v % 8
    // of group v / 8. Eight lanes fill a register of processors with AVX,
    // for which the render is also built; elsewhere they go as two halves.
    using Lanes = float __attribute__((vector_size(32)));
    using LaneMask = std::int32_t __attribute__((vector_size(32)));
    using LaneBits = std::uint32_t __attribute__((vector_size(32)));
    static constexpr int groupSize = 8;
    static constexpr int maxGroups = maxVoices / groupSize;
    static_assert(maxVoices % groupSize == 0 && 16 % groupSize == 0, "whole groups of voices at every quality");
    struct Phasor
    {
        float s = 0.0f, c = 1.0f;
    };
    // Eight voices. A mask lane is -1 for true and 0 for false.
    struct VoiceGroup
    {
        // Per layer: the envelope, the target it moves to and the velocity
        // scale (what only changes with the gate, the velocity or the layer
        // settings), the pan factors (1 - t and 1 + t) for the width they
        // were taken at, and the last output (for the tails of a stolen voice).
        std::array<Lanes, kNumWorshipLayers> envelope, target, velocityScale, panLeft, panRight, lastLeft, lastRight;
        Lanes mainS, mainC, mainTurnS, mainTurnC, secondS, secondC, secondTurnS, secondTurnC, pan;
        LaneBits noiseState, renormCounter;
        LaneMask note;
        LaneMask active, gate, octaveOk, thirdOk, audible;
        // Asks for the pan factors to be taken again (of any lane).
        bool panStale;
        // A lane's note is beyond the limit (as a lane of audible is 0).
        bool someInaudible;
        // Renders of the group left before a lane's renormCounter next comes
        // to a multiple of 2048; never more than that, but it may be less.
        std::uint32_t untilRenorm;
    };
    struct NoteEntry
    {
        bool audible = false, octaveOk = false, thirdOk = false;
        Phasor mainRotation, secondRotation;
    };
    struct Layer
    {
        WorshipLayerSettings settings;
        ParameterSmoother level, weight, width, highCut, lowCut, space;
        float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
        float y1L = 0, y2L = 0, y1R = 0, y2R = 0; // band filter stages per channel
        // The target at which each smoother above (level .. space) was last
        // found at rest; NaN when none.
        std::array<float, 6> resting {};
    };

    bool enqueue(const WorshipSynthEvent& e) noexcept;
    void recomputeTargets() noexcept;
    void applyLayerTargets(int k, const WorshipIntensityCurves& curves) noexcept;
    void startNote(int note, int velocity) noexcept;
    void clearVoice(int v) noexcept;
    void refreshVoice(int v) noexcept;
    void releaseVoice(int v) noexcept; // the gate off, as setGate(v, false) and refreshVoice(v) would leave it
    // Bit j set where lane j's voice is playing `note`.
    static unsigned playingNote(const VoiceGroup& g, int note) noexcept;
    bool isActive(int v) const noexcept { return groups[(std::size_t) (v / groupSize)].active[v % groupSize] != 0; }
    bool isGated(int v) const noexcept { return groups[(std::size_t) (v / groupSize)].gate[v % groupSize] != 0; }
    void setGate(int v, bool on) noexcept { groups[(std::size_t) (v / groupSize)].gate[v % groupSize] = on ? -1 : 0; }
    void dispatch(const WorshipSynthEvent& e) noexcept;
    bool allSmoothersResting() const noexcept;

    WorshipLayerSynthConfig config;
    int voiceCount = 0;
    float qualityGain = 1.0f;
    double detuneRatio = 1.0;
    std::array<VoiceGroup, maxGroups> groups {};
    std::array<std::uint8_t, maxVoices> voiceVelocity {}; // only the events read it
    std::array<NoteEntry, 128> notes {};
    std::array<float, 1024> sineTable {}, cosineTable {};
    std::array<Layer, kNumWorshipLayers> layers {};
    // Each layer's width of the last sample rendered; a width that moved
    // makes every voice take its pan factors again.
    std::array<float, kNumWorshipLayers> panWidth {};

    float intensity = 0.35f, masterLevel = 0.72f, ducking = 0.0f, autoDuck = 1.0f;
    ParameterSmoother intensitySmoother, normalisation, expression, master, duckingSmoother, autoDuckSmoother;
    std::array<float, 6> globalResting {}; // as Layer::resting, for the six above

    TimedEventQueue<WorshipSynthEvent, queueCapacity> queue;
    // Releases the full queue refused, applied at the end of the block.
    std::array<bool, 128> lostRelease {};
    int lostReleaseCount = 0;
    bool lostReleaseAll = false;
    std::uint64_t droppedEvents = 0, noteOnCount = 0, samplesRendered = 0, stolenVoices = 0;
    // A layer each, and an eighth that stays silent: the band filters read
    // the tails as a row of eight lanes.
    std::array<float, groupSize> tailLeft {}, tailRight {};
    float tailDecay = 0.995f;
    WorshipLayerStatus status;
    bool prepared = false;
};
} // namespace tavreldaw::organ
