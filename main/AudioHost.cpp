#include "main/AudioHost.h"
#include "platform/JackShutdownGate.h"
#include "platform/LogLine.h"

#include "platform/AppSettings.h"
#include "platform/BoundedXml.h"
#include "platform/OperationCounter.h"
#include "platform/JackQuitCloses.h"
#include "platform/QuitSteps.h"
#include "engine/MidiInputTally.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "main/AudioSetupKeeper.h"
#include "main/ChainPersistence.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/EngineHostBridge.h"
#include "main/GraphSlots.h"
#include "main/GraphWiring.h"
#include "main/HeaderStatusTexts.h"
#include "main/Housekeeping.h"
#include "main/HungPluginWatch.h"
#include "main/LoadingStatus.h"
#include "main/MidiRecentre.h"
#include "main/OwnedAlerts.h"
#include "main/detail/MainLearnTargets.h"
#include "midi/LearnProcessorIds.h"
#include "main/detail/MainMidiMapHost.h"
#include "main/detail/MainMidiDevices.h"
#include "main/ParameterTouchMailbox.h"
#include "main/PluginListMigration.h"
#include "main/ProcessWideLock.h"
#include "main/HeaderToggles.h"
#include "main/SaveAll.h"
#include "main/StageSafety.h"
#include "master/BrevoxProcessor.h"
#include "master/MasterProcessor.h"
#include "midi/MidiInputOpener.h"
#include "midi/MidiLearn.h"
#include "midi/LearnCaptureDrain.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MapMutationBracket.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiMapEngine.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "studio/AudioTap.h"
#include "studio/PianoVisualState.h"

namespace
{
using tavrel::logging::logLine;

constexpr std::uint32_t closingBit = 0x80000000u;
} // namespace

//==============================================================================
// The narrow interfaces the focused classes see of this host.
struct AudioHost::Hosts : public GraphSlots::Host, public ChainPersistence::Host
{
    explicit Hosts(AudioHost& o) : owner(o) {}
    AudioHost& owner;

    // GraphSlots::Host
    bool rewire(int overrideSlot, juce::AudioProcessorGraph::NodeID node) override
    {
        return owner.rebuildGraphConnections(overrideSlot, node);
    }
    bool isClosing() const override { return owner.closing.load(); }
    bool operationsInFlight() const override { return (owner.busyCount.load() & ~closingBit) != 0; }
    void attachEngine(TimbresProcessor& engine, int) override { owner.attachEngine(engine); }
    void detachEngine(TimbresProcessor& engine) override { owner.detachEngine(engine); }
    void startListeningTo(juce::AudioProcessor& p, bool isEngine) override
    {
        LearnProcessorIds::instance().add(&p);
        p.addListener(&owner);
        if (isEngine)
            if (auto* e = engineaccess::asEngine(&p))
                e->addChangeListener(&owner);
    }
    void stopListeningTo(juce::AudioProcessor& p, bool isEngine) override
    {
        LearnProcessorIds::instance().remove(&p);
        p.removeListener(&owner);
        if (isEngine)
            if (auto* e = engineaccess::asEngine(&p))
                e->removeChangeListener(&owner);
    }
    bool saveChain() override { return owner.saveChainState(); }
    void slotReferencesChanged() override
    {
        if (owner.learnTargets != nullptr)
            owner.learnTargets->refreshAllSlots();
    }
    void showAlert(const juce::String& title, const juce::String& message) override
    {
        if (owner.view != nullptr)
            owner.view->showAlert(title, message);
    }
    double currentSampleRate() const override
    {
        auto* d = owner.deviceManager.getCurrentAudioDevice();
        return d != nullptr ? d->getCurrentSampleRate() : 44100.0;
    }
    int currentBlockSize() const override
    {
        auto* d = owner.deviceManager.getCurrentAudioDevice();
        return d != nullptr ? d->getCurrentBufferSizeSamples() : 512;
    }

    // ChainPersistence::Host
    juce::PropertiesFile* settingsFile() override { return owner.settings.getUserSettings(); }
    bool isSafeMode() const override { return owner.safeMode; }
    MasterProcessor* masterProcessor() override { return owner.master; }
    PadProcessor* padProcessor() override { return owner.pad; }
    PadSynthProcessor* padSynthProcessor() override { return owner.padSynth; }
    bool inputEnabled() const override { return owner.isInputForwardingEnabled(); }
    void setInputEnabled(bool enabled) override { owner.callbackPath->inputForwarding.store(enabled); }
    GraphSlots& graphSlots() override { return *owner.slots; }
    juce::AudioProcessorGraph& audioGraph() override { return owner.graph; }
    juce::KnownPluginList& knownPlugins() override { return owner.knownPlugins; }
    double lastAudibleOutputMs() const override { return owner.callbackPath->lastAudibleMs.load(); }
    double lastMidiActivityMs() const override { return owner.lastMidiActivityMs.load(); }
};

//==============================================================================
void AudioHost::View::showNotice(const juce::String& text)
{
    logLine("AVISO: " + text);
}

