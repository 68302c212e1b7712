/*
 * Loads real VST3 effects into the insert slots of a TimbresProcessor and follows them through
 * processing, saving, restoring, refusal and replacement. A plug-in file is first scanned into a
 * description, and the engine needs the format manager and plug-in lists linked before it can load
 * from that description. Loading is asynchronous: a start call returns at once, and the result
 * reaches a Completion while the test pumps messages. A generation number per slot decides whether
 * a late result still counts. Instances that were replaced are parked in the slot's retired
 * entries until the host reports nothing in flight.
 */
#include "tests/engine/state/StateTestSupport.h"
#include "support/EngineHostStub.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Real VST3 effects from Debian's zam-plugins package.
const char* const zamVerb = "/usr/lib/vst3/ZamVerb.vst3";
const char* const zamComp = "/usr/lib/vst3/ZamCompX2.vst3";

// The engine receives these three objects by address, so a Hosting has to outlive the engine it is
// linked to, or another one must be linked first.
struct Hosting
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;

    // The manager takes ownership of the raw pointer. This is the single format added, which is
    // why scan can ask for index 0.
    Hosting() { formats.addFormat(new juce::VST3PluginFormat()); }

    // Returns null when the file yields no plug-in, so callers must check before dereferencing. A
    // file holding several types gives its first one.
    std::unique_ptr<juce::PluginDescription> scan(const char* path)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        // With true, a file already listed and unchanged is answered from the list instead of
        // being opened again.
        known.scanAndAddFile(path, true, found, *formats.getFormat(0));
        if (found.isEmpty())
            return nullptr;
        // A copy is returned because the array deletes its descriptions when this function ends.
        return std::make_unique<juce::PluginDescription>(*found[0]);
    }

    void link(TimbresProcessor& e) { tavreltest::setPluginHostingContext(e, &known, &formats, &quarantine); }
};

// Keeps what a load reported. The call count lets a test tell a dropped result (0) from a
// delivered one (1) and from a repeated one.
struct Completion
{
    int calls = 0;
    bool ok = false;
    juce::String error;
    HostedPluginSlots::Completion callback()
    {
        // The lambda holds a pointer to this object, so the Completion must stay in place until
        // the result has been delivered or dropped.
        return [this](bool result, const juce::String& text) {
            ++calls;
            ok = result;
            error = text;
        };
    }
};

class HostedSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A VST3 bundle is a folder here, so the test is for a directory and not for a file.
        if (!juce::File(zamVerb).isDirectory())
            GTEST_SKIP() << "zam-plugins is not installed";
        verb = hosting.scan(zamVerb);
        comp = hosting.scan(zamComp);
        ASSERT_NE(verb, nullptr);
        ASSERT_NE(comp, nullptr);
        hosting.link(engine);
        engine.prepareToPlay(48000.0, 256);
    }

    void TearDown() override { engine.releaseResources(); }

    // Starts a load and pumps messages until it reports. True means that a result came, not that
    // the plug-in loaded, so callers check c.ok as well. Pass a fresh Completion: one whose count
    // is already above zero would end the wait at once.
    bool load(int slot, const juce::PluginDescription& d, Completion& c, const juce::MemoryBlock& state = {})
    {
        if (!engine.getHostedPluginSlots().loadInsertPluginAsync(slot, d, state, c.callback(), false))
            return false;
        return statetest::pumpUntil([&c] { return c.calls > 0; });
    }

    // Members are destroyed in reverse order, so the engine goes first, while the lists and
    // formats it points to still exist.
    Hosting hosting;
    std::unique_ptr<juce::PluginDescription> verb, comp;
    TimbresProcessor engine;
};

