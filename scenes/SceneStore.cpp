/*
 * Captures the engine, pad and master into scene slots and recalls them, keeping the scenes file
 * in step with memory. A recall opens a transaction that holds chain saves, loads the slot's page,
 * sets the mixer values, saves the new active index and then glides the faders before releasing
 * the hold. Waits and glide steps are posted calls that carry the recall generation, so a newer
 * recall makes older ones lapse. Edits change memory first, then save, and most put the old values
 * back when the save fails. Pages are removed only after the slots are settled, because the orphan
 * check reads them.
 */
#include "scenes/SceneStore.h"

#include "scenes/SceneMessages.h"

#include <cmath>

using P = SceneEngine::Param;
using G = SceneEngine::Global;

namespace
{
// Indexes count from 0 but texts show them from 1, so index 0 reads as scene 1.
juce::String sceneText(const char* before, int index, const char* after)
{
    return juce::String::fromUTF8(before) + juce::String(index + 1) + juce::String::fromUTF8(after);
}

// 120 attempts at 250 ms let a recall wait about 30 seconds for the engine.
constexpr int retryDelayMs = 250;
constexpr int maxAttempts = 120;
constexpr int rampStepMs = 16;
} // namespace

// A running fader glide: a copy of the start values and of the target slot, so
// later edits of the slot do not change a glide in progress.
struct SceneStore::Ramp
{
    SceneTransitionStart start;
    SceneSlot target;
    int generation = 0;
    double startMs = 0.0;
    double durationMs = 0.0;
};

// `self` holds the store's address for posted calls. They keep weak references to it, which expire
// once the store is destroyed.
SceneStore::SceneStore(Host& h, const juce::File& folder)
    : host(h), file(folder.getChildFile("live-scenes.xml"), [this](const juce::String& s) { log(s); }),
      pageStore(folder.getChildFile("live-scene-pages"), [this](const juce::String& s) { log(s); }),
      self(std::make_shared<SceneStore*>(this))
{}

SceneStore::~SceneStore() = default;

// Runs `fn` later, or not at all if the store is gone by then. The locked pointer keeps only the
// stored address alive, not the store, so these calls must run on the thread that destroys the
// store.
void SceneStore::guarded(int delayMs, std::function<void(SceneStore&)> fn)
{
    std::weak_ptr<SceneStore*> weak = self;
    auto call = [weak, fn = std::move(fn)] {
        if (auto strong = weak.lock())
            fn(**strong);
    };
    if (delayMs <= 0)
        host.post(std::move(call));
    else
        host.schedule(delayMs, std::move(call));
}

void SceneStore::bumpSerial() noexcept
{
    // Skips 0 when the counter wraps, so a bump never leaves the serial at 0.
    if (++sceneSerial == 0)
        sceneSerial = 1;
}

// The new generation cancels the retries, glide steps and posted ends of earlier transactions. It
// also drops a startup scene still waiting, so that it cannot replace what is being recalled now.
// Whoever opens a transaction must see that endSceneTransaction() is reached, or chain saves stay
// held.
void SceneStore::openRecallTransaction()
{
    ++recallGeneration;
    startupScene = -1;
    deferredSaveGeneration = recallGeneration;
    bumpSerial();
    host.setChainSavesHeld(true);
}

// For changes that replace the sound without a recall. Dropping the pending scene stops shortcuts
// and next/previous steps from counting from a recall that has lapsed.
void SceneStore::startNewGeneration()
{
    openRecallTransaction();
    pendingRecallScene = -1;
}

//==============================================================================
// The scenes file.
bool SceneStore::saveLiveScenes()
{
    return file.save(slots, setlist, activeScene);
}

void SceneStore::loadLiveScenes()
{
    // Nothing writes yet: what earlier writes left half done goes first.
    if (const int removed = file.removeStaleTemporaryFiles() + pageStore.removeStaleTemporaryFiles(); removed > 0)
        log("LIVE: " + juce::String(removed) + " arquivo(s) temporario(s) de gravacoes interrompidas removido(s)");
    auto loaded = file.load(host.legacySettingsScenes());
    if (!loaded.found)
        return;
    slots = loaded.slots;
    setlist = loaded.setlist;
    activeScene = loaded.active;
    // With writing suspended, neither the migrations nor the startup recall below may run, as both
    // save the file.
    if (file.isWriteSuspended())
        return;
    if (loaded.octaveMigrated && !loaded.fromSettings && !saveLiveScenes())
        log("LIVE: migracao da oitava do Pad Tavrel sera repetida na proxima abertura");
    if (loaded.fromSettings)
    {
        // The old settings copy is removed only once the scenes file holds the scenes; after a
        // failed save it remains the source for the next start.
        if (saveLiveScenes())
        {
            host.removeLegacySettingsScenes();
            log("LIVE: cenas migradas para " + file.file().getFullPathName());
        }
        else
            log("LIVE: migracao adiada, as cenas continuam no setup");
    }
    if (isFilled(activeScene))
    {
        // The scene saved as active is not in the engine yet, so it waits as startupScene until
        // reconcileStartupScene() recalls it. If it stayed active, recalling another scene first
        // could capture the current engine state as its page.
        startupScene = activeScene;
        activeScene = -1;
    }
}

