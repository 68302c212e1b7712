/*
 * Fills, swaps and empties the plug-in slots of the audio graph: slot 0 takes the built-in engine
 * or an instrument, the others take effects. A chooser selection clears the slot, builds the
 * engine at once, or starts an asynchronous plug-in load whose result is checked, added to the
 * graph and wired before it replaces the old node. loadGeneration makes results of superseded
 * loads recognisable. An old engine that cannot be released yet stays in the graph as the slot's
 * retiring node, and the slot refuses new loads until retryRetiring() gets rid of it. Nested locks
 * are taken in the order component, graph, MIDI map.
 */
#include "main/GraphSlots.h"
#include "platform/PluginCallTrace.h"
#include "platform/LogLine.h"

#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/ProcessWideLock.h"
#include "plugins/NamedPluginCreation.h"
#include "plugins/PluginIdentity.h"

namespace
{
const char* const slotBusyLine = "PLUGIN LOAD: slot aguardando retirada segura do no anterior";

using tavrel::logging::logLine;
} // namespace

// The position is the engine kind, used both ways: loadInternalTimbres indexes it and engineKindOf
// searches it. Every entry must begin with "internal:timbres", by which syncSlotSelector
// recognises an engine.
const char* const GraphSlots::engineSlotIds[4] = { "internal:timbres", "internal:timbres2", "internal:timbres3",
                                                   "internal:timbres4" };

int GraphSlots::engineKindOf(const juce::String& slotId)
{
    for (int k = 0; k < 4; ++k)
        if (slotId == engineSlotIds[k])
            return k;
    // An empty slot id and a hosted plug-in's identifier both end here.
    return -1;
}

// An empty factory falls back to a plain TimbresProcessor. self is a shared pointer to this
// object's address, so load callbacks can hold it weakly and notice when the object is gone.
GraphSlots::GraphSlots(juce::AudioProcessorGraph& g, juce::CriticalSection& compLock, juce::CriticalSection& mapLock,
                       std::atomic<std::uint64_t>& tableGeneration, juce::KnownPluginList& known,
                       juce::AudioPluginFormatManager& fm, juce::StringArray& quarantine,
                       std::shared_ptr<std::atomic<bool>> alive, Host& h, EngineFactory factory)
    : graph(g), componentLock(compLock), midiMapLock(mapLock), slotTableGeneration(tableGeneration),
      knownPlugins(known), formats(fm), quarantineMigrationList(quarantine), loadsAlive(std::move(alive)), host(h),
      makeEngine(factory ? std::move(factory) : EngineFactory([] { return std::make_unique<TimbresProcessor>(); })),
      self(std::make_shared<GraphSlots*>(this))
{}

GraphSlots::~GraphSlots()
{
    // Dropped before anything else, so a load result that arrives from now on fails to lock its
    // weak pointer and releases its instance.
    self.reset();
    // An engine left for good may still have a thread parked inside it.
    for (auto* node : abandoned)
        node->incReferenceCount();
}

std::array<GraphSlots::NodeID, 4> GraphSlots::nodeIds() const
{
    return { slots[0].nodeId, slots[1].nodeId, slots[2].nodeId, slots[3].nodeId };
}

TimbresProcessor* GraphSlots::firstEngine() const
{
    for (const auto& s : slots)
        if (auto* e = engineaccess::asEngine(s.processor.load()))
            return e;
    return nullptr;
}

bool GraphSlots::describesInstrument(const juce::PluginDescription& d)
{
    // Either sign is enough, as a plug-in may name itself an instrument in its category without
    // setting the flag.
    return d.isInstrument || categoryMeansInstrument(d.category);
}

bool GraphSlots::isQuarantined(const juce::PluginDescription& d) const
{
    // A plug-in can be listed by its file or by its full identifier, in the known list or in the
    // migration list; one match in any of the four blocks it.
    const auto identifier = d.createIdentifierString();
    return isPluginQuarantined(knownPlugins, d.fileOrIdentifier, true)
           || isPluginQuarantined(knownPlugins, identifier, true)
           || quarantineMigrationList.contains(d.fileOrIdentifier, true)
           || quarantineMigrationList.contains(identifier, true);
}

