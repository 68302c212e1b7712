// What the header's navigation buttons open and close, the pages that
// exclude one another, the keys' scene and pad actions, and the header's
// status refresh at the end of each housekeeping tick.
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "library/SoundNames.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/HeaderStatusTexts.h"
#include "main/OwnedAlerts.h"
#include "main/PluginSlotUsage.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/MidiMapEngine.h"
#include "midi/ui/MidiLearnPanel.h"
#include "pads/PadProcessor.h"
#include "pads/ui/PadEditorPanel.h"
#include "pads/ui/PadPanel.h"
#include "pads/ui/SamplePadEditorPanel.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "plugins/ui/ChannelFxDock.h"
#include "plugins/ui/PluginManagerWindow.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/ScenesPage.h"
#include "scenes/SceneStore.h"
#include "shell/MoreSheet.h"
#include "shell/OledDisplay.h"
#include "shell/StageSafetyDock.h"
#include "studio/ui/StudioWindow.h"
#include "midi/MidiInputList.h"

// Escape closes one thing at a time. While the console is showing and closes an overlay of its
// own, that uses up the call and the pads play on; with no console, a hidden one or no overlay to
// close, the call goes through to the pad stop.
void MainComponent::escapeStop()
{
    // The order of the tests matters: closeTopOverlay acts as well as answers, so it is reached
    // only for a console that exists and is showing.
    if (auto* console = pages.console(); console != nullptr && console->isShowing() && console->closeTopOverlay())
        return;
    host->getStageSafety().stopPadsAndRecentre(false);
}

// Puts away whatever may cover the console first, then makes sure a page is there to show. The
// state setters run before the single resized at the end, so that the final layout sees the
// finished state.
void MainComponent::showMixerConsole()
{
    liveScenes->setVisible(false);
    closeScenesPage();
    showMappingPage(false);
    if (header.midi.getToggleState() || visualLearnOpen)
        concludeLearn();
    if (padEditorShown)
        closePadEditor();
    if (auto* console = pages.console())
        console->closeSubPanel();
    // Has to come after the closers above: the live scenes are already hidden by then, so
    // closeScenesPage and closePadEditor may have turned the OLED back on.
    oled->setVisible(false);
    // A default NodeID marks an empty slot. With nothing in slot 0 no page is asked for, and a
    // console already shown is left as it is.
    if (!consoleShown() && slotNode(0) != juce::AudioProcessorGraph::NodeID())
        pages.showSlotPage(0);
    // The button ends up lit although the live scenes were just hidden, so its state can't be read
    // as that panel's visibility. No notification is sent, which keeps the button's own click
    // handling out of this.
    header.live.setToggleState(true, juce::dontSendNotification);
    logNavigation("Mesa");
    resized();
    repaint();
}

// The button's state is the request, not the result: it must already hold the new value when this
// runs, and the panel is made to follow it.
void MainComponent::toggleLiveScenes()
{
    const bool on = header.live.getToggleState();
    // Either way "Live" is the way back from the mapping page outside desktop mode.
    showMappingPage(false);
    if (on)
    {
        // Called without testing padEditorShown, because closePadEditor also clears the pad button
        // when the editor is already closed.
        closePadEditor();
        if (header.midi.getToggleState() || visualLearnOpen)
            concludeLearn();
    }
    liveScenes->setVisible(on);
    if (on)
        sceneViewsChanged();
    // Worked out after concludeLearn, so the MIDI button is read in the state the learn left it
    // in. Closing the live scenes while that button is lit keeps the OLED hidden.
    oled->setVisible(!(on || header.midi.getToggleState()));
    logNavigation(on ? "Live aberto" : "Live fechado");
    resized();
}