//==============================================================================
// Capture.
SceneResult SceneStore::captureScene(int index)
{
    auto* engine = host.engine();
    if (index < 0 || index >= kSceneSlots || engine == nullptr)
        return SceneResult::Unavailable;
    if (engine->isBusy())
        return SceneResult::Busy;
    if (engine->hasMissingTarget())
        log(sceneText("LIVE: cena ", index, " gravada com timbre/plugin ausente (canal guarda o alvo)"));

    juce::MemoryBlock state;
    if (!engine->captureState(state))
        state.reset();
    if (engine->takeIncompletePluginStateFlag())
    {
        log(sceneText("LIVE: cena ", index, " NAO gravada; estado de plugin incompleto"));
        return SceneResult::NotSaved;
    }
    juce::String page;
    if (!pageStore.write(state, page) || page.isEmpty())
        return SceneResult::NotSaved;

    auto& slot = slots[(size_t) index];
    // Copied before the page name changes, so the rollback also brings back the old page.
    const auto slotCopy = slot;
    const int activeCopy = activeScene;
    const int posCopy = setlist.pos;
    const auto oldPage = slot.engineSha256;
    slot.engineSha256 = page;

    const bool soloing = engine->anySoloActive();
    for (int c = 0; c < kSceneChannels; ++c)
    {
        auto& ch = slot.channels[(size_t) c];
        ch.on = engine->get(c, P::on) > 0.5f;
        // Solo is folded into mute: if only channel 2 is soloed, every other channel that holds
        // sound is stored as muted. The solo flag can then be stored as off, and a recall, which
        // clears all solos, still silences the same channels.
        ch.mute = engine->get(c, P::mute) >= 0.5f
                  || (engine->channelHoldsSound(c) && soloing && engine->get(c, P::solo) < 0.5f);
        ch.solo = false;
        ch.vol = engine->get(c, P::vol);
        ch.transp = juce::roundToInt(engine->get(c, P::transp));
        ch.oct = juce::roundToInt(engine->get(c, P::oct));
        ch.send = engine->get(c, P::rvb);
        // While a timbre is loading, the channel's current name is not yet the one chosen, so the
        // pending name is stored.
        const auto loading = engine->pendingTimbreLoadName(c);
        ch.timbre = loading.isNotEmpty() ? loading : engine->channelTimbreName(c);
    }
    slot.gain = engine->getGlobal(G::gain, 1.0f);
    slot.gtransp = juce::roundToInt(engine->getGlobal(G::gtransp, 0.0f));
    slot.rvbreturn = engine->getGlobal(G::rvbreturn, 0.72f);
    slot.hasLive = true;
    // Without a master, the slot keeps the master values and flags of its previous capture; the
    // pad values below behave the same way.
    if (auto* m = host.master())
    {
        slot.masterDb = m->levelDb();
        slot.autoEq = m->autoEq();
        slot.punch = m->punch();
        slot.hasMaster = slot.hasAutoEq = slot.hasPunch = true;
    }
    if (auto* pad = host.pad())
    {
        slot.padKey = juce::jlimit(-1, 11, pad->currentKey());
        slot.padGain = pad->volume();
        slot.padCutoff = pad->cutoff();
    }
    slot.filled = true;
    slot.savedAt = juce::Time::getCurrentTime().toISO8601(true);

    activeScene = index;
    // A scene outside the setlist leaves the position alone; one listed several times moves it to
    // its first entry.
    if (const int p = setlist.firstPositionOf(index); p >= 0)
        setlist.pos = p;

    if (saveLiveScenes())
    {
        // The old page can go only now that the saved file no longer names it. It stays if another
        // slot shares it.
        if (oldPage != page)
            pageStore.removeIfOrphan(oldPage, slots);
        preparedEmptyScene = -1;
        host.panelTargetChanged(index);
        refreshPerformancePanel();
        log(sceneText("LIVE: cena ", index, " gravada"));
        return SceneResult::Ok;
    }
    // Restored before the orphan check below, which would otherwise still find the new page named
    // by this slot and keep it.
    slot = slotCopy;
    activeScene = activeCopy;
    setlist.pos = posCopy;
    // While the scenes file is kept as it was (a newer version wrote it), the
    // slots in memory are not the file's: a page they do not name may be one
    // the file names, so nothing is removed.
    if (oldPage != page && !file.isWriteSuspended())
        pageStore.removeIfOrphan(page, slots);
    log(sceneText("LIVE: cena ", index, " NAO gravada; memoria e cena ativa restauradas"));
    return SceneResult::NotSaved;
}