TEST_F(HostedSlots, InsertLoadsAndProcessesAudio)
{
    Completion done;
    ASSERT_TRUE(load(0, *verb, done));
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(done.calls, 1);
    auto* slot = engine.getHostedPluginSlots().insertSlots().get(0);
    auto* inst = slot->instance.load();
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(slot->prepared.load());
    EXPECT_FALSE(slot->loadInFlight.load());
    EXPECT_TRUE(engine.getHostedPluginSlots().getInsertPending(0).id.isEmpty());

    // An impulse through the reverb leaves a tail long after the impulse itself.
    const int channels = juce::jmax(2, inst->getTotalNumInputChannels(), inst->getTotalNumOutputChannels());
    // Processing is in place, so the buffer needs as many channels as the larger of the plug-in's
    // input and output counts.
    juce::AudioBuffer<float> block(channels, 256);
    juce::MidiBuffer midi;
    double tailEnergy = 0.0;
    bool finite = true;
    // 120 blocks of 256 samples are 30720 samples, 640 ms at 48 kHz. The last 100 blocks are
    // summed as tail.
    for (int b = 0; b < 120; ++b)
    {
        block.clear();
        if (b == 0)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample(ch, 0, 1.0f);
        inst->processBlock(block, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float s = block.getSample(ch, i);
                finite = finite && std::isfinite(s);
                if (b >= 20) // from 107 ms on
                    tailEnergy += (double) s * s;
            }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(tailEnergy, 1e-6);

    // The engine runs its master insert without trouble.
    juce::AudioBuffer<float> out(2, 256);
    for (int b = 0; b < 20; ++b)
    {
        out.clear();
        engine.processBlock(out, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(0, i)));
    }

    // The slot object outlives its plug-in and can still be read afterwards. The instance pointer
    // must not be used past this call.
    engine.getHostedPluginSlots().clearInsertSlot(0);
    EXPECT_EQ(slot->instance.load(), nullptr);
}

TEST_F(HostedSlots, InsertStateIsSavedAndRestoredInsideTheEngineState)
{
    Completion done;
    ASSERT_TRUE(load(5, *comp, done));
    ASSERT_TRUE(done.ok) << done.error;
    auto* inst = engine.getHostedPluginSlots().insertSlots().get(5)->instance.load();
    ASSERT_NE(inst, nullptr);
    ASSERT_GT(inst->getParameters().size(), 1);
    auto* param = inst->getParameters()[1];
    param->setValueNotifyingHost(0.3f);
    // The plug-in takes parameter changes with its next block.
    juce::AudioBuffer<float> block(juce::jmax(2, inst->getTotalNumInputChannels(), inst->getTotalNumOutputChannels()), 256);
    block.clear();
    juce::MidiBuffer midi;
    inst->processBlock(block, midi);
    engine.getHostedPluginSlots().setInsertSlotState(5, 0);

    const auto saved = statetest::save(engine);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    auto* insert = xml->getChildByName("INSERT");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->getIntAttribute("slot"), 5);
    EXPECT_EQ(insert->getStringAttribute("id"), comp->createIdentifierString());
    EXPECT_TRUE(insert->getStringAttribute("state").isNotEmpty());
    EXPECT_EQ(insert->getStringAttribute("route"), "insert");

    TimbresProcessor other;
    hosting.link(other);
    other.prepareToPlay(48000.0, 256);
    other.setStateInformation(saved.getData(), (int) saved.getSize());
    // The restored plug-in is also created asynchronously, so the slot may still be empty when
    // setStateInformation returns.
    ASSERT_TRUE(statetest::pumpUntil([&other] { return other.getHostedPluginSlots().insertSlots().get(5)->instance.load() != nullptr; }));
    auto* restored = other.getHostedPluginSlots().insertSlots().get(5)->instance.load();
    ASSERT_GT(restored->getParameters().size(), 1);
    // The restored instance was given the saved block: it reports the same state.
    juce::MemoryBlock savedState, restoredState;
    // The attribute holds the text form written by MemoryBlock, and the same class has to decode
    // it before the bytes can be compared.
    ASSERT_TRUE(savedState.fromBase64Encoding(insert->getStringAttribute("state")));
    restored->getStateInformation(restoredState);
    EXPECT_TRUE(savedState == restoredState);
    auto again = statetest::saveXml(other);
    auto* insert2 = again->getChildByName("INSERT");
    ASSERT_NE(insert2, nullptr);
    EXPECT_EQ(insert2->getStringAttribute("id"), comp->createIdentifierString());
    EXPECT_EQ(insert2->getStringAttribute("state"), insert->getStringAttribute("state"));
    EXPECT_EQ(insert2->getStringAttribute("route"), "insert");
    // TearDown releases the fixture's engine but knows nothing of this second one.
    other.releaseResources();
}

