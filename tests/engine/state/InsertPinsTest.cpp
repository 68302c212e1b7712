// Pins of insert plug-in instances: acquire and release, the 8 acquisition
// entries per slot, and freeing of retired instances only when nobody pins them.
#include "tests/engine/state/FakePluginFormat.h"
#include "tests/engine/state/StateTestSupport.h"
#include "support/EngineHostStub.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using statetest::FakeInsert;
using statetest::FakePluginFormat;

// What one load reported, copied out to the test once the load is over.
struct Outcome
{
    int calls = 0;
    bool ok = false;
    juce::String error;
};

// Uses the in-memory format, so these tests need no installed plug-in, and a name starting with
// "broken" gives a creation failure on demand.
class InsertPins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        engine.prepareToPlay(48000.0, 256);
    }
    void TearDown() override
    {
        // Tests lend the engine a counter from their own stack, which is gone by now. The pointer
        // is dropped before releaseResources can have a reason to read it.
        tavreltest::setHostBusyCount(engine, nullptr);
        engine.releaseResources();
    }

    // Loads by name and waits for the result. The start itself is expected to succeed; a failure
    // that shows up later is returned in the Outcome, as with the swap refused for lack of
    // entries. The callback writes to a local by reference, so the wait must come before the
    // return.
    Outcome load(int slot, const juce::String& name)
    {
        Outcome o;
        const bool started = engine.getHostedPluginSlots().loadInsertPluginAsync(slot, FakePluginFormat::describe(name), {}, [&o](bool ok, const juce::String& e) {
            ++o.calls;
            o.ok = ok;
            o.error = e;
        }, false);
        EXPECT_TRUE(started);
        EXPECT_TRUE(statetest::pumpUntil([&o] { return o.calls > 0; }));
        return o;
    }

    // Counts the instances waiting to be freed. Entries with a null instance are free places, not
    // retired plug-ins.
    int retiredCount(int slot)
    {
        int n = 0;
        for (const auto& r : engine.getHostedPluginSlots().insertSlots().get(slot)->retired)
            n += r.instance != nullptr ? 1 : 0;
        return n;
    }

    // Declared before the engine so that it is destroyed after it, since the engine holds pointers
    // into it.
    statetest::FakeHosting hosting;
    TimbresProcessor engine;
};

TEST_F(InsertPins, AcquireOnAnEmptyOrInvalidSlotGivesNone)
{
    // Slot 4 exists but holds nothing, while -1 and 58 are outside the range. All three give null,
    // so a reader needs just one check.
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(4), nullptr);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(-1), nullptr);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(58), nullptr);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(4, nullptr); // harmless
    EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());
}

TEST_F(InsertPins, AcquirePinsTheCurrentInstanceAndReleaseUnpins)
{
    ASSERT_TRUE(load(4, "A").ok);
    auto* current = engine.getHostedPluginSlots().insertSlots().get(4)->instance.load();
    auto* pinned = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(4);
    EXPECT_EQ(pinned, current);
    EXPECT_FALSE(engine.getHostedPluginSlots().areHostedPluginsIdle());
    // Pins are counted, not merely flagged: two acquires of the same instance need two releases
    // before the engine is idle.
    auto* twice = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(4);
    EXPECT_EQ(twice, current);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(4, twice);
    EXPECT_FALSE(engine.getHostedPluginSlots().areHostedPluginsIdle());
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(4, pinned);
    EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());
    // A release without a pin never drives the count below zero.
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(4, current);
    EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());
    // Acquiring again after the surplus release shows that the slot still works and pins the same
    // instance.
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(4), current);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(4, current);

    // The host's operations in flight (closing bit ignored) also keep it busy.
    std::atomic<std::uint32_t> busy { 0x80000000u };
    tavreltest::setHostBusyCount(engine, &busy);
    EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());
    // The top bit is the closing mark and the low bits are the count, so this value means closing
    // with one operation in flight.
    busy.store(0x80000001u);
    EXPECT_FALSE(engine.getHostedPluginSlots().areHostedPluginsIdle());
}

