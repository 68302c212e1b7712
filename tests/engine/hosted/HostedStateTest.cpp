#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace hostedtest;

juce::MemoryBlock save(TimbresProcessor& e)
{
    juce::MemoryBlock b;
    e.getStateInformation(b);
    return b;
}

std::unique_ptr<juce::XmlElement> asXml(const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary(b.getData(), (int) b.getSize());
}

void restore(TimbresProcessor& e, const juce::XmlElement& x)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary(x, b);
    e.setStateInformation(b.getData(), (int) b.getSize());
}

// Plug-in creation requests are queued messages: once a message posted after
// the restore has run, every load the restore started has been completed.
void settle()
{
    for (int round = 0; round < 2; ++round)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([done] { done->store(true); });
        ASSERT_TRUE(tavreltest::pumpUntil([done] { return done->load(); }, 10000));
    }
}

juce::XmlElement* child(juce::XmlElement& root, const char* tag, const char* key, int value)
{
    for (auto* c : root.getChildWithTagNameIterator(tag))
        if (c->getIntAttribute(key, -1) == value)
            return c;
    return nullptr;
}

// The state the VST3 host saves for a plug-in whose own state block is `block`.
juce::MemoryBlock hostStateHolding(const juce::MemoryBlock& block)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(state, out);
    return out;
}

// A state the test plug-ins refuse: their own format, from a newer version.
juce::MemoryBlock newerVersionState()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("TVST", 4);
    out.writeInt(2);
    out.writeInt(1);
    out.writeFloat(0.5f);
    out.flush();
    return hostStateHolding(block);
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* q : p.getParameters())
        if (q->getName(64) == name)
            return q;
    return nullptr;
}

class HostedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        synth = hosting.scan("TavrelTestSynth");
        plate = hosting.scan("TavrelTestPlate");
        ASSERT_NE(synth, nullptr);
        ASSERT_NE(plate, nullptr);
        for (auto* e : { &engine, &other })
        {
            hosting.link(*e);
            e->prepareToPlay(48000.0, 256);
        }
    }
    void TearDown() override
    {
        engine.releaseResources();
        other.releaseResources();
    }

    Hosting hosting;
    std::unique_ptr<juce::PluginDescription> synth, plate;
    TimbresProcessor engine, other;
};

// Save, restore, save: the plug-in entries come back unchanged, the restored
// plug-ins hold the values that were saved, and the restored state saves to the
// same bytes as the first save (and again after one more restore).
TEST_F(HostedState, RoundTripWithRealPluginsGivesTheSameBytes)
{
    ASSERT_EQ(loadInstrument(engine, 1, *synth), "");
    ASSERT_EQ(loadInsert(engine, 2 + 4 * 1, *plate), "");
    auto* level = parameterNamed(*engine.getChannelProcessor(1), "Level");
    auto* mix = parameterNamed(*engine.getHostedPluginSlots().insertSlots().get(6)->instance.load(), "MIX");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(mix, nullptr);
    level->setValueNotifyingHost(0.3f);
    mix->setValueNotifyingHost(0.8f);
    render(engine, {}, 0.02, 48000.0, 256); // the plug-ins take the values with their next block

    const auto first = save(engine);
    auto xml = asXml(first);
    ASSERT_NE(xml, nullptr);
    auto* layer = child(*xml, "LAYER", "index", 1);
    auto* insert = child(*xml, "INSERT", "slot", 6);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(layer->getStringAttribute("vstId"), synth->createIdentifierString());
    EXPECT_TRUE(layer->getStringAttribute("vstState").isNotEmpty());
    EXPECT_EQ(insert->getStringAttribute("id"), plate->createIdentifierString());

    other.setStateInformation(first.getData(), (int) first.getSize());
    settle();
    ASSERT_NE(other.getChannelProcessor(1), nullptr);
    auto* restoredInsert = other.getHostedPluginSlots().insertSlots().get(6)->instance.load();
    ASSERT_NE(restoredInsert, nullptr);
    EXPECT_NEAR(parameterNamed(*other.getChannelProcessor(1), "Level")->getValue(), 0.3f, 1e-6f);
    EXPECT_NEAR(parameterNamed(*restoredInsert, "MIX")->getValue(), 0.8f, 1e-6f);

    // The plug-in entries come back as they were saved.
    const auto second = save(other);
    auto xml2 = asXml(second);
    ASSERT_NE(xml2, nullptr);
    auto* layer2 = child(*xml2, "LAYER", "index", 1);
    auto* insert2 = child(*xml2, "INSERT", "slot", 6);
    ASSERT_NE(layer2, nullptr);
    ASSERT_NE(insert2, nullptr);
    EXPECT_EQ(layer2->getStringAttribute("vstId"), layer->getStringAttribute("vstId"));
    EXPECT_EQ(layer2->getStringAttribute("vstState"), layer->getStringAttribute("vstState"));
    EXPECT_TRUE(insert2->isEquivalentTo(insert, false));
    EXPECT_TRUE(first == second) << asXml(first)->toString() << "\n" << xml2->toString();

    // Restored and saved once more: the very same bytes.
    TimbresProcessor third;
    hosting.link(third);
    third.prepareToPlay(48000.0, 256);
    third.setStateInformation(second.getData(), (int) second.getSize());
    settle();
    const auto again = save(third);
    EXPECT_TRUE(second == again) << asXml(second)->toString() << "\n" << asXml(again)->toString();
    third.releaseResources();
}

