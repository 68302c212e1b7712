// The main window's side of the performance session panel: the panel is made
// once with the synth pad, joined to the scene store, the engine and the pads
// through its callbacks, and refreshed from the store while it shows. Nothing
// in the window opens it; its owner's layout keeps it hidden with an empty
// area unless openPerformancePanel was called (tests, and the QA runs through
// TAVRELDAW_QA_PERFORMANCE_PANEL).
#include "main/MainComponent.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "main/SceneStoreLink.h"
#include "midi/MidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "pads/ui/PadPanel.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/SceneStore.h"

namespace te = tavrel::engine;

// Without a pad synth no panel is made and performancePanel stays null, which is why opening,
// pushing and layout each test it. The callbacks capture this, so the panel must not outlive the
// window.
void MainComponent::buildPerformancePanel()
{
    auto* synth = host->getPadSynthProcessor();
    if (synth == nullptr)
        return;
    // The panel is given the address of the synth's own release request, so the synth has to
    // outlive the panel.
    performancePanel = std::make_unique<PerformanceSessionPanel>(
        synth, &synth->releaseAllRequest,
        [](juce::Component& knob, const juce::AudioProcessor* processor, const juce::AudioProcessorParameter* parameter) {
            MidiLearnTarget::tagSlider(knob, processor, parameter, {}, -1, 0);
        });
    auto& panel = *performancePanel;

    // The pad volume slider learns the continuous pad's own volume parameter.
    auto& volume = panel.getPadVolumeSlider();
    // Old learn tags are cleared before the new one is set. If there is no continuous pad, or it
    // has no volume parameter, the slider is left without a target instead of keeping a previous
    // one.
    for (const auto* id : { &MidiLearnTarget::processorProperty(), &MidiLearnTarget::parameterIndexProperty(),
                            &MidiLearnTarget::slotIndexProperty(), &MidiLearnTarget::nodeIdProperty(),
                            &MidiLearnTarget::displayNameProperty() })
        volume.getProperties().remove(*id);
    if (auto* pad = host->getPadProcessor(); pad != nullptr && pad->padVolume != nullptr)
        MidiLearnTarget::tagSlider(volume, pad, pad->padVolume, {}, -1, 0);

    // The refresh follows the recall, so the panel is fed from the store after the change; saving
    // a scene keeps the same order.
    panel.onRecallScene = [this](int i) {
        recallSceneShortcut(i);
        refreshPerformancePanel();
    };
    panel.onSaveScene = [this](int i) {
        captureScene(i);
        refreshPerformancePanel();
    };
    panel.onDeleteScene = [this](int i) { confirmDeleteScene(i); };
    panel.onEditScene = [this](int i, const SceneSlot& slot) { sceneStore->updateSceneDetails(i, slot); };
    panel.onSetlistChanged = [this](const SceneSetlist& setlist) {
        sceneStore->setSetlist(setlist);
        refreshPerformancePanel();
        resized();
        repaint(layout.liveScenePanel);
    };
    // The pad's key is cleared before its panel is refreshed, so the panel reads the stopped
    // state. The MIDI reset runs whether or not a pad exists.
    panel.onPanic = [this] {
        if (auto* pad = host->getPadProcessor())
            pad->setKey(-1);
        if (padPanel != nullptr)
            padPanel->refreshFromProcessor();
        host->resetMidiTransport(false);
    };
    panel.onSafePiano = [this] { host->getStageSafety().loadSafePiano(); };
    panel.onStageTest = [this] { host->getStageSafety().runStageTest(); };
    panel.onAutoPatch = [this] { host->getStageSafety().chooseWorshipSuggestion(); };
    panel.onPlayback = [this] { host->getDeviceCallbackPath().getStems().chooseStems(); };
    // A pad window that is already open is only raised, because togglePadWindow would close it.
    panel.onPadWindow = [this] {
        if (padPanel != nullptr && padPanel->isVisible())
            padPanel->toFront(false);
        else
            togglePadWindow();
    };
    // Without an engine the value goes nowhere, but the save is still requested.
    panel.onSustainChanged = [this](bool on) {
        if (auto* engine = findTimbresProcessor())
            te::setParameterValue(engine->globalParameters().gsus, on ? 1.0f : 0.0f);
        host->requestChainSave(false);
    };
    panel.onTransposeChanged = [this](int semitones) {
        if (auto* engine = findTimbresProcessor())
            te::setParameterValue(engine->globalParameters().gtransp, (float) semitones);
        // The limit of 12 semitones applies to the pad alone: for 15 the engine's parameter is
        // handed 15 and the pad gets 12.
        if (auto* pad = host->getPadProcessor())
            pad->setTranspose(juce::jlimit(-12, 12, semitones));
        host->requestChainSave(false);
    };
    panel.onPadVolumeChanged = [this](float v) {
        if (auto* pad = host->getPadProcessor())
            pad->setGain(v);
        host->requestChainSave(false);
    };
    // The selection is stored before the panel closes, so the page that comes back already finds
    // it. Tiles are limited to -1 to 13.
    panel.onLayerSelected = [this](int tile) {
        if (auto* engine = findTimbresProcessor())
            engine->selectedChannel.exchange(juce::jlimit(-1, 13, tile));
        closePerformancePanel();
    };
    panel.onExportService = [this] { exportServiceFile(); };
    panel.onImportService = [this] { chooseServiceImportFile(); };
    panel.onUndo = [this] { sceneStore->undoSceneChange(); };
    panel.onRedo = [this] { sceneStore->redoSceneChange(); };

    // Added as a hidden child; it becomes visible only through layOutPerformancePanel.
    addChildComponent(panel);
    // The hook is set before the first refresh, which goes through the store and comes back by way
    // of pushPerformancePanel. Until the panel is opened that push returns at once.
    sceneLink->window.performancePanelChanged = [this] { pushPerformancePanel(); };
    refreshPerformancePanel();

    // QA runs open the panel in the view they name ("palco" or "setlist").
    const auto qa = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_PERFORMANCE_PANEL", {}).trim();
    if (qa.isNotEmpty())
    {
        // The opening is delayed by 400 ms, so the window may be gone or the host closing by then;
        // both are checked. "setlist" in any letter case gives view 1, any other non-empty value
        // view 0.
        juce::Component::SafePointer<MainComponent> safe(this);
        const int view = qa.equalsIgnoreCase("setlist") ? 1 : 0;
        juce::Timer::callAfterDelay(400, [safe, view] {
            if (safe != nullptr && !safe->getAudioHost().isClosing())
                safe->openPerformancePanel(view);
        });
    }
}

