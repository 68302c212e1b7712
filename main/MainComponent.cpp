/*
 * Builds the main window around one AudioHost, wires its buttons, docks and pages to the host's
 * parts and lays them out. Clicks go out through callbacks set in buildHeader and wireNavigation;
 * state comes back through methods such as engineStatusChanged, and housekeepingTicked polls the
 * rest. resized gathers the window's modes into mainlayout::Input, keeps the computed layout and
 * places the parts from it, so pageChanged and housekeepingTicked call it when those inputs
 * change. paint and the mouse handlers read the same stored layout. Many callbacks capture this
 * and reach into the host, so the order of construction and teardown matters.
 */
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "library/SoundNames.h"
#include "main/ChannelFxBridge.h"
#include "main/GraphSlots.h"
#include "main/HeaderStatusTexts.h"
#include "main/LearnTargetPick.h"
#include "main/MainPainter.h"
#include "main/OwnedAlerts.h"
#include "main/SafetyDockPlacement.h"
#include "master/MasterProcessor.h"
#include "master/ui/LevelMeter.h"
#include "midi/MappingEditor.h"
#include "midi/MidiAction.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnTarget.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapState.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/ui/MidiLearnPanel.h"
#include "midi/ui/MidiMappingPanel.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "pads/ui/PadEditorPanel.h"
#include "pads/ui/PadPanel.h"
#include "remote/RemoteControl.h"
#include "platform/QuitSteps.h"
#include "plugins/ui/ChannelFxDock.h"
#include "plugins/ui/PluginManagerWindow.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/SceneStrip.h"
#include "scenes/ScenesPage.h"
#include "main/SceneStoreLink.h"
#include "main/LiveSceneActions.h"
#include "scenes/SceneStore.h"
#include "scenes/PerformanceSessionPanel.h"
#include "shell/ChordReading.h"
#include "shell/MoreSheet.h"
#include "shell/OledDisplay.h"
#include "shell/PerformanceDock.h"
#include "shell/StageSafetyDock.h"
#include "shell/StageToast.h"
#include "studio/ui/StudioWindow.h"
#include "midi/MidiInputList.h"

MainComponent::MainComponent(bool safeMode, OperationCounter* operationCounter)
    : noticeBanner(std::make_unique<StageToast>())
{
    // Tells JUCE that paint covers the whole area, so nothing behind this component gets drawn.
    setOpaque(true);
    // Created before the build calls, because buildHeader takes the piano state, the learn editor,
    // the pad processors and the master from the host.
    host = std::make_unique<AudioHost>(safeMode, operationCounter, static_cast<AudioHost::View*>(this));
    // A channel may be given any keyboard the program reads, JACK ports included.
    pages.channelMidiInputs = [this] {
        return host->getMidiInputList().enabled(juce::Time::getMillisecondCounter());
    };

    // The engine status (painted as the status pill) and the notice banner.
    engineStatusLabel.setJustificationType(juce::Justification::centredRight);
    engineStatusLabel.setFont(juce::Font(13.0f, juce::Font::bold));
    addChildComponent(engineStatusLabel);
    addChildComponent(*noticeBanner);

    buildHeader();
    wireNavigation();
    buildSceneStore();
    buildPerformancePanel();
    buildRemoteControl();
    // The second argument asks for the events of all nested children too, not only those of the
    // window's own surface.
    addMouseListener(&mouseWatch, true);
    setWantsKeyboardFocus(true);

    // setSize runs resized at once, and resized uses the docks, panels and pages without testing
    // most of them for null, so it has to follow the build calls.
    setSize(1280, 720);
    // The first page opens from the message loop, after the constructor has returned. If the
    // window is deleted before that message runs, the weak reference is null and nothing happens.
    juce::WeakReference<MainComponent> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (weak != nullptr)
            weak->getPageHost().showSlotPage(0);
    });
}

MainComponent::~MainComponent()
{
    // Set first, because removing a child calls childrenChanged, which would otherwise place the
    // safety dock among parts that are being destroyed.
    tearingDown = true;
    tavrelplatform::quitsteps::step("janela: fechando paineis e paginas");
    // No request may reach the window while it comes apart.
    remote.reset();
    // A box about this window must not outlive it as a modal window.
    ownedalerts::dismissAll(this);
    // Takes back the view given in buildHeader while the learn widgets still exist.
    host->getMidiLearn().setView(nullptr);
    removeMouseListener(&mouseWatch);
    studioWindowOwned.reset();
    pluginManager.reset();
    moreSheet.reset();
    channelFxSheet.reset();
    // The display is a member and lives on past the host's reset below, so its callbacks into the
    // window are cut here.
    oled->chordTextProvider = nullptr;
    oled->channelValue = nullptr;
    pages.closeEverything();
    tavrelplatform::quitsteps::step("janela: paginas fechadas");
    // The pad editor's bindings reach into the host's synth pad and engine.
    if (padEditor != nullptr)
        removeChildComponent(padEditor.get());
    padEditor.reset();
    performancePanel.reset();
    sceneStore.reset();
    sceneLink.reset();
    tavrelplatform::quitsteps::step("janela: encerrando o som e o MIDI");
    // The host goes after the pages, the pad editor and the scene parts, since these were built on
    // its processors and services.
    host.reset();
    tavrelplatform::quitsteps::step("janela: som e MIDI encerrados");
}

