#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/effects/NordDeclick.h"
#include "nord/engine/effects/NordFxSlot.h"

#include <cstdint>
#include <memory>

struct NordEffectUnits;
struct NordReverb2Unit;

// The effect sections of one engine channel: MOD 1, MOD 2, EQ, AMP, COMP,
// DELAY, rotary and REVERB, in that order, with per-section wet levels that
// glide, cross-fades after a type change, and a bypass that leaves the block
// untouched while every section is off.
//
// Settings path: setFxState/clearFxState (message thread, under the engine's
// lock) only publish a slot through a wait-free mailbox; the audio thread takes
// the latest slot at the top of a block (or when a morph source moves) and
// writes the unit parameters itself, so a block never sees a half-written or
// overwritten setting and unit parameters have one writer.
//
// Thread contract: construction, prepare and destruction on the message
// thread with no block in progress; setFxState/clearFxState/hasFxState on the
// message thread (one writer); everything else on the audio thread (or with
// processing suspended). Nothing but construction and the first prepare
// allocates.
class NordEffectsChain
{
public:
    struct MorphSources
    {
        float x = 0.0f, y = 0.0f, z = 0.0f; // wheel, aftertouch, pedal
    };
    // The equaliser as setEqualizer last stored it.
    struct Equalizer
    {
        bool on = false;
        float bass = 0.0f, mid = 0.0f, treble = 0.0f, midHz = 850.0f;
    };
    // What the rotary stage was last given.
    struct Rotary
    {
        bool on = false, run = false;
        int speed = 0, drive = 0;
        bool option = false;
        int stopMode = 0;
        bool fromSession = false;
    };
    // The unit parameters the apply rule writes (audio thread only).
    struct Parameters
    {
        std::uint8_t mod1Active = 0;
        std::int32_t mod1TypeIndex = 0;
        float mod1RateValue = 0.44f, mod1SyncHz = 0.0f, mod1AmountValue = 0.0f;
        std::uint8_t mod2Active = 0;
        std::int32_t mod2TypeIndex = 4;
        float mod2RateValue = 0.38f, mod2AmountValue = 0.0f;
        std::uint8_t ampActive = 0, ampSwitch = 0;
        std::int32_t ampTypeIndex = 0;
        float ampDriveValue = 0.0f;
        float eqMidHz = 850.0f, eqMidFreqControl = 64.0f;
        std::int32_t ampTone = 0;
        std::uint8_t eqActive = 0;
        float eqBassDb = 0.0f, eqMidDb = 0.0f, eqTrebleDb = 0.0f;
        std::uint8_t compActive = 0;
        float compAmountValue = 0.0f;
        std::uint8_t compFastValue = 0;
        std::uint8_t delayActive = 0;
        float delaySeconds = 0.35f, delayMixValue = 0.0f, delayFeedbackValue = 0.0f;
        std::uint8_t delayAnalogValue = 0, delayPingPongValue = 0;
        std::int32_t delayFilterIndex = 0, delayModeIndex = 0;
        std::uint8_t reverbActive = 0;
        float reverbAmountValue = 0.0f;
        std::int32_t reverbTypeIndex = 6, reverbToneIndex = 0;
    };

    // Written by the engine before each process (audio thread).
    float inputGain = 1.0f, outputGain = 1.0f;
    std::uint8_t levelFlag = 0, levelBeforeRotary = 0; // level ramp on; ramp and rotary before the reverb
    float targetLevel = 1.0f, currentLevel = 1.0f;
    double tempoPhase = 0.0, beatsPerSample = 0.0; // beat position at the block start; 0 = no tempo lock
    // Read by the strip (audio thread): the AMP switch and type of the current
    // setting, the chain's mid frequency, and whether a delay or reverb tail
    // still sounds.
    std::uint8_t ampOn = 0;
    int ampType = 0;
    float ampMidHz = 850.0f;
    bool tailRunning = false;
    // True while the current setting morphs the EQ mid frequency.
    bool ampMidMorphed = false;

    NordEffectsChain();
    ~NordEffectsChain();
    NordEffectsChain(const NordEffectsChain&) = delete;
    NordEffectsChain& operator=(const NordEffectsChain&) = delete;

