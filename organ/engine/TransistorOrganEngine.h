#pragma once

#include "organ/engine/KeySet.h"
#include "organ/engine/EngineEventQueue.h"
#include "organ/engine/TonewheelOrganEngine.h"
#include "organ/engine/TransistorToneGenerator.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
struct TransistorOrganConfig
{
    double sampleRate = 48000.0;       // 32000 .. 384000
    std::uint64_t maximumBlock = 128;  // 1 .. 8192
    std::uint64_t seed = OrganRandom::tag("COMBOORG");
    std::uint8_t profile = 0;          // 0 .. 2
    float trim = 0.045f;               // 0 .. 0.25
    float drive = 0.18f;               // 0 .. 1
    float stereoWidth = 0.22f;         // 0 .. 1
    float vibratoDepth = 0.55f;        // 0 .. 1
    bool vibratoEnabled = false;
};

struct TransistorOrganStatus
{
    std::uint64_t totalSamples = 0, droppedEvents = 0, nonFiniteSamples = 0;
    std::uint32_t activeKeys = 0;
    float peak = 0, mean = 0, rms = 0; // of the last block
};

// Transistor (combo) organ, one manual: eight tabs mixing square, pulse and
// saw of one or two footages each, three voicing profiles, vibrato, a tanh
// drive and a stereo widener. Fixed-size: nothing is allocated after
// construction.
// Thread contract: single-threaded by contract; the owner serialises every
// call (events, setters and process on the audio thread; prepare and reset
// while the engine is out of rendering). No locks, no atomics.
class TransistorOrganEngine
{
public:
    static constexpr int numTabs = 8;
    static constexpr std::uint64_t queueCapacity = 512;
    static constexpr int busRenderingFrom = 48; // listed keys from which footage buses replace per-key sums
    // Listed keys from which the per-key sums read each tab's mix of every tone
    // rather than mixing each key's three waves.
    static constexpr std::uint64_t mixedTonesFrom = 24;

    TransistorOrganEngine() noexcept;

    static bool isConfigValid(const TransistorOrganConfig& c) noexcept;
    bool prepare(const TransistorOrganConfig& c) noexcept;
    void reset() noexcept;
    bool process(float* left, float* right, std::uint64_t n) noexcept;

    bool noteOn(int key, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int key, std::uint32_t offset) noexcept;
    bool allNotesOff(std::uint32_t offset) noexcept;
    bool queueEvent(const OrganEngineEvent& e) noexcept;

    void setProfile(int profile, bool loadRegistration) noexcept;
    int getProfile() const noexcept { return config.profile; }
    void loadProfileRegistration() noexcept;
    void setTab(int tab, float level) noexcept;
    float getTab(int tab) const noexcept { return tab >= 0 && tab < numTabs ? tabTarget[(std::size_t) tab] : 0.0f; }
    float getTabCurrent(int tab) const noexcept { return tab >= 0 && tab < numTabs ? tabCurrent[(std::size_t) tab] : 0.0f; }
    static const char* getTabName(int tab) noexcept;
    void setVibratoEnabled(bool on) noexcept { config.vibratoEnabled = on; }
    bool isVibratoEnabled() const noexcept { return config.vibratoEnabled; }
    void setVibratoDepth(float x) noexcept { config.vibratoDepth = unit(x); }
    float getVibratoDepth() const noexcept { return config.vibratoDepth; }
    void setDrive(float x) noexcept { config.drive = unit(x); }
    float getDrive() const noexcept { return config.drive; }
    void setStereoWidth(float x) noexcept { config.stereoWidth = unit(x); }
    float getStereoWidth() const noexcept { return config.stereoWidth; }
    void setTrim(float x) noexcept;
    float getTrim() const noexcept { return config.trim; }
    void setAttackRelease(float attackMs, float releaseMs) noexcept;

    TransistorOrganStatus getStatus() const noexcept { return status; }
    std::uint32_t getActiveKeyCount() const noexcept { return (std::uint32_t) listed.count; }

    // Tone note (24 .. 119) of a key's tab component, -1 when the tab has no
    // such component.
    int toneOf(int key, int tab, int component) const noexcept;
    const TransistorToneGenerator& getToneGenerator() const noexcept { return tones; }
    std::uint32_t triggerCountOf(int key) const noexcept { return keys[(std::size_t) (key & 127)].triggerCount; }
    float envelopeOf(int key) const noexcept
    {
        return listed.contains(key & 127) ? lanes.envelope[(std::size_t) listed.index[(std::size_t) (key & 127)]] : 0.0f;
    }

    // Key count from which the footage buses are used (checks compare both
    // paths with the same keys); the default is busRenderingFrom.
    void setBusRenderingThreshold(int keys) noexcept { busThreshold = keys; }
    // Whether the keys' clicks are left alone once every one has been stepped
    // to silence since the last key event (checks compare both ways with the
    // same keys), and whether they are now; on by default.
    void setQuietClicksSkipped(bool skipped) noexcept
    {
        quietClicksSkipped = skipped;
        clicksQuietAfter = skipped ? clickQuietSteps : 0xffffffffu;
    }
    bool clicksAtRest() const noexcept { return clickQuietFor >= clicksQuietAfter; }

private:
    struct KeyRecord
    {
        std::uint32_t triggerCount = 0;
        std::uint8_t velocity = 0;
        bool gate = false;
    };
    // What every listed key steps each sample, by list position (the last
    // key moves into a retired one's place, with its state), so that four
    // keys step at once. Places beyond the list hold stale keys, stepped and
    // never read, until a key joining the list sets its own.
    struct KeyLanes
    {
        alignas(16) std::array<float, 128> envelope {}, clickLevel {}, lp1 {}, lp2 {}, click {};
        alignas(16) std::array<std::int32_t, 128> gate {}; // -1 held, 0 released
        alignas(16) std::array<std::uint64_t, 128> noise {};
    };

