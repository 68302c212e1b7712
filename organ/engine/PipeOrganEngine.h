#pragma once

#include "organ/engine/KeySet.h"
#include "organ/engine/EngineEventQueue.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/PipeRankTables.h"
#include "organ/engine/PipeVoice.h"
#include "organ/engine/TonewheelOrganEngine.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
struct PipeOrganConfig
{
    double sampleRate = 48000.0;      // 32000 .. 384000
    std::uint64_t maximumBlock = 128; // 1 .. 8192
    std::uint64_t seed = OrganRandom::tag("PIPEORGA");
    std::uint8_t quality = 1;     // 0 Eco, 1 Standard, 2 Ultra
    std::uint8_t temperament = 1; // 0 .. 3
    float tuningA = 440.0f;       // 400 .. 480 Hz
    float trim = 0.082f;          // 0 .. 0.25
    float stereoWidth = 0.72f;    // 0 .. 1
    // Past this many events in one block (a flood from a faulty controller
    // or a dump, far more than hands play) every event takes effect at the
    // start of its run of 16 samples, at most 15 samples (a third of a
    // millisecond at 48 kHz) early: such a block then renders in whole
    // stretches instead of starting voices inside nearly every one. 0 keeps
    // every event at its own sample in every block.
    std::uint32_t denseBlockEvents = 64;
};

struct PipeOrganStatus
{
    std::uint64_t totalSamples = 0, droppedEvents = 0, nonFiniteSamples = 0;
    std::uint32_t activePipes = 0;     // (division, key) entries sounding
    std::uint32_t maxVoices = 0;       // most rank voices sounding in one sample of the last block
    float peak = 0, mean = 0, rms = 0; // of the last block
    float windPressure[3] { 1.0f, 1.0f, 1.0f };
};

// Three-division pipe organ (divisions 0, 1, 2 played by manuals 0, 1, 2;
// division 2 voiced as a pedal): eleven ranks per division, unison couplers,
// swell and tremulant per division, a crescendo that brings ranks in one after
// another, four temperaments, a wind model in which sounding pipes make the
// pressure sag, and a seeded stereo placement of every pipe. Fixed size (about
// 1.5 MB with its wavetables): construct it off the audio thread, on the heap;
// nothing is allocated after construction.
// Thread contract: single-threaded by contract; the owner serialises every
// call (events, setters and process on the audio thread; prepare and reset
// while the engine is out of rendering). No locks, no atomics.
class PipeOrganEngine
{
public:
    static constexpr int numDivisions = pipe::numDivisions;
    static constexpr int numRanks = pipe::numRanks;
    static constexpr std::uint64_t queueCapacity = 1024;

    PipeOrganEngine() noexcept;

    static bool isConfigValid(const PipeOrganConfig& c) noexcept;
    bool prepare(const PipeOrganConfig& c) noexcept;
    void reset() noexcept;
    // Writes (does not add) n samples; right may be null (mono).
    bool process(float* left, float* right, std::uint64_t n) noexcept;

    bool noteOn(int division, int key, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int division, int key, std::uint32_t offset) noexcept;
    bool allNotesOff(int division, std::uint32_t offset) noexcept;
    bool queueEvent(const OrganEngineEvent& e) noexcept;

    void setRankLevel(int division, int rank, float level) noexcept;
    float getRankLevel(int division, int rank) const noexcept;
    float getRankLevelCurrent(int division, int rank) const noexcept;
    float getEffectiveRankLevel(int division, int rank) const noexcept;
    void setSwell(int division, float level) noexcept;
    float getSwell(int division) const noexcept;
    void setTremulant(int division, bool enabled, float depth, float rateHz) noexcept;
    float getTremulantValue(int division) const noexcept;
    void setCoupler(int source, int destination, bool on) noexcept;
    bool isCouplerOn(int source, int destination) const noexcept;
    void setCrescendo(float level) noexcept;
    float getCrescendo() const noexcept { return crescendoTarget; }
    void setTemperament(int temperament) noexcept;
    int getTemperament() const noexcept { return config.temperament; }
    void setAttackRelease(float attackMs, float releaseMs) noexcept;

