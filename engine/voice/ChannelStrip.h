#pragma once

#include "engine/ChannelRenderState.h"
#include "engine/voice/ChannelAmpEq.h"
#include "engine/voice/ChannelAutoEq.h"
#include "engine/voice/ChannelChainStage.h"
#include "engine/voice/ChannelRotary.h"
#include "engine/voice/ThreeBandEq.h"
#include "nord/engine/NordEffectsChain.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// What the strip reads of one channel for one block (parameters already read).
struct ChannelStripInputs
{
    float targetGain = 0.0f;   // vol x master gain, 0 when off, muted or not soloed
    float send = 0.0f;         // rvb
    float comp = 0.0f;
    float lowCut = 0.0f, highCut = 0.0f;
    float eqLow = 0.0f, eqMid = 0.0f, eqHigh = 0.0f;
    float echo = 0.0f;         // dly
    bool produced = false;     // the source wrote into the channel buffer this block
    bool autoEq = false;       // aeq
    bool rotary = false;       // the channel's sound goes through the strip's rotary
    float rotaryAmount = 0.0f; // rotAmt
    int rotaryMode = ChannelRotary::stop; // rotMode
    ChannelAmpEq ampEq;        // nAmp* (handed to the effects chain)
    ChannelChainStage chain;   // how the effects chain runs on this channel
    // Organ channels: the organ's second output (the worship layers' space
    // send), added to the send bus at the channel gain, without the send level.
    const juce::AudioBuffer<float>* organAux = nullptr;
};

// The per-channel units the engine owns and the strip drives. A null rotary,
// auto EQ or chain skips that stage; a null state or compressor makes the strip
// use its own (a strip outside the engine).
struct ChannelStripUnits
{
    ChannelRotary* rotary = nullptr;
    ChannelAutoEq* autoEq = nullptr;
    NordEffectsChain* chain = nullptr;
    ChannelRenderState* state = nullptr;
    juce::dsp::Compressor<float>* compressor = nullptr;
};

// The insert plug-ins of a channel, run by the strip after the echo.
class ChannelStripInserts
{
public:
    virtual ~ChannelStripInserts() = default;
    virtual bool anyActive() const noexcept = 0;
    virtual void process(juce::AudioBuffer<float>& channel, int n) noexcept = 0;
};

// What one block of a channel gave the meters (the strip also publishes them in
// the channel's render state: peaks, clip flag and the falling level).
struct ChannelStripMeter
{
    float peak = 0.0f;
};

// One channel's strip and mix: gain slew (20 ms for a full change), compressor,
// low and high cut, three-band EQ, amp EQ handed to the effects chain, the chain
// as the channel's sound stages it (a stage-keyboard layer or stage organ lower
// in the mix after it), rotary speaker, echo (0.38 s, feedback 0.32), auto EQ, inserts, then the mix
// into the output and the reverb send with linear gain ramps. A channel silent for
// 0.6 s skips the strip: its EQ smoothing, rotor speeds and chain keep moving and
// only its echo tail sounds.
// Thread contract: prepare with processing suspended; process on the audio thread,
// allocation-free.
class ChannelStrip
{
public:
    ChannelStrip();
    // The engine's units of this channel (with processing suspended, before prepare).
    void setUnits(const ChannelStripUnits& u) noexcept;
    void prepare(double sampleRate, int blockSize, const ChannelStripInputs& start);
    // Runs the strip on `channel` (2 sides, n samples) and mixes it. `send` may be
    // null. layerSend0/1 are added to the channel's own send level at the
    // block's start and end: the engine's reverb switch for a channel that
    // plays a stage-keyboard layer (it sends fully while the reverb is on), 0
    // for every other channel (its send is its own level alone).
    ChannelStripMeter process(juce::AudioBuffer<float>& channel, int n, const ChannelStripInputs& in,
                              juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* send,
                              float layerSend0, float layerSend1, ChannelStripInserts* inserts = nullptr) noexcept;

    // A one-shot request: the next process() sets the EQ to these gains without
    // smoothing (after a new sound was loaded). Any thread; lock-free. A request
    // made while an earlier one is taken is applied again at the following block.
    void requestEqImmediate(float low, float mid, float high) noexcept;

    // The three-band EQ's and the low and high cut's filter memories start from
    // silence (engine panic, non-finite output); gains and smoothing are kept.
    // Audio thread or processing suspended; no allocation.
    void resetFilters() noexcept;

    float currentGain() const noexcept { return st->channelGain; }
    bool isEchoActive() const noexcept { return st->delayActive; }
    const ThreeBandEq& eq() const noexcept { return threeBand; }

private:
    void mix(const juce::AudioBuffer<float>& channel, int n, float g0, float g1, float s0, float s1,
             juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* send) noexcept;
    static void addOrganAux(const juce::AudioBuffer<float>* aux, int n, float g0, float g1, juce::AudioBuffer<float>* send) noexcept;
    float runEcho(juce::AudioBuffer<float>& channel, int n, bool feedInput) noexcept;

    void clearEcho() noexcept;
    // Peaks of both sides of `channel` times `gain`, raised into the meters.
    float meterPeaks(const juce::AudioBuffer<float>& channel, int n, float gain) noexcept;
    // The level meter falls by 0.94 per block (0 below 0.001), then takes `peak`.
    void fallLevel(float peak) noexcept;
    // Whether the idle path would leave everything as it is for these inputs.
    bool idleAtRest(const ChannelStripInputs& in) const noexcept;

    double fs = 48000.0;
    float cutState[2][2] {}; // [side][low, high]
    ThreeBandEq threeBand;
    std::array<std::atomic<float>, 3> eqJumpGains {};
    std::atomic<bool> eqJumpRequested { false };
    ChannelStripUnits units;
    // Where the running state lives: the engine's, or the strip's own.
    std::unique_ptr<ChannelRenderState> ownState;
    std::unique_ptr<juce::dsp::Compressor<float>> ownCompressor;
    ChannelRenderState* st = nullptr;
    juce::dsp::Compressor<float>* compressor = nullptr;
};
