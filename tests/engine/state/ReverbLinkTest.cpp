/*
 * Checks how the engine's reverb link gives one insert slot the role of hosted reverb and then
 * steers the parameters of the plug-in in it. A fake plug-in with plain JUCE parameters goes into
 * slot 0 or 1; the tests then change routes, slot states, presets or knobs and read the outcome
 * from the plug-in, the link and the engine's global parameters. The role comes first: forcing the
 * mix and mirroring type and knobs act on the slot that holds it.
 */
#include "support/StubProcessor.h"
#include "tests/engine/state/StateTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A small in-process reverb plug-in exposing the parameters the link looks for:
// "MIX", "EFFECT TYPE" (the twelve reverb names, or a plain number) and a few
// per-reverb knobs.
class FakeReverb : public tavreltest::StubPluginInstance
{
public:
    // These raw pointers do not own anything: addParameter hands each parameter to the processor,
    // so they are good only while the plug-in lives.
    juce::AudioParameterFloat* mix = nullptr;
    // Held as the base type because the constructor stores either a choice or a plain float here.
    juce::AudioProcessorParameter* type = nullptr;
    juce::AudioParameterFloat* hallDecay = nullptr;
    juce::AudioParameterFloat* hallHold = nullptr;
    juce::AudioParameterFloat* shimmerPreDelay = nullptr;
    juce::AudioParameterFloat* hallReturn = nullptr;

    FakeReverb(juce::String pluginName, bool namedTypes = true, float mixValue = 0.4f)
        : tavreltest::StubPluginInstance(BusesProperties()
                                        .withInput("In", juce::AudioChannelSet::stereo(), true)
                                        .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          name(std::move(pluginName))
    {
        // Hosted instances normally get their parameters from the plug-in; this
        // stand-in registers plain ones through the processor interface.
        juce::AudioProcessor& base = *this;
        // AudioPluginInstance does not offer the plain addParameter to its subclasses, so the call
        // goes through an AudioProcessor reference.
        auto addParameter = [&base](juce::AudioProcessorParameter* p) { base.addParameter(p); };
        addParameter(mix = new juce::AudioParameterFloat("mix", "MIX", 0.0f, 1.0f, mixValue));
        if (namedTypes)
        {
            auto* choice = new juce::AudioParameterChoice("type", "EFFECT TYPE", HostedReverbLink::reverbNames(), 0);
            addParameter(choice);
            type = choice;
        }
        else
        {
            // Its text is a number that matches no reverb name, which leaves the link only the
            // normalised value 0.5 to work from.
            auto* plainType = new juce::AudioParameterFloat("type", "EFFECT TYPE", 0.0f, 1.0f, 0.5f);
            addParameter(plainType);
            type = plainType;
        }
        addParameter(hallDecay = new juce::AudioParameterFloat("hd", "HALL_Decay", 0.0f, 1.0f, 0.1f));
        addParameter(hallHold = new juce::AudioParameterFloat("hh", "HALL_Hold", 0.0f, 1.0f, 0.0f));
        addParameter(shimmerPreDelay = new juce::AudioParameterFloat("sp", "SHIMMER_PreDelay", 0.0f, 1.0f, 0.1f));
        addParameter(hallReturn = new juce::AudioParameterFloat("hr", "HALL_Return", 0.0f, 1.0f, 0.1f));
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }

private:
    juce::String name;
};


// Places a plug-in in a slot the way a committed load does, then lets the link re-find.
FakeReverb* place(TimbresProcessor& e, int slot, std::unique_ptr<FakeReverb> plugin)
{
    // Taken before the move, since the slot owns the plug-in afterwards. The returned pointer must
    // not be used once another plug-in replaces this one in the slot.
    auto* raw = plugin.get();
    e.getHostedPluginSlots().setInsertPlugin(slot, std::move(plugin));
    // The role is settled first, so that the change notice for the slot finds the right holder.
    e.getReverbLink().findBigSkyInsertSlot(slot);
    e.getReverbLink().notifyReverbSlotChanged(slot);
    return raw;
}

TEST(ReverbLink, NameDetectionNeedsAPreparedSlotAndSlotZeroWins)
{
    TimbresProcessor engine; // not prepared: placed plug-ins stay unprepared
    engine.getHostedPluginSlots().insertSlots().get(1)->route.store(-1);
    place(engine, 1, std::make_unique<FakeReverb>("Strymon BIGSKY"));
    EXPECT_TRUE(engine.getReverbLink().isBigSkySlot(1));
    // The name and the route are enough for isBigSkySlot, but not for the role: that also needs
    // the prepared flag. -1 means that no slot holds it.
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), -1);
    engine.getHostedPluginSlots().insertSlots().get(1)->prepared.store(true);
    engine.getReverbLink().findBigSkyInsertSlot(-1);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);

    engine.getHostedPluginSlots().insertSlots().get(0)->route.store(-1);
    place(engine, 0, std::make_unique<FakeReverb>("bigsky"));
    engine.getHostedPluginSlots().insertSlots().get(0)->prepared.store(true);
    // The search inside place() ran while slot 0 was still unprepared, so it has to run again. Now
    // both slots qualify and the lower index takes the role from slot 1.
    engine.getReverbLink().findBigSkyInsertSlot(-1);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);

    // Route 0 never qualifies; other slots never do.
    engine.getHostedPluginSlots().insertSlots().get(0)->route.store(0);
    // The name in slot 0 still matches; the route alone rules it out.
    EXPECT_FALSE(engine.getReverbLink().isBigSkySlot(0));
    EXPECT_FALSE(engine.getReverbLink().isBigSkySlot(2));
    engine.getHostedPluginSlots().insertSlots().get(1)->route.store(-1);
    EXPECT_TRUE(engine.getReverbLink().isBigSkySlot(1));
    auto* slot1 = engine.getHostedPluginSlots().insertSlots().get(1);
    // Route 1 qualifies just as -1 did, so the test is for a route other than 0 and not for one
    // sign.
    slot1->route.store(1);
    EXPECT_TRUE(engine.getReverbLink().isBigSkySlot(1));
}

