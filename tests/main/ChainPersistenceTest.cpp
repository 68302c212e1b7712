/*
 * Tests that a chain of slots, master settings and pad states survives being saved to settings and
 * restored. Most tests build a SlotsRig on a temporary directory, put a chain there as XML text or
 * by a real save, call restoreChainState and then check slots, master or log. A second rig on the
 * same directory stands in for the next program start, so the first is closed in its own scope
 * beforehand. The debounce tests instead pump the message loop and move the rig's activity times
 * by hand to decide when a scheduled save may run.
 */
#include "SlotsRig.h"

#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "main/EngineAccess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using maintest::SlotsRig;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Finds a slot by its index attribute, not by its position among the children. An absent slot
// gives "<missing>", while a slot that is there without the attribute gives an empty string, so
// comparing an id with "" also proves that the empty slot was written. The default of -1 keeps an
// entry without an index from matching slot 0.
juce::String slotAttr(const juce::XmlElement& chain, int index, const char* attribute)
{
    for (auto* e : chain.getChildIterator())
        if (e->getIntAttribute("index", -1) == index)
            return e->getStringAttribute(attribute);
    return "<missing>";
}

// Stores the chain under the key that restoreChainState reads, so it has to run before the
// restore. The function returns void because ASSERT_NE leaves it with a plain return; a failed
// parse ends this helper, not the calling test.
void writeChain(SlotsRig& rig, const juce::String& xmlText)
{
    auto xml = juce::parseXML(xmlText);
    ASSERT_NE(xml, nullptr);
    rig.settings->setValue("chain", xml.get());
    // Flushes to disk at once, so that a later rig on the same directory, or a direct read of the
    // settings file, sees this chain.
    rig.settings->saveIfNeeded();
}

// A memory block in the framework's base-64 form, built by hand from the
// documented layout: byte count, a dot, 6-bit groups over the given table.
juce::String base64Of(const juce::MemoryBlock& block)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto numBits = block.getSize() * 8;
    juce::String out = juce::String((juce::int64) block.getSize()) + ".";
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // One character per 6 bits, with the last group allowed to be short: 20 bytes are 160 bits,
    // giving 26 full groups and a 27th with 4 bits.
    for (size_t bit = 0; bit < numBits; bit += 6)
    {
        // Bits are counted from the lowest bit of each byte, and the first one becomes the lowest
        // bit of v. The second character, starting at bit 6, thus takes bits 6 and 7 of byte 0 and
        // bits 0 to 3 of byte 1. Bits past the end stay zero.
        int v = 0;
        for (int k = 0; k < 6 && bit + (size_t) k < numBits; ++k)
            if ((bytes[(bit + (size_t) k) / 8] >> ((bit + (size_t) k) % 8)) & 1)
                v |= 1 << k;
        out << table[v];
    }
    return out;
}
} // namespace

TEST(ChainPersistence, Base64FormMatchesTheDocumentedLayout)
{
    // Nine bytes are 72 bits, which fill exactly 12 characters after the "9." prefix. Agreement
    // here is what lets the round-trip test build a saved state with base64Of.
    juce::MemoryBlock block("TavrelDAW", 9);
    EXPECT_EQ(block.toBase64Encoding(), base64Of(block));
}

TEST(ChainPersistence, FirstStartFallsBackToTheEngineWithoutSetupLine)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    rig.chain->restoreChainState();
    EXPECT_EQ((*rig.slots)[0].slotId, "internal:timbres");
    EXPECT_NE((*rig.slots)[0].nodeId, NodeID());
    // An empty settings directory is a normal first start, so the fallback stays silent; the SETUP
    // line belongs to a stored chain that lacks its instrument.
    EXPECT_FALSE(log.containsPrefix("SETUP:")) << log.all();
}

