// A stage-keyboard program placed on a channel that holds a hosted
// instrument takes the channel: the plug-in leaves it, the save names the
// program and not the plug-in, and a restore plays the program again.
#include "tests/engine/hosted/TestPlugins.h"

#include "engine/session/NordPanelOperations.h"
#include "engine/session/NordProgramPlacement.h"
#include "engine/session/NordSectionPresetMerge.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
using namespace hostedtest;

// Organ A alone, on panel A, over the whole keyboard, its 16' drawbar out.
tavreldaw::nord::Stage4Program organProgram()
{
    nordtest::ProgramFile f;
    f.set(0, 276, 1, 1);
    f.set(1, 2, 1, 1).set(1, 6, 7, 100);
    f.set(2, 0, 4, 5);
    f.set(3, 0, 4, 8);
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Culto Organ", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// Plug-in creation requests are queued messages: once a message posted after
// the restore has run, every load the restore started has been completed.
void settleLoads()
{
    for (int round = 0; round < 2; ++round)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([done] { done->store(true); });
        ASSERT_TRUE(tavreltest::pumpUntil([done] { return done->load(); }, 10000));
    }
}

class ProgramOverPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        synth = hosting.scan("TavrelTestSynth");
        ASSERT_NE(synth, nullptr);
        for (auto* e : { &engine, &restored, &third })
        {
            hosting.link(*e);
            e->prepareToPlay(48000.0, 256);
        }
    }
    void TearDown() override
    {
        engine.releaseResources();
        restored.releaseResources();
        third.releaseResources();
    }

    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    Hosting hosting;
    std::unique_ptr<juce::PluginDescription> synth;
    TimbresProcessor engine, restored, third;
};

// What the engine saved, as XML.
std::unique_ptr<juce::XmlElement> savedXml(TimbresProcessor& e, juce::MemoryBlock& saved)
{
    e.getStateInformation(saved);
    return juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
}

// Saves the engine's state into `saved`; channel 2's layer must name no plug-in
// (a save that still named it would bring it back over the program).
void expectSavedWithoutPlugin(TimbresProcessor& e, juce::MemoryBlock& saved)
{
    const auto xml = savedXml(e, saved);
    ASSERT_NE(xml, nullptr);
    for (auto* layer : xml->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == 2)
        {
            EXPECT_FALSE(layer->hasAttribute("vstId")) << layer->toString();
        }
}

// Channel 2 holds the program's organ, no plug-in, and carries the session.
void expectOrganCarriedOnChannel2(TimbresProcessor& e)
{
    EXPECT_EQ(e.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(e.isChannelOrgan(2));
    ASSERT_TRUE(e.stageSession().isActive());
    EXPECT_EQ(e.stageSession().record().carrierChannel, 2);
}
} // namespace

TEST_F(ProgramOverPlugin, TheProgramTakesTheChannelAndComesBackAfterARestart)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    ASSERT_NE(engine.getChannelProcessor(2), nullptr);

    ASSERT_TRUE(NordProgramPlacement(engine, engine.stageSession()).loadProgram(2, organProgram(), {}, {}, true));
    settleLoads();
    ASSERT_NO_FATAL_FAILURE(expectOrganCarriedOnChannel2(engine));

    juce::MemoryBlock saved;
    engine.getStateInformation(saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    for (auto* layer : xml->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == 2)
        {
            EXPECT_FALSE(layer->hasAttribute("vstId")) << layer->toString();
        }
    ASSERT_NE(xml->getChildByName("NORD_SESSION"), nullptr) << xml->toString();

    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    settleLoads();
    ASSERT_NO_FATAL_FAILURE(expectOrganCarriedOnChannel2(restored));
    EXPECT_EQ(restored.stageSession().record().program.name, "Culto Organ");
}

// The same when the plug-in came back with the saved setup at the start: the
// program placed over it replaces it for good.
TEST_F(ProgramOverPlugin, AProgramOverARestoredPluginComesBackAfterARestart)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    juce::MemoryBlock first;
    ASSERT_NE(savedXml(engine, first), nullptr);
    restored.setStateInformation(first.getData(), (int) first.getSize());
    settleLoads();
    ASSERT_NE(restored.getChannelProcessor(2), nullptr);

    ASSERT_TRUE(NordProgramPlacement(restored, restored.stageSession()).loadProgram(2, organProgram(), {}, {}, true));
    settleLoads();
    EXPECT_EQ(restored.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(restored.isChannelOrgan(2));

    juce::MemoryBlock second;
    ASSERT_NO_FATAL_FAILURE(expectSavedWithoutPlugin(restored, second));

    third.setStateInformation(second.getData(), (int) second.getSize());
    settleLoads();
    ASSERT_NO_FATAL_FAILURE(expectOrganCarriedOnChannel2(third));
}

