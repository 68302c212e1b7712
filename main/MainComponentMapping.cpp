#include "main/MainComponent.h"

#include "main/GraphSlots.h"
#include "main/MappingCatalogue.h"
#include "midi/CcMapDispatch.h"
#include "midi/MappingEditor.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapPersistence.h"
#include "midi/ui/MidiMappingPanel.h"
#include "pads/ui/PadPanel.h"
#include "scenes/SceneStore.h"
#include "midi/MidiInputList.h"

// The mapping page as the main window runs it: its ten callbacks reach the
// map engine (selection, editing, deletion, clearing, import and export),
// and the command catalogue is rebuilt from the live maps while the page is
// visible (once a second and after every change). Message thread.

namespace
{
// The page's gestures in the log, as the other navigation is.
void logPage(const juce::String& what)
{
    juce::Logger::writeToLog("MIDI MAP: pagina: " + what);
}
} // namespace

void MainComponent::wireMappingPage()
{
    auto& page = *mappingPanel;
    auto& editor = host->getMidiLearn().getEditor();
    page.onLearnModeChanged = [this](bool on) {
        logPage(on ? "aprendizado ligado" : "aprendizado desligado");
        setLearnArmedFromMappingPage(on);
    };
    page.onDetectDevices = [this] {
        host->reindexMidiInputs();
        // A fetch now, whatever the age of the cached list.
        const auto inputs = host->getMidiInputList().snapshot(juce::Time::getMillisecondCounter());
        if (inputs.isEmpty())
            mappingPanel->showToast("Nenhum controlador MIDI encontrado", 4);
        else
            mappingPanel->showToast(juce::String(inputs.size()) + " dispositivo(s) MIDI encontrado(s)", 3);
        refreshMappingCommands();
    };
    page.onMapOnScreen = [this] {
        // Learn mode over the console takes over: the page hides with its own learning off.
        openQuickLearnMode();
    };
    page.onImport = [this] { chooseMidiMapImportFile(); };
    page.onExport = [this] { exportMidiMapBundle(); };
    page.onClearMaps = [this](bool confirmed) {
        logPage(confirmed ? "limpar confirmado" : "limpar");
        // The page's two clicks drive the header's clear confirmation: the
        // first arms it, the confirming one makes sure it is armed and then
        // clears. Delivered after the click's own handling has ended.
        juce::WeakReference<MainComponent> weak(this);
        juce::MessageManager::callAsync([weak, confirmed] {
            if (weak == nullptr)
                return;
            auto* maps = weak->host->getMidiMapEngine().getPersistence();
            if (maps == nullptr)
                return;
            if (!confirmed)
            {
                if (!maps->isClearArmed())
                    weak->clearAllMidiMaps();
                return;
            }
            if (!maps->isClearArmed())
                weak->clearAllMidiMaps();
            weak->clearAllMidiMaps();
            weak->refreshMappingCommands();
        });
    };
    page.onCommandSelected = [this, &editor](const MappingCommand& row) {
        logPage("comando escolhido: " + row.label);
        if (host->getMidiLearn().getSession().isLearnActive())
            editor.selectLearnTarget(row);
    };
    page.onCommandAction = [&editor](const MappingCommand& row) {
        logPage("remover mapeamento: " + row.label);
        editor.deleteMapping(row);
    };
    page.onArmCommand = [&editor](const MappingCommand& row) {
        logPage("armar: " + row.label);
        editor.selectLearnTarget(row);
    };
    page.onSaveCommand = [&editor](const MappingCommand& row) {
        logPage("salvar: " + row.label + " " + row.controlText + " canal " + juce::String(row.midiChannel));
        editor.saveEditedMapping(row);
    };

    // A QA run may open the page at start, as "Mapeamentos" would.
    if (juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_MAPPING_PAGE", {}).isNotEmpty())
    {
        juce::WeakReference<MainComponent> weak(this);
        juce::MessageManager::callAsync([weak] {
            if (weak != nullptr)
                weak->showMappingPage(true);
        });
    }
}

void MainComponent::openMappingPageFromLearn()
{
    logNavigation("Mapeamentos");
    // The list shows what is learned and saved: learn mode ends (and saves the
    // maps) before the page opens; its own "Modo de aprendizado" arms learning
    // again with the page open.
    closeMidiLearnMode();
    showMappingPage(true);
}

void MainComponent::showMappingPage(bool show)
{
    if (show == mappingPanel->isVisible())
        return;
    // Learning armed from the page ends with it: nothing would show it otherwise.
    if (!show && mappingPanel->isLearnActive())
    {
        setLearnArmedFromMappingPage(false);
        mappingPanel->enterLearnClosedState();
    }
    mappingPanel->setVisible(show);
    juce::Logger::writeToLog(show ? "NAV: mapeamentos MIDI aberto" : "NAV: mapeamentos MIDI fechado");
    if (!show)
        return;
    resized();
    mappingPanel->toFront(true);
    refreshMappingCommands();
}

void MainComponent::refreshMappingCommands()
{
    if (mappingPanel == nullptr || !mappingPanel->isVisible())
        return;
    MappingCatalogue::Sources in;
    in.resolver = &host->getMidiLearn().getEditor().getResolver();
    in.maps = &host->getMidiMapEngine().getState();
    in.engine = findTimbresProcessor();
    auto& slots = host->getGraphSlots();
    for (int s = 0; s < GraphSlots::numSlots && in.engine != nullptr; ++s)
        if (slots[s].processor.load() == (juce::AudioProcessor*) in.engine)
        {
            in.engineSlot = s;
            break;
        }
    const auto& scenes = sceneStore->getSlots();
    for (size_t i = 0; i < in.sceneNames.size() && i < scenes.size(); ++i)
        in.sceneNames[i] = scenes[i].name;
    // The present inputs and those the program listens to.
    in.devices = host->getMidiInputList().snapshot(juce::Time::getMillisecondCounter());
    const auto enabled = host->listenedMidiInputIdentifiers();
    in.isInputEnabled = [enabled](const juce::String& id) { return enabled.contains(id); };
    in.prettyDeviceName = [this](const juce::String& name) { return displayDeviceName(name).trim(); };

    auto catalogue = MappingCatalogue::build(in);
    mappingPanel->setDevice(catalogue.deviceName, catalogue.deviceConnected);
    mappingPanel->setMappingCount(catalogue.mappingCount);
    mappingPanel->setCommands(std::move(catalogue.commands));
}
