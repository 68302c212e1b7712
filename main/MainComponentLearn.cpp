/*
 * Learn mode here is a switch between two window states. Opening arms the session, hides the
 * performance, pad editor, scene and OLED views and shows the learn panel and overlay; concluding
 * drains, disarms, prunes, saves and puts the views back. Between the two, a click on the overlay
 * is resolved to a parameter or an action and handed to the session, while the view methods at the
 * end pass text and highlights on to the widgets. The members visualLearnOpen, quickLearn and
 * liveWasOnBeforeLearn carry the state from opening to concluding.
 */
#include "main/MainComponent.h"

#include "main/GraphSlots.h"
#include "master/MasterProcessor.h"
#include "midi/CcMapDispatch.h"
#include "midi/LearnCaptureDrain.h"
#include "midi/LearnResultReports.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiLearnTarget.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapPersistence.h"
#include "midi/MidiMapState.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/ui/MidiLearnPanel.h"
#include "midi/ui/MidiMappingPanel.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "pads/ui/PadPanel.h"
#include "scenes/LiveScenePanel.h"
#include "shell/OledDisplay.h"

// MIDI learn as the main window runs it: the learn host interface, the open
// and conclude routines and the on-screen pick forward to the audio host's
// MidiLearn; what learn shows lands in the learn panel, the mapping panel and
// the learn overlay. Message thread.

bool MainComponent::isLearnActive()
{
    // The mapping page arms this same session, so an active session does not prove that the visual
    // mode is open; visualLearnOpen tells that.
    return host->getMidiLearn().getSession().isLearnActive();
}

void MainComponent::setLearnActive(bool active)
{
    if (active == isLearnActive())
        return;
    if (active)
        openMidiLearnMode();
    else
        closeMidiLearnMode();
}

bool MainComponent::learnParameter(juce::AudioProcessor* processor, int parameterIndex, const juce::String& name)
{
    // No component is passed, unlike the on-screen pick, which hands over the control it found.
    return host->getMidiLearn().getSession().selectLearnParameter(processor, parameterIndex, nullptr, name);
}

bool MainComponent::learnAction(int kind, int argument, const juce::String& name)
{
    return host->getMidiLearn().getSession().learnAction(kind, argument, name);
}

bool MainComponent::selectLearnAction(int kind, int argument, const juce::String& name, juce::Component* component,
                                      juce::Rectangle<int> area)
{
    return host->getMidiLearn().getSession().selectLearnAction(kind, argument, name, component, area);
}

int MainComponent::getLearnResultSerial()
{
    return host->getMidiLearn().getState().resultSerial;
}

juce::String MainComponent::getLearnResultText()
{
    return host->getMidiLearn().getState().resultText;
}

// Needs learnOverlay to exist already, since its callbacks are assigned here; the pad panel and
// the map persistence may be absent.
void MainComponent::wireLearnWidgets()
{
    header.clear.onClick = [this] { clearAllMidiMaps(); };
    if (auto* maps = host->getMidiMapEngine().getPersistence())
        maps->setClearButtonTextHook([this](const juce::String& text) {
            // An empty text brings back the resting caption. The layout is read when the hook
            // runs, so the caption matches the layout in use at that moment.
            header.clear.setButtonText(text.isNotEmpty() ? text
                                                         : juce::String(layout.desktopShell ? "Limpar mapas" : "Limpar"));
        });
    // True for points over the learn buttons and the learn panel. The test uses screen coordinates
    // because these components need not share a parent, and isShowing() matters because a hidden
    // component keeps its bounds and would still claim the point.
    learnOverlay->passThrough = [this](juce::Point<int> screen) {
        for (juce::Component* c : { (juce::Component*) &header.midi, (juce::Component*) &header.clear,
                                    (juce::Component*) &header.mappings, (juce::Component*) learnPanel.get() })
            if (c->isShowing() && c->getScreenBounds().contains(screen))
                return true;
        return false;
    };
    // The two points are ignored: the component under the click is enough to find the target.
    learnOverlay->onSelectOnScreen = [this](juce::Component* under, juce::Point<int>, juce::Point<int>) {
        selectLearnControlOnScreen(under);
    };
    // The pad window arms its tones' learning itself.
    if (padPanel != nullptr)
        padPanel->getProperties().set(MidiLearnTarget::selfHandledProperty(), true);
}

