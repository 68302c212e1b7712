#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TimbresProcessor;

// The four graph slots: slot 0 holds the instrument (the engine
// "internal:timbres" or a hosted instrument), slots 1..3 effect plug-ins.
// Loads the engine synchronously, requests hosted plug-ins asynchronously
// (every request advances the slot's load generation; late results are
// dropped), clears slots and retires the nodes they gave up.
// Threads: message thread only. The slot's processor pointer is published
// atomically for readers on other threads and changed only while holding the
// component lock and then the process-wide lock; mapping ids and the transpose
// index change under the MIDI map lock, each change advancing the slot-table
// generation.
class GraphSlots
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;
    static constexpr int numSlots = 4;
    static constexpr int emptyItemId = 1;
    static constexpr int engineItemId = 900000;
    static const char* const engineSlotIds[4]; // kinds 0..3
    // The kind (0..3) of an engine slot id, -1 when the id names no engine.
    static int engineKindOf(const juce::String& slotId);

    struct Slot
    {
        NodeID nodeId;
        juce::String slotId, mappingId, retainedId, retainedState, pendingId;
        juce::Array<juce::PluginDescription> offered;
        std::vector<std::pair<int, juce::String>> chooserItems; // (item id, text)
        int selectedItemId = 0;                                 // 0 = nothing selected ("(vazio)" shown)
        bool editorButtonVisible = false;
        std::atomic<juce::AudioProcessor*> processor { nullptr };
        int transposeParameterIndex = -1;
        NodeID retiringNodeId;
        std::uint64_t loadGeneration = 0;

        bool isBusy() const noexcept { return retiringNodeId != NodeID(); }
    };

    // What the slots need from their owner (the audio host).
    struct Host
    {
        virtual ~Host() = default;
        virtual bool rewire(int overrideSlot, NodeID overrideNode) = 0;
        virtual bool isClosing() const = 0;
        virtual bool operationsInFlight() const = 0;
        // Binds a fresh engine to the host before it enters the graph (callbacks,
        // shared state, generation counters) and cuts it loose again.
        virtual void attachEngine(TimbresProcessor& engine, int slotIndex) = 0;
        virtual void detachEngine(TimbresProcessor& engine) = 0;
        virtual void startListeningTo(juce::AudioProcessor& processor, bool isEngine) = 0;
        virtual void stopListeningTo(juce::AudioProcessor& processor, bool isEngine) = 0;
        virtual bool saveChain() = 0;
        virtual void showSlotPage(int /*slotIndex*/) {}
        virtual void slotReferencesChanged() {}
        virtual void showAlert(const juce::String& title, const juce::String& message) = 0;
        virtual double currentSampleRate() const = 0;
        virtual int currentBlockSize() const = 0;
    };

    using EngineFactory = std::function<std::unique_ptr<TimbresProcessor>()>;

    GraphSlots(juce::AudioProcessorGraph& graph, juce::CriticalSection& componentLock,
               juce::CriticalSection& midiMapLock, std::atomic<std::uint64_t>& slotTableGeneration,
               juce::KnownPluginList& knownPlugins, juce::AudioPluginFormatManager& formats,
               juce::StringArray& quarantineMigrationList, std::shared_ptr<std::atomic<bool>> loadsAlive, Host& host,
               EngineFactory engineFactory = {});
    ~GraphSlots();

    Slot& operator[](int index) noexcept { return slots[(size_t) index]; }
    const Slot& operator[](int index) const noexcept { return slots[(size_t) index]; }
    std::array<NodeID, 4> nodeIds() const;
    // First engine found in the slots, or null.
    TimbresProcessor* firstEngine() const;

    void refreshSlotNames();
    // The chooser of a slot changed to the given item.
    void selectItem(int slotIndex, int itemId);
    void slotSelectionChanged(int slotIndex);
    void loadInternalTimbres(int slotIndex, const juce::MemoryBlock* state, int kind);
    void loadPluginIntoSlot(int slotIndex, const juce::PluginDescription& description, const juce::MemoryBlock* state,
                            bool showPage, bool saveChain);
    void clearSlot(int slotIndex);
    // Leaves the engine of a slot for good, because a thread is parked inside
    // it (a given-up plug-in call): nothing of it is called, released or freed
    // again. Its node leaves the graph but is kept alive here for the
    // process's life; what listens to it or shows it lets go; the slot is
    // empty. Returns the engine left, null when the slot held none.
    TimbresProcessor* abandonEngine(int slotIndex);
    void retireSlotNode(int slotIndex, NodeID nodeId);
    // Retries retired engine nodes (housekeeping tick); a retiring engine's
    // unpinned retired plug-ins are freed first, since no slot serves it any more.
    void retryRetiring();
    // Clears every slot's pointer and node id under the process-wide lock (teardown).
    void forgetAllUnderLock();

    // True when the file or identifier is quarantined (blacklist or migration list, any case).
    bool isQuarantined(const juce::PluginDescription& description) const;
    static bool describesInstrument(const juce::PluginDescription& description);
    // The description's word, or a live instance that takes MIDI, has no audio
    // input and at least one audio output.
    static bool instanceIsInstrument(const juce::PluginDescription& description, juce::AudioPluginInstance& instance);
    // Puts the slot's chooser back on what the slot holds (no load is started).
    void syncSlotSelector(int slotIndex);

    // Completion of an asynchronous plug-in load (message thread).
    struct LoadRequest
    {
        int slotIndex = 0;
        juce::PluginDescription description;
        juce::String identifierString, hostedId;
        std::uint64_t generation = 0;
        juce::MemoryBlock state;
        bool hasState = false, showPage = false, saveChain = false;
    };
    void handlePluginLoadResult(const LoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                                const juce::String& error);

private:
    void setProcessorUnderLocks(int slotIndex, juce::AudioProcessor* processor);
    // The slot forgets what it holds: a new load generation, no pending id,
    // mapping or transpose (under the map lock), no node or processor (under
    // the component lock and the process-wide lock, where `releaseNode` deals
    // with the node it held); then the graph is rewired and the slot
    // references told.
    void emptySlot(int slotIndex, const std::function<void(NodeID)>& releaseNode);
    void installNode(int slotIndex, NodeID node, juce::AudioProcessor* processor, const juce::String& slotId,
                     const juce::String& mappingId, int transposeIndex);
    bool canReleaseNow(juce::AudioProcessor* processor) const;
    // Ends a load that cannot be completed: the slot keeps its content, the
    // chooser goes back on it, the log says why and (when the player asked for
    // the load) a warning box too.
    void failLoad(const LoadRequest& request, const juce::String& text, const juce::String& title,
                  const juce::String& logSuffix = {});
    bool isCurrent(const LoadRequest& request) const;
    void dropForQuarantine(const LoadRequest& request);

    juce::AudioProcessorGraph& graph;
    juce::CriticalSection& componentLock;
    juce::CriticalSection& midiMapLock;
    std::atomic<std::uint64_t>& slotTableGeneration;
    juce::KnownPluginList& knownPlugins;
    juce::AudioPluginFormatManager& formats;
    juce::StringArray& quarantineMigrationList;
    std::shared_ptr<std::atomic<bool>> loadsAlive;
    Host& host;
    EngineFactory makeEngine;
    std::array<Slot, numSlots> slots;
    std::shared_ptr<GraphSlots*> self; // weak handle for asynchronous completions
    // Nodes of engines left for good (abandonEngine); never released.
    juce::ReferenceCountedArray<juce::AudioProcessorGraph::Node> abandoned;

    JUCE_DECLARE_NON_COPYABLE(GraphSlots)
};