void MainComponent::showStageView()
{
    if (padEditorShown)
        closePadEditor();
    // The scenes page is put away by hand here; closeScenesPage could also bring the OLED back and
    // lay the window out halfway through the switch.
    scenesPageShown = false;
    scenesPage->setVisible(false);
    liveScenes->setVisible(false);
    showMappingPage(false);
    if (!consoleShown())
        pages.showSlotPage(0);
    resized();
    // The console is looked up only after showSlotPage, which may have just changed the page. If
    // there is still none, the request stays in pages as a flag instead of being lost.
    if (auto* console = pages.console())
        console->openStageView();
    else
        pages.openStageViewOnShow = true;
    logNavigation("Stage");
    repaint();
}

// Opens or closes the continuous pad panel. Opening needs either the pads folder on disk or a pad
// already loaded; otherwise the user is asked where to get one and the panel stays closed.
void MainComponent::togglePadWindow()
{
    juce::Logger::writeToLog("PAD_CONTINUO: showPadWindow visible=" + juce::String(padPanel != nullptr && padPanel->isVisible() ? 1 : 0));
    if (padPanel == nullptr)
        return;
    auto* pad = host->getPadProcessor();
    const bool installed = PadProcessor::findPadsLibraryFolder().isDirectory() || (pad != nullptr && pad->isLoaded());
    // Only opening is held back by a missing pad. A visible panel skips this branch, so it can
    // still be closed after the folder has gone.
    if (!padPanel->isVisible() && !installed)
    {
        // The pad button is shared by this panel and the pad editor. As the panel does not open,
        // the button goes back to telling whether the editor is shown.
        header.pad.setToggleState(padEditorShown, juce::dontSendNotification);
        const auto options = juce::MessageBoxOptions()
                                 .withIconType(juce::MessageBoxIconType::InfoIcon)
                                 .withTitle(juce::String::fromUTF8("Pad Contínuo"))
                                 .withMessage(juce::String::fromUTF8(
                                     "Pad Contínuo não instalado.\n\nBaixe o pack em Bibliotecas, importe um Pad Nord "
                                     "(.nsmp/.nsmp3/.nsmp4/.ns4y/.ns4b) ou coloque seus arquivos WAV na pasta 'TavrelDAW Pads'."))
                                 .withButton("Abrir Bibliotecas")
                                 .withButton("Importar Pad Nord...")
                                 .withButton(juce::String::fromUTF8("Agora não"))
                                 .withAssociatedComponent(this);
        // The answer arrives after this method has returned and the window may be gone by then, so
        // each step of the callback checks the weak reference again, including the one after the
        // import.
        juce::WeakReference<MainComponent> weak(this);
        ownedalerts::showAsync(this, options, [weak](int result) {
            if (weak == nullptr)
                return;
            // Answers are numbered in the order of the buttons: 1 opens the catalogue, 2 starts
            // the import. Any other result changes nothing.
            if (result == 1)
                weak->getPageHost().openLibraryCatalog();
            // A pad imported from here opens the panel it now plays on.
            if (result == 2 && weak->padPanel != nullptr)
                weak->padPanel->importNordPad([weak](bool loaded) {
                    // togglePadWindow would close a panel that is already visible, hence the
                    // visibility test. The second call goes through the installed check again, now
                    // with the pad loaded.
                    if (loaded && weak != nullptr && !weak->padPanel->isVisible())
                        weak->togglePadWindow();
                });
        });
        return;
    }
    padPanel->setVisible(!padPanel->isVisible());
    if (!padPanel->isVisible())
    {
        // With the pad editor still open the button stays lit, since it stands for both.
        if (!padEditorShown)
            header.pad.setToggleState(false, juce::dontSendNotification);
        return;
    }
    header.pad.setToggleState(true, juce::dontSendNotification);
    padPanel->refreshFromProcessor();
    resized();
    padPanel->toFront(true);
    // Raised after the panel, or the panel would cover the dock. The panel takes the keyboard
    // focus and the dock is raised without it; during a quick learn the dock is left where it is.
    if (!quickLearn)
        safetyDock->toFront(false);
    juce::Logger::writeToLog("PAD_CONTINUO: painel aberto");
}

