#include "engine/voice/OrganChannelSource.h"

#include "engine/ChannelRenderState.h"
#include "engine/EngineParameters.h"
#include "engine/detail/MidiAppend.h"
#include "engine/detail/MidiStorage.h"
#include "engine/dsp/SilentBuffer.h"
#include "engine/stageorgan/StageOrganChannel.h"
#include "engine/voice/OrganMidiRemap.h"
#include "organ/TavrelOrganLayer.h"

#include <cmath>

using tavrel::engine::readChoice;
using tavrel::engine::readFloat;

void OrganChannelSource::prepare(int blockSize)
{
    tavrel::engine::detail::reserveWritten(built, 65536);
    tavrel::engine::detail::reserveWritten(organMidi, 65536);
    events.prepare(kBlockEvents);
    blockEvents = Read::notYet;
    for (auto& a : aux)
        prepareSilentBuffer(a, 2, juce::jmax(8192, blockSize));
}

template <typename Out>
void OrganChannelSource::writeRepair(const Block& b, bool manuals, Out& out) noexcept
{
    std::array<std::array<bool, 128>, 3> held {};
    for (int m = 1; m <= 16; ++m)
        transpositions.markSoundingKeys(b.midi.channel, m, held[(size_t) (organChannel(m, manuals) - 1)]);
    // The pedal as it is now first (a lost pedal-up would keep everything).
    const bool sustain = b.midi.globalSustain || b.midi.pedal;
    // Every repair message is at 0, where the block's own messages follow.
    for (int oc = 1; oc <= 3; ++oc)
    {
        const juce::uint8 pedal[3] = { (juce::uint8) (0xB0 | (oc - 1)), 64, (juce::uint8) (sustain ? 127 : 0) };
        out.add(pedal, 3, 0);
    }
    for (int oc = 1; oc <= (manuals ? 3 : 1); ++oc)
        for (int key = 0; key < 128; ++key)
            if (!held[(size_t) (oc - 1)][(size_t) key])
            {
                const juce::uint8 off[3] = { (juce::uint8) (0x80 | (oc - 1)), (juce::uint8) key, 0 };
                out.add(off, 3, 0);
            }
}

int OrganChannelSource::remap(OrganMidiRemap& organ) noexcept
{
    // The repair, if any, is all at 0, before the remapped events.
    for (const auto meta : tavrel::engine::detail::eventsOf(built))
        organ.take(meta.data, meta.numBytes, meta.samplePosition);
    organ.flush();
    return organ.count();
}

bool OrganChannelSource::buildShared(const juce::MidiBuffer& in, OrganMidiRemap& organ, const HostedInstrumentMidi::Block& b,
                                     HostedInstrumentMidi::ChannelState& midiState) noexcept
{
    if (blockEvents == Read::notYet)
        blockEvents = events.read(in, b.numSamples) ? Read::kept : Read::refused;
    return blockEvents == Read::kept && events.readFor(b.numSamples) ? midiBuilder.build(events, organ, b, midiState)
                                                                     : midiBuilder.build(in, organ, b, midiState);
}

bool OrganChannelSource::render(tavreldaw::organ::TavrelOrganLayer& layer, const tavrel::engine::ChannelParameters& p,
                                ChannelRenderState& rs, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& in,
                                const Block& b, HostedInstrumentMidi::ChannelState& midiState, bool& resync) noexcept
{
    const int n = b.midi.numSamples;
    const auto c = (std::size_t) juce::jlimit(0, kAuxChannels - 1, b.midi.channel);
    const bool manuals = b.midi.midiChannelFilter == 0 && b.family != 1;
    organMidi.clear();
    organEvents.clear();
    // A stage organ model plays the organ MIDI instead of the organ layer,
    // which then takes the events as they are written, with no buffer between.
    const bool stage = b.stageOrgan != nullptr && b.stageOrgan->isActive();
    // Keys the organ may have kept after losing events end first, before this
    // block's notes (read from what was held when the block began).
    if (b.lostEvents != lostSeen[c] || crowded[c])
    {
        if (stage)
        {
            tavrel::engine::detail::OrderedAdder out { organMidi, 0 };
            writeRepair(b, manuals, out);
        }
        else
            writeRepair(b, manuals, organEvents);
    }
    lostSeen[c] = b.lostEvents;
    // (Counted as they are added: counting the buffer walks all of a burst's events.)
    const bool notesAfterReset = b.midi.pendingReset && n >= 2;
    OrganMidiRemap organ { stage ? nullptr : &organEvents, organMidi, b.on, manuals, notesAfterReset };
    if (b.midi.pendingReset)
    {
        // The hosted rules write the block's first events out of order after
        // a reset: the organ's channels are taken from the built block.
        resync = midiBuilder.build(in, built, b.midi, midiState) || resync;
        crowded[c] = remap(organ) > kCrowdedBlock;
    }
    else
    {
        // Every event in order: each goes onto the organ's channels as the
        // hosted rules write it, from the block's events as read once for
        // every organ channel where they could be.
        if (&in == shared)
            resync = buildShared(in, organ, b.midi, midiState) || resync;
        else
            resync = midiBuilder.build(in, organ, b.midi, midiState) || resync;
        organ.flush();
        crowded[c] = organ.count() > kCrowdedBlock;
    }

    // Rotary and envelope settings, every block.
    const int mode = readChoice(p.rotMode, 1);
    if (rs.rotaryMarker.exchange(mode, std::memory_order_relaxed) != mode)
        layer.setParameter(44, mode == 0 ? 1.0f : mode == 2 ? 2.0f : 0.0f);
    layer.setParameter(45, readFloat(p.rotAmt, 0.0f));
    layer.setAttackRelease(readFloat(p.attack, 0.003f), readFloat(p.release, 0.55f));

    auto& space = aux[(std::size_t) juce::jlimit(0, kAuxChannels - 1, b.midi.channel)];
    space.setSize(2, n, false, false, true);
    if (!space.hasBeenCleared())
        space.clear();
    // The Pipe model takes the rotary switch from the rotary amount first.
    const bool rendered = stage ? b.stageOrgan->render(buffer, organMidi, n, readFloat(p.rotAmt, 0.0f) > 0.001f)
                                : layer.processEvents(buffer, organEvents, &space);
    if (!rendered && !buffer.hasBeenCleared())
        buffer.clear();
    // A resting organ computed nothing and gave silence: the channel is idle,
    // so its strip only keeps its rotors and smoothers moving.
    return rendered && (stage || !layer.isResting());
}