TEST_F(InsertPins, APinnedRetiredInstanceLivesUntilItsPinIsReleased)
{
    ASSERT_TRUE(load(2, "A").ok);
    auto* first = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(2);
    ASSERT_NE(first, nullptr);
    // The live count is shared by the whole process, so the test compares against this starting
    // value and not against fixed numbers.
    const int liveBefore = FakeInsert::live().load();

    ASSERT_TRUE(load(2, "B").ok);
    // A pin does not hold up the swap. The new instance becomes current at once and the pinned one
    // moves to the retired entries.
    EXPECT_NE(engine.getHostedPluginSlots().insertSlots().get(2)->instance.load(), first);
    EXPECT_EQ(retiredCount(2), 1);
    EXPECT_EQ(FakeInsert::live().load(), liveBefore + 1); // old one still alive
    // The reader can still use what it pinned.
    static_cast<FakeInsert*>(first)->gain->setValueNotifyingHost(0.25f);
    // A new acquire gets the new instance.
    auto* second = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(2);
    EXPECT_EQ(second, engine.getHostedPluginSlots().insertSlots().get(2)->instance.load());
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(2, second);

    // No host counter is set in this test, so the reader's pin is the one thing that keeps the old
    // instance here.
    engine.getHostedPluginSlots().releaseRetiredPlugins();
    EXPECT_EQ(retiredCount(2), 1);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(2, first);
    engine.getHostedPluginSlots().releaseRetiredPlugins();
    EXPECT_EQ(retiredCount(2), 0);
    EXPECT_EQ(FakeInsert::live().load(), liveBefore);

    // Removing the slot retires and frees its instance; acquire then gives none.
    engine.getHostedPluginSlots().clearInsertSlot(2);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(2), nullptr);
    EXPECT_EQ(FakeInsert::live().load(), liveBefore - 1);
}

TEST_F(InsertPins, AllEightEntriesInUseRefuseTheSwapUntilOneIsFreed)
{
    std::atomic<std::uint32_t> busy { 1 }; // nothing retired may be freed
    tavreltest::setHostBusyCount(engine, &busy);
    ASSERT_TRUE(load(9, "P0").ok);
    // Pins P0, so it has two reasons to stay: this pin and the busy host. The second half of the
    // test removes them one at a time.
    auto* pinned = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(9);
    ASSERT_NE(pinned, nullptr);
    // Seven more swaps fill the other seven entries (one current, six retired + the pinned one).
    for (int i = 1; i < 8; ++i)
    {
        const auto o = load(9, "P" + juce::String(i));
        ASSERT_TRUE(o.ok) << i << " " << o.error;
    }
    // P7 is current and P0 to P6 are retired, so all eight entries are taken.
    EXPECT_EQ(retiredCount(9), 7);
    auto* current = engine.getHostedPluginSlots().insertSlots().get(9)->instance.load();

    // A ninth entry would be needed. The load still starts, and the refusal arrives through the
    // completion, once, leaving P7 in place.
    const auto refused = load(9, "P8");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.error, "Muitas trocas de insert ainda estao em uso; tente novamente");
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(9)->instance.load(), current); // nothing changed
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(9)->loadInFlight.load());

    // Once the host is idle the unpinned retired instances go; the pinned one stays.
    busy.store(0);
    // P1 to P6 are freed here. P0 stays because of its pin, which leaves a count of 1.
    engine.getHostedPluginSlots().releaseRetiredPlugins();
    EXPECT_EQ(retiredCount(9), 1);
    // The freed entries make room again. This swap retires P7, which has no pin and can go as
    // well, so the last count is 0.
    ASSERT_TRUE(load(9, "P9").ok);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(9, pinned);
    engine.getHostedPluginSlots().releaseRetiredPlugins();
    EXPECT_EQ(retiredCount(9), 0);
    EXPECT_TRUE(engine.getHostedPluginSlots().areHostedPluginsIdle());
}

TEST_F(InsertPins, BothPluginCallbacksHearOfAnInsertBeforeItGoes)
{
    // Both callbacks append to these local lists by reference, so they are unset before the test
    // ends; otherwise the engine's teardown could write to dead lists.
    std::vector<std::pair<int, juce::AudioPluginInstance*>> removals, edits;
    tavreltest::setInsertRemovalCallback(engine, [&](int slot, juce::AudioPluginInstance* p) { removals.push_back({ slot, p }); });
    engine.setEditorCallback([&](TimbresProcessor::HostedPluginLocation l, int i, juce::AudioPluginInstance* p) {
        EXPECT_EQ(l, TimbresProcessor::HostedPluginLocation::insertSlot);
        edits.push_back({ i, p });
    });
    ASSERT_TRUE(load(11, "A").ok);
    auto* first = engine.getHostedPluginSlots().insertSlots().get(11)->instance.load();
    ASSERT_TRUE(load(11, "B").ok);
    auto* second = engine.getHostedPluginSlots().insertSlots().get(11)->instance.load();
    engine.getHostedPluginSlots().clearInsertSlot(11);
    // The swap to B reports the first instance and the clearing reports the second. The pointers
    // are compared as values and never followed, as the plug-ins may be freed by now.
    const std::vector<std::pair<int, juce::AudioPluginInstance*>> expected { { 11, first }, { 11, second } };
    EXPECT_EQ(removals, expected);
    EXPECT_EQ(edits, expected);
    engine.setEditorCallback(nullptr);
    tavreltest::setInsertRemovalCallback(engine, nullptr);
}

