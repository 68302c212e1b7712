#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TimbresProcessor;

// The few instrument-engine queries the main component needs, gathered in one
// place so the rest of main/ does not depend on how the engine answers them.
// Where the engine does not offer an answer yet, the neutral one is given
// (noted per function). Thread: message thread unless noted.
namespace engineaccess
{
TimbresProcessor* asEngine(juce::AudioProcessor* processor) noexcept;

// Index of the engine's global transpose parameter "gtransp", or -1.
int transposeParameterIndex(juce::AudioProcessor& engine);
// Value of a parameter found by its identifier, or the fallback.
float parameterValue(juce::AudioProcessor& processor, const juce::String& id, float fallback);

// Loading state for the load gate.
bool soundListScanned(TimbresProcessor& engine);
bool isBusyLoading(TimbresProcessor& engine);
// True when the engine hosts any plug-in (channel instrument or insert).
bool hostsAnyPlugin(TimbresProcessor& engine);
// True when the engine's plug-in retire lists still hold entries.
bool hasPendingRetires(TimbresProcessor& engine);
// Takes and clears the engine's capture-failed flag after a state capture.
bool takeCaptureFailedFlag(TimbresProcessor& engine);
void requestStarterSounds(TimbresProcessor& engine);             // neutral: nothing yet
void setLibraryRootForKind(TimbresProcessor& engine, int kind);  // neutral: default root kept
void panic(TimbresProcessor& engine);
void stopPreview(TimbresProcessor& engine);
// Last CC 11 value of MIDI channel 1..16, -1 when none (neutral: -1 for now).
int rememberedExpression(TimbresProcessor& engine, int midiChannel);
} // namespace engineaccess
