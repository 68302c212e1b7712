#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/ChannelCount.h"

#include "engine/ChannelRecord.h"
#include "engine/ChannelRenderState.h"
#include "engine/InternalChangeScope.h"
#include "engine/SampleStreamer.h"
#include "engine/VoiceAllocator.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/sources/ChannelSources.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/HostedPluginSlots.h"
#include "engine/state/ToneProfileStore.h"
#include "nord/engine/NordEffectsChain.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/sources/SampleSetBuilder.h"
#include "engine/sources/SampleVelocityCurve.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "library/SoundNames.h"

#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// A sample set the streamer still reads is never freed; the leak checker is told
// so, and reports only leaks nobody meant.
void markDeliberateLeak(const void* object) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(object);
#else
    juce::ignoreUnused(object);
#endif
}
} // namespace

struct LibraryTimbreLoader::Job
{
    juce::WeakReference<LibraryTimbreLoader> loader;
    int channel = 0;
    std::vector<juce::File> files;
    juce::String name, path, category, key;
    int requestId = 0;
    std::shared_ptr<std::atomic<bool>> shutdown, cancel;
    std::shared_ptr<ZoneList> zones = std::make_shared<ZoneList>();
    std::shared_ptr<std::mutex> buildMutex;
    std::shared_ptr<std::atomic<int>> pending;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    bool applyDefaults = true;

    void markDone() const
    {
        if (!done->exchange(true))
            pending->fetch_sub(1);
    }
};

namespace
{
using tavrel::engine::isValidChannel;
} // namespace

LibraryTimbreLoader::LibraryTimbreLoader(LibraryTimbreLoaderEngine& e)
    : engine(e), shutdown(e.getLibraryCancelFlag()), pending(e.getLibraryLoadsInFlight())
{
}

LibraryTimbreLoader::~LibraryTimbreLoader()
{
    for (auto& f : cancelFlags)
        if (f != nullptr)
            f->store(true);
}

juce::String LibraryTimbreLoader::getLoadingName(int channel) const
{
    return getLoadingSound(channel).name;
}

