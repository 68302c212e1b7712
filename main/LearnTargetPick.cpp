/*
 * Resolves a clicked component into at most one learn target, a parameter or an action. pick
 * climbs the parent chain and stops at the first usable tag; a parameter tag goes on to
 * parameterTarget, which matches the processor by address against the owners and reads its
 * identity from the parameter list. Nothing is kept between calls, and the component pointers in
 * the result are borrowed from the tree.
 */
#include "main/LearnTargetPick.h"

#include "midi/MidiLearnTarget.h"

namespace learnpick
{
namespace
{
std::optional<ParameterTarget> parameterTarget(juce::Component& c, juce::AudioProcessor& p, int index,
                                               const Owners& owners)
{
    ParameterTarget t;
    t.component = &c;
    if (&p == owners.master)
    {
        t.ownerCode = -1;
        t.ownerId = "internal:v1:master";
    }
    else if (&p == owners.pad)
    {
        t.ownerCode = -3;
        t.ownerId = "internal:v1:pad-continuous";
    }
    else if (&p == owners.padSynth)
    {
        t.ownerCode = -4;
        t.ownerId = "internal:v1:pad-synth";
    }
    else
    {
        int slot = -1;
        for (int s = 0; s < 4 && slot < 0; ++s)
            if (owners.slots[s] == &p)
                slot = s;
        // A processor that is none of the known owners gives no target, since the mapping could
        // not say whose parameter it is.
        if (slot < 0)
            return std::nullopt;
        t.ownerCode = slot;
        t.ownerId = owners.slotIds[slot];
    }
    const auto& params = p.getParameters();
    if (index < 0 || index >= params.size())
        return std::nullopt;
    auto* parameter = params[index];
    const auto& props = c.getProperties();
    const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
    t.parameterId = withId != nullptr ? withId->paramID : juce::String();
    t.name = props.contains(MidiLearnTarget::displayNameProperty())
                 ? props[MidiLearnTarget::displayNameProperty()].toString()
                 : parameter->getName(32);
    // The master is reported as one fixed target whatever index the tag carried, though that index
    // must still have passed the range check above.
    if (t.ownerCode == -1)
    {
        t.name = "Master Volume";
        t.parameterId = "master";
        t.parameterIndex = -1;
        t.unambiguous = true;
        return t;
    }
    t.parameterIndex = index;
    t.unambiguous = true;
    // Only earlier parameters are compared. With the ids gain, mix, gain, index 0 stays
    // unambiguous and index 2 does not. Parameters without an id are compared by name, and only
    // with others that have no id.
    for (int i = 0; i < index; ++i)
    {
        const auto* other = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        const bool same = t.parameterId.isNotEmpty() ? (other != nullptr && other->paramID == t.parameterId)
                                                     : (other == nullptr && params[i]->getName(128) == parameter->getName(128));
        if (same)
            t.unambiguous = false;
    }
    return t;
}
} // namespace

Pick pick(juce::Component* clicked, const juce::Component* top, const Owners& owners)
{
    Pick result;
    for (auto* c = clicked; c != nullptr && c != top; c = c->getParentComponent())
    {
        const auto& props = c->getProperties();
        if (props.contains(MidiLearnTarget::processorProperty()) && props.contains(MidiLearnTarget::parameterIndexProperty()))
        {
            auto* processor = MidiLearnTarget::taggedProcessor(*c);
            const int index = props[MidiLearnTarget::parameterIndexProperty()];
            // With the processor gone or a negative index the walk goes on, first to this
            // component's action tag and then to its parents.
            if (processor != nullptr && index >= 0)
            {
                // The walk ends here even when parameterTarget finds no owner, so a parent's
                // action is not picked in its place.
                result.parameter = parameterTarget(*c, *processor, index, owners);
                return result;
            }
        }
        const int kind = props.getWithDefault(MidiLearnTarget::actionKindProperty(), 0);
        if (kind > 0)
        {
            ActionTarget a;
            a.kind = kind;
            a.argument = props.getWithDefault(MidiLearnTarget::actionArgProperty(), -1);
            a.name = props[MidiLearnTarget::displayNameProperty()].toString();
            a.component = c;
            result.action = a;
            return result;
        }
    }
    return result;
}
} // namespace learnpick
