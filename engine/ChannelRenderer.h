#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class TimbresProcessor;

// What the engine hands its channel renderer for one block.
struct ChannelRenderContext
{
    const juce::MidiBuffer* midi = nullptr;          // the block's working MIDI
    juce::AudioBuffer<float>* reverbSend = nullptr;  // stereo, cleared, block length
    int numSamples = 0;
    double sampleRate = 44100.0;
    float reverbSwitchStart = 0.0f;
    float reverbSwitchEnd = 0.0f;
    bool anySolo = false;
    const std::array<float, 14>* channelGains = nullptr;
};

// The seam between the engine's block processing and the per-channel render loop
// of the voice-rendering subsystem: renders the 14 channels into the (cleared)
// output and adds each channel's reverb send.
// Thread contract: renderChannels runs on the audio thread, allocation-free;
// prepare/release run on the thread that prepares the engine.
class ChannelRenderer
{
public:
    virtual ~ChannelRenderer() = default;
    virtual void prepare(TimbresProcessor& engine, double sampleRate, int blockSize) { juce::ignoreUnused(engine, sampleRate, blockSize); }
    virtual void release() {}
    virtual void renderChannels(TimbresProcessor& engine, juce::AudioBuffer<float>& output,
                                const ChannelRenderContext& context) noexcept = 0;
    // Asks channel 0..13's three-band EQ to take these gains (dB) without smoothing
    // at its next block. Any thread; never blocks.
    virtual void requestEqImmediate(int channel, float low, float mid, float high) noexcept
    {
        juce::ignoreUnused(channel, low, mid, high);
    }
    // Message thread, with processing suspended and the processing lock held: the
    // channel scratch buffers take a hosted plug-in of `channels` channels (a
    // channel instrument or a channel insert) so that the audio thread never grows
    // them. Only grows; may allocate and throws std::bad_alloc when memory is short.
    virtual void reserveHostedChannels(int channels) { juce::ignoreUnused(channels); }
    // Any thread; never blocks: channel 0..13's hosted instrument starts its next
    // block with the pitch wheel centred on all 16 MIDI channels (a new instrument).
    virtual void requestPitchCentre(int channel) noexcept { juce::ignoreUnused(channel); }
    // Audio thread, or with processing suspended: the channel strips' filter
    // memories (three-band EQ, low and high cut) start from silence. No allocation.
    virtual void resetStripFilters() noexcept {}
};
