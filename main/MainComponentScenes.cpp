// The main window's side of the live scenes: the store is built here, joined
// to the audio host through its link, and its results reach the scene views,
// the master fader and the notice banner.
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "main/DeviceCallbackPath.h"
#include "main/SceneStoreLink.h"
#include "main/StemsPlayer.h"
#include "pads/ui/PadPanel.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/SceneMessages.h"
#include "scenes/SceneStore.h"
#include "scenes/SceneStrip.h"
#include "scenes/ScenesPage.h"

#include <cmath>

void MainComponent::buildSceneStore()
{
    sceneLink = std::make_unique<SceneStoreLink>(*host);
    auto& w = sceneLink->window;
    w.scenesChanged = [this] { sceneViewsChanged(); };
    w.repaintSceneArea = [this] { repaint(layout.liveScenePanel); };
    w.refreshPadPanel = [this] {
        if (padPanel != nullptr)
            padPanel->repaint();
    };
    w.panelTargetChanged = [this](int) { sceneViewsChanged(); };
    w.panelWarning = [this](const juce::String& text) { showNotice(text); };
    w.showLiveWarning = [this](const juce::String& text) { showNotice(text); };
    w.showMasterFader = [this](float db) { masterSlider.setValue(db, juce::dontSendNotification); };
    w.performancePanelVisible = [this] { return performancePanelShown; };
    // The instrument page's editor is not its engine's active editor, so the
    // link cannot find it: every applied or restored scene empties its history here.
    w.clearEditorHistory = [this] {
        if (auto* console = pages.console())
            console->clearEditHistory();
    };

    auto* settings = host->getSettingsFile();
    const auto folder =
        settings != nullptr
            ? settings->getFile().getParentDirectory()
            : juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW");
    sceneStore = std::make_unique<SceneStore>(*sceneLink, folder);
    sceneStore->loadLiveScenes();

    auto& hooks = host->sceneHooks;
    hooks.recallShortcut = [this](int i) { recallSceneShortcut(i); };
    hooks.nextIndex = [this](int d) { return sceneStore->nextSceneIndex(d); };
    hooks.tapTempo = [this] { registerTapTempo(); };
    hooks.captureForSave = [this] { return captureForSave(); };
    hooks.saveLiveScenes = [this] { return sceneStore->saveLiveScenes(); };
    host->getDeviceCallbackPath().getStems().sceneTempo = [this] {
        return sceneStore->getActiveScene() >= 0 ? sceneLink->getPlaybackTempo() : std::nan("");
    };

    liveScenes->onRecall = [this](int i) {
        const auto r = applyScene(i, 0, false);
        return r == SceneResult::Ok || r == SceneResult::Empty;
    };
    liveScenes->onCapture = [this](int i) { return captureScene(i) == SceneResult::Ok; };
    liveScenes->onRename = [this](int i, const juce::String& name) { sceneStore->renameScene(i, name); };
    liveScenes->onDelete = [this](int i) { confirmDeleteScene(i); };
    scenesPage->onRecall = liveScenes->onRecall;
    scenesPage->onCapture = liveScenes->onCapture;
    scenesPage->onDelete = [this](int i) { confirmDeleteScene(i); };
    scenesPage->selectedScene = [this] { return sceneStore->currentSceneIndex(); };

    sceneViewsChanged();
    if (!isClosing())
    {
        juce::Component::SafePointer<MainComponent> safe(this);
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr && !safe->isClosing())
                safe->sceneStore->reconcileStartupScene(0);
        });
    }
}

void MainComponent::sceneViewsChanged()
{
    activeScene = sceneStore->getActiveScene();
    liveScenes->setActiveIndex(activeScene);
    scenesPage->setActiveIndex(sceneStore->currentSceneIndex());
    if (liveScenes->onScenesChanged)
        liveScenes->onScenesChanged(activeScene);
}

SceneResult MainComponent::captureScene(int index)
{
    const auto r = sceneStore->captureScene(index);
    sceneViewsChanged();
    return r;
}

SceneResult MainComponent::applyScene(int index, int attempt, bool keep)
{
    const auto r = sceneStore->applyScene(index, attempt, keep);
    sceneViewsChanged();
    return r;
}

int MainComponent::captureForSave()
{
    const int slot = sceneStore->chooseCaptureSlot();
    if (slot < 0)
        return -1;
    const auto r = captureScene(slot);
    if (r != SceneResult::Ok)
        showNotice(sceneBusyMessage(r, false, slot));
    return (int) r;
}

void MainComponent::registerTapTempo()
{
    sceneStore->registerTapTempo();
}

void MainComponent::confirmDeleteScene(int index)
{
    const auto& slots = sceneStore->getSlots();
    if (index < 0 || index >= kSceneSlots || !slots[(size_t) index].filled)
        return;
    const auto& slot = slots[(size_t) index];
    const auto shown = slot.name.isNotEmpty() ? slot.name : juce::String(index + 1);
    auto* box = new juce::AlertWindow(
        "Apagar cena " + juce::String(index + 1),
        "A cena \"" + shown + juce::String::fromUTF8("\" ser\xc3\xa1 apagada. Isso n\xc3\xa3o tem como desfazer."),
        juce::MessageBoxIconType::WarningIcon);
    // Only a click deletes: Return and Escape both cancel.
    box->addButton("Apagar", 1);
    box->addButton("Cancelar", 0, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "Apagar")
            b->setWantsKeyboardFocus(false);
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow(i); w != nullptr && w != box && w->isAlwaysOnTop())
            box->setAlwaysOnTop(true);
    juce::Component::SafePointer<MainComponent> safe(this);
    box->enterModalState(true, juce::ModalCallbackFunction::create([safe, index](int result) {
                             if (result == 1 && safe != nullptr)
                             {
                                 safe->sceneStore->deleteScene(index);
                                 safe->sceneViewsChanged();
                             }
                         }),
                         true);
}

void MainComponent::confirmZeroAllTimbres()
{
    juce::Component::SafePointer<MainComponent> safe(this);
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::WarningIcon, "Zerar todos os timbres",
        juce::String::fromUTF8("Isso remove os timbres e plugins dos canais e deixa todos os faders no fundo.\n\n"
                               "As cenas que j\xc3\xa1 foram salvas n\xc3\xa3o ser\xc3\xa3o apagadas."),
        "Zerar", "Cancelar", nullptr, juce::ModalCallbackFunction::create([safe](int result) {
            if (result != 1)
                return;
            juce::Timer::callAfterDelay(20, [safe] {
                if (safe == nullptr)
                    return;
                const bool ok = safe->sceneStore->zeroAllTimbres();
                safe->sceneViewsChanged();
                safe->showNotice(ok ? "TIMBRES ZERADOS - CENAS SALVAS PRESERVADAS"
                                    : "NAO FOI POSSIVEL ZERAR COM SEGURANCA");
            });
        }));
}