void MainComponent::openPluginManager()
{
    // A non-null pointer means the manager is open, so a second request only raises it. This
    // relies on the pointer being reset once the modal state ends.
    if (pluginManager != nullptr)
    {
        pluginManager->toFront(true);
        return;
    }
    auto* scanner = host->getPluginScanner();
    // The scanner is captured as a raw pointer. The null tests cover a host without a scanner, not
    // one destroyed later, so the scanner has to outlive the window. In safe mode the panel gets
    // no settings file.
    PluginScanPanel::Links links { host->getFormatManager(), host->getKnownPluginList(), host->getPluginQuarantine(),
                                   host->isSafeMode() ? nullptr : host->getSettingsFile(),
                                   [scanner] { return scanner != nullptr && scanner->takeScanInconclusive(); },
                                   juce::File::getSpecialLocation(juce::File::currentExecutableFile) };
    links.takeScanFaults = [scanner] {
        return scanner != nullptr ? scanner->takeScanFaults() : std::map<juce::String, juce::String>();
    };
    juce::WeakReference<MainComponent> weak(this);
    links.usage = [weak](const juce::PluginDescription& d) {
        return weak != nullptr ? describePluginSlot(weak->host->getGraphSlots(), d) : juce::String();
    };
    pluginManager = std::make_unique<PluginManagerWindow>(std::move(links));
    // Capturing this directly works because the panel belongs to a window that this component
    // owns.
    pluginManager->getPanel().onQuarantineSettled = [this] { host->refreshSlotNames(); };
    pluginManager->placeFor(getTopLevelComponent());
    pluginManager->setVisible(true);
    // The window is modal; when that ends (its close, "Fechar", Escape) it goes.
    pluginManager->enterModalState(true, juce::ModalCallbackFunction::create([weak](int) {
                                       // The callback runs while the window is still leaving its
                                       // modal state, so the reset waits for a later message;
                                       // otherwise the window would be destroyed under its own
                                       // running code. The final false tells JUCE not to delete
                                       // the window, as the unique_ptr owns it.
                                       juce::MessageManager::callAsync([weak] {
                                           if (weak == nullptr)
                                               return;
                                           weak->pluginManager.reset();
                                           weak->navigationChanged();
                                       });
                                   }),
                                   false);
    pluginManager->toFront(true);
    logNavigation("Plugins");
    pluginManager->getPanel().managerOpened();
}

// Shows the one camera window. studioWindowOwned holds the ownership, while studioWindow points at
// the same object and is what a repeated request tests before raising it.
void MainComponent::openCameraStudio()
{
    if (studioWindow != nullptr)
    {
        studioWindow->toFront(true);
        return;
    }
    studioWindowOwned = std::make_unique<tavrelstudio::Window>(host->getPianoVisualState(), host->getStudioAudioTap(), &host->getDeviceManager(),
                                                               this, host->getSettingsFile());
    studioWindow = studioWindowOwned.get();
    header.liveCam.setToggleState(true, juce::dontSendNotification);
    juce::Component::SafePointer<MainComponent> safe(this);
    // The window asks to be deleted once a close request has finished its take.
    studioWindow->deleteWindow = [safe](tavrelstudio::Window* w) {
        if (safe != nullptr && safe->studioWindowOwned.get() == w)
            safe->studioWindowOwned.reset();
        else
            delete w;
    };
    studioWindow->onRecordingStateChanged = [safe](bool recording) {
        if (safe == nullptr)
            return;
        safe->header.liveCam.getProperties().set("recording", recording);
        safe->header.liveCam.repaint();
    };
    // The recording mark is cleared along with the toggle, so the header button does not go on
    // showing a take after the window has closed.
    studioWindow->onClosed = [safe] {
        if (safe == nullptr)
            return;
        safe->header.liveCam.setToggleState(false, juce::dontSendNotification);
        safe->header.liveCam.getProperties().set("recording", false);
        safe->header.liveCam.repaint();
    };
    studioWindow->toFront(true);
    logNavigation("TavrelCam");
}

