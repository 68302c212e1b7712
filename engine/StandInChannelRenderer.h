#pragma once

#include "engine/ChannelRenderer.h"

#include <atomic>
#include <cstdint>

// Stand-in for the per-channel render loop until the voice-rendering subsystem
// lands: routes every note to the channels that hold a sound by MIDI channel and
// key range, transposes it, starts a
// voice on the shared allocator and plays a plain sine with the channel's attack
// and release, gain and reverb send. Observable through its counters.
// Thread contract: audio thread only (renderChannels); no allocation, no lock.
class StandInChannelRenderer : public ChannelRenderer
{
public:
    void renderChannels(TimbresProcessor& engine, juce::AudioBuffer<float>& output,
                        const ChannelRenderContext& context) noexcept override;

    std::atomic<std::uint32_t> blocksRendered { 0 };
    std::atomic<std::uint32_t> notesStarted { 0 };
    std::atomic<std::uint32_t> notesReleased { 0 };
};