TEST(ChainPersistence, OnlyTheFirstStartAsksTheEngineForItsStarterSounds)
{
    // The starter sounds are placed when the engine's list of sounds arrives:
    // a pad named "Airy" goes on the second channel with its reverb send.
    auto listArrives = [](TimbresProcessor& engine) {
        TimbreEntry pad;
        pad.name = "Airy Pad";
        pad.category = "PADS";
        pad.files.add("/nonexistent/airy.wav");
        engine.getTimbreLoader().reloads().installTimbreList({ pad });
        const auto& p = engine.channelParameters(1);
        return std::make_pair(p.rvb->get(), p.comp->get());
    };
    // Both passes run the same steps on a fresh directory and differ only in whether a chain was
    // stored, so the send level can depend on nothing else.
    for (const bool firstStart : { true, false })
    {
        tavreltest::TempDir dir;
        SlotsRig rig(dir.file());
        if (!firstStart)
            writeChain(rig, "<CHAIN inputEnabled=\"0\" masterDb=\"0\"><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
        rig.chain->restoreChainState();
        auto* engine = engineaccess::asEngine((*rig.slots)[0].processor.load());
        ASSERT_NE(engine, nullptr);
        // The list is delivered only after the restore, because it is the restore that loads the
        // engine into slot 0 and finds out whether a chain was stored.
        const auto [send, comp] = listArrives(*engine);
        if (firstStart)
        {
            EXPECT_FLOAT_EQ(send, 0.45f);
            EXPECT_FLOAT_EQ(comp, 0.12f);
        }
        else
            EXPECT_NE(send, 0.45f) << "a restored chain gets no starter sounds";
    }
}

// Slot 1 names a plug-in that is not there, slot 2 is empty and slot 3 is quarantined. Neither
// plug-in gets a graph node, yet their ids and states must be written back character for
// character, so that a save made while a plug-in is unavailable doesn't lose its settings.
TEST(ChainPersistence, RoundTripKeepsUnloadableEntriesUnchanged)
{
    tavreltest::TempDir dir;
    const juce::String missingId = "VST3-Missing Reverb-1a2b3c4d-deadbeef";
    const juce::String missingState = base64Of(juce::MemoryBlock("opaque plug-in state", 20));
    const juce::String quarantinedId = "VST3-Crashy-11111111-22222222";
    juce::String firstWrite;
    {
        SlotsRig rig(dir.file());
        writeChain(rig, "<CHAIN inputEnabled=\"1\" masterDb=\"-6.5\" masterAutoEq=\"1\" masterPunchSchema=\"1\" masterPunch=\"1\">"
                        "<SLOT index=\"0\" id=\"internal:timbres\"/>"
                        "<SLOT index=\"1\" id=\"" + missingId + "\" state=\"" + missingState + "\"/>"
                        "<SLOT index=\"2\" id=\"\"/>"
                        "<SLOT index=\"3\" id=\"" + quarantinedId + "\" state=\"3.abcd\"/>"
                        "</CHAIN>");
        // The id is quarantined in lower case here and in its stored spelling in the second run;
        // what is written back must keep the stored spelling both times.
        rig.quarantine.add(quarantinedId.toLowerCase());
        rig.chain->restoreChainState();
        EXPECT_TRUE(rig.input);
        EXPECT_NEAR(rig.master->getMasterDb(), -6.5, 1e-6);
        EXPECT_TRUE(rig.master->isAutoEqEnabled());
        EXPECT_TRUE(rig.master->isPunchEnabled());
        EXPECT_EQ((*rig.slots)[1].nodeId, NodeID());
        EXPECT_EQ((*rig.slots)[3].nodeId, NodeID());
        ASSERT_TRUE(rig.chain->saveChainState());
        firstWrite = rig.settings->getValue("chain");
    }
    auto xml = juce::parseXML(firstWrite);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("CHAIN"));
    EXPECT_EQ(xml->getIntAttribute("inputEnabled"), 1);
    EXPECT_EQ(xml->getIntAttribute("masterPunchSchema"), 1);
    EXPECT_EQ(slotAttr(*xml, 0, "id"), "internal:timbres");
    // The stored entry for slot 0 had no state; the save adds one taken from the running engine.
    EXPECT_TRUE(slotAttr(*xml, 0, "state").isNotEmpty());
    EXPECT_EQ(slotAttr(*xml, 1, "id"), missingId);
    EXPECT_EQ(slotAttr(*xml, 1, "state"), missingState);
    EXPECT_EQ(slotAttr(*xml, 2, "id"), "");
    EXPECT_EQ(slotAttr(*xml, 3, "id"), quarantinedId);
    EXPECT_EQ(slotAttr(*xml, 3, "state"), "3.abcd");
    EXPECT_EQ(xml->getNumChildElements(), 4);

    // A second run restores and writes the same chain again.
    {
        SlotsRig rig(dir.file());
        rig.quarantine.add(quarantinedId);
        rig.chain->restoreChainState();
        ASSERT_TRUE(rig.chain->saveChainState());
        auto again = juce::parseXML(rig.settings->getValue("chain"));
        ASSERT_NE(again, nullptr);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(slotAttr(*again, i, "id"), slotAttr(*xml, i, "id")) << i;
            // Slot 0 is left out because its state is captured anew from a live engine, whereas
            // the other slots only hand back the text they kept.
            if (i != 0)
            {
                EXPECT_EQ(slotAttr(*again, i, "state"), slotAttr(*xml, i, "state")) << i;
            }
        }
        // Compared exactly, so that repeated restores and saves can't make the level drift.
        EXPECT_EQ(again->getDoubleAttribute("masterDb"), xml->getDoubleAttribute("masterDb"));
    }
}

