/*
 * Moves hosted plug-ins in and out of the insert slots and the channels' instrument places while
 * the engine plays. A load gives its place a new generation number and a pending identity, creates
 * the instance asynchronously, and finishes on the message thread, where the instance is prepared,
 * checked and swapped in under suspension. Any newer load or clear advances the number, and a
 * result whose number is out of date is dropped without its completion being called. Both kinds of
 * place share one array of guards: insert slots come first, then channels at kNumInsertSlots +
 * channel. Replaced inserts are retired until no reader has them pinned, while replaced
 * instruments are freed straight after the swap. When locks nest, the order is callback, plug-in,
 * sound, generation.
 */
#include "engine/state/HostedPluginSlots.h"

#include "platform/PluginCallTrace.h"
#include "engine/ChannelCount.h"

#include "engine/ChannelRecord.h"
#include "engine/ChannelRenderState.h"
#include "engine/ChannelRenderer.h"
#include "engine/InternalChangeScope.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/voice/ChannelStripBank.h"
#include "engine/voice/StereoBusFeed.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/state/MasterInsertProcessing.h"
#include "engine/state/InsertPluginPins.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "library/SoundNames.h"
#include "plugins/NamedPluginCreation.h"
#include "plugins/PluginIdentity.h"

namespace
{
using tavrel::engine::kNumChannels;
using tavrel::engine::kNumInsertSlots;
using tavrel::engine::kNumPluginPlaces;

bool validSlot(int s) noexcept { return InsertSlotTable::isValid(s); }
using tavrel::engine::isValidChannel;

// An instance a given-up call is still inside (the watchdog parked that
// call's thread) is never released nor freed: its own code may run on in
// it. It is let go of (kept for the process's life) instead; true when so.
bool keptForParkedCall(std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    if (instance == nullptr || !tavrelplatform::plugincalls::isAbandonedInstance(instance.get()))
        return false;
    juce::Logger::writeToLog("PLUGIN: instancia travada mantida sem liberar: " + instance->getName());
    (void) instance.release();
    // The caller's pointer is empty from here on, so a true result means its own releaseResources
    // and reset must be skipped.
    return true;
}

// Grows the render loop's hosted scratch for `plugin` before it is committed, so
// that its first blocks find room without allocating on the audio thread. The
// larger scratch is published to the audio thread as it plays (nothing is
// suspended); false when memory ran out.
bool reserveChannelScratch(HostedPluginSlotsEngine& engine, const juce::AudioPluginInstance& plugin)
{
    auto* renderer = engine.getChannelRenderer();
    // Without a renderer there is no scratch to grow, which counts as success.
    if (renderer == nullptr)
        return true;
    try
    {
        // Never fewer than two channels: a width of 1 reserves 2, a width of 6 reserves 6.
        renderer->reserveHostedChannels(juce::jmax(2, tavrel::engine::hostedInsertWidth(plugin)));
        return true;
    }
    catch (...)
    {
        return false;
    }
}
// Prepares a hosted instance afresh (released first when it was prepared). When
// the plug-in throws it is released again and stays unprepared, so processing
// bypasses it; `place` and `number` name it in the log ("insert 3", "canal 2").
bool prepareInstance(juce::AudioPluginInstance& inst, bool wasPrepared, double sampleRate, int blockSize,
                     const char* place, int number)
{
    try
    {
        if (wasPrepared)
            inst.releaseResources();
        const tavrelplatform::PluginCallScope call(&inst, tavrelplatform::PluginCall::create);
        inst.prepareToPlay(sampleRate, blockSize);
        return true;
    }
    catch (...)
    {
        // The clean-up may throw as well. Swallowing that lets prepareAll go on to the remaining
        // plug-ins.
        try
        {
            inst.releaseResources();
        }
        catch (...)
        {
        }
        juce::Logger::writeToLog("PLUGIN: " + juce::String(place) + " " + juce::String(number)
                                 + " falhou em prepareToPlay; bypass ativo");
        return false;
    }
}

// Exceptions end here as a log line, so one failing plug-in does not keep releaseAll from reaching
// the others.
void releaseInstance(juce::AudioPluginInstance& inst, const char* place, int number)
{
    try
    {
        inst.releaseResources();
    }
    catch (...)
    {
        juce::Logger::writeToLog("PLUGIN: " + juce::String(place) + " " + juce::String(number) + " falhou em releaseResources");
    }
}
} // namespace

