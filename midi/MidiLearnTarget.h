#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// Learn tags: component properties that make any slider or button a MIDI-learn
// target. A parameter control carries Processor and ParameterIndex (and
// optionally SlotIndex, NodeId, DisplayName); an action button carries
// ActionKind and ActionArg (and optionally DisplayName); SelfHandled marks a
// component that picks learn targets itself.
// Thread: message thread (component properties).
namespace MidiLearnTarget
{
// The property names, created once for the life of the process.
const juce::Identifier& processorProperty();      // "tavreldawMidiLearnProcessor" (int64 LearnProcessorIds number)
const juce::Identifier& parameterIndexProperty(); // "tavreldawMidiLearnParameterIndex"
const juce::Identifier& slotIndexProperty();      // "tavreldawMidiLearnSlotIndex"
const juce::Identifier& nodeIdProperty();         // "tavreldawMidiLearnNodeId" (int64)
const juce::Identifier& actionKindProperty();     // "tavreldawMidiLearnActionKind"
const juce::Identifier& actionArgProperty();      // "tavreldawMidiLearnActionArg"
const juce::Identifier& displayNameProperty();    // "tavreldawMidiLearnDisplayName"
const juce::Identifier& selfHandledProperty();    // "tavreldawMidiLearnSelfHandled"

// Writes Processor (the processor's LearnProcessorIds number), ParameterIndex, SlotIndex (slotIndex >= 0), NodeId
// (nodeId != 0) and DisplayName (not empty), in that order. A null processor
// or parameter, or a processor without a learn number, writes nothing.
void tagSlider(juce::Component& slider, const juce::AudioProcessor* processor,
               const juce::AudioProcessorParameter* parameter, const juce::String& displayName, int slotIndex,
               std::uint32_t nodeId);

// The live processor a component's Processor tag names; null when the tag
// is absent or its processor has left (even if another took its address).
juce::AudioProcessor* taggedProcessor(const juce::Component& component);

// Writes ActionKind, ActionArg and DisplayName (not empty).
void tagButton(juce::Component& button, int actionKind, int actionArgument, const juce::String& displayName);
} // namespace MidiLearnTarget
