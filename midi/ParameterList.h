#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Finding a mapped parameter again in a processor's flat parameter list, by
// its id or (without an id) by its name; never by the stored index alone.
// Thread: message thread (reads parameter names and ids).
namespace ParameterList
{
// The index of the one parameter with this id (exact), or, without an id, the
// one parameter whose name cut to 128 or 32 characters equals the name. -1
// when none or ambiguous, when both are empty, and for a transposition
// parameter named without an id.
int findParameter(const juce::AudioProcessor& processor, const juce::String& id, const juce::String& name);
int findParameter(const juce::Array<juce::AudioProcessorParameter*>& parameters, const juce::String& id,
                  const juce::String& name);

// True when looking the parameter at index up again by its own id (or its name
// cut to 128 characters when it has none) finds exactly that index.
bool isIndexResolvable(const juce::AudioProcessor& processor, int index);
} // namespace ParameterList

// The parameter id of a hosted or id-carrying parameter; empty for others.
juce::String getHostedParameterId(const juce::AudioProcessorParameter* parameter);

// A reference without an id whose name mentions transposition is never
// resolved or learned by name alone.
bool isAmbiguousTransposeName(const juce::String& id, const juce::String& name);
