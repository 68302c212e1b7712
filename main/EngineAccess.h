#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

class TimbresProcessor;

// The few instrument-engine queries the audio host needs, gathered in one
// place so the rest of main/ does not depend on how the engine answers them.
// Thread: message thread unless noted.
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
// Sets the engine's starter-sound request: the starter sounds are placed at
// once when its list of available sounds is known, else when the list arrives.
void requestStarterSounds(TimbresProcessor& engine);
// Sets the engine's safe-piano request: channel 1 gets the factory piano (the
// library's piano while no stage-keyboard piano loads) with its room, at once
// when the list of available sounds is known, else when the list arrives.
void requestSafePiano(TimbresProcessor& engine);
// Gives the engine's sound reloads the stage keyboard's piano library: the piano
// files of the stage-keyboard search folders (headers only), loaded through the
// engine's one sound-file loader; a refusal is logged with the loader's reason
// and the name falls through to the library timbres.
void installPianoLibrary(TimbresProcessor& engine);
// Engine kinds 1..3 read their own legacy library folder (a new scan starts);
// kind 0 keeps the default library folder.
void setLibraryRootForKind(TimbresProcessor& engine, int kind);
void panic(TimbresProcessor& engine);
// What a channel shows: its sound's name, else its instrument plug-in's, in
// display form; empty without an engine or with nothing loaded.
juce::String channelDisplayName(TimbresProcessor* engine, int channel);
void stopPreview(TimbresProcessor& engine);
// Last CC 11 value the engine received on MIDI channel 1..16, -1 when none
// (any thread: the engine keeps it in an atomic).
int rememberedExpression(TimbresProcessor& engine, int midiChannel);

// Frees retired insert plug-ins that nobody pins while the host has no
// operation in flight (never forced).
void releaseRetiredPlugins(TimbresProcessor& engine);
// Resets the hosted plug-ins whose reset the audio thread requested.
void applyPendingPluginResets(TimbresProcessor& engine);

// What the diagnostics line reports of one engine.
struct DiagnosticCounts
{
    std::uint64_t steals = 0, nonFiniteBlocks = 0, streamMisses = 0;
    int clippedChannels = 0;
};
// Reads the counters and takes (reads and clears) the 14 channels' clip flags.
DiagnosticCounts diagnosticCounts(TimbresProcessor& engine);
} // namespace engineaccess
