/*
 * Drives the slots object through a SlotsRig and checks what each call leaves in the slot fields,
 * the graph's connections, the log and the settings. Loading the internal engine shows its result
 * as soon as the call returns, while a VST3 load first sets pendingId and needs the message loop
 * pumped before the slot gets its node. Most expectations therefore follow one path: request, pump
 * if needed, then compare slot state with graph edges. The tests that load real plug-ins share a
 * fixture that skips them where the plug-ins are not installed.
 */
#include "SlotsRig.h"
#include "support/SignalMeasures.h"

#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/PluginSlotUsage.h"
#include "plugins/PluginIdentity.h"
#include "support/EngineHostStub.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using maintest::SlotsRig;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// One matching channel is enough, so a true result does not prove that both sides of a stereo pair
// are wired. Direction counts, and MIDI connections are passed over because they join the same
// nodes without carrying sound.
bool hasAudioEdge(const juce::AudioProcessorGraph& g, NodeID a, NodeID b)
{
    for (const auto& c : g.getConnections())
        if (c.source.nodeID == a && c.destination.nodeID == b && !c.source.isMIDI())
            return true;
    return false;
}

double rms(const juce::AudioBuffer<float>& b, int channel, int from)
{
    return tavreltest::rms(b.getReadPointer(channel), (size_t) from, (size_t) b.getNumSamples());
}
} // namespace

TEST(GraphSlots, EngineGoesIntoSlotZeroWithItsIdentity)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    // Read before the load, because the check below only asks for a higher value, not for an exact
    // number of steps.
    const auto genBefore = rig.tableGeneration.load();
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto& s = (*rig.slots)[0];
    ASSERT_NE(s.nodeId, NodeID());
    EXPECT_EQ(s.slotId, "internal:timbres");
    EXPECT_EQ(s.mappingId, "internal:v1:slot:internal:timbres");
    EXPECT_NE(engineaccess::asEngine(s.processor.load()), nullptr);
    EXPECT_EQ(s.selectedItemId, GraphSlots::engineItemId);
    EXPECT_GT(rig.tableGeneration.load(), genBefore);
    EXPECT_EQ(rig.attached, 1);
    EXPECT_TRUE(hasAudioEdge(rig.graph, s.nodeId, rig.nodes.master));

    // Replacing the engine retires the old node at once when nothing is in flight.
    const auto oldNode = s.nodeId;
    // The last argument picks the engine kind, counted from 0, while the identifier counts from 1
    // and leaves the first kind bare: kind 0 gives "internal:timbres", kind 2 gives
    // "internal:timbres3".
    rig.slots->loadInternalTimbres(0, nullptr, 2);
    EXPECT_EQ((*rig.slots)[0].slotId, "internal:timbres3");
    EXPECT_EQ(rig.graph.getNodeForId(oldNode), nullptr);
    EXPECT_EQ(rig.detached, 1);
}

// Walks a removal that has to wait: clear while busy, try to reuse the slot, retry too early, then
// retry once the operation is over. The order matters, as each step checks that the old node
// outlives the one before.
TEST(GraphSlots, BusyEngineKeepsSlotBusyUntilHousekeepingReleasesIt)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto oldNode = (*rig.slots)[0].nodeId;
    rig.busy = true; // an operation of the main component is in flight
    // Clearing is accepted but not finished here: the slot reports busy and the old node stays in
    // the graph, so code still using that engine keeps a live processor.
    rig.slots->clearSlot(0);
    EXPECT_TRUE((*rig.slots)[0].isBusy());
    EXPECT_NE(rig.graph.getNodeForId(oldNode), nullptr);
    // A new choice during the wait is turned down with a log line instead of being put beside the
    // node that is still retiring.
    rig.slots->selectItem(0, GraphSlots::engineItemId);
    EXPECT_TRUE(log.contains("PLUGIN LOAD: slot aguardando retirada segura do no anterior"));
    // Retrying while the operation still runs must change nothing; lowering the flag alone does
    // not free the slot either, it takes the next retry to remove the node.
    rig.slots->retryRetiring();
    EXPECT_TRUE((*rig.slots)[0].isBusy());
    rig.busy = false;
    rig.slots->retryRetiring();
    EXPECT_FALSE((*rig.slots)[0].isBusy());
    EXPECT_EQ(rig.graph.getNodeForId(oldNode), nullptr);
}