// An empty slot prepared by a recall comes before the active scene; -1 means there is no slot to
// capture into.
int SceneStore::chooseCaptureSlot() const
{
    if (preparedEmptyScene >= 0 && preparedEmptyScene < kSceneSlots && !slots[(size_t) preparedEmptyScene].filled)
        return preparedEmptyScene;
    return isFilled(activeScene) ? activeScene : -1;
}

//==============================================================================
// Recall.
SceneResult SceneStore::applyScene(int index, int attempt, bool keep)
{
    if (index < 0 || index >= kSceneSlots)
        return SceneResult::Unavailable;
    // scheduleRetry() sets this again if the recall has to go on waiting.
    pendingRecallScene = -1;

    if (attempt == 0)
        openRecallTransaction();
    else if (!slots[(size_t) index].filled)
    {
        // The slot was emptied during the wait. With `keep` the engine already holds its page, so
        // the active scene is recalled; otherwise nothing has been loaded and the transaction just
        // ends.
        if (keep && isFilled(activeScene))
            postRecall(activeScene, false);
        else
            endSceneTransaction(recallGeneration);
        return SceneResult::Empty;
    }

    auto* engine = host.engine();
    if (engine == nullptr)
    {
        endSceneTransaction(recallGeneration);
        return SceneResult::Unavailable;
    }
    // Taken before anything changes, so the glide starts from the values heard until now. Retries
    // keep this first snapshot.
    if (attempt == 0)
        transitionStart = scenetransition::snapshot(*engine, host.pad(), host.master(), recallGeneration);

    const auto& slot = slots[(size_t) index];
    if (std::isfinite(slot.bpm))
        host.setPlaybackTempo(juce::jlimit(30.0, 300.0, slot.bpm));

    if (keep && engine->isBusy())
        return scheduleRetry(index, attempt, true);
    // The scene being left needs a usable page before the engine is overwritten, or there would be
    // no way back to it. Capturing one has to wait while the engine is busy.
    if (!keep && activeScene != index)
    {
        if (isFilled(activeScene) && !pageStore.isAvailable(slots[(size_t) activeScene].engineSha256)
            && engine->isBusy())
            return scheduleRetry(index, attempt, false);
        if (!ensureActiveScenePage(*engine))
        {
            endSceneTransaction(recallGeneration);
            return SceneResult::NotSaved;
        }
    }

    if (slot.filled)
    {
        // A slot without a valid page name gets only its mixer values, on top of what the engine
        // holds.
        if (!keep && isScenePageName(slot.engineSha256))
        {
            juce::MemoryBlock state;
            // Read and verified before the engine is touched, so a damaged page leaves the current
            // sound as it was.
            if (!pageStore.read(slot.engineSha256, state))
            {
                endSceneTransaction(recallGeneration);
                return SceneResult::PageDamaged;
            }
            engine->panic();
            auto restoreKeyboard = engine->noteKeyboardResponse();
            // The flag must surround loadState() and nothing else, and is lowered whether or not
            // the load succeeds.
            engine->setSceneRecallFlag(true);
            const bool loaded = engine->loadState(state);
            engine->setSceneRecallFlag(false);
            if (restoreKeyboard)
                restoreKeyboard();
            if (!loaded)
            {
                // The failed load may have changed the engine, so the active scene is recalled. If
                // that is this same scene, recalling it would only repeat the failure.
                if (isFilled(activeScene) && activeScene != index)
                    postRecall(activeScene, false);
                else
                    endSceneTransaction(recallGeneration);
                return SceneResult::PageDamaged;
            }
            host.resendSustainState(0, host.nowHiResMs() * 0.001);
            // The page is in place but the engine is still working. Retrying with `keep` set
            // avoids loading it again, which would start the wait over.
            if (engine->isBusy())
                return scheduleRetry(index, attempt, true);
        }

        applyMixerValues(*engine, slot, index);

        const int oldActive = activeScene;
        const int oldPos = setlist.pos;
        // Set before the save because the file records it; the old index and position are kept for
        // the rollback.
        activeScene = index;
        if (const int p = setlist.firstPositionOf(index); p >= 0)
            setlist.pos = p;
        if (!saveLiveScenes())
        {
            activeScene = oldActive;
            setlist.pos = oldPos;
            host.scenesChanged();
            // The engine already plays the new scene while memory is back at the old one, so
            // recalling the old scene brings the two together again.
            if (isFilled(oldActive) && oldActive != index)
                postRecall(oldActive, true);
            else
                endSceneTransaction(recallGeneration);
            log(sceneText("LIVE: cena ", index, " aplicada, mas indice ativo NAO foi gravado; rollback solicitado"));
            return SceneResult::NotSaved;
        }
        preparedEmptyScene = -1;
        host.panelTargetChanged(index);
        host.scenesChanged();
        host.clearEditorHistory();
        host.refreshPadPanel();
        refreshPerformancePanel();
        const auto target = slots[(size_t) index];
        // A started glide ends the transaction itself in finishRamp(); without one it must end
        // here.
        if (!startSceneTransition(target, recallGeneration))
            endSceneTransaction(recallGeneration);
        if (engine->hasMissingTarget())
        {
            log(sceneText("LIVE: cena ", index, " aplicada com timbre/plugin ausente"));
            host.showLiveWarning(sceneText("CENA ", index, " \xe2\x80\x94 TIMBRE/PLUGIN AUSENTE"));
        }
        log(sceneText("LIVE: cena ", index, " aplicada"));
        return SceneResult::Ok;
    }

    // An empty slot becomes an empty page, the target of the next capture.
    const int oldActive = activeScene;
    // Saved before the engine is emptied, so a failed save leaves the sound unchanged and only the
    // index to restore.
    activeScene = -1;
    if (!saveLiveScenes())
    {
        activeScene = oldActive;
        endSceneTransaction(recallGeneration);
        return SceneResult::NotSaved;
    }
    resetEngineToEmptySetup(*engine);
    host.saveChainState();
    preparedEmptyScene = index;
    host.panelTargetChanged(index);
    refreshPerformancePanel();
    host.repaintSceneArea();
    endSceneTransaction(recallGeneration);
    log(sceneText("LIVE: cena ", index, " preparada como pagina vazia"));
    return SceneResult::Empty;
}

