#pragma once

#include "nord/engine/effects/NordFractionalDelay.h"
#include "nord/engine/piano/NordPianoBank.h"
#include "nord/engine/piano/NordPianoToneFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

// The program's piano settings, applied by NordPianoVoiceSet::setParameters.
struct NordPianoVoiceParameters
{
    int pianoType = 0;
    int clavEqMode = 0;
    int clavModel = 0;
    int touch = 1;
    int dynComp = 0;
    int voicing = 0;
    int unison = 0;
    bool softRelease = false;
    bool stringRes = true;
    float stringResLevel = 0.45f; // carried for the program; the voices do not use it
    bool pedalNoise = true;
    bool pedalEnabled = true;
    bool pitchBendEnabled = true;
    int octaveShift = 0;
    float level = 1.0f;
};

// Holds the last output of a voice that was cut, so it falls to zero without a click.
struct NordPianoFadeSlot
{
    bool active = false;
    float left = 0.0f, right = 0.0f;
    int position = 0;
    int length = 128;
};

struct NordPianoVoice
{
    bool active = false, released = false, isReleaseStroke = false, heldBySustain = false,
         heldBySostenuto = false, primaryStroke = false, keyUp = false;
    uint8_t pairMode = 0, pedalAtRelease = 4;
    int midiKey = 60, key = 60, zone = 0, dynamicIndex = 0, strokeDynamicIndex = 0;
    int releaseLevelOffset = 0, releaseTimbreOffset = 0, weight = 1, partnerIndex = -1;
    uint64_t partnerSerial = 0;
    bool isResonantStroke = false, pairBalanced = false;
    float pairGain = 1.0f, pairLevel = 1.0f, rampStep = 0.0f, rampMin = 0.0f, rampMax = 1.0f, rampTarget = 1.0f;
    int rampFirstCount = 0, rampSecondCount = 0;
    uint64_t serial = 0, startClock = 0;
    double step = 1.0, phase = 0.0;
    int historyLeft[6] {}, historyRight[6] {};
    uint32_t sustainPoint = 0;
    bool decayEnabled = false, inDecay = false;
    double decayGain = 1.0, decayFactor = 1.0, preDecayFactor = 1.0;
    float strokeGain = 1.0f, splitGain = 1.0f, panLeft = 1.0f, panRight = 1.0f, releaseGain = 1.0f,
          releaseFactor = 1.0f, releaseFactorUsed = 1.0f, releaseFactorScale = 1.0f, releaseFactorOffset = 0.0f,
          releaseSlope = 0.0f;
    double releaseDecayGainAtStart = 1.0;
    float tickAccumulator = 0.0f;
    uint8_t releaseIndex = 0, releaseIndexSoft = 0;
    float power = 0.0f, lastLeft = 0.0f, lastRight = 0.0f;
    NordPianoStrokeCursor cursor;
};

// Plays one loaded piano file as a polyphonic instrument: 114 voices at a
// fixed internal rate, each playing one recorded stroke; the mix runs through
// the tone filter, is doubled in rate by an IIR interpolator and converted to
// the host rate by a fractional delay.
// Thread contract: prepare, setBank and setParameters run before the set is
// published to the audio thread; afterwards every call comes from the one
// thread that renders the layer. Linked sets share one polyphony budget and
// a note start may silence a voice of a linked set, so linked sets must be
// played and rendered on the same thread. No locks, no atomics; nothing is
// allocated after prepare.
class NordPianoVoiceSet
{
public:
    static constexpr int kVoices = 114;
    static constexpr int kFadeSlots = 16;
    static constexpr int kBudget = 114;

    NordPianoVoiceSet();

    void prepare(double hostRate, int blockSize);
    void reset() noexcept;
    void setBank(std::shared_ptr<const NordPianoBank> bank) noexcept;
    void setParameters(const NordPianoVoiceParameters& p) noexcept;
    void setLinkedSets(NordPianoVoiceSet* const* sets, int count) noexcept;

