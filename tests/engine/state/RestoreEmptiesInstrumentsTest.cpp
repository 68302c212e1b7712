// A restore that gives a channel no source (no LAYER, or a LAYER that names nothing)
// empties it of everything, its hosted instrument plug-in included: the instrument a
// channel held before the restore never keeps playing under the restored setup.
#include "tests/engine/state/StateTestSupport.h"
#include "support/InMemoryPluginFormat.h"
#include "support/StubProcessor.h"
#include "support/EngineHostStub.h"

#include <gtest/gtest.h>

namespace
{
class Synth : public tavreltest::StubPluginInstance
{
public:
    Synth() : tavreltest::StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)) {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "synth"; }
    const juce::String getName() const override { return "synth"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    bool acceptsMidi() const override { return true; }
};

class SynthFormat : public tavreltest::InMemoryPluginFormat
{
public:
    SynthFormat() : tavreltest::InMemoryPluginFormat("TavrelTest") {}

protected:
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback(std::make_unique<Synth>(), {});
    }
};

juce::PluginDescription synthDescription()
{
    juce::PluginDescription d;
    d.name = "synth";
    d.fileOrIdentifier = "synth";
    d.pluginFormatName = "TavrelTest";
    d.isInstrument = true;
    d.uniqueId = 77;
    d.numOutputChannels = 2;
    return d;
}

TEST(RestoreEmptiesInstruments, ChannelsWithoutASourceLoseTheirInstrument)
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    formats.addFormat(new SynthFormat());
    known.addType(synthDescription());
    TimbresProcessor engine;
    tavreltest::setPluginHostingContext(engine, &known, &formats, &quarantine);
    engine.prepareToPlay(48000.0, 256);
    for (int channel : { 2, 6, 9 })
    {
        int calls = 0;
        ASSERT_TRUE(engine.getHostedPluginSlots().loadInstrumentPluginAsync(channel, synthDescription(), true, {}, [&](bool, const juce::String&) { ++calls; }));
        ASSERT_TRUE(statetest::pumpUntil([&calls] { return calls > 0; }));
        ASSERT_NE(engine.getChannelProcessor(channel), nullptr);
    }

    // Channel 2 has no LAYER, channel 6 a LAYER naming no sound, channel 9 names the
    // synth again (it is loaded anew); the legacy root below restores only channel 0.
    juce::XmlElement root("TIMBRES2");
    root.setAttribute("transposeSchema", 1);
    for (int c = 0; c < 14; ++c)
        if (c != 2)
        {
            auto* layer = root.createNewChildElement("LAYER");
            layer->setAttribute("index", c);
            if (c == 9)
                layer->setAttribute("vstId", synthDescription().createIdentifierString());
        }
    statetest::restoreXml(engine, root);
    EXPECT_TRUE(statetest::pumpUntil([&] { return engine.getChannelProcessor(9) != nullptr; }));
    EXPECT_EQ(engine.getChannelProcessor(2), nullptr);
    EXPECT_EQ(engine.getChannelProcessor(6), nullptr);
    EXPECT_EQ(engine.getSoundMask() & ((1u << 2) | (1u << 6)), 0u);
    ASSERT_NE(engine.getChannelProcessor(9), nullptr);

    // Saved now, the emptied channels name nothing.
    const auto saved = statetest::saveXml(engine);
    ASSERT_NE(saved, nullptr);
    for (auto* l : saved->getChildWithTagNameIterator("LAYER"))
    {
        if (l->getIntAttribute("index") == 2 || l->getIntAttribute("index") == 6)
        {
            EXPECT_TRUE(l->getStringAttribute("vstId").isEmpty());
        }
    }

    statetest::restoreXml(engine, juce::XmlElement("TIMBRES"));
    statetest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(engine.getChannelProcessor(9), nullptr);
    EXPECT_EQ(engine.getSoundMask(), 0u);
    engine.releaseResources();
}
} // namespace