AudioHost::AudioHost(bool safeModeFlag, OperationCounter* counter, View* viewToUse)
    : view(viewToUse), safeMode(safeModeFlag), operationCounter(counter)
{
    pianoVisualState = makePianoVisualState();
    midiInputTally = std::make_shared<MidiInputTally>();
    studioTap = tavrelstudio::makeAudioTap();
    hosts = std::make_unique<Hosts>(*this);
    touchMailbox = std::make_unique<ParameterTouchMailbox>();
    callbackPath = std::make_unique<DeviceCallbackPath>(player, studioTap);
    wiring = std::make_unique<GraphWiring>();
    slots = std::make_unique<GraphSlots>(graph, componentLock, midiMapLock, slotTableGeneration, knownPlugins,
                                         formatManager, quarantineMigrationList, pluginLoadsAlive, *hosts,
                                         [tally = midiInputTally] { return std::make_unique<TimbresProcessor>(tally); });
    chain = std::make_unique<ChainPersistence>(*hosts);

    // 1.
    if (safeMode)
        logLine("SAFE_MODE: TavrelDAW iniciou sem restaurar plugins de terceiros");

    // 2. Own handle on the one settings file.
    settings.setStorageParameters(settingsFileOptions());
    {
        const auto qaDir = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_SETTINGS_DIR", {}).trim();
        if (qaDir.isNotEmpty() && isAbsoluteSettingsPath(qaDir))
            logLine("QA: configuracoes isoladas em " + qaDir);
    }
    auto* userSettings = settings.getUserSettings();
    if (userSettings != nullptr)
    {
        audioSetup = std::make_unique<AudioSetupKeeper>(deviceManager, *userSettings, callbackPath->inputForwarding);
        AudioSetupKeeper::Hooks hooks;
        hooks.showAlert = [this](const juce::String& title, const juce::String& message) {
            logLine("AVISO: " + title + " - " + message);
            hosts->showAlert(title, message);
        };
        hooks.showNotice = [this](const juce::String& text) { showNotice(text); };
        hooks.setErrorTooltip = [this](const juce::String& text) {
            if (view != nullptr)
                view->audioFailureTooltipChanged(text);
        };
        hooks.deviceStateChanged = [this](bool) { refreshEngineStatus(); };
        hooks.lastCallbackMs = [this] { return callbackPath->lastCallbackMs.load(); };
        // A callback stuck inside the program is the hang watch's to handle.
        hooks.callbackInProgress = [this] { return callbackPath->inCallback.load(); };
        audioSetup->setHooks(std::move(hooks));
    }

    // 3.
    launchkeyMappingEnabled = userSettings != nullptr && userSettings->getBoolValue("launchkeyMappingEnabled", true);

    // 4. Plug-in hosting (outside safe mode only).
    if (!safeMode && userSettings != nullptr)
    {
        formatManager.addDefaultFormats();
        auto scanner = std::make_unique<TavrelDAWPluginScan::TavrelDAWPluginScanner>();
        pluginScanner = scanner.get();
        knownPlugins.setCustomScanner(std::move(scanner));
        PluginListMigration::run(*userSettings, knownPlugins, quarantineMigrationList,
                                 userSettings->getFile().getParentDirectory());
        knownPlugins.addChangeListener(this);
    }

    // 5. Built-in nodes; 7. the player plays the graph.
    buildBuiltInNodes();
    player.setProcessor(&graph);

    // 8.-10. Saved setup and chain (never read in safe mode).
    std::unique_ptr<juce::XmlElement> savedSetup, savedChain;
    if (!safeMode && userSettings != nullptr)
    {
        savedSetup = tavrel::xml::parseValue(*userSettings, "audioSetup");
        savedChain = tavrel::xml::parseValue(*userSettings, "chain");
    }
    const bool inputEnabled = savedChain != nullptr && savedChain->hasTagName("CHAIN")
                           && savedChain->getBoolAttribute("inputEnabled", false);
    callbackPath->inputForwarding.store(inputEnabled);
    if (!inputEnabled && savedSetup != nullptr)
        savedSetup->setAttribute("audioDeviceInChans", "0");

    // 11.-14.
    openAudioDevice(std::move(savedSetup));

    // 16. Registrations: from here the device calls this host back (directly,
    // not under the device manager's callback lock: see HeldDeviceManager).
    deviceManager.setDirectCallback(this);
    deviceManager.addChangeListener(this);
    if (master != nullptr)
    {
        master->addChangeListener(this);
        master->addListener(this);
    }

    // 28. MIDI: the map engine decides what each message does; the inputs are
    // opened by the MIDI path (not the device manager) and call this host,
    // whose handler takes the component lock and forwards to the engine.
    midiHost = std::make_unique<MidiHost>(*this);
    midiMap = std::make_unique<MidiMapEngine>(*midiHost, aliveFlag, operationCounter);
    midiMap->getInputPath().setActivityTally(midiInputTally.get());
    // The maps come back from their files (recovering a pair save a crash
    // cut short) before any input is opened.
    {
        MidiMapPersistence::Feedback mapFeedback;
        mapFeedback.legacySettingsXml = [this](const juce::String& key) -> std::unique_ptr<juce::XmlElement> {
            auto* s = settings.getUserSettings();
            return s != nullptr ? tavrel::xml::parseValue(*s, key) : nullptr;
        };
        mapFeedback.removeLegacySettingsKey = [this](const juce::String& key) {
            if (auto* s = settings.getUserSettings())
            {
                s->removeValue(key);
                s->saveIfNeeded();
            }
        };
        midiMap->openPersistence(settingsFolder(), std::move(mapFeedback));
    }
    learnTargets = std::make_unique<LearnTargets>(*this);
    midiLearn = std::make_unique<MidiLearn>(*midiMap, *learnTargets->resolver, *learnTargets, aliveFlag);
    {
        MidiLearnSession::Hooks hooks;
        hooks.popTouch = [this](MidiLearnSession::Touch& out) {
            ParameterTouchMailbox::Touch t;
            if (!touchMailbox->pop(t))
                return false;
            out.processor = t.processor;
            out.parameterIndex = t.parameterIndex;
            out.learnGeneration = t.learnGeneration;
            out.gesture = t.gesture;
            return true;
        };
        hooks.droppedTouches = [this] { return touchMailbox->getDroppedCount(); };
        hooks.beginOperation = [this] { return tryEnterBusy(); };
        hooks.endOperation = [this] { leaveBusy(); };
        midiLearn->getSession().setHooks(std::move(hooks));
    }
    midiInputs = std::make_unique<MidiInputOpener>(*this, [this](juce::MidiInput* input, bool opened) {
        if (opened)
            midiMap->getInputPath().registerInput(input);
        else
            midiMap->getInputPath().unregisterInput(input);
    });
    midiDevices = std::make_unique<MidiDevices>(*this);

    // 29. Saved buffer size and rate.
    applySavedBufferAndRate();

    // 33.
    housekeeping = std::make_unique<Housekeeping>(Housekeeping::Context {
        deviceManager, *callbackPath, *slots, componentLock, pianoVisualState,
        audioSetup != nullptr ? std::function<void()>([this] { audioSetup->housekeepingTick(); }) : std::function<void()>(),
        [this] { learnTargets->refreshAllSlots(); } });
    startTimer(1000);
    buildStageActions();
    hangWatch = std::make_unique<HungPluginWatch>(HungPluginWatch::Context {
        *callbackPath, deviceManager, *slots, graph, knownPlugins,
        quarantineMigrationList, [this] { return settings.getUserSettings(); },
        [this](const juce::String& text) { showNotice(text); } });

    // 37.-40. Slots, chain, default engine, first wiring.
    refreshSlotNames();
    if (safeMode)
        logLine("SAFE_MODE: cadeia salva ignorada; usando instrumentos internos neutros");
    else
        restoreChainState();

    if ((*slots)[0].nodeId == juce::AudioProcessorGraph::NodeID())
    {
        (*slots)[0].slotId = "internal:timbres";
        loadInternalTimbres(0, nullptr, 0);
        (*slots)[0].selectedItemId = GraphSlots::engineItemId;
        refreshSlotNames();
    }
    rebuildGraphConnections(-1, {});

    // The engine status (the view shows it in the header).
    refreshEngineStatus();

    // 43.
    starting = false;
    if (audioSetup != nullptr)
        audioSetup->setStarting(false);

    // Inputs are opened by the re-index, now and whenever the list changes;
    // the first scan waits for the engine, so that a keyboard present at start
    // is offered its whole profile. Then the Launchkey surface, when its DAW
    // port is there.
    midiDevices->reindex->reindex();
    midiDevices->launchkey->openLaunchkeyDawPort(juce::Time::getMillisecondCounter());
}