LibraryTimbreLoader::LoadingSound LibraryTimbreLoader::getLoadingSound(int channel) const
{
    if (!isValidChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(engine.channelSources().soundLock());
    return { loadingName[(size_t) channel], loadingPath[(size_t) channel] };
}

bool LibraryTimbreLoader::hasLoadFailed(int channel) const
{
    return isValidChannel(channel) && engine.channelSources().hasLoadFailed(channel);
}

juce::String LibraryTimbreLoader::getStatusText(int channel) const
{
    if (!isValidChannel(channel))
        return {};
    return engine.channelSources().getLoadFailureText(channel);
}

void LibraryTimbreLoader::cancelChannelTimbreLoad(int channel)
{
    if (isValidChannel(channel) && cancelFlags[(size_t) channel] != nullptr)
        cancelFlags[(size_t) channel]->store(true);
}

void LibraryTimbreLoader::dropChannelRequest(int channel)
{
    if (!isValidChannel(channel))
        return;
    cancelChannelTimbreLoad(channel);
    ++requestCounter[(size_t) channel];
    std::lock_guard<std::mutex> lock(engine.channelSources().soundLock());
    loadingName[(size_t) channel].clear();
    loadingPath[(size_t) channel].clear();
}

int LibraryTimbreLoader::beginChannelRequest(int channel, const TimbreEntry& entry,
                                             const std::shared_ptr<std::atomic<bool>>& cancel)
{
    // A restored setup's sound still waiting for the sound list is superseded by
    // this request: when the list arrives it must not load (or, missing, clear) it.
    soundReloads.clearParkedSound(channel);
    cancelChannelTimbreLoad(channel);
    cancelFlags[(size_t) channel] = cancel;
    const int requestId = ++requestCounter[(size_t) channel];
    // The channel no longer waits for a plug-in.
    engine.getHostedPluginSlots().clearChannelPending(channel);
    auto& sources = engine.channelSources();
    auto& src = sources[(size_t) channel];
    std::lock_guard<std::mutex> lock(sources.soundLock());
    engine.setInstrumentLoadInFlight(channel, false);
    // A channel still named by a restored setup is named by this request from
    // now on: a save before the sound arrives keeps the new pick.
    if (src.restoredSource)
    {
        auto& ref = src.restoreReference;
        ref.clear();
        ref.add(entry.name);
        ref.add(entry.path);
        ref.add({});
        ref.add({});
    }
    // A load still running for the channel is stale now; the channel waits for
    // nothing until this request says so.
    src.pendingLibrarySound = false;
    return requestId;
}

void LibraryTimbreLoader::startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults)
{
    // Another sound for a session channel ends the session.
    engine.resetNordSessionForChannel(channel);
    if (!isValidChannel(channel))
        return;
    // A pending instrument plug-in load of the channel sees a new generation and drops itself.
    engine.getHostedPluginSlots().advanceGeneration(tavrel::engine::kNumInsertSlots + channel);
    const auto key = SampleSetCache::keyFor(entry.name, entry.path, entry.files);

    // A sound played before is still in memory: it is on the channel before this
    // call returns, so a recalled scene plays in its first block.
    if (auto inMemory = findSetInMemory(key); !inMemory.empty())
    {
        const int requestId = beginChannelRequest(channel, entry, std::make_shared<std::atomic<bool>>(false));
        installBuiltSet(channel, std::move(inMemory), key, entry.name, entry.path, entry.category, requestId, applyDefaults);
        return;
    }

    auto job = std::make_shared<Job>();
    job->loader = this;
    job->channel = channel;
    for (auto& f : entry.files)
        job->files.emplace_back(f);
    job->name = entry.name;
    job->path = entry.path;
    job->category = entry.category;
    job->key = key;
    job->shutdown = shutdown;
    job->cancel = std::make_shared<std::atomic<bool>>(false);
    job->buildMutex = buildMutex;
    job->pending = pending;
    job->applyDefaults = applyDefaults;
    job->requestId = beginChannelRequest(channel, entry, job->cancel);
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        loadingName[(size_t) channel] = entry.name;
        loadingPath[(size_t) channel] = entry.path;
        sources[(size_t) channel].pendingLibrarySound = true;
    }
    pending->fetch_add(1);
    engine.broadcastChange();

    bool posted = false;
    try
    {
        engine.getLibraryPool().addJob([job] { runJob(job); });
        posted = true;
    }
    catch (...)
    {
    }
    if (!posted)
    {
        job->cancel->store(true);
        job->markDone();
        juce::Logger::writeToLog("BIBLIOTECA: nao foi possivel iniciar o worker de timbre");
        engine.broadcastChange();
    }
}

void LibraryTimbreLoader::runJob(std::shared_ptr<Job> job)
{
    try
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        int reason = 0;
        auto stopped = [&job] { return job->shutdown->load() || job->cancel->load(); };
        if (!stopped())
        {
            try
            {
                std::lock_guard<std::mutex> lock(*job->buildMutex);
                if (!stopped())
                    *job->zones = SampleSetBuilder::buildZones(job->files, *job->shutdown, *job->cancel);
            }
            catch (const std::bad_alloc&)
            {
                reason = 1;
            }
            catch (const std::exception&)
            {
                reason = 2;
            }
            catch (...)
            {
                reason = 3;
            }
        }
        const bool cancelled = stopped();
        if (cancelled || reason != 0)
            job->zones->clear();
        const auto zoneCount = job->zones->size();
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        deliver(job, false);

        if (reason != 0)
        {
            static const char* texts[] = { "", "memoria insuficiente", "erro de decode", "erro desconhecido" };
            juce::Logger::writeToLog("BIBLIOTECA: falha segura ao carregar " + job->name + " (" + texts[reason] + ")");
        }
        else if (!cancelled)
        {
            juce::Logger::writeToLog("BIBLIOTECA: timbre " + job->name + " pronto em " + juce::String(elapsed, 2) + " s ("
                                     + juce::String((int) zoneCount) + " zonas)");
        }
    }
    catch (...)
    {
        job->markDone();
    }
}