void MainComponent::buildHeader()
{
    header.addTo(*this);

    oled = std::make_unique<OledDisplay>();
    // The chord held on the engine's keys; single notes, intervals and note sets show nothing.
    oled->chordTextProvider = [this] {
        auto* engine = host != nullptr ? host->getGraphSlots().firstEngine() : nullptr;
        if (engine == nullptr)
            return juce::String();
        bool held[128];
        // One bit per note, 32 notes to a word: note 60 is bit 28 of word 1. Each word is loaded
        // on its own, so a chord that is just changing may be read half old; that touches only the
        // text shown until the next reading.
        const auto& bits = engine->getVoiceAllocator().heldBits;
        for (int n = 0; n < 128; ++n)
            held[n] = ((bits[(size_t) (n >> 5)].load(std::memory_order_relaxed) >> (n & 31)) & 1u) != 0;
        const auto reading = describeHeldNotes(held, -1);
        return reading.kind == 3 ? reading.name : juce::String();
    };
    addAndMakeVisible(*oled);
    // An unset or non-numeric variable reads as 0.
    qaOledChannel = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_OLED_CHANNEL", {}).trim().getIntValue();
    liveScenes = std::make_unique<LiveScenePanel>();
    addChildComponent(*liveScenes);
    safetyDock = std::make_unique<StageSafetyDock>();
    addAndMakeVisible(*safetyDock);
    scenesPage = std::make_unique<ScenesPage>();
    addChildComponent(*scenesPage);
    sceneStrip = std::make_unique<SceneStrip>();
    addChildComponent(*sceneStrip);
    performanceDock = std::make_unique<PerformanceDock>(host->getPianoVisualState());
    performanceDock->getProperties().set("tavreldawMidiLearnSelfHandled", true);
    addChildComponent(*performanceDock);
    fxDock = std::make_unique<ChannelFxDock>();
    fxDock->getProperties().set("tavreldawMidiLearnSelfHandled", true);
    addChildComponent(*fxDock);
    learnPanel = std::make_unique<MidiLearnPanel>();
    addChildComponent(*learnPanel);
    mappingPanel = std::make_unique<MidiMappingPanel>();
    addChildComponent(*mappingPanel);
    learnOverlay = std::make_unique<MidiLearnConsoleOverlay>();
    addChildComponent(*learnOverlay);
    // Handed over only once the learn panel, mapping panel and overlay exist, so a call to the
    // view finds them.
    host->getMidiLearn().setView(this);
    {
        auto& editor = host->getMidiLearn().getEditor();
        wireMappingPage();
        // The hooks run when the editor asks, not now, so they read the input list as it is at
        // that moment. The devices carry their raw names; prettyDeviceName makes the form for
        // display.
        MappingEditor::Hooks hooks;
        hooks.devices = [this] {
            std::vector<MidiInputDeviceEntry> list;
            for (const auto& d : host->getMidiInputList().snapshot(juce::Time::getMillisecondCounter()))
                list.push_back({ d.identifier, d.name });
            return list;
        };
        hooks.enabledInputIds = [this] { return host->listenedMidiInputIdentifiers(); };
        hooks.prettyDeviceName = [this](const juce::String& name) { return displayDeviceName(name); };
        editor.setHooks(std::move(hooks));
    }
    // The pad panel and the pad editor exist only when the host has the matching processor, so
    // wireNavigation and resized test each pointer before use.
    if (host->getPadProcessor() != nullptr)
    {
        padPanel = std::make_unique<PadPanel>(host->getPadProcessor());
        addChildComponent(*padPanel);
    }
    if (host->getPadSynthProcessor() != nullptr)
    {
        padEditor = std::make_unique<PadEditorPanel>(*host->getPadSynthProcessor());
        addChildComponent(*padEditor);
    }

    const char* slotNames[] = { "INSTRUMENTO", "EFEITO 1", "EFEITO 2", "EFEITO 3" };
    for (int s = 0; s < 4; ++s)
    {
        auto& label = slotLabels[(size_t) s];
        label.setText(slotNames[s], juce::dontSendNotification);
        label.setFont(juce::Font(13.0f));
        label.setJustificationType(juce::Justification::centred);
        label.setColour(juce::Label::textColourId, juce::Colour(0xffa3a1ad));
        addAndMakeVisible(label);
        auto& chooser = slotChoosers[(size_t) s];
        chooser.setTextWhenNothingSelected("(vazio)");
        chooser.setWantsKeyboardFocus(false);
        addAndMakeVisible(chooser);
        auto& open = slotOpenButtons[(size_t) s];
        open.setButtonText("Abrir interface");
        open.setEnabled(false);
        addAndMakeVisible(open);
        open.onClick = [this, s] { pages.showSlotPage(s); };
        // Id 0 is the combo box's "nothing selected". An id the slot already holds is ignored as
        // well, so picking the current item again does not load it a second time.
        chooser.onChange = [this, s] {
            const int id = slotChoosers[(size_t) s].getSelectedId();
            if (id != 0 && id != host->getGraphSlots()[s].selectedItemId)
                host->getGraphSlots().selectItem(s, id);
        };
    }
    masterLabel.setText("MASTER", juce::dontSendNotification);
    masterLabel.setFont(juce::Font(13.0f));
    masterLabel.setJustificationType(juce::Justification::centred);
    masterLabel.setColour(juce::Label::textColourId, juce::Colour(0xffa3a1ad));
    addAndMakeVisible(masterLabel);
    masterSlider.setSliderStyle(juce::Slider::LinearVertical);
    masterSlider.setWantsKeyboardFocus(false);
    masterSlider.setRange(-60.0, 10.0, 0.1);
    // Puts -6 dB at the middle of the travel, where a linear scale from -60 to 10 would have -25
    // dB, and so gives more room to the levels around 0 dB.
    masterSlider.setSkewFactorFromMidPoint(-6.0);
    masterSlider.setValue(0.0, juce::dontSendNotification);
    masterSlider.setDoubleClickReturnValue(true, 0.0);
    masterSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 70, 17);
    masterSlider.setTextValueSuffix(" dB");
    masterSlider.onValueChange = [this] { host->getHeaderToggles().setMasterLevel(masterSlider.getValue()); };
    addAndMakeVisible(masterSlider);
    auto* master = host->getMasterProcessor();
    // With this tag a click in visual learn finds the master processor, and learnpick then reports
    // its fixed Master Volume target.
    if (master != nullptr && !master->getParameters().isEmpty())
        MidiLearnTarget::tagSlider(masterSlider, master, master->getParameters()[0], {}, -1, 0);
    // The master pointer is captured once, so the meter counts on the host keeping the same master
    // processor. Without a master it reads 0 and shows no clip. The channel is clamped to 0 or 1.
    masterMeter = std::make_unique<LevelMeter>(
        2, [master](int ch) { return master != nullptr ? master->takePeak(juce::jlimit(0, 1, ch), 0) : 0.0f; },
        [master] { return master != nullptr && master->isClipLatched(); });
    masterMeter->setOnClipReset([master] { if (master != nullptr) master->clearClipLatch(); });
    addAndMakeVisible(*masterMeter);

    tooltips = std::make_unique<juce::TooltipWindow>(this, 650);
}