void GraphSlots::refreshSlotNames()
{
    const auto types = knownPlugins.getTypes();
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        // offered and chooserItems are rebuilt together because a plug-in's item id is its index
        // in offered plus 2.
        s.offered.clear();
        s.chooserItems.clear();
        s.chooserItems.emplace_back(emptyItemId, "(vazio)");
        if (i == 0)
            s.chooserItems.emplace_back(engineItemId, "Tavrel Live (nativo)");

        for (const auto& d : types)
        {
            // Slot 0 lists instruments and the other slots everything else: an instrument met for
            // slot 1 compares true with false and is skipped.
            if (describesInstrument(d) != (i == 0) || isQuarantined(d))
                continue;
            juce::String text = d.name;
            if (d.pluginFormatName.isNotEmpty())
                text << juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) << d.pluginFormatName;
            if (d.manufacturerName.isNotEmpty())
                text << juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) << d.manufacturerName;
            // The id is taken before the add, while the size still equals the new index: the third
            // plug-in gets 4, and slotSelectionChanged subtracts 2 to find index 2.
            s.chooserItems.emplace_back(2 + s.offered.size(), text);
            s.offered.add(d);
        }

        // A load under way wins over the current content, so the chooser keeps showing the
        // player's choice while it loads.
        const auto wanted = s.pendingId.isNotEmpty() ? s.pendingId : s.slotId;
        s.selectedItemId = 0;
        if (wanted == "internal:timbres" && i == 0)
            s.selectedItemId = engineItemId;
        else
            for (int k = 0; k < s.offered.size(); ++k)
                if (s.offered.getReference(k).createIdentifierString() == wanted)
                    s.selectedItemId = 2 + k;
    }
}

void GraphSlots::selectItem(int slotIndex, int itemId)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    slots[(size_t) slotIndex].selectedItemId = itemId;
    slotSelectionChanged(slotIndex);
}

void GraphSlots::slotSelectionChanged(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    if (s.isBusy())
    {
        // The chooser already shows the refused choice; the refresh puts it back to what the slot
        // holds.
        logLine(slotBusyLine);
        refreshSlotNames();
        return;
    }

    const int id = s.selectedItemId;
    if (id <= emptyItemId)
    {
        // clearSlot leaves the slot id and the retained state in place. A chosen empty also
        // forgets them, before the chain is saved, so that the plug-in is not named there again.
        clearSlot(slotIndex);
        s.slotId.clear();
        s.retainedId.clear();
        s.retainedState.clear();
        host.saveChain();
        return;
    }

    if (id == engineItemId)
    {
        // An engine of kind 1..3 has another slot id, so choosing the engine item replaces it with
        // kind 0.
        if (s.nodeId == NodeID() || s.slotId != "internal:timbres")
        {
            loadInternalTimbres(slotIndex, nullptr, 0);
            host.saveChain();
            // The load can end without a node, and then there is no page to show.
            if (s.nodeId != NodeID())
                host.showSlotPage(slotIndex);
        }
        else
        {
            ++s.loadGeneration; // reselection cancels a pending load
            s.pendingId.clear();
        }
        return;
    }

    const int k = id - 2;
    if (k < 0 || k >= s.offered.size())
        return;
    // A copy, because refreshSlotNames empties and refills offered.
    const auto description = s.offered[k];
    const auto identifier = description.createIdentifierString();
    // Choosing the plug-in that is already loaded keeps it running and just cancels a load of
    // something else.
    if (s.nodeId != NodeID() && s.slotId == identifier)
    {
        ++s.loadGeneration;
        s.pendingId.clear();
        return;
    }

    juce::MemoryBlock retained;
    // The kept state is used if it belongs to this very plug-in and decodes; otherwise the plug-in
    // starts without one.
    const bool useRetained =
        s.retainedState.isNotEmpty() && s.retainedId == identifier && retained.fromBase64Encoding(s.retainedState);
    loadPluginIntoSlot(slotIndex, description, useRetained ? &retained : nullptr, true, true);
}

void GraphSlots::setProcessorUnderLocks(int slotIndex, juce::AudioProcessor* processor)
{
    const juce::ScopedLock componentScope(componentLock);
    const juce::ScopedLock graphScope(processWideGraphLock());
    slots[(size_t) slotIndex].processor.store(processor);
}