TEST_F(HostedSlots, BlockedPluginsAreRefused)
{
    Completion done;
    // The entry is added in capitals, so the load is refused only if the comparison ignores case.
    hosting.known.addToBlacklist(juce::String(verb->fileOrIdentifier).toUpperCase());
    EXPECT_TRUE(engine.getHostedPluginSlots().isPluginBlocked(*verb));
    EXPECT_FALSE(engine.getHostedPluginSlots().loadInsertPluginAsync(0, *verb, {}, done.callback(), false));
    // With the block list empty again, the next refusal must come from the quarantine list.
    hosting.known.clearBlacklistedFiles();
    hosting.quarantine.add(comp->fileOrIdentifier);
    EXPECT_FALSE(engine.getHostedPluginSlots().loadInsertPluginAsync(0, *comp, {}, done.callback(), false));
    // The reverb is no longer blocked, so these two refusals come from the slot numbers, one above
    // the range and one below it.
    EXPECT_FALSE(engine.getHostedPluginSlots().loadInsertPluginAsync(58, *verb, {}, done.callback(), false));
    EXPECT_FALSE(engine.getHostedPluginSlots().loadInsertPluginAsync(-1, *verb, {}, done.callback(), false));
    // A refused start is told by the return value alone; the callback stays silent.
    EXPECT_EQ(done.calls, 0);

    // A restored insert whose plug-in is blocked stays a pending identity, saved as read.
    juce::XmlElement root("TIMBRES2");
    auto* insert = root.createNewChildElement("INSERT");
    insert->setAttribute("slot", 3);
    insert->setAttribute("id", comp->createIdentifierString());
    insert->setAttribute("state", "");
    statetest::restoreXml(engine, root);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(3)->instance.load(), nullptr);
    const auto pending = engine.getHostedPluginSlots().getInsertPending(3);
    EXPECT_TRUE(pending.pending);
    EXPECT_TRUE(pending.hasDescription);
    auto xml = statetest::saveXml(engine);
    ASSERT_NE(xml->getChildByName("INSERT"), nullptr);
    EXPECT_EQ(xml->getChildByName("INSERT")->getStringAttribute("id"), comp->createIdentifierString());
}

TEST_F(HostedSlots, StaleCompletionsAreDroppedByGeneration)
{
    // Results are held back while callbacks are deferred; a removal meanwhile
    // moves the generation on, so the held result is dropped silently.
    Completion first;
    engine.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(2, *verb, {}, first.callback(), false));
    // The condition is never true, so this simply runs the message loop for 200 ms, giving the
    // result time to arrive and be held.
    statetest::pumpUntil([] { return false; }, 200);
    engine.getHostedPluginSlots().clearInsertSlot(2);
    engine.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    statetest::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(2)->instance.load(), nullptr);

    // Two quick loads into one slot: only the second is committed.
    Completion a, b;
    engine.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(2, *verb, {}, a.callback(), false));
    // Starting the second load makes the first one stale, although both results are still to be
    // handed out.
    ASSERT_TRUE(engine.getHostedPluginSlots().loadInsertPluginAsync(2, *comp, {}, b.callback(), false));
    engine.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    ASSERT_TRUE(statetest::pumpUntil([&b] { return b.calls > 0; }));
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(a.calls, 0);
    auto* inst = engine.getHostedPluginSlots().insertSlots().get(2)->instance.load();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getPluginDescription().createIdentifierString(), comp->createIdentifierString());
}

TEST_F(HostedSlots, ReplacedInstancesAreRetiredAndFreedOffTheAudioThread)
{
    // A count of 1 stands for one host operation in flight, which forbids freeing retired
    // instances.
    std::atomic<std::uint32_t> busy { 1 };
    tavreltest::setHostBusyCount(engine, &busy);
    for (int i = 0; i < 3; ++i)
    {
        Completion c;
        // Slot 1 gets reverb, compressor, reverb. The second and third loads each retire their
        // predecessor, which makes the two counted below.
        ASSERT_TRUE(load(1, i % 2 == 0 ? *verb : *comp, c));
        ASSERT_TRUE(c.ok);
    }
    // Two replaced instances wait while the host has an operation in flight.
    int waiting = 0;
    for (const auto& r : engine.getHostedPluginSlots().insertSlots().get(1)->retired)
        waiting += r.instance != nullptr ? 1 : 0;
    EXPECT_EQ(waiting, 2);
    busy.store(0x80000000u); // closing bit only: nothing in flight
    engine.getHostedPluginSlots().releaseRetiredPlugins();
    waiting = 0;
    for (const auto& r : engine.getHostedPluginSlots().insertSlots().get(1)->retired)
        waiting += r.instance != nullptr ? 1 : 0;
    EXPECT_EQ(waiting, 0);
    // The engine was given the address of a local variable, so it has to let go before the test
    // returns.
    tavreltest::setHostBusyCount(engine, nullptr);
}
} // namespace
