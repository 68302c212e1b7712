#pragma once

#include "engine/sf2/SoundFontInstance.h"

#include "engine/ChannelCount.h"
#include "engine/ChannelRenderer.h"
#include "engine/EngineParameters.h"
#include "engine/voice/ChannelStrip.h"
#include "engine/voice/HeldKeyRequests.h"
#include "engine/voice/HostedInstrumentMidi.h"
#include "engine/voice/HostedPluginProcessor.h"
#include "engine/voice/NordLayerRender.h"
#include "engine/voice/OrganChannelSource.h"
#include "engine/voice/TranspositionMemory.h"
#include "engine/voice/VoiceRenderDispatch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The engine's channel render loop: routes the block's MIDI to the sample voices
// of every channel (MIDI channel filter, key range, transposition, pedal), renders
// the voices in stretches between the events that change them, then mixes each
// channel into the output and the reverb send with its gain. It reads and writes
// the engine's data only through the render context it is given.
// Thread contract: renderChannels on the audio thread, allocation-free after
// prepare; prepare/release on the preparing thread with processing suspended.
class SampleChannelRenderer : public ChannelRenderer
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    void prepare(const ChannelRenderContext& context, int blockSize) override;
    void release() override {}
    void renderChannels(juce::AudioBuffer<float>& output, const ChannelRenderContext& context) noexcept override;

    // The dispatch of the engine's voices (created at the first prepare).
    VoiceRenderDispatch* getDispatch() noexcept { return dispatch.get(); }
    // The hosted plug-in output invalid flag of a channel, read and cleared.
    bool takePluginOutputInvalid(int channel) noexcept { return hosted.takeOutputInvalid(channel); }
    // The same for insert slot 0..57 (set together with its channel's flag).
    bool takeInsertOutputInvalid(int slot) noexcept { return hosted.takeSlotOutputInvalid(slot); }
    // Asks the channel's hosted instrument for pitch wheel centre on all 16 MIDI
    // channels at the start of its next block (an instrument was installed). Any thread.
    void requestPitchCentre(int channel) noexcept override
    {
        if (channel >= 0 && channel < kChannels)
            pitchCentreRequest[(size_t) channel].store(true);
    }
    // Whether that request is still waiting for the channel's next block. Any thread.
    bool isPitchCentreRequested(int channel) const noexcept
    {
        return channel >= 0 && channel < kChannels && pitchCentreRequest[(size_t) channel].load();
    }
    // Message thread: the hosted scratch takes a plug-in this wide (published to
    // the audio thread; processing may run meanwhile).
    void reserveHostedChannels(int channels) override { hosted.reserve(channels); }
    // The widest hosted plug-in (instrument or channel insert) the scratch takes
    // without growing, and its length. Any thread (a snapshot).
    int hostedScratchChannels() const noexcept { return hosted.scratchChannels(); }
    int hostedScratchSamples() const noexcept { return hosted.scratchSamples(); }
    const HostedPluginProcessor& hostedProcessor() const noexcept { return hosted; }
    // Audio thread or processing suspended: every strip's EQ and cut memories cleared.
    void resetStripFilters() noexcept override
    {
        for (auto& s : strips)
            s.resetFilters();
    }
    const TranspositionMemory& transpositionMemory() const noexcept { return transpositions; }
    void requestEqImmediate(int channel, float low, float mid, float high) noexcept override
    {
        if (channel >= 0 && channel < kChannels)
            strips[(size_t) channel].requestEqImmediate(low, mid, high);
    }
    const ChannelStrip& strip(int channel) const noexcept { return strips[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }
    const juce::AudioBuffer<float>& channelBuffer(int channel) const noexcept { return buffers[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }

    std::atomic<std::uint32_t> blocksRendered { 0 };
    std::atomic<std::uint32_t> notesStarted { 0 };

private:
    void refreshInputs(const ChannelRenderContext& ctx) noexcept;
    // What the channels' parameters read as when they were last read, with the
    // engine's change count seen before those reads (GlobalParameters::
    // valueChanges): while the count stays, a block takes its settings from
    // here. Reading them in every block cost about 6 % of a render that plays
    // one piano.
    struct ParameterReading
    {
        const tavrel::engine::GlobalParameters* from = nullptr; // null: nothing read yet
        std::uint32_t count = 0;
        bool globalSustain = false;
        struct Channel
        {
            bool on = false;
            int transpose = 0;
            float attack = 0.0f, release = 0.0f;
            VoiceFilterSettings filter;
            ChannelStripInputs strip; // the parameters' fields
        };
        std::array<Channel, kChannels> channels {};
    } reading;
    // Reads the parameters again when any changed since `reading` was made.
    void readParameters(const ChannelRenderContext& ctx) noexcept;
public:
    // A channel's sanitised tone-stage settings from its filter parameters.
    static VoiceFilterSettings buildFilterRecord(const tavrel::engine::ChannelParameters& p) noexcept;
private:
    // `voiceChannels`: the channels refreshInputs left on and with zones (bit
    // c for channel c), the only ones a note on can start sample voices on.
    // The block's first note on finds them (kUnknownChannels until then): most
    // blocks have none.
    static constexpr std::uint32_t kUnknownChannels = ~0u;
    void handleEvent(const ChannelRenderContext& ctx, const juce::uint8* data, int size, std::uint32_t& voiceChannels) noexcept;
    // After the strips: the session's group (the output so far) scaled by
    // kSessionScale, then the side bus added unscaled.
    void mixSessionOutput(juce::AudioBuffer<float>& output, int n, bool sideBusUsed) noexcept;
    static constexpr float kSessionScale = 0.6f;
    static ChannelStripInputs stripInputs(const ChannelRenderContext& ctx, int channel, float targetGain, bool produced) noexcept;
    // How the channel's sound stages its effects chain this block (after the
    // sources rendered: a layer's level is the one it played with).
    ChannelChainStage chainStage(const ChannelRenderContext& ctx, int channel,
                                 const ChannelStripInputs& in) const noexcept;
    static juce::AudioPluginInstance* instrumentOf(const ChannelRenderLinks& links) noexcept
    {
        return links.instrument != nullptr ? links.instrument->get() : nullptr;
    }
    static tavrelsf2::SoundFontInstance* soundFontOf(const ChannelRenderContext& ctx, int channel) noexcept;

    std::unique_ptr<VoiceRenderDispatch> dispatch;
    VoiceAllocator* allocator = nullptr;
    std::array<juce::AudioBuffer<float>, kChannels> buffers;
    std::array<bool, kChannels> produced {};
    std::array<bool, kChannels> organRendered {}; // the channel's organ ran this block: its aux goes to the send
    std::array<ChannelStrip, kChannels> strips;
    // While the stage-keyboard session plays, the channels outside it mix here
    // and join the output after the session's group scale.
    juce::AudioBuffer<float> sideBus;
    HostedPluginProcessor hosted;
    juce::MidiBuffer instrumentMidi, insertMidi;

    // The four insert slots of one channel, as the strip sees them.
    class Inserts : public ChannelStripInserts
    {
    public:
        SampleChannelRenderer* owner = nullptr;
        const ChannelRenderLinks* links = nullptr;
        int channel = 0;
        bool anyActive() const noexcept override;
        void process(juce::AudioBuffer<float>& buffer, int n) noexcept override;
    };
    std::array<Inserts, kChannels> inserts;
    void renderInstrumentSource(int channel, juce::AudioPluginInstance& plugin, const ChannelRenderContext& ctx, int n) noexcept;
    // A channel without a source forgets its hosted-instrument MIDI state.
    void clearInstrumentMidiState(const ChannelRenderContext& ctx, int channel) noexcept;
    // Hosted-instrument MIDI: transposition memory, the translation, the requests.
    TranspositionMemory transpositions;
    HostedInstrumentMidi hostedMidi { transpositions };
    std::array<std::atomic<bool>, kChannels> pitchCentreRequest {};
    std::array<const juce::AudioPluginInstance*, kChannels> lastInstrument {};
    bool blockPedal = false;      // the engine's sustain pedal at the start of the block
    bool previewTaken = false;    // the held-key preview of this block, computed once
    HostedInstrumentMidi::Preview heldPreview;
    // Keys down when a channel's new sound became playable start on it in the
    // block that takes the channel's request: sample voices directly, the other
    // sources through the channel's MIDI with those keys' note ons in front
    // (the layer render reads the same requests).
    void startHeldKeyVoices(const ChannelRenderContext& ctx) noexcept;
    const juce::MidiBuffer& channelMidi(const ChannelRenderContext& ctx, int channel) noexcept;
    HeldKeyRequests heldKeys;
    juce::MidiBuffer heldKeyMidi;
    // Drives the channel's SoundFont bank through the block's events (audio thread).
    // Past kDenseEvents events in a block its stretches last kDenseStretch
    // samples at least.
    static constexpr int kDenseEvents = 64;
    static constexpr int kDenseStretch = 16;
    void renderSoundFontSource(int channel, tavrelsf2::SoundFontInstance& bank, const ChannelRenderContext& ctx, int n) noexcept;
    // Drives the channel's organ through the block (audio thread).
    void renderOrganSource(int channel, tavreldaw::organ::TavrelOrganLayer& organ, const ChannelRenderContext& ctx, int n) noexcept;
    static tavreldaw::organ::TavrelOrganLayer* organOf(const ChannelRenderLinks& links) noexcept;
    OrganChannelSource organSource { transpositions };
    // The sustain state each channel's bank was last given (1 on, 0 off, -1 unknown).
    std::array<int, kChannels> soundFontLastSustain {};
    int preparedBlock = 0;
public:
    // The stage-keyboard layer channels and their workers.
    NordLayerRender& nordLayerRender() noexcept { return nordLayers; }
private:
    NordLayerRender nordLayers { transpositions, heldKeys };
    bool hasOtherWork(const ChannelRenderContext& ctx) const noexcept;
};
