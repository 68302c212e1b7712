/*
 * Prepares and empties the per-channel records that units() hands to the strips by address. The
 * prepare functions size buffers and set the smoothers to the channel's parameters, while the
 * reset functions clear running values in place and leave buffer sizes and smoothed send, echo and
 * compressor levels to carry on.
 */
#include "engine/voice/ChannelStripBank.h"

#include "engine/detail/MidiStorage.h"
#include "engine/dsp/SilentBuffer.h"

#include <cmath>

void ChannelStripBank::prepareChannel(int channel, double sampleRate, int blockSize,
                                      const tavrel::engine::ChannelParameters& p)
{
    using tavrel::engine::readFloat;
    auto& rs = renderState(channel);
    rs.reverbSend.reset(sampleRate, 0.03);
    rs.reverbSend.setCurrentAndTargetValue(readFloat(p.rvb, 0.0f));
    prepareSilentBuffer(rs.delayBuffer, 2, blockSize + (int) (0.6 * sampleRate));
    rs.clearEcho();
    rs.delayAmount.reset(sampleRate, 0.05);
    rs.delayAmount.setCurrentAndTargetValue(readFloat(p.dly, 0.0f));
    // Uses the same 0.001 threshold as the strip, and follows the clearing of the echo so that the
    // flag reflects the dly value.
    rs.delayActive = readFloat(p.dly, 0.0f) > 0.001f;
    effectsChain(channel).prepare(sampleRate);
    dsp(channel).prepare(sampleRate, blockSize);
    rs.renderCounter = 0;
    rs.heldNoteCounter = 0;

    auto& comp = compressor(channel);
    comp.prepare({ sampleRate, (juce::uint32) blockSize, 2 });
    comp.setAttack(8.0f);
    comp.setRelease(150.0f);
    rs.compAmount.reset(sampleRate, 0.045);
    rs.compAmount.setCurrentAndTargetValue(readFloat(p.comp, 0.0f));
    rs.compGain = 1.0f;
    rs.compActive = false;
}

void ChannelStripBank::prepareBuffers(int length)
{
    prepareSilentBuffer(scratchA, 2 * kChannels, length);
    prepareSilentBuffer(scratchB, 2 * kChannels, length);
    prepareSilentBuffer(sourceBuffers, 2 * kChannels, length);
    prepareSilentBuffer(instrumentScratch, 8, length);
}

void ChannelStripBank::prepareInsertScratch(int length)
{
    insertScratchBuffer.reserve(8, length);
    insertScratchBuffer.startServing();
}

void ChannelStripBank::clearScratch(int channel) noexcept
{
    const int c = (int) at(channel);
    // Before prepareBuffers() has run there are no channels to clear, and this test keeps the
    // indices in range.
    if (scratchA.getNumChannels() >= 2 * kChannels)
        for (int side = 0; side < 2; ++side)
            scratchA.clear(2 * c + side, 0, scratchA.getNumSamples());
}

void ChannelStripBank::reserveMidi(int thirdBytes, int insertBytes)
{
    tavrel::engine::detail::reserveWritten(thirdMidi, (size_t) thirdBytes);
    tavrel::engine::detail::reserveWritten(emptyInsertMidi, (size_t) insertBytes);
}

void ChannelStripBank::resetAll() noexcept
{
    scratchA.clear();
    scratchB.clear();
    for (int c = 0; c < kChannels; ++c)
    {
        const auto ci = (size_t) c;
        auto& rs = renderStates[ci];
        rs.clearEcho();
        rs.compGain = 1.0f;
        rs.compActive = false;
        compressors[ci].reset();
        autoEqs[ci].clearState();
        // Read before the reset and put back after it. The pedal takes 0 to 127, so a z of 0.25
        // becomes 31.75 and is set as 32; at 0 there is nothing to restore.
        const auto morph = chains[ci].getMorphSources();
        chains[ci].reset();
        if (morph.z > 0.0f)
            chains[ci].setPedal((int) std::nearbyint(127.0f * morph.z));
        dspBlocks[ci].reset();
        rs.renderCounter = 0;
        rs.carriedBend = rs.carriedMod = 0.0f;
    }
}

void ChannelStripBank::clearHeldNoteTable() noexcept
{
    for (auto& perChannel : heldNoteTable)
        for (auto& perMidi : perChannel)
            perMidi.fill(0);
    heldNoteTableCounters = 0;
}

void ChannelStripBank::resetChannelNotes(int channel) noexcept
{
    // An index out of range is ignored here, whereas clearScratch() clamps it: 20 does nothing
    // here but clears channel 13 there.
    if (channel < 0 || channel >= kChannels)
        return;
    // The exchange tests and lowers the flag in one step, so the 16 x 128 table is wiped once per
    // raised flag and repeated calls cost little.
    if (heldNoteFlags[(size_t) channel].exchange(false))
        for (auto& perMidi : heldNoteTable[(size_t) channel])
            perMidi.fill(0);
}
