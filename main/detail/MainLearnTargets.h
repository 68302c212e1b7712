#pragma once

#include "main/AudioHost.h"
#include "midi/LearnTargetResolver.h"

#include <memory>

// What MIDI mapping's learn-target resolver sees of the audio host: the
// master, the pads, the four slots and the insert plug-ins of the engine in a
// slot, pinned through the engine's reference-counted acquire while a mapped
// value is applied. Owns the resolver with its per-insert binding records.
// Threads: message thread (the resolver's findLearnProcessor excepted, see there).
// The insert reads run on the message thread, where inserts are also changed.
struct AudioHost::LearnTargets final : public LearnTargetSource
{
    explicit LearnTargets(AudioHost& o);
    AudioHost& owner;
    std::unique_ptr<LearnTargetResolver> resolver;

    // Reads the insert plug-ins of every slot's engine into the binding records.
    void refreshAllSlots();
    // An engine insert is about to leave its slot: bindings read before are stale.
    void insertRemoved(TimbresProcessor& engine, int insert, juce::AudioPluginInstance* instance);

    // LearnTargetSource
    juce::AudioProcessor* masterProcessor() override;
    juce::AudioProcessor* padProcessor() override;
    juce::AudioProcessor* padSynthProcessor() override;
    juce::AudioProcessor* slotProcessor(int slot) override;
    juce::String slotNodeId(int slot) override;
    juce::AudioProcessor* engineInsert(int slot, int insert, juce::String& idOut) override;
    juce::AudioProcessor* acquireEngineInsert(int slot, int insert) override;
    void releaseEngineInsert(int slot, int insert, juce::AudioProcessor* processor) override;
    void listenTo(juce::AudioProcessor* processor) override;
    void stopListeningTo(juce::AudioProcessor* processor) override;

private:
    TimbresProcessor* engineIn(int slot) const;
};