TEST(GraphSlots, EngineKindsReadTheirOwnLibraryFolders)
{
    // The user's library root (listed in the settings folder of a home of its
    // own) holds the legacy folders of kinds 1 and 2.
    tavreltest::TempDir dir;
    // Set before the rig and its engines exist, so that their search for the settings folder
    // already starts from this home.
    tavreltest::ScopedEnv home("HOME", dir.file().getFullPathName());
    const auto root = dir / "Bibliotecas";
    ASSERT_TRUE(root.getChildFile("Library2").createDirectory());
    ASSERT_TRUE(root.getChildFile("Library3").createDirectory());
    const auto list = dir.file().getChildFile(".config/TavrelDAW/library_root.txt");
    ASSERT_TRUE(list.getParentDirectory().createDirectory());
    ASSERT_TRUE(list.replaceWithText(root.getFullPathName() + "\n"));

    SlotsRig rig(dir.file());
    // Fetches the processor anew on each call, since every load below replaces the engine and a
    // kept pointer would go stale. Slot 0 must hold an engine when it is called, as the result is
    // dereferenced directly.
    auto rootOf = [&rig] { return engineaccess::asEngine((*rig.slots)[0].processor.load())->soundList().getLibraryRoot(); };
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto defaultRoot = rootOf();
    EXPECT_NE(defaultRoot, root.getChildFile("Library2"));
    rig.slots->loadInternalTimbres(0, nullptr, 1);
    EXPECT_EQ(rootOf(), root.getChildFile("Library2"));
    rig.slots->loadInternalTimbres(0, nullptr, 2);
    EXPECT_EQ(rootOf(), root.getChildFile("Library3"));
    // Going back to kind 0 must bring back the first root, which shows that the folder of kind 2
    // does not stick to later engines.
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    EXPECT_EQ(rootOf(), defaultRoot);
}

TEST(GraphSlots, ChooserListsOnlyWhatEachSlotMayHold)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    juce::PluginDescription fx, synth, bad;
    fx.name = "Fx";
    fx.pluginFormatName = "VST3";
    fx.fileOrIdentifier = "/x/fx.vst3";
    fx.manufacturerName = "Maker";
    // Copying fx leaves the name, the file and the category as the only differences, so the
    // category "Instrument" is what moves this entry from the effect slots to slot 0.
    synth = fx;
    synth.name = "Synth";
    synth.fileOrIdentifier = "/x/synth.vst3";
    synth.category = "Instrument";
    // Another plain effect, which slot 1 would list if its file were not quarantined below.
    bad = fx;
    bad.name = "Bad";
    bad.fileOrIdentifier = "/x/bad.vst3";
    rig.known.addType(fx);
    rig.known.addType(synth);
    rig.known.addType(bad);
    // Written in another letter case than the description's path: the match must ignore case, or
    // "Bad" would turn up as a third item of slot 1.
    rig.quarantine.add("/X/BAD.vst3");
    rig.slots->refreshSlotNames();

    const auto& s0 = (*rig.slots)[0];
    const auto& s1 = (*rig.slots)[1];
    ASSERT_EQ(s0.chooserItems.size(), 3u);
    EXPECT_EQ(s0.chooserItems[1].first, GraphSlots::engineItemId);
    EXPECT_EQ(s0.chooserItems[2].second, juce::String::fromUTF8("Synth · VST3 · Maker"));
    ASSERT_EQ(s1.chooserItems.size(), 2u);
    EXPECT_EQ(s1.chooserItems[0].second, "(vazio)");
    EXPECT_EQ(s1.chooserItems[1].second, juce::String::fromUTF8("Fx · VST3 · Maker"));
}

class ZamSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so machines without the
        // plug-ins report a skip rather than a failure. Only ZamComp is looked for here.
        if (!juce::File("/usr/lib/vst3/ZamComp.vst3").exists())
            GTEST_SKIP() << "zam-plugins is not installed";
    }
};