void LibraryTimbreLoader::deliver(std::shared_ptr<Job> job, bool emptyResult)
{
    if (emptyResult)
        job->zones->clear();
    const bool posted = juce::MessageManager::callAsync([job] {
        job->markDone();
        auto* loader = job->loader.get();
        if (loader == nullptr)
            return;
        {
            auto& sources = loader->engine.channelSources();
            std::lock_guard<std::mutex> lock(sources.soundLock());
            sources[(size_t) job->channel].pendingLibrarySound = false;
        }
        try
        {
            loader->installBuiltSet(job->channel, std::move(*job->zones), job->key, job->name, job->path, job->category,
                                    job->requestId, job->applyDefaults);
        }
        catch (...)
        {
            loader->scheduleRetiredZoneDrain();
        }
    });
    if (posted)
        return;
    if (!emptyResult)
    {
        deliver(job, true);
        return;
    }
    job->markDone();
}

void LibraryTimbreLoader::installBuiltSet(int channel, ZoneList zones, const juce::String& key, const juce::String& name,
                                          const juce::String& path, const juce::String& category, int requestId,
                                          bool applyDefaults)
{
    const tavrel::voice::Zone* first = zones.empty() ? nullptr : zones.front().get();
    loadLibraryTimbreIntoChannel(channel, std::move(zones), name, path, category, requestId, applyDefaults);
    if (first == nullptr || !isValidChannel(channel))
        return;
    const auto& now = engine.getChannel(channel)->zones;
    if (!now.empty() && now.front().get() == first)
        cache.noteInstalled(now, key);
}

LibraryTimbreLoader::ZoneList LibraryTimbreLoader::findSetInMemory(const juce::String& key)
{
    // A set that voices or the streamer may still read is copied, never moved: the
    // install may turn a set away and free it.
    for (auto it = retired.begin(); it != retired.end(); ++it)
        if (it->key == key)
        {
            bool free = false;
            {
                tavrel::engine::detail::ProcessingSuspension hold(engine.audioProcessor());
                free = isSetFree(it->zones);
            }
            if (!free)
                return SampleSetCache::copyOf(it->zones);
            auto zones = std::move(it->zones);
            retired.erase(it);
            return zones;
        }
    if (auto kept = cache.take(key); !kept.empty())
        return kept;
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
    {
        const auto& zones = engine.getChannel(c)->zones;
        if (!zones.empty() && cache.keyOf(zones) == key)
            return SampleSetCache::copyOf(zones);
    }
    return {};
}

