#pragma once

#include "engine/ChannelCount.h"
#include "engine/voice/Zone.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
class AudioPluginInstance;
}
namespace tavrel::engine
{
struct ChannelParameters;
struct GlobalParameters;
} // namespace tavrel::engine
namespace tavrelsf2
{
class SoundFontSlots;
}
namespace tavreldaw::organ
{
class TavrelOrganLayer;
}
namespace tavreldaw::nord
{
class NordLayerInstance;
}
class ChannelRouting;
class ChannelStripBank;
struct NordSessionValues;
class StageOrganChannel;
class RenderWorkerPool;
class SampleStreamer;
class VoiceAllocator;

// One insert slot as the render loop reads it: the published instance and its
// prepared and bypass flags (atomic words the slot owner writes).
struct ChannelInsertView
{
    const std::atomic<juce::AudioPluginInstance*>* instance = nullptr;
    const std::atomic<bool>* prepared = nullptr;
    const std::atomic<bool>* bypass = nullptr;
};

// Where the render loop finds one channel's inputs: its parameters, its sample
// set and source gains, its hosted instrument, its SoundFont preset and its four
// insert slots. The engine sets the links once; the addresses live as long as it.
struct ChannelRenderLinks
{
    const tavrel::engine::ChannelParameters* params = nullptr;
    const tavrel::voice::ZoneList* zones = nullptr;
    const std::array<std::vector<tavrel::voice::Zone*>, 128>* zonesByKey = nullptr;
    const std::array<float, 128>* velocityTable = nullptr;
    const std::atomic<float>* sourceGain = nullptr;
    const std::atomic<bool>* organSource = nullptr;
    // Replaced only with processing suspended, so stable for a block.
    const std::unique_ptr<juce::AudioPluginInstance>* instrument = nullptr;
    const std::atomic<int>* soundFontPreset = nullptr;
    std::array<ChannelInsertView, 4> inserts {}; // slots 2 + 4 x channel + k
    // The channel's organ (replaced only with processing suspended, so stable for
    // a block) and whether the channel plays it (a reset may drop that wish on the
    // message thread during a block: read it with acquire, before the organ).
    const std::unique_ptr<tavreldaw::organ::TavrelOrganLayer>* organ = nullptr;
    const std::atomic<bool>* organWanted = nullptr;
    // The channel's stage organ models: played instead of the organ layer while
    // its flag is set (engine/stageorgan).
    StageOrganChannel* stageOrgan = nullptr;
    // The channel's stage-keyboard layer (replaced only with processing
    // suspended) and whether the channel plays it.
    const std::shared_ptr<tavreldaw::nord::NordLayerInstance>* nordLayer = nullptr;
    const std::atomic<bool>* nordWanted = nullptr;
    // The layer's keyboard hold: released keys keep sounding until a key goes
    // down with no key held.
    const std::atomic<bool>* nordKeyboardHold = nullptr;
};

// What the engine hands its channel renderer: the links to everything a block
// reads and writes, fixed when the engine is built, and the block's own values,
// filled by the engine's block processing before every block. Every channel's
// params, the globals, the strip bank, the routing and the voices must be set;
// the other links may be null (no such source, no streamer, no workers).
struct ChannelRenderContext
{
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    // Fixed for the engine's life.
    std::array<ChannelRenderLinks, kChannels> channels {};
    const tavrel::engine::GlobalParameters* globals = nullptr;
    ChannelStripBank* strips = nullptr;          // the strip units and render states
    const ChannelRouting* routing = nullptr;     // MIDI channel filters and key ranges
    const tavrelsf2::SoundFontSlots* soundFonts = nullptr;
    VoiceAllocator* voices = nullptr;
    SampleStreamer* streamer = nullptr;
    RenderWorkerPool* workers = nullptr;
    // Set by the render loop after it cleared refused or stuck notes: the next
    // block resynchronises the MIDI state.
    std::atomic<bool>* midiResync = nullptr;
    // The stage-keyboard session's channels and clock (null: no session).
    const NordSessionValues* nordSession = nullptr;

    // The block's values (at prepare: the values of that moment).
    const juce::MidiBuffer* midi = nullptr;          // the block's working MIDI; null outside a block
    juce::AudioBuffer<float>* reverbSend = nullptr;  // stereo, cleared, block length
    int numSamples = 0;
    double sampleRate = 44100.0;
    float reverbSwitchStart = 0.0f;
    float reverbSwitchEnd = 0.0f;
    bool anySolo = false;
    const std::array<float, kChannels>* channelGains = nullptr;
    // Whether each channel's sound goes through the strip's rotary.
    std::array<bool, kChannels> stripRotary {};

    void requestMidiResync() const noexcept
    {
        if (midiResync != nullptr)
            midiResync->store(true);
    }
};

// The seam between the engine's block processing and the per-channel render loop
// of the voice-rendering subsystem: renders the 14 channels into the (cleared)
// output and adds each channel's reverb send. Everything it reads or writes comes
// through the context; a renderer keeps no reference to the engine.
// Thread contract: renderChannels runs on the audio thread, allocation-free;
// prepare/release run on the thread that prepares the engine, with processing
// suspended.
class ChannelRenderer
{
public:
    virtual ~ChannelRenderer() = default;
    virtual void prepare(const ChannelRenderContext& context, int blockSize) { juce::ignoreUnused(context, blockSize); }
    virtual void release() {}
    virtual void renderChannels(juce::AudioBuffer<float>& output, const ChannelRenderContext& context) noexcept = 0;
    // Asks channel 0..13's three-band EQ to take these gains (dB) without smoothing
    // at its next block. Any thread; never blocks.
    virtual void requestEqImmediate(int channel, float low, float mid, float high) noexcept
    {
        juce::ignoreUnused(channel, low, mid, high);
    }
    // Message thread (processing may run meanwhile): the channel scratch buffers
    // take a hosted plug-in of `channels` channels (a channel instrument or a
    // channel insert) so that the audio thread never grows them. Only grows; the
    // larger buffers are published to the audio thread. May allocate and throws
    // std::bad_alloc when memory is short.
    virtual void reserveHostedChannels(int channels) { juce::ignoreUnused(channels); }
    // Any thread; never blocks: channel 0..13's hosted instrument starts its next
    // block with the pitch wheel centred on all 16 MIDI channels (a new instrument).
    virtual void requestPitchCentre(int channel) noexcept { juce::ignoreUnused(channel); }
    // Audio thread, or with processing suspended: the channel strips' filter
    // memories (three-band EQ, low and high cut) start from silence. No allocation.
    virtual void resetStripFilters() noexcept {}
};