    PipeOrganStatus getStatus() const noexcept { return status; }
    std::uint32_t getActivePipeCount() const noexcept;
    bool isKeySounding(int division, int key) const noexcept;
    static const char* getRankName(int rank) noexcept { return pipe::rankName(rank); }

    // Read-only views for checks.
    bool isPrepared() const noexcept { return prepared; }
    const PipeOrganConfig& getConfig() const noexcept { return config; }
    const PipeRankTables& getTables() const noexcept { return tables; }
    std::uint32_t triggerCountOf(int division, int key) const noexcept { return record(division, key).triggerCount; }
    std::uint16_t activeRanksOf(int division, int key) const noexcept { return record(division, key).mask; }
    const PipeVoice& voiceOf(int division, int key, int rank) const noexcept
    {
        return record(division, key).voices[(std::size_t)(rank < 0 || rank >= numRanks ? 0 : rank)];
    }
    float panLeftOf(int division, int rank, int key) const noexcept
    {
        return panLeft[sel(division)][selRank(rank)][(std::size_t)(key & 127)];
    }
    float panRightOf(int division, int rank, int key) const noexcept
    {
        return panRight[sel(division)][selRank(rank)][(std::size_t)(key & 127)];
    }
    float getAttackOverride() const noexcept { return attackOverride; }
    float getReleaseOverride() const noexcept { return releaseOverride; }

private:
    struct PipeRecord
    {
        std::array<PipeVoice, numRanks> voices {};
        std::uint32_t triggerCount = 0;
        std::uint8_t velocity = 0;
        std::uint16_t mask = 0; // ranks whose voice is active
    };
    struct Wind
    {
        float pressure = 1, target = 0, slowNoise = 0, demand = 0;
        std::uint64_t generator = 1;
    };
    struct Tremulant
    {
        bool enabled = false;
        float depth = 0.42f, rate = 5.8f, phase = 0, value = 0;
    };

    static std::size_t sel(int d) noexcept { return (std::size_t)(d < 0 || d >= numDivisions ? 0 : d); }
    static std::size_t selRank(int r) noexcept { return (std::size_t)(r < 0 || r >= numRanks ? 0 : r); }
    const PipeRecord& record(int d, int k) const noexcept { return records[sel(d)][(std::size_t)(k & 127)]; }
    bool refuse() noexcept;
    void loadDefaultRegistration() noexcept;
    void buildPlacement() noexcept;
    void retriggerSounding(int division) noexcept;
    void strike(int division, int key, int velocity) noexcept;
    void dispatch(const OrganEngineEvent& e) noexcept;
    unsigned updateControls(int m) noexcept;
    void takeCarriedControls() noexcept;
    void updatePressure(int d, int m) noexcept;
    PipeDivisionContext divisionContextAt(int d, int m) const noexcept;
    PipeVoiceContext voiceContext() const noexcept; // what every voice reads; the sample and the celeste set by the caller
    void findSurvivingEnvelopes() noexcept;
    bool soundsThrough(int d, int k) const noexcept;
    bool startsNoVoice(const OrganEngineEvent& e) const noexcept;
    bool joinsAsNewEntry(const OrganEngineEvent& e) const noexcept;
    bool restrikesEntry(const OrganEngineEvent& e) const noexcept;
    void markStretchEvents(std::uint64_t first, std::uint64_t last, std::uint64_t from) noexcept;
    void clearStretchEvents() noexcept;
    std::uint32_t heldBits(int d, int k, std::uint32_t everySample) const noexcept;
    template <int Quality>
    void renderStretchAs(int length, std::uint64_t from, std::uint64_t eventsFrom, std::uint64_t eventsTo, float* left,
                         float* right, std::uint32_t& mostVoices, OrganBlockMeter& meter) noexcept;
    template <int Quality>
    void renderSampleAs(int d, int m, const PipeVoiceContext& context, float& left, float& right,
                        std::uint32_t& sounding) noexcept;
    // Returns whether an entry leaves within the stretch.
    template <int Quality>
    bool renderEntriesAs(int d, int length, bool heard) noexcept;
    template <int Quality>
    void renderJoinedAs(int d, int k, int m, int length, const PipeVoiceContext& context,
                        const PipeDivisionContext& division) noexcept;
    template <int Quality>
    int renderAheadAs(int d, int k, int rank, int from, int length, const PipeVoiceContext& context) noexcept;
    void finishSample(float L, float R, float* left, float* right, std::uint64_t j, OrganBlockMeter& meter) noexcept;