void LibraryTimbreLoader::loadLibraryTimbreIntoChannel(int channel, ZoneList zones, const juce::String& name,
                                                       const juce::String& path, const juce::String& givenCategory, int requestId,
                                                       bool applyDefaults)
{
    if (!isValidChannel(channel))
    {
        releaseZonesOffThread(std::move(zones));
        return;
    }
    const auto c = (size_t) channel;
    if (requestId != requestCounter[c].load())
    {
        releaseZonesOffThread(std::move(zones));
        engine.broadcastChange();
        return;
    }
    if (zones.empty())
    {
        {
            std::lock_guard<std::mutex> lock(engine.channelSources().soundLock());
            loadingName[c].clear();
            loadingPath[c].clear();
        }
        engine.markChannelLoadFailure((int) c, name);
        juce::Logger::writeToLog("BIBLIOTECA: nenhuma amostra legivel em " + name);
        engine.audioProcessor().updateHostDisplay();
        engine.broadcastChange();
        return;
    }

    // A plug-in load started for the channel after this request was made wins: the
    // set is not installed and the channel is left as it is.
    bool pluginLoadPending = engine.getHostedPluginSlots().getChannelPending(channel).id.isNotEmpty();
    auto& sources = engine.channelSources();
    auto& src = sources[c];
    {
        std::lock_guard<std::mutex> lock(sources.soundLock());
        pluginLoadPending = pluginLoadPending || engine.isInstrumentLoadInFlight(channel);
        if (pluginLoadPending)
        {
            loadingName[c].clear();
            loadingPath[c].clear();
        }
    }
    if (pluginLoadPending)
    {
        releaseZonesOffThread(std::move(zones));
        engine.broadcastChange();
        return;
    }

    const TimbreProfile profile = zones.front()->profile;
    engine.clearChannelLoadFailure(channel);
    // The settings made for the sound being replaced come back when it is loaded again.
    engine.captureChannelTone(channel);
    // Windows of a hosted instrument close before the instrument goes.
    juce::AudioPluginInstance* hosted = nullptr;
    {
        std::lock_guard<std::mutex> lock(engine.getPluginLock());
        hosted = engine.getChannel(channel)->instrumentPlugin.get();
    }
    engine.retireHostedPlugin(HostedPluginLocation::channelInstrument, channel, hosted);
    const ChannelMixState mix = captureChannelMixState(channel);
    std::lock_guard<std::mutex> stateLock(engine.getStateLock());
    // A request without a category takes the one the timbre list gives that name.
    juce::String category = givenCategory;
    if (category.isEmpty())
        for (auto& e : soundReloads.timbreList())
            if (e.name == name)
            {
                category = e.category;
                break;
            }
    const bool organ = isOrganName(name, category);
    const auto categoryKey = category.trim().toUpperCase();
    const float boost = (categoryKey == "PADS" || categoryKey == "AMBIENCIAS") ? 1.6788040f : 1.0f;

    // The parameter writes from here on are the engine's, not a person's gestures.
    const tavrel::engine::InternalChangeScope<LibraryTimbreLoaderEngine> internalChange(engine);
    ZoneList old;
    bool parked = false;
    std::unique_ptr<juce::AudioPluginInstance> removedPlugin;
    bool removedPluginWasPrepared = false;
    std::unique_ptr<tavrelsf2::SoundFontInstance> removedBank;
    {
        tavrel::engine::detail::ProcessingSuspension hold(engine.audioProcessor());
        auto& ch = *engine.getChannel(channel);
        // A SoundFont bank on the channel leaves with its voices, as when the channel
        // is cleared; it is freed below, after processing resumes.
        src.soundFontEnabled = false;
        engine.getChannelRenderState(channel).soundFontMarker = -1;
        removedBank = engine.getSoundFontSlots().take(channel);
        {
            // The sample set replaces a hosted instrument; it is destroyed below, off the lock.
            std::lock_guard<std::mutex> lock(engine.getPluginLock());
            removedPlugin = std::move(ch.instrumentPlugin);
            removedPluginWasPrepared = engine.takeInstrumentPrepared(channel);
        }
        engine.getChannelRenderState(channel).resetMarkers();
        engine.getChannelRenderState(channel).pitchWheelReset.store(false);
        old = std::move(ch.zones);
        ch.zones = std::move(zones);
        ch.rebuildChannelNoteZones();
        engine.resetChannelNotes(channel);
        ch.organSource.store(false);
        ch.sourceGain.store(boost);
        tavrel::engine::resetChannelDsp(engine.getChannelDsp(channel));
        SampleVelocityCurve::compute(ch.zones, ch.velocityTable);

        // The channel's organ falls silent and stays so (also through a later
        // prepare): the sample set is the channel's sound now.
        if (src.nordDrawbarFlag.exchange(false))
            engine.applyOrganMidiVolume(channel);
        src.organWanted = false;
        engine.getChannelRenderState(channel).organMarker = -1;
        if (ch.organ != nullptr)
        {
            ch.organ->setSuspended(true);
            ch.organ->reset();
        }
        // No stage-keyboard layer either; its effects chain starts clean unless the
        // pending effect program was kept for this very sound. Kept effects go back
        // through the session's hand-over, so that its copy (what a save writes)
        // and the chain agree.
        src.nordEnabled = false;
        engine.getChannelRenderState(channel).nordMarker = -1;
        engine.stopNordLayer(channel);
        engine.clearChannelFxState(channel);
        if (mix.isKeptFor(name, path))
            engine.setChannelFxState(channel, mix.fx, mix.tempo);

        // Held notes continue with the new sound: remember them, release every voice
        // of the channel, then start them again on the new set.
        struct Restart { int note, velocity, midiChannel; std::uint64_t id; };
        std::vector<Restart> restarts;
        restarts.reserve(VoiceAllocator::kNumVoices);
        auto& voices = engine.getVoiceAllocator();
        for (auto& v : voices.voices)
            if (v.active != 0 && v.channel == channel)
            {
                if (v.released == 0 && voices.isKeyHeldForVoice(v))
                    restarts.push_back({ v.note, v.velocity, v.midiChannel, v.noteId });
                voices.releaseVoice(v);
            }
        // A channel that had no sample set (emptied by a recall or a restore, waiting
        // for this one) started no voice for the keys pressed meanwhile: those still
        // held start on the new set in the next block, so a note played during the
        // load is not lost.
        if (old.empty() && !ch.zones.empty())
            engine.getChannelRenderState(channel).heldKeysWaiting.store(true);

        auto& p = ch.params;
        if (applyDefaults)
        {
            // Neutral defaults, then what the timbre brings, then what the user made of
            // this sound on this channel before (unless the timbre's profile is newer).
            engine.getStateKeeper().setToneProfileRevision(channel, profile.profileRevision);
            ChannelSoundDefaults::applyTimbreDefaults(p, name, category, true);
            if (p.rvb != nullptr) *p.rvb = 0.0f;
            if (p.comp != nullptr) *p.comp = 0.0f;
            if (p.dly != nullptr) *p.dly = 0.0f;
            ChannelSoundDefaults::applyTimbreProfile(p, profile);
            ToneValues stored;
            if (engine.getToneProfiles().findStoredToneProfile(channel, name, path, stored) && stored.profileRev >= profile.profileRevision)
                ChannelSoundDefaults::applyToneValues(p, stored);
            if (p.on != nullptr) *p.on = true;
            if (p.mute != nullptr) *p.mute = false;
            if (p.solo != nullptr) *p.solo = false;
        }
        else
        {
            const int restored = src.restoredSource ? engine.getStateKeeper().getToneProfileRevision(channel) : 0;
            if (profile.profileRevision > restored)
                ChannelSoundDefaults::applyTimbreProfile(p, profile);
            engine.getStateKeeper().setToneProfileRevision(channel, std::max(profile.profileRevision, restored));
        }

        auto& in = voices.inputs[c];
        in.zonesByKey = &ch.zonesByKey;
        in.velocityTable = &ch.velocityTable;
        in.sourceGain = boost;
        in.organSource = false;
        // The held notes start again with the new sound's envelope and filter, not
        // with the ones the render pass read for the old sound.
        in.attack = p.attack != nullptr ? p.attack->get() : 0.003f;
        in.release = p.release != nullptr ? p.release->get() : 0.55f;
        in.filter = SampleChannelRenderer::buildFilterRecord(p);
        for (auto& r : restarts)
            voices.startVoice(channel, r.note, r.velocity, r.midiChannel, r.id);

        parked = retireZoneSet(std::move(old));
    }
    {
        std::lock_guard<std::mutex> lock(sources.soundLock());
        loadingName[c].clear();
        loadingPath[c].clear();
        src.categoryText = category;
        src.organFlag = organ;
        src.soundName = name;
        src.libraryName = path;
        auto& ch = *engine.getChannel(channel);
        ch.instrumentPluginId.clear();
        ch.instrumentPluginName.clear();
        src.soundFontEnabled = false;
        src.soundFontPath.clear();
        src.nordPath.clear();
    }
    engine.getHostedPluginSlots().clearChannelPending(channel);
    if (removedPlugin != nullptr)
    {
        try
        {
            if (removedPluginWasPrepared)
                removedPlugin->releaseResources();
        }
        catch (...)
        {
        }
        removedPlugin.reset();
    }
    engine.retireSoundFont(std::move(removedBank));
    engine.applyChannelCategoryProfile(channel);
    // The new sound starts with its own EQ, not a 45 ms glide from the old one.
    engine.setChannelEqImmediate(channel);
    engine.setChannelHoldsSound(channel, true);
    if (applyDefaults)
        soundReloads.applyPendingStarterSends(channel);
    if (parked)
        scheduleRetiredZoneDrain();
    // The channel now holds the sound itself: the restored reference has served.
    engine.forgetChannelRestoreReference(channel);
    engine.audioProcessor().updateHostDisplay();
    engine.broadcastChange();
}

