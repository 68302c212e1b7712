#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
using namespace hostedtest;

juce::AudioProcessorParameter* parameterNamed(juce::AudioProcessor* p, const juce::String& name)
{
    if (p != nullptr)
        for (auto* q : p->getParameters())
            if (q->getName(64) == name)
                return q;
    return nullptr;
}

float valueOf(juce::AudioProcessor* p, const juce::String& name)
{
    auto* q = parameterNamed(p, name);
    return q != nullptr ? q->getValue() : -1.0f;
}

constexpr float defaultMix = 0.35f; // the test reverbs' own MIX default

class HostedReverb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bigsky = hosting.scan("TavrelTestBigSky");
        plate = hosting.scan("TavrelTestPlate");
        ASSERT_NE(bigsky, nullptr);
        ASSERT_NE(plate, nullptr);
        hosting.link(engine);
        engine.prepareToPlay(48000.0, 256);
    }
    void TearDown() override { engine.releaseResources(); }

    juce::AudioPluginInstance* in(int slot) { return engine.getHostedPluginSlots().insertSlots().get(slot)->instance.load(); }

    Hosting hosting;
    std::unique_ptr<juce::PluginDescription> bigsky, plate;
    TimbresProcessor engine;
};

// Which slot becomes the hosted reverb: a master slot whose route is "send", or
// whose route is unset and whose plug-in is named BigSky.
TEST_F(HostedReverb, RouteAndNameDecideTheReverbSlot)
{
    struct Case
    {
        const char* plugin;
        int slot, route, expected;
    };
    const Case cases[] = {
        { "TavrelTestBigSky", 1, -1, 1 }, // by name
        { "TavrelTestPlate", 1, -1, -1 }, // another name
        { "TavrelTestPlate", 0, 1, 0 },   // route "send" takes any plug-in
        { "TavrelTestBigSky", 0, 0, -1 }, // route "insert" never
        { "TavrelTestBigSky", 6, 1, -1 }, // channel inserts never
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.plugin) + " slot " + juce::String(c.slot) + " route " + juce::String(c.route));
        Hosting h;
        TimbresProcessor e;
        h.link(e);
        e.prepareToPlay(48000.0, 256);
        auto d = h.scan(c.plugin);
        ASSERT_NE(d, nullptr);
        e.getHostedPluginSlots().setInsertSlotState(c.slot, c.route);
        ASSERT_EQ(loadInsert(e, c.slot, *d), "");
        EXPECT_EQ(e.getHostedPluginSlots().getHostedReverbSlot(), c.expected);
        EXPECT_EQ(e.getReverbLink().isBigSkySlot(c.slot), c.expected == c.slot);
        const float mix = parameterNamed(e.getHostedPluginSlots().insertSlots().get(c.slot)->instance.load(), "MIX")->getValue();
        EXPECT_NEAR(mix, c.expected >= 0 ? 1.0f : defaultMix, 1e-6f);
        e.releaseResources();
    }
}

// MIX is held fully wet while a plug-in serves as the reverb and given back
// when the role leaves it; slot 0 wins over slot 1.
TEST_F(HostedReverb, MixIsSavedForcedAndGivenBack)
{
    ASSERT_EQ(loadInsert(engine, 1, *bigsky), "");
    ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);
    EXPECT_NEAR(valueOf(in(1), "MIX"), 1.0f, 1e-6f);
    EXPECT_TRUE(engine.getReverbLink().hasSavedMix(1));
    EXPECT_NEAR(engine.getReverbLink().getSavedMix(1), defaultMix, 1e-6f);

    // A BigSky in slot 0 takes the role: slot 1 gets its own MIX back.
    ASSERT_EQ(loadInsert(engine, 0, *bigsky), "");
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);
    EXPECT_NEAR(valueOf(in(0), "MIX"), 1.0f, 1e-6f);
    EXPECT_NEAR(valueOf(in(1), "MIX"), defaultMix, 1e-6f);
    EXPECT_FALSE(engine.getReverbLink().hasSavedMix(1));

    // Route "insert" on slot 0: the role moves back to slot 1, slot 0's MIX is given back.
    engine.getHostedPluginSlots().setInsertSlotState(0, 0);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);
    EXPECT_NEAR(valueOf(in(0), "MIX"), defaultMix, 1e-6f);
    EXPECT_NEAR(valueOf(in(1), "MIX"), 1.0f, 1e-6f);

    // A new plug-in loaded into the reverb slot is forced wet too, though the
    // slot did not change; the replaced instance's saved MIX is forgotten.
    engine.getHostedPluginSlots().setInsertSlotState(1, 1);
    ASSERT_EQ(loadInsert(engine, 1, *plate), "");
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);
    EXPECT_EQ(in(1)->getName(), "TavrelTest Plate");
    EXPECT_NEAR(valueOf(in(1), "MIX"), 1.0f, 1e-6f);
    EXPECT_NEAR(engine.getReverbLink().getSavedMix(1), defaultMix, 1e-6f);

    // Removing it: no reverb slot is left.
    engine.getHostedPluginSlots().clearInsertSlot(1);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), -1);
    EXPECT_FALSE(engine.getReverbLink().hasSavedMix(1));
}

