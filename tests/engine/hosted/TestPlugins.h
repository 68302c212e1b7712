#pragma once

#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "support/EngineHostStub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

// Helpers for the tests that host the VST3 test plug-ins built from
// tests/fixtures/vst3 (found in the build tree through TAVREL_TEST_VST3_DIR).
namespace hostedtest
{
inline juce::File bundle(const juce::String& name)
{
    return juce::File(TAVREL_TEST_VST3_DIR).getChildFile(name + ".vst3");
}

// A VST3 format manager, a known-plug-in list and a quarantine list, as the
// main component links them into the engine.
struct Hosting
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;

    Hosting() { formats.addFormat(new juce::VST3PluginFormat()); }

    // Scans a bundle into the known list; the description, or none.
    std::unique_ptr<juce::PluginDescription> scan(const juce::File& file)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        known.scanAndAddFile(file.getFullPathName(), true, found, *formats.getFormat(0));
        if (found.isEmpty())
            return nullptr;
        return std::make_unique<juce::PluginDescription>(*found[0]);
    }
    std::unique_ptr<juce::PluginDescription> scan(const juce::String& bundleName) { return scan(bundle(bundleName)); }

    void link(TimbresProcessor& e) { tavreltest::setPluginHostingContext(e, &known, &formats, &quarantine); }
};

struct Outcome
{
    int calls = 0;
    bool ok = false;
    juce::String error;
};

// Starts a load and waits for its completion on the message thread; the
// completion's error ("" on success), or "<recusado>" when the load did not start.
inline juce::String loadInstrument(TimbresProcessor& e, int channel, const juce::PluginDescription& d, bool userLoad = true,
                                   const juce::MemoryBlock& state = {})
{
    auto outcome = std::make_shared<Outcome>();
    if (!e.getHostedPluginSlots().loadInstrumentPluginAsync(channel, d, userLoad, state, [outcome](bool ok, const juce::String& text) {
            ++outcome->calls;
            outcome->ok = ok;
            outcome->error = text;
        }))
        return "<recusado>";
    if (!tavreltest::pumpUntil([outcome] { return outcome->calls > 0; }, 10000))
        return "<sem resposta>";
    return outcome->ok ? juce::String() : outcome->error;
}

inline juce::String loadInsert(TimbresProcessor& e, int slot, const juce::PluginDescription& d, const juce::MemoryBlock& state = {})
{
    auto outcome = std::make_shared<Outcome>();
    if (!e.getHostedPluginSlots().loadInsertPluginAsync(slot, d, state, [outcome](bool ok, const juce::String& text) {
            ++outcome->calls;
            outcome->ok = ok;
            outcome->error = text;
        }, false))
        return "<recusado>";
    if (!tavreltest::pumpUntil([outcome] { return outcome->calls > 0; }, 10000))
        return "<sem resposta>";
    return outcome->ok ? juce::String() : outcome->error;
}

// Runs the engine for `seconds`, with `midi` in the first block, and returns
// what it played (two channels).
inline juce::AudioBuffer<float> render(TimbresProcessor& e, const juce::MidiBuffer& midi, double seconds, double rate, int block)
{
    const int total = (int) std::lround(seconds * rate);
    juce::AudioBuffer<float> out(2, total);
    out.clear();
    juce::AudioBuffer<float> b(2, block);
    for (int done = 0; done < total; done += block)
    {
        const int n = juce::jmin(block, total - done);
        juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, n);
        view.clear();
        juce::MidiBuffer m;
        if (done == 0)
            m = midi;
        e.processBlock(view, m);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, done, view, ch, 0, n);
    }
    return out;
}

inline juce::MidiBuffer noteOn(int note, int velocity = 100)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity), 0);
    return m;
}

inline double rms(const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    return tavreltest::rms(b.getReadPointer(ch), (size_t) from, (size_t) juce::jmax(from, to));
}

// Amplitude of the component at `hz` (Goertzel over whole samples, Hann window
// left out: the tones measured last many periods).
inline double toneAmplitude(const juce::AudioBuffer<float>& b, int ch, int from, int to, double hz, double rate)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        re += b.getSample(ch, i) * std::cos(w * i);
        im -= b.getSample(ch, i) * std::sin(w * i);
    }
    return 2.0 * std::sqrt(re * re + im * im) / (to - from);
}

inline double zeroCrossingHz(const juce::AudioBuffer<float>& b, int ch, int from, int to, double rate)
{
    return tavreltest::zeroCrossingHz(b.getReadPointer(ch), (size_t) from, (size_t) juce::jmax(from, to), rate);
}

// The engine's own reverb off, so only the channel's dry sound is measured.
inline void dryEngine(TimbresProcessor& e) { tavrel::engine::setParameterValue(e.globalParameters().rvbon, 0.0f); }
} // namespace hostedtest