// A stored level at the bottom of the range, -60 or -inf, comes back as 0 dB with a log line,
// while -59.4 is kept as it is. Punch is honoured only together with masterPunchSchema="1": the
// same masterPunch="1" without it restores as off.
TEST(ChainPersistence, MasterLevelAndPunchRules)
{
    struct Case { const char* attributes; double expectDb; bool punch; bool zeroLine; };
    const Case cases[] = {
        { "masterDb=\"-60\"", 0.0, false, true },
        { "masterDb=\"-59.4\"", -59.4, false, false },
        { "masterDb=\"-inf\"", 0.0, false, true },
        { "masterDb=\"3\" masterPunch=\"1\"", 3.0, false, false },
        { "masterDb=\"3\" masterPunch=\"1\" masterPunchSchema=\"1\"", 3.0, true, false },
        // Above the control's range (-60..+10 dB): the top of the range, never "inf".
        { "masterDb=\"inf\"", 10.0, false, false },
        { "masterDb=\"1e300\"", 10.0, false, false },
        { "masterDb=\"10.5\"", 10.0, false, false },
        { "masterDb=\"10\"", 10.0, false, false },
    };
    for (const auto& c : cases)
    {
        tavreltest::TempDir dir;
        SlotsRig rig(dir.file());
        maintest::LogCapture log;
        writeChain(rig, juce::String("<CHAIN ") + c.attributes + "><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
        rig.chain->restoreChainState();
        EXPECT_NEAR(rig.master->getMasterDb(), c.expectDb, 1e-4) << c.attributes;
        EXPECT_EQ(rig.master->isPunchEnabled(), c.punch) << c.attributes;
        // Compares both ways: the line must appear for the two bottom-level cases and must be
        // absent for the others.
        EXPECT_EQ(log.containsPrefix("ESTADO: masterDb salvo em -inf"), c.zeroLine) << c.attributes;
        // What was restored is what the next save writes.
        const auto written = rig.chain->createChainXml();
        ASSERT_NE(written, nullptr);
        EXPECT_NEAR(written->getDoubleAttribute("masterDb"), c.expectDb, 1e-4) << c.attributes;
    }
}

TEST(ChainPersistence, MissingInstrumentEntryFallsBackWithSetupLine)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    maintest::LogCapture log;
    // A chain is stored but has no entry for slot 0, which sets this apart from a first start. The
    // entry at index 7 must not keep the others from being restored.
    writeChain(rig, "<CHAIN><SLOT index=\"1\" id=\"VST3-Gone-1-2\"/><SLOT index=\"7\" id=\"x\"/></CHAIN>");
    rig.chain->restoreChainState();
    EXPECT_TRUE(log.contains("SETUP: slot de instrumento vazio; restaurando Tavrel Live nativo")) << log.all();
    EXPECT_EQ((*rig.slots)[0].slotId, "internal:timbres");
    EXPECT_NE((*rig.slots)[0].nodeId, NodeID());
    // The id of the plug-in that could not be loaded stays with its slot, ready for the next save
    // to write back.
    EXPECT_EQ((*rig.slots)[1].retainedId, "VST3-Gone-1-2");
}

