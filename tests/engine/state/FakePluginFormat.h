#pragma once

#include "engine/TimbresProcessor.h"
#include "support/InMemoryPluginFormat.h"
#include "support/StubProcessor.h"
#include "support/EngineHostStub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace statetest
{
// An insert plug-in made in the test: stereo in and out, one "Gain" parameter
// that scales the signal. Counts its live instances so tests can see when the
// engine frees one.
class FakeInsert : public tavreltest::StubPluginInstance
{
public:
    struct Gain : juce::AudioPluginInstance::HostedParameter
    {
        std::atomic<float> value { 0.5f };
        float get() const { return value.load(); }
        juce::String getParameterID() const override { return "gain"; }
        float getValue() const override { return value.load(); }
        void setValue(float v) override { value.store(v); }
        float getDefaultValue() const override { return 0.5f; }
        juce::String getName(int) const override { return "Gain"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText(const juce::String& t) const override { return t.getFloatValue(); }
    };

    static std::atomic<int>& live()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    explicit FakeInsert(const juce::PluginDescription& d)
        : tavreltest::StubPluginInstance(BusesProperties()
                                             .withInput("In", juce::AudioChannelSet::stereo(), true)
                                             .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          description(d)
    {
        auto p = std::make_unique<Gain>();
        gain = p.get();
        addHostedParameter(std::move(p));
        ++live();
    }
    ~FakeInsert() override { --live(); }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void prepareToPlay(double, int) override { prepared.store(true); }
    void releaseResources() override { prepared.store(false); }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        b.applyGain(gain->get());
        blocks.fetch_add(1);
    }

    juce::PluginDescription description;
    Gain* gain = nullptr;
    std::atomic<bool> prepared { false };
    std::atomic<int> blocks { 0 };
};

// A plug-in format that makes FakeInsert instances for identifiers "fake:<name>",
// delivered on the message thread like a real format's asynchronous creation; a
// name starting with "broken" fails to create.
class FakePluginFormat : public tavreltest::InMemoryPluginFormat
{
public:
    FakePluginFormat() : tavreltest::InMemoryPluginFormat("TavrelFake") {}

    static juce::PluginDescription describe(const juce::String& name)
    {
        return stereoEffect("TavrelFake", name, "fake:" + name);
    }

    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& id) override
    {
        if (fileMightContainThisPluginType(id))
            results.add(new juce::PluginDescription(describe(id.fromFirstOccurrenceOf("fake:", false, false))));
    }
    bool fileMightContainThisPluginType(const juce::String& id) override { return id.startsWith("fake:"); }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id.fromFirstOccurrenceOf("fake:", false, false); }

private:
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        if (d.name.startsWith("broken"))
            callback(nullptr, "falha simulada");
        else
            callback(std::make_unique<FakeInsert>(d), {});
    }
};

// A format manager with the fake format, a known-plug-in list and a quarantine list.
struct FakeHosting
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;

    FakeHosting() { formats.addFormat(new FakePluginFormat()); }
    void link(TimbresProcessor& e) { tavreltest::setPluginHostingContext(e, &known, &formats, &quarantine); }
};
} // namespace statetest
