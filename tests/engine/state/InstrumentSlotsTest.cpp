#include "tests/engine/state/StateTestSupport.h"
#include "support/InMemoryPluginFormat.h"
#include "support/StubProcessor.h"
#include "support/EngineHostStub.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
// In-process instrument plug-ins served through a plug-in format of their own, so
// the engine's asynchronous creation path is exercised end to end. The kind is
// chosen by the description's file: "synth" (an instrument), "rejecting" (throws
// on its saved state), "organ-effect" (audio in and out, not an instrument),
// "silent" (no output), "deaf" (no MIDI), "kontakt" (eight stereo outputs).
class TestInstrument : public tavreltest::StubPluginInstance
{
public:
    // The layout comes from a static function because the base class is constructed before the
    // member kind exists; both initialisers read the constructor's parameter.
    explicit TestInstrument(const juce::String& kind) : tavreltest::StubPluginInstance(layoutFor(kind)), kind(kind) {}

    static BusesProperties layoutFor(const juce::String& kind)
    {
        // withInput and withOutput return a changed copy, so each result is assigned back to b.
        BusesProperties b;
        if (kind == "organ-effect")
            b = b.withInput("In", juce::AudioChannelSet::stereo(), true);
        // This choice is separate from the input test above, so "organ-effect" ends up with one
        // input and one output. "kontakt" starts with 8 enabled stereo buses, 16 channels in
        // total, and "silent" reaches the return with no bus.
        if (kind == "kontakt")
        {
            for (int i = 0; i < 8; ++i)
                b = b.withOutput("Out " + juce::String(i + 1), juce::AudioChannelSet::stereo(), true);
        }
        else if (kind != "silent")
            b = b.withOutput("Out", juce::AudioChannelSet::stereo(), true);
        return b;
    }

