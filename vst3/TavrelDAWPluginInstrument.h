#pragma once

#include "engine/TimbresProcessor.h"
#include "nord/ui/NordStageEditorOverlayFwd.h"
#include "vst3/PluginLog.h"
#include "vst3/PluginMidiMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Constructed before the engine and destroyed after it, so the engine's own log
// lines (and its last ones) go to the plug-in's log.
struct PluginServices
{
    std::shared_ptr<PluginLog> log = PluginLog::acquire();
};

// A timer that runs a stored function.
class PluginServiceTimer : public juce::Timer
{
public:
    explicit PluginServiceTimer(std::function<void()> f) : callback(std::move(f)) {}
    ~PluginServiceTimer() override { stopTimer(); }
    void timerCallback() override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;
};

// The instrument engine as a VST3 instrument: the plug-in's MIDI map filters
// the host's MIDI before the engine sees it, the host state carries the map
// beside the engine's state, and a Stage overlay of its own (never shown) lets
// mapped stage-panel controls work while no editor is open.
//
// Thread contract: processBlock on the audio thread (only the map's atomics,
// its pre-sized buffer and its queue); everything else on the message thread.
// prepareToPlay runs the engine's preparation on a thread with a 32 MiB stack
// and returns when it is done.
class alignas(64) TavrelDAWPluginInstrument : public PluginServices, public TimbresProcessor
{
public:
    static constexpr int prepareStackBytes = 33554432;
    // The largest host state taken. Fourteen channels' settings at their
    // longest come to well under 1 MiB; the rest of the room is for the states
    // of hosted plug-ins the engine carries. A larger state is refused whole.
    static constexpr int maxHostStateBytes = 16 * 1024 * 1024;

    TavrelDAWPluginInstrument();
    ~TavrelDAWPluginInstrument() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using TimbresProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The overlay for the stage-keyboard channel of this moment (made or
    // replaced as needed); null when no channel holds a stage-keyboard program.
    NordStageEditorOverlay* stageOverlayForActiveChannel();
    NordStageEditorOverlay* getStageOverlay() const noexcept { return stageOverlay.get(); }
    // The 15 ms service work (public for tests that drive it without waiting).
    void serviceTick();
    // Which thread ran the last preparation (tests).
    juce::Thread::ThreadID getLastPrepareThread() const noexcept { return lastPrepareThread.load(); }

    juce::Rectangle<int> editorBounds { 0, 0, 1280, 800 };
    PluginMidiMap midiMap;

private:
    void prepareEngine(double sampleRate, int samplesPerBlock);

    std::unique_ptr<PluginServiceTimer> serviceTimer;
    std::unique_ptr<NordStageEditorOverlay> stageOverlay;
    std::atomic<juce::Thread::ThreadID> lastPrepareThread { nullptr };
};