AudioHost::~AudioHost()
{
    // 1. Housekeeping and the hang watch stop; boxes about this host go with it.
    tavrelplatform::quitsteps::step("som: parando a vigia de plug-ins travados");
    stopTimer();
    hangWatch.reset();
    ownedalerts::dismissAll(this);

    // 3. Closing, exactly as beginClosing.
    beginClosing();
    for (const juce::AudioProcessor* p : { (const juce::AudioProcessor*) master, (const juce::AudioProcessor*) pad,
                                           (const juce::AudioProcessor*) padSynth })
        LearnProcessorIds::instance().remove(p);

    // 4. Touches still in flight become stale.
    learnTouchGeneration.fetch_add(1);
    touchMailbox->drain();

    // 6. Asynchronous continuations find their flags false.
    pluginLoadsAlive->store(false);
    aliveFlag->store(false);

    // 8. No more MIDI callbacks; the Launchkey leaves DAW mode. Its port
    // lister's JACK client closes later, with the other MIDI devices, after
    // the saves: a server can take seconds to let a client go on a busy
    // machine (most of the quit's time) and must not stand between the
    // player and the saved setup.
    tavrelplatform::quitsteps::step("som: fechando as entradas MIDI");
    // From here the MIDI side's JACK clients are handed over, not closed:
    // they close after the saves, and the quit waits for them only so long.
    tavrelplatform::jackquitcloses::collect();
    if (midiDevices != nullptr)
    {
        if (midiDevices->launchkey != nullptr)
            if (auto* control = midiDevices->launchkey->getControl())
                control->closeDawPorts();
        tavrelplatform::quitsteps::step("som: Launchkey fora do modo DAW; fechando as portas MIDI do JACK");
        midiDevices->closeJackInputs();
    }
    tavrelplatform::quitsteps::step("som: fechando as entradas MIDI do sistema");
    if (midiInputs != nullptr)
        midiInputs->closeAll();

    // 9. Barrier: a MIDI callback holding the component lock finishes first.
    tavrelplatform::quitsteps::step("som: esperando um retorno de MIDI em curso");
    {
        const juce::ScopedLock barrier(componentLock);
    }
    // 10.
    cancelPendingUpdate();

    // 12. The chain survives the run (safe mode writes nothing).
    tavrelplatform::quitsteps::step("som: gravando a cadeia");
    saveChainState();

    // 14. Listener registrations; the device stops calling into the graph.
    tavrelplatform::quitsteps::step("som: desligando o dispositivo do grafo");
    if (master != nullptr)
    {
        master->removeChangeListener(this);
        master->removeListener(this);
    }
    if (pad != nullptr)
        pad->removeListener(this);
    if (padSynth != nullptr)
        padSynth->removeListener(this);
    deviceManager.setDirectCallback(nullptr);
    deviceManager.removeChangeListener(this);
    knownPlugins.removeChangeListener(this);
    player.setProcessor(nullptr);

    // 17. Engines can no longer call back into this host.
    tavrelplatform::quitsteps::step("som: soltando os motores");
    for (int i = 0; i < GraphSlots::numSlots; ++i)
        if (auto* engine = engineaccess::asEngine((*slots)[i].processor.load()))
        {
            engine->removeListener(this);
            engine->removeChangeListener(this);
            detachEngine(*engine);
        }

    // 19. Pointers cleared and the graph emptied under the process-wide lock.
    tavrelplatform::quitsteps::step("som: esvaziando o grafo");
    {
        const juce::ScopedLock graphScope(processWideGraphLock());
        slots->forgetAllUnderLock();
        master = nullptr;
        brevox = nullptr;
        pad = nullptr;
        padSynth = nullptr;
        graph.clear();
    }

    // 20.
    tavrelplatform::quitsteps::step("som: gravando as configuracoes");
    settings.saveIfNeeded();
    settings.closeFiles();

    // 21. Members go in reverse order; the focused classes first.
    tavrelplatform::quitsteps::step("som: apagando os dispositivos MIDI e o mapa");
    midiDevices.reset();
    midiInputs.reset();
    midiLearn.reset();
    learnTargets.reset();
    midiMap.reset();
    midiHost.reset();
    housekeeping.reset();
    // 21a. The MIDI side's JACK clients, saved work behind them: a server
    // that answers late or never holds the quit only so long.
    tavrelplatform::quitsteps::step("som: fechando os clientes JACK do MIDI em segundo plano (ate 3 s)");
    const bool midiClientsClosed = tavrelplatform::jackquitcloses::closeCollected();
    tavrelplatform::quitsteps::step(midiClientsClosed
                                        ? "som: clientes JACK do MIDI fechados"
                                        : "som: um cliente JACK do MIDI nao fechou em 3 s (o servidor nao responde); "
                                          "fica para o fim do processo");
    // A JACK server quitting with the program (a system shutdown) may still be
    // delivering its second shutdown call to the device deleted below.
    tavrelplatform::quitsteps::step("som: esperando o dispositivo de audio poder sair");
    if (audioSetup != nullptr)
        audioSetup->waitUntilClosedDeviceMayGo();
    audioSetup.reset();
    tavrelplatform::quitsteps::step("som: apagando a cadeia e os canais");
    chain.reset();
    slots.reset();
    wiring.reset();
    // A close left running may hold the JACK library's lock for good, and the
    // audio device's close would wait on it: the device is left open for the
    // process's end instead (the server drops its client then).
    if (tavrelplatform::jackquitcloses::leftRunning())
    {
        tavrelplatform::quitsteps::step("som: dispositivo de audio deixado aberto para o fim do processo");
        deviceManager.leaveDeviceToProcessEnd();
    }
    tavrelplatform::quitsteps::step("som: fechando o dispositivo de audio");
    deviceManager.closeAudioDevice();
    callbackPath.reset();
}

