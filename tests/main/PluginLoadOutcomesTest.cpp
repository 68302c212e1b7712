#include "SlotsRig.h"

#include "LogCapture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// What a finished (or failed) asynchronous plug-in load leaves in a graph
// slot, driven with the VST3 test plug-ins of tests/fixtures/vst3: each outcome
// keeps or replaces the node, the pending identifier and state, and puts the
// chooser back on what the slot really holds.
namespace loadoutcomes
{
using maintest::SlotsRig;
using NodeID = juce::AudioProcessorGraph::NodeID;

juce::PluginDescription describeTestBundle(SlotsRig& rig, const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : rig.formats.getFormats())
        if (f->getName() == "VST3")
            f->findAllTypesForFile(found,
                                   juce::File(TAVREL_TEST_VST3_DIR).getChildFile(bundle + ".vst3").getFullPathName());
    if (found.isEmpty())
        return {};
    rig.known.addType(*found[0]);
    return *found[0];
}

enum class Twist
{
    none,
    staleBeforeResult,      // the player re-picks what the slot holds before the result arrives
    quarantinedDuringLoad,  // the plug-in lands in quarantine while it is being created
    missingBundle,          // the bundle was removed since the scan
    garbageState,           // a saved state the plug-in throws on
    mixerRefusesNewNode,    // the new node cannot be wired; the old wiring can
    mixerRefusesEverything, // neither can be wired
};

struct Case
{
    const char* label;
    int slot;
    bool slotFilled; // slot 1..3 holds the plate first
    const char* bundle;
    Twist twist;
    const char* logText;    // after "PLUGIN LOAD: " + name; "" = no line about this plug-in
    const char* alertTitle; // "" = no box
    bool installed;
};

const Case cases[] = {
    { "success", 1, true, "TavrelTestBigSky", Twist::none, "", "", true },
    { "stale", 1, true, "TavrelTestBigSky", Twist::staleBeforeResult, "", "", false },
    { "quarantined", 1, true, "TavrelTestBigSky", Twist::quarantinedDuringLoad, "", "", false },
    { "noInstanceEmptySlot", 2, false, "TavrelTestBigSky", Twist::missingBundle, "*", "Erro ao carregar plugin",
      false },
    { "noInstanceFilledSlot", 1, true, "TavrelTestBigSky", Twist::missingBundle, "*", "Erro ao carregar plugin",
      false },
    { "stateThrows", 1, true, "TavrelTestBigSky", Twist::garbageState,
      ": o plugin rejeitou o estado salvo; o plugin anterior foi preservado.", "Erro ao restaurar plugin", false },
    { "instrumentInEffectSlot", 1, true, "TavrelTestSynth", Twist::none,
      ": o plugin foi identificado como instrumento, não efeito; o conteúdo anterior do slot foi preservado.",
      "Plugin incompatível com o slot", false },
    { "effectInInstrumentSlot", 0, false, "TavrelTestBigSky", Twist::none,
      ": o plugin foi identificado como efeito, não instrumento; o conteúdo anterior do slot foi preservado.",
      "Plugin incompatível com o slot", false },
    { "instrumentWithoutOutput", 0, false, "TavrelTestMuteSynth", Twist::none,
      ": o instrumento não oferece saída de áudio; o conteúdo anterior do slot foi preservado.",
      "Plugin incompatível com o slot", false },
    { "effectWithoutOutput", 1, true, "TavrelTestMeter", Twist::none,
      ": o efeito precisa oferecer entrada e saída de áudio; o conteúdo anterior do slot foi preservado.",
      "Plugin incompatível com o slot", false },
    { "rewireFailed", 1, true, "TavrelTestBigSky", Twist::mixerRefusesNewNode,
      ": a configuração de canais não pode ser ligada ao mixer; o plugin anterior foi preservado. previous_route_ok=1",
      "Erro ao rotear plugin", false },
    { "rewireAndRestoreFailed", 1, true, "TavrelTestBigSky", Twist::mixerRefusesEverything,
      ": a configuração de canais não pode ser ligada ao mixer; o plugin anterior continua selecionado, mas a rota de "
      "áudio também precisa ser revisada. previous_route_ok=0",
      "Erro ao rotear plugin", false },
};

class PluginLoadOutcomes : public ::testing::TestWithParam<Case>
{};

int itemFor(const GraphSlots::Slot& s, const juce::String& identifier)
{
    for (int k = 0; k < s.offered.size(); ++k)
        if (s.offered.getReference(k).createIdentifierString() == identifier)
            return 2 + k;
    return 0;
}