// The plug-in's windows are closed while it is still on the channel: the
// program placed over it must tell the editor callbacks before it goes, or an
// open editor is left holding an instance that no longer exists.
TEST_F(ProgramOverPlugin, ThePluginsWindowsAreToldBeforeItLeaves)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    auto* hosted = engine.getChannelProcessor(2);
    ASSERT_NE(hosted, nullptr);
    struct Call { TimbresProcessor::HostedPluginLocation location; int index; juce::AudioPluginInstance* instance; bool stillThere; };
    std::vector<Call> calls;
    engine.setEditorCallback([&](TimbresProcessor::HostedPluginLocation l, int index, juce::AudioPluginInstance* p) {
        calls.push_back({ l, index, p, engine.getChannelProcessor(index) == p });
    });

    ASSERT_TRUE(NordProgramPlacement(engine, engine.stageSession()).loadProgram(2, organProgram(), {}, {}, true));
    settleLoads();
    engine.setEditorCallback(nullptr);
    EXPECT_EQ(engine.getChannelProcessor(2), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].location, TimbresProcessor::HostedPluginLocation::channelInstrument);
    EXPECT_EQ(calls[0].index, 2);
    EXPECT_EQ(calls[0].instance, hosted);
    EXPECT_TRUE(calls[0].stillThere);
}

// A program placed while the restored plug-in is still on its way: the plug-in
// never lands on the channel and the next save names only the program.
TEST_F(ProgramOverPlugin, AProgramPlacedBeforeTheRestoredPluginArrivesKeepsTheChannel)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    juce::MemoryBlock first;
    ASSERT_NE(savedXml(engine, first), nullptr);
    restored.setStateInformation(first.getData(), (int) first.getSize());
    ASSERT_TRUE(NordProgramPlacement(restored, restored.stageSession()).loadProgram(2, organProgram(), {}, {}, true));
    settleLoads();
    EXPECT_EQ(restored.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(restored.isChannelOrgan(2));

    juce::MemoryBlock second;
    ASSERT_NO_FATAL_FAILURE(expectSavedWithoutPlugin(restored, second));
    const auto xml = juce::AudioProcessor::getXmlFromBinary(second.getData(), (int) second.getSize());
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildByName("NORD_SESSION"), nullptr);

    third.setStateInformation(second.getData(), (int) second.getSize());
    settleLoads();
    EXPECT_EQ(third.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(third.isChannelOrgan(2));
}

// An organ preset chosen in the stage-keyboard editor of the plug-in's
// channel (the editor opens a session there, the preset fills its organ
// section): the organ takes the plug-in's channel, not a free one beside it,
// so the strip, its editor button and the next start all speak for the
// program; the plug-in, left on the session's channel, would come back after
// the session and end it.
TEST_F(ProgramOverPlugin, ASectionPresetChosenInTheStageEditorOfThePluginsChannelTakesIt)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    ASSERT_NE(engine.getChannelProcessor(2), nullptr);

    ASSERT_TRUE(tavreldaw::nord::mergeSectionPreset(engine, 2, 0, organProgram(), -1, 0, false));
    settleLoads();
    EXPECT_EQ(engine.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(engine.isChannelOrgan(2));
    EXPECT_FALSE(engine.isChannelOrgan(3)) << "the organ went beside the plug-in";
    ASSERT_TRUE(engine.stageSession().isActive());
    EXPECT_EQ(engine.stageSession().record().carrierChannel, 2);
    EXPECT_EQ(engine.stageSession().record().sectionChannel[0], 2);

    juce::MemoryBlock saved;
    ASSERT_NO_FATAL_FAILURE(expectSavedWithoutPlugin(engine, saved));

    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    settleLoads();
    ASSERT_NO_FATAL_FAILURE(expectOrganCarriedOnChannel2(restored));
}

// The synth's layer A switched on in the stage-keyboard editor of a channel
// whose restored plug-in is still on its way: the synth takes the channel, the
// plug-in never lands, and the next save names the program alone (a save that
// still named the plug-in would bring it back after the session, and end it).
TEST_F(ProgramOverPlugin, ASynthLayerSwitchedOnBeforeTheRestoredPluginArrivesKeepsTheChannel)
{
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");
    juce::MemoryBlock first;
    ASSERT_NE(savedXml(engine, first), nullptr);
    restored.setStateInformation(first.getData(), (int) first.getSize());
    ASSERT_EQ(restored.getChannelProcessor(2), nullptr) << "the plug-in arrived before the switch";
    restored.stageSession().panel().toggleNordSectionLayer(2, NordSession::synth, 0);
    settleLoads();
    EXPECT_EQ(restored.getChannelProcessor(2), nullptr);
    EXPECT_TRUE(restored.hasNordLayerBound(2));
    ASSERT_TRUE(restored.stageSession().isActive());
    EXPECT_EQ(restored.stageSession().record().sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, 0)], 2);

    juce::MemoryBlock second;
    ASSERT_NO_FATAL_FAILURE(expectSavedWithoutPlugin(restored, second));

    third.setStateInformation(second.getData(), (int) second.getSize());
    settleLoads();
    EXPECT_EQ(third.getChannelProcessor(2), nullptr);
    EXPECT_EQ(third.stageSession().record().sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, 0)], 2);
    EXPECT_TRUE(third.stageSession().isActive());
}