//==============================================================================
void AudioHost::buildBuiltInNodes()
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    auto add = [this](std::unique_ptr<juce::AudioProcessor> p) {
        auto node = graph.addNode(std::move(p));
        return node != nullptr ? node->nodeID : juce::AudioProcessorGraph::NodeID();
    };
    audioInputNode = add(std::make_unique<IO>(IO::audioInputNode));
    audioOutputNode = add(std::make_unique<IO>(IO::audioOutputNode));
    for (auto& input : midiInputNodes)
        input = add(std::make_unique<MidiFedGraph::MidiInputNode>());

    auto masterOwned = std::make_unique<MasterProcessor>();
    master = masterOwned.get();
    masterNode = add(std::move(masterOwned));

    auto brevoxOwned = std::make_unique<BrevoxProcessor>();
    brevox = brevoxOwned.get();
    brevox->setBypassed(true); // Brevox starts off at every start
    brevoxNode = add(std::move(brevoxOwned));

    auto padOwned = std::make_unique<PadProcessor>();
    pad = padOwned.get();
    pad->addListener(this);
    padNode = add(std::move(padOwned));

    auto synthOwned = std::make_unique<PadSynthProcessor>();
    padSynth = synthOwned.get();
    padSynth->addListener(this);
    padSynthNode = add(std::move(synthOwned));

    // Controls may be tagged for learning with these from now on.
    for (const juce::AudioProcessor* p : { (const juce::AudioProcessor*) master, (const juce::AudioProcessor*) pad,
                                           (const juce::AudioProcessor*) padSynth })
        LearnProcessorIds::instance().add(p);
}

void AudioHost::preferRunningJackServer()
{
    // Without a saved setup, a running JACK server is preferred over ALSA.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            type->scanForDevices();
            if (!type->getDeviceNames(false).isEmpty())
                deviceManager.setCurrentAudioDeviceType("JACK", false);
            return;
        }
}