// One creation result on its way to the message thread.
struct HostedPluginSlots::Result
{
    int slot = -1; // insert slot, or channel for an instrument
    // The number this load was given by advanceGeneration. The finishing methods refuse 0, the
    // value of a result that was never stamped.
    std::uint64_t generation = 0;
    bool fromRestore = false; // for an instrument: not a user load
    juce::PluginDescription description;
    juce::MemoryBlock state;
    // May be empty. It is called on success or failure, but not when a newer load or a clear has
    // made the result stale before it is finished.
    Completion completion;
    // Owned here until the commit moves it into its place, so it is still set after a commit that
    // was refused.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

HostedPluginSlots::HostedPluginSlots(HostedPluginSlotsEngine& e) : engine(e) {}

// Installs a ready-made instance at once, or empties the slot when given null. It does not go
// through the asynchronous path: the load generation and the pending identity stay as they are.
void HostedPluginSlots::setInsertPlugin(int slotIndex, std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (!validSlot(slotIndex))
        return;
    auto& slot = table[slotIndex];
    std::unique_ptr<juce::AudioPluginInstance> old;
    bool oldPrepared = false;
    // The new instance gets an acquisition entry so that readers can pin it.
    auto* entry = instance != nullptr ? InsertPluginPins::reserve(slot, instance.get()) : nullptr;
    InsertSlot::Acquisition* oldEntry = nullptr;
    {
        tavrel::engine::detail::ProcessingSuspension suspended(engine.audioProcessor());
        // The flag goes down before ownership moves and comes up again only after prepareToPlay
        // has succeeded. A plug-in that throws there stays in the slot but is bypassed.
        oldPrepared = slot.prepared.exchange(false);
        old = std::move(slot.owned);
        oldEntry = InsertPluginPins::unpublish(slot);
        slot.owned = std::move(instance);
        if (slot.owned != nullptr && engine.isPrepared())
        {
            try
            {
                const tavrelplatform::PluginCallScope call(slot.owned.get(), tavrelplatform::PluginCall::create);
                slot.owned->prepareToPlay(engine.getEngineSampleRate(), engine.getEngineBlockSize());
                slot.prepared.store(true);
            }
            catch (...)
            {
                juce::Logger::writeToLog("PLUGIN: insert " + juce::String(slotIndex + 1) + " falhou em prepareToPlay; bypass ativo");
            }
        }
        // Stored after preparation and with release order, so a reader that acquires the pointer
        // also sees the prepared instance behind it.
        slot.instance.store(slot.owned.get(), std::memory_order_release);
        if (entry != nullptr)
            InsertPluginPins::publish(slot, entry);
    }
    if (auto* gen = engine.getSlotTableGeneration())
        gen->fetch_add(1);
    // Handed over once the suspension has ended, so that disposing of the old plug-in does not
    // lengthen the gap in the sound.
    table.retirePluginInstance(slotIndex, std::move(old), oldEntry, oldPrepared);
    engine.broadcastChange();
}

// Accepts 1 and -1 as they are and turns anything else into 0, so 7 is stored as 0. Setting the
// route the slot already has ends early, with no notification.
void HostedPluginSlots::setInsertSlotState(int slotIndex, int route)
{
    if (!validSlot(slotIndex))
        return;
    if (route != 1 && route != -1)
        route = 0;
    if (table[slotIndex].route.exchange(route) == route)
        return;
    // The hosted reverb link decides from the routes of the master slots.
    engine.findBigSkyInsertSlot(-1);
    engine.notifyReverbSlotChanged(getHostedReverbSlot());
    engine.broadcastChange();
}

// Inserts are prepared under the callback lock and instruments under the plug-in lock. A plug-in
// that failed earlier is tried again here, because each instance present is prepared whatever its
// flag said.
void HostedPluginSlots::prepareAll(double sampleRate, int blockSize)
{
    {
        const tavrel::engine::detail::ProcessingLock lock(engine.audioProcessor().getCallbackLock());
        for (int s = 0; s < kNumInsertSlots; ++s)
        {
            auto& slot = table[s];
            // Lowered first and raised only on success. The previous value tells prepareInstance
            // whether a releaseResources is due before the new prepareToPlay.
            const bool was = slot.prepared.exchange(false);
            if (auto* inst = slot.instance.load())
                if (prepareInstance(*inst, was, sampleRate, blockSize, "insert", s + 1))
                    slot.prepared.store(true);
        }
    }
    std::lock_guard<std::mutex> lock(engine.getPluginLock());
    for (int c = 0; c < kNumChannels; ++c)
    {
        auto* inst = engine.getChannel(c)->instrumentPlugin.get();
        // Returns the previous flag, just as the exchange does for the inserts.
        const bool was = setInstrumentPrepared(c, false);
        if (inst != nullptr && prepareInstance(*inst, was, sampleRate, blockSize, "canal", c + 1))
            setInstrumentPrepared(c, true);
    }
}

// The instances stay loaded and only their resources go, so prepareAll can bring them back. As the
// flag is cleared along the way, a second call in a row finds nothing to release.
void HostedPluginSlots::releaseAll()
{
    for (int s = 0; s < kNumInsertSlots; ++s)
    {
        auto& slot = table[s];
        if (slot.prepared.exchange(false))
            if (auto* inst = slot.instance.load())
                releaseInstance(*inst, "insert", s + 1);
    }
    std::lock_guard<std::mutex> lock(engine.getPluginLock());
    for (int c = 0; c < kNumChannels; ++c)
        if (setInstrumentPrepared(c, false))
            if (auto* inst = engine.getChannel(c)->instrumentPlugin.get())
                releaseInstance(*inst, "canal", c + 1);
}

// Idle means that no insert is pinned by a reader and the host's busy count is zero. Without a
// counter, the pins alone decide.
bool HostedPluginSlots::areHostedPluginsIdle() const noexcept
{
    if (table.anyPinned())
        return false;
    // The top bit is not part of the count: 0x80000000 is idle, 0x80000001 is busy.
    if (auto* busy = engine.getHostBusyCount())
        return (busy->load() & 0x7fffffffu) == 0;
    return true;
}

// The number returned is the caller's ticket, and every ticket given out earlier for this place is
// stale from now on. An index out of range is clamped to the nearest guard, so -1 means guard 0.
std::uint64_t HostedPluginSlots::advanceGeneration(int guardIndex)
{
    auto& g = loadGuards[(size_t) juce::jlimit(0, kNumPluginPlaces - 1, guardIndex)];
    std::lock_guard<std::mutex> lock(g.lock);
    return ++g.generation;
}

std::uint64_t HostedPluginSlots::currentGeneration(int guardIndex) const
{
    auto& g = loadGuards[(size_t) juce::jlimit(0, kNumPluginPlaces - 1, guardIndex)];
    std::lock_guard<std::mutex> lock(g.lock);
    return g.generation;
}

// The answer holds only for the moment of asking. Code that acts on it and must not be overtaken
// compares the number while holding the guard's own lock, as the commits do.
bool HostedPluginSlots::isCurrent(int guardIndex, std::uint64_t generation) const
{
    return currentGeneration(guardIndex) == generation;
}

void HostedPluginSlots::advanceAllGenerations() noexcept
{
    for (auto& g : loadGuards)
    {
        std::lock_guard<std::mutex> lock(g.lock);
        ++g.generation;
    }
}

// The numbers advance before the flags are cleared, so that a late result is already stale. Stale
// results return without touching the flags, which is why they have to be cleared here. Pending
// identities are left alone, and a save still names those plug-ins.
void HostedPluginSlots::discardLoadsInFlight() noexcept
{
    advanceAllGenerations();
    for (auto& s : table)
        s.loadInFlight.store(false);
    // The instruments' flags are changed under the sound lock, as elsewhere in this class; the
    // inserts' flags are not covered by it.
    std::lock_guard<std::mutex> sound(engine.getSoundLock());
    for (auto& f : instrumentLoadInFlight)
        f.store(false);
}

// Blocked when either list holds the plug-in's file or identifier; a list that is absent blocks
// nothing. The question is asked on request, on arrival and again before the commit, since the
// answer can change while a load is under way.
bool HostedPluginSlots::isPluginBlocked(const juce::PluginDescription& d) const
{
    const auto text = d.fileOrIdentifier;
    if (auto* known = engine.getKnownPluginList(); known != nullptr && isPluginQuarantined(*known, text, true))
        return true;
    if (auto* migration = engine.getQuarantineMigrationList(); migration != nullptr && migration->contains(text, true))
        return true;
    return false;
}

// False means the load was refused or could not be started. A refusal in the first test leaves the
// slot untouched. True means only that creation was started; the outcome comes through the
// completion.
bool HostedPluginSlots::loadInsertPluginAsync(int slot, const juce::PluginDescription& description,
                                              const juce::MemoryBlock& state, Completion completion, bool fromRestore)
{
    if (!validSlot(slot) || engine.getPluginFormatManager() == nullptr || isPluginBlocked(description))
        return false;
    auto& s = table[slot];
    // Taken before the new identity is stored, so an older load finishing late can neither commit
    // nor clear that identity.
    const auto generation = advanceGeneration(slot);
    {
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        PendingIdentity identity;
        identity.id = description.createIdentifierString();
        // Kept in the same text form that a save uses for a live plug-in, so the writer can copy
        // it without decoding.
        identity.stateText = state.getSize() > 0 ? state.toBase64Encoding() : juce::String();
        identity.hasDescription = true;
        identity.description = description;
        identity.pending = true;
        setInsertPending(slot, std::move(identity));
        s.loadInFlight.store(true);
        // A user's load ends the slot's wait for a restore. A restoring load leaves the mark
        // alone, and failInsertLoad later uses it to decide whether the slot is to be emptied.
        if (!fromRestore)
            s.awaitingRestore.store(false);
    }

    auto result = std::make_shared<Result>();
    result->slot = slot;
    result->generation = generation;
    result->fromRestore = fromRestore;
    result->description = description;
    result->state = state;
    result->completion = std::move(completion);

    try
    {
        startCreation(result, false);
    }
    catch (...)
    {
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        // Undone only while this load is still the newest; otherwise the flag and the identity
        // belong to its successor. A restore keeps its identity so that the next save can write it
        // back.
        if (currentGeneration(slot) == generation)
        {
            s.loadInFlight.store(false);
            if (!fromRestore)
                clearInsertPending(slot);
        }
        return false;
    }
    return true;
}

// Ends a failed load in one of two ways. A restore into a slot marked as waiting empties it, and
// any other failure leaves the present plug-in playing. The completion is told of the failure even
// if a newer load has taken the slot meanwhile.
void HostedPluginSlots::failInsertLoad(const Result& r, const juce::String& error)
{
    auto& s = table[r.slot];
    if (r.fromRestore && s.awaitingRestore.load())
    {
        // A restore that cannot load empties the slot (its saved identity stays
        // pending, so the next save still names the plug-in).
        clearInsertSlotIfCurrent(r.slot, r.generation);
        if (r.completion)
            r.completion(false, error);
        return;
    }
    {
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        // Checked again here because a newer load may have set the same flag and identity since
        // this one failed.
        if (currentGeneration(r.slot) == r.generation)
        {
            s.loadInFlight.store(false);
            s.awaitingRestore.store(false);
            // A failed restore keeps the identity so that the next save still names it.
            if (!r.fromRestore)
                clearInsertPending(r.slot);
        }
    }
    engine.broadcastChange();
    if (r.completion)
        r.completion(false, error);
}

// Takes a created insert through its checks to the commit. Until the swap the old plug-in stays in
// the slot, so each refusal on the way only has to dispose of the new instance and report through
// failInsertLoad.
void HostedPluginSlots::finishInsertPluginLoad(std::shared_ptr<Result> r)
{
    if (!validSlot(r->slot) || r->generation == 0 || currentGeneration(r->slot) != r->generation)
    {
        r->instance.reset(); // stale: dropped silently
        return;
    }
    // While completions are held back, the whole call is parked and later runs again from the top,
    // which repeats the stale test. The weak reference covers this object being gone by then.
    if (completions.isDeferring())
    {
        completions.setDeferredSlotCompletion(false, r->slot, [weak = juce::WeakReference<HostedPluginSlots>(this), r] {
            if (auto* slots = weak.get())
                slots->finishInsertPluginLoad(r);
        });
        return;
    }
    if (isPluginBlocked(r->description))
    {
        juce::Logger::writeToLog("PLUGIN: insert bloqueado durante carga assincrona");
        r->instance.reset();
        failInsertLoad(*r, "Plugin foi colocado em quarentena durante a carga");
        return;
    }
    if (r->instance == nullptr)
    {
        juce::Logger::writeToLog("PLUGIN: falha ao criar insert " + juce::String(r->slot + 1) + ": " + r->error);
        failInsertLoad(*r, r->error);
        return;
    }
    // Named from now on, should it later stop the audio or crash.
    tavrelplatform::pluginidentities::remember(r->instance.get(), r->description.name, r->description.fileOrIdentifier);
    try
    {
        {
            // The block size is at least 64: an engine running at 32 prepares for 64, one at 512
            // for 512. The scope covers this one call, and the state restore below gets its own.
            const tavrelplatform::PluginCallScope call(r->instance.get(), tavrelplatform::PluginCall::create);
            r->instance->prepareToPlay(engine.getEngineSampleRate(), juce::jmax(64, engine.getEngineBlockSize()));
        }
        // Restored after preparation. With no saved state the plug-in keeps the one it was created
        // with.
        if (r->state.getSize() > 0)
        {
            const tavrelplatform::PluginCallScope call(r->instance.get(), tavrelplatform::PluginCall::stateRestore);
            r->instance->setStateInformation(r->state.getData(), (int) r->state.getSize());
        }
    }
    catch (...)
    {
        r->instance.reset();
        failInsertLoad(*r, "Plugin falhou durante prepare/restore");
        return;
    }
    // Asked a second time because the plug-in's own prepare and restore code has run since the
    // first check.
    if (isPluginBlocked(r->description))
    {
        r->instance->releaseResources();
        r->instance.reset();
        failInsertLoad(*r, "Plugin foi colocado em quarentena antes do commit");
        return;
    }

    // A plug-in with no output to hear would leave the slot silent: it is
    // refused with the reason.
    if (const auto refusal = StereoBusFeed::insertRefusal(*r->instance); refusal.isNotEmpty())
    {
        juce::Logger::writeToLog("PLUGIN: insert " + juce::String(r->slot + 1) + " recusado: " + refusal);
        r->instance->releaseResources();
        r->instance.reset();
        failInsertLoad(*r, r->description.name + ": " + refusal);
        return;
    }

    // A channel insert runs through the render loop's scratch when it is wider
    // than the channel.
    if (r->slot >= 2 && !reserveChannelScratch(engine, *r->instance))
    {
        r->instance->releaseResources();
        r->instance.reset();
        failInsertLoad(*r, "Plugin nao conseguiu reservar o buffer do canal");
        return;
    }

    auto& s = table[r->slot];
    // Every live instance of a slot holds one of its 8 acquisition entries; with all
    // of them pinned or waiting to be freed the swap has to wait for the user.
    auto* entry = InsertPluginPins::reserve(s, r->instance.get());
    if (entry == nullptr)
    {
        r->instance->releaseResources();
        r->instance.reset();
        failInsertLoad(*r, "Muitas trocas de insert ainda estao em uso; tente novamente");
        return;
    }
    if (auto* old = s.instance.load())
        engine.notifyInsertRemoval(r->slot, old);

    std::unique_ptr<juce::AudioPluginInstance> old;
    InsertPluginPins::Entry* oldEntry = nullptr;
    bool oldPrepared = false, committed = false;
    {
        // From here to the closing brace the audio side stands still. Everything that may be slow
        // or may fail in the plug-in was done before, so that the pause covers little more than
        // the swap.
        tavrel::engine::detail::ProcessingSuspension suspended(engine.audioProcessor());
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        auto& guard = loadGuards[(size_t) r->slot];
        std::lock_guard<std::mutex> g(guard.lock);
        // The deciding comparison. advanceGeneration needs this same lock, so no newer load or
        // clear can slip in between the test and the swap.
        if (guard.generation == r->generation)
        {
            // A plug-in the user has just picked should be heard, so bypass is switched off. A
            // restore leaves the bypass setting as it is.
            if (!r->fromRestore)
                s.bypass.store(false);
            oldPrepared = s.prepared.exchange(false);
            old = std::move(s.owned);
            oldEntry = s.current.load();
            // Ownership passes to the slot here, so r->instance is null afterwards, and the code
            // below uses s.owned.
            s.owned = std::move(r->instance);
            // A plug-in wider than the scratch runs through it on the master slots.
            tavrel::engine::growInsertScratch(engine.getChannelStripBank().insertScratch(), tavrel::engine::hostedInsertWidth(*s.owned),
                                              engine.getEngineBlockSize());
            s.identifier = hostedPluginId(r->description);
            s.instance.store(s.owned.get(), std::memory_order_release);
            InsertPluginPins::publish(s, entry);
            s.prepared.store(true);
            {
                // Dropped within the same hold of the callback lock that installs the instance.
                // writeInserts reads the slots under that lock, so it finds either the pending
                // identity or the finished plug-in.
                std::lock_guard<std::mutex> pendingLock(insertSlotLock);
                insertPending[(size_t) r->slot] = {};
            }
            s.loadInFlight.store(false);
            s.awaitingRestore.store(false);
            committed = true;
        }
    }
    // Something newer took the slot during the checks. The reserved entry is given back, the new
    // instance is released and freed, and the completion is not called.
    if (!committed)
    {
        InsertPluginPins::unreserve(entry);
        if (r->instance != nullptr)
            r->instance->releaseResources();
        r->instance.reset();
        return;
    }
    if (auto* gen = engine.getSlotTableGeneration())
        gen->fetch_add(1);
    // The plug-in is already installed, so an exception from the routing update is only logged and
    // does not turn the load into a failure.
    try
    {
        engine.findBigSkyInsertSlot(r->slot);
        engine.notifyReverbSlotChanged(r->slot);
    }
    catch (...)
    {
        juce::Logger::writeToLog("PLUGIN: insert instalado; atualizacao do roteamento de reverb falhou");
    }
    if (old != nullptr)
        table.retirePluginInstance(r->slot, std::move(old), oldEntry, oldPrepared);
    else
        table.retirePluginInstance(r->slot, nullptr, oldEntry, false);
    // An old plug-in that nobody holds is freed right away; a pinned one waits for a later call.
    releaseRetiredPlugins();
    engine.broadcastChange();
    // Compared once more, because the notifications above may have led to a newer load or a clear
    // of this slot.
    if (r->completion && currentGeneration(r->slot) == r->generation)
        r->completion(true, {});
}

// Empties the slot for good: a load in flight is made stale and the pending identity is forgotten,
// so the next save names nothing here. clearInsertSlotIfCurrent differs by keeping that identity.
void HostedPluginSlots::clearInsertSlot(int slot)
{
    if (!validSlot(slot))
        return;
    auto& s = table[slot];
    if (auto* inst = s.instance.load())
        engine.notifyInsertRemoval(slot, inst);
    // Comes before the detach, so a result arriving from now on is stale and cannot fill the slot
    // again.
    advanceGeneration(slot);
    s.loadInFlight.store(false);
    s.awaitingRestore.store(false);
    s.bypass.store(false);
    detachInsert(slot, nullptr);
    clearInsertPending(slot);
    releaseRetiredPlugins();
    engine.broadcastChange();
}

// Used when a restore fails. It does not advance the generation itself, and it returns false,
// leaving the plug-in in place, when a newer load owns the slot.
bool HostedPluginSlots::clearInsertSlotIfCurrent(int slot, std::uint64_t generation)
{
    if (!validSlot(slot) || generation == 0 || currentGeneration(slot) != generation)
        return false;
    auto& s = table[slot];
    if (auto* inst = s.instance.load())
        engine.notifyInsertRemoval(slot, inst);
    // The number is passed along to be compared again under the guard's lock, since the first test
    // was made without holding it.
    if (!detachInsert(slot, &generation))
        return false;
    s.loadInFlight.store(false);
    // Emptied by a restore that could not load: the slot waits for the next one.
    s.awaitingRestore.store(true);
    releaseRetiredPlugins();
    engine.broadcastChange();
    return true;
}

// A null generation detaches unconditionally; otherwise the slot is left alone, with false
// returned, unless the number still matches. The instance is retired and not freed here, as a
// reader may still have it pinned.
bool HostedPluginSlots::detachInsert(int slot, const std::uint64_t* generation)
{
    auto& s = table[slot];
    std::unique_ptr<juce::AudioPluginInstance> old;
    InsertPluginPins::Entry* oldEntry = nullptr;
    bool wasPrepared = false;
    {
        tavrel::engine::detail::ProcessingSuspension suspended(engine.audioProcessor());
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        auto& guard = loadGuards[(size_t) slot];
        std::unique_lock<std::mutex> g(guard.lock);
        if (generation != nullptr && guard.generation != *generation)
            return false;
        // Given back before the engine is called below. The mutex is not recursive, so a callee
        // asking for this slot's generation would otherwise block on its own thread.
        g.unlock();
        // The flag, the pointer and the acquisition entry are withdrawn before ownership moves, so
        // nothing still leads to the instance once the slot has let go of it.
        wasPrepared = s.prepared.exchange(false);
        s.instance.store(nullptr, std::memory_order_release);
        oldEntry = InsertPluginPins::unpublish(s);
        old = std::move(s.owned);
        s.identifier.clear();
        if (auto* gen = engine.getSlotTableGeneration())
            gen->fetch_add(1);
        // A hosted reverb that remains is held fully wet.
        engine.findBigSkyInsertSlot(slot);
        engine.notifyReverbSlotChanged(getHostedReverbSlot());
    }
    table.retirePluginInstance(slot, std::move(old), oldEntry, wasPrepared);
    return true;
}

// Frees replaced inserts that no reader holds any more. It can be called at any time: with the
// host busy it does nothing, and entries still pinned are skipped and stay for a later call.
void HostedPluginSlots::releaseRetiredPlugins()
{
    if (auto* busy = engine.getHostBusyCount())
        if ((busy->load() & 0x7fffffffu) != 0)
            return;
    for (auto& slot : table)
        for (auto& r : slot.retired)
        {
            if (r.instance == nullptr)
                continue;
            // Closing the entry keeps a late reader from pinning what is freed here.
            if (!InsertPluginPins::close(r.acquisition))
                continue;
            auto instance = std::move(r.instance);
            if (keptForParkedCall(instance))
            {
                // The instance itself is kept for good, but its acquisition entry can serve again.
                // Without this, each stuck plug-in would use up one of the slot's entries.
                InsertPluginPins::reopen(r.acquisition);
                r.acquisition = nullptr;
                r.wasPrepared = false;
                continue;
            }
            if (r.wasPrepared)
            {
                try
                {
                    instance->releaseResources();
                }
                catch (...)
                {
                    juce::Logger::writeToLog("PLUGIN: releaseResources falhou ao liberar insert retirado");
                }
            }
            // Destroyed before the entry is reopened, so an entry offered for reuse no longer
            // stands for a living instance.
            instance.reset();
            InsertPluginPins::reopen(r.acquisition);
            r.acquisition = nullptr;
            r.wasPrepared = false;
        }
}

// Returns a copy, which the caller can use after the lock is gone. An invalid slot gives an empty
// identity, the same as a slot with nothing pending.
HostedPluginSlots::PendingIdentity HostedPluginSlots::getInsertPending(int slot) const
{
    std::lock_guard<std::mutex> lock(insertSlotLock);
    return validSlot(slot) ? insertPending[(size_t) slot] : PendingIdentity {};
}

void HostedPluginSlots::setInsertPending(int slot, PendingIdentity identity)
{
    std::lock_guard<std::mutex> lock(insertSlotLock);
    if (validSlot(slot))
        insertPending[(size_t) slot] = std::move(identity);
}

void HostedPluginSlots::clearInsertPending(int slot) { setInsertPending(slot, {}); }

HostedPluginSlots::PendingIdentity HostedPluginSlots::getChannelPending(int channel) const
{
    std::lock_guard<std::mutex> lock(channelLock);
    return isValidChannel(channel) ? channelPending[(size_t) channel] : PendingIdentity {};
}

void HostedPluginSlots::setChannelPending(int channel, PendingIdentity identity)
{
    std::lock_guard<std::mutex> lock(channelLock);
    if (isValidChannel(channel))
        channelPending[(size_t) channel] = std::move(identity);
}

void HostedPluginSlots::clearChannelPending(int channel) { setChannelPending(channel, {}); }

// Starts the creation for both kinds of place. The shared Result travels with the callbacks, and
// only weak references to this object go along, so a creation that outlasts it ends by dropping
// the instance.
void HostedPluginSlots::startCreation(std::shared_ptr<Result> result, bool instrument)
{
    juce::WeakReference<HostedPluginSlots> weak(this);
    auto deliver = [weak, result, instrument](std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error) {
        result->instance = std::move(instance);
        result->error = error;
        auto finish = [weak, result, instrument] {
            if (auto* slots = weak.get())
            {
                if (instrument)
                    slots->finishInstrumentPluginLoad(result);
                else
                    slots->finishInsertPluginLoad(result);
            }
            else
                result->instance.reset();
        };
        // An answer already on the message thread is finished on the spot, possibly before
        // startCreation returns. From any other thread it is posted, so the finishing methods run
        // on the message thread either way.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstance()->isThisTheMessageThread())
            finish();
        else
            juce::MessageManager::callAsync(finish);
    };
    // The first lambda lets the creator ask whether this object still exists. The block size
    // follows the same minimum of 64 as the later prepareToPlay.
    tavrelplugins::createNamedInstanceAsync(
        *engine.getPluginFormatManager(), result->description, engine.getEngineSampleRate(),
        juce::jmax(64, engine.getEngineBlockSize()), [weak] { return weak.get() != nullptr; }, deliver);
}

//==============================================================================
// Channel instruments

bool HostedPluginSlots::loadInstrumentPluginAsync(int channel, const juce::PluginDescription& description, bool userLoad,
                                                  const juce::MemoryBlock& state, Completion completion)
{
    if (!isValidChannel(channel) || engine.getPluginFormatManager() == nullptr || isPluginBlocked(description))
        return false;
    // Instruments use the guards after those of the insert slots, so channel 0 has guard
    // kNumInsertSlots and shares none with an insert.
    const int guard = kNumInsertSlots + channel;
    const auto generation = advanceGeneration(guard);
    PendingIdentity identity;
    identity.id = description.createIdentifierString();
    identity.stateText = state.getSize() > 0 ? state.toBase64Encoding() : juce::String();
    identity.hasDescription = true;
    identity.description = description;
    identity.pending = true;
    {
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        std::lock_guard<std::mutex> sound(engine.getSoundLock());
        // For a user's pick only the id is handed over, with null for the state; a restore hands
        // over its state text too. This and the in-flight flag are set under one hold of the sound
        // lock, so they change together.
        engine.nameInstrumentInRestoreReference(channel, identity.id, userLoad ? nullptr : &identity.stateText);
        setInstrumentLoadInFlight(channel, true);
    }
    setChannelPending(channel, identity);

    auto result = std::make_shared<Result>();
    result->slot = channel;
    result->generation = generation;
    result->fromRestore = !userLoad;
    result->description = description;
    // The state bytes go along only for a restore. A user's pick starts with the plug-in's own
    // initial state.
    if (!userLoad)
        result->state = state;
    result->completion = std::move(completion);
    try
    {
        startCreation(result, true);
    }
    catch (...)
    {
        // The flag is lowered only while it belongs to this load; a newer one has raised it for
        // itself.
        if (currentGeneration(guard) == generation)
        {
            std::lock_guard<std::mutex> sound(engine.getSoundLock());
            setInstrumentLoadInFlight(channel, false);
        }
        if (userLoad)
            clearChannelPending(channel);
        return false;
    }
    return true;
}

// Empty text means accepted. It is called after preparation and state restore, so the channel
// counts are those the plug-in will play with.
juce::String HostedPluginSlots::validateInstrument(const juce::PluginDescription& d, juce::AudioPluginInstance& inst)
{
    const int ins = inst.getTotalNumInputChannels(), outs = inst.getTotalNumOutputChannels();
    // A plug-in not described as an instrument still passes if it behaves like one: MIDI with 0
    // inputs and 2 outputs is accepted, MIDI with 2 inputs and 2 outputs is refused as an effect.
    if (!d.isInstrument && !categoryMeansInstrument(d.category))
        if (!(inst.acceptsMidi() && ins == 0 && outs > 0))
            return "Plugin validado como efeito, nao instrumento";
    if (outs <= 0)
        return "Instrumento nao oferece saida de audio";
    if (!inst.acceptsMidi())
        return "Instrumento nao aceita MIDI";
    return {};
}

// As with inserts, the outcome depends on who asked, and the completion is called in both cases,
// even when a newer load has taken over.
void HostedPluginSlots::failInstrumentLoad(const Result& r, const juce::String& error)
{
    const int guard = kNumInsertSlots + r.slot;
    const bool userLoad = !r.fromRestore;
    {
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        if (currentGeneration(guard) == r.generation)
        {
            std::lock_guard<std::mutex> sound(engine.getSoundLock());
            setInstrumentLoadInFlight(r.slot, false);
        }
    }
    if (userLoad)
    {
        // A user's failed pick leaves the channel as it was.
        if (currentGeneration(guard) == r.generation)
            clearChannelPending(r.slot);
        engine.forgetChannelRestoreReference(r.slot);
    }
    else
    {
        // A failed restore removes what the channel held before (when nothing newer
        // came meanwhile) and keeps the pending identity and the restore reference in
        // force, so the next save still names the plug-in and its state.
        bool stillCurrent = false, inForce = false;
        {
            // The lock is held just long enough to read the mark. clearChannelInstrumentIfCurrent
            // takes the same non-recursive lock, so calling it inside this block would deadlock.
            std::lock_guard<std::mutex> sound(engine.getSoundLock());
            inForce = engine.isChannelRestoreInForce(r.slot);
        }
        stillCurrent = isCurrent(guard, r.generation);
        if (stillCurrent && inForce)
            clearChannelInstrumentIfCurrent(r.slot, r.generation);
    }
    engine.broadcastChange();
    if (r.completion)
        r.completion(false, error);
}

// Takes a created instrument through its checks, clears the channel and commits. Up to the
// clearing a failure costs the channel nothing for a user's load; after it the previous sound is
// gone, which is why as much as possible is checked beforehand.
void HostedPluginSlots::finishInstrumentPluginLoad(std::shared_ptr<Result> r)
{
    const int guard = kNumInsertSlots + r->slot;
    if (!isValidChannel(r->slot) || r->generation == 0 || currentGeneration(guard) != r->generation)
    {
        r->instance.reset();
        return;
    }
    if (completions.isDeferring())
    {
        completions.setDeferredSlotCompletion(true, r->slot, [weak = juce::WeakReference<HostedPluginSlots>(this), r] {
            if (auto* slots = weak.get())
                slots->finishInstrumentPluginLoad(r);
        });
        return;
    }
    if (isPluginBlocked(r->description))
    {
        juce::Logger::writeToLog("PLUGIN: instrumento bloqueado durante carga assincrona " + r->description.fileOrIdentifier);
        r->instance.reset();
        failInstrumentLoad(*r, "Plugin foi colocado em quarentena durante a carga");
        return;
    }
    if (r->instance == nullptr)
    {
        juce::Logger::writeToLog("PLUGIN: falha ao criar instrumento " + r->description.name + ": " + r->error);
        failInstrumentLoad(*r, r->error);
        return;
    }
    // An alias of what r->instance owns: once that pointer has been reset, inst must not be used
    // again.
    auto& inst = *r->instance;
    tavrelplatform::pluginidentities::remember(&inst, r->description.name, r->description.fileOrIdentifier);
    juce::String problem;
    try
    {
        const auto d = r->description;
        const bool kontakt = d.name.containsIgnoreCase("kontakt") || d.descriptiveName.containsIgnoreCase("kontakt")
                          || d.fileOrIdentifier.containsIgnoreCase("kontakt") || inst.getName().containsIgnoreCase("kontakt");
        // For plug-ins matched by name above, only the main output bus stays on. It happens before
        // prepareToPlay, so they are prepared for the reduced layout, and validateInstrument
        // counts the remaining outputs.
        if (kontakt && inst.getBusCount(false) > 1)
            for (int b = 1; b < inst.getBusCount(false); ++b)
                if (auto* bus = inst.getBus(false, b))
                    bus->enable(false);
        {
            const tavrelplatform::PluginCallScope call(&inst, tavrelplatform::PluginCall::create);
            inst.prepareToPlay(engine.getEngineSampleRate(), juce::jmax(64, engine.getEngineBlockSize()));
        }
        if (r->fromRestore && r->state.getSize() > 0)
        {
            const tavrelplatform::PluginCallScope call(&inst, tavrelplatform::PluginCall::stateRestore);
            inst.setStateInformation(r->state.getData(), (int) r->state.getSize());
        }
        problem = validateInstrument(r->description, inst);
    }
    catch (...)
    {
        problem = "Plugin falhou durante prepare/restore";
    }
    // A throw and a refusal by validateInstrument meet here as text, so both are disposed of and
    // reported in the same way.
    if (problem.isNotEmpty())
    {
        r->instance.reset();
        failInstrumentLoad(*r, problem);
        return;
    }
    // Naming the plug-in and keeping the channel's tone come before anything of
    // the channel changes: a failure here leaves the channel with what it had.
    juce::String id, name;
    bool organ = false;
    try
    {
        id = r->description.createIdentifierString();
        name = r->description.name;
        organ = isOrganName(name, r->description.category);
        engine.captureChannelTone(r->slot);
    }
    catch (...)
    {
        inst.releaseResources();
        r->instance.reset();
        failInstrumentLoad(*r, "Plugin falhou antes do commit no canal");
        return;
    }
    if (!reserveChannelScratch(engine, inst))
    {
        inst.releaseResources();
        r->instance.reset();
        failInstrumentLoad(*r, "Plugin nao conseguiu reservar o buffer do canal");
        return;
    }

    // The last generation test before the channel itself is touched: a stale load must not clear a
    // sound that a newer action has put there.
    if (currentGeneration(guard) != r->generation)
    {
        r->instance.reset();
        return;
    }
    // The instrument replaces the channel's sound: a session using the channel ends.
    engine.resetNordSessionForChannel(r->slot);
    // Keys pressed while the channel played nothing start on the instrument; one
    // replacing a playing sound ends its notes.
    const bool keysWaiting = !engine.channelPlaysKeys(r->slot);
    // Must follow the reading of keysWaiting, which asks about the sound being cleared. The
    // restore reference is kept, so the channel can still be saved by name if the load fails after
    // this point.
    engine.clearChannel(r->slot, ClearChannelOptions::keepingRestoreReference());
    notifyInstrumentRemoval(r->slot, currentInstrument(r->slot));
    if (isPluginBlocked(r->description))
    {
        r->instance.reset();
        failInstrumentLoad(*r, "Plugin foi colocado em quarentena antes do commit");
        return;
    }

    std::unique_ptr<juce::AudioPluginInstance> old;
    bool oldPrepared = false, committed = false;
    {
        // The locks are taken in the order callback, plug-in, sound, generation. Other code that
        // nests any of them has to keep to it.
        tavrel::engine::detail::ProcessingSuspension suspended(engine.audioProcessor());
        const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());
        std::lock_guard<std::mutex> plugin(engine.getPluginLock());
        std::lock_guard<std::mutex> sound(engine.getSoundLock());
        auto& g = loadGuards[(size_t) guard];
        std::lock_guard<std::mutex> generationLock(g.lock);
        // Checked under the guard's lock, so that the decision and the swap cannot be separated by
        // a newer load or a clear.
        if (g.generation == r->generation)
        {
            auto& ch = *engine.getChannel(r->slot);
            auto& rs = engine.getChannelRenderState(r->slot);
            oldPrepared = setInstrumentPrepared(r->slot, false);
            old = std::move(ch.instrumentPlugin);
            ch.instrumentPlugin = std::move(r->instance);
            setInstrumentPrepared(r->slot, true);
            rs.pitchWheelReset.store(true);
            // The new instrument's first block starts with its pitch wheels centred.
            if (auto* renderer = engine.getChannelRenderer())
                renderer->requestPitchCentre(r->slot);
            // The waiting keys still down start on it, after the reset, in its first block.
            if (keysWaiting)
                rs.heldKeysWaiting.store(true);
            ch.instrumentPluginId = id;
            ch.instrumentPluginName = name;
            setInstrumentLoadInFlight(r->slot, false);
            engine.adoptInstrumentSource(r->slot, organ);
            rs.instrumentMarker = -1;
            engine.setChannelHoldsSound(r->slot, true);
            committed = true;
        }
    }
    // The load was overtaken at the last moment. The new instance was not moved, so it is released
    // and freed here, without a call to the completion.
    if (!committed)
    {
        if (r->instance != nullptr)
            r->instance->releaseResources();
        r->instance.reset();
        return;
    }
    // With the instrument in place, a save must ask it for its present state; a leftover identity
    // would win in the writer and bring back the old one.
    clearChannelPending(r->slot);
    engine.getStateKeeper().setToneProfileRevision(r->slot, 0);
    // The instrument already plays, so an exception while setting defaults or EQ is logged and the
    // load still counts as a success.
    try
    {
        // Parameter changes made here are the program's, not the user's touches.
        const tavrel::engine::InternalChangeScope<HostedPluginSlotsEngine> internalChange(engine);
        // A restored instrument skips both steps and keeps the parameters it finds on the channel.
        if (!r->fromRestore)
        {
            // A user's pick starts from a new sound's defaults, then what the user
            // made of this plug-in on this channel before.
            const auto& params = engine.channelParameters(r->slot);
            ChannelSoundDefaults::applyTimbreDefaults(params, name, r->description.category, true);
            engine.applyStoredToneProfile(r->slot, name, "@PLUGIN/" + id, 0);
        }
        engine.applyChannelCategoryProfile(r->slot);
        engine.setChannelEqImmediate(r->slot);
    }
    catch (...)
    {
        juce::Logger::writeToLog("PLUGIN: instrumento instalado; defaults/EQ nao puderam ser aplicados");
    }
    // Freed after the suspension and the locks have ended, so a slow destructor does not hold up
    // the audio.
    if (old != nullptr && !keptForParkedCall(old))
    {
        if (oldPrepared)
            old->releaseResources();
        old.reset();
    }
    engine.broadcastChange();
    if (r->completion && currentGeneration(guard) == r->generation)
        r->completion(true, {});
}