void GraphSlots::installNode(int slotIndex, NodeID node, juce::AudioProcessor* processor, const juce::String& slotId,
                             const juce::String& mappingId, int transposeIndex)
{
    auto& s = slots[(size_t) slotIndex];
    {
        // Component lock, then graph lock, then map lock. Code that needs more than one must keep
        // this order or two threads can block each other.
        const juce::ScopedLock componentScope(componentLock);
        const juce::ScopedLock graphScope(processWideGraphLock());
        s.nodeId = node;
        s.slotId = slotId;
        {
            // Mapping id, transpose index and processor change together under the map lock, so a
            // reader holding it cannot pair one plug-in's mapping with another's processor. The
            // generation is raised inside the same section, after the new values are in.
            const juce::ScopedLock mapScope(midiMapLock);
            s.mappingId = mappingId;
            s.transposeParameterIndex = transposeIndex;
            s.processor.store(processor);
            slotTableGeneration.fetch_add(1);
        }
    }
    // The live processor holds the state now, so the copy kept for a later attempt is dropped.
    s.retainedId.clear();
    s.retainedState.clear();
    s.pendingId.clear();
    s.editorButtonVisible = true;
}

void GraphSlots::loadInternalTimbres(int slotIndex, const juce::MemoryBlock* state, int kind)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    if (s.isBusy())
        return;
    // An unknown kind becomes the nearest valid one, which keeps the engineSlotIds lookup in
    // range: 7 becomes 3, -1 becomes 0.
    kind = juce::jlimit(0, 3, kind);

    // Unlike a plug-in load, the old content goes first, so a failure further down leaves the slot
    // empty.
    clearSlot(slotIndex);
    // Read after clearSlot, which raises the counter itself: if it goes from 4 to 5 there, 5 is
    // the value to compare with later.
    const auto generation = s.loadGeneration;

    auto engine = makeEngine();
    if (engine == nullptr)
        return;
    // The host link and the library folder are set first, so the saved state is restored into an
    // engine that already has both.
    host.attachEngine(*engine, slotIndex);
    if (kind > 0)
        engineaccess::setLibraryRootForKind(*engine, kind);
    if (state != nullptr && state->getSize() > 0)
        engine->setStateInformation(state->getData(), (int) state->getSize());

    // Taken before the move; afterwards the graph owns the engine and this pointer is how the slot
    // reaches it.
    auto* raw = engine.get();
    auto node = graph.addNode(std::move(engine));
    if (node == nullptr)
        return;

    // A changed counter means the slot was cleared or given another load meanwhile, so this engine
    // is withdrawn and the routing rebuilt without it.
    if (s.loadGeneration != generation)
    {
        graph.removeNode(node->nodeID);
        host.rewire(-1, {});
        return;
    }

    const juce::String slotId = engineSlotIds[kind];
    installNode(slotIndex, node->nodeID, raw, slotId, "internal:v1:slot:" + slotId,
                engineaccess::transposeParameterIndex(*raw));
    host.startListeningTo(*raw, true);
    s.selectedItemId = engineItemId;
    host.rewire(-1, {});
    host.slotReferencesChanged();
}