void AudioHost::openAudioDevice(std::unique_ptr<juce::XmlElement> savedSetup)
{
    const bool inputEnabled = callbackPath->inputForwarding.load();
    if (savedSetup == nullptr)
        preferRunningJackServer();
    const auto error = deviceManager.initialise(inputEnabled ? 2 : 0, 2, savedSetup.get(), true, {}, nullptr);

    // 12. The device-input policy: the device's inputs follow input forwarding.
    const bool policyOk = audioSetup == nullptr || audioSetup->syncAudioInputState();

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    deviceManager.getAudioDeviceSetup(setup);
    auto* device = deviceManager.getCurrentAudioDevice();
    if (auto* s = settings.getUserSettings())
    {
        if (error.isNotEmpty() || device == nullptr)
            s->setValue("audioSetupHealthy", juce::var(juce::String()));
        else
            s->setValue("audioSetupHealthy", 1);
    }
    const int activeInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;

    juce::String line = "AUDIO_STARTUP input_authorised=" + juce::String(inputEnabled ? 1 : 0)
                      + " setup_inputs=" + juce::String(setup.inputChannels.countNumberOfSetBits())
                      + " active_inputs=" + juce::String(activeInputs)
                      + " callback_input_forwarding=" + juce::String(inputEnabled ? 1 : 0)
                      + " policy_ok=" + juce::String(policyOk ? 1 : 0);
    if (error.isNotEmpty())
        line << " initialise_error=\"" << error << "\"";
    logLine(line);

    // 15.
    if (audioSetup != nullptr)
    {
        audioSetup->tuneAudioOnFirstRun();
        // The device watch learns the device that opened (or that none did)
        // before the first housekeeping tick.
        audioSetup->watchDevice();
    }
}

void AudioHost::applySavedBufferAndRate()
{
    auto* s = settings.getUserSettings();
    if (s == nullptr)
        return;
    const int bufferSize = s->getIntValue("bufferSize", 0);
    const double rate = s->getDoubleValue("sampleRate", 0.0);
    if (bufferSize <= 0)
        return;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    deviceManager.getAudioDeviceSetup(setup);
    const bool rateDiffers = rate > 0.0 && !juce::approximatelyEqual(rate, setup.sampleRate);
    if (bufferSize != setup.bufferSize || rateDiffers)
    {
        setup.bufferSize = bufferSize;
        if (rate > 0.0)
            setup.sampleRate = rate;
        deviceManager.setAudioDeviceSetup(setup, true); // an error is ignored
    }
}

//==============================================================================
void AudioHost::attachEngine(TimbresProcessor& engine)
{
    EngineHostBridge::Links links;
    links.pianoVisualState = pianoVisualState;
    links.slotTableGeneration = &slotTableGeneration;
    links.busyCount = &busyCount;
    links.master = master;
    links.knownPlugins = &knownPlugins;
    links.formats = &formatManager;
    links.quarantineMigrationList = &quarantineMigrationList;
    // An insert about to leave: MIDI mapping stops listening to it and treats
    // what it read of the engine's inserts before as stale.
    links.insertRemoved = [this, e = &engine](int insert, juce::AudioPluginInstance* instance) {
        if (learnTargets != nullptr)
            learnTargets->insertRemoved(*e, insert, instance);
    };
    links.padEditorRequested = [this](int channel, const juce::String& soundName) {
        if (view != nullptr)
            view->padEditorRequested(channel, soundName);
    };
    links.padWindowRequested = [this] {
        if (view != nullptr)
            view->padWindowRequested();
    };
    auto bridge = std::make_shared<EngineHostBridge>(*this, std::move(links));
    // SYNTH A of a session with no synth channel of its own stands on these pads.
    engine.stageSession().setPadHostCallbacks(EngineHostBridge::sessionPads(bridge));
    engine.setHost(std::move(bridge));
    engineaccess::installPianoLibrary(engine);
}

void AudioHost::detachEngine(TimbresProcessor& engine)
{
    // The pad bridge goes quiet and the slot-table generation is unlinked; the
    // engine still tells of its inserts leaving until it is freed.
    auto host = engine.getHost();
    if (auto* bridge = dynamic_cast<EngineHostBridge*>(host.get()))
    {
        bridge->detach();
        engine.setHost(std::move(host));
    }
    if (view != nullptr)
        view->engineDetached(engine);
}

//==============================================================================
bool AudioHost::isLoading() const
{
    return LoadingStatus::evaluate(*slots).loading;
}

juce::String AudioHost::getLoadingStatusText() const
{
    return LoadingStatus::evaluate(*slots).text;
}

float AudioHost::getLoadingProgress() const
{
    return LoadingStatus::evaluate(*slots).progress;
}

void AudioHost::beginClosing()
{
    // A thread parked for good in a plug-in that hung holds locks this host's
    // teardown would take, so the quit keeps it undeleted: what the teardown
    // saves is saved now.
    if (!closing.load() && hangWatch != nullptr && hangWatch->hasParkedThread())
    {
        saveChainState();
        settings.saveIfNeeded();
    }
    closing.store(true);
    visualLearnMode.store(false);
    if (midiMap != nullptr)
        midiMap->getState().learnActive.store(false);
    if (midiLearn != nullptr)
        midiLearn->getCaptureDrain().setShuttingDown(true);
    aliveFlag->store(false);
    closeRequested.store(true);
    busyCount.fetch_or(closingBit);
}

bool AudioHost::isIdle() const noexcept
{
    return (busyCount.load() & ~closingBit) == 0;
}

bool AudioHost::tryEnterBusy() noexcept
{
    const auto before = busyCount.fetch_add(1);
    if ((before & closingBit) != 0 || (before & ~closingBit) == ~closingBit)
    {
        busyCount.fetch_sub(1);
        return false;
    }
    return true;
}

void AudioHost::leaveBusy() noexcept
{
    busyCount.fetch_sub(1);
}

