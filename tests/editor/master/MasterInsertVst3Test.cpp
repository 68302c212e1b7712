#include "tests/editor/master/MasterColumnRig.h"

#include "engine/EngineParameters.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using mastertest::Rig;

constexpr int insertBlock = 256;

class MasterInsertVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        if (!juce::File(mastertest::zamComp()).isDirectory())
            GTEST_SKIP() << "zam-plugins is not installed";
        comp = rig.scan(mastertest::zamComp());
        ASSERT_NE(comp, nullptr);
        // A held sine on channel 0, dry (no reverb), so the insert is all that changes.
        enginetest::installSineZone(*rig.engine, 0);
        tavrel::engine::setParameterValue(rig.engine->globalParameters().rvbon, 0.0f);
        rig.engine->prepareToPlay(48000.0, insertBlock);
        rig.master.prepareToPlay(48000.0, insertBlock);
    }

    juce::AudioPluginInstance* slotPlugin(int slot) { return rig.engine->getHostedPluginSlots().insertSlots().get(slot)->instance.load(); }

    bool chooseAndWait(int slot, const juce::String& text)
    {
        if (!rig.choose(slot, text))
            return false;
        return tavreltest::pumpUntil([&] { return !rig.engine->getHostedPluginSlots().insertSlots().get(slot)->loadInFlight.load(); }, 10000);
    }

    // RMS of the engine's output over `blocks` blocks, each also passed through the
    // master processor (which feeds the column's meters). The note starts at the first call.
    double render(int blocks)
    {
        juce::AudioBuffer<float> out(2, insertBlock);
        double sum = 0.0;
        long count = 0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (!noteOn)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
                noteOn = true;
            }
            out.clear();
            rig.engine->processBlock(out, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < insertBlock; ++i)
                {
                    const float s = out.getSample(ch, i);
                    EXPECT_TRUE(std::isfinite(s));
                    sum += (double) s * s;
                    ++count;
                }
            juce::MidiBuffer none;
            rig.master.processBlock(out, none);
        }
        return std::sqrt(sum / (double) juce::jmax(1L, count));
    }

    Rig rig;
    std::unique_ptr<juce::PluginDescription> comp;
    bool noteOn = false;
};

// The column as a person sees it, written beside the test binary for review.
void writeScreenshot(juce::Component& c, const char* name)
{
    const auto image = c.createComponentSnapshot(c.getLocalBounds());
    const auto file = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << file.getFullPathName();
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& p, const char* part)
{
    for (auto* q : p.getParameters())
        if (q->getName(64).containsIgnoreCase(part))
            return q;
    return nullptr;
}

TEST_F(MasterInsertVst3, ChosenCompressorIsHeardAtTheOutputAndSeenOnTheMasterMeter)
{
    auto& column = rig.open();
    ASSERT_TRUE(chooseAndWait(0, "ZamComp"));
    auto* plugin = slotPlugin(0);
    ASSERT_NE(plugin, nullptr);
    // A compressor in an automatic slot becomes an insert.
    EXPECT_EQ(rig.engine->getHostedPluginSlots().insertSlots().get(0)->route.load(), 0);
    EXPECT_EQ(column.masterInsertChoosers[0].getText(), "ZamComp");
    EXPECT_TRUE(column.masterInsertEditButtons[0].isVisible());
    EXPECT_FALSE(column.masterInsertEditButtons[1].isVisible());
    EXPECT_EQ(column.masterInsertModeButtons[0].getButtonText(), "INS");
    writeScreenshot(rig.window, "master-column.png");

    auto* makeup = findParameter(*plugin, "makeup");
    ASSERT_NE(makeup, nullptr) << "ZamComp has no makeup gain";
    makeup->setValueNotifyingHost(0.0f);
    render(20);
    const double flat = render(20);
    makeup->setValueNotifyingHost(1.0f);
    render(20);
    const double raised = render(20);
    EXPECT_GT(flat, 1e-3);
    // The compressor's makeup gain on the master insert raises the engine's output.
    EXPECT_GT(raised, flat * 2.0) << "flat " << flat << " raised " << raised;

    // The master meter of the column shows the signal the master passed on.
    ASSERT_NE(column.masterMeter, nullptr);
    // The meter falls back while nothing plays, so the sound goes on while the
    // message thread runs its refresh, however late that comes.
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            render(1);
            return column.masterMeter->getLevelDb(0) > -40.0f;
        },
        2000))
        << column.masterMeter->getLevelDb(0);

    // "Sem efeito" empties the slot; the output goes back to the dry level.
    ASSERT_TRUE(rig.choose(0, "Sem efeito"));
    EXPECT_EQ(slotPlugin(0), nullptr);
    render(20);
    const double dry = render(20);
    EXPECT_LT(dry, raised * 0.5);
    EXPECT_FALSE(column.masterInsertEditButtons[0].isVisible());
    EXPECT_EQ(column.masterInsertChoosers[0].getSelectedId(), 1);
}

TEST_F(MasterInsertVst3, PlugInThatFailsToLoadLeavesTheSlotAsItWas)
{
    rig.known.addType(mastertest::describe("Quebrado", "Acme", "VST3", "/nonexistent/Quebrado.vst3", "Fx", 77));
    auto& column = rig.open();
    ASSERT_TRUE(chooseAndWait(0, "ZamComp"));
    auto* before = slotPlugin(0);
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(chooseAndWait(0, "Quebrado"));
    tavreltest::pumpFor(50);
    EXPECT_EQ(slotPlugin(0), before);
    EXPECT_EQ(column.masterInsertChoosers[0].getText(), "ZamComp");
    EXPECT_TRUE(column.masterInsertEditButtons[0].isVisible());
}

TEST_F(MasterInsertVst3, LoadThatCompletesAfterTheColumnIsGoneDoesNothing)
{
    rig.open();
    ASSERT_TRUE(rig.choose(0, "ZamComp"));
    rig.column.reset();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !rig.engine->getHostedPluginSlots().insertSlots().get(0)->loadInFlight.load(); }, 10000));
    tavreltest::pumpFor(20);
    EXPECT_NE(slotPlugin(0), nullptr);
}

TEST_F(MasterInsertVst3, LoadedInsertKeepsItsEntryWhenTheScanListLosesIt)
{
    auto& column = rig.open();
    ASSERT_TRUE(chooseAndWait(1, "ZamComp"));
    ASSERT_NE(slotPlugin(1), nullptr);
    int rebuilds = 0;
    column.relayout = [&rebuilds] { ++rebuilds; };

    rig.known.clear(); // announces the change by message
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rebuilds > 0; }, 2000));
    ASSERT_EQ(column.effectPluginChoices.size(), 1);
    EXPECT_EQ(column.masterInsertChoosers[1].getText(), "ZamComp");
    EXPECT_EQ(column.masterInsertChoosers[0].getSelectedId(), 1);
    EXPECT_EQ(column.masterInsertChoosers[0].getNumItems(), 2);
}
} // namespace