// Builds the sheet from the header's own buttons. The entries hold pointers to them, so the header
// must outlive the sheet.
void MainComponent::openMoreSheet()
{
    // Accented text has to go through fromUTF8, because a juce::String made from a plain char
    // literal expects ASCII. The entries without accents can do without it.
    const auto u8 = [](const char* t) { return juce::String::fromUTF8(t); };
    std::vector<MoreSheetEntry> entries {
        { "navMidi", "Mapear MIDI", u8("Ligar botões do teclado às funções"), &header.midi, true },
        { "navLiveCam", "TavrelCam", u8("Câmera ao vivo"), &header.liveCam, true },
        { "navPlugins", "Plugins", "Instrumentos e efeitos instalados", &header.plugins, true },
        { "navLibraries", "Bibliotecas", "Baixar e organizar timbres", &header.libraries, false },
        { "navSpeaker", u8("Áudio e MIDI"), u8("Saída, latência e teclados"), &header.audioMidi(), false },
    };
    auto sheet = std::make_unique<MoreSheet>(std::move(entries));
    juce::WeakReference<MainComponent> weak(this);
    // The sheet calls this from its own code, so its destruction is put off to a later message.
    // The weak reference covers the window closing in between.
    sheet->onDismiss = [weak] {
        juce::MessageManager::callAsync([weak] { if (weak != nullptr) weak->moreSheet.reset(); });
    };
    sheet->leftInset = layout.rail.getWidth();
    sheet->setBounds(getLocalBounds());
    addAndMakeVisible(*sheet);
    sheet->toFront(true);
    // The member takes the sheet over only once it is set up; the assignment destroys a sheet left
    // from an earlier call.
    moreSheet = std::move(sheet);
}

// Selects the channel in the first engine, if there is one, and then shows the effects dock in a
// sheet. fxDock must exist, since it is dereferenced without a test.
void MainComponent::openChannelFxSheet(int channel)
{
    // Limited to -1 to 13, so a request for 20 selects 13 and one for -4 selects -1.
    if (auto* engine = host->getGraphSlots().firstEngine())
        engine->selectedChannel.store(juce::jlimit(-1, 13, channel));
    // Old and new sheet would share the same dock, so the old one goes before the new one is made.
    // Leaving it to the assignment at the end would let both exist for a while.
    channelFxSheet.reset();
    auto sheet = std::make_unique<ChannelFxSheet>(*fxDock);
    sheet->getProperties().set("tavrelDesktopShell", true);
    sheet->getProperties().set("tavreldawMidiLearnSelfHandled", true);
    juce::WeakReference<MainComponent> weak(this);
    sheet->onDismiss = [weak] {
        juce::MessageManager::callAsync([weak] {
            if (weak != nullptr)
                weak->resetChannelFxSheet();
        });
    };
    sheet->setBounds(getLocalBounds());
    addAndMakeVisible(*sheet);
    sheet->toFront(true);
    channelFxSheet = std::move(sheet);
    logNavigation("Efeitos do canal");
}

// The sheet only borrows the dock, which lives on after it. The dock is laid out again once the
// sheet is gone, as its size and place inside the sheet no longer apply.
void MainComponent::resetChannelFxSheet()
{
    channelFxSheet.reset();
    if (fxDock != nullptr)
    {
        fxDock->updateLayout();
        fxDock->repaint();
    }
}

void MainComponent::librariesChanged()
{
    auto& slots = host->getGraphSlots();
    // A slot may be empty or hold some other processor. The cast gives null in both cases, so only
    // the engines are asked to rescan.
    for (int s = 0; s < GraphSlots::numSlots; ++s)
        if (auto* engine = dynamic_cast<TimbresProcessor*>(slots[s].processor.load()))
            engine->soundList().requestSoundListRescan(false);
    header.statusLabel.setText("Bibliotecas atualizadas", juce::dontSendNotification);
}