void MainComponent::toggleMidiLearn()
{
    // Either sign of learning leads to closing, so a button left lit over an inactive session is
    // put out instead of opening the mode. closeMidiLearnMode() tests the same pair and therefore
    // does not return early here.
    if (isLearnActive() || header.midi.getToggleState())
        closeMidiLearnMode();
    else
        openMidiLearnMode();
}

bool MainComponent::isLearnButtonDown() const
{
    return header.midi.getToggleState();
}

void MainComponent::concludeLearn()
{
    closeMidiLearnMode();
}

void MainComponent::applyLearnCaptions(bool open)
{
    // The captions follow the layout (HeaderControls::apply); the colour when
    // on tells an open learn mode apart from the button's pressed look.
    header.midi.setColour(juce::TextButton::buttonOnColourId, juce::Colour(open ? 0xffb32d2e : 0xff2c171d));
    // The last argument depends on visualLearnOpen, so openMidiLearnMode() sets that flag before
    // it calls this.
    header.apply(layout, open, open && visualLearnOpen);
}

void MainComponent::cancelClearConfirmation()
{
    if (auto* maps = host->getMidiMapEngine().getPersistence())
        maps->cancelClearConfirmation();
}

void MainComponent::relayoutForLearn()
{
    resized();
    repaint();
    // The second pass runs from the message queue, after the current event has returned. The
    // window may be deleted by then, which the SafePointer turns into a null check.
    juce::Component::SafePointer<MainComponent> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (weak != nullptr)
        {
            weak->resized();
            weak->repaint();
        }
    });
}

void MainComponent::openMidiLearnMode()
{
    // Refusal is silent; openQuickLearnMode() reads visualLearnOpen afterwards to learn whether
    // the mode is open.
    if (isLearnActive() || pages.isCatalogOpen())
        return;
    auto& learn = host->getMidiLearn();
    {
        // The inner block releases the lock before the interface work below. MIDI data values run
        // from 0 to 127, so -1 cannot equal a real one.
        const juce::ScopedLock sl(host->getMidiMapEngine().getState().mapDataLock);
        learn.getState().lastSignalValue = -1;
    }
    if (performancePanelShown)
        closePerformancePanel();
    if (padEditorShown)
        closePadEditor();
    liveScenes->setVisible(false);

    // Read before the live button is switched off further down; closeMidiLearnMode() restores the
    // button from this copy.
    liveWasOnBeforeLearn = header.live.getToggleState();
    quickLearn = false;
    visualLearnOpen = true;
    learn.getSession().setMidiLearnArmed(true);
    cancelClearConfirmation();

    // Without dontSendNotification, changing the toggle would notify the button's listeners as if
    // the user had changed it. The same holds for the other toggles set here and on closing.
    header.midi.setToggleState(true, juce::dontSendNotification);
    applyLearnCaptions(true);
    header.live.setToggleState(false, juce::dontSendNotification);
    oled->setVisible(false);
    learnPanel->setVisible(true);
    closeMappingPageForLearn();
    learnOverlay->setVisible(true);
    learnOverlay->reset();
    if (padPanel != nullptr)
        padPanel->setMidiLearnActive(true);
    learnPanel->setMappingCount(host->getMidiMapEngine().getState().countMidiMappings());
    learnPanel->showPickStep();
    setLearnWindowsOnTop(true);
    juce::Logger::writeToLog("MIDI MAP: modo de aprendizado visual aberto sobre o console");
    logNavigation("Mapear MIDI aberto");
    // resized() shows "Limpar" and brings the overlay, the panel and the two
    // header buttons to the front, in that order.
    relayoutForLearn();
}

void MainComponent::openQuickLearnMode()
{
    openMidiLearnMode();
    if (!visualLearnOpen)
        return;
    // Set after the call above, because openMidiLearnMode() clears it. The layout already done
    // there saw false, hence the extra resized() below; the queued pass sees true.
    quickLearn = true;
    header.clear.setVisible(false);
    juce::Logger::writeToLog("MIDI MAP: modo rapido aberto; toque um controle da tela e mova o MIDI");
    resized();
}

