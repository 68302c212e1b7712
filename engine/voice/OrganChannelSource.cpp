#include "engine/voice/OrganChannelSource.h"

#include "engine/ChannelRenderState.h"
#include "engine/EngineParameters.h"
#include "engine/detail/MidiAppend.h"
#include "engine/detail/MidiStorage.h"
#include "engine/dsp/SilentBuffer.h"
#include "engine/stageorgan/StageOrganChannel.h"
#include "organ/TavrelOrganLayer.h"

#include <cmath>

using tavrel::engine::readChoice;
using tavrel::engine::readFloat;

void OrganChannelSource::prepare(int blockSize)
{
    tavrel::engine::detail::reserveWritten(built, 65536);
    tavrel::engine::detail::reserveWritten(organMidi, 65536);
    for (auto& a : aux)
        prepareSilentBuffer(a, 2, juce::jmax(8192, blockSize));
}

void OrganChannelSource::writeRepair(const Block& b, bool manuals) noexcept
{
    std::array<std::array<bool, 128>, 3> held {};
    for (int m = 1; m <= 16; ++m)
        transpositions.markSoundingKeys(b.midi.channel, m, held[(size_t) (organChannel(m, manuals) - 1)]);
    // The pedal as it is now first (a lost pedal-up would keep everything).
    const bool sustain = b.midi.globalSustain || b.midi.pedal;
    // Every repair message is at 0, where the block's own messages follow.
    tavrel::engine::detail::OrderedAdder out { organMidi, 0 };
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

int OrganChannelSource::remap(const Block& b, int n, bool manuals) noexcept
{
    int added = 0;
    // MIDI channels 2 and 3 play the lower manual and the pedal when the channel
    // listens to every MIDI channel and the family has them; everything else plays
    // the upper manual. What the hosted rules wrote for all 16 channels (pedal,
    // resets, pitch centre) is taken from channels 1..3 alone. The repair, if
    // any, is all at 0.
    tavrel::engine::detail::StagedMidiWriter out { organMidi, 0 };
    const bool notesOn = b.on;
    // After a reset at the block's start a note at 0 follows it, at 1.
    const bool notesAfterReset = b.midi.pendingReset && n >= 2;
    for (const auto meta : tavrel::engine::detail::eventsOf(built))
    {
        const auto* d = meta.data;
        const int size = meta.numBytes;
        if (size < 1 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;
        const int type = d[0] & 0xF0, m = (d[0] & 0x0F) + 1;
        bool note = false, everyChannel = false;
        switch (type)
        {
            case 0x90:
                if (!notesOn && size >= 3 && d[2] > 0)
                    continue;
                note = true;
                break;
            case 0x80: note = true; break;
            case 0xE0: everyChannel = true; break;
            case 0xB0: everyChannel = size >= 2 && (d[1] == 64 || d[1] == 120 || d[1] == 121 || d[1] == 123); break;
            default: break;
        }
        if (m > 3 && everyChannel)
            continue;
        // What plays the upper manual goes on MIDI channel 1.
        const auto status = m > 3 || (m > 1 && !manuals && !everyChannel) ? (juce::uint8) type : d[0];
        int pos = meta.samplePosition;
        if (note && notesAfterReset && pos == 0)
            pos = 1;
        ++added;
        if (size >= 3)
        {
            out.add3(status, d[1], d[2], pos);
            continue;
        }
        const juce::uint8 bytes[3] = { status, size > 1 ? d[1] : (juce::uint8) 0, 0 };
        out.add(bytes, size, pos);
    }
    return added;
}

bool OrganChannelSource::render(tavreldaw::organ::TavrelOrganLayer& organ, const tavrel::engine::ChannelParameters& p,
                                ChannelRenderState& rs, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& in,
                                const Block& b, HostedInstrumentMidi::ChannelState& midiState, bool& resync) noexcept
{
    const int n = b.midi.numSamples;
    const auto c = (std::size_t) juce::jlimit(0, kAuxChannels - 1, b.midi.channel);
    const bool manuals = b.midi.midiChannelFilter == 0 && b.family != 1;
    organMidi.clear();
    // Keys the organ may have kept after losing events end first, before this
    // block's notes (read from what was held when the block began).
    if (b.lostEvents != lostSeen[c] || crowded[c])
        writeRepair(b, manuals);
    lostSeen[c] = b.lostEvents;
    resync = midiBuilder.build(in, built, b.midi, midiState) || resync;
    // (Counted as they are added: counting the buffer walks all of a burst's events.)
    crowded[c] = remap(b, n, manuals) > kCrowdedBlock;

    // Rotary and envelope settings, every block.
    const int mode = readChoice(p.rotMode, 1);
    if (rs.rotaryMarker.exchange(mode, std::memory_order_relaxed) != mode)
        organ.setParameter(44, mode == 0 ? 1.0f : mode == 2 ? 2.0f : 0.0f);
    organ.setParameter(45, readFloat(p.rotAmt, 0.0f));
    organ.setAttackRelease(readFloat(p.attack, 0.003f), readFloat(p.release, 0.55f));

    auto& space = aux[(std::size_t) juce::jlimit(0, kAuxChannels - 1, b.midi.channel)];
    space.setSize(2, n, false, false, true);
    if (!space.hasBeenCleared())
        space.clear();
    // A stage organ model plays the organ MIDI instead of the organ layer; the
    // Pipe model takes the rotary switch from the rotary amount first.
    const bool stage = b.stageOrgan != nullptr && b.stageOrgan->isActive();
    const bool rendered = stage ? b.stageOrgan->render(buffer, organMidi, n, readFloat(p.rotAmt, 0.0f) > 0.001f)
                                : organ.process(buffer, organMidi, &space);
    if (!rendered && !buffer.hasBeenCleared())
        buffer.clear();
    // A resting organ computed nothing and gave silence: the channel is idle,
    // so its strip only keeps its rotors and smoothers moving.
    return rendered && (stage || !organ.isResting());
}