    juce::String kind;
    // The last state block the instrument accepted, read as text. It stays empty until a restore
    // succeeds, which lets a test tell a restored instance from a fresh one.
    juce::String restored;

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = kind; }
    const juce::String getName() const override { return kind; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    // Agreeing to every layout lets the host switch single outputs off, which the eight-output
    // test relies on.
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    bool acceptsMidi() const override { return kind != "deaf"; }
    void getStateInformation(juce::MemoryBlock& m) override
    {
        const auto text = "saved-" + kind;
        // The byte count leaves out the terminating zero, so "saved-synth" is stored as exactly 11
        // bytes and compares equal after a round trip.
        m.replaceAll(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    void setStateInformation(const void* data, int size) override
    {
        // Throwing before the assignment below leaves restored empty for a rejected state.
        if (kind == "rejecting")
            throw std::runtime_error("state rejected");
        // The block carries no terminator, so size is what bounds the read.
        restored = juce::String::fromUTF8((const char*) data, size);
    }
};

class TestFormat : public tavreltest::InMemoryPluginFormat
{
public:
    TestFormat() : tavreltest::InMemoryPluginFormat("TavrelTest") {}

protected:
    void createPluginInstance(const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        // The callback runs inside this call, with either an instance or a null pointer plus a
        // text. ValidationTable expects that text to reach the load's completion word for word.
        if (d.fileOrIdentifier == "missing")
            callback(nullptr, "nao encontrado");
        else
            callback(std::make_unique<TestInstrument>(d.fileOrIdentifier), {});
    }
};

// Equal kinds give equal descriptions, so createIdentifierString() can be recomputed in a test and
// compared with a saved vstId or a tone key. The output count is 2 even for "silent" and
// "kontakt"; their real buses show up once the instance exists.
juce::PluginDescription describe(const juce::String& kind, bool instrument = true)
{
    juce::PluginDescription d;
    d.name = kind;
    d.fileOrIdentifier = kind;
    d.pluginFormatName = "TavrelTest";
    d.isInstrument = instrument;
    d.uniqueId = kind.hashCode();
    d.numOutputChannels = 2;
    return d;
}

// Loads through the engine and returns the completion's error (empty on success).
juce::String loadInstrument(TimbresProcessor& engine, int channel, const juce::PluginDescription& d, bool user,
                            const juce::MemoryBlock& state = {})
{
    int calls = 0;
    // This marker survives if no completion arrives during the wait, so an unanswered load cannot
    // pass for a success, which is the empty string.
    juce::String error = "<nada>";
    // A false return means the load was turned down at once, and it gets a marker of its own to
    // keep it apart from a failure reported by the completion.
    if (!engine.getHostedPluginSlots().loadInstrumentPluginAsync(channel, d, user, state, [&](bool ok, const juce::String& text) {
            ++calls;
            error = ok ? juce::String() : text;
        }))
        return "<recusado>";
    statetest::pumpUntil([&calls] { return calls > 0; });
    return error;
}

// The lists are handed to the engine by address. Members are destroyed in reverse order, so
// declaring engine last makes it go first, while the lists still exist.
struct Instruments : ::testing::Test
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    TimbresProcessor engine;

    void SetUp() override
    {
        // The manager takes ownership of both formats. Their order matters: the VST3 format has to
        // be index 1 for the getFormat(1) call in the real-plug-in test.
        formats.addFormat(new TestFormat());
        formats.addFormat(new juce::VST3PluginFormat());
        for (auto kind : { "synth", "rejecting", "silent", "deaf", "kontakt", "missing" })
            known.addType(describe(kind));
        known.addType(describe("organ-effect", false));
        tavreltest::setPluginHostingContext(engine, &known, &formats, &quarantine);
        engine.prepareToPlay(48000.0, 256);
    }
    void TearDown() override { engine.releaseResources(); }

    juce::String load(int channel, const juce::PluginDescription& d, bool user, const juce::MemoryBlock& state = {})
    {
        return loadInstrument(engine, channel, d, user, state);
    }
};

TEST_F(Instruments, ValidationTable)
{
    struct Case
    {
        juce::PluginDescription description;
        juce::String error;
    };
    // "synth" has to come first: each later row fails on the same channel 2, so the checks after
    // the loop can show that four failed loads left it in place.
    const Case cases[] = {
        { describe("synth"), {} },
        { describe("organ-effect", false), "Plugin validado como efeito, nao instrumento" },
        { describe("silent"), "Instrumento nao oferece saida de audio" },
        { describe("deaf"), "Instrumento nao aceita MIDI" },
        { describe("missing"), "nao encontrado" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(2, c.description, true), c.error) << c.description.name;
    // The last good load stays in place.
    ASSERT_NE(engine.getChannelProcessor(2), nullptr);
    EXPECT_EQ(engine.getChannelProcessor(2)->getName(), "synth");
    EXPECT_TRUE(engine.getSoundMask() & (1u << 2));
}

TEST_F(Instruments, RealEffectIsRefusedAsInstrument)
{
    // A VST3 plug-in is a bundle directory here, hence isDirectory() rather than a plain file
    // test.
    if (!juce::File("/usr/lib/vst3/ZamVerb.vst3").isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    juce::OwnedArray<juce::PluginDescription> found;
    known.scanAndAddFile("/usr/lib/vst3/ZamVerb.vst3", true, found, *formats.getFormat(1));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(load(0, *found[0], true), "Plugin validado como efeito, nao instrumento");
    EXPECT_EQ(engine.getChannelProcessor(0), nullptr);
}

TEST_F(Instruments, KontaktPlaysThroughItsFirstOutputOnly)
{
    EXPECT_EQ(load(4, describe("kontakt"), true), "");
    auto* inst = engine.getChannelProcessor(4);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getBusCount(false), 8);
    EXPECT_TRUE(inst->getBus(false, 0)->isEnabled());
    // The seven extra buses are disabled, not removed, so the bus count stays 8 while the channel
    // total drops from 16 to 2.
    for (int b = 1; b < 8; ++b)
        EXPECT_FALSE(inst->getBus(false, b)->isEnabled());
    EXPECT_EQ(inst->getTotalNumOutputChannels(), 2);
}

TEST_F(Instruments, StateRoundTripAndARejectedStateIsKept)
{
    EXPECT_EQ(load(1, describe("synth"), true), "");
    auto xml = statetest::saveXml(engine);
    juce::XmlElement* layer = nullptr;
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
        if (l->getIntAttribute("index") == 1)
            layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getStringAttribute("vstId"), describe("synth").createIdentifierString());
    juce::MemoryBlock state;
    // MemoryBlock's text form is JUCE's own, not standard Base64, so the same class has to decode
    // it.
    ASSERT_TRUE(state.fromBase64Encoding(layer->getStringAttribute("vstState")));
    EXPECT_EQ(state.toString(), "saved-synth");

    // A restore loads it again and hands it the saved block.
    TimbresProcessor other;
    tavreltest::setPluginHostingContext(other, &known, &formats, &quarantine);
    other.prepareToPlay(48000.0, 256);
    statetest::restoreXml(other, *xml);
    // The restore starts an asynchronous load, so the instance appears after messages have been
    // pumped.
    ASSERT_TRUE(statetest::pumpUntil([&other] { return other.getChannelProcessor(1) != nullptr; }));
    EXPECT_EQ(static_cast<TestInstrument*>(other.getChannelProcessor(1))->restored, "saved-synth");

    // A plug-in that rejects its saved state: the channel stays without it and the
    // next save still names it with the saved state.
    layer->setAttribute("vstId", describe("rejecting").createIdentifierString());
    // "abc" differs from what the plug-in itself would save ("saved-rejecting"), so finding it in
    // the next save shows that the restored block was kept.
    layer->setAttribute("vstState", juce::MemoryBlock("abc", 3).toBase64Encoding());
    statetest::restoreXml(other, *xml);
    // A failed restore gives no event to wait for, so the condition is always false and the pump
    // runs for its full time.
    statetest::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(other.getChannelProcessor(1), nullptr);
    auto again = statetest::saveXml(other);
    for (auto* l : again->getChildWithTagNameIterator("LAYER"))
        if (l->getIntAttribute("index") == 1)
        {
            EXPECT_EQ(l->getStringAttribute("vstId"), describe("rejecting").createIdentifierString());
            EXPECT_EQ(l->getStringAttribute("vstState"), juce::MemoryBlock("abc", 3).toBase64Encoding());
        }
    other.releaseResources();
}

TEST_F(Instruments, UserLoadStartsFromDefaultsThenTheStoredToneOfThatPlugin)
{
    const auto& p = engine.channelParameters(6);
    // Values away from the defaults, so that the reset done by the load is visible.
    statetest::setPlain(p.attack, 1.5f);
    statetest::setPlain(p.eqLow, 6.0f);
    // First time on this channel: a new sound's defaults.
    EXPECT_EQ(load(6, describe("synth"), true), "");
    EXPECT_NEAR(statetest::plain(p.attack), 0.003f, 1e-4f);
    EXPECT_NEAR(statetest::plain(p.release), 0.55f, 1e-3f);
    EXPECT_NEAR(statetest::plain(p.eqLow), 0.0f, 1e-4f);
    EXPECT_EQ(engine.getRestoreCounter(), 0);

    // The user shapes it; removing it keeps that tone under the plug-in's key.
    statetest::setPlain(p.attack, 0.8f);
    statetest::setPlain(p.eqHigh, -4.0f);
    engine.getHostedPluginSlots().clearChannelInstrumentPlugin(6);
    ToneValues stored;
    ASSERT_TRUE(engine.getToneProfiles().findStoredToneProfile(6, "synth", "@PLUGIN/" + describe("synth").createIdentifierString(), stored));
    EXPECT_NEAR(stored.attack, 0.8f, 1e-4f);

    // Picking the same plug-in again brings that tone back.
    statetest::setPlain(p.attack, 0.1f);
    statetest::setPlain(p.eqHigh, 0.0f);
    EXPECT_EQ(load(6, describe("synth"), true), "");
    EXPECT_NEAR(statetest::plain(p.attack), 0.8f, 1e-3f);
    EXPECT_NEAR(statetest::plain(p.eqHigh), -4.0f, 1e-3f);

    // A restore applies no defaults: the restored parameters stand.
    statetest::setPlain(p.attack, 1.2f);
    // With user false, attack stays at 1.2, neither the default 0.003 nor the stored 0.8.
    EXPECT_EQ(load(6, describe("synth"), false), "");
    EXPECT_NEAR(statetest::plain(p.attack), 1.2f, 1e-3f);
}

TEST_F(Instruments, PluginCallbacksHearOfAnInstrumentBeforeItGoes)
{
    struct Heard
    {
        TimbresProcessor::HostedPluginLocation location;
        int index;
        juce::AudioPluginInstance* instance;
    };
    std::vector<Heard> heard;
    int insertCalls = 0;
    engine.setEditorCallback([&](TimbresProcessor::HostedPluginLocation l, int i, juce::AudioPluginInstance* p) { heard.push_back({ l, i, p }); });
    tavreltest::setInsertRemovalCallback(engine, [&](int, juce::AudioPluginInstance*) { ++insertCalls; });

    EXPECT_EQ(load(8, describe("synth"), true), "");
    // Kept for comparing addresses; after the next load this instance has been replaced.
    auto* first = engine.getChannelProcessor(8);
    EXPECT_TRUE(heard.empty()); // nothing was there before
    EXPECT_EQ(load(8, describe("kontakt"), true), "");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].location, TimbresProcessor::HostedPluginLocation::channelInstrument);
    EXPECT_EQ(heard[0].index, 8);
    EXPECT_EQ(heard[0].instance, first);
    auto* second = engine.getChannelProcessor(8);
    engine.getHostedPluginSlots().clearChannelInstrumentPlugin(8);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].instance, second);
    // The insert-removal callback is for insert slots only.
    EXPECT_EQ(insertCalls, 0);
    // Both callbacks capture locals of this test by reference, and the engine outlives them, so
    // they are detached before the locals go.
    engine.setEditorCallback(nullptr);
    tavreltest::setInsertRemovalCallback(engine, nullptr);
}