void MainComponent::closeMidiLearnMode()
{
    if (!isLearnActive() && !header.midi.getToggleState())
        return;
    quickLearn = false;
    auto& learn = host->getMidiLearn();
    auto& engine = host->getMidiMapEngine();
    // The drain comes before disarming and well before the save, so that a mapping it adds is part
    // of what gets written.
    learn.getCaptureDrain().learnCcMapping();
    learn.getSession().setMidiLearnArmed(false);

    // Pruning precedes the save and the count logged at the end, so both reflect the pruned maps.
    engine.getCcMapDispatch().pruneCcActionMap();
    engine.getCcMapDispatch().refreshPadKeyMapMarks();
    const bool saved = saveMidiMapPair();
    // A failed save does not stop the closing: the user is told, the maps stay in memory and the
    // window still leaves learn mode.
    if (!saved)
        showAlert("Mapeamentos MIDI",
                  juce::String::fromUTF8("Os mapas funcionam nesta sessão, mas não puderam ser salvos. Verifique o "
                                         "acesso ao disco e tente concluir novamente."));
    host->requestChainSave(false);
    if (auto* settings = host->getSettingsFile(); settings != nullptr && settings->needsToBeSaved())
        settings->saveIfNeeded();
    juce::Logger::writeToLog(saved ? "MIDI MAP: mapas salvos com sucesso ao concluir"
                                   : "MIDI MAP: aviso ao salvar par ao concluir");
    learn.getReports().reportLearnResults();

    cancelClearConfirmation();
    visualLearnOpen = false;
    header.clear.setVisible(false);
    header.midi.setToggleState(false, juce::dontSendNotification);
    applyLearnCaptions(false);
    header.live.setToggleState(liveWasOnBeforeLearn, juce::dontSendNotification);
    // The desktop shell keeps the scene panel hidden even if live was on. Example: live on in the
    // other layout shows the scenes and hides the OLED; live on in the desktop shell lights the
    // button but shows the OLED.
    liveScenes->setVisible(!layout.desktopShell && liveWasOnBeforeLearn);
    oled->setVisible(!liveScenes->isVisible());
    learnPanel->setVisible(false);
    closeMappingPageForLearn();
    learnOverlay->setVisible(false);
    learnOverlay->reset();
    if (padPanel != nullptr)
        padPanel->setMidiLearnActive(false);
    setLearnWindowsOnTop(false);
    juce::Logger::writeToLog("MIDI MAP: concluido com "
                             + juce::String(juce::jmax(0, engine.getState().countMidiMappings())) + " mapeamento(s)");
    logNavigation("Mapear MIDI concluido");
    relayoutForLearn();
}

void MainComponent::closeMappingPageForLearn()
{
    // The page makes way for learn mode on the console; its own learn toggle
    // (armed from the page) ends with the visual mode.
    if (mappingPanel != nullptr)
    {
        // This returns early if the page is already hidden, so the panel's own learn state is
        // reset separately below. If the page was learning, hiding it also disarms the session
        // through setLearnArmedFromMappingPage().
        showMappingPage(false);
        mappingPanel->enterLearnClosedState();
    }
}

// Arms or disarms the session while leaving visualLearnOpen, the header and the overlay as they
// are. Pausing writes the maps only if pruning reports a change.
void MainComponent::setLearnArmedFromMappingPage(bool armed)
{
    auto& engine = host->getMidiMapEngine();
    host->getMidiLearn().getSession().setMidiLearnArmed(armed);
    if (!armed)
    {
        // The pair store writes the CC map only together with the note map.
        if (engine.getCcMapDispatch().pruneCcActionMap())
            saveMidiMapPair();
        engine.getCcMapDispatch().refreshPadKeyMapMarks();
    }
    if (padPanel != nullptr)
        padPanel->setMidiLearnActive(armed);
    if (mappingPanel != nullptr)
        mappingPanel->showLearnPrompt(armed, false);
    if (mappingPanel != nullptr)
        mappingPanel->showToast(armed ? juce::String("Selecione um comando e mova um controle MIDI")
                                      : juce::String("Modo de aprendizado pausado"),
                                armed ? 2 : 0);
}

void MainComponent::setLearnWindowsOnTop(bool on)
{
    pages.setPluginWindowsOnTop(on);
}