void GraphSlots::loadPluginIntoSlot(int slotIndex, const juce::PluginDescription& description,
                                    const juce::MemoryBlock* state, bool showPage, bool saveChain)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    if (s.isBusy())
    {
        logLine(slotBusyLine);
        return;
    }

    LoadRequest request;
    request.slotIndex = slotIndex;
    request.description = description;
    request.identifierString = description.createIdentifierString();
    request.hostedId = hostedPluginId(description);
    request.showPage = showPage;
    request.saveChain = saveChain;

    // Refused before the counter is raised, so a blocked request does not cancel a load already
    // under way.
    if (isQuarantined(description))
    {
        logLine(
            "PLUGIN LOAD: pedido bloqueado por quarentena "
            + (description.fileOrIdentifier.isNotEmpty() ? description.fileOrIdentifier : request.identifierString));
        return;
    }

    // From here an earlier load of this slot is out of date, and isCurrent() rejects its result.
    request.generation = ++s.loadGeneration;
    s.pendingId = request.identifierString;
    if (state != nullptr && state->getSize() > 0)
    {
        request.state = *state;
        request.hasState = true;
    }

    // With the slot empty, the request is noted as retained so its plug-in and state are not lost
    // if loading fails. A request for B without a state leaves a state kept for A untouched.
    if (s.nodeId == NodeID()
        && (request.hasState || s.retainedId == request.identifierString || s.retainedState.isEmpty()))
    {
        s.retainedId = request.identifierString;
        s.retainedState = request.hasState ? request.state.toBase64Encoding() : juce::String();
        s.slotId.clear();
    }

    std::weak_ptr<GraphSlots*> weak = self;
    auto alive = loadsAlive;
    auto completion = [weak, alive, request](std::unique_ptr<juce::AudioPluginInstance> instance,
                                             const juce::String& error) mutable {
        // Checks the owner at the last moment, on the message thread, as the object may have gone
        // while the plug-in was being created.
        auto finish = [weak, alive, request, error](std::unique_ptr<juce::AudioPluginInstance> inst) {
            auto strong = weak.lock();
            if (strong == nullptr || !alive->load())
                return; // owner gone: the instance is released here
            (*strong)->handlePluginLoadResult(request, std::move(inst), error);
        };
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            finish(std::move(instance));
        else
        {
            // callAsync needs a copyable callable and a unique_ptr cannot be copied, so the
            // instance travels in a shared holder. If the message is never run, the holder still
            // frees the instance.
            auto shared = std::make_shared<std::unique_ptr<juce::AudioPluginInstance>>(std::move(instance));
            juce::MessageManager::callAsync([finish, shared]() mutable { finish(std::move(*shared)); });
        }
    };

    tavrelplugins::createNamedInstanceAsync(
        formats, description, host.currentSampleRate(), host.currentBlockSize(),
        [weak, alive] { return weak.lock() != nullptr && alive->load(); }, std::move(completion));
}

void GraphSlots::syncSlotSelector(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    s.selectedItemId = 0;
    // The prefix covers all four engine kinds, which share one chooser item.
    if (s.slotId.startsWith("internal:timbres"))
    {
        s.selectedItemId = engineItemId;
        return;
    }
    if (s.slotId.isEmpty())
        return;
    for (int k = 0; k < s.offered.size(); ++k)
        if (s.offered.getReference(k).createIdentifierString() == s.slotId)
        {
            s.selectedItemId = 2 + k;
            return;
        }
}

void GraphSlots::failLoad(const LoadRequest& request, const juce::String& text, const juce::String& title,
                          const juce::String& logSuffix)
{
    // Cleared first, so neither the chooser nor the chain save below still sees this load as
    // pending.
    slots[(size_t) request.slotIndex].pendingId.clear();
    syncSlotSelector(request.slotIndex);
    logLine("PLUGIN LOAD: " + text + logSuffix);
    // A load that neither shows its page nor saves the chain fails with a log line alone.
    // logSuffix goes to the log and not into the alert.
    if (request.showPage || request.saveChain)
        host.showAlert(title, text);
    if (request.saveChain)
        host.saveChain();
}

bool GraphSlots::isCurrent(const LoadRequest& request) const
{
    // Example: A starts with generation 5, then the player picks B and the slot moves to 6; A's
    // late result still carries 5 and is dropped.
    return !host.isClosing() && loadsAlive->load()
           && request.generation == slots[(size_t) request.slotIndex].loadGeneration;
}

void GraphSlots::dropForQuarantine(const LoadRequest& request)
{
    // Callers confirm first that the request is current, since a newer load's pending id would be
    // wiped here.
    slots[(size_t) request.slotIndex].pendingId.clear();
    syncSlotSelector(request.slotIndex);
    logLine("PLUGIN LOAD: candidato entrou em quarentena durante carga " + request.description.fileOrIdentifier);
}

bool GraphSlots::instanceIsInstrument(const juce::PluginDescription& description, juce::AudioPluginInstance& instance)
{
    // The description can miss an instrument, so the live instance is asked too: MIDI in, no audio
    // inputs and two outputs counts as one, while an effect with MIDI and two inputs does not.
    return describesInstrument(description)
           || (instance.acceptsMidi() && instance.getTotalNumInputChannels() == 0
               && instance.getTotalNumOutputChannels() >= 1);
}