TEST_F(Instruments, RemovalAndStaleLoads)
{
    EXPECT_EQ(load(3, describe("synth"), true), "");
    engine.getHostedPluginSlots().clearChannelInstrumentPlugin(3);
    EXPECT_EQ(engine.getChannelProcessor(3), nullptr);
    EXPECT_FALSE(engine.getSoundMask() & (1u << 3));

    int calls = 0;
    // Deferral holds the completion back, so the clear below lands while the load is still
    // outstanding. When deferral ends, the stale load must neither call its completion nor fill
    // the channel.
    engine.getHostedPluginSlots().deferredCompletions().beginCallbackDeferral();
    ASSERT_TRUE(engine.getHostedPluginSlots().loadInstrumentPluginAsync(3, describe("synth"), true, {}, [&](bool, const juce::String&) { ++calls; }));
    engine.getHostedPluginSlots().clearChannelInstrumentPlugin(3);
    engine.getHostedPluginSlots().deferredCompletions().endCallbackDeferral();
    statetest::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine.getChannelProcessor(3), nullptr);

    // The engine holds the list's address, so an entry added after setup counts for the next load.
    quarantine.add("synth");
    EXPECT_EQ(load(3, describe("synth"), true), "<recusado>");
    EXPECT_FALSE(engine.getHostedPluginSlots().loadInstrumentPluginAsync(14, describe("synth"), true, {}, {}));
}
} // namespace