//==============================================================================
void MainComponent::openPadEditor(int channelIndex, const juce::String& name)
{
    juce::ignoreUnused(name);
    // Without the editor or the pad synth nothing can open, so the button, perhaps lit by the
    // click, is turned off again.
    if (padEditor == nullptr || host->getPadSynthProcessor() == nullptr)
    {
        header.pad.setToggleState(false, juce::dontSendNotification);
        return;
    }
    if (performancePanelShown)
        closePerformancePanel();
    closeScenesPage();
    if (header.midi.getToggleState() || visualLearnOpen)
        concludeLearn();
    header.live.setToggleState(false, juce::dontSendNotification);
    liveScenes->setVisible(false);
    padEditorShown = true;
    header.pad.setToggleState(true, juce::dontSendNotification);
    auto& samplePads = padEditor->getSamplePadEditor();
    // The engine is handed over anew at each opening, since slots can change in between;
    // engineDetached takes it back before the engine is freed.
    samplePads.setTimbresProcessor(findTimbresProcessor());
    padEditor->openedChannel = channelIndex;
    // With channel 3 the editor selects 3 and turns to page 1. A negative index leaves it on the
    // page it last showed.
    if (channelIndex >= 0)
    {
        samplePads.selectChannel(channelIndex);
        // Setting page alone changes nothing on screen; the calls after it bring the buttons, the
        // layout and the sample page into line with it.
        padEditor->page = 1;
        padEditor->updatePageButtons();
        padEditor->resized();
        padEditor->updateSamplePage();
        padEditor->repaint();
    }
    if (padEditor->isSamplePageActive())
        padEditor->refreshSamplePage();
    padEditor->setVisible(true);
    oled->setVisible(false);
    resized();
    // The editor is raised first and the pad panel second, so a panel that is already open stays
    // on top of it.
    padEditor->toFront(false);
    if (padPanel != nullptr && padPanel->isVisible())
        padPanel->toFront(false);
    repaint();
}

// Must be called while the engine is still alive: the sample pads and the console may hold
// references into it that have to be dropped first.
void MainComponent::engineDetached(TimbresProcessor& engine)
{
    // The sample-pad page drops its bindings to the engine before it is freed.
    if (padEditor != nullptr && padEditor->getSamplePadEditor().getTimbresProcessor() == &engine)
        padEditor->getSamplePadEditor().setTimbresProcessor(nullptr);
    // So does the console that shows it (its meters read the engine on their
    // timer); the slot's new content is shown in its place once it is there.
    if (auto* console = pages.console(); console != nullptr && console->getAudioProcessor() == &engine)
    {
        // The slot is worked out before the page closes, while pages can still name its node. It
        // stays -1 if no slot matches, and then nothing is reopened.
        int slot = -1;
        for (int s = 0; s < GraphSlots::numSlots && slot < 0; ++s)
            if (slotNode(s) == pages.getPageNode())
                slot = s;
        pages.closeSlotPage();
        juce::Component::SafePointer<MainComponent> safe(this);
        // By the time this message runs things may have moved on, so it wants a valid slot, no
        // other page opened meanwhile and a node in the slot. If slot 2 got a new engine, slot 2
        // is shown again; if it was emptied, no page opens.
        juce::MessageManager::callAsync([safe, slot] {
            if (safe != nullptr && slot >= 0 && !safe->pages.hasPage()
                && safe->slotNode(slot) != juce::AudioProcessorGraph::NodeID())
                safe->getPageHost().showSlotPage(slot);
        });
    }
}

