#pragma once

#include "engine/ChannelCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class MidiMapState;

// What the resolver needs from the graph: the fixed processors, the four
// slots with their node ids, and the instrument engine's insert plug-ins.
// Every operation has a harmless default. Thread: message thread, except the
// insert reads, which the program does under the engine's own lock.
class LearnTargetSource
{
public:
    virtual ~LearnTargetSource() = default;
    virtual juce::AudioProcessor* masterProcessor() { return nullptr; }
    virtual juce::AudioProcessor* padProcessor() { return nullptr; }
    virtual juce::AudioProcessor* padSynthProcessor() { return nullptr; }
    // Slot 0..3: its processor and graph node id (read under the map lock by the caller).
    virtual juce::AudioProcessor* slotProcessor(int /*slot*/) { return nullptr; }
    virtual juce::String slotNodeId(int /*slot*/) { return {}; }
    // The insert plug-in at position 0..57 of the engine in this slot, with its id
    // (none when the slot holds no engine).
    virtual juce::AudioProcessor* engineInsert(int /*slot*/, int /*insert*/, juce::String& /*idOut*/) { return nullptr; }
    // Reference-counted pin of an insert plug-in while its parameters are used.
    virtual juce::AudioProcessor* acquireEngineInsert(int /*slot*/, int /*insert*/) { return nullptr; }
    virtual void releaseEngineInsert(int /*slot*/, int /*insert*/, juce::AudioProcessor*) {}
    // Parameter touches of these processors reach learn.
    virtual void listenTo(juce::AudioProcessor*) {}
    virtual void stopListeningTo(juce::AudioProcessor*) {}
};

// Finds the processor behind a learn target again (master, pads, slots,
// engine inserts) and keeps the per-insert binding records and the listener
// table that tell parameter touches of which processors belong to learn.
// Threads: message thread, except findLearnProcessor, which any thread may
// call (the listener table is published pointer-last and read twice). The
// binding records are guarded by the map lock.
class LearnTargetResolver
{
public:
    static constexpr int slotCount = 4;
    static constexpr int insertCount = tavrel::engine::kNumInsertSlots;

    LearnTargetResolver(MidiMapState& state, LearnTargetSource& source);

    // The processor of (slot, insert) and its current id; none for anything else.
    juce::AudioProcessor* resolveLearnTarget(int slot, int insert, juce::String& processorIdOut);
    // The id a target of (slot, insert) must carry; empty when the given
    // processor is no longer the bound one or the binding is stale.
    juce::String getLearnTargetProcessorId(int slot, int insert, juce::AudioProcessor* processor = nullptr);

    // For applying a mapped value: like resolveLearnTarget, but an insert is
    // pinned (reference-counted acquire) and its id taken from the binding
    // record; give it back with releaseTarget. MidiMapHost::acquireTargetProcessor
    // can forward here.
    juce::AudioProcessor* acquireTarget(int slot, int insert, juce::String& processorIdOut);
    void releaseTarget(int slot, int insert, juce::AudioProcessor* processor);

    // Reads every insert of the engine in a slot into the binding records and
    // listens to each present plug-in.
    void bindChannelEngineForLearn(int slot);
    // Drops the listener entries of an insert that points at `listened`.
    void unbindLearnParameter(juce::AudioProcessor* slotProcessor, int insert, juce::AudioProcessor* listened);
    // True for the master, the pads, a slot's processor or a listened insert;
    // gives that entry's engine-binding generation (0 for the fixed ones).
    bool findLearnProcessor(juce::AudioProcessor* processor, std::uint64_t* generationOut = nullptr);

private:
    struct Binding
    {
        juce::AudioProcessor* processor = nullptr;
        juce::String id;
        std::uint64_t generation = 0;
    };
    struct ListenerEntry
    {
        std::atomic<juce::AudioProcessor*> processor { nullptr };
        std::atomic<std::uint64_t> generation { 0 };
    };
    static int index(int slot, int insert) noexcept { return slot * insertCount + insert; }

    MidiMapState& state;
    LearnTargetSource& source;
    std::array<Binding, slotCount * insertCount> bindings;           // map lock
    std::array<ListenerEntry, slotCount * insertCount> listeners;    // lock-free readers
};
