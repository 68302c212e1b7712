#pragma once

#include "engine/voice/HostedInstrumentMidi.h"
#include "organ/engine/OrganEventQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
class TavrelOrganLayer;
}
namespace tavrel::engine
{
struct ChannelParameters;
}
struct ChannelRenderState;
class StageOrganChannel;
class OrganMidiRemap;

// The organ source of the render loop: turns the block's MIDI into the organ's
// MIDI (the channel rules of the hosted path, then the organ's manuals on MIDI
// channels 1..3), hands the channel's rotary and envelope settings to the
// organ and lets it render into the channel buffer.
//
// The organ takes a block's events through queues of fixed size; a burst that
// overflows one loses the events beyond it, note-offs among them, and a key
// whose note-off was lost would sound until a reset. So after a block in which
// the organ lost events (its dropped or refused count moved), or that was
// crowded enough to overflow a queue the organ does not count, the next block
// starts with the pedal as it is and a note-off on every manual for every key
// that no note still holds: a held key sounds on, a key the pedal keeps is
// kept by the pedal, and nothing else is left sounding.
// Thread contract: render on the audio thread, allocation-free after prepare;
// prepare with processing suspended.
class OrganChannelSource
{
public:
    explicit OrganChannelSource(TranspositionMemory& memory) noexcept
        : transpositions(memory), midiBuilder(memory), organEvents(organMidi)
    {
    }

    // More organ events than this in one block may overflow the organ's
    // smallest queue (512 events, which a pedal release can fill with up to
    // 128 note-offs of its own).
    static constexpr int kCrowdedBlock = 256;
    // The most events of a block read once for every organ channel (a block
    // with more is walked by each from its buffer).
    static constexpr int kBlockEvents = 8192;
    // The fewest events of three bytes (nine in the buffer) a block must
    // bring for it to be read once for every organ channel.
    static constexpr int kReadOnceFrom = 16;

    void prepare(int blockSize);
    // A new block, whose MIDI is `block` (or none): a channel that plays that
    // buffer itself takes its events from one read of it, which the first
    // such channel makes, when the block brings enough of them for the read
    // to pay (a block of a few events, nearly every one, is walked from its
    // buffer by each channel).
    void beginBlock(const juce::MidiBuffer* block) noexcept
    {
        shared = block != nullptr && block->data.size() >= kReadOnceFrom * 9 ? block : nullptr;
        blockEvents = Read::notYet;
    }

    struct Block
    {
        HostedInstrumentMidi::Block midi; // channel rules; pendingReset is the channel's taken reset
        bool on = true;                   // the channel's `on`: note ons pass only while it is set
        int family = 0;                   // the organ's family (1 plays one manual only)
        StageOrganChannel* stageOrgan = nullptr; // plays instead of the organ while its flag is set
        std::uint64_t lostEvents = 0;            // the organ's dropped and refused events so far (its status)
    };

    // Renders the organ into `channelBuffer` (2 x n). True when it produced sound;
    // else the buffer is left clear. `resync` is raised when the MIDI state needs
    // resynchronising (a refused note or stuck notes cleared).
    bool render(tavreldaw::organ::TavrelOrganLayer& organ, const tavrel::engine::ChannelParameters& params,
                ChannelRenderState& state, juce::AudioBuffer<float>& channelBuffer, const juce::MidiBuffer& in, const Block& block,
                HostedInstrumentMidi::ChannelState& midiState, bool& resync) noexcept;

    // The organ's second output of channel c's last block (the worship layers'
    // space send); one per channel, since the mix reads them after every
    // channel's source has rendered.
    const juce::AudioBuffer<float>& auxBuffer(int c) const noexcept { return aux[(std::size_t) juce::jlimit(0, kAuxChannels - 1, c)]; }

private:
    static constexpr int kAuxChannels = 14;
    // The organ MIDI channel (1..3) a note of MIDI channel m plays on.
    static int organChannel(int m, bool manuals) noexcept { return m == 2 || m == 3 ? (manuals ? m : 1) : 1; }
    // At 0: the pedal's state, then note-offs on every manual for every key no
    // pending note sounds on it (read before the block's own notes).
    template <typename Out>
    void writeRepair(const Block& block, bool manuals, Out& out) noexcept;
    // Moves the built 16-channel MIDI of a block that began with a reset (built
    // out of write order) onto the organ's MIDI channels; the number of events
    // it added. Any other block's MIDI goes over as the hosted rules write it.
    int remap(OrganMidiRemap& organ) noexcept;

    TranspositionMemory& transpositions;
    HostedInstrumentMidi midiBuilder;
    juce::MidiBuffer built, organMidi;
    // The block's own MIDI as its first organ channel read it, for the others.
    HostedInstrumentMidi::ThreeByteEvents events;
    enum class Read
    {
        notYet,
        kept,
        refused
    };
    Read blockEvents = Read::notYet;
    const juce::MidiBuffer* shared = nullptr; // the block's MIDI, when it is read once
    // The hosted rules' build of the block's shared MIDI `in`, from its
    // events as read once where they could be (kept out of line: the render
    // of a block of a few events needs none of it).
    __attribute__((noinline)) bool buildShared(const juce::MidiBuffer& in, OrganMidiRemap& organ, const HostedInstrumentMidi::Block& b,
                                               HostedInstrumentMidi::ChannelState& midiState) noexcept;
    // The organ layer's events of the block (organMidi is the stage organ's).
    tavreldaw::organ::OrganEventList organEvents;
    std::array<juce::AudioBuffer<float>, kAuxChannels> aux;
    // Per channel: the organ's lost events when last seen, and whether the
    // last block was crowded.
    std::array<std::uint64_t, kAuxChannels> lostSeen {};
    std::array<bool, kAuxChannels> crowded {};
};
