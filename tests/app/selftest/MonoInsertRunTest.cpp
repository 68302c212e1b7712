// A mono effect (Debian's ZamComp, whose VST3 has one input and one output) as
// channel 1's first insert in the real program, restored from the saved
// chain, an organ playing a key held on a JACK keyboard: both of the
// program's outputs carry the organ, the right one as loud as the left.
#include "JackKeyboardRun.h"
#include "SavedChain.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace programrun;

namespace monoinsertrun
{
const juce::File zamComp("/usr/lib/vst3/ZamComp.vst3");

double rmsOf(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / (double) x.size());
}

class MonoInsertRun : public ProgramRunWithJackKeyboard
{
protected:
    MonoInsertRun() : ProgramRunWithJackKeyboard("Teclado do Insert") {}

    // The known list holds the effect; the chain has the organ on channel 1
    // and the effect as its first insert.
    void saveOrganWithInsert()
    {
        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile(found, zamComp.getFullPathName());
        ASSERT_EQ(found.size(), 1);
        ASSERT_EQ(found[0]->numInputChannels, 1) << "ZamComp is no longer mono";
        {
            juce::KnownPluginList known;
            known.addType(*found[0]);
            juce::PropertiesFile::Options o;
            o.millisecondsBeforeSaving = -1;
            juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
            settings.setValue("pluginList", known.createXml().get());
            ASSERT_TRUE(settings.save());
        }
        std::vector<std::unique_ptr<juce::XmlElement>> elements;
        elements.push_back(savedchain::organLayer());
        auto insert = std::make_unique<juce::XmlElement>("INSERT");
        insert->setAttribute("slot", 2); // channel 1, first insert
        insert->setAttribute("id", found[0]->createIdentifierString());
        insert->setAttribute("state", "");
        elements.push_back(std::move(insert));
        ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(elements)));
    }
};

TEST_F(MonoInsertRun, AMonoChannelInsertIsHeardOnBothOutputs)
{
    if (!zamComp.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    saveOrganWithInsert();
    if (HasFatalFailure())
        return;
    RunningProgram program(dir / "mono-insert-run.txt");
    OutputListener started;
    startProgram(program, started);
    if (HasFatalFailure())
        return;

    OutputListener left, right;
    ASSERT_TRUE(left.connect(10000, "^TavrelDAW:out_1$"));
    ASSERT_TRUE(right.connect(10000, "^TavrelDAW:out_2$"));
    keyboard->play(out, 0x90, 60, 100);
    ASSERT_GT(left.waitForSound(5000), 0.0) << "the organ is not heard\n" << program.output();
    desktopinput::pause(500); // past the effect's attack
    constexpr int frames = 48000 / 2;
    left.startCapture(frames);
    right.startCapture(frames);
    const auto l = left.waitForCapture(5000);
    const auto r = right.waitForCapture(5000);
    keyboard->play(out, 0x80, 60, 0);
    ASSERT_EQ((int) l.size(), frames);
    ASSERT_EQ((int) r.size(), frames);
    const double leftRms = rmsOf(l), rightRms = rmsOf(r);
    RecordProperty("left_rms", juce::String(leftRms, 4).toStdString());
    RecordProperty("right_rms", juce::String(rightRms, 4).toStdString());
    EXPECT_GT(leftRms, 0.01);
    EXPECT_GT(rightRms, 0.5 * leftRms) << "left " << leftRms << ", right " << rightRms;
    EXPECT_LT(rightRms, 2.0 * leftRms) << "left " << leftRms << ", right " << rightRms;

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    // The effect was restored in its place: the chain saved at the quit keeps it there.
    const auto state = savedchain::savedEngineState(settingsDir);
    ASSERT_NE(state, nullptr);
    bool kept = false;
    for (auto* insert : state->getChildWithTagNameIterator("INSERT"))
        kept = kept || (insert->getIntAttribute("slot", -1) == 2 && insert->getStringAttribute("id").contains("ZamComp"));
    EXPECT_TRUE(kept) << state->toString();
}
} // namespace monoinsertrun