// Works from the outside in: checks, state restore, role, graph, routing, and the slot table last.
// Until installNode runs the old plug-in stays the slot's content, so a refusal has only the
// candidate to undo. isCurrent() is asked again after steps that run plug-in or host code, because
// the slot may have changed during them.
void GraphSlots::handlePluginLoadResult(const LoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                                        const juce::String& error)
{
    // Every early return drops the instance: a load that cannot be completed
    // leaves the slot exactly as it was.
    if (request.slotIndex < 0 || request.slotIndex >= numSlots || !isCurrent(request))
        return;
    auto& s = slots[(size_t) request.slotIndex];

    // Asked again because the plug-in may have been quarantined between the request and its
    // result.
    if (isQuarantined(request.description))
    {
        dropForQuarantine(request);
        return;
    }

    const auto name = request.description.name;
    if (instance == nullptr)
    {
        s.pendingId.clear();
        if (s.nodeId == NodeID())
        {
            // The saved chain keeps naming the plug-in (and its state) the
            // player chose, so a later choice of it restores that state.
            s.slotId.clear();
            // Id and state are kept as a pair. A failed request without a state takes over the id
            // unless a state of another plug-in is kept, which would then carry the wrong name.
            if (request.hasState)
            {
                s.retainedId = request.identifierString;
                s.retainedState = request.state.toBase64Encoding();
            }
            else if (!(s.retainedId != request.identifierString && s.retainedState.isNotEmpty()))
                s.retainedId = request.identifierString;
        }
        syncSlotSelector(request.slotIndex);
        logLine("PLUGIN LOAD: " + name + ": " + error);
        if (request.showPage || request.saveChain)
            host.showAlert("Erro ao carregar plugin", name + ":\n" + error);
        if (request.saveChain)
            host.saveChain();
        return;
    }

    // Named from now on, should it later stop the audio or crash.
    tavrelplatform::pluginidentities::remember(instance.get(), request.description.name,
                                               request.description.fileOrIdentifier);
    // Restored before the instance joins the graph, so the audio thread cannot be processing it
    // meanwhile. An exception counts as a rejected state and the candidate is dropped.
    if (request.hasState)
    {
        bool rejected = false;
        try
        {
            const tavrelplatform::PluginCallScope call(instance.get(), tavrelplatform::PluginCall::stateRestore);
            instance->setStateInformation(request.state.getData(), (int) request.state.getSize());
        }
        catch (...)
        {
            rejected = true;
        }
        if (rejected)
        {
            // If a newer load took over during the restore, reporting this failure would clear
            // that load's pending id.
            if (isCurrent(request))
                failLoad(request, name + ": o plugin rejeitou o estado salvo; o plugin anterior foi preservado.",
                         "Erro ao restaurar plugin");
            return;
        }
    }

    if (!isCurrent(request))
        return;
    // A slot can remember just one retiring node, so the current one cannot be replaced while an
    // older one still waits.
    if (s.isBusy())
    {
        s.pendingId.clear();
        syncSlotSelector(request.slotIndex);
        return;
    }

    // The live instance's buses are read outside any guard; a plug-in that
    // throws here is refused like one of the wrong kind.
    juce::String roleProblem;
    try
    {
        const bool isInstrument = instanceIsInstrument(request.description, *instance);
        const int ins = instance->getTotalNumInputChannels();
        const int outs = instance->getTotalNumOutputChannels();
        // Slot 0 needs an instrument with an output and MIDI input; the others need an effect with
        // at least one input and one output, so two inputs and no output is refused.
        if (request.slotIndex == 0)
        {
            if (!isInstrument)
                roleProblem = juce::String::fromUTF8("o plugin foi identificado como efeito, não instrumento");
            else if (outs < 1)
                roleProblem = juce::String::fromUTF8("o instrumento não oferece saída de áudio");
            else if (!instance->acceptsMidi())
                roleProblem = juce::String::fromUTF8("o instrumento não aceita MIDI");
        }
        else if (isInstrument)
            roleProblem = juce::String::fromUTF8("o plugin foi identificado como instrumento, não efeito");
        else if (ins < 1 || outs < 1)
            roleProblem = juce::String::fromUTF8("o efeito precisa oferecer entrada e saída de áudio");
    }
    catch (...)
    {
        roleProblem = juce::String::fromUTF8("o efeito precisa oferecer entrada e saída de áudio");
    }
    if (roleProblem.isNotEmpty())
    {
        failLoad(request,
                 name + ": " + roleProblem + juce::String::fromUTF8("; o conteúdo anterior do slot foi preservado."),
                 juce::String::fromUTF8("Plugin incompatível com o slot"));
        return;
    }

    // The plug-in's own code has run since the last check, so the lists are asked once more before
    // it enters the graph.
    if (isQuarantined(request.description))
    {
        dropForQuarantine(request);
        return;
    }

    auto* raw = instance.get();
    // Old and new node are in the graph together from here until the old one is retired, which is
    // what lets a failed routing fall back.
    auto node = graph.addNode(std::move(instance));
    if (node == nullptr)
    {
        failLoad(request, name + juce::String::fromUTF8(": não foi possível inserir o plugin no grafo de áudio."),
                 "Erro ao carregar plugin");
        return;
    }
    if (!isCurrent(request))
    {
        graph.removeNode(node->nodeID);
        host.rewire(-1, {});
        return;
    }

    const auto newNode = node->nodeID;
    // Only the id is needed now. Keeping this reference would hold the processor alive past a
    // removeNode below.
    node = nullptr;
    // The candidate is wired while the slot table still names the old node, so on failure the call
    // with -1 can rebuild the previous route from the table.
    if (!host.rewire(request.slotIndex, newNode))
    {
        const bool previousOk = host.rewire(-1, {});
        graph.removeNode(newNode);
        if (isCurrent(request))
            failLoad(
                request,
                name + juce::String::fromUTF8(": a configuração de canais não pode ser ligada ao mixer; ")
                    + (previousOk
                           ? juce::String("o plugin anterior foi preservado.")
                           : juce::String::fromUTF8(
                               "o plugin anterior continua selecionado, mas a rota de áudio também precisa ser revisada.")),
                "Erro ao rotear plugin", juce::String(" previous_route_ok=") + (previousOk ? "1" : "0"));
        return;
    }

    if (!isCurrent(request) || isQuarantined(request.description))
    {
        // Routing goes back to the old node before the candidate is removed, and the chooser is
        // touched only if no newer load owns the slot.
        host.rewire(-1, {});
        graph.removeNode(newNode);
        if (isCurrent(request))
            dropForQuarantine(request);
        return;
    }

    // Read before installNode overwrites both.
    const auto previous = s.nodeId;
    auto* previousProcessor = s.processor.load();
    // The old engine loses its pad bridge before the new processor takes the slot, even if its
    // node has to wait in the graph.
    if (auto* oldEngine = engineaccess::asEngine(previousProcessor))
        host.detachEngine(*oldEngine);
    // A hosted plug-in gets no transpose index, hence -1.
    installNode(request.slotIndex, newNode, raw, request.identifierString, request.hostedId, -1);
    host.startListeningTo(*raw, false);
    // Runs after the install, when the pending id is clear and the slot id is new, so the chooser
    // lands on the loaded plug-in.
    refreshSlotNames();
    {
        const juce::ScopedLock componentScope(componentLock);
        const juce::ScopedLock graphScope(processWideGraphLock());
        // The old node goes last, once routing and slot table have moved on. If it cannot be
        // released yet, this marks the slot busy.
        retireSlotNode(request.slotIndex, previous);
    }
    host.slotReferencesChanged();
    if (request.saveChain)
        host.saveChain();
    if (request.showPage)
        host.showSlotPage(request.slotIndex);
}

