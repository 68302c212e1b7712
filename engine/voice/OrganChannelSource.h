#pragma once

#include "engine/voice/HostedInstrumentMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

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

// The organ source of the render loop: turns the block's MIDI into the organ's
// MIDI (the channel rules of the hosted path, then the organ's manuals on MIDI
// channels 1..3), hands the channel's rotary and envelope settings to the
// organ and lets it render into the channel buffer.
// Thread contract: render on the audio thread, allocation-free after prepare;
// prepare with processing suspended.
class OrganChannelSource
{
public:
    explicit OrganChannelSource(TranspositionMemory& memory) noexcept : midiBuilder(memory) {}

    void prepare(int blockSize);

    struct Block
    {
        HostedInstrumentMidi::Block midi; // channel rules; pendingReset is the channel's taken reset
        bool on = true;                   // the channel's `on`: note ons pass only while it is set
        int family = 0;                   // the organ's family (1 plays one manual only)
        StageOrganChannel* stageOrgan = nullptr; // plays instead of the organ while its flag is set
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
    // Moves the built 16-channel MIDI onto the organ's MIDI channels.
    void remap(const Block& block, int n) noexcept;

    HostedInstrumentMidi midiBuilder;
    static constexpr int kAuxChannels = 14;
    juce::MidiBuffer built, organMidi;
    std::array<juce::AudioBuffer<float>, kAuxChannels> aux;
};