    PipeOrganConfig config;
    bool prepared = false;
    PipeRankTables tables;

    std::array<std::array<float, numRanks>, numDivisions> rankTarget {}, rankCurrent {}, effectiveLevel {};
    std::array<std::uint16_t, numDivisions> enabledRanks {};
    // A division whose last step of the rank levels left every one as it was:
    // the step goes on leaving them so until a target changes, and its
    // effective levels and audible ranks stay those last computed while the
    // crescendo stays too.
    std::array<bool, numDivisions> levelsSteady {};
    std::array<float, numDivisions> swellTarget { 1.0f, 0.86f, 1.0f }, swellCurrent { 1.0f, 0.86f, 1.0f };
    std::array<Tremulant, numDivisions> tremulants {};
    std::array<std::array<bool, numDivisions>, numDivisions> coupler {};
    float crescendoTarget = 0, crescendoCurrent = 0;
    float crescendoComputedFor = -1.0f;            // crescendo value crescendoLevel was computed for
    std::array<float, numRanks> crescendoLevel {}; // each rank's level from the crescendo alone
    float attackOverride = 0, releaseOverride = 0;

    std::array<std::array<bool, 128>, numDivisions> keyDown {};
    std::array<std::array<PipeRecord, 128>, numDivisions> records {};
    std::array<KeySet, numDivisions> active; // the sounding (division, key) entries
    std::array<std::array<std::array<float, 128>, numRanks>, numDivisions> panLeft {}, panRight {};
    std::array<Wind, numDivisions> wind {};

    float rankSmoothing = 0, swellSmoothing = 0, crescendoSmoothing = 0, pressureSmoothing = 0, noiseSmoothing = 0;
    float wobbleCoefficient = 0, chiffHighPass = 0, chiffLowPass = 0, dc = 0;
    std::uint64_t sampleCounter = 0;