// The order matters: pitch is set first, then levels and mutes, then solos are cleared. Channels
// that the scene uses are switched on before the others are switched off, so the incoming ones are
// already on when the outgoing ones stop.
void SceneStore::applyMixerValues(SceneEngine& engine, const SceneSlot& slot, int index)
{
    auto* pad = host.pad();
    if (pad != nullptr)
    {
        pad->setVolume(juce::jlimit(0.0f, 1.5f, slot.padGain));
        pad->setCutoff(juce::jlimit(0.0f, 1.0f, slot.padCutoff));
        pad->setKey(slot.padKey);
    }
    for (int c = 0; c < kSceneChannels; ++c)
    {
        engine.set(c, P::transp, (float) slot.channels[(size_t) c].transp);
        engine.set(c, P::oct, (float) slot.channels[(size_t) c].oct);
    }
    if (slot.hasLive)
        engine.setGlobal(G::gtransp, (float) slot.gtransp);
    // Reads the value back from the engine, so the pad also follows when the slot has no global
    // values and the engine keeps its own transpose.
    if (pad != nullptr)
        pad->setTranspose(juce::jlimit(-12, 12, juce::roundToInt(engine.getGlobal(G::gtransp, 0.0f))));
    for (int c = 0; c < kSceneChannels; ++c)
    {
        const auto& ch = slot.channels[(size_t) c];
        engine.set(c, P::vol, juce::jlimit(0.0f, 1.0f, ch.vol));
        engine.set(c, P::rvb, ch.send);
        engine.set(c, P::mute, ch.mute ? 1.0f : 0.0f);
    }
    // Captured solos live on as mutes, so a leftover solo would silence channels that the scene
    // expects to hear.
    for (int c = 0; c < kSceneChannels; ++c)
        engine.set(c, P::solo, 0.0f);
    for (int c = 0; c < kSceneChannels; ++c)
        if (slot.channels[(size_t) c].on)
            engine.set(c, P::on, 1.0f);
    if (slot.hasLive)
    {
        engine.setGlobal(G::gain, slot.gain);
        engine.setGlobal(G::rvbreturn, slot.rvbreturn);
    }
    for (int c = 0; c < kSceneChannels; ++c)
        if (!slot.channels[(size_t) c].on)
            engine.set(c, P::on, 0.0f);
    if (auto* m = host.master(); m != nullptr && slot.hasMaster)
    {
        if (slot.masterDb <= -59.5f)
            log(sceneText("LIVE: cena ", index, " tem o master no fundo (-inf)"));
        // A non-finite level leaves the master where it is; jlimit() cannot bring NaN into range.
        if (std::isfinite(slot.masterDb))
            m->setLevelDb(juce::jlimit(-60.0f, 10.0f, slot.masterDb));
        host.showMasterFader(slot.masterDb);
        if (slot.hasAutoEq && m->autoEq() != slot.autoEq)
            m->setAutoEq(slot.autoEq);
        if (slot.hasPunch && m->punch() != slot.punch)
            m->setPunch(slot.punch);
    }
    host.clearPickupState();
}