namespace
{
// An engine whose keeping of a channel's tone fails while armed: the last step
// before a new instrument takes the channel.
class ToneKeepingFails : public TimbresProcessor
{
public:
    // Starts off so that the first instrument can load normally; the test switches it on for the
    // second load and off again for the third.
    bool armed = false;
    void captureChannelTone(int channel) override
    {
        if (armed)
            throw std::runtime_error("tone not kept");
        TimbresProcessor::captureChannelTone(channel);
    }
};
} // namespace

// A failure after the new instrument was validated but before it takes the
// channel: the completion carries the text the player sees, the channel keeps
// playing what it had, and nothing of the failed load is left pending.
TEST(InstrumentCommit, AThrowBeforeTheCommitKeepsWhatTheChannelHad)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new TestFormat());
    // Stays empty: the loads below pass their description directly.
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    ToneKeepingFails engine;
    tavreltest::setPluginHostingContext(engine, &known, &formats, &quarantine);
    engine.prepareToPlay(48000.0, 256);

    ASSERT_EQ(loadInstrument(engine, 3, describe("synth"), true), "");
    engine.armed = true;
    // "kontakt" is a valid instrument, as the later load with the switch off confirms, so this
    // error comes from the throw alone.
    EXPECT_EQ(loadInstrument(engine, 3, describe("kontakt"), true), "Plugin falhou antes do commit no canal");
    ASSERT_NE(engine.getChannelProcessor(3), nullptr);
    EXPECT_EQ(engine.getChannelProcessor(3)->getName(), "synth");
    EXPECT_TRUE(engine.getSoundMask() & (1u << 3));
    EXPECT_FALSE(engine.getHostedPluginSlots().isInstrumentLoadInFlight(3));
    EXPECT_FALSE(engine.getHostedPluginSlots().getChannelPending(3).pending);

    // The channel takes the next pick as usual.
    engine.armed = false;
    EXPECT_EQ(loadInstrument(engine, 3, describe("kontakt"), true), "");
    EXPECT_EQ(engine.getChannelProcessor(3)->getName(), "kontakt");
    engine.releaseResources();
}