TEST(ChainPersistence, SafeModeNeverWritesTheChain)
{
    tavreltest::TempDir dir;
    const juce::String stored = "<CHAIN inputEnabled=\"0\"><SLOT index=\"0\" id=\"internal:timbres2\"/></CHAIN>";
    {
        SlotsRig normal(dir.file());
        writeChain(normal, stored);
    }
    // The file's text is read once the normal rig is gone, as the reference for a comparison of
    // the whole file.
    const auto before = juce::File(dir.file().getChildFile("TavrelDAW.settings")).loadFileAsString();
    SlotsRig rig(dir.file(), true);
    maintest::LogCapture log;
    // The instrument and the level are changed so that the live chain differs from the stored one;
    // a save that got through would show in the file.
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    rig.master->setMasterDb(-12.0f);
    // Both calls report success although nothing is written, so a true result in safe mode doesn't
    // mean that the chain is on disk.
    EXPECT_TRUE(rig.chain->saveChainState());
    EXPECT_TRUE(rig.chain->requestChainSave(true));
    EXPECT_TRUE(log.contains("SAFE_MODE: cadeia salva preservada; nenhuma sobrescrita permitida"));
    // Forces out any pending settings change; without this, a chain altered only in memory would
    // go unnoticed by the file comparison.
    rig.settings->saveIfNeeded();
    EXPECT_EQ(juce::File(dir.file().getChildFile("TavrelDAW.settings")).loadFileAsString(), before);
}

// Levels and effect amounts of both pads come back, but the synth pad's on/off state does not: it
// is switched on before the save and must be off after the restore.
TEST(ChainPersistence, PadStatesRoundTripAndSynthPadStartsOff)
{
    tavreltest::TempDir dir;
    {
        SlotsRig rig(dir.file());
        rig.pad->setGain(1.2f);
        rig.padSynth->setEngineEnabled(true);
        *rig.padSynth->reverb = 0.77f;
        rig.slots->loadInternalTimbres(0, nullptr, 0);
        ASSERT_TRUE(rig.chain->saveChainState());
    }
    SlotsRig rig(dir.file());
    rig.chain->restoreChainState();
    EXPECT_NEAR(rig.pad->padVolume->get(), 1.2f, 1e-5f);
    EXPECT_NEAR(rig.padSynth->reverb->get(), 0.77f, 1e-5f);
    EXPECT_FALSE(rig.padSynth->isEngineEnabled());
}

TEST(ChainPersistence, DebouncedRequestsWriteOnlyTheLatest)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    rig.master->setMasterDb(-3.0f);
    // False means that the save was only scheduled. Nothing is stored until the message loop runs,
    // so the value is still empty below and the second request, at -4 dB, decides what is written.
    EXPECT_FALSE(rig.chain->requestChainSave(false));
    rig.master->setMasterDb(-4.0f);
    rig.chain->requestChainSave(false);
    EXPECT_EQ(rig.settings->getValue("chain"), "");
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return rig.settings->getValue("chain").isNotEmpty(); }, 5000));
    auto xml = rig.settings->getXmlValue("chain");
    EXPECT_NEAR(xml->getDoubleAttribute("masterDb"), -4.0, 1e-9);

    // A held scene apply schedules nothing.
    rig.chain->heldGeneration = rig.chain->sceneApplyGeneration;
    EXPECT_TRUE(rig.chain->requestChainSave(true));
    // The true result above does not mean written: the chain stays dirty, so the change is still
    // known to need saving.
    EXPECT_TRUE(rig.chain->isDirty());
}

// A debounced save waits for a pause in the playing: while keys keep coming
// it is put off, and it is written once no key has come for 2.5 s.
TEST(ChainPersistence, DebouncedSaveWaitsUntilNoKeyCameForTwoAndAHalfSeconds)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    rig.master->setMasterDb(-4.0f);
    const auto saved = [&] { return rig.settings->getValue("chain").isNotEmpty(); };
    // Stamped before the request, so that the first scheduled check already finds recent playing.
    rig.midiActivityMs = juce::Time::getMillisecondCounterHiRes();
    rig.chain->requestChainSave(false);
    // Playing on for 5 s: two scheduled checks come and go, and neither writes.
    EXPECT_FALSE(SlotsRig::pumpUntil(
        [&] {
            // Each poll moves the last key to the present, so the pause never grows to 2.5 s while
            // this loop runs.
            rig.midiActivityMs = juce::Time::getMillisecondCounterHiRes();
            return saved();
        },
        5000))
        << "the chain was written while keys were being played";
    const double lastKey = rig.midiActivityMs;
    ASSERT_TRUE(SlotsRig::pumpUntil(saved, 15000)) << "never written after the playing stopped";
    // Measured from the last stamp, not from the request: with the last key at 5000 ms, the write
    // may be seen at 7500 ms at the earliest.
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - lastKey, 2500.0);
    EXPECT_NEAR(rig.settings->getXmlValue("chain")->getDoubleAttribute("masterDb"), -4.0, 1e-9);
}

