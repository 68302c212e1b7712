#pragma once

#include "engine/ChannelCount.h"
#include "engine/ChannelDspBlock.h"
#include "engine/ChannelRenderState.h"
#include "engine/EngineParameters.h"
#include "engine/voice/ChannelAutoEq.h"
#include "engine/voice/ChannelStrip.h"
#include "engine/voice/PublishedScratch.h"
#include "nord/engine/NordEffectsChain.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

// The strip units of the engine's 14 channels and the render loop's per-channel
// records: each channel's render state, compressor, auto EQ (category stages),
// stage-keyboard effects chain and DSP block (the rotary), the channel scratch
// and source buffers, the hosted scratch buffers, the cached channel gains and
// the held-note table.
//
// Thread contract: the units and records are used by the audio thread's render
// loop; the engine prepares, resets and reconfigures them on the message thread
// only with processing suspended (or before the engine is prepared). The render
// state's atomic words and meters may be read or written from any thread. No
// function here takes a lock; only the prepare functions allocate.
class ChannelStripBank
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    ChannelStripBank() noexcept { gains.fill(1.0f); }

    // Channel 0..13's units (index clamped).
    ChannelRenderState& renderState(int channel) noexcept { return renderStates[at(channel)]; }
    const ChannelRenderState& renderState(int channel) const noexcept { return renderStates[at(channel)]; }
    juce::dsp::Compressor<float>& compressor(int channel) noexcept { return compressors[at(channel)]; }
    ChannelAutoEq& autoEq(int channel) noexcept { return autoEqs[at(channel)]; }
    const ChannelAutoEq& autoEq(int channel) const noexcept { return autoEqs[at(channel)]; }
    NordEffectsChain& effectsChain(int channel) noexcept { return chains[at(channel)]; }
    const NordEffectsChain& effectsChain(int channel) const noexcept { return chains[at(channel)]; }
    ChannelDspBlock& dsp(int channel) noexcept { return dspBlocks[at(channel)]; }
    const ChannelDspBlock& dsp(int channel) const noexcept { return dspBlocks[at(channel)]; }
    // The units the channel's strip drives (addresses fixed for the bank's life).
    ChannelStripUnits units(int channel) noexcept
    {
        const auto c = at(channel);
        return { &dspBlocks[c], &autoEqs[c], &chains[c], &renderStates[c], &compressors[c] };
    }
    std::array<ChannelRenderState, kChannels>& allRenderStates() noexcept { return renderStates; }
    const std::array<ChannelRenderState, kChannels>& allRenderStates() const noexcept { return renderStates; }

    // Each channel's gain for the block (vol x master, 0 when off, muted or not
    // soloed), written by the engine before the render loop reads it.
    std::array<float, kChannels>& channelGains() noexcept { return gains; }
    const std::array<float, kChannels>& channelGains() const noexcept { return gains; }

    // Prepares channel 0..13's strip units for the rate and block size: the send,
    // echo and compressor smoothers start at the channel's rvb, dly and comp values,
    // the echo line (block + 0.6 s) is emptied, the effects chain, the DSP block and
    // the compressor (8 ms attack, 150 ms release) are prepared and the render
    // counters cleared. The auto EQ's coefficients are the caller's. Message
    // thread, processing suspended; allocates.
    void prepareChannel(int channel, double sampleRate, int blockSize, const tavrel::engine::ChannelParameters& params);
    // Sizes the channel scratch and source buffers (stereo, `length` samples) and
    // the hosted instrument scratch (8 channels) and clears them. Message thread,
    // processing suspended; allocates.
    void prepareBuffers(int length);
    // Makes the hosted insert scratch of the master slots take 8 channels of
    // `length` samples at the least (the caller widens it for wider plug-ins;
    // a plug-in that widens later is made room for by the scratch's own
    // service). Message thread; allocates.
    void prepareInsertScratch(int length);
    PublishedScratch& insertScratch() noexcept { return insertScratchBuffer; }
    // Reserves the spare MIDI buffers (message thread; allocates).
    void reserveMidi(int thirdBytes, int insertBytes);
    // Empties channel 0..13's first scratch buffer (cleared with the channel's organ).
    void clearScratch(int channel) noexcept;

    // Clears every channel's running strip state after a non-finite block: scratch,
    // echo, compressor and auto-EQ memories, the effects chain (keeping its morph
    // pedal), the DSP block and the render counters. Audio thread or processing
    // suspended; no allocation.
    void resetAll() noexcept;

    // The held-note table of the render loop: per channel, per MIDI channel, per note.
    void clearHeldNoteTable() noexcept;
    // Clears channel 0..13's held notes when it has any.
    void resetChannelNotes(int channel) noexcept;

    // What prepare sized (diagnostics and tests).
    int scratchSamples() const noexcept { return juce::jmin(scratchA.getNumSamples(), scratchB.getNumSamples()); }
    int sourceSamples() const noexcept { return sourceBuffers.getNumSamples(); }
    int instrumentScratchChannels() const noexcept { return instrumentScratch.getNumChannels(); }
    int insertScratchChannels() const noexcept { return insertScratchBuffer.channels(); }

private:
    static size_t at(int channel) noexcept { return (size_t) juce::jlimit(0, kChannels - 1, channel); }

    std::array<ChannelRenderState, kChannels> renderStates;
    // The two sets of scratch buffers and the source buffers: channel c's stereo
    // pair is channels 2c and 2c + 1 of each, one block per set so that the
    // allocator hands it out as untouched pages (see prepareSilentBuffer).
    juce::AudioBuffer<float> scratchA, scratchB, sourceBuffers;
    std::array<juce::dsp::Compressor<float>, kChannels> compressors;
    std::array<ChannelAutoEq, kChannels> autoEqs;
    std::array<NordEffectsChain, kChannels> chains;
    std::array<ChannelDspBlock, kChannels> dspBlocks;
    juce::AudioBuffer<float> instrumentScratch;
    PublishedScratch insertScratchBuffer;
    juce::MidiBuffer emptyInsertMidi, thirdMidi;
    std::array<float, kChannels> gains {};

    std::array<std::atomic<bool>, kChannels> heldNoteFlags {};
    std::array<std::array<std::array<std::uint8_t, 128>, 16>, kChannels> heldNoteTable {};
    std::uint32_t heldNoteTableCounters = 0;
};