// Fills in callbacks on parts that buildHeader made, so it must run after it. The pages, the
// console and the host's state are looked up at click time, not captured here.
void MainComponent::wireNavigation()
{
    header.live.onClick = [this] {
        // The shell form is read at each click, because a resize can change it: the same button
        // opens the mixer console in the desktop shell and toggles the live scenes elsewhere.
        if (layout.desktopShell)
            showMixerConsole();
        else
            toggleLiveScenes();
    };
    header.scenes.onClick = [this] { openScenesPage(); };
    // Goes through the dock's callback, so the header button and the dock's own button share the
    // one handler set further down.
    header.stage.onClick = [this] { if (performanceDock->onOpenStage) performanceDock->onOpenStage(); };
    header.midi.onClick = [this] { toggleMidiLearn(); };
    header.mappings.onClick = [this] { openMappingPageFromLearn(); };
    header.pad.onClick = [this] { togglePadWindow(); };
    header.plugins.onClick = [this] { openPluginManager(); };
    header.liveCam.onClick = [this] { openCameraStudio(); };
    header.libraries.onClick = [this] { pages.openLibraryCatalog(); logNavigation("Bibliotecas"); };
    header.audioMidi().onClick = [this] { toggleAudioSettings(); logNavigation("Audio"); };
    header.more.onClick = [this] { openMoreSheet(); };
    // The host does the switching and returns the new state; the button only shows it, without
    // notification, so that no further toggle follows.
    header.brevox.onClick = [this] { header.brevox.setToggleState(host->getHeaderToggles().toggleBrevox(), juce::dontSendNotification); };
    header.save.onClick = [this] { host->getSaveAll().saveAll(); };
    host->getSaveAll().savedColour = header.savedColour;
    host->getSaveAll().onLabel = [this](const juce::String& text, juce::Colour colour) {
        header.save.setButtonText(text);
        header.save.setColour(juce::TextButton::textColourOffId, colour);
    };
    // The level itself goes out on each value change; this reports only that the drag has ended.
    masterSlider.onDragEnd = [this] { host->getHeaderToggles().masterDragEnded(); };
    // Shows the host's present state silently, so that building the window does not switch the
    // audio input. On a click JUCE has already flipped the toggle, so the handler reads the wanted
    // state.
    header.inputSwitch.setToggleState(host->isInputForwardingEnabled(), juce::dontSendNotification);
    header.inputSwitch.onClick = [this] { switchAudioInput(header.inputSwitch.getToggleState()); };
    header.notes.onClick = [this] { setBottomDock(!host->getHeaderToggles().isNotesDockChosen()); };
    // Undo and redo of the player's edits on the instrument page's editor.
    header.undo.onClick = [this] { if (auto* console = pages.console()) { console->undo(); console->repaint(); } };
    header.redo.onClick = [this] { if (auto* console = pages.console()) { console->redo(); console->repaint(); } };

    performanceDock->onOpenStage = [this] { showStageView(); };
    performanceDock->onOpenEffects = [this] { setBottomDock(false); };
    safetyDock->onPanic = [this] { host->getStageSafety().panic(); };
    // In visual learn the dock's PANIC is picked as the Panic target when
    // pressed (as the console's PANIC is), before its click runs the panic.
    MidiLearnTarget::tagButton(safetyDock->panicButton, MidiAction::panic, -1, "Panic");
    safetyDock->onReleaseNotes = [this] { host->getStageSafety().releaseNotes(); };
    // The dock is placed again on its own tick as well as from resized and childrenChanged, so it
    // also follows changes that cause neither of those.
    safetyDock->onTick = [this] { placeSafetyDock(); };
    if (padPanel != nullptr)
    {
        padPanel->onClose = [this] {
            // The header's PAD button stands for both the pad window and the pad editor, so it
            // goes off only when the editor is not shown either.
            padPanel->setVisible(false);
            if (!padEditorShown)
                header.pad.setToggleState(false, juce::dontSendNotification);
        };
        padPanel->onPadSourceChanged = [this] { host->requestChainSave(true); };
        padPanel->onSettingsChanged = [this] { host->requestChainSave(true); };
        padPanel->onLearnKey = [this](int tone) { host->getMidiMapEngine().getNoteMapDispatch().armPadKeyLearn(tone); };
        // The tone menu's "Aprender MIDI para este tom…" while learn is off:
        // learn mode opens and waits for a note for that tone.
        padPanel->onRequestToneLearn = [this](int tone) {
            // Learn mode is opened first and then checked: if it did not become active, no tone is
            // left waiting for a note.
            openMidiLearnMode();
            if (isLearnActive())
                host->getMidiMapEngine().getNoteMapDispatch().armPadKeyLearn(tone);
        };
        padPanel->onToneLatchChanged = [this](int tone, bool latched) {
            host->getMidiMapEngine().getCcMapDispatch().setPadToneCcLatch(tone, latched);
        };
        auto& hooks = host->padPageHooks;
        hooks.refresh = [this] { padPanel->refreshFromProcessor(); };
        // Both arrays must hold 12 entries, one for each tone.
        hooks.ccMarks = [this](const bool* mapped, const bool* latched) {
            for (size_t t = 0; t < 12; ++t)
                padPanel->toneCcMarks[t] = { mapped[t], latched[t] };
            padPanel->repaint();
        };
        // Of the 13 keys, 0 to 11 are the tones and 12 is the stop key, which the panel takes as a
        // separate argument.
        hooks.keyLabels = [this](const std::array<PadKeyMapping, 13>& keys) {
            auto mapping = [](const PadKeyMapping& k) {
                return PadToneMapping { k.label, k.connected, k.note, k.channel, k.source };
            };
            std::array<PadToneMapping, 12> tones {};
            for (size_t t = 0; t < tones.size(); ++t)
                tones[t] = mapping(keys[t]);
            padPanel->setStopKeyText(tones, mapping(keys[12]));
        };
    }
    if (padEditor != nullptr)
    {
        padEditor->onClose = [this] { closePadEditor(); };
        padEditor->onOpenPadWindow = [this] { togglePadWindow(); };
        padEditor->onChange = [this] { host->requestChainSave(true); };
        host->padPageHooks.refreshSynth = [this] { padEditor->refreshEngineState(); };
    }
    wireLearnWidgets();
    channelfx::Links fxLinks;
    fxLinks.engine = [this] { return host->getGraphSlots().firstEngine(); };
    fxLinks.known = &host->getKnownPluginList();
    fxLinks.learnActive = [this] { return visualLearnOpen; };
    // The console is looked up at each call, because its page may have been closed since; without
    // it the request does nothing.
    fxLinks.openWindow = [this](int hostedSlot) {
        if (auto* console = pages.console())
            console->openInsertPluginWindow(hostedSlot);
    };
    fxLinks.closeWindow = [this](int hostedSlot) {
        if (auto* console = pages.console())
            console->closeInsertPluginWindow(hostedSlot);
    };
    // The dock gives a screen rectangle and no component. getLocalArea with a null source reads it
    // as screen coordinates and turns it into this window's.
    fxLinks.learnBypass = [this](int command, const juce::String& name, juce::Rectangle<int> screenArea) {
        selectLearnAction(12, command, name, nullptr, getLocalArea(nullptr, screenArea));
    };
    channelfx::wire(*fxDock, std::move(fxLinks));
}