TEST_F(InsertPins, ARestoredInsertThatFailsToLoadEmptiesTheSlotAndKeepsItsIdentity)
{
    ASSERT_TRUE(load(12, "A").ok); // something to be replaced
    const auto broken = FakePluginFormat::describe("broken");
    // Registering the description lets the restore find the plug-in by its identifier, so the
    // failure comes from creating it and not from looking it up.
    hosting.known.addType(broken);
    juce::XmlElement root("TIMBRES2");
    auto* insert = root.createNewChildElement("INSERT");
    insert->setAttribute("slot", 12);
    insert->setAttribute("id", broken.createIdentifierString());
    insert->setAttribute("state", "AQID");
    insert->setAttribute("route", "insert");
    insert->setAttribute("bypass", 1);
    statetest::restoreXml(engine, root);
    // Waits a fixed 100 ms, as an emptied slot has no completion to wait for.
    statetest::pumpUntil([] { return false; }, 100);
    auto* slot = engine.getHostedPluginSlots().insertSlots().get(12);
    EXPECT_EQ(slot->instance.load(), nullptr);
    EXPECT_FALSE(slot->loadInFlight.load());
    // Saving now must write back the identity, state text, route and bypass that were read, so a
    // project does not lose an insert that could not be loaded this time.
    auto xml = statetest::saveXml(engine);
    auto* saved = xml->getChildByName("INSERT");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getIntAttribute("slot"), 12);
    EXPECT_EQ(saved->getStringAttribute("id"), broken.createIdentifierString());
    EXPECT_EQ(saved->getStringAttribute("state"), "AQID");
    EXPECT_EQ(saved->getStringAttribute("route"), "insert");
    EXPECT_TRUE(saved->getBoolAttribute("bypass"));
}

TEST_F(InsertPins, LoadsStartedWithAnotherFormatManagerAreDropped)
{
    Outcome o;
    engine.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral(); // hold the result back while the context changes
    ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(13, FakePluginFormat::describe("A"), {}, [&o](bool ok, const juce::String&) {
        ++o.calls;
        o.ok = ok;
    }, false));
    statetest::pumpUntil([] { return false; }, 100);
    // The pump has given creation time to finish, but its result is held back, so the slot still
    // counts as loading.
    EXPECT_TRUE(engine.getHostedPluginSlots().insertSlots().get(13)->loadInFlight.load());
    statetest::FakeHosting other;
    other.link(engine);
    // Linking another context ends the pending load at once, without waiting for the held result.
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(13)->loadInFlight.load());
    engine.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    statetest::pumpUntil([] { return false; }, 100);
    // The result released after the change belongs to the former context, so it neither reaches
    // the callback nor fills the slot.
    EXPECT_EQ(o.calls, 0);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(13)->instance.load(), nullptr);
    // The second hosting is a local and dies before the engine, so the engine is pointed back at
    // the fixture's one first.
    hosting.link(engine);
}

TEST_F(InsertPins, GenerationCheckedRemovalLeavesTheSlotAwaitingRestore)
{
    ASSERT_TRUE(load(6, "A").ok);
    // Taken while A is loaded. Loading B moves the generation on, so a removal asked for with this
    // number must leave B alone.
    const auto stale = engine.getHostedPluginSlots().currentGeneration(6);
    ASSERT_TRUE(load(6, "B").ok);
    EXPECT_FALSE(engine.getHostedPluginSlots().clearInsertSlotIfCurrent(6, stale));
    EXPECT_NE(engine.getHostedPluginSlots().insertSlots().get(6)->instance.load(), nullptr);
    const auto now = engine.getHostedPluginSlots().currentGeneration(6);
    EXPECT_TRUE(engine.getHostedPluginSlots().clearInsertSlotIfCurrent(6, now));
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(6)->instance.load(), nullptr);
    // Removal by generation also marks the slot as awaiting a restore, and acquiring from it gives
    // null in that state.
    EXPECT_TRUE(engine.getHostedPluginSlots().insertSlots().get(6)->awaitingRestore.load());
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(6), nullptr);
}
} // namespace
