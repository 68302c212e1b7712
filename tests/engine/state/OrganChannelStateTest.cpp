// An organ channel in the engine's saved state: saved with its family and the
// organ's own state, restored into a new engine (prepared or not yet) where it
// plays again, with the stage organ model its stage-keyboard keys name.
#include "StateTestSupport.h"
#include "engine/TimbresProcessor.h"
#include "engine/stageorgan/StageOrganWord.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
struct OrganState : ::testing::Test
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName() };

    static double playedRms(TimbresProcessor& e, int key)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, 256);
        for (int b = 0; b < 120; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), 0);
            buf.clear();
            e.processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + 256);
        }
        return tavreltest::rms(out, 14400);
    }
};
} // namespace

TEST_F(OrganState, AnOrganChannelComesBackWithItsFamilyAndSettings)
{
    juce::MemoryBlock saved;
    {
        TimbresProcessor e;
        e.prepareToPlay(48000.0, 256);
        ASSERT_TRUE(e.loadOrganIntoChannel(6, 1, nullptr, true));
        auto* organ = e.getChannel(6)->organ.get();
        organ->setTransistorDrive(0.77f);
        organ->setTransistorTab(0, 0.5f);
        saved = statetest::save(e);
        EXPECT_FALSE(organ->isSuspended()); // the save puts the organ back as it was
        const auto xml = statetest::saveXml(e);
        const auto* layer = xml->getChildByAttribute("index", "6");
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->getBoolAttribute("tavrelOrgan"));
        EXPECT_EQ(layer->getIntAttribute("organFamily"), 1);
        EXPECT_TRUE(layer->getStringAttribute("organState").isNotEmpty());
        e.releaseResources();
    }
    for (bool preparedFirst : { true, false })
    {
        TimbresProcessor e;
        if (preparedFirst)
            e.prepareToPlay(48000.0, 256);
        e.setStateInformation(saved.getData(), (int) saved.getSize());
        if (!preparedFirst)
            e.prepareToPlay(48000.0, 256);
        ASSERT_TRUE(e.isChannelOrgan(6)) << preparedFirst;
        auto* organ = e.getChannel(6)->organ.get();
        EXPECT_EQ(organ->getFamily(), 1);
        EXPECT_FLOAT_EQ(organ->getEngineSettings().getTransistorDrive(), 0.77f);
        EXPECT_FLOAT_EQ(organ->getEngineSettings().getTransistorTab(0), 0.5f);
        EXPECT_EQ(e.getChannelSoundName(6), "Transistor Organ");
        e.getChannelRouting().routing(6).midiChannel = 0;
        EXPECT_GT(playedRms(e, 69), 1e-3) << preparedFirst;
        e.releaseResources();
    }
}

TEST_F(OrganState, B3AttributesPlayTheStageOrganAndAreWrittenBack)
{
    // The word of a B3 layer with 8' and 4' out, percussion on, packed by the
    // organ word's own layout; the channel must play exactly that word.
    tavreldaw::nord::Stage4OrganSection section;
    section.layers[0].model = 0;
    section.layers[0].drawbars = { 0, 0, 8, 6, 0, 0, 0, 0, 0 };
    section.layers[0].percussionOn = 1;
    const auto word = tavrel::stageorgan::packWord(section, 0);
    ASSERT_TRUE(word.has_value());
    const juce::String bits((juce::uint64) *word);
    TimbresProcessor e;
    statetest::restoreText(
        e, "<TIMBRES2 nordB3Schema=\"1\"><LAYER index=\"1\" tavrelOrgan=\"1\" organFamily=\"0\" nordB3Bits=\"" + bits
               + "\" nordB3Drive=\"9\" nordB3Stop=\"3\" nordB3Stick=\"1\" nordB3Sustain=\"0\"/></TIMBRES2>");
    ASSERT_TRUE(e.isChannelOrgan(1));
    EXPECT_TRUE(e.stageOrgans().channel(1).isActive());
    EXPECT_EQ(e.stageOrgans().channel(1).word(), *word);
    EXPECT_EQ(e.stageOrgans().channel(1).drive(), 9);
    EXPECT_EQ(e.stageOrgans().channel(1).stop(), 3);
    EXPECT_TRUE(e.stageOrgans().channel(1).pitchStick());
    EXPECT_TRUE(e.stageOrgans().channel(1).sustainOff());
    const auto xml = statetest::saveXml(e);
    const auto* layer = xml->getChildByAttribute("index", "1");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getStringAttribute("nordB3Bits"), bits);
    EXPECT_EQ(layer->getStringAttribute("nordB3Drive"), "9");
    EXPECT_EQ(layer->getStringAttribute("nordB3Stop"), "3");
    EXPECT_EQ(layer->getStringAttribute("nordB3Stick"), "1");
    EXPECT_EQ(layer->getStringAttribute("nordB3Sustain"), "0");
    // A later organ load starts without them.
    ASSERT_TRUE(e.loadOrganIntoChannel(1, 0, nullptr, true));
    EXPECT_FALSE(statetest::saveXml(e)->getChildByAttribute("index", "1")->hasAttribute("nordB3Bits"));
}

// A state of the layout before the organ keys had their schema: the stage
// organ a channel played under the organ of that name plays on after the
// restore.
TEST_F(OrganState, AnOlderStateKeepsTheStageOrganTheChannelPlayed)
{
    tavreldaw::nord::Stage4OrganSection section;
    section.layers[0].drawbars = { 8, 0, 8, 0, 0, 0, 0, 0, 0 };
    const auto word = tavrel::stageorgan::packWord(section, 0);
    ASSERT_TRUE(word.has_value());
    TimbresProcessor e;
    statetest::restoreText(e, "<TIMBRES2 nordB3Schema=\"1\"><LAYER index=\"2\" tavrelOrgan=\"1\" nordB3Bits=\""
                                  + juce::String((juce::uint64) *word) + "\" nordB3Drive=\"4\"/></TIMBRES2>");
    ASSERT_TRUE(e.stageOrgans().channel(2).isActive());
    statetest::restoreText(e, "<TIMBRES2><LAYER index=\"2\" tavrelOrgan=\"1\" lib=\"Nord Stage 4 Organ\"/></TIMBRES2>");
    ASSERT_TRUE(e.isChannelOrgan(2));
    EXPECT_TRUE(e.stageOrgans().channel(2).isActive());
    EXPECT_EQ(e.stageOrgans().channel(2).word(), *word);
    EXPECT_EQ(e.stageOrgans().channel(2).drive(), 4);
    // A state of the current layout without the keys: the channel plays its own organ.
    statetest::restoreText(
        e, "<TIMBRES2 nordB3Schema=\"1\"><LAYER index=\"2\" tavrelOrgan=\"1\" lib=\"Nord Stage 4 Organ\"/></TIMBRES2>");
    EXPECT_FALSE(e.stageOrgans().channel(2).isActive());
}