    void noteOn(int key, float velocity, float gain) noexcept;
    void noteOff(int key) noexcept;
    void setSustain(int level) noexcept;
    void setSostenuto(bool on) noexcept;
    void setSoftPedal(bool on) noexcept { softPedal = on; }
    void setPitchBend(float semitones) noexcept;
    void render(float* left, float* right, int frames) noexcept;
    void releaseAll() noexcept;

    int activeVoiceCount() const noexcept;
    bool isBusy() const noexcept { return activeVoiceCount() > 0 || tailCounter > 0; }
    int voiceLoad() const noexcept;

    // Read-only views for the layer, the statistics and tests.
    const NordPianoVoice& voice(int i) const noexcept { return voices[i]; }
    const NordPianoFadeSlot& fadeSlot(int i) const noexcept { return fadeSlots[i]; }
    int tailLengthSamples() const noexcept { return tailLength; }
    int presetIndexInUse() const noexcept { return presetIndex; }
    int sustainLevelInUse() const noexcept { return sustainLevel; }
    const NordPianoToneFilter& toneFilter() const noexcept { return tone; }

    int levelEstimate(const NordPianoVoice& v, bool withPairLevel) const noexcept;

private:
    struct StartRequest
    {
        const NordPianoStroke* stroke;
        int midiKey, key, zone, dynamicIndex;
        double cents;
        float strokeGain, splitGain, pan;
        bool decay, startsReleased, primary;
        int weight;
    };

    bool bankUsable() const noexcept;
    int modelFamily() const noexcept;
    void updateToneSelection() noexcept;
    int startVoice(const StartRequest& r) noexcept;
    void makeRoom(int units) noexcept;
    uint32_t stealScore(const NordPianoVoice& v) const noexcept;
    void captureFade(float left, float right) noexcept;
    void startStrokes(int zone, int positionKey, double detune, float pan, bool primary) noexcept;
    float strokeGainAt(const NordPianoStroke& s, int positionKey) const noexcept;
    void holdOrRelease(NordPianoVoice& v) noexcept;
    void releaseVoice(NordPianoVoice& v, int pedalLevel) noexcept;
    void startReleaseStroke(const NordPianoVoice& copy) noexcept;
    void startPedalNoise() noexcept;
    void crossFadePairs(int newClass, int oldClass) noexcept;
    bool renderVoices(float* outL, float* outR, int frames) noexcept;
    void renderVoice(NordPianoVoice& v, int n, double bendRatio) noexcept;
    void endVoice(NordPianoVoice& v) noexcept;
    void upsample(int frames) noexcept;
    void refill() noexcept;
    void clearConverter() noexcept;

    NordFractionalDelay resampler;
    float upState[2][4][2] {};
    std::vector<float> internalLeft, internalRight, streamLeft, streamRight, mixLeft, mixRight;
    int internalLength = 0;
    int readIndex = 0, bufferedCount = 0, tailCounter = 0, tailLength = 256, maxBlock = 512;
    uint64_t noteCounter = 0, sampleClock = 0;
    NordPianoVoiceSet* linkedSets[3] {};
    int linkedCount = 0;
    std::shared_ptr<const NordPianoBank> bank;
    NordPianoVoiceParameters params;
    int presetIndex = 0;
    int sustainLevel = 0;
    bool sostenuto = false, softPedal = false;
    int releaseLevelOffset = 0, releaseTimbreOffset = 0;
    uint32_t rngState = 0x12345678u;
    int strikeWalk[128] {};
    float bendSemitones = 0.0f, pitchTarget = 0.0f, pitchSmoothed = 0.0f;
    bool pitchInitialised = false;
    float powerCoefficient = 0.001f, tickStep = 0.5f, levelSmoothed = 1.0f, levelCoefficient = 0.005f;
    bool levelInitialised = false;
    int fadeRoundRobin = 0;
    NordPianoVoice voices[kVoices];
    NordPianoFadeSlot fadeSlots[kFadeSlots];
    NordPianoToneFilter tone;
    // Per-note values of the running noteOn, read by startStrokes.
    struct NoteStart
    {
        int midiKey = 0, key = 0, dynamicIndex = 0, g2 = 0, weight = 1;
        float voicingGain = 1.0f, splitGain = 1.0f, resonantStartLevel = 0.0f;
        bool pairing = false, pedalDown = false;
    } note;
};