// Removes the instrument for good, along with any load in flight, the pending identity and the
// restore reference, so that the next save does not name it again.
void HostedPluginSlots::clearChannelInstrumentPlugin(int channel)
{
    if (!isValidChannel(channel))
        return;
    notifyInstrumentRemoval(channel, currentInstrument(channel));
    advanceGeneration(kNumInsertSlots + channel);
    {
        std::lock_guard<std::mutex> sound(engine.getSoundLock());
        setInstrumentLoadInFlight(channel, false);
    }
    // Switched off together with the instrument, so an emptied channel is not left soloed.
    if (auto* solo = engine.channelParameters(channel).solo)
        solo->setValueNotifyingHost(0.0f);
    engine.setChannelHoldsSound(channel, false);
    // Comes before the detach, which clears the plug-in's id and name from the channel.
    engine.captureChannelTone(channel);
    detachInstrument(channel);
    clearChannelPending(channel);
    // detachInstrument marks the channel as holding no sound. The mark is set again if a source
    // other than a plug-in remains.
    if (engine.hasNonPluginSource(channel))
        engine.setChannelHoldsSound(channel, true);
    engine.forgetChannelRestoreReference(channel);
    engine.broadcastChange();
}

// The counterpart for a failed restore: it removes the old instrument but keeps the pending
// identity and does not advance the generation. It returns false and changes nothing when a newer
// load owns the channel.
bool HostedPluginSlots::clearChannelInstrumentIfCurrent(int channel, std::uint64_t generation)
{
    const int guard = kNumInsertSlots + channel;
    if (!isValidChannel(channel) || generation == 0 || currentGeneration(guard) != generation)
        return false;
    notifyInstrumentRemoval(channel, currentInstrument(channel));
    detachInstrument(channel);
    // The channel still stands for what the state named: a save writes it back.
    std::lock_guard<std::mutex> sound(engine.getSoundLock());
    engine.setChannelRestoreInForce(channel, true);
    return true;
}

