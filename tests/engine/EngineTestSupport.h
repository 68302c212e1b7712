#pragma once

#include "support/MessagePump.h"
#include "engine/ChannelRenderer.h"
#include "engine/TimbresProcessor.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace juce
{
// The framework's own queue pump on Linux (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace enginetest
{
// Runs queued messages until `done` or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) { return tavreltest::pumpUntil(done, timeoutMs); }

// Gives a channel a one-zone sample set: a looped sine of `hz` recorded at
// `fileRate`, root key 69, all keys and velocities, unity velocity gain. The
// engine must not be processing (call before prepare or while suspended).
// A looped sine zone of `hz` recorded at `fileRate` with `rootKey` as its pitch.
inline std::unique_ptr<TimbresProcessor::Zone> makeSineZone(double hz = 441.0, double fileRate = 44100.0, int rootKey = 69,
                                                            int channels = 1)
{
    auto zone = std::make_unique<TimbresProcessor::Zone>();
    const int frames = (int) fileRate * 2;
    zone->buffer.setSize(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            zone->buffer.setSample(ch, i, (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / fileRate));
    zone->sampleRate = fileRate;
    zone->rootKey = rootKey;
    zone->length = frames;
    // A loop of whole periods, so a held note sounds as long as a test needs.
    const double period = fileRate / hz;
    zone->loopStart = (int) std::lround(period * 10.0);
    zone->loopEnd = zone->loopStart + (int) std::lround(period * std::floor((frames * 0.9 - zone->loopStart) / period));
    zone->loopEnabled = true;
    return zone;
}

inline TimbresProcessor::Zone& installSineZone(TimbresProcessor& engine, int channel, double hz = 441.0,
                                               double fileRate = 44100.0, int rootKey = 69, int channels = 1)
{
    auto zone = makeSineZone(hz, fileRate, rootKey, channels);
    auto& ref = *zone;
    auto* ch = engine.getChannel(channel);
    ch->zones.push_back(std::move(zone));
    ch->velocityTable.fill(1.0f);
    ch->rebuildChannelNoteZones();
    engine.channelSources().setHoldsSound(channel, true);
    return ref;
}

inline void pumpFor(int ms) { tavreltest::pumpFor(ms); }

struct RecordedEvent
{
    int position;
    std::vector<juce::uint8> bytes;
    bool operator==(const RecordedEvent& o) const { return position == o.position && bytes == o.bytes; }
};

// A channel renderer that records the working MIDI it is given and writes what the
// test asks for (a constant, a NaN, a reverb send) into the output.
class RecordingRenderer : public ChannelRenderer
{
public:
    std::vector<std::vector<RecordedEvent>> blocks;
    std::function<void(juce::AudioBuffer<float>&, const ChannelRenderContext&)> writer;
    int renders = 0;

    void renderChannels(juce::AudioBuffer<float>& out, const ChannelRenderContext& ctx) noexcept override
    {
        ++renders;
        std::vector<RecordedEvent> events;
        for (const auto m : *ctx.midi)
            events.push_back({ m.samplePosition, std::vector<juce::uint8>(m.data, m.data + m.numBytes) });
        blocks.push_back(std::move(events));
        if (writer)
            writer(out, ctx);
    }

    const std::vector<RecordedEvent>& last() const { return blocks.back(); }

    // Velocities of the note-ons (status 0x9n, velocity > 0) of the last block.
    std::vector<int> noteOnVelocities() const
    {
        std::vector<int> v;
        for (const auto& e : last())
            if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
                v.push_back(e.bytes[2]);
        return v;
    }

    // Values of CC `cc` in the last block.
    std::vector<int> controllerValues(int cc) const
    {
        std::vector<int> v;
        for (const auto& e : last())
            if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == cc)
                v.push_back(e.bytes[2]);
        return v;
    }
};

// An engine prepared offline with a recording renderer.
struct OfflineEngine
{
    std::shared_ptr<MidiInputTally> tally = std::make_shared<MidiInputTally>(); // the host's MIDI input tally
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>(tally);
    RecordingRenderer* renderer = nullptr;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockSize;

    explicit OfflineEngine(double rate = 48000.0, int block = 64) : blockSize(block)
    {
        auto r = std::make_unique<RecordingRenderer>();
        renderer = r.get();
        engine->setChannelRenderer(std::move(r));
        engine->prepareToPlay(rate, block);
        buffer.setSize(2, block);
    }

    ~OfflineEngine()
    {
        engine->releaseResources();
    }

    void run(const juce::MidiBuffer& in = {})
    {
        midi = in;
        buffer.setSize(2, blockSize, false, false, true);
        engine->processBlock(buffer, midi);
    }

    void set(juce::RangedAudioParameter* p, float plain) { tavrel::engine::setParameterValue(p, plain); }
};

inline juce::MidiBuffer oneMessage(const juce::MidiMessage& m, int pos = 0)
{
    juce::MidiBuffer b;
    b.addEvent(m, pos);
    return b;
}
} // namespace enginetest