    static float unit(float x) noexcept;
    void applyProfileCoefficients() noexcept;
    void clearOutputStage() noexcept;
    void addKeyTones(int key, std::uint64_t& low, std::uint32_t& high) const noexcept;
    void rebuildToneMasks() noexcept;
    void listToneMasks(int key) noexcept;
    void dispatch(const OrganEngineEvent& e) noexcept;
    void release(int key) noexcept;
    bool refuse() noexcept;
    bool advanceKeys() noexcept; // envelope step and click sample of every listed key; whether one has finished
    bool finished(std::uint64_t position) const noexcept;
    void retire(std::uint64_t position) noexcept;
    float renderKeys() noexcept;
    float renderBuses() noexcept;

    TransistorOrganConfig config;
    bool prepared = false;
    TransistorToneGenerator tones;
    std::uint64_t toneLow = 0; // the tones the generator was last given
    std::uint32_t toneHigh = 0;
    std::array<std::array<std::array<std::int8_t, 2>, numTabs>, 128> keyMap {};
    std::array<std::array<std::uint8_t, numTabs * 2>, 128> keyTones {}; // tone index of every tab component
    std::array<std::uint64_t, 128> keyToneLow {}; // the tones each key reaches, as the generator's masks
    std::array<std::uint32_t, 128> keyToneHigh {};
    std::array<KeyRecord, 128> keys {};
    KeyLanes lanes;
    KeySet listed;
    EngineEventQueue<queueCapacity> queue;
    std::array<float, numTabs> tabTarget {}, tabCurrent {};
    float attackCoefficient = 0, releaseCoefficient = 0, tabCoefficient = 0, clickLow = 0, clickHigh = 0;
    float clickHeldDecay = 0, clickReleasedDecay = 0, dc = 0, leftCoefficient = 0, rightCoefficient = 0, allpass = 0;
    // Samples since the last key event (which may set a click going), and
    // how many of them leave every click stepped to silence (+0 click and
    // level).
    std::uint32_t clickQuietFor = 0, clicksQuietAfter = 0xffffffffu, clickQuietSteps = 0xffffffffu;
    bool quietClicksSkipped = true;
    bool clicksQuiet = false; // through this block
    double vibratoSin = 0, vibratoCos = 1, stepSin = 0, stepCos = 1;
    std::uint32_t vibratoCounter = 0;
    float x1 = 0, y1 = 0, y2prev = 0, y3 = 0, lpL = 0, lpR = 0, apState = 0;
    // A footage bus's tone holds the envelope of the one key a footage away,
    // read from the envelopes by key (padded with silence on both sides). Keys
    // beyond the divider's range fold back onto the lowest and highest twelve
    // tones, a whole number of octaves from the key reaching them directly:
    // those tones add the envelopes an octave apart.
    static constexpr int envelopePad = 12;
    alignas(16) std::array<float, envelopePad + 128 + envelopePad> envelopes {}; // of listed keys (0 for the rest), by key
    std::uint64_t foldedKeys[8][2] {}; // of each footage, the keys reaching it by folding back
    int lowFolds[8] {}, highFolds[8] {}; // octaves folding onto each footage's ends
    std::uint64_t listedMask[2] {};
    float foldedLevel(int footage, int tone) const noexcept;
    void foldFootage(int footage, float* level, int lowestKey, int highestKey) const noexcept;
    alignas(16) std::array<std::array<float, TransistorToneGenerator::numTones>, 8> bus {}; // a footage with folded keys sounding
    std::array<float, 128> tabSums {}; // of each listed key, this sample
    // Of each tab component, the tone of the key at each place in the list,
    // kept as keys join and leave it.
    std::array<std::array<std::uint8_t, 128>, numTabs * 2> placeTones {};
    // What the per-key and the footage-bus sums gather from the tab levels
    // and the profile, and the levels and profile they were gathered at.
    struct GatheredAt
    {
        bool known = false;
        std::uint8_t profile = 0;
        std::array<float, numTabs> tabs {};
    };
    struct GatheredParts
    {
        int count = 0;
        int component[numTabs * 2] {};
        float weight[numTabs * 2] {}, square[numTabs * 2] {}, pulse[numTabs * 2] {}, saw[numTabs * 2] {};
        // The same four, each in eight lanes, as the sums over eight keys and
        // over four read them.
        alignas(32) std::array<std::array<float, 8>, numTabs * 2> weightLanes {}, squareLanes {}, pulseLanes {}, sawLanes {};
    };
    struct GatheredBuses
    {
        int count = 0;
        int bus[8] {};
        float square[8] {}, pulse[8] {}, saw[8] {};
    };
    GatheredAt partsGathered, busesGathered;
    GatheredParts parts;
    GatheredBuses busWeights;
    bool gatheringHolds(const GatheredAt& g) const noexcept; // the levels and profile are still those of g
    void gatheredAt(GatheredAt& g) const noexcept;
    std::uint64_t totalSamples = 0, droppedEvents = 0, nonFiniteSamples = 0;
    TransistorOrganStatus status;
    int busThreshold = busRenderingFrom;
};
} // namespace tavreldaw::organ