// Posted so that the applyScene() that asked for it returns first. The open transaction is not
// ended here: the new recall takes over its hold, and if another recall comes first this one
// lapses.
void SceneStore::postRecall(int index, bool refreshPanel)
{
    const int generation = recallGeneration;
    guarded(0, [index, generation, refreshPanel](SceneStore& s) {
        if (s.recallGeneration != generation)
            return;
        const auto r = s.applyScene(index, 0, false);
        if (refreshPanel && (r == SceneResult::Ok || r == SceneResult::Empty))
            s.host.scenesChanged();
    });
}

// The attempt count carries over from waiting before the load to waiting after it, so one recall
// has a single limit of 120 retries.
SceneResult SceneStore::scheduleRetry(int index, int attempt, bool keep)
{
    if (attempt >= maxAttempts)
    {
        log(sceneText("LIVE: cena ", index, " desistiu, timbre ainda carregando"));
        host.panelWarning(juce::String::fromUTF8("TIMBRE DEMOROU \xe2\x80\x94 TOQUE NA CENA DE NOVO"));
        // Giving up returns to the active scene if there is another one, since the engine may hold
        // part of the new page. Without a valid active scene, only the transaction is closed.
        if (activeScene < 0 || activeScene >= kSceneSlots)
        {
            activeScene = -1;
            host.scenesChanged();
            endSceneTransaction(recallGeneration);
        }
        else if (isFilled(activeScene) && activeScene != index)
            postRecall(activeScene, true);
        else
            endSceneTransaction(recallGeneration);
        return SceneResult::Busy;
    }
    // Lets shortcuts and next/previous steps count from the scene being waited for instead of the
    // one still active.
    pendingRecallScene = index;
    const int generation = recallGeneration;
    guarded(retryDelayMs, [index, attempt, keep, generation](SceneStore& s) {
        if (s.recallGeneration != generation)
            return;
        const auto r = s.applyScene(index, attempt + 1, keep);
        s.host.scenesChanged();
        // The first caller already got Busy back, so later failures have to be shown from here.
        if (r != SceneResult::Ok && r != SceneResult::Empty && r != SceneResult::Busy)
            s.host.panelWarning(sceneResultMessage(r, index));
    });
    return SceneResult::Busy;
}

SceneResult SceneStore::recallSceneShortcut(int index)
{
    if (index < 0 || index >= kSceneSlots)
        return SceneResult::Unavailable;
    if (!slots[(size_t) index].filled)
    {
        log(sceneText("LIVE: cena ", index, " vazia; atalho ignorado"));
        host.showLiveWarning(sceneText("Cena ", index, " vazia"));
        return SceneResult::Empty;
    }
    const auto now = host.nowMs();
    // The time is also renewed by ignored presses, so presses of one active scene 400 ms apart
    // keep being ignored; after a pause of 500 ms the scene is applied again.
    const bool repeat = index == lastShortcutIndex && now - lastShortcutTime < 500;
    lastShortcutIndex = index;
    lastShortcutTime = now;
    const bool waiting = pendingRecallScene >= 0;
    const int reference = waiting ? pendingRecallScene : activeScene;
    // A press for the scene already being waited for counts as done. Starting over would discard
    // the attempts and load its page again.
    if (index == reference && (waiting || repeat))
        return SceneResult::Ok;
    const auto r = applyScene(index, 0, false);
    // Relies on the enum order: NotSaved, Unavailable and PageDamaged come after Busy and are the
    // failures shown.
    if ((int) r > (int) SceneResult::Busy)
        host.showLiveWarning(sceneResultMessage(r, index));
    return r;
}

// Steps to the nearest filled slot without wrapping, or returns -1. With slots 0 and 3 filled and
// 3 active, -1 gives 0 and +1 gives -1. With no current scene, the first filled slot is taken in
// either direction.
int SceneStore::nextSceneIndex(int direction) const
{
    const int base = pendingRecallScene >= 0 ? pendingRecallScene : activeScene;
    const int step = direction >= 0 ? 1 : -1;
    int i = base < 0 ? 0 : base + step;
    if (base < 0)
        for (; i < kSceneSlots; ++i)
            if (slots[(size_t) i].filled)
                return i;
    for (; i >= 0 && i < kSceneSlots; i += step)
        if (slots[(size_t) i].filled)
            return i;
    return -1;
}

void SceneStore::endSceneTransaction(int generation)
{
    guarded(0, [generation](SceneStore& s) {
        // A newer transaction keeps its own hold, and a second end of the same transaction does
        // nothing because the first one set the field to -1.
        if (generation != s.recallGeneration || generation != s.deferredSaveGeneration)
            return;
        s.deferredSaveGeneration = -1;
        s.host.setChainSavesHeld(false);
    });
}