void AudioHost::resetMidiTransport(bool hotPlug)
{
    juce::ignoreUnused(hotPlug);
    pianoVisualState->clearNotes();
    auto* engine = slots->firstEngine();
    std::array<int, 16> expressions;
    for (int ch = 0; ch < 16; ++ch)
        expressions[(size_t) ch] = engine != nullptr ? engineaccess::rememberedExpression(*engine, ch + 1) : -1;
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // Held notes of the maps go first. The pedal tracking stays: it follows the
    // pedals the player's feet still hold (a pedal lifted later clears its own
    // entry), and a held pedal is sent again below, after the reset's pedal-up.
    if (midiMap != nullptr)
        midiMap->resetMidiTransportTables(true);
    if (midiLearn != nullptr)
    {
        // Controls held since a map change are forgotten with the rest.
        const juce::ScopedLock mapScope(midiMap->getState().mapDataLock);
        midiLearn->getBracket().clearHeldSnapshot();
    }
    MidiRecentre::queue(playerMidi, now, expressions);
    if (midiMap != nullptr)
        midiMap->getInputPath().resendSustainState(0, now);
    if (engine != nullptr)
        engineaccess::panic(*engine);
    logLine("MIDI SAFETY: transporte recentralizado apos hot-plug/resume");
}

void AudioHost::offerActionLearnTarget(int actionKind)
{
    // Visual learn open, nothing being captured and no parameter target
    // pending: the next control moved is learned as this action.
    if (!visualLearnMode.load() || midiMap == nullptr)
        return;
    auto& state = midiMap->getState();
    {
        const juce::ScopedLock mapScope(midiMapLock);
        const juce::ScopedLock dataScope(state.mapDataLock);
        if (state.pendingLearnTargetSlot.load() != -2 || state.pendingLearnAction.kind() != 0)
            return;
        state.pendingLearnAction = MidiAction::make(actionKind, -1);
        state.learnTargetGeneration.fetch_add(1);
    }
    triggerAsyncUpdate();
}

void AudioHost::buildStageActions()
{
    stageSafety = std::make_unique<StageSafety>(StageSafety::Context {
        *slots,
        pad,
        padSynth,
        playerMidi,
        deviceManager,
        safeMode,
        [this](bool hotPlug) { resetMidiTransport(hotPlug); },
        [this](int slot) { loadInternalTimbres(slot, nullptr, 0); },
        [this] { return getMidiInputList().snapshot(juce::Time::getMillisecondCounter()); },
        [this](const juce::String& identifier) { return getMidiInputList().isEnabled(identifier); },
        [this] { offerActionLearnTarget(MidiAction::panic); },
        [this] { chain->keepStoredChain(); },
        [this] {
            if (padPageHooks.refresh)
                padPageHooks.refresh();
        },
        [this] { refreshSlotNames(); },
        // The performance panel follows at the next housekeeping tick (the window refreshes it every second).
        {},
        [](juce::AudioProcessor& p) {
            if (auto* engine = engineaccess::asEngine(&p))
                engineaccess::requestSafePiano(*engine);
        },
        [](juce::AudioProcessor& p) {
            if (auto* engine = engineaccess::asEngine(&p))
                engineaccess::requestStarterSounds(*engine);
        },
        [this](const juce::String& title, const juce::String& text) {
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                ownedalerts::showAsync(this, juce::MessageBoxOptions()
                                                 .withIconType(juce::MessageBoxIconType::InfoIcon)
                                                 .withTitle(title)
                                                 .withMessage(text)
                                                 .withButton(TRANS("OK")));
        },
        [this](int midiChannel, double timeSeconds) {
            if (midiMap != nullptr)
                midiMap->getInputPath().resendSustainState(midiChannel, timeSeconds);
        } });

    SaveAll::Steps steps;
    // Safe mode never writes the chain: the save did not store the setup.
    steps.writeChain = [this] { return !safeMode && saveChainState(); };
    steps.saveMidiMapPair = [this] { return midiMap != nullptr && midiMap->saveMidiMapPair(); };
    // After a failed pair save a map still counts as saved when what is on
    // disk is its current generation.
    steps.ccMapWritten = [this] {
        auto* p = midiMap != nullptr ? midiMap->getPersistence() : nullptr;
        return p != nullptr
            && p->getFlags().ccActionMapPersistedGeneration.load() == midiMap->getState().ccActionMapGeneration.load();
    };
    steps.noteMapWritten = [this] {
        auto* p = midiMap != nullptr ? midiMap->getPersistence() : nullptr;
        return p != nullptr
            && p->getFlags().noteMapPersistedGeneration.load() == midiMap->getState().noteMapGeneration.load();
    };
    steps.storeAudioSetup = [this] {
        if (audioSetup != nullptr)
            audioSetup->saveAudioSetup();
    };
    steps.saveSettingsFile = [this] {
        auto* userSettings = settings.getUserSettings();
        return userSettings != nullptr && userSettings->saveIfNeeded();
    };
    steps.unsavedPluginNames = [this] { return chain->getUnsavedPluginNames(); };
    steps.captureScene = [this] { return sceneHooks.captureForSave ? sceneHooks.captureForSave() : -1; };
    steps.saveLiveScenes = [this] { return !sceneHooks.saveLiveScenes || sceneHooks.saveLiveScenes(); };
    steps.showWarning = [this](const juce::String& title, const juce::String& text, const juce::String& button) {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            ownedalerts::showAsync(this, juce::MessageBoxOptions()
                                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                                             .withTitle(title)
                                             .withMessage(text)
                                             .withButton(button.isEmpty() ? TRANS("OK") : button));
    };
    saveAll = std::make_unique<SaveAll>(std::move(steps));

    headerToggles = std::make_unique<HeaderToggles>(HeaderToggles::Context {
        brevox, master, [this] { return settings.getUserSettings(); }, {}, [this] { requestChainSave(false); }, {} });
    headerToggles->restoreBottomDock();
}