void MainComponent::closePadEditor()
{
    // Nothing is open, so only the button is put right: no save, no layout and no change to the
    // OLED. Callers may therefore call this freely.
    if (padEditor == nullptr || (!padEditorShown && !padEditor->isVisible()))
    {
        header.pad.setToggleState(false, juce::dontSendNotification);
        return;
    }
    padEditorShown = false;
    header.pad.setToggleState(false, juce::dontSendNotification);
    padEditor->setVisible(false);
    if (padPanel != nullptr && padPanel->isVisible())
    {
        // The pad panel closes along with the editor. Hiding it from here does not run its close
        // callback, so that is called by hand.
        padPanel->setVisible(false);
        if (padPanel->onClose)
            padPanel->onClose();
    }
    // The OLED comes back only if neither the visual learn nor the live scenes are up. A caller
    // that wants it hidden must hide it after this call.
    if (!visualLearnOpen && !liveScenes->isVisible())
        oled->setVisible(true);
    host->requestChainSave(true);
    resized();
    repaint();
}

void MainComponent::openScenesPage()
{
    if (header.midi.getToggleState() || visualLearnOpen)
        concludeLearn();
    if (padEditorShown)
        closePadEditor();
    liveScenes->setVisible(false);
    showMappingPage(false);
    scenesPageShown = true;
    // The page gets the store's current slots before it becomes visible, so it does not first
    // appear with old ones.
    scenesPage->setScenes(sceneStore->getSlots(), activeScene);
    scenesPage->setVisible(true);
    oled->setVisible(false);
    resized();
    scenesPage->toFront(false);
    // Overlays are raised after the page, which would otherwise cover them.
    pages.raiseOverlays();
    logNavigation("Cenas");
    repaint();
}

void MainComponent::closeScenesPage()
{
    // The page openers call this without checking first; when the page is not shown it must not
    // touch the OLED or the layout.
    if (!scenesPageShown)
        return;
    scenesPageShown = false;
    scenesPage->setVisible(false);
    if (!visualLearnOpen && !liveScenes->isVisible())
        oled->setVisible(true);
    resized();
    repaint();
}

// Only the flag is changed for the panel itself; layOutPerformancePanel turns it into visibility
// and bounds. Slot 0 is opened when the current page is not an engine and the slot is filled.
void MainComponent::closePerformancePanel()
{
    performancePanelShown = false;
    if (!pages.pageIsEngine() && slotNode(0) != juce::AudioProcessorGraph::NodeID())
        pages.showSlotPage(0);
    resized();
    repaint();
}

void MainComponent::updateNavButtonStates()
{
    auto* console = pages.console();
    const bool stageView = console != nullptr && console->isStageViewVisible();
    // The stage view may exist underneath another page, so the button is lit only when neither the
    // pad editor nor the scenes page is up and the window is not in rail mode.
    header.stage.setToggleState(stageView && !layout.railMode && !padEditorShown && !scenesPageShown,
                                juce::dontSendNotification);
    // Both buttons can be on at once. The overrides mark Stage as the active one while Live keeps
    // its real toggle state, which toggleLiveScenes reads.
    if (stageView && header.live.getToggleState())
    {
        header.stage.getProperties().set("tavrelActiveOverride", true);
        header.live.getProperties().set("tavrelActiveOverride", false);
    }
    else
    {
        // Removed instead of set to false, because false is itself an override, as used for Live
        // above.
        header.stage.getProperties().remove("tavrelActiveOverride");
        header.live.getProperties().remove("tavrelActiveOverride");
    }
    header.stage.repaint();
    header.live.repaint();
    header.audioMidi().setToggleState(pages.isAudioSettingsOpen(), juce::dontSendNotification);
    repaint(layout.header);
}

//==============================================================================
// Scene keys: the store recalls (an empty slot is only reported); the key is logged.
void MainComponent::recallSceneShortcut(int sceneIndex)
{
    // Scene indexes start at 0 and the log counts from 1, so index 0 is logged as scene 1.
    juce::Logger::writeToLog("CENAS: atalho cena=" + juce::String(sceneIndex + 1));
    sceneStore->recallSceneShortcut(sceneIndex);
    sceneViewsChanged();
}

