#pragma once

#include "support/InMemoryPluginFormat.h"
#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include "engine/TimbresProcessor.h"
#include "support/EngineHostStub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// A plug-in format of the tests' own whose instances are plain C++ plug-ins that
// never allocate while they process, so that a test can load them through the
// engine's real asynchronous load and commit and then count the allocations of
// the engine's own audio path (a real VST3 wrapper allocates inside itself).
namespace stubhost
{
// What a stub plug-in does to its buffer.
enum class Output
{
    silence,    // writes zeros into every channel
    noise,      // loud noise into the first two channels, zeros elsewhere
    halve,      // multiplies every channel by 0.5 (an effect)
    nan,        // writes a NaN into its first channel
    mark,       // channel c becomes 0.5 x its input + 0.1 x (c + 1): every channel tells its own
};

// A plug-in with any number of stereo buses; it records the MIDI of its first
// blocks (fixed storage) and the channel count it was handed.
class StubPlugin : public tavreltest::StubPluginInstance
{
public:
    struct Event
    {
        int position = 0;
        int size = 0;
        std::array<juce::uint8, 3> bytes {};
    };
    static constexpr int kRecordedBlocks = 2;
    static constexpr int kMaxEvents = 512;

    // Only the first `enabledBuses` buses of each side are on (all when
    // negative); enableAllBuses() widens the plug-in later, as its window does.
    // Each bus is of `busSet` (stereo unless a test asks for mono).
    StubPlugin(int inputBuses, int outputBuses, bool instrument, int enabledBuses = -1,
               juce::AudioChannelSet busSet = juce::AudioChannelSet::stereo())
        : tavreltest::StubPluginInstance(makeBuses(inputBuses, outputBuses, enabledBuses, busSet)),
          instrument(instrument)
    {
    }

    std::atomic<Output> output { Output::silence };
    std::atomic<int> blocks { 0 };
    std::atomic<int> lastChannels { 0 };
    // The buffer it was handed: its channel-pointer array and its first channel.
    std::atomic<const void*> lastArray { nullptr };
    std::atomic<const float*> lastChannel0 { nullptr };
    // The loudest sample it was handed on its channels after the first two.
    std::atomic<float> lastExtraInputPeak { 0.0f };
    std::array<std::array<Event, kMaxEvents>, kRecordedBlocks> recorded {};
    std::array<int, kRecordedBlocks> recordedCount {};

    const juce::String getName() const override { return instrument ? "Stub Synth" : "Stub Fx"; }
    bool acceptsMidi() const override { return instrument; }
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = getName();
        d.isInstrument = instrument;
    }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        const int block = blocks.load();
        if (block < kRecordedBlocks)
        {
            int& count = recordedCount[(size_t) block];
            for (const auto m : midi)
                if (count < kMaxEvents)
                {
                    auto& e = recorded[(size_t) block][(size_t) count++];
                    e.position = m.samplePosition;
                    e.size = m.numBytes;
                    for (int i = 0; i < juce::jmin(3, m.numBytes); ++i)
                        e.bytes[(size_t) i] = m.data[i];
                }
        }
        lastChannels.store(b.getNumChannels());
        float extraPeak = 0.0f;
        for (int ch = 2; ch < b.getNumChannels(); ++ch)
            extraPeak = juce::jmax(extraPeak, b.getMagnitude(ch, 0, b.getNumSamples()));
        lastExtraInputPeak.store(extraPeak);
        lastArray.store(b.getArrayOfReadPointers());
        lastChannel0.store(b.getReadPointer(0));
        switch (output.load())
        {
            case Output::silence: b.clear(); break;
            case Output::noise:
                b.clear();
                for (int ch = 0; ch < juce::jmin(2, b.getNumChannels()); ++ch)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample(ch, i, 0.8f * (2.0f * random.nextFloat() - 1.0f));
                break;
            case Output::halve: b.applyGain(0.5f); break;
            case Output::nan: b.setSample(0, 0, std::numeric_limits<float>::quiet_NaN()); break;
            case Output::mark:
                for (int ch = 0; ch < b.getNumChannels(); ++ch)
                {
                    b.applyGain(ch, 0, b.getNumSamples(), 0.5f);
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.addSample(ch, i, 0.1f * (float) (ch + 1));
                }
                break;
        }
        blocks.fetch_add(1);
    }

private:
    static BusesProperties makeBuses(int ins, int outs, int enabled, const juce::AudioChannelSet& set)
    {
        BusesProperties p;
        for (int i = 0; i < ins; ++i)
            p = p.withInput("In " + juce::String(i + 1), set, enabled < 0 || i < enabled);
        for (int i = 0; i < outs; ++i)
            p = p.withOutput("Out " + juce::String(i + 1), set, enabled < 0 || i < enabled);
        return p;
    }
    const bool instrument;
    juce::Random random { 11 };
};

// The format: a description's identifier names what to build ("synth<buses>",
// "fx<buses>"; with "narrow" after it, only the first bus of each side starts
// enabled; "fxmono": one mono bus in and out; "fxnoout": a stereo input and
// no output); the test keeps a pointer to every instance it hands out.
class StubFormat : public tavreltest::InMemoryPluginFormat
{
public:
    StubFormat() : tavreltest::InMemoryPluginFormat("TavrelStub") {}

    StubPlugin* last = nullptr;

    static juce::PluginDescription describe(const juce::String& id, bool instrument)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "TavrelStub";
        d.fileOrIdentifier = id;
        d.name = id;
        d.isInstrument = instrument;
        d.category = instrument ? "Instrument" : "Fx";
        d.uniqueId = d.deprecatedUid = id.hashCode();
        return d;
    }

protected:
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        const auto id = d.fileOrIdentifier;
        const bool instrument = id.startsWith("synth");
        const int buses = juce::jmax(1, id.retainCharacters("0123456789").getIntValue());
        const int enabled = id.endsWith("narrow") ? 1 : -1;
        std::unique_ptr<StubPlugin> plugin;
        if (id == "fxmono")
            plugin = std::make_unique<StubPlugin>(1, 1, false, -1, juce::AudioChannelSet::mono());
        else if (id == "fxnoout")
            plugin = std::make_unique<StubPlugin>(1, 0, false);
        else
            plugin = std::make_unique<StubPlugin>(instrument ? 0 : buses, buses, instrument, enabled);
        last = plugin.get();
        callback(std::move(plugin), {});
    }
};

// The hosting context the main component links into the engine.
struct Hosting
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    StubFormat* format = nullptr;

    Hosting()
    {
        format = new StubFormat();
        formats.addFormat(format);
    }
    void link(TimbresProcessor& e) { tavreltest::setPluginHostingContext(e, &known, &formats, &quarantine); }
};

// Loads through the engine and waits for the completion; "" on success.
inline juce::String load(TimbresProcessor& e, bool instrument, int index, const juce::PluginDescription& d)
{
    auto done = std::make_shared<int>(0);
    auto error = std::make_shared<juce::String>();
    auto completion = [done, error](bool ok, const juce::String& text) {
        *error = ok ? juce::String() : text;
        ++*done;
    };
    const bool started = instrument ? e.getHostedPluginSlots().loadInstrumentPluginAsync(index, d, true, {}, completion)
                                    : e.getHostedPluginSlots().loadInsertPluginAsync(index, d, {}, completion, false);
    if (!started)
        return "<recusado>";
    if (!tavreltest::pumpUntil([done] { return *done > 0; }, 10000))
        return "<sem resposta>";
    return *error;
}
} // namespace stubhost