void MainComponent::selectLearnControlOnScreen(juce::Component* clicked)
{
    if (!isLearnActive() || clicked == nullptr)
        return;
    // Clicks on learn mode's own widgets are not targets. isParentOf() covers nested children at
    // any depth, such as a label inside the learn panel.
    for (juce::Component* own :
         { (juce::Component*) &header.midi, (juce::Component*) &header.clear, (juce::Component*) &header.mappings,
           (juce::Component*) learnPanel.get(), (juce::Component*) mappingPanel.get() })
        if (clicked == own || own->isParentOf(clicked))
            return;
    // A component that picks learn targets itself (and offers them through the
    // host interface) keeps its clicks.
    for (auto* c = clicked; c != nullptr && c != this; c = c->getParentComponent())
        if (c->getProperties().contains(MidiLearnTarget::selfHandledProperty()))
            return;
    auto& session = host->getMidiLearn().getSession();
    learnpick::Owners owners;
    owners.master = host->getMasterProcessor();
    owners.pad = host->getPadProcessor();
    owners.padSynth = host->getPadSynthProcessor();
    auto& slots = host->getGraphSlots();
    for (int s = 0; s < GraphSlots::numSlots; ++s)
    {
        // The processor is loaded once per slot and stored under the same index as its slotId, so
        // the pick can relate a control's processor to its slot.
        owners.slots[s] = slots[s].processor.load();
        owners.slotIds[s] = slots[s].slotId;
    }
    const auto pick = learnpick::pick(clicked, this, owners);
    // A parameter takes precedence over an action. Its index and name are read from the component
    // the pick returned, which need not be the one clicked.
    if (pick.parameter)
    {
        auto* c = pick.parameter->component;
        const auto& props = c->getProperties();
        session.selectLearnParameter(MidiLearnTarget::taggedProcessor(*c),
                                     props[MidiLearnTarget::parameterIndexProperty()],
                                     c, props[MidiLearnTarget::displayNameProperty()].toString());
        return;
    }
    if (pick.action)
    {
        // The area stays empty because the component itself marks the target.
        session.selectLearnAction(pick.action->kind, pick.action->argument, pick.action->name,
                                  pick.action->component, {});
        return;
    }
    // An empty click clears the selection and starts over.
    session.setMidiLearnArmed(true);
    // Overlay and panel go back together, so no old highlight remains beside the prompt to pick a
    // control.
    resetOverlay();
    showPickStep();
}

//==============================================================================
// MidiLearnView
void MainComponent::showPickStep()
{
    learnPanel->showPickStep();
}

void MainComponent::showMoveControlStep(const juce::String& targetName)
{
    learnPanel->showMoveControlStep(targetName);
}

void MainComponent::showPlayNoteStep(const juce::String& targetName)
{
    learnPanel->showPlayNoteStep(targetName);
}

void MainComponent::setLearnStatus(int kind, const juce::String& title, const juce::String& detail,
                                   const juce::String& hint)
{
    learnPanel->setStatus(kind, title, detail, hint);
}

void MainComponent::showSignal(const juce::String& target, const juce::String& device, int channel, int number,
                               bool isNote, bool saved, int value)
{
    learnPanel->showSignal(target, displayDeviceName(device), channel, number, isNote, saved, value);
}

void MainComponent::setMappingCount(int count)
{
    learnPanel->setMappingCount(count);
}

bool MainComponent::isMappingPanelVisible()
{
    // False also when no mapping panel exists.
    return mappingPanel != nullptr && mappingPanel->isVisible();
}

void MainComponent::showToast(const juce::String& text, int kind)
{
    if (mappingPanel != nullptr)
        mappingPanel->showToast(text, kind);
}

void MainComponent::showLearnResult(const juce::String& command, int channel, int number, bool isNote, bool saved)
{
    // The panel takes saved before isNote, the reverse of this method's order. Both are bool, so a
    // mix-up would compile without complaint.
    mappingPanel->showLearnResult(command, channel, number, saved, isNote);
}

void MainComponent::highlightTarget(juce::Component* component, juce::Rectangle<int> area, const juce::String& name)
{
    // An area counts only without a component, and arrives in this window's coordinates. With the
    // overlay at (0, 40), an area at (10, 100) becomes (10, 60) inside it.
    learnOverlay->setTarget(component, name, component != nullptr ? juce::Rectangle<int>() : learnOverlay->getLocalArea(this, area));
}

void MainComponent::resetOverlay()
{
    learnOverlay->reset();
}

void MainComponent::flashOverlay(const juce::String& text, bool saved)
{
    learnOverlay->flashMessage(text, saved);
}