//==============================================================================
juce::AudioProcessorGraph::NodeID MainComponent::slotNode(int slot)
{
    // An index out of range gives the default node id, the same value an empty slot has, so a
    // caller needs only one test for both.
    if (slot < 0 || slot >= GraphSlots::numSlots)
        return {};
    return host->getGraphSlots()[slot].nodeId;
}

bool MainComponent::consoleShown() const
{
    return pages.hasPage() && pages.console() != nullptr;
}

// True only while the built-in engine sits in slot 0 and the other slots are empty. An effect
// loaded into slot 2, for example, makes it false and changes the layout.
bool MainComponent::singleEngineLayout() const
{
    auto& slots = host->getGraphSlots();
    if (slots[0].slotId != "internal:timbres")
        return false;
    for (int s = 1; s < GraphSlots::numSlots; ++s)
        if (slots[s].nodeId != juce::AudioProcessorGraph::NodeID())
            return false;
    return true;
}

void MainComponent::logNavigation(const juce::String& what) const
{
    juce::Logger::writeToLog("NAV: " + what);
}

void MainComponent::pageChanged(bool shownIsEngine)
{
    // In the desktop shell a lit LIVE button means the console is showing. The scene panel is
    // hidden before resized runs, because resized takes the panel's visibility as an input. A page
    // that is not the engine's leaves the button as it was.
    if (shownIsEngine && layout.desktopShell)
    {
        header.live.setToggleState(true, juce::dontSendNotification);
        liveScenes->setVisible(false);
    }
    else if (!pages.hasPage() && layout.desktopShell)
        header.live.setToggleState(false, juce::dontSendNotification);
    resized();
    repaint();
}