// The lock covers only the reading of the pointer. The result does not own the instance and is
// good only until the next swap or detach; it may be null.
juce::AudioPluginInstance* HostedPluginSlots::currentInstrument(int channel) const
{
    std::lock_guard<std::mutex> plugin(engine.getPluginLock());
    return engine.getChannel(channel)->instrumentPlugin.get();
}

void HostedPluginSlots::notifyInstrumentRemoval(int channel, juce::AudioPluginInstance* instance)
{
    // Called without the plug-in lock held by the callbacks' caller: they may close
    // the instrument's window, which calls back into the engine.
    engine.retireHostedPlugin(HostedPluginLocation::channelInstrument, channel, instance);
}

// Takes the instrument out and silences the channel, leaving generation, pending identity and
// restore reference to the callers, which differ on those. An empty channel is reset in the same
// way.
void HostedPluginSlots::detachInstrument(int channel)
{
    auto& ch = *engine.getChannel(channel);
    std::unique_ptr<juce::AudioPluginInstance> old;
    bool wasPrepared = false;
    {
        tavrel::engine::detail::ProcessingSuspension suspended(engine.audioProcessor());
        std::lock_guard<std::mutex> plugin(engine.getPluginLock());
        old = std::move(ch.instrumentPlugin);
        engine.resetChannelNotes(channel);
        auto& rs = engine.getChannelRenderState(channel);
        rs.instrumentMarker = -1;
        rs.pitchWheelReset.store(false);
        wasPrepared = setInstrumentPrepared(channel, false);
        engine.dropInstrumentSourceFlags(channel);
        tavrel::engine::resetChannelDsp(engine.getChannelDsp(channel));
    }
    {
        // Taken after the plug-in lock has been given back. The writer reads the id under this
        // same lock, so it does not meet a half-cleared string.
        std::lock_guard<std::mutex> sound(engine.getSoundLock());
        ch.instrumentPluginId.clear();
        ch.instrumentPluginName.clear();
    }
    // Released and destroyed after processing has resumed. An instance with a stuck call inside is
    // let go of without either.
    if (old != nullptr && !keptForParkedCall(old))
    {
        try
        {
            if (wasPrepared)
                old->releaseResources();
        }
        catch (...)
        {
            juce::Logger::writeToLog("PLUGIN: releaseResources falhou ao remover instrumento");
        }
        old.reset();
    }
    engine.setChannelHoldsSound(channel, false);
}