    // The block is rendered in stretches of at most 16 samples that share one
    // pitch update (a voice recomputes its increment only where the sample
    // counter is a multiple of 16): the controls of each sample of a stretch
    // first, as they do not depend on the voices, then every voice over the
    // whole stretch, then the sums in the order the entries held at each
    // sample. A stretch ends at an event that may start a voice of an entry
    // in the list and where a rank becomes audible; a strike of a key that
    // sounds in no entry (of a division coupled to no other) makes a new
    // entry, which the stretch renders sample by sample.
    static constexpr int stretchLength = 16;
    struct StretchControls
    {
        // [division][rank][sample]: each rank's effective level.
        std::array<std::array<std::array<float, stretchLength>, numRanks>, numDivisions> level {};
        std::array<std::array<std::uint16_t, stretchLength>, numDivisions> enabled {};
        std::array<std::array<float, stretchLength>, numDivisions> swell {}, tremValue {}, slowNoise {};
        std::array<std::array<float, stretchLength>, numDivisions> demand {}; // the wind demand of each sample
    };
    StretchControls controls;
    int carriedSlot = 0;         // > 0: the controls of the next stretch's first sample are already in this slot
    unsigned carriedGained = 0;  // and the divisions that gained a rank at it
    // One division's entries over a stretch, by key: the entry's left and
    // right sums, each sounding voice's wind demand and when it sounded, and
    // the sample at which the entry leaves (stretchLength: it stays).
    std::array<std::array<float, stretchLength>, 128> entryLeft {}, entryRight {};
    std::array<std::array<std::array<float, stretchLength>, numRanks>, 128> entryDemand {};
    std::array<std::array<std::uint16_t, numRanks>, 128> entrySounded {};
    std::array<std::uint8_t, 128> entryVoices {}, entryLeaves {};
    // Each voice's samples over the stretch, by key and the voice's place in
    // its entry (the entry's sums are taken from them in the order of the
    // ranks), and the rank at each place; the entry's held samples, the
    // samples at which any voice of it sounded and the ranks still sounding
    // after the stretch.
    std::array<std::array<std::array<float, stretchLength>, numRanks>, 128> entryOut {};
    std::array<std::array<std::uint8_t, numRanks>, 128> entryRank {};
    std::array<std::uint32_t, 128> entryHeld {}, entrySoundedAny {};
    // The samples at which every voice of an entry sounded, and for an entry
    // made sample by sample the ranks that sounded at its latest sample: the
    // sums of the wind demand then take the voices that sounded without
    // testing each one.
    std::array<std::uint32_t, 128> entrySoundedAll {};
    std::array<std::uint16_t, 128> entryColumn {};
    std::array<std::uint16_t, 128> entryLastMask {};
    // For an entry made sample by sample, the sample up to which each of its
    // voices (by rank) has been made ahead of the others into its buffers,
    // and the tremulant's gain at each sample of its division.
    std::array<std::array<std::uint8_t, numRanks>, 128> entryAhead {};
    std::array<float, stretchLength> joinedGain {};
    // The voices of one division whose last run reaches the stretch's end,
    // rendered together once every entry has been gone through: the runs,
    // each voice's place in its entry and the sample its run starts at, and
    // a list of them for each such sample, form (settled, quiet or
    // neither, the last two each for keys held to the stretch's end or not)
    // and whether the voice's rank has a celeste, each list kept in the order
    // its runs were found as a chain through the runs (the next run of the
    // same list; the tail has none).
    static constexpr int maxLaneJobs = 128 * numRanks;
    static constexpr int listsPerSample = 10;
    static constexpr int laneListCount = stretchLength * listsPerSample;
    std::array<detail::PipeLaneJob, maxLaneJobs> laneJobs {};
    std::array<std::uint8_t, maxLaneJobs> laneSlot {}, laneFrom {};
    std::array<std::int16_t, maxLaneJobs> laneNext {};
    int laneJobCount = 0;
    // The runs of released voices among them, in the order they were found.
    std::array<std::int16_t, maxLaneJobs> laneReleased {};
    int laneReleasedCount = 0;
    // A stretch also runs on through the note events that start no voice (a
    // release, or a strike of a key whose voices all sound on through any
    // stretch): they change only whether keys are held, which each voice
    // reads per sample. Such a key's held state over the stretch, by sample,
    // for the keys these events touch (the others keep theirs throughout).
    std::array<std::array<std::uint16_t, 128>, numDivisions> downBits {};
    std::array<std::array<bool, 128>, numDivisions> downTouched {};
    std::array<std::uint16_t, numDivisions * 128> touchedKeys {}; // division * 128 + key
    int touchedCount = 0;
    // The strikes inside the stretch that make new entries (by place in the
    // queue), and the keys of one division that joined so.
    std::array<bool, queueCapacity> joining {};
    std::array<bool, 128> joinedKey {};
    std::array<std::uint8_t, 128> joinedKeys {};
    // The envelope above which a voice of each rank, released, still sounds
    // after a whole stretch.
    std::array<float, numRanks> survivingEnvelope {};

    EngineEventQueue<queueCapacity> queue;
    float xL = 0, yL = 0, xR = 0, yR = 0; // DC blocker states
    std::uint64_t totalSamples = 0, droppedEvents = 0, nonFiniteSamples = 0;
    PipeOrganStatus status;
};
} // namespace tavreldaw::organ