//==============================================================================
void MainComponent::resized()
{
    // Either the header's MIDI toggle or the open visual learn counts as learn mode; the layout is
    // told separately when it is the visual one.
    const bool learnMode = header.midi.getToggleState() || visualLearnOpen;
    mainlayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.learnMode = learnMode;
    in.visualLearnMode = visualLearnOpen;
    in.liveScenePanelVisible = liveScenes != nullptr && liveScenes->isVisible();
    in.pageShown = pages.hasPage();
    in.consoleShown = consoleShown();
    // Remembers which form this layout was made for, so that housekeepingTicked can notice a
    // change of slots and lay out again.
    in.singleEngine = laidOutSingleEngine = singleEngineLayout();
    in.padEditorShown = padEditorShown;
    in.scenesPageShown = scenesPageShown;
    in.quickLearn = quickLearn;
    layout = mainlayout::compute(in);
    getProperties().set("tavrelDesktopShell", layout.desktopShell);

    header.apply(layout, learnMode, visualLearnOpen);
    // Comes after apply so that quick learn has the last word on the clear button.
    if (quickLearn)
        header.clear.setVisible(false);
    // The bar comes from setAudioPageLink, so the first layouts, including the constructor's, run
    // without it.
    if (deviceInfoBar != nullptr)
    {
        deviceInfoBar->setBounds(layout.deviceInfoBar);
        deviceInfoBar->fields.desktopForm = layout.desktopShell;
        deviceInfoBar->fields.railForm = layout.railMode;
        // Both limits must be undershot outside the desktop shell: 1100 by 560 takes this form,
        // 1200 by 560 does not.
        deviceInfoBar->fields.singleMidiForm = getHeight() < 600 && !layout.desktopShell && getWidth() < 1160;
        deviceInfoBar->refreshStatusText();
    }
    // In the rail the dock's buttons take the rail's scale and stack.
    safetyDock->uiScale = layout.railMode ? 0.7 : 0.0;
    safetyDock->setBounds(layout.safetyDock);
    // Called by hand, because setBounds calls resized only when the size changes and uiScale can
    // change while the size stays the same.
    safetyDock->resized();

    // Bar contents.
    learnPanel->setBounds(layout.midiLearnPanel);
    learnPanel->setVisible(learnMode);
    liveScenes->setBounds(layout.liveScenePanel);
    if (liveActions != nullptr)
        liveActions->setBounds(layout.liveSceneActions);
    oled->setBounds(layout.oledDisplay);
    oled->setVisible(!learnMode && !layout.consoleBandShown && !liveScenes->isVisible() && !scenesPageShown
                     && !padEditorShown);
    sceneStrip->getProperties().set("tavrelU", sceneViewScale());
    sceneStrip->setBounds(layout.sceneStrip);
    sceneStrip->setVisible(layout.sceneStripShown && layout.consoleBandShown);
    const bool notesDockChosen = host->getHeaderToggles().isNotesDockChosen();
    header.notes.setToggleState(notesDockChosen, juce::dontSendNotification);

    // Mixer.
    refreshSlotRows();
    // The mixer and the console take turns: while the console is shown, the slot cards and the
    // master strip are hidden, though they still get their bounds.
    const bool mixerShown = !in.consoleShown;
    for (int s = 0; s < 4; ++s)
    {
        const bool shown = mixerShown && layout.slotCardShown[(size_t) s];
        slotLabels[(size_t) s].setBounds(layout.slotLabels[(size_t) s]);
        slotChoosers[(size_t) s].setBounds(layout.slotChoosers[(size_t) s]);
        slotOpenButtons[(size_t) s].setBounds(layout.slotOpenButtons[(size_t) s]);
        for (juce::Component* c : { (juce::Component*) &slotLabels[(size_t) s], (juce::Component*) &slotChoosers[(size_t) s],
                                    (juce::Component*) &slotOpenButtons[(size_t) s] })
            c->setVisible(shown);
    }
    // The compact form drops only the caption; the meter and the slider stay.
    masterLabel.setBounds(layout.masterLabel);
    masterLabel.setVisible(mixerShown && !layout.compact);
    masterMeter->setBounds(layout.masterMeter);
    masterMeter->setVisible(mixerShown);
    masterSlider.setBounds(layout.masterSlider);
    masterSlider.setVisible(mixerShown);

    // Page area.
    pages.titleLabel.setBounds(layout.pageTitleLabel);
    if (pages.pageIsEngine())
    {
        // The console's way out: closing it shows the mixer and its slot cards.
        pages.closeButton.setBounds(layout.consoleCloseButton);
        pages.closeButton.setVisible(!layout.consoleCloseButton.isEmpty());
    }
    else
        pages.closeButton.setBounds(layout.pageCloseButton);
    pages.detachButton.setBounds(layout.pageDetachButton);
    pages.viewport.setBounds(layout.viewport);
    pages.setConsolePage(layout.consolePage);
    // Runs after the viewport and the console page have their new bounds, so the hosted editor is
    // laid out from current sizes.
    pages.layoutHostedEditor();

    // Bottom dock band.
    performanceDock->setBounds(layout.bottomDock);
    fxDock->setBounds(layout.bottomDock);
    fxDock->setRailMode(layout.railMode);
    // Both docks share one band. In the desktop shell exactly one of them shows, by the notes
    // choice; outside it neither does.
    performanceDock->setVisible(layout.desktopShell && notesDockChosen);
    fxDock->setVisible(layout.desktopShell && !notesDockChosen);

    // Full-size overlays and pages.
    pages.setOverlayBounds(getLocalBounds());
    const auto below = layout.content.withTrimmedTop(layout.headerHeight);
    if (padEditor != nullptr)
        padEditor->setBounds(below);
    scenesPage->getProperties().set("tavrelU", sceneViewScale());
    scenesPage->setBounds(below);
    layOutPerformancePanel(below);
    mappingPanel->setBounds(below);
    // The overlay starts under the bar if there is one, else under the header. With a bar ending
    // at 110 in a window 720 high it covers 110 to 720.
    const int overlayTop = layout.bar.getHeight() > 0 ? layout.bar.getBottom() : layout.header.getBottom();
    learnOverlay->setBounds(0, overlayTop, getWidth(), getHeight() - overlayTop);
    if (padPanel != nullptr)
    {
        const auto area = layout.padPanelArea;
        auto bounds = layout.padPanelSize;
        // A panel the player has moved keeps its centre, any other is centred in its area.
        // Constraining it afterwards brings a moved panel back inside when the window shrinks.
        const auto centre = padPanel->userMoved ? padPanel->getBounds().getCentre() : area.getCentre();
        bounds = bounds.withCentre(centre).constrainedWithin(area);
        padPanel->setBounds(bounds);
    }

    pages.raiseOverlays();
    // Each toFront goes above the one before, so the learn panel and the three header buttons end
    // up over the overlay and can still be clicked. The false keeps the keyboard focus where it
    // is.
    if (learnMode)
        for (juce::Component* c :
             { (juce::Component*) learnOverlay.get(), (juce::Component*) learnPanel.get(),
               (juce::Component*) &header.clear, (juce::Component*) &header.mappings, (juce::Component*) &header.midi })
            c->toFront(false);
    // Last, because the raising above has changed the order of the children.
    placeSafetyDock();

    // The logged scale is measured: if 1000 units in the window span 1250 on the desktop, it reads
    // 1.2500.
    const auto origin = localPointToGlobal(juce::Point<int>());
    juce::Logger::writeToLog("MAIN_LAYOUT: size=" + juce::String(getWidth()) + "x" + juce::String(getHeight())
                             + " origin=" + juce::String(origin.x) + "," + juce::String(origin.y) + " scale="
                             + juce::String((localPointToGlobal(juce::Point<int>(1000, 0)).x - origin.x) / 1000.0, 4)
                             + " page=" + juce::String((int) in.pageShown) + " console=" + juce::String((int) in.consoleShown)
                             + " learn=" + juce::String((int) in.learnMode) + " visualLearn="
                             + juce::String((int) in.visualLearnMode) + " live=" + juce::String((int) in.liveScenePanelVisible)
                             + " single=" + juce::String((int) in.singleEngine));
}