// The engine's reverb preset and knobs are mirrored onto the plug-in's own
// parameters by name.
TEST_F(HostedReverb, PresetAndKnobsAreMirroredByName)
{
    ASSERT_EQ(loadInsert(engine, 0, *bigsky), "");
    ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);
    auto* plugin = in(0);
    auto* type = parameterNamed(plugin, "EFFECT TYPE");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getCurrentValueAsText(), "Cloud");
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 1);

    engine.getReverbLink().setReverbPreset(8);
    EXPECT_EQ(type->getCurrentValueAsText(), "Hall");
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 8);
    auto* preset = engine.globalParameters().rvbpreset;
    EXPECT_EQ(juce::roundToInt(preset->convertFrom0to1(static_cast<juce::AudioProcessorParameter*>(preset)->getValue())), 8);
    engine.getReverbLink().setReverbPreset(12); // out of range: nothing changes
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 8);

    // Knob values before any mirroring, to see that only the named ones move.
    std::map<juce::String, float> before;
    for (auto* p : plugin->getParameters())
        before[p->getName(64)] = p->getValue();

    struct Knob
    {
        int control;
        float value;
        const char* mirrored; // nullptr: not mirrored
    };
    const Knob knobs[] = {
        { 0, 0.8f, "HALL_Decay" }, { 1, 0.1f, "HALL_PreDelay" }, { 2, 0.9f, nullptr },
        { 3, 0.25f, "HALL_Tone" }, { 4, 0.7f, "HALL_MOD" },
    };
    for (const auto& k : knobs)
    {
        engine.getReverbLink().setReverbControl(k.control, k.value);
        if (k.mirrored != nullptr)
        {
            EXPECT_NEAR(valueOf(plugin, k.mirrored), k.value, 1e-6f) << k.mirrored;
            before[k.mirrored] = k.value;
        }
    }
    engine.getReverbLink().setReverbHold(true);
    EXPECT_NEAR(valueOf(plugin, "HALL_Hold"), 1.0f, 1e-6f);
    before["HALL_Hold"] = 1.0f;
    engine.getReverbLink().setReverbControl(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(valueOf(plugin, "HALL_Decay"), 0.5f, 1e-6f);
    before["HALL_Decay"] = 0.5f;
    for (auto* p : plugin->getParameters())
        EXPECT_NEAR(p->getValue(), before[p->getName(64)], 1e-6f) << p->getName(64);

    // Another reverb: its own knobs.
    engine.getReverbLink().setReverbPreset(3);
    EXPECT_EQ(type->getCurrentValueAsText(), "Shimmer");
    engine.getReverbLink().setReverbControl(1, 0.6f);
    EXPECT_NEAR(valueOf(plugin, "SHIMMER_PreDelay"), 0.6f, 1e-6f);
    EXPECT_NEAR(valueOf(plugin, "HALL_PreDelay"), 0.1f, 1e-6f);
}

// The channels' reverb send goes through the hosted reverb: the return is the
// plug-in's wet signal (the send 10 ms later at half level), heard on top of
// the dry sound.
TEST_F(HostedReverb, TheSendIsHeardThroughThePlugin)
{
    auto synth = hosting.scan("TavrelTestSynth");
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(loadInstrument(engine, 0, *synth), "");
    tavrel::engine::setParameterValue(engine.globalParameters().rvbon, 1.0f);
    tavrel::engine::setParameterValue(engine.channelParameters(0).rvb, 1.0f);
    ASSERT_EQ(loadInsert(engine, 0, *bigsky), "");
    ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);

    const double rate = 48000.0;
    const auto wet = render(engine, noteOn(69), 0.25, rate, 256);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    render(engine, off, 0.1, rate, 256);
    engine.getHostedPluginSlots().insertSlots().get(0)->bypass.store(true); // the plug-in skipped: no return at all
    const auto dry = render(engine, noteOn(69), 0.25, rate, 256);

    juce::AudioBuffer<float> ret(2, wet.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        ret.copyFrom(ch, 0, wet, ch, 0, wet.getNumSamples());
        ret.addFrom(ch, 0, dry, ch, 0, dry.getNumSamples(), -1.0f);
    }
    const int delay = (int) (0.01 * rate);
    EXPECT_LT(ret.getMagnitude(0, 0, delay - 8), 1e-4f); // nothing before the plug-in's delay
    const int from = (int) (0.05 * rate), to = ret.getNumSamples();
    EXPECT_GT(rms(ret, 0, from, to), 0.01);
    EXPECT_NEAR(zeroCrossingHz(ret, 0, from, to, rate), 440.0, 4.4);
}
} // namespace