TEST_F(ZamSlots, RealVst3EffectLoadsIntoSlotOneAndProcessesAudio)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto comp = rig.describe("ZamComp.vst3");
    ASSERT_TRUE(comp.name.isNotEmpty());

    rig.slots->loadPluginIntoSlot(1, comp, nullptr, false, false);
    // Checked before any pumping: the request is on record at once, while the node appears only
    // when the load completes. After that pendingId must be empty again.
    EXPECT_EQ((*rig.slots)[1].pendingId, comp.createIdentifierString());
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[1].nodeId != NodeID(); })) << log.all();

    const auto& s = (*rig.slots)[1];
    EXPECT_EQ(s.slotId, comp.createIdentifierString());
    EXPECT_EQ(s.mappingId, hostedPluginId(comp));
    EXPECT_TRUE(s.pendingId.isEmpty());
    EXPECT_TRUE(hasAudioEdge(rig.graph, (*rig.slots)[0].nodeId, s.nodeId));
    EXPECT_TRUE(hasAudioEdge(rig.graph, s.nodeId, rig.nodes.master));

    // Device input → ZamComp → master → output, rendered block by block.
    rig.setInputEnabled(true);
    ASSERT_TRUE(rig.rewire(-1, {}));
    // Confirms the path from the device before rendering; without this edge the loop would measure
    // silence and the level check would fail for a less obvious reason.
    ASSERT_TRUE(hasAudioEdge(rig.graph, rig.nodes.audioInput, s.nodeId));
    juce::AudioBuffer<float> in(2, 256), out(2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0, inRms = 0.0, outRms = 0.0;
    bool finite = true;
    for (int block = 0; block < 200; ++block)
    {
        // The phase runs on across blocks, so the sine has no jump every 256 samples that would
        // add clicks to the measured level.
        for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
            for (int c = 0; c < 2; ++c)
                in.setSample(c, i, (float) (0.1 * std::sin(phase)));
        // processBlock overwrites its buffer, so the input stays apart for the comparison.
        out.makeCopyOf(in);
        rig.graph.processBlock(out, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite(out.getSample(c, i));
        // The first 150 blocks, 38400 samples or 0.8 s at 48 kHz, are left out so that start-up
        // behaviour does not count; the last 50 are summed.
        if (block >= 150)
        {
            inRms += rms(in, 0, 0);
            outRms += rms(out, 0, 0);
        }
    }
    EXPECT_TRUE(finite);
    // A -20 dBFS sine stays well below the compressor's threshold: it passes at
    // about its own level (the engine in slot 0 is silent without sounds).
    EXPECT_GT(outRms, inRms * 0.25);
    // Together the two bounds allow about 12 dB either way, which catches silence or runaway gain
    // without pinning the plug-in's exact sound.
    EXPECT_LT(outRms, inRms * 4.0);
}

// The manager's usage text names every place the plug-in is in: the graph
// slot first, then the engine's inserts, in the manager's own words.
TEST_F(ZamSlots, UsageNamesTheGraphSlotAndTheInsertsHoldingThePlugIn)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto comp = rig.describe("ZamComp.vst3");
    const auto other = rig.describe("ZamEQ2.vst3");
    ASSERT_TRUE(comp.name.isNotEmpty());
    EXPECT_EQ(describePluginSlot(*rig.slots, comp), "");

    rig.slots->loadPluginIntoSlot(1, comp, nullptr, false, false);
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[1].nodeId != NodeID(); }));
    auto* engine = rig.slots->firstEngine();
    ASSERT_NE(engine, nullptr);
    // The engine hosts its inserts through the window's list and formats.
    tavreltest::setPluginHostingContext(*engine, &rig.known, &rig.formats, &rig.quarantine);
    int done = 0;
    // Places 0 and 1 belong to the master, then each channel has four. Place 2 + 4 * 2 + 1 = 11 is
    // channel index 2, effect index 1, which the text counts from 1 as "Canal 3 (efeito 2)".
    for (int place : { 0, 2 + 4 * 2 + 1 })
        ASSERT_TRUE(engine->getHostedPluginSlots().loadInsertPluginAsync(
            place, comp, {}, [&](bool, const juce::String&) { ++done; }, false));
    // The callback counts completions whatever their success flag says; the usage text below is
    // what shows that both inserts really hold the plug-in.
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return done == 2; }));
    EXPECT_EQ(describePluginSlot(*rig.slots, comp), "Slot 2, Master FX 1, Canal 3 (efeito 2)");
    ASSERT_TRUE(other.name.isNotEmpty());
    EXPECT_EQ(describePluginSlot(*rig.slots, other), "");
}