void MainComponent::housekeepingTicked()
{
    refreshHeaderStatus();
    pages.offerCurrentMidiInputs();
    auto* console = pages.console();
    // Undo and redo belong to the console, so without one both buttons are disabled.
    header.undo.setEnabled(console != nullptr && console->canUndo());
    header.redo.setEnabled(console != nullptr && console->canRedo());
    // A changed slot form needs a whole new layout, and resized refreshes the slot rows itself;
    // otherwise refreshing the rows is enough.
    if (singleEngineLayout() != laidOutSingleEngine)
        resized();
    else
        refreshSlotRows();
    refreshPerformancePanel();
    refreshMappingCommands();
}

void MainComponent::refreshSlotRows()
{
    auto& slots = host->getGraphSlots();
    for (int s = 0; s < GraphSlots::numSlots; ++s)
    {
        auto& chooser = slotChoosers[(size_t) s];
        const auto& items = slots[s].chooserItems;
        // The list is compared first and rebuilt only when an id or a text differs, so an
        // unchanged chooser is not cleared on each tick. The count is checked before the items,
        // which keeps the index valid in both lists.
        bool same = chooser.getNumItems() == (int) items.size();
        for (int i = 0; same && i < (int) items.size(); ++i)
            same = chooser.getItemId(i) == items[(size_t) i].first && chooser.getItemText(i) == items[(size_t) i].second;
        if (!same)
        {
            chooser.clear(juce::dontSendNotification);
            for (const auto& [id, text] : items)
                chooser.addItem(text, id);
        }
        // Set on each refresh, so a choice the slot did not take over goes back to what the slot
        // really holds. It is silent, because it mirrors state and must not pass for a choice by
        // the player.
        chooser.setSelectedId(slots[s].selectedItemId, juce::dontSendNotification);
        slotOpenButtons[(size_t) s].setEnabled(slots[s].editorButtonVisible
                                               || slots[s].nodeId != juce::AudioProcessorGraph::NodeID());
    }
}

