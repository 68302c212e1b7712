#pragma once

#include "engine/ChannelRenderer.h"
#include "engine/voice/ChannelStrip.h"
#include "engine/voice/VoiceRenderDispatch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The engine's channel render loop: routes the block's MIDI to the sample voices
// of every channel (MIDI channel filter, key range, transposition, pedal), renders
// the voices in stretches between the events that change them, then mixes each
// channel into the output and the reverb send with its gain.
// Thread contract: renderChannels on the audio thread, allocation-free after
// prepare; prepare/release on the preparing thread with processing suspended.
class SampleChannelRenderer : public ChannelRenderer
{
public:
    static constexpr int kChannels = 14;

    void prepare(TimbresProcessor& engine, double sampleRate, int blockSize) override;
    void release() override {}
    void renderChannels(TimbresProcessor& engine, juce::AudioBuffer<float>& output,
                        const ChannelRenderContext& context) noexcept override;

    // The dispatch of the engine's voices (created at the first prepare).
    VoiceRenderDispatch* getDispatch() noexcept { return dispatch.get(); }
    const ChannelStrip& strip(int channel) const noexcept { return strips[(size_t) juce::jlimit(0, 13, channel)]; }
    const juce::AudioBuffer<float>& channelBuffer(int channel) const noexcept { return buffers[(size_t) juce::jlimit(0, 13, channel)]; }

    std::atomic<std::uint32_t> blocksRendered { 0 };
    std::atomic<std::uint32_t> notesStarted { 0 };

private:
    void refreshInputs(TimbresProcessor& engine) noexcept;
    void handleEvent(TimbresProcessor& engine, const juce::uint8* data, int size) noexcept;
    static ChannelStripInputs stripInputs(TimbresProcessor& engine, int channel, float targetGain, bool produced) noexcept;

    std::unique_ptr<VoiceRenderDispatch> dispatch;
    VoiceAllocator* allocator = nullptr;
    std::array<juce::AudioBuffer<float>, kChannels> buffers;
    std::array<bool, kChannels> produced {};
    std::array<ChannelStrip, kChannels> strips;
    int preparedBlock = 0;
};
