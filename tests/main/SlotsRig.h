/*
 * Builds a headless audio graph and hands it to the slot and chain-saving code through their two
 * host interfaces. A rewire requested by the slots reads their current node ids back and passes
 * them to the wiring; a save requested by the slots goes on to the chain, which reaches the
 * processors, settings and slots through the same object. Calls with no device to act on are
 * counted, recorded or ignored, and public fields let a test steer the answers. Slots and chain
 * must both exist before those callbacks run.
 */
#pragma once

#include "support/MessagePump.h"
#include "main/ChainPersistence.h"
#include "main/GraphSlots.h"
#include "main/GraphWiring.h"
#include "master/BrevoxProcessor.h"
#include "master/MasterProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include "TestProcessors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace juce
{
// The framework's own one-message dispatch (its modal loops are switched off).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace maintest
{
// A stand-in for the audio host without a device: the graph with its built-in
// nodes, the four slots and the chain, with the hosts they need.
class SlotsRig : public GraphSlots::Host, public ChainPersistence::Host
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    explicit SlotsRig(const juce::File& settingsFolder, bool safe = false) : safeMode(safe)
    {
        // The folder is given as an absolute path, which replaces JUCE's default location: for
        // /tmp/x the file is /tmp/x/TavrelDAW.settings.
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = "settings";
        o.folderName = settingsFolder.getFullPathName();
        settings = std::make_unique<juce::PropertiesFile>(o);

        formats.addDefaultFormats();
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        // Two inputs, two outputs, 48000 Hz and 256 frames: currentSampleRate() and
        // currentBlockSize() repeat these numbers, so change them together.
        graph.setPlayConfigDetails(2, 2, 48000.0, 256);
        nodes.audioInput = graph.addNode(std::make_unique<IO>(IO::audioInputNode))->nodeID;
        nodes.audioOutput = graph.addNode(std::make_unique<IO>(IO::audioOutputNode))->nodeID;
        // The loop takes references, so each new id lands in nodes.midiInputs; here the name hides
        // the bool member input.
        for (auto& input : nodes.midiInputs)
            input = graph.addNode(std::make_unique<IO>(IO::midiInputNode))->nodeID;
        // The raw pointer is read before the move, because the unique_ptr is null afterwards; the
        // pads below follow the same order.
        auto m = std::make_unique<MasterProcessor>();
        master = m.get();
        nodes.master = graph.addNode(std::move(m))->nodeID;
        // A plain two-in, two-out test processor fills this node, so the wiring has a valid id
        // without a BrevoxProcessor.
        nodes.brevox = graph.addNode(std::make_unique<maintest::ChannelProcessor>(2, 2))->nodeID;
        auto p = std::make_unique<PadProcessor>();
        pad = p.get();
        nodes.pad = graph.addNode(std::move(p))->nodeID;
        auto s = std::make_unique<PadSynthProcessor>();
        padSynth = s.get();
        nodes.padSynth = graph.addNode(std::move(s))->nodeID;
        graph.prepareToPlay(48000.0, 256);

        slots = std::make_unique<GraphSlots>(graph, componentLock, mapLock, tableGeneration, known, formats,
                                             quarantine, alive, *this);
        chain = std::make_unique<ChainPersistence>(*this);
    }

    ~SlotsRig() override
    {
        // The flag drops first, so whoever checks it sees the rig ending before anything is
        // destroyed. The chain goes before the slots, since graphSlots() dereferences them, and
        // the graph's processors go last.
        alive->store(false);
        chain.reset();
        slots.reset();
        graph.clear();
    }

    // GraphSlots::Host
    bool rewire(int overrideSlot, NodeID node) override
    {
        // nodes keeps only a copy of the slot ids; without this refresh the rebuild would wire the
        // ids of the previous call.
        nodes.slots = slots->nodeIds();
        const bool made = wiring.rebuild(graph, nodes, input, overrideSlot, node);
        // A mixer that cannot take a new node (1) or no node at all (2).
        if (refuseRewire == 2 || (refuseRewire == 1 && node != NodeID()))
            return false;
        // Reached with refuseRewire at 1 only when no node is passed. A refusal comes after the
        // rebuild, so the connections have already been attempted when false is returned.
        return made;
    }
    bool isClosing() const override { return false; }
    bool operationsInFlight() const override { return busy; }
    void attachEngine(TimbresProcessor&, int) override { ++attached; }
    void detachEngine(TimbresProcessor&) override { ++detached; }
    void startListeningTo(juce::AudioProcessor&, bool) override {}
    void stopListeningTo(juce::AudioProcessor&, bool) override {}
    bool saveChain() override
    {
        // Counted before the write, so failed saves count too.
        ++chainSaves;
        return chain->saveChainState();
    }
    void showAlert(const juce::String& title, const juce::String& message) override { alerts.add(title + ": " + message); }
    double currentSampleRate() const override { return 48000.0; }
    int currentBlockSize() const override { return 256; }

    // ChainPersistence::Host
    juce::PropertiesFile* settingsFile() override { return settings.get(); }
    bool isSafeMode() const override { return safeMode; }
    MasterProcessor* masterProcessor() override { return master; }
    PadProcessor* padProcessor() override { return pad; }
    PadSynthProcessor* padSynthProcessor() override { return padSynth; }
    bool inputEnabled() const override { return input; }
    void setInputEnabled(bool e) override { input = e; }
    GraphSlots& graphSlots() override { return *slots; }
    juce::AudioProcessorGraph& audioGraph() override { return graph; }
    juce::KnownPluginList& knownPlugins() override { return known; }
    double lastMidiActivityMs() const override { return midiActivityMs; }
    double lastAudibleOutputMs() const override { return audibleOutputMs; }

    // Runs the message loop until the condition holds or the time runs out.
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) { return tavreltest::pumpUntil(done, timeoutMs); }

    // Returns the first VST3 type found in the bundle and adds it to the known list, or an empty
    // description, leaving the list alone, when nothing is found. The result is a copy because
    // found deletes its entries on return.
    juce::PluginDescription describe(const juce::String& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        for (auto* f : formats.getFormats())
            if (f->getName() == "VST3")
                f->findAllTypesForFile(found, "/usr/lib/vst3/" + bundle);
        if (found.isEmpty())
            return {};
        known.addType(*found[0]);
        return *found[0];
    }

    bool safeMode;
    bool input = false;
    bool busy = false;
    int attached = 0, detached = 0, chainSaves = 0, refuseRewire = 0;
    // When the player last played a key and when the output was last heard
    // (the high-resolution millisecond clock; 0: never).
    double midiActivityMs = 0.0, audibleOutputMs = 0.0;
    juce::StringArray alerts;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::AudioProcessorGraph graph;
    GraphWiring::Nodes nodes;
    GraphWiring wiring;
    // Not owned: the graph's nodes hold these three processors, so the pointers dangle once their
    // node is gone.
    MasterProcessor* master = nullptr;
    PadProcessor* pad = nullptr;
    PadSynthProcessor* padSynth = nullptr;
    juce::CriticalSection componentLock, mapLock;
    std::atomic<std::uint64_t> tableGeneration { 1 };
    juce::KnownPluginList known;
    juce::AudioPluginFormatManager formats;
    juce::StringArray quarantine;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<GraphSlots> slots;
    std::unique_ptr<ChainPersistence> chain;
};
} // namespace maintest