// JUCE calls this when a child is added, removed or raised, which are the moments when the dock's
// place among its siblings may no longer hold.
void MainComponent::childrenChanged()
{
    if (!tearingDown)
        placeSafetyDock();
}

// Each part of the link is optional and tested by itself. The link is stored first, because
// makeAudioSettings reads it from the member whenever the page is opened.
void MainComponent::setAudioPageLink(AudioPageLink link)
{
    audioPageLink = std::move(link);
    if (audioPageLink.createHeaderButton)
    {
        header.setAudioMidiButton(audioPageLink.createHeaderButton());
        header.audioMidi().setActiveProvider([this] { return pages.isAudioSettingsOpen(); });
    }
    // The null test keeps a second call from making a second bar.
    if (audioPageLink.createDeviceStatusBar && deviceInfoBar == nullptr)
    {
        deviceInfoBar = audioPageLink.createDeviceStatusBar();
        // During visual learn a click on the bar must not open the audio page over the controls
        // being picked.
        deviceInfoBar->onClick = [this] {
            if (!visualLearnOpen)
                header.audioMidi().triggerClick();
        };
        addAndMakeVisible(*deviceInfoBar);
        // Forgets the texts remembered so far, so that the refresh starts afresh for the new bar.
        latencyText = technicalLine = {};
        refreshHeaderStatus();
    }
    if (audioPageLink.createPage)
        pages.makeAudioSettings = [this] { return audioPageLink.createPage(*this); };
    resized();
}

void MainComponent::toggleAudioSettings()
{
    pages.toggleAudioSettings();
    header.audioMidi().repaint();
    repaint();
}

void MainComponent::navigationChanged()
{
    updateNavButtonStates();
}

void MainComponent::closeAudioSettings()
{
    // The only operation is a toggle, so without this test closing an already closed page would
    // open it.
    if (pages.isAudioSettingsOpen())
        toggleAudioSettings();
}

TimbresProcessor* MainComponent::findTimbresProcessor() const
{
    return host->getGraphSlots().firstEngine();
}

void MainComponent::paint(juce::Graphics& g)
{
    // The painter gets a plain copy of the flags and the stored layout and never reaches into the
    // window. The stage override is a property on the header's button and counts as false when
    // absent.
    MainPainter::State state;
    state.hotspotHovered = hotspotHovered;
    state.engineRunning = engineRunning;
    state.deviceError = host != nullptr && host->getLastDeviceError().isNotEmpty();
    state.pageShown = pages.hasPage();
    state.consoleShown = consoleShown();
    state.stageOverride = (bool) header.stage.getProperties().getWithDefault("tavrelActiveOverride", false);
    state.learnPanelVisible = learnPanel != nullptr && learnPanel->isVisible();
    state.oledVisible = oled != nullptr && oled->isVisible();
    state.liveScenesVisible = liveScenes != nullptr && liveScenes->isVisible();
    state.brandMark = header.brandMark;
    MainPainter::paint(g, layout, state);
}