TEST_P(PluginLoadOutcomes, SlotKeepsOrTakesThePlugInAsTheOutcomeSays)
{
    const auto& c = GetParam();
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;

    const auto plate = describeTestBundle(rig, "TavrelTestPlate");
    auto wanted = describeTestBundle(rig, c.bundle);
    ASSERT_TRUE(plate.name.isNotEmpty() && wanted.name.isNotEmpty());
    if (c.twist == Twist::missingBundle)
    {
        wanted.fileOrIdentifier = dir.file().getChildFile("Removed.vst3").getFullPathName();
        rig.known.addType(wanted);
    }
    const auto wantedId = wanted.createIdentifierString();
    rig.slots->refreshSlotNames();

    auto& s = (*rig.slots)[c.slot];
    if (c.slotFilled)
    {
        rig.slots->loadPluginIntoSlot(c.slot, plate, nullptr, false, false);
        ASSERT_TRUE(SlotsRig::pumpUntil([&] { return s.nodeId != NodeID(); })) << log.all();
    }
    const auto nodeBefore = s.nodeId;
    const auto nodesBefore = rig.graph.getNodes().size();
    const auto slotIdBefore = s.slotId;
    const auto selectorBefore = s.selectedItemId;
    const int savesBefore = rig.chainSaves;
    rig.refuseRewire = c.twist == Twist::mixerRefusesNewNode ? 1 : c.twist == Twist::mixerRefusesEverything ? 2 : 0;

    // The player's choice in the slot's chooser: the chooser moves first.
    s.selectedItemId = itemFor(s, wantedId);
    juce::MemoryBlock state;
    if (c.twist == Twist::garbageState || (c.twist == Twist::missingBundle && !c.slotFilled))
    {
        // The host's own state wrapper around component data the plug-in refuses.
        juce::XmlElement wrapper("VST3PluginState");
        juce::MemoryBlock garbage("not a state", 11);
        wrapper.createNewChildElement("IComponent")->addTextElement(garbage.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary(wrapper, state);
    }
    rig.slots->loadPluginIntoSlot(c.slot, wanted, state.isEmpty() ? nullptr : &state, true, true);
    ASSERT_EQ(s.pendingId, wantedId);
    if (c.twist == Twist::staleBeforeResult)
        rig.slots->selectItem(c.slot, selectorBefore); // the same plate again: cancels the load
    if (c.twist == Twist::quarantinedDuringLoad)
        rig.quarantine.add(wanted.fileOrIdentifier.toUpperCase());

    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return s.pendingId.isEmpty(); })) << log.all();
    SlotsRig::pumpUntil([] { return false; }, 300); // a late completion would land here

    if (c.installed)
    {
        EXPECT_NE(s.nodeId, nodeBefore);
        EXPECT_EQ(s.slotId, wantedId);
        EXPECT_EQ(s.selectedItemId, itemFor(s, wantedId));
        EXPECT_TRUE(s.retainedId.isEmpty());
        EXPECT_EQ(rig.chainSaves, savesBefore + 1);
        EXPECT_TRUE(rig.alerts.isEmpty()) << rig.alerts.joinIntoString("\n");
        return;
    }

    EXPECT_EQ(s.nodeId, nodeBefore);
    EXPECT_EQ(rig.graph.getNodes().size(), nodesBefore) << "the refused instance left a node behind";
    if (c.twist == Twist::missingBundle && !c.slotFilled)
    {
        // The saved chain still names the chosen plug-in with its state.
        EXPECT_TRUE(s.slotId.isEmpty());
        EXPECT_EQ(s.retainedId, wantedId);
        EXPECT_EQ(s.retainedState, state.toBase64Encoding());
    }
    else
    {
        EXPECT_EQ(s.slotId, slotIdBefore);
        // The request itself marked an empty slot's choice as pending; the outcome left it.
        EXPECT_EQ(s.retainedId, c.slotFilled ? juce::String() : wantedId);
    }
    EXPECT_EQ(s.selectedItemId, c.slotFilled ? itemFor(s, plate.createIdentifierString()) : 0);

    const juce::String logText = juce::String::fromUTF8(c.logText);
    if (logText == "*")
        EXPECT_TRUE(log.containsPrefix("PLUGIN LOAD: " + wanted.name + ": ")) << log.all();
    else if (logText.isNotEmpty())
        EXPECT_TRUE(log.contains("PLUGIN LOAD: " + wanted.name + logText)) << log.all();
    else
        EXPECT_FALSE(log.containsPrefix("PLUGIN LOAD: " + wanted.name)) << log.all();
    EXPECT_EQ(log.contains("PLUGIN LOAD: candidato entrou em quarentena durante carga " + wanted.fileOrIdentifier),
              c.twist == Twist::quarantinedDuringLoad)
        << log.all();

    const juce::String title = juce::String::fromUTF8(c.alertTitle);
    if (title.isEmpty())
    {
        EXPECT_TRUE(rig.alerts.isEmpty()) << rig.alerts.joinIntoString("\n");
        EXPECT_EQ(rig.chainSaves, savesBefore);
    }
    else
    {
        ASSERT_EQ(rig.alerts.size(), 1);
        EXPECT_TRUE(rig.alerts[0].startsWith(title + ": " + wanted.name + ":")) << rig.alerts[0];
        EXPECT_FALSE(rig.alerts[0].contains("PLUGIN LOAD")) << rig.alerts[0];
        EXPECT_EQ(rig.chainSaves, savesBefore + 1); // persisted choices save the chain either way
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PluginLoadOutcomes, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST(PluginLoadOutcomes, StartUpRestoreOfAMissingPlugInOnlyLogs)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    auto gone = describeTestBundle(rig, "TavrelTestBigSky");
    gone.fileOrIdentifier = dir.file().getChildFile("Removed.vst3").getFullPathName();
    rig.slots->loadPluginIntoSlot(3, gone, nullptr, false, false);
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[3].pendingId.isEmpty(); }));
    EXPECT_TRUE(log.containsPrefix("PLUGIN LOAD: " + gone.name + ": ")) << log.all();
    EXPECT_TRUE(rig.alerts.isEmpty());
    EXPECT_EQ(rig.chainSaves, 0);
    EXPECT_EQ((*rig.slots)[3].retainedId, gone.createIdentifierString());
}
} // namespace loadoutcomes
