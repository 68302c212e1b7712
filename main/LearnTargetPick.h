#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Turns a click on an on-screen control, while the visual learn mode is open,
// into a MIDI-learn target: walks from the clicked component up to the main
// window looking for learn tags, names the processor's owner and takes the
// parameter's name and identifier. Thread: message thread.
namespace learnpick
{
// The processors a target can belong to (any may be null).
struct Owners
{
    juce::AudioProcessor* master = nullptr;
    juce::AudioProcessor* pad = nullptr;
    juce::AudioProcessor* padSynth = nullptr;
    juce::AudioProcessor* slots[4] {};
    juce::String slotIds[4];
};

struct ParameterTarget
{
    juce::String name, parameterId, ownerId;
    int ownerCode = 0;
    int parameterIndex = -1; // -1 for the master
    int hostedIndex = -1;
    bool unambiguous = false;
    juce::Component* component = nullptr;
};

struct ActionTarget
{
    int kind = 0, argument = -1;
    juce::String name;
    juce::Component* component = nullptr;
};

struct Pick
{
    std::optional<ParameterTarget> parameter;
    std::optional<ActionTarget> action;
};

// Walks from `clicked` up to (not including) `top`. The processor comes from
// the tag's learn number, so a control tagged for a processor that has gone
// names nothing.
Pick pick(juce::Component* clicked, const juce::Component* top, const Owners& owners);
} // namespace learnpick