//==============================================================================
bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // The focused component is passed along so that the key handling can take into account who has
    // the keyboard. The result tells JUCE whether the key was used.
    return keys.keyPressed(key, juce::Component::getCurrentlyFocusedComponent());
}

// Receives presses on the window itself and on its children, told apart by eventComponent. The
// subtitle is tested first, as it is a child and would otherwise go down the path for ordinary
// controls.
void MainComponent::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == &header.brandSubtitle)
    {
        // The subtitle carries the audio failure's tooltip over the brand,
        // which stays the about panel's hotspot.
        toggleAboutPanel();
        grabKeyboardFocus();
        return;
    }
    if (event.eventComponent != this)
    {
        // The header's buttons take no focus: the window keeps the stage keys
        // unless a control that wants the keyboard took it.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // Takes the focus when nobody has it or when its owner lies outside this window. A text
        // field inside the window keeps it, so typing is not cut off by a click elsewhere.
        if (isShowing() && (focused == nullptr || (focused != this && !isParentOf(focused))))
            grabKeyboardFocus();
        pickLearnTarget(event.eventComponent);
        return;
    }
    if (event.eventComponent == this)
    {
        const auto p = event.getPosition();
        // The console title is tested before the brand, so it wins where the two areas overlap.
        if (layout.desktopShell && layout.consoleBandShown && layout.consoleTitle.contains(p))
            closePerformancePanel();
        else if (layout.brand.contains(p))
            toggleAboutPanel();
        grabKeyboardFocus();
    }
}

void MainComponent::pickLearnTarget(juce::Component* clicked)
{
    // The overlay offers what lies beneath it itself.
    if (!visualLearnOpen || clicked == nullptr || clicked == learnOverlay.get())
        return;
    selectLearnControlOnScreen(clicked);
}

void MainComponent::mouseMove(const juce::MouseEvent& event)
{
    if (event.eventComponent != this && event.eventComponent != &header.brandSubtitle)
        return;
    // The event may come from the subtitle, with coordinates relative to it, while the layout's
    // areas are in the window's coordinates.
    const auto p = event.getEventRelativeTo(this).getPosition();
    const bool over = layout.brand.contains(p) || (layout.desktopShell && layout.consoleBandShown
                                                   && layout.consoleTitle.contains(p));
    // Mouse moves come in streams; only crossing the edge of the hotspot changes the cursor and
    // repaints the brand.
    if (over == hotspotHovered)
        return;
    hotspotHovered = over;
    setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint(layout.brand);
}

void MainComponent::mouseExit(const juce::MouseEvent& event)
{
    // Going from the window onto the subtitle ends the hover here too; the next move over the
    // subtitle turns it on again.
    if ((event.eventComponent != this && event.eventComponent != &header.brandSubtitle) || !hotspotHovered)
        return;
    hotspotHovered = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint(layout.brand);
}

//==============================================================================
void MainComponent::showNotice(const juce::String& text)
{
    juce::Logger::writeToLog("AVISO: " + text);
    // The tighter side decides: 1280 by 720 gives 0.8 from both, while 800 by 360 gives 0.4 from
    // the height and is raised to 0.44.
    const float scale = juce::jlimit(0.44f, 1.4f, juce::jmin(getHeight() / 900.0f, getWidth() / 1600.0f));
    showScaledNotice(*noticeBanner, text, getLocalBounds().withTrimmedTop(42).reduced(8, 0), scale);
}

void MainComponent::showAlert(const juce::String& title, const juce::String& message)
{
    // Without a display no box is opened. The box is tied to this window, so that the destructor's
    // dismissAll can close it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        ownedalerts::showAsync(this, juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::WarningIcon)
                                         .withTitle(title)
                                         .withMessage(message)
                                         .withButton("OK"));
}

void MainComponent::engineStatusChanged(const juce::String& text, bool running)
{
    engineStatusLabel.setText(text, juce::dontSendNotification);
    engineStatusLabel.setColour(juce::Label::textColourId, juce::Colour(running ? 0xff3ddc84 : 0xfff4b73b));
    engineRunning = running;
    // Only the pill depends on these values, so the rest of the window is not repainted.
    repaint(layout.statusPill);
}

void MainComponent::clearAllMidiMaps()
{
    // The persistence may be absent, and then this command does nothing; the export and import
    // commands below follow the same rule.
    if (auto* maps = host->getMidiMapEngine().getPersistence())
        maps->clearAllMidiMaps();
}

void MainComponent::exportMidiMapBundle()
{
    if (auto* maps = host->getMidiMapEngine().getPersistence())
        maps->exportMidiMapBundle();
}

void MainComponent::chooseMidiMapImportFile()
{
    if (auto* maps = host->getMidiMapEngine().getPersistence())
        maps->chooseMidiMapImportFile();
}

bool MainComponent::saveMidiMapPair()
{
    return host->getMidiMapEngine().saveMidiMapPair();
}
