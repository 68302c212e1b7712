#pragma once

#include "organ/engine/DrawbarMap.h"
#include "organ/engine/OrganAmplifier.h"
#include "organ/engine/OrganRandom.h"
#include "organ/engine/PercussionGenerator.h"
#include "organ/engine/RotarySpeaker.h"
#include "organ/engine/ScannerVibrato.h"
#include "organ/engine/TavrelOrganParameterSet.h"
#include "organ/engine/TonewheelCharacter.h"
#include "organ/engine/TonewheelManual.h"
#include "organ/engine/ToneWheelBank.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tavreldaw::organ
{
struct TonewheelOrganConfig
{
    double sampleRate = 48000.0;        // 32000 .. 384000
    std::uint64_t maximumBlock = 512;   // 1 .. 4096
    std::uint64_t seed = kDefaultOrganSeed; // 0 means the default
    std::uint8_t quality = 1;           // 0 economy, 1 standard, 2 highest
};

// The event record every organ engine queues.
struct OrganEngineEvent
{
    enum Kind : std::uint8_t
    {
        noteOn = 0,
        noteOff = 1,
        allNotesOff = 2,
        expression = 3,
        volume = 4,
        sustain = 5
    };
    std::uint8_t kind = 0;
    std::uint8_t manual = 0;
    std::uint8_t key = 0;
    std::uint8_t value = 0;
    std::uint32_t offset = 0; // sample offset into the coming block

    static OrganEngineEvent make(std::uint8_t kind, int manual, int key, int value, std::uint32_t offset) noexcept
    {
        OrganEngineEvent e;
        e.kind = kind;
        e.manual = (std::uint8_t) manual;
        e.key = (std::uint8_t) key;
        e.value = (std::uint8_t) value;
        e.offset = offset;
        return e;
    }
};

struct TonewheelOrganStatus
{
    std::uint64_t totalSamples = 0;
    std::uint64_t droppedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t soundingKeys[3] {};
    std::uint32_t pendingEvents = 0;
    float peak = 0.0f;
    float hornRate = 0.0f;
    float drumRate = 0.0f;
};

// One block to render: left is required; right absent or equal to left is mono.
struct OrganRenderBlock
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

// Three-manual tonewheel organ (upper 0, lower 1, pedal 2): drawbars, key
// contacts, click, leakage and hum, percussion, scanner vibrato, amplifier and
// rotary speaker. Every module is a plain member: the object is fixed-size and
// nothing is allocated after construction (construct it off the audio thread;
// it is large, so keep it on the heap).
// Thread contract: process and the event entry points on the audio thread;
// prepare and reset on a controller thread while the owner keeps the engine
// out of rendering; the two never overlap. getParameters() may be written from
// any thread (applied at the next block start); getStatus from any thread.
class TonewheelOrganEngine
{
public:
    static constexpr std::uint64_t maxBlock = 4096;
    static constexpr std::uint64_t queueCapacity = 1024;

    TonewheelOrganEngine() noexcept;

    bool prepare(const TonewheelOrganConfig& config) noexcept;
    void reset() noexcept;
    bool process(const OrganRenderBlock& block) noexcept;
    // n samples of rest (no key, nothing audible, no event: the owner
    // decides): nothing is computed but the rotary's turn, so the cabinet
    // stands where it would have after n samples of silence.
    void restFor(std::uint64_t n) noexcept;

    bool noteOn(int manual, int key, int velocity, std::uint32_t offset) noexcept;
    bool noteOff(int manual, int key, std::uint32_t offset) noexcept;
    bool allNotesOff(int manual, std::uint32_t offset) noexcept;
    bool setExpression(int value, std::uint32_t offset) noexcept;
    bool setVolume(int value, std::uint32_t offset) noexcept;
    bool setSustain(int manual, bool down, std::uint32_t offset) noexcept;
    bool queueEvent(const OrganEngineEvent& event) noexcept;

    TavrelOrganParameterSet& getParameters() noexcept { return parameters; }
    TonewheelOrganStatus getStatus() const noexcept;

    // Read-only views for checks and the hybrid engine.
    bool isPrepared() const noexcept { return prepared; }
    const TonewheelOrganConfig& getConfig() const noexcept { return config; }
    const ToneWheelBank& getWheels() const noexcept { return wheels; }
    const TonewheelManual& getManual(int m) const noexcept { return manuals[(std::size_t) (m < 0 || m > 2 ? 0 : m)]; }
    const PercussionGenerator& getPercussion() const noexcept { return percussion; }
    RotaryStatus getRotaryStatus() const noexcept { return rotary.getStatus(); }
    int wheelFor(int key, int slot) const noexcept { return keyWheel[(std::size_t) (key & 127)][(std::size_t) slot]; }
    float currentDrawbar(int m, int slot) const noexcept { return drawbarCurrent[(std::size_t) m][(std::size_t) slot]; }

private:
    using Values = std::array<float, kNumOrganParameters>;

    bool refuse() noexcept; // counts a dropped event
    void applyParameters(const Values& v) noexcept;
    void snapshotAndApply() noexcept;
    void handleEvent(const OrganEngineEvent& e) noexcept;
    void sustainChanged(int m, bool down) noexcept;
    void pedalNoteOn(int key, int velocity) noexcept;
    void pedalNoteOff(int key) noexcept;
    void updatePedal() noexcept;
    void strike(int m, int key, int velocity) noexcept;
    void lift(int m, int key) noexcept;
    template <bool eightWide>
    __attribute__((always_inline)) inline float renderManual(int m) noexcept;
    void updateDrawbarGains() noexcept;
    // The block's work, inlined into each build of it.
    template <bool eightWide>
    __attribute__((always_inline)) inline bool processWith(const OrganRenderBlock& block) noexcept;
    bool processEightWide(const OrganRenderBlock& block) noexcept;
    bool buildSteadyVoices(int m) noexcept;
    __attribute__((always_inline)) inline float steadyVoiceSum(int m) const noexcept;

    ToneWheelBank wheels;
    TonewheelCharacter character;
    std::array<TonewheelManual, 3> manuals;
    PercussionGenerator percussion;
    std::array<ScannerVibrato, 3> scanners;
    OrganAmplifier amplifier;
    RotarySpeaker rotary;
    TavrelOrganParameterSet parameters;

    TonewheelOrganConfig config;
    std::array<std::array<std::uint8_t, kNumDrawbars>, 128> keyWheel {};
    // Per key: the wheels its 8' wheel leaks into (lower, upper, octave) and
    // the key's crosstalk scale, fixed at prepare.
    std::array<std::array<std::uint8_t, 3>, 128> crosstalkWheels {};
    alignas(32) std::array<float, 128> crosstalkKeyScale {};
    // Whether keys k .. k + 7 reach their wheels in a row (see
    // tonewheelLanes::wheelsInRow), fixed at prepare; and each key's voice
    // this sample, where the voice sum works out eight such keys at once.
    std::array<bool, 128> keysInRow {};
    alignas(32) std::array<float, 128> keyVoice {};
    // A manual sums its keys eight in a row where it has this many keys,
    // and takes a row of eight where at least kKeysOfRow of them sound.
    static constexpr std::uint64_t kRowSumKeys = 8;
    static constexpr int kKeysOfRow = 3;
    // How a manual's sounding keys split into rows of eight and single keys.
    // The split depends on the sounding keys alone, which stay the same for
    // many samples (they change at some events and when a key leaves), so
    // it is worked out again only when the keys' bits differ from those it
    // was made for, not every sample.
    struct RowPlan
    {
        std::uint64_t bits[2] {};
        std::uint8_t rowStart[16] {};
        std::uint8_t single[128] {};
        int rows = 0, singles = 0;
        bool made = false;
    };
    std::array<RowPlan, 3> rowPlans {};
    // This sample's crosstalk of each wheel from its neighbours (see
    // ToneWheelBank::crosstalkOfWheels), made where at least
    // kTabledCrosstalkKeys keys sum their voices one by one (crosstalkTabled).
    static constexpr std::uint64_t kTabledCrosstalkKeys = 16;
    alignas(32) std::array<float, ToneWheelBank::numWheels> wheelCrosstalk {};
    bool crosstalkTabled = false;
    // A manual whose keys are all held with their contacts at rest, while no
    // drawbar glides and no event falls in the block, sounds the same wheel
    // mix every sample: each wheel's summed drawbar gain and crosstalk weight,
    // gathered once per block, turn the per-key sum into two dot products.
    struct SteadyVoices
    {
        alignas(16) std::array<float, ToneWheelBank::numWheels> gain {};
        alignas(16) std::array<float, ToneWheelBank::numWheels> crosstalk {};
        bool active = false;
    };
    std::array<SteadyVoices, 3> steadyVoices {};
    // A key leaves a manual's voice sum where it is neither active in the
    // contacts nor down nor sustained. That can change only through some
    // events (see handleEvent), a parameter change, a reset or a key's
    // contacts retiring; between those every key the sum kept still stays,
    // and the sum skips the test. Set by the first three, the last read
    // from the contacts.
    std::array<bool, 3> soundingMayEnd { true, true, true };
    std::array<std::array<float, kNumDrawbars>, 3> drawbarTarget {};
    std::array<std::array<float, kNumDrawbars>, 3> drawbarCurrent {};
    // The voice sum's gain of each drawbar: its current level, 0 for one
    // pushed in; made at the block's start and while drawbars glide, not
    // for every manual at every sample.
    std::array<std::array<float, kNumDrawbars>, 3> drawbarGains {};
    std::array<bool, 128> pedalHeld {};
    std::array<std::uint8_t, 128> pedalVelocity {};
    int pedalNote = -1;
    bool pedalPolyphonic = false;
    bool percussionEnabled = false;

    struct Glide
    {
        float current = 1.0f, target = 1.0f;
    };
    Glide expression, volume, masterGain;
    float polyphonyGain = 1.0f;
    float clickLevel = 0.34f;
    static constexpr float outputScale = 0.13f;
    float drawbarCoefficient = 1.0f, gainCoefficient = 1.0f;

    std::array<OrganEngineEvent, queueCapacity> eventQueue {};
    std::uint64_t eventCount = 0;
    std::uint64_t droppedEvents = 0;
    std::uint32_t lastParameterRevision = 0;

    alignas(64) std::array<std::array<float, maxBlock>, 8> work {};
    bool prepared = false;
    bool eightLanes = false; // the processor has AVX2: process runs the block built for it

    std::atomic<std::uint64_t> totalSamples { 0 }, nonFiniteSamples { 0 }, publishedDropped { 0 };
    std::atomic<std::uint32_t> publishedSounding[3] {}, publishedPending { 0 };
    std::atomic<float> publishedPeak { 0 }, publishedHorn { 0 }, publishedDrum { 0 };
};
} // namespace tavreldaw::organ