void GraphSlots::clearSlot(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    // The slot keeps its content while an older node is still retiring, since a second one could
    // not be remembered.
    if (s.isBusy())
        return;

    if (auto* engine = engineaccess::asEngine(s.processor.load()))
        host.detachEngine(*engine);
    // The slot is emptied the usual way and its node retired, at once or later through
    // retryRetiring().
    emptySlot(slotIndex, [this, slotIndex](NodeID node) {
        if (node != NodeID())
            retireSlotNode(slotIndex, node);
    });
}

void GraphSlots::emptySlot(int slotIndex, const std::function<void(NodeID)>& releaseNode)
{
    auto& s = slots[(size_t) slotIndex];
    // Makes the result of any load still running out of date, so it cannot fill the slot after it
    // was emptied.
    ++s.loadGeneration;
    s.pendingId.clear();
    s.editorButtonVisible = false;
    const auto node = s.nodeId;
    {
        // Held alone and released before the component lock is taken; nesting them here would
        // reverse installNode's order. The mapping goes before the processor, so no mapping is
        // left pointing at an empty slot.
        const juce::ScopedLock mapScope(midiMapLock);
        s.transposeParameterIndex = -1;
        s.mappingId.clear();
        slotTableGeneration.fetch_add(1);
    }
    {
        const juce::ScopedLock componentScope(componentLock);
        const juce::ScopedLock graphScope(processWideGraphLock());
        s.nodeId = {};
        s.processor.store(nullptr);
        // Called with both locks held and the table already empty, so whatever it removes can no
        // longer be reached through the slot.
        releaseNode(node);
    }
    host.rewire(-1, {});
    host.slotReferencesChanged();
}