void LibraryTimbreLoader::keepChannelMixState(int channel, ChannelMixState state)
{
    if (isValidChannel(channel))
        mixStates[(size_t) channel] = std::move(state);
}

ChannelMixState LibraryTimbreLoader::captureChannelMixState(int channel)
{
    if (!isValidChannel(channel))
        return {};
    return std::exchange(mixStates[(size_t) channel], ChannelMixState {});
}

bool LibraryTimbreLoader::retireZoneSet(ZoneList zones)
{
    if (zones.empty())
        return false;
    auto key = cache.takeKeyOf(zones);
    // Room first: a failed push would have moved the set into a temporary and freed it.
    bool room = false;
    try
    {
        retired.reserve(retired.size() + 1);
        room = true;
    }
    catch (const std::bad_alloc&)
    {
    }
    if (room)
    {
        retired.push_back({ std::move(zones), std::move(key) });
        return true;
    }
    // No room to park the set: cut its voices now (their last output fades in the
    // channel), which also resets their stream slots, so that no slot names the set's
    // files any more; then wait for a read the stream thread may have begun from one of
    // them. One read is one block; a thread stuck far longer (a stalled disk) must not
    // hold this thread and the held-off audio thread for ever, so after the bound the
    // audio of a zone still being read is freed and the rest of it is let go unfreed
    // rather than freed under the reader. Nothing here allocates.
    auto& voices = engine.getVoiceAllocator();
    for (auto& v : voices.voices)
        if (v.active != 0)
            for (auto& z : zones)
                if (v.zone == z.get())
                {
                    voices.forceStopVoice(v);
                    break;
                }
    const double giveUpAt = juce::Time::getMillisecondCounterHiRes() + streamerWaitMs;
    bool referenced = true;
    while (referenced)
    {
        referenced = false;
        for (auto& z : zones)
            referenced = referenced || engine.getSampleStreamer().isSourceReferenced(z->source.get());
        if (!referenced || juce::Time::getMillisecondCounterHiRes() >= giveUpAt)
            break;
        juce::Thread::sleep(1);
    }
    if (referenced)
        for (auto& z : zones)
            if (engine.getSampleStreamer().isSourceReferenced(z->source.get()))
            {
                z->buffer = juce::AudioBuffer<float>();
                // Left allocated on purpose: the streamer may still read its source.
                markDeliberateLeak(z.get());
                (void) z.release();
            }
    zones.clear();
    return false;
}