// Waits until the engine exists and is idle, then recalls the scene that loadLiveScenes() put
// aside. Each retry first checks that the same scene is still waiting, as a recall by the user
// clears it.
void SceneStore::reconcileStartupScene(int attempt)
{
    if (host.isClosing() || startupScene < 0 || startupScene >= kSceneSlots)
        return;
    const int index = startupScene;
    if (!slots[(size_t) index].filled)
    {
        startupScene = -1;
        return;
    }
    // A scene without a page name has only mixer values; once applied, the engine's state becomes
    // its page.
    const bool legacy = !isScenePageName(slots[(size_t) index].engineSha256);
    const auto retry = [this, index](int nextAttempt) {
        guarded(retryDelayMs, [index, nextAttempt](SceneStore& s) {
            if (!s.host.isClosing() && s.startupScene == index)
                s.reconcileStartupScene(nextAttempt);
        });
    };
    auto* engine = host.engine();
    if (engine == nullptr || engine->isBusy())
    {
        if (attempt >= maxAttempts)
        {
            startupScene = -1;
            host.scenesChanged();
            host.panelWarning("MOTOR AINDA INICIANDO");
            log("LIVE: cena ativa do startup nao reconciliada; motor/catalogo indisponivel");
        }
        else
            retry(attempt + 1);
        return;
    }
    startupScene = -1;
    const auto r = applyScene(index, 0, false);
    switch (r)
    {
        case SceneResult::Busy:
            // For a scene with a page, applyScene() has its own retry running or has already given
            // up, so a second loop is not needed.
            if (!legacy)
                return;
            if (attempt >= maxAttempts)
            {
                host.scenesChanged();
                host.panelWarning(sceneResultMessage(r, index));
            }
            else
            {
                startupScene = index;
                retry(attempt + 1);
            }
            return;
        case SceneResult::Ok:
            // Must follow the recall: it captures what the engine holds now, and applyScene() has
            // just made this scene the active one.
            if (legacy && !ensureActiveScenePage(*engine))
            {
                activeScene = -1;
                host.scenesChanged();
                host.panelWarning(juce::String::fromUTF8("N\xc3\x83O GRAVOU NO DISCO"));
                return;
            }
            host.scenesChanged();
            return;
        case SceneResult::Empty: host.scenesChanged(); return;
        default:
            host.scenesChanged();
            host.panelWarning(sceneResultMessage(r, index));
            return;
    }
}

// Empties channels, globals, pad and master, but saves nothing; callers store the chain state
// afterwards.
void SceneStore::resetEngineToEmptySetup(SceneEngine& engine)
{
    engine.emptyAllChannels();
    for (int c = 0; c < kSceneChannels; ++c)
    {
        engine.set(c, P::vol, 0.0f);
        engine.set(c, P::on, 0.0f);
    }
    // A fresh slot supplies the global defaults, so an empty setup matches a new scene: gain 1,
    // transpose 0, reverb return 0.72.
    const SceneSlot defaults;
    engine.setGlobal(G::gain, defaults.gain);
    engine.setGlobal(G::gtransp, (float) defaults.gtransp);
    engine.setGlobal(G::rvbreturn, defaults.rvbreturn);
    if (auto* pad = host.pad())
    {
        pad->stop();
        pad->setVolume(0.9f);
        pad->setCutoff(1.0f);
    }
    if (auto* m = host.master())
    {
        m->setLevelDb(0.0f);
        if (m->autoEq())
            m->setAutoEq(false);
        if (!m->punch())
            m->setPunch(true);
    }
    host.showMasterFader(0.0f);
    host.clearPickupState();
    host.clearEditorHistory();
    host.refreshPadPanel();
    refreshPerformancePanel();
}

// Gives the active scene a page taken from the engine when its own is missing or damaged. Call it
// only while the engine still holds that scene, before another page is loaded. With no active
// scene there is nothing to keep, which counts as success.
bool SceneStore::ensureActiveScenePage(SceneEngine& engine)
{
    if (!isFilled(activeScene))
        return true;
    auto& slot = slots[(size_t) activeScene];
    if (pageStore.isAvailable(slot.engineSha256))
        return true;
    juce::MemoryBlock state;
    if (!engine.captureState(state))
        state.reset();
    if (engine.takeIncompletePluginStateFlag())
    {
        log("LIVE: pagina da cena ativa NAO capturada; estado de plugin incompleto");
        return false;
    }
    juce::String page;
    if (!pageStore.write(state, page))
        return false;
    const auto copy = slot;
    const auto oldPage = slot.engineSha256;
    slot.engineSha256 = page;
    if (saveLiveScenes())
    {
        // Same order as in captureScene(): the replaced page goes after the save, and the new one
        // goes only after the slot is restored.
        if (oldPage != page)
            pageStore.removeIfOrphan(oldPage, slots);
        log("LIVE: cena ativa legada ganhou pagina de audio " + page.substring(0, 12));
        return true;
    }
    slot = copy;
    if (oldPage != page && !file.isWriteSuspended())
        pageStore.removeIfOrphan(page, slots);
    return false;
}

