/*
 * Keeps MIDI-learn targets as properties on components and finds the processor again from them.
 * The tagging functions write numbers and text under shared identifiers, and taggedProcessor
 * resolves the stored number through LearnProcessorIds, so a component never holds a processor
 * address.
 */
#include "midi/MidiLearnTarget.h"

#include "midi/LearnProcessorIds.h"

namespace MidiLearnTarget
{
// Each use defines one accessor whose function-local static builds the Identifier on the first
// call, so it cannot be read before it is initialised.
#define TAVREL_LEARN_PROPERTY(fn, text)          \
    const juce::Identifier& fn()                 \
    {                                            \
        static const juce::Identifier id(text);  \
        return id;                               \
    }

TAVREL_LEARN_PROPERTY(processorProperty, "tavreldawMidiLearnProcessor")
TAVREL_LEARN_PROPERTY(parameterIndexProperty, "tavreldawMidiLearnParameterIndex")
TAVREL_LEARN_PROPERTY(slotIndexProperty, "tavreldawMidiLearnSlotIndex")
TAVREL_LEARN_PROPERTY(nodeIdProperty, "tavreldawMidiLearnNodeId")
TAVREL_LEARN_PROPERTY(actionKindProperty, "tavreldawMidiLearnActionKind")
TAVREL_LEARN_PROPERTY(actionArgProperty, "tavreldawMidiLearnActionArg")
TAVREL_LEARN_PROPERTY(displayNameProperty, "tavreldawMidiLearnDisplayName")
TAVREL_LEARN_PROPERTY(selfHandledProperty, "tavreldawMidiLearnSelfHandled")
#undef TAVREL_LEARN_PROPERTY

void tagSlider(juce::Component& slider, const juce::AudioProcessor* processor,
               const juce::AudioProcessorParameter* parameter, const juce::String& displayName, int slotIndex,
               std::uint32_t nodeId)
{
    if (processor == nullptr || parameter == nullptr)
        return;
    // The processor's learn identity, not its address (see LearnProcessorIds).
    const auto id = LearnProcessorIds::instance().idOf(processor);
    if (id == 0)
        return;
    auto& props = slider.getProperties();
    props.set(processorProperty(), (juce::int64) id);
    props.set(parameterIndexProperty(), parameter->getParameterIndex());
    if (slotIndex >= 0)
        props.set(slotIndexProperty(), slotIndex);
    // Stored as int64 because a large unsigned id does not fit an int: 3000000000 would come back
    // negative.
    if (nodeId != 0)
        props.set(nodeIdProperty(), (juce::int64) nodeId);
    if (displayName.isNotEmpty())
        props.set(displayNameProperty(), displayName);
}

void tagButton(juce::Component& button, int actionKind, int actionArgument, const juce::String& displayName)
{
    auto& props = button.getProperties();
    props.set(actionKindProperty(), actionKind);
    props.set(actionArgProperty(), actionArgument);
    if (displayName.isNotEmpty())
        props.set(displayNameProperty(), displayName);
}
juce::AudioProcessor* taggedProcessor(const juce::Component& component)
{
    const auto& props = component.getProperties();
    // A missing property would read as 0, the number tagSlider treats as no identity, so absence
    // is tested before the lookup.
    if (!props.contains(processorProperty()))
        return nullptr;
    return LearnProcessorIds::instance().find((juce::int64) props[processorProperty()]);
}
} // namespace MidiLearnTarget