TEST_F(ZamSlots, OnlyTheLatestOfTwoQuickRequestsIsInstalled)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    const auto comp = rig.describe("ZamComp.vst3");
    const auto eq = rig.describe("ZamEQ2.vst3");
    ASSERT_TRUE(eq.name.isNotEmpty());
    rig.slots->loadPluginIntoSlot(2, comp, nullptr, false, false);
    rig.slots->loadPluginIntoSlot(2, eq, nullptr, false, false);
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[2].nodeId != NodeID(); }));
    // The condition is never true, so this pumps for the whole limit; a late first load that
    // replaced the second would show up in the checks below.
    SlotsRig::pumpUntil([] { return false; }, 300); // let the stale completion arrive too
    EXPECT_EQ((*rig.slots)[2].slotId, eq.createIdentifierString());
    int hosted = 0;
    // The graph's own input and output nodes are plug-in instances too, so the cast alone would
    // count them; the format name keeps only VST3.
    for (auto* n : rig.graph.getNodes())
        if (auto* inst = dynamic_cast<juce::AudioPluginInstance*>(n->getProcessor()))
            hosted += inst->getPluginDescription().pluginFormatName == "VST3" ? 1 : 0;
    EXPECT_EQ(hosted, 1);
}

TEST_F(ZamSlots, QuarantineAndRoleChecksRefuseAndKeepThePreviousContent)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto engineNode = (*rig.slots)[0].nodeId;
    const auto comp = rig.describe("ZamComp.vst3");

    rig.slots->loadPluginIntoSlot(0, comp, nullptr, false, true);
    // A refused load leaves nodeId as it was, so the wait has to watch pendingId instead.
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[0].pendingId.isEmpty(); }));
    EXPECT_EQ((*rig.slots)[0].nodeId, engineNode);
    EXPECT_TRUE(log.contains(
        "PLUGIN LOAD: " + comp.name
        + juce::String::fromUTF8(
            ": o plugin foi identificado como efeito, não instrumento; o conteúdo anterior do slot foi preservado.")))
        << log.all();
    EXPECT_EQ(rig.alerts.size(), 1);

    // Upper case again, this time through the known list's blacklist. This refusal needs no
    // pumping: the log line is there and pendingId is empty as soon as the call returns.
    rig.known.addToBlacklist(comp.fileOrIdentifier.toUpperCase());
    rig.slots->loadPluginIntoSlot(1, comp, nullptr, false, false);
    EXPECT_TRUE(log.contains("PLUGIN LOAD: pedido bloqueado por quarentena " + comp.fileOrIdentifier)) << log.all();
    EXPECT_TRUE((*rig.slots)[1].pendingId.isEmpty());
}

TEST_F(ZamSlots, ClearingTheMiddleEffectRewiresAroundIt)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    const auto comp = rig.describe("ZamComp.vst3");
    const auto eq = rig.describe("ZamEQ2.vst3");
    for (int slot : { 1, 2, 3 })
    {
        rig.slots->loadPluginIntoSlot(slot, slot == 2 ? eq : comp, nullptr, false, false);
        // Each load is waited for before the next begins, so all three effects stand in the chain
        // when the middle one goes.
        ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[slot].nodeId != NodeID(); }));
    }
    const auto middle = (*rig.slots)[2].nodeId;
    rig.slots->selectItem(2, GraphSlots::emptyItemId);
    EXPECT_EQ(rig.graph.getNodeForId(middle), nullptr);
    EXPECT_TRUE(hasAudioEdge(rig.graph, (*rig.slots)[1].nodeId, (*rig.slots)[3].nodeId));
    EXPECT_TRUE(hasAudioEdge(rig.graph, (*rig.slots)[3].nodeId, rig.nodes.master));
    auto xml = rig.settings->getXmlValue("chain");
    ASSERT_NE(xml, nullptr);
    // Child elements follow slot order, so index 2 is the cleared slot. Its element must remain,
    // because dropping it would shift slot 3 into its place.
    auto* slot2 = xml->getChildElement(2);
    ASSERT_NE(slot2, nullptr);
    EXPECT_EQ(slot2->getStringAttribute("id"), "");
}
