// The graph slots' choosers in the real program: a stereo effect (Debian's
// ZamCompX2) restored into the first effect slot of the saved chain plays
// behind the console, and a player reaches it with real clicks: the console's
// "Fechar" shows the mixer, whose slot 1 chooser shows the effect; "(vazio)"
// there removes it (the chain saved then holds no effect), and slot 0's
// "Abrir interface" brings the console back. At a desktop and a narrow size.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "ProgramRun.h"
#include "SavedChain.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

using namespace programrun;

namespace graphslotrun
{
using desktopinput::pause;

const juce::File zamCompX2("/usr/lib/vst3/ZamCompX2.vst3");

// The id the saved chain holds for a graph slot ("" when the slot is empty).
juce::String savedSlotId(const juce::String& chainXml, int slot)
{
    const auto chain = juce::parseXML(chainXml);
    if (chain == nullptr)
        return "<sem setup>";
    for (auto* e : chain->getChildWithTagNameIterator("SLOT"))
        if (e->getIntAttribute("index", -1) == slot)
            return e->getStringAttribute("id");
    return {};
}

// The last layout line whose facts hold `fragment` (for example "console=0").
bool waitForLayout(RunningProgram& program, const juce::String& fragment, int timeoutMs)
{
    return outputlines::waitUntil(
        [&] { return outputlines::lastLine(program.output(), "MAIN_LAYOUT: ").contains(fragment); }, timeoutMs);
}

struct WindowCase
{
    const char* size;
    const char* shotPrefix;
};

class GraphSlotRun : public ProgramRun, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(GraphSlotRun, ARestoredEffectIsSeenAndRemovedFromTheMixersSlotChooser)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!zamCompX2.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    const auto& c = GetParam();

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found, zamCompX2.getFullPathName());
    ASSERT_EQ(found.size(), 1);
    ASSERT_FALSE(found[0]->isInstrument);
    const auto effectId = found[0]->createIdentifierString();
    {
        juce::KnownPluginList known;
        known.addType(*found[0]);
        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
        settings.setValue("pluginList", known.createXml().get());
        ASSERT_TRUE(settings.save());
    }
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(savedchain::organLayer());
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    {
        // The same chain with the effect in graph slot 1.
        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
        auto chain = settings.getXmlValue("chain");
        ASSERT_NE(chain, nullptr);
        auto* slot = chain->createNewChildElement("SLOT");
        slot->setAttribute("index", 1);
        slot->setAttribute("id", effectId);
        slot->setAttribute("state", "");
        settings.setValue("chain", chain.get());
        ASSERT_TRUE(settings.save());
    }
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", c.size);

    RunningProgram program(dir / "graph-slot-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    // The effect came back into slot 1: the mixer's layout has four cards.
    ASSERT_TRUE(waitForLayout(program, "single=0", 30000)) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());
    ASSERT_TRUE(waitForLayout(program, "console=1", 5000));

    // The console's own "Fechar", where the console band places it.
    auto layout = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(layout.valid) << program.output();
    auto places = layout.compute();
    ASSERT_FALSE(places.consoleCloseButton.isEmpty()) << "the console band has no way out";
    desktopinput::saveShot(juce::String(c.shotPrefix) + "-console");
    ASSERT_TRUE(desktopinput::click(layout.centreOnScreen(places.consoleCloseButton)));
    ASSERT_TRUE(waitForLayout(program, "console=0", 5000)) << "the console did not close\n"
                                                           << outputlines::lastLine(program.output(), "MAIN_LAYOUT: ");
    pause(600);
    desktopinput::saveShot(juce::String(c.shotPrefix) + "-mixer-com-efeito");

    // The mixer: slot 1's chooser, whose first entry is "(vazio)".
    layout = layoutonscreen::lastLayout(program.output());
    places = layout.compute();
    ASSERT_TRUE(places.slotCardShown[1]);
    const auto chooser = layout.areaOnScreen(places.slotChoosers[1]);
    ASSERT_FALSE(chooser.isEmpty());
    const auto windowsBefore = desktopinput::viewableWindowBoundsOf(program.processId());
    ASSERT_TRUE(desktopinput::click(chooser.getCentre()));
    juce::Rectangle<int> menu;
    ASSERT_TRUE(outputlines::waitUntil(
        [&] {
            for (const auto& w : desktopinput::viewableWindowBoundsOf(program.processId()))
                if (std::find(windowsBefore.begin(), windowsBefore.end(), w) == windowsBefore.end())
                    menu = w;
            return !menu.isEmpty();
        },
        5000))
        << "the chooser's list did not open";
    pause(400);
    desktopinput::saveShot(juce::String(c.shotPrefix) + "-lista-do-slot");
    EXPECT_EQ(savedSlotId(settingsValue("chain"), 1), effectId);
    ASSERT_TRUE(desktopinput::click({ chooser.getCentreX(), menu.getY() + 12 })); // "(vazio)"

    // Removed: the chain written after the choice holds no effect in slot 1,
    // and the mixer goes back to the engine's single card.
    EXPECT_TRUE(outputlines::waitUntil([&] { return savedSlotId(settingsValue("chain"), 1).isEmpty(); }, 10000))
        << "slot 1 still holds " << savedSlotId(settingsValue("chain"), 1);
    EXPECT_TRUE(waitForLayout(program, "single=1", 10000)) << outputlines::lastLine(program.output(), "MAIN_LAYOUT: ");
    pause(400);
    desktopinput::saveShot(juce::String(c.shotPrefix) + "-mixer-sem-efeito");

    // The way back: slot 0's "Abrir interface" shows the console again.
    layout = layoutonscreen::lastLayout(program.output());
    places = layout.compute();
    ASSERT_TRUE(desktopinput::click(layout.centreOnScreen(places.slotOpenButtons[0])));
    EXPECT_TRUE(waitForLayout(program, "console=1", 10000)) << outputlines::lastLine(program.output(), "MAIN_LAYOUT: ");

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_EQ(savedSlotId(settingsValue("chain"), 1), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, GraphSlotRun,
                         ::testing::Values(WindowCase { "1280x720", "slots-desktop" },
                                           WindowCase { "899x640", "slots-estreita" }),
                         [](const auto& info) {
                             return "w" + juce::String(info.param.size).replaceCharacter('x', '_').toStdString();
                         });
} // namespace graphslotrun