void MainComponent::openPerformancePanel(int viewMode)
{
    if (performancePanel == nullptr)
        return;
    // Has to be set before the refresh, since pushPerformancePanel does nothing while the panel
    // counts as hidden.
    performancePanelShown = true;
    // The copies are the store's before the first paint.
    refreshPerformancePanel();
    performancePanel->setViewMode(viewMode);
    // Lays the panel out in its open state; the bounds are read for the log only after this, as
    // they were empty while it was hidden.
    resized();
    const auto b = performancePanel->getBounds();
    juce::Logger::writeToLog("PERFORMANCE: painel aberto view=" + juce::String(performancePanel->getViewMode())
                             + " bounds=" + juce::String(b.getX()) + "," + juce::String(b.getY()) + ","
                             + juce::String(b.getWidth()) + "," + juce::String(b.getHeight()));
    repaint();
}

void MainComponent::refreshPerformancePanel()
{
    if (sceneStore != nullptr)
        sceneStore->refreshPerformancePanel();
}

// Copies the store, pad and engine state into the panel. Calls made while it is hidden are
// dropped, so openPerformancePanel must refresh it on opening.
void MainComponent::pushPerformancePanel()
{
    if (performancePanel == nullptr || !performancePanelShown)
        return;
    auto* pad = host->getPadProcessor();
    auto* engine = findTimbresProcessor();
    // Null without an engine; the panel then shows sustain off and transpose 0. A missing pad is
    // shown as key -1 and gain 0.
    const auto& gp = engine != nullptr ? &engine->globalParameters() : nullptr;
    const bool sustain = gp != nullptr && gp->gsus != nullptr && gp->gsus->get();
    const int transpose = gp != nullptr && gp->gtransp != nullptr ? gp->gtransp->get() : 0;
    const auto& store = *sceneStore;
    performancePanel->setScenes(store.getSlots(), store.getSetlist(), store.getActiveScene(),
                                store.getPreparedEmptyScene(), pad != nullptr ? pad->getKey() : -1,
                                pad != nullptr ? pad->getGain() : 0.0f, sustain, transpose);
    performancePanel->setHistoryButtons(store.history().canUndo(), store.history().canRedo());
}

void MainComponent::layOutPerformancePanel(juce::Rectangle<int> area)
{
    if (performancePanel == nullptr)
        return;
    // Hidden with an empty area unless opened; when open it covers the page area.
    performancePanel->setBounds(performancePanelShown ? area : juce::Rectangle<int>());
    performancePanel->setVisible(performancePanelShown);
    // Raised again at each layout, so that page components brought forward in the meantime do not
    // stay above it.
    if (performancePanelShown)
        performancePanel->toFront(false);
}