bool LibraryTimbreLoader::isSetFree(const ZoneList& zones) const
{
    for (auto& v : engine.getVoiceAllocator().voices)
        if (v.active != 0)
            for (auto& z : zones)
                if (v.zone == z.get())
                    return false;
    for (auto& z : zones)
        if (engine.getSampleStreamer().isSourceReferenced(z->source.get()))
            return false;
    return true;
}

void LibraryTimbreLoader::drainRetiredZoneSets()
{
    drainScheduled = false;
    while (!retired.empty())
    {
        RetiredSet freed;
        {
            tavrel::engine::detail::ProcessingSuspension hold(engine.audioProcessor());
            for (auto it = retired.begin(); it != retired.end(); ++it)
                if (isSetFree(it->zones))
                {
                    freed = std::move(*it);
                    retired.erase(it);
                    break;
                }
        }
        if (freed.zones.empty())
        {
            scheduleRetiredZoneDrain();
            return;
        }
        // Nothing reads the set any more: it is kept for the sound's next use, and
        // what the cache lets go is freed off the audio thread.
        for (auto& gone : cache.keep(std::move(freed.zones), freed.key))
            releaseZonesOffThread(std::move(gone));
    }
}

void LibraryTimbreLoader::scheduleRetiredZoneDrain()
{
    if (drainScheduled)
        return;
    drainScheduled = true;
    juce::WeakReference<LibraryTimbreLoader> weak(this);
    juce::Timer::callAfterDelay(drainDelayMs, [weak] {
        if (auto* loader = weak.get())
            loader->drainRetiredZoneSets();
    });
}

void LibraryTimbreLoader::releaseZonesOffThread(ZoneList zones)
{
    if (zones.empty())
        return;
    try
    {
        auto holder = std::make_shared<ZoneList>(std::move(zones));
        engine.getLibraryPool().addJob([holder]() mutable { holder.reset(); });
    }
    catch (...)
    {
        zones.clear();
    }
}