//==============================================================================
// Transitions.
bool SceneStore::startSceneTransition(const SceneSlot& target, int generation)
{
    const double duration = juce::jlimit(0.0, 15.0, target.transition);
    if (!transitionStart.valid || transitionStart.generation != generation || duration < 0.04)
        return false;
    // applyMixerValues() has already set the target values, so progress 0 returns to the start
    // values before the first timed step.
    const float fader = scenetransition::apply(transitionStart, target, 0.0f, host.engine(), host.pad(), host.master());
    if (std::isfinite(fader))
        host.showMasterFader(fader);
    auto ramp = std::make_shared<Ramp>();
    ramp->start = transitionStart;
    ramp->target = target;
    ramp->generation = generation;
    ramp->startMs = host.nowHiResMs();
    ramp->durationMs = duration * 1000.0;
    continueRamp(ramp);
    return true;
}

void SceneStore::continueRamp(std::shared_ptr<Ramp> ramp)
{
    // A stopped glide does not end the transaction, because a newer one has taken over the hold on
    // chain saves.
    if (recallGeneration != ramp->generation)
        return;
    // Progress comes from the clock, not from counting steps, so late calls skip ahead instead of
    // lengthening the glide: 175 ms into the default 0.35 s gives 0.5. The duration is at least 40
    // ms here, so the division is never by zero.
    const double progress = juce::jlimit(0.0, 1.0, (host.nowHiResMs() - ramp->startMs) / ramp->durationMs);
    const float fader =
        scenetransition::apply(ramp->start, ramp->target, (float) progress, host.engine(), host.pad(), host.master());
    if (std::isfinite(fader))
        host.showMasterFader(fader);
    if (progress >= 1.0)
    {
        finishRamp(ramp->generation);
        return;
    }
    // The call shares ownership of the ramp, which lives until the last step has run or been
    // dropped.
    guarded(rampStepMs, [ramp](SceneStore& s) { s.continueRamp(ramp); });
}

void SceneStore::finishRamp(int generation)
{
    host.clearPickupState();
    host.refreshPadPanel();
    refreshPerformancePanel();
    endSceneTransaction(generation);
}

//==============================================================================
// Editing, setlist and tap tempo.
void SceneStore::renameScene(int index, const juce::String& name)
{
    // Only filled scenes can be renamed, while updateSceneDetails() also accepts empty slots.
    if (!isFilled(index))
        return;
    const auto copy = slots[(size_t) index];
    const int activeCopy = activeScene;
    slots[(size_t) index].name = limitSceneText(name, 42);
    if (saveLiveScenes())
        host.scenesChanged();
    else
    {
        slots[(size_t) index] = copy;
        activeScene = activeCopy;
        host.scenesChanged();
        host.panelWarning(sceneResultMessage(SceneResult::NotSaved, index));
    }
    refreshPerformancePanel();
}

void SceneStore::updateSceneDetails(int index, const SceneSlot& details)
{
    if (index < 0 || index >= kSceneSlots)
        return;
    auto& slot = slots[(size_t) index];
    const auto copy = slot;
    // Changes only the song details; the captured sound, the page name and the filled flag stay.
    takeSceneDetails(slot, details);
    if (saveLiveScenes())
        host.scenesChanged();
    else
    {
        slot = copy;
        host.scenesChanged();
        host.panelWarning(juce::String::fromUTF8("N\xc3\x83O GRAVOU NO DISCO"));
    }
    refreshPerformancePanel();
    host.repaintSceneArea();
}

// Memory and file are settled first. Only after a successful save is the page removed and, for the
// active scene, the engine emptied.
void SceneStore::deleteScene(int index)
{
    if (!isFilled(index))
        return;
    const auto slotCopy = slots[(size_t) index];
    const int activeCopy = activeScene;
    const auto setlistCopy = setlist;
    const auto oldPage = slotCopy.engineSha256;

    slots[(size_t) index] = SceneSlot();
    // Runs from the end because removeAt() moves later entries down; going forwards would skip the
    // second of two neighbouring entries of this scene.
    for (int p = setlist.size - 1; p >= 0; --p)
        if (setlist.scenes[(size_t) p] == index)
            setlist.removeAt(p);
    const bool wasActive = activeScene == index;
    if (wasActive)
        activeScene = -1;
    const bool written = saveLiveScenes();
    if (!written)
    {
        slots[(size_t) index] = slotCopy;
        activeScene = activeCopy;
        setlist = setlistCopy;
    }
    host.scenesChanged();
    refreshPerformancePanel();
    host.repaintSceneArea();
    if (!written)
    {
        host.panelWarning(sceneResultMessage(SceneResult::NotSaved, index));
        log(sceneText("LIVE: cena ", index, " NAO apagada; memoria restaurada"));
        return;
    }
    pageStore.removeIfOrphan(oldPage, slots);
    if (wasActive)
    {
        preparedEmptyScene = -1;
        // Stops any recall or glide still running, so it cannot bring sound back into the emptied
        // engine.
        startNewGeneration();
        if (auto* engine = host.engine())
        {
            resetEngineToEmptySetup(*engine);
            host.saveChainState();
        }
        host.panelTargetChanged(-1);
        endSceneTransaction(recallGeneration);
    }
    log(sceneText("LIVE: cena ", index, " apagada"));
}