// Fixture for tests that need a real hosted plug-in. GTEST_SKIP in SetUp keeps the test body from
// running, so a machine without the plug-in reports these tests as skipped, not failed.
class ZamChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!juce::File("/usr/lib/vst3/ZamComp.vst3").exists())
            GTEST_SKIP() << "zam-plugins is not installed";
    }
};

// With a plug-in in the chain, capturing its state suspends it: a debounced
// save waits while the output is heard, and is written once nothing has been
// heard for 1.2 s.
TEST_F(ZamChain, DebouncedSaveWaitsWhileTheOutputIsHeard)
{
    tavreltest::TempDir dir;
    SlotsRig rig(dir.file());
    rig.slots->loadInternalTimbres(0, nullptr, 0);
    rig.slots->loadPluginIntoSlot(1, rig.describe("ZamComp.vst3"), nullptr, false, false);
    // The plug-in joins the graph while messages are pumped, not within the load call, so its node
    // must be awaited before anything relies on it.
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[1].nodeId != NodeID(); }));
    // Precondition of this test: the wait for silence concerns chains that host a plug-in.
    ASSERT_TRUE(rig.chain->chainHostsPlugins());
    const auto saved = [&] { return rig.settings->getValue("chain").isNotEmpty(); };
    rig.audibleOutputMs = juce::Time::getMillisecondCounterHiRes();
    rig.chain->requestChainSave(false);
    EXPECT_FALSE(SlotsRig::pumpUntil(
        [&] {
            // Keeps the output counted as heard up to the present moment, so the 1.2 s of silence
            // can't begin until this loop ends.
            rig.audibleOutputMs = juce::Time::getMillisecondCounterHiRes();
            return saved();
        },
        5000))
        << "the chain was written (its plug-in suspended) while the output was heard";
    const double lastHeard = rig.audibleOutputMs;
    ASSERT_TRUE(SlotsRig::pumpUntil(saved, 15000)) << "never written after the output fell silent";
    EXPECT_GT(juce::Time::getMillisecondCounterHiRes() - lastHeard, 1200.0);
}

TEST_F(ZamChain, HostedEffectAndItsStateComeBack)
{
    tavreltest::TempDir dir;
    juce::String savedState;
    juce::String identifier;
    {
        SlotsRig rig(dir.file());
        rig.slots->loadInternalTimbres(0, nullptr, 0);
        const auto comp = rig.describe("ZamComp.vst3");
        identifier = comp.createIdentifierString();
        rig.slots->loadPluginIntoSlot(1, comp, nullptr, false, false);
        ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[1].nodeId != NodeID(); }));
        EXPECT_TRUE(rig.chain->chainHostsPlugins());
        ASSERT_TRUE(rig.chain->saveChainState());
        auto xml = rig.settings->getXmlValue("chain");
        EXPECT_EQ(slotAttr(*xml, 1, "id"), identifier);
        savedState = slotAttr(*xml, 1, "state");
        EXPECT_TRUE(savedState.isNotEmpty());
    }
    SlotsRig rig(dir.file());
    // The returned description is dropped; the call is made for its effect on the new rig, ahead
    // of the restore that has to load this plug-in by its id.
    rig.describe("ZamComp.vst3");
    rig.chain->restoreChainState();
    ASSERT_TRUE(SlotsRig::pumpUntil([&] { return (*rig.slots)[1].nodeId != NodeID(); }));
    // The saved state is handed to the new instance before it joins the graph.
    auto* p = (*rig.slots)[1].processor.load();
    {
        juce::MemoryBlock now;
        p->getStateInformation(now);
        // The state attribute is the plug-in's own state block in base-64, so reading the block
        // back from the new instance must give the same text.
        EXPECT_EQ(now.toBase64Encoding(), savedState);
    }
    EXPECT_EQ((*rig.slots)[1].slotId, identifier);
}