// The plug-in really refuses the block: the refusal crosses the VST3 host.
TEST_F(HostedState, TestPluginRefusesANewerStateThroughTheHost)
{
    ASSERT_EQ(loadInstrument(engine, 0, *synth), "");
    const auto rejected = newerVersionState();
    EXPECT_ANY_THROW(engine.getChannelProcessor(0)->setStateInformation(rejected.getData(), (int) rejected.getSize()));
    // Its own state is taken.
    juce::MemoryBlock own;
    engine.getChannelProcessor(0)->getStateInformation(own);
    EXPECT_NO_THROW(engine.getChannelProcessor(0)->setStateInformation(own.getData(), (int) own.getSize()));
}

// A channel instrument and an insert whose plug-ins reject their saved states:
// both stay empty, and the next save writes their entries back unchanged.
TEST_F(HostedState, RejectedStatesAreKeptAndWrittenBackUnchanged)
{
    const auto rejected = newerVersionState().toBase64Encoding();
    juce::XmlElement root("TIMBRES2");
    root.setAttribute("transposeSchema", 1);
    auto* insert = root.createNewChildElement("INSERT");
    insert->setAttribute("slot", 9);
    insert->setAttribute("id", plate->createIdentifierString());
    insert->setAttribute("state", rejected);
    insert->setAttribute("route", "insert");
    insert->setAttribute("bypass", 1);
    for (int c = 0; c < 14; ++c)
    {
        auto* layer = root.createNewChildElement("LAYER");
        layer->setAttribute("index", c);
        if (c == 2)
        {
            layer->setAttribute("vstId", synth->createIdentifierString());
            layer->setAttribute("vstState", rejected);
        }
    }

    // What the channel held before goes (a failed restore empties the channel).
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    restore(engine, root);
    settle();
    EXPECT_EQ(engine.getChannelProcessor(2), nullptr);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(9)->instance.load(), nullptr);
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(9)->loadInFlight.load());
    EXPECT_FALSE(engine.getSoundMask() & (1u << 2));

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        auto saved = asXml(save(engine));
        ASSERT_NE(saved, nullptr);
        auto* layer = child(*saved, "LAYER", "index", 2);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getStringAttribute("vstId"), synth->createIdentifierString());
        EXPECT_EQ(layer->getStringAttribute("vstState"), rejected);
        auto* slot = child(*saved, "INSERT", "slot", 9);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->getStringAttribute("id"), plate->createIdentifierString());
        EXPECT_EQ(slot->getStringAttribute("state"), rejected);
        EXPECT_EQ(slot->getStringAttribute("route"), "insert");
        EXPECT_EQ(slot->getStringAttribute("bypass"), "1");
        // Saved again from the saved form: still the same.
        restore(engine, *saved);
        settle();
    }
}
} // namespace
