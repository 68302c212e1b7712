/*
 * Checks which parameter or action learnpick::pick reports for a clicked component. Tests register
 * stub processors to give them ids, tag components with a processor and parameter or with an
 * action, and list the processors in Owners. A pick then starts at the clicked component, bounded
 * by a top component, and yields a parameter, an action or neither. A parameter needs a tag whose
 * processor is among the owners and whose index exists in it.
 */
#include "main/LearnTargetPick.h"

#include "midi/LearnProcessorIds.h"
#include "midi/MidiLearnTarget.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
class Params : public tavreltest::StubProcessor
{
public:
    Params()
    {
        addParameter(new juce::AudioParameterFloat("level", "Level", 0.0f, 1.0f, 0.5f));
        addParameter(new juce::AudioParameterFloat("drive", "Drive", 0.0f, 1.0f, 0.5f));
        // Repeats the id of index 0 on purpose: a pick of index 2 must still give index 2 and its
        // own name, but with unambiguous false.
        addParameter(new juce::AudioParameterFloat("level", "Level again", 0.0f, 1.0f, 0.5f));
    }
};

// Registers in the constructor body, when the processor is complete, and unregisters in the
// destructor body, before the member is destroyed, so the registry entry never outlives it.
struct Registered
{
    Params processor;
    Registered() { LearnProcessorIds::instance().add(&processor); }
    ~Registered() { LearnProcessorIds::instance().remove(&processor); }
};
} // namespace

// Which target a click picks, by where the tags are and whose processor it is.
TEST(LearnTargetPick, TargetsByOwnerTable)
{
    // Declared first so that it is destroyed last, after the processors and components that need
    // JUCE running.
    juce::ScopedJuceInitialiser_GUI gui;
    Registered master, pad, slot2, stranger;
    learnpick::Owners owners;
    owners.master = &master.processor;
    owners.pad = &pad.processor;
    owners.slots[2] = &slot2.processor;
    owners.slotIds[2] = "hosted:v2:abc";

    struct Case
    {
        const char* what;
        Params* processor;
        int index;
        const char* displayName;
        bool found;
        int ownerCode;
        const char* ownerId;
        const char* name;
        const char* id;
        int parameterIndex;
        bool unambiguous;
    };
    // The master row is tagged with index 0 yet expects parameterIndex -1 and the id "master",
    // while pad and slot rows keep the tagged index. The stranger is registered like the others,
    // so its row fails for lack of an owner, not of an id.
    const Case cases[] = {
        { "master", &master.processor, 0, "", true, -1, "internal:v1:master", "Master Volume", "master", -1, true },
        { "pad", &pad.processor, 1, "", true, -3, "internal:v1:pad-continuous", "Drive", "drive", 1, true },
        { "slot with name", &slot2.processor, 1, "Ganho", true, 2, "hosted:v2:abc", "Ganho", "drive", 1, true },
        { "repeated id", &slot2.processor, 2, "", true, 2, "hosted:v2:abc", "Level again", "level", 2, false },
        { "index out of range", &slot2.processor, 7, "", false, 0, "", "", "", 0, false },
        { "no owner", &stranger.processor, 0, "", false, 0, "", "", "", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::Component top, knob, label;
        top.addAndMakeVisible(knob);
        knob.addAndMakeVisible(label);
        auto& props = knob.getProperties();
        props.set(MidiLearnTarget::processorProperty(), (juce::int64) LearnProcessorIds::instance().idOf(c.processor));
        props.set(MidiLearnTarget::parameterIndexProperty(), c.index);
        // Left unset when empty, so the expected name is the parameter's own, such as "Drive" for
        // index 1, where the set one gives "Ganho".
        if (*c.displayName != 0)
            props.set(MidiLearnTarget::displayNameProperty(), c.displayName);
        // A click on a label inside the tagged knob walks up to the knob.
        const auto pick = learnpick::pick(&label, &top, owners);
        // Has to be an ASSERT: it ends the test before the lines below dereference an empty
        // optional.
        ASSERT_EQ(pick.parameter.has_value(), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(pick.parameter->ownerCode, c.ownerCode);
        EXPECT_EQ(pick.parameter->ownerId, c.ownerId);
        EXPECT_EQ(pick.parameter->name, c.name);
        EXPECT_EQ(pick.parameter->parameterId, c.id);
        EXPECT_EQ(pick.parameter->parameterIndex, c.parameterIndex);
        EXPECT_EQ(pick.parameter->unambiguous, c.unambiguous);
        EXPECT_EQ(pick.parameter->component, &knob);
    }
}

TEST(LearnTargetPick, ParameterTagsWinOverAnActionAndActionsAreFound)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Registered slot0;
    learnpick::Owners owners;
    owners.slots[0] = &slot0.processor;
    owners.slotIds[0] = "internal:timbres";
    juce::Component top, both;
    top.addAndMakeVisible(both);
    // The action tag is added after this one, so the parameter does not win by being tagged last.
    MidiLearnTarget::tagSlider(both, &slot0.processor, slot0.processor.getParameters()[1], {}, 0, 3);
    MidiLearnTarget::tagButton(both, 12, 202, "Liga/desliga");
    auto pick = learnpick::pick(&both, &top, owners);
    ASSERT_TRUE(pick.parameter.has_value());
    EXPECT_FALSE(pick.action.has_value());

    juce::Component action;
    top.addAndMakeVisible(action);
    MidiLearnTarget::tagButton(action, 12, 202, "Liga/desliga");
    pick = learnpick::pick(&action, &top, owners);
    ASSERT_TRUE(pick.action.has_value());
    EXPECT_EQ(pick.action->kind, 12);
    EXPECT_EQ(pick.action->argument, 202);

    juce::Component untagged;
    top.addAndMakeVisible(untagged);
    pick = learnpick::pick(&untagged, &top, owners);
    EXPECT_FALSE(pick.parameter.has_value());
    EXPECT_FALSE(pick.action.has_value());
}

// A knob tagged for the plug-in a slot held before keeps naming nothing once
// that plug-in is gone, although the slot's new plug-in sits at the same address.
TEST(LearnTargetPick, KnobOfARetiredPluginPicksNothingFromItsSuccessor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Both processors are built in this one buffer, which guarantees the equal address that a heap
    // allocation would leave to chance.
    alignas(Params) unsigned char storage[sizeof(Params)];
    auto* before = new (storage) Params();
    LearnProcessorIds::instance().add(before);
    juce::Component top, knob;
    top.addAndMakeVisible(knob);
    MidiLearnTarget::tagSlider(knob, before, before->getParameters()[0], {}, 1, 9);
    LearnProcessorIds::instance().remove(before);
    before->~Params();

    auto* after = new (storage) Params();
    LearnProcessorIds::instance().add(after);
    learnpick::Owners owners;
    owners.slots[1] = after;
    owners.slotIds[1] = "hosted:v2:new";
    // Owner and index 0 both fit by address, so only the id given at registration can tell the two
    // apart.
    EXPECT_FALSE(learnpick::pick(&knob, &top, owners).parameter.has_value());
    LearnProcessorIds::instance().remove(after);
    after->~Params();
}