void MainComponent::stepScene(int direction)
{
    // A negative index means there is no scene to step to. A result of -1 is logged as scene 0 and
    // recalls nothing.
    const int next = sceneStore->nextSceneIndex(direction);
    juce::Logger::writeToLog("CENAS: passo " + juce::String(direction > 0 ? "+1" : "-1") + " cena=" + juce::String(next + 1));
    if (next >= 0)
        recallSceneShortcut(next);
}

// Switches the continuous pad between silence, stored as -1, and the tone it last played.
void MainComponent::toggleContinuousPad()
{
    auto* pad = host->getPadProcessor();
    if (pad == nullptr)
        return;
    // With tone 5 playing, tone stays -1 and the pad stops. The next call finds -1 and takes 5
    // back from lastTone; if that is negative too, it starts at 0.
    int tone = -1;
    if (pad->currentTone.load() < 0)
        tone = juce::jmax(0, pad->lastTone.load());
    // A tone still pending is dropped, so that an earlier choice is not left waiting behind this
    // one.
    pad->pendingTone.store(-1);
    tone = juce::jmin(tone, 11);
    pad->currentTone.store(tone);
    // Not updated when the pad is switched off, otherwise there would be no tone to come back to.
    if (tone >= 0)
        pad->lastTone.store(tone);
    // Signalled after the stores, so that whatever waits on it wakes up to the new tone.
    pad->loaderWake.signal();
    if (padPanel != nullptr)
        padPanel->refreshFromProcessor();
    juce::Logger::writeToLog("PAD_CONTINUO: tom=" + juce::String(tone));
}

//==============================================================================
juce::String MainComponent::channelDisplayName(TimbresProcessor* engine, int channel)
{
    return engineaccess::channelDisplayName(engine, channel);
}