TEST(ReverbLink, MixIsForcedWetSavedAndWrittenBack)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    // The names used below do not contain "bigsky"; with state 1 the slot gets the role all the
    // same.
    engine.getHostedPluginSlots().setInsertSlotState(0, 1);
    auto* first = place(engine, 0, std::make_unique<FakeReverb>("Reverb A", true, 0.4f));
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);
    EXPECT_FLOAT_EQ(first->mix->get(), 1.0f);
    EXPECT_TRUE(engine.getReverbLink().hasSavedMix(0));
    // The plug-in's own 0.4 has to be stored before 1.0 is written over it, or it could not be
    // given back later.
    EXPECT_NEAR(engine.getReverbLink().getSavedMix(0), 0.4f, 1e-6f);

    // A new plug-in in the same slot is forced wet too.
    auto* second = place(engine, 0, std::make_unique<FakeReverb>("Reverb B", true, 0.25f));
    EXPECT_FLOAT_EQ(second->mix->get(), 1.0f);
    // The saved value now belongs to the new plug-in: 0.25, neither the 0.4 of the one before nor
    // the forced 1.0.
    EXPECT_NEAR(engine.getReverbLink().getSavedMix(0), 0.25f, 1e-6f);

    // Moving the role to slot 1 gives slot 0 its own MIX back.
    auto* third = place(engine, 1, std::make_unique<FakeReverb>("Reverb C", true, 0.6f));
    engine.getHostedPluginSlots().setInsertSlotState(1, 1);
    // Slot 0 gives up the role only with this call, so the checks on both plug-ins come after it.
    engine.getHostedPluginSlots().setInsertSlotState(0, 0);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);
    EXPECT_NEAR(second->mix->get(), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(third->mix->get(), 1.0f);
    // Once written back, the saved mix is dropped, so a later move of the role has no old value to
    // restore.
    EXPECT_FALSE(engine.getReverbLink().hasSavedMix(0));

    // The saved state keeps the routes.
    auto xml = statetest::saveXml(engine);
    // Counts routes over all INSERT elements, whatever their order; an element with any other
    // route adds to neither sum.
    int sends = 0, inserts = 0;
    for (auto* i : xml->getChildWithTagNameIterator("INSERT"))
    {
        sends += i->getStringAttribute("route") == "send" ? 1 : 0;
        inserts += i->getStringAttribute("route") == "insert" ? 1 : 0;
    }
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(inserts, 1);
    engine.releaseResources();
}

TEST(ReverbLink, EffectTypeAndPresetMirroring)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    // Without a hosted reverb the engine's own preset answers.
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 1);

    engine.getHostedPluginSlots().setInsertSlotState(0, 1);
    auto* verb = place(engine, 0, std::make_unique<FakeReverb>("Reverb"));
    // One call has to reach both sides: the plug-in's type parameter and the engine's own preset
    // parameter.
    engine.getReverbLink().setReverbPreset(8);
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 8); // the plug-in shows "Hall"
    EXPECT_EQ(juce::roundToInt(statetest::plain(engine.globalParameters().rvbpreset)), 8);
    EXPECT_EQ(verb->type->getCurrentValueAsText(), "Hall");

    const float before = verb->type->getValue();
    // The twelve types are numbered 0 to 11, so 12 is out of range. It is ignored, not clamped to
    // 11: the plug-in's value stays exactly as it was and the engine's preset remains 8.
    engine.getReverbLink().setReverbPreset(12);
    EXPECT_EQ(verb->type->getValue(), before);
    EXPECT_EQ(juce::roundToInt(statetest::plain(engine.globalParameters().rvbpreset)), 8);

    // Knobs: decay mirrors to HALL_Decay, return (control 2) never mirrors.
    engine.getReverbLink().setReverbControl(0, 0.7f);
    // The current type, Hall, selects which of the plug-in's knobs is written, and control 0 is
    // its decay. The engine's own decay parameter follows as well.
    EXPECT_NEAR(verb->hallDecay->get(), 0.7f, 1e-6f);
    EXPECT_NEAR(statetest::plain(engine.globalParameters().rvbdecay), 0.7f, 1e-4f);
    engine.getReverbLink().setReverbControl(2, 0.9f);
    EXPECT_NEAR(verb->hallReturn->get(), 0.1f, 1e-6f);
    engine.getReverbLink().setReverbControl(0, std::numeric_limits<float>::quiet_NaN());
    // A NaN is not skipped: it is replaced by the middle value, so the decay goes from 0.7 to 0.5.
    EXPECT_NEAR(verb->hallDecay->get(), 0.5f, 1e-6f);
    engine.getReverbLink().setReverbHold(true);
    // Hold is a switch sent to a float parameter, so on is written as the full 1.0.
    EXPECT_FLOAT_EQ(verb->hallHold->get(), 1.0f);
    EXPECT_NEAR(verb->shimmerPreDelay->get(), 0.1f, 1e-6f); // not the current reverb
    engine.releaseResources();
}

TEST(ReverbLink, UnknownEffectTextFallsBackToTheNormalisedValue)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    // Slot 0 stays empty here, which lets slot 1 take the role.
    engine.getHostedPluginSlots().setInsertSlotState(1, 1);
    place(engine, 1, std::make_unique<FakeReverb>("Reverb", false));
    // 0.5 x 11 = 5.5, rounded half to even: 6.
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 6);
    engine.releaseResources();
}
} // namespace