    // Audio thread: the block in place; channel 0 is left, channel 1 (when
    // present and a different array) right.
    template <typename Buffer>
    void process(Buffer& buffer, int numSamples) noexcept
    {
        const int channels = buffer.getNumChannels();
        if (numSamples < 1 || channels < 1)
            return;
        // A bypassed block without a level ramp is only scaled, and not even
        // that when it is known to be silent or the gains multiply to 1.
        if (enterBypass() && levelFlag == 0)
        {
            const float g = outputGain * inputGain;
            if (g != 1.0f && !buffer.hasBeenCleared())
                for (int ch = 0; ch < (channels < 2 ? channels : 2); ++ch)
                    buffer.applyGain(ch, 0, numSamples, g);
            return;
        }
        float* left = buffer.getWritePointer(0);
        float* right = channels > 1 ? buffer.getWritePointer(1) : left;
        processBlock(left, right, numSamples);
    }
    // Audio thread: the block on raw channels in place (right may equal left).
    void processBlock(float* left, float* right, int numSamples) noexcept;
    // Audio thread: takes the latest setting; true (with the wet levels and
    // declicks cleared) when every section is off and silent, so the block
    // needs nothing but the gains and the level ramp.
    bool enterBypass() noexcept;
    // Audio thread: rotary, level ramp and wet levels move by n samples without audio.
    void advance(int numSamples) noexcept;

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    // Message thread: publish the layer's effect settings (applyEq: the setting
    // also carries the EQ, else the EQ comes from setEqualizer).
    void setFxState(const NordLayerFxState& state, double tempoBpm, bool applyEq = false) noexcept;
    void clearFxState() noexcept;
    // Message thread: whether the last published setting is a layer's.
    bool hasFxState() const noexcept { return published; }

    void setModWheel(int value0to127) noexcept;
    void setAftertouch(int value0to127) noexcept;
    void setPedal(int value0to127) noexcept;
    void setMorphSources(float wheel, float aftertouch, float pedal) noexcept;
    MorphSources getMorphSources() const noexcept { return morph; }
    bool hasMidFrequencyMorph() const noexcept;
    bool isActive() const noexcept { return hasMidFrequencyMorph(); }

    void setEqualizer(bool on, float bassDb, float midDb, float trebleDb, float midHz) noexcept;
    // Whether setEqualizer with these values would leave the chain as it is.
    bool holdsEqualizer(bool on, float bassDb, float midDb, float trebleDb, float midHz) const noexcept;
    // Whether advance() would leave the chain as it is: no settings waiting, no
    // rotary or level ramp running, every section's wet level at its target.
    // Audio thread.
    bool isAtRest() const noexcept;
    const Equalizer& getEqualizer() const noexcept { return eq; }
    void setRotary(bool on, bool run, int speed, int drive, bool option, int stopMode, bool fromSession) noexcept;
    const Rotary& getRotary() const noexcept { return rotary; }

    double getSampleRate() const noexcept { return rate; }
    const Parameters& getParameters() const noexcept { return p; }
    // Audio thread: the smoothed wet levels, MOD 1 .. REVERB.
    float getWet(int section) const noexcept { return wet[section < 0 ? 0 : (section > 6 ? 6 : section)]; }

    // The rate in Hz of a tempo-synced effect rate control at a tempo.
    static float controlToSyncedFxRate(float control, float tempoBpm) noexcept;
    // The LFO phase of a tempo-locked rate of `hz` at a host beat position.
    static std::uint32_t tempoLockPhase(double hz, double beatsPerSample, double sampleRate,
                                        double beatPosition) noexcept;
    // The reverb's mix level for a control 0..127.
    static float fxMixFromControl(float control) noexcept;

private:
    enum Section
    {
        kMod1,
        kMod2,
        kAmp,
        kEq,
        kComp,
        kDelay,
        kReverb,
        kSections
    };

    void takeSettings() noexcept;
    void apply(const NordFxSlot& slot) noexcept;
    void reapply() noexcept;
    void switchSectionsOff() noexcept;
    void targets(float (&t)[kSections]) const noexcept;
    void switchMod1Type(float mod1Target, std::int32_t declickLength) noexcept;
    void switchMod2Type(float mod2Target, std::int32_t declickLength) noexcept;
    void configureUnits() noexcept;
    void runMod1(float& x, float& y) noexcept;
    void runMod2(float& x, float& y) noexcept;
    void resetMod2Unit(std::int32_t type) noexcept;
    void configureDelay(float delayTarget) noexcept;
    void runRotary(float& x, float& y) noexcept;
    // The delay's effects 1..6 run on the chain's own modulation units.
    static void delaySendEffect(void* units, int effect, float& left, float& right) noexcept;
    // REVERB: the kind and voicing of the setting; one frame of the stage
    // (send while the section is on, equal-power return of the wet signal).
    void configureReverb() noexcept;
    void runReverb(float& x, float& y, bool send, float j, float r, float& wetPeak) noexcept;

    std::unique_ptr<NordEffectUnits> units;
    std::unique_ptr<NordReverb2Unit> reverb2; // the second reverb kind, beside the units
    NordFxSlotMailbox mailbox;
    bool published = false; // writer's
    double rate = 48000.0;
    float levelCoefficient = 0.995f;
    // advance()'s wet-level glide factor and the block length and rate it was made for.
    int idleGlideMadeFor = -1;
    double idleGlideRate = 0.0;
    float idleGlide = 0.0f;
    Parameters p;
    MorphSources morph;
    Equalizer eq;
    Rotary rotary;
    float wet[kSections] {};
    std::int32_t mod1LastType = -1, mod2LastType = -1, ampLastType = -1, delayLastMode = -1;
    NordDeclick mod1Declick, mod2Declick, ampDeclick;
    std::uint8_t tailActive = 0;
    std::int32_t tailSamples = 0;
    double rotaryTickPhase = 0.0;
};
