#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

class MasterProcessor;
class PianoVisualState;

// What the instrument engine sees of the program that hosts it: the pad bridge
// through which the stage-keyboard panel reads and drives the host's pad
// engines, the host's notifications, and the host's shared objects. Every
// function has a neutral default, so an engine with no host (tests, the plug-in
// build) runs with a plain EngineHost.
//
// Thread contract: the engine calls the pad bridge and the notifications on
// the message thread, outside its own locks (a call may reach back into the
// engine). A host that is closing, or whose owner is gone, answers with the
// defaults. The shared objects (piano state, counters, hosting context) are
// read once, when the engine is attached (TimbresProcessor::setHost), and must
// outlive the attachment.
class EngineHost
{
public:
    virtual ~EngineHost() = default;

    //==========================================================================
    // The pad bridge.
    // Whether a pad can be resumed (a pad holds a key, or the synth pad plays,
    // or one of them was switched off by the bridge and still exists).
    virtual bool padResumable() { return false; }
    virtual bool anyPadOn() { return false; }
    // The level of the pad in use, 0..127.
    virtual int padLevel() { return 0; }
    virtual void setPadLevel(int level0to127) { juce::ignoreUnused(level0to127); }
    virtual void setPadsOn(bool on) { juce::ignoreUnused(on); }
    virtual juce::String padStatusText() { return {}; }
    // Whether the host has a continuous-pad engine at all (the on-screen pad
    // pedal exists only then).
    virtual bool hasContinuousPad() { return false; }
    // The continuous pad's key 0..11, -1 = none.
    virtual int currentPadKey() { return -1; }
    virtual int scenePadKey() { return 0; }
    virtual void setPadKey(int key) { juce::ignoreUnused(key); }
    virtual bool padSamplesAvailable() { return false; }
    virtual void openPadWindow() {}
    // The continuous pad's volume (0.9 without a pad) and tone (1.0 without a pad).
    virtual float padVolume() { return 0.9f; }
    virtual bool setPadVolume(float volume) { juce::ignoreUnused(volume); return false; }
    virtual float padCutoff() { return 1.0f; }
    virtual bool setPadCutoff(float cutoff0to1) { juce::ignoreUnused(cutoff0to1); return false; }

    //==========================================================================
    // Notifications.
    // An insert plug-in is about to leave its slot (before it is freed).
    virtual void insertPluginRemoved(int slot, juce::AudioPluginInstance* instance) { juce::ignoreUnused(slot, instance); }
    // The stage-keyboard panel asks for the pad editor of a channel.
    virtual void openPadEditor(int channel, const juce::String& soundName) { juce::ignoreUnused(channel, soundName); }
    // The panic of the panel's and the mixer's PANIC: the host stops its pads
    // and recentres the MIDI (which stops this engine's sound as well) and
    // answers true; false when the host runs no panic of its own, and the
    // engine then stops its own sound.
    virtual bool padPanic() { return false; }

    //==========================================================================
    // Shared objects, read when the engine is attached (null = none).
    // The keyboard state the host's on-screen keyboards read.
    virtual std::shared_ptr<PianoVisualState> pianoVisualState() { return nullptr; }
    // The host's slot-table generation, incremented on every insert change.
    virtual std::atomic<std::uint64_t>* slotTableGeneration() { return nullptr; }
    // The host's count of operations in flight (bit 31 = closing); retired
    // plug-ins are freed only while bits 0..30 read 0.
    virtual std::atomic<std::uint32_t>* busyCount() { return nullptr; }
    // The main window's master processor (kept for the instrument editor's master area).
    virtual MasterProcessor* masterProcessor() { return nullptr; }
    // Plug-in hosting context: without a format manager no plug-in loads.
    virtual juce::KnownPluginList* knownPluginList() { return nullptr; }
    virtual juce::AudioPluginFormatManager* pluginFormatManager() { return nullptr; }
    virtual juce::StringArray* quarantineMigrationList() { return nullptr; }
};