// Collects the device, keyboard and mapping state once and hands the same values to the info bar,
// the status label and the learn panel. The OLED's part comes last, as it needs an engine and may
// be skipped.
void MainComponent::refreshHeaderStatus()
{
    auto& dm = host->getDeviceManager();
    auto* device = dm.getCurrentAudioDevice();
    juce::String technical, latency, audioName;
    // Stands in for the null test too: device is used further down only where playing is true.
    const bool playing = device != nullptr && device->isOpen() && device->isPlaying();
    if (playing)
    {
        const double rate = device->getCurrentSampleRate();
        const int buffer = device->getCurrentBufferSizeSamples();
        technical = headerstatus::technicalLine(rate, buffer, dm.getCpuUsage());
        latency = headerstatus::latencyText(rate, buffer);
        audioName = displayDeviceName(device->getName());
        // The device plays again: the failure's tooltip has nothing left to say.
        if (header.brandSubtitle.getTooltip().isNotEmpty())
            header.brandSubtitle.setTooltip({});
    }
    else
        technical = headerstatus::noDeviceLine(host->getLastDeviceError().isNotEmpty());

    // The keyboard from the cached MIDI input snapshot.
    juce::StringArray enabled;
    juce::String firstKeyboard;
    for (const auto& input : host->getMidiInputList().enabled(juce::Time::getMillisecondCounter()))
    {
        // The first keyboard is kept under its raw name for the tag, while the list gets display
        // names. The test has to precede the add, or the list would never be empty here.
        if (enabled.isEmpty())
            firstKeyboard = input.name;
        enabled.add(displayDeviceName(input.name));
    }
    const int maps = juce::jmax(0, host->getMidiMapEngine().getState().countMidiMappings());
    const auto keyboardName = headerstatus::keyboardLine(enabled);

    if (deviceInfoBar != nullptr)
    {
        auto& f = deviceInfoBar->fields;
        bool changed = false, repaintBar = false;
        if (latency != f.latencyText || technical != f.technicalLine)
        {
            // The technical line includes the CPU load and can change at each tick, so a change in
            // it refreshes the texts without repainting the bar. Only a new latency in the rail
            // form asks for the repaint.
            repaintBar = latency != f.latencyText && f.railForm;
            f.latencyText = latency;
            f.technicalLine = technical;
            changed = true;
        }
        // The activity mark lasts 1.1 seconds after the last MIDI event: on at 500 ms, off at 1200
        // ms.
        const bool activity = juce::Time::getMillisecondCounterHiRes() - host->getLastMidiActivityMs() < 1100.0;
        const auto keyboardTag = headerstatus::keyboardTag(firstKeyboard);
        const auto audioTag = playing ? headerstatus::audioTag(device->getName()) : juce::String();
        // Compared with what the bar already holds, so a tick without news causes no repaint.
        if (f.keyboardName != keyboardName || f.keyboardConnected != !enabled.isEmpty() || f.keyboardTag != keyboardTag
            || f.audioName != audioName || f.audioConnected != playing || f.audioTag != audioTag || f.mapCount != maps
            || f.midiActivity != activity)
        {
            f.keyboardName = keyboardName;
            f.keyboardConnected = !enabled.isEmpty();
            f.keyboardTag = keyboardTag;
            f.audioName = audioName;
            f.audioConnected = playing;
            f.audioTag = audioTag;
            f.mapCount = maps;
            f.midiActivity = activity;
            changed = repaintBar = true;
        }
        if (changed)
            deviceInfoBar->refreshStatusText();
        if (repaintBar)
            deviceInfoBar->repaint();
    }
    latencyText = latency;
    technicalLine = technical;
    // This also replaces passing messages, such as the one librariesChanged puts in the label.
    if (header.statusLabel.getText() != technical)
        header.statusLabel.setText(technical, juce::dontSendNotification);

    learnPanel->setDeviceState(keyboardName, !enabled.isEmpty(), maps);

    // A hidden OLED spares the channel survey below, unless a QA channel is set.
    if (!oled->isVisible() && qaOledChannel <= 0)
        return;
    auto* engine = host->getGraphSlots().firstEngine();
    if (engine == nullptr)
    {
        oled->setStatus("TAVRELDAW", "sem Tavrel Live", {});
        return;
    }
    // The QA channel counts from 1, so 3 selects index 2. It is applied once, when an engine is
    // first found; after that the user's own selection stands.
    if (!qaOledChannelApplied && qaOledChannel >= 1 && qaOledChannel <= tavrel::engine::kNumChannels)
    {
        engine->selectedChannel.exchange(qaOledChannel - 1);
        qaOledChannelApplied = true;
    }
    headerstatus::ChannelViews channels;
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
    {
        auto& view = channels[(size_t) c];
        view.displayName = channelDisplayName(engine, c);
        const auto& params = engine->channelParameters(c);
        // A parameter may be missing; the channel then counts as off with volume 0.
        view.on = params.on != nullptr && params.on->get();
        view.volume = params.vol != nullptr ? params.vol->get() : 0.0f;
        view.hostsPlugin = engine->getChannel(c) != nullptr && engine->getChannel(c)->instrumentPlugin != nullptr;
    }
    // The scene on stage by its name (its number when unnamed); none for an empty slot.
    juce::String prefix;
    // The index is checked before it is used on the slots. Scene index 0 without a name gives the
    // prefix "1 · ".
    if (activeScene >= 0 && activeScene <= 9 && sceneStore != nullptr
        && sceneStore->getSlots()[(size_t) activeScene].filled)
    {
        const auto& name = sceneStore->getSlots()[(size_t) activeScene].name;
        prefix = (name.isNotEmpty() ? name : juce::String(activeScene + 1)) + juce::String::fromUTF8(" \xc2\xb7 ");
    }
    const int selected = juce::jlimit(-1, 13, engine->selectedChannel.load());
    const bool masterView = consoleShown() && pages.console()->isMasterViewOpen();
    const auto status = headerstatus::oledStatus(channels, selected, masterView, prefix);
    oled->setStatus(status.title, status.subtitle, status.items);
}