// For an engine that must leave the slot but must not be deleted: it skips canReleaseNow() and
// does not retire the node. The returned pointer stays usable because abandoned holds the node;
// null means the slot has no engine.
TimbresProcessor* GraphSlots::abandonEngine(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return nullptr;
    auto* engine = engineaccess::asEngine(slots[(size_t) slotIndex].processor.load());
    if (engine == nullptr)
        return nullptr;
    host.stopListeningTo(*engine, true);
    host.detachEngine(*engine);
    emptySlot(slotIndex, [this](NodeID node) {
        // Held here, the node outlives its place in the graph: the graph's
        // next render sequence leaves it out and nothing deletes it.
        if (auto held = graph.removeNode(node))
            abandoned.add(held);
    });
    return engine;
}

bool GraphSlots::canReleaseNow(juce::AudioProcessor* processor) const
{
    auto* engine = engineaccess::asEngine(processor);
    // A hosted plug-in can go at once. An engine waits until the host has no operation in flight
    // and its own retire lists are empty.
    if (engine == nullptr)
        return true;
    return !host.operationsInFlight() && !engineaccess::hasPendingRetires(*engine);
}

void GraphSlots::retireSlotNode(int slotIndex, NodeID nodeId)
{
    if (nodeId == NodeID() || slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& s = slots[(size_t) slotIndex];
    auto* node = graph.getNodeForId(nodeId);
    if (node != nullptr)
    {
        auto* processor = node->getProcessor();
        if (!canReleaseNow(processor))
        {
            // A node already waiting is not overwritten, or it would be forgotten and stay in the
            // graph.
            if (!s.isBusy())
                s.retiringNodeId = nodeId;
            return;
        }
        // Listening stops while the processor surely exists; removing the node may delete it.
        host.stopListeningTo(*processor, engineaccess::asEngine(processor) != nullptr);
        graph.removeNode(nodeId);
    }
    // Also reached when the graph no longer has the node, so the slot does not stay busy for
    // nothing.
    if (s.retiringNodeId == nodeId)
        s.retiringNodeId = {};
}

void GraphSlots::retryRetiring()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        if (!s.isBusy())
            continue;
        auto* node = graph.getNodeForId(s.retiringNodeId);
        if (node == nullptr)
        {
            // The node has already left the graph, so the slot is free again without further work.
            s.retiringNodeId = {};
            continue;
        }
        // The old engine left the slot, so nothing else frees its retired
        // plug-ins: free those nobody pins any more before asking again.
        if (auto* engine = engineaccess::asEngine(node->getProcessor()))
            engineaccess::releaseRetiredPlugins(*engine);
        // On success retireSlotNode clears the mark and the slot accepts loads again; otherwise it
        // waits for the next call.
        if (canReleaseNow(node->getProcessor()))
            retireSlotNode(i, s.retiringNodeId);
    }
}

void GraphSlots::forgetAllUnderLock()
{
    // Takes no lock itself, so the caller must hold them. It drops the pointers and node ids
    // without touching the graph, the slot ids or the generations.
    for (auto& s : slots)
    {
        s.processor.store(nullptr);
        s.nodeId = {};
    }
}