void AudioHost::stopTimbrePreview()
{
    for (int i = 0; i < GraphSlots::numSlots; ++i)
        if (auto* engine = engineaccess::asEngine((*slots)[i].processor.load()))
            engineaccess::stopPreview(*engine);
}

//==============================================================================
bool AudioHost::rebuildGraphConnections(int overrideSlot, juce::AudioProcessorGraph::NodeID overrideNode)
{
    GraphWiring::Nodes nodes;
    nodes.audioInput = audioInputNode;
    nodes.audioOutput = audioOutputNode;
    nodes.midiInputs = midiInputNodes;
    nodes.master = masterNode;
    nodes.pad = padNode;
    nodes.padSynth = padSynthNode;
    nodes.brevox = brevoxNode;
    nodes.slots = slots->nodeIds();
    return wiring->rebuild(graph, nodes, isInputForwardingEnabled(), overrideSlot, overrideNode);
}

void AudioHost::loadInternalTimbres(int slotIndex, const juce::MemoryBlock* state, int kind)
{
    slots->loadInternalTimbres(slotIndex, state, kind);
}

void AudioHost::loadPluginIntoSlot(int slotIndex, const juce::PluginDescription& description,
                                       const juce::MemoryBlock* state, bool showPage, bool saveChain)
{
    slots->loadPluginIntoSlot(slotIndex, description, state, showPage, saveChain);
}

void AudioHost::clearSlot(int slotIndex)
{
    slots->clearSlot(slotIndex);
}

void AudioHost::retireSlotNode(int slotIndex, juce::AudioProcessorGraph::NodeID nodeId)
{
    slots->retireSlotNode(slotIndex, nodeId);
}

void AudioHost::refreshSlotNames()
{
    slots->refreshSlotNames();
}

void AudioHost::slotSelectionChanged(int slotIndex)
{
    slots->slotSelectionChanged(slotIndex);
}

bool AudioHost::saveChainState()
{
    return chain->saveChainState();
}

void AudioHost::holdStoredChainUntilRestart()
{
    chain->holdStoredChainUntilRestart();
}

void AudioHost::restoreChainState()
{
    chain->restoreChainState();
}

bool AudioHost::requestChainSave(bool immediate)
{
    return chain->requestChainSave(immediate);
}

bool AudioHost::chainHostsPlugins() const
{
    return chain->chainHostsPlugins();
}

bool AudioHost::isInputForwardingEnabled() const noexcept
{
    return callbackPath->inputForwarding.load();
}

void AudioHost::setInputEnabled(bool enabled)
{
    callbackPath->inputForwarding.store(enabled);
    if (audioSetup != nullptr && !audioSetup->setAudioInputEnabled(enabled) && enabled)
        callbackPath->inputForwarding.store(false); // opening the input failed: back to off
    rebuildGraphConnections(-1, {});
    saveChainState();
}

void AudioHost::reindexMidiInputs()
{
    midiDevices->reindex->reindex();
}

void AudioHost::setLaunchkeyMappingEnabled(bool enabled)
{
    if (enabled == launchkeyMappingEnabled)
        return;
    launchkeyMappingEnabled = enabled;
    if (auto* userSettings = settings.getUserSettings())
    {
        userSettings->setValue("launchkeyMappingEnabled", enabled);
        userSettings->saveIfNeeded();
    }
    // The DAW port goes back to (or leaves) the ordinary inputs before the surface takes it.
    midiDevices->launchkey->destroySurface();
    midiDevices->reindex->reindex();
    if (enabled)
        midiDevices->launchkey->openLaunchkeyDawPort(juce::Time::getMillisecondCounter());
}

void AudioHost::requestTestTone(int request) noexcept
{
    callbackPath->getTestTone().request(request);
}

MidiInputList& AudioHost::getMidiInputList()
{
    return midiDevices->inputList;
}

bool AudioHost::postParameterTouch(juce::AudioProcessor* processor, int parameterIndex,
                                       std::uint64_t learnGeneration, const void* learnOwner,
                                       std::uint64_t* sequenceOut, bool gesture) noexcept
{
    return touchMailbox->post(processor, parameterIndex, learnGeneration, learnOwner, sequenceOut, gesture);
}

//==============================================================================
void AudioHost::showNotice(const juce::String& text)
{
    static View headless;
    (view != nullptr ? *view : headless).showNotice(text);
}

void AudioHost::refreshEngineStatus()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool running = device != nullptr && device->isOpen() && device->isPlaying();
    if (running)
        lastDeviceError.clear(); // the device plays again
    const bool failed = lastDeviceError.isNotEmpty() || (audioSetup != nullptr && audioSetup->getAudioErrorText().isNotEmpty());
    const auto text = running ? juce::String("Pronto para tocar")
                              : juce::String::fromUTF8(failed ? "Falha de áudio" : "Sem áudio");
    if (text == engineStatusText)
        return;
    engineStatusText = text;
    if (view != nullptr)
        view->engineStatusChanged(text, running);
    logLine("AUDIO_STATUS \"" + text + "\"");
}

void AudioHost::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Engine and master changes are kept through the debounced chain save; the
    // device-change handling of the audio setup arrives with the audio page.
    if (source == &knownPlugins)
    {
        // The list (with its blacklist) is kept in the settings on every change,
        // so a scan or a quarantine survives the next start.
        auto* userSettings = settings.getUserSettings();
        if (userSettings != nullptr)
            if (auto xml = knownPlugins.createXml())
                userSettings->setValue("pluginList", xml.get());
        refreshSlotNames();
        if (userSettings != nullptr)
            userSettings->saveIfNeeded();
        return;
    }
    if (source == &deviceManager)
    {
        // The audio setup keeper reacts first; the device's channel counts may
        // have changed, so the edges are laid down again.
        if (closing.load())
            return;
        if (audioSetup != nullptr)
            audioSetup->handleDeviceManagerChange();
        rebuildGraphConnections(-1, {});
        return;
    }
    if (!closing.load() && !starting)
        requestChainSave(false);
}