void SceneStore::setSetlist(const SceneSetlist& newSetlist)
{
    const auto copy = setlist;
    setlist = newSetlist;
    // scenes holds 64 entries, and the loops over the setlist trust size as their bound.
    setlist.size = juce::jlimit(0, kSetlistCapacity, setlist.size);
    if (activeScene >= 0 && activeScene < kSceneSlots)
        if (const int p = setlist.firstPositionOf(activeScene); p >= 0)
            setlist.pos = p;
    if (!saveLiveScenes())
        setlist = copy;
    refreshPerformancePanel();
    host.repaintSceneArea();
}

// Empties the engine but leaves the scene slots as they are. False means either that the scenes
// file could not be saved, with nothing changed, or that the engine was emptied but the chain
// state was not saved.
bool SceneStore::zeroAllTimbres()
{
    auto* engine = host.engine();
    if (engine == nullptr)
        return false;
    const int activeCopy = activeScene, preparedCopy = preparedEmptyScene, posCopy = setlist.pos;
    // Saved before the sound is touched, so the file no longer names a scene as active when the
    // engine is emptied.
    activeScene = preparedEmptyScene = setlist.pos = -1;
    if (!saveLiveScenes())
    {
        activeScene = activeCopy;
        preparedEmptyScene = preparedCopy;
        setlist.pos = posCopy;
        return false;
    }
    startNewGeneration();
    resetEngineToEmptySetup(*engine);
    host.stopSynthPad();
    host.resetMidiTransport(false);
    host.panelTargetChanged(-1);
    host.scenesChanged();
    refreshPerformancePanel();
    host.repaintSceneArea();
    const bool saved = host.saveChainState();
    endSceneTransaction(recallGeneration);
    log(saved ? "LIVE: todos os timbres e canais foram zerados"
              : "LIVE: timbres zerados, mas o setup vazio NAO foi gravado");
    return saved;
}

void SceneStore::registerTapTempo()
{
    const double tempo = tapTempo.tap(host.nowMs());
    // A tempo of 0 or less gives nothing to store.
    if (tempo <= 0.0 || !isFilled(activeScene))
        return;
    auto details = slots[(size_t) activeScene];
    details.bpm = tempo;
    // Goes through the normal edit, so the tempo is clamped: 320 is stored as 300. Playback tempo
    // is not set here.
    updateSceneDetails(activeScene, details);
}

//==============================================================================
// History.
void SceneStore::refreshPerformancePanel()
{
    if (!host.performancePanelVisible())
        return;
    pushSceneHistory();
    host.performancePanelChanged();
}

void SceneStore::pushSceneHistory()
{
    sceneHistory.push(slots, setlist, activeScene, preparedEmptyScene);
}

void SceneStore::undoSceneChange()
{
    if (const auto* step = sceneHistory.stepBack())
    {
        // Copied because committing refreshes the panel, which pushes to the history that this
        // pointer leads into.
        const auto copy = *step;
        commitSceneHistoryStep(copy);
        log("LIVE HISTORY: desfazer");
    }
}

void SceneStore::redoSceneChange()
{
    if (const auto* step = sceneHistory.stepForward())
    {
        const auto copy = *step;
        commitSceneHistoryStep(copy);
        log("LIVE HISTORY: refazer");
    }
}

// Restores slots and setlist only; the active index and the engine's sound stay. Unlike the other
// edits, a failed save is not rolled back.
void SceneStore::commitSceneHistoryStep(const SceneHistoryStep& step)
{
    // Must stay set until the refresh below is done, because that reaches sceneHistory.push()
    // while the step is being restored.
    sceneHistory.restoring = true;
    slots = step.slots;
    setlist = step.setlist;
    const bool written = saveLiveScenes();
    host.scenesChanged();
    refreshPerformancePanel();
    sceneHistory.restoring = false;
    if (!written)
        log("LIVE HISTORY: alteracao aplicada em memoria, mas nao gravada no disco");
}