void AudioHost::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    forwardMidi(source, nullptr, message);
}

void AudioHost::deliverMidiFrom(const MidiSource& source, const juce::MidiMessage& message)
{
    forwardMidi(nullptr, &source, message);
}

void AudioHost::forwardMidi(juce::MidiInput* input, const MidiSource* source, const juce::MidiMessage& message)
{
    OperationToken token(operationCounter);
    if (operationCounter != nullptr && !token.ok())
        return;
    // Lock order: the component lock, then (inside the engine) the MIDI
    // input lock, the process-wide graph lock and the map lock. Slot changes
    // take this lock first too, so forwarding never meets a half-changed slot.
    const juce::ScopedLock componentScope(componentLock);
    if (closing.load() || midiMap == nullptr)
        return;
    lastMidiActivityMs.store(juce::Time::getMillisecondCounterHiRes());
    // The engine records each forwarded message once in this host's input
    // tally (after the sustain merge and channel forcing, i.e. as the
    // instrument engine will see it), which its stuck-note repair compares with.
    if (source != nullptr)
        midiMap->getInputPath().handleMessageFrom(*source, message);
    else
        midiMap->handleIncomingMidiMessage(input, message);
}

void AudioHost::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    callbackPath->process(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void AudioHost::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    callbackPath->deviceAboutToStart(device);
}

void AudioHost::audioDeviceStopped()
{
    // A JACK server that quits stops the device on the JACK library's
    // notification thread, which the library may cancel meanwhile: the stop
    // runs whole and the cancel acts afterwards (JackShutdownGate).
    const auto held = JackShutdownGate::holdCancellation();
    callbackPath->deviceStopped();
    if (audioSetup != nullptr)
        audioSetup->deviceStopped();
    JackShutdownGate::releaseCancellation(held);
}

void AudioHost::audioDeviceError(const juce::String& errorMessage)
{
    logLine("AUDIO_DRIVER error=" + errorMessage);
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<AudioHost>(this), alive = aliveFlag, errorMessage] {
            auto* mc = weak.get();
            if (mc == nullptr || !alive->load())
                return;
            mc->lastDeviceError = errorMessage;
            mc->stopTimbrePreview();
            if (mc->view != nullptr)
                mc->view->audioFailureTooltipChanged(headerstatus::deviceErrorTooltip(errorMessage));
        });
}

void AudioHost::handleParameterActivity(juce::AudioProcessor* processor, int parameterIndex, float newValue,
                                            bool gesture)
{
    if (closeRequested.load() || !tryEnterBusy())
        return;

    if (!gesture && pad != nullptr)
        for (int i = 0; i < GraphSlots::numSlots; ++i)
        {
            const auto& s = (*slots)[i];
            if (s.processor.load() == processor && s.transposeParameterIndex == parameterIndex
                && s.transposeParameterIndex >= 0)
            {
                const int semis = juce::jlimit(-12, 12, (int) std::lround(juce::jlimit(0.0f, 1.0f, newValue) * 24.0f - 12.0f));
                pad->transpose.exchange(semis);
            }
        }

    // MIDI learn (armed) takes the touched parameter as its target through the
    // mailbox; the change itself is never held back.
    if (midiMap != nullptr && midiLearn != nullptr)
    {
        const auto& state = midiMap->getState();
        if (state.learnActive.load() && !state.mapMutationInProgress.load() && !state.ccApplying.load()
            && learnTargets->resolver->findLearnProcessor(processor))
            touchMailbox->post(processor, parameterIndex, midiLearn->getState().learnGeneration.load(), processor,
                               nullptr, gesture);
    }

    leaveBusy();
}

void AudioHost::audioProcessorParameterChanged(juce::AudioProcessor* processor, int parameterIndex, float newValue)
{
    handleParameterActivity(processor, parameterIndex, newValue, false);
}

void AudioHost::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int parameterIndex)
{
    handleParameterActivity(processor, parameterIndex, 0.0f, true);
}

void AudioHost::handleAsyncUpdate()
{
    if (midiMap != nullptr && aliveFlag->load())
        midiMap->handleAsyncUpdate();
}

void AudioHost::timerCallback()
{
    housekeeping->tick(juce::Time::getMillisecondCounter());
    graph.replenishMidiInputs();
    midiDevices->tick(juce::Time::getMillisecondCounter());
    refreshEngineStatus();
    reportChannelLoadFailures();
    if (view != nullptr)
        view->housekeepingTicked();
}

void AudioHost::reportChannelLoadFailures()
{
    // A sound that failed to load (missing, unreadable, no samples) is told
    // once per failure, with its channel, until the channel loads again.
    auto* engine = slots->firstEngine();
    if (engine == nullptr)
        return;
    auto& loader = engine->getTimbreLoader();
    juce::StringArray texts;
    for (int c = 0; c < (int) reportedLoadFailures.size(); ++c)
    {
        const bool failed = loader.hasLoadFailed(c);
        if (failed && !reportedLoadFailures[(size_t) c])
            texts.add(loader.getStatusText(c) + " (canal " + juce::String(c + 1) + ")");
        reportedLoadFailures[(size_t) c] = failed;
    }
    if (!texts.isEmpty())
        showNotice(texts.joinIntoString("; "));
}
