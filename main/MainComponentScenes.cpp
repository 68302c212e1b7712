// The main window's side of the live scenes: the store is built here, joined
// to the audio host through its link, and its results reach the scene views,
// the master fader and the notice banner.
#include "main/MainComponent.h"

#include "editor/TimbresEditor.h"
#include "main/DeviceCallbackPath.h"
#include "main/LiveSceneActions.h"
#include "main/OwnedAlerts.h"
#include "main/SceneStoreLink.h"
#include "main/StemsPlayer.h"
#include "midi/MidiMapEngine.h"
#include "midi/persist/DamagedStateWarning.h"
#include "pads/ui/PadPanel.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/SceneMessages.h"
#include "scenes/SceneStore.h"
#include "scenes/SceneStrip.h"
#include "scenes/ScenesPage.h"

#include <cmath>

// Order matters here: the link and its window callbacks exist before the store that is built on
// the link, the saved scenes are loaded before the views get their first list, and the views are
// wired to one another before that first push. Moving a step up leaves a view empty or a callback
// unset when it is needed.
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
    // A slot outside 0 to kSceneSlots - 1 becomes -1, the value for no target, so the panel gets
    // either a real slot index or -1.
    w.panelTargetChanged = [this](int slot) {
        liveScenes->setTargetIndex(slot >= 0 && slot < kSceneSlots ? slot : -1);
        liveScenes->refreshControls();
        liveScenes->repaint();
    };
    // A panel warning goes through showPanelWarning, which picks panel or banner by visibility,
    // while the live warning below goes straight to the banner.
    w.panelWarning = [this](const juce::String& text) { showPanelWarning(text); };
    w.showLiveWarning = [this](const juce::String& text) { showNotice(text); };
    // The slider moves without notifying its listeners; otherwise a level reported by the store
    // would come back as if the user had dragged the fader.
    w.showMasterFader = [this](float db) { masterSlider.setValue(db, juce::dontSendNotification); };
    w.performancePanelVisible = [this] { return performancePanelShown; };
    // The instrument page's editor is not its engine's active editor, so the
    // link cannot find it: every applied or restored scene empties its history here.
    w.clearEditorHistory = [this] {
        if (auto* console = pages.console())
            console->clearEditHistory();
    };

    // The scenes live beside the settings file. Without one, a folder under the user's application
    // data takes its place, so the store gets a folder either way.
    auto* settings = host->getSettingsFile();
    const auto folder =
        settings != nullptr
            ? settings->getFile().getParentDirectory()
            : juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW");
    sceneStore = std::make_unique<SceneStore>(*sceneLink, folder);
    sceneStore->loadLiveScenes();

    // The host reaches the scenes through these hooks, so its shortcuts, tap tempo and saving end
    // in the same store and methods as the window's own buttons.
    auto& hooks = host->sceneHooks;
    hooks.recallShortcut = [this](int i) { recallSceneShortcut(i); };
    hooks.nextIndex = [this](int d) { return sceneStore->nextSceneIndex(d); };
    hooks.tapTempo = [this] { registerTapTempo(); };
    hooks.captureForSave = [this] { return captureForSave(); };
    hooks.saveLiveScenes = [this] { return sceneStore->saveLiveScenes(); };
    hooks.refreshPerformance = [this] { refreshPerformancePanel(); };
    // NaN stands for no scene tempo and is returned while the active scene index is negative. NaN
    // compares unequal even to itself, so a reader has to test it with std::isnan.
    host->getDeviceCallbackPath().getStems().sceneTempo = [this] {
        return sceneStore->getActiveScene() >= 0 ? sceneLink->getPlaybackTempo() : std::nan("");
    };

    // The live panel's gestures reach the store; applyScene and captureScene
    // refresh every scene view with the store's list afterwards.
    liveScenes->onRecallScene = [this](int i) { return applyScene(i, 0, false); };
    liveScenes->onSaveScene = [this](int i) { return captureScene(i); };
    liveScenes->onRenameScene = [this](int i, const juce::String& name) { sceneStore->renameScene(i, name); };
    liveScenes->onDeleteScene = [this](int i) { confirmDeleteScene(i); };
    // This is the second half of sceneViewsChanged: the live panel gets the list, and from here
    // the page and the strip get the same one. It must be set before the first sceneViewsChanged
    // below, or both would miss the loaded scenes.
    liveScenes->onScenesChanged = [this](const SceneSlots& slots, int active) {
        scenesPage->setScenes(slots, active);
        sceneStrip->setScenes(slots, active);
    };
    wireScenesPageAndStrip();

    liveActions = std::make_unique<LiveSceneActions>();
    liveActions->onNewScene = [this] { prepareNewScene(); };
    liveActions->onZeroAll = [this] { confirmZeroAllTimbres(); };
    liveActions->onTapTempo = [this] { registerTapTempo(); };
    // addChildComponent leaves the buttons hidden; their visibility then comes from the live panel
    // they follow.
    addChildComponent(*liveActions);
    liveActions->followVisibilityOf(*liveScenes);

    sceneViewsChanged();
    warnDamagedStateFiles();
    // The startup scene is applied from a posted message, after this build has returned. Closing
    // is tested twice because the host may begin to close, or the window may go, between the post
    // and the call.
    if (!host->isClosing())
    {
        juce::Component::SafePointer<MainComponent> safe(this);
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr && !safe->getAudioHost().isClosing())
                safe->sceneStore->reconcileStartupScene(0);
        });
    }
}

void MainComponent::sceneViewsChanged()
{
    activeScene = sceneStore->getActiveScene();
    // The live panel passes the list on to the other scene views.
    liveScenes->setScenes(sceneStore->getSlots(), activeScene);
}

// An empty text still reaches the panel, where it replaces the last warning, but it never raises
// the banner.
void MainComponent::showPanelWarning(const juce::String& text)
{
    liveScenes->setWarning(text);
    // Outside Live mode the panel is hidden: the banner says it instead.
    if (!liveScenes->isVisible() && text.isNotEmpty())
        showNotice(text);
}

// The views are refreshed whatever the result, so they show the store's real state after a failed
// capture too. applyScene below does the same.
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

// The host gets a plain int: -1 when the store chooses no slot and nothing is captured, otherwise
// the SceneResult's value. A result other than Ok is also shown in the banner, as the host's
// caller has no view of the scenes.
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

// Indexes count from 0 and the texts from 1: index 2 asks about "cena 3", and an unnamed scene is
// quoted as "3". An index out of range or an empty slot opens no box.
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
    // A focused button answers Return by itself, which would bypass the shortcut given to
    // "Cancelar". The button is found by its text, so this string must stay the same as the one in
    // addButton.
    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "Apagar")
            b->setWantsKeyboardFocus(false);
    // If another top-level window stays on top, the box must too, or it would open underneath and
    // block the window unseen.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow(i); w != nullptr && w != box && w->isAlwaysOnTop())
            box->setAlwaysOnTop(true);
    juce::Component::SafePointer<MainComponent> safe(this);
    ownedalerts::own(this, *box);
    // The last argument makes the box delete itself when dismissed, so nothing here frees it. The
    // window may be gone by then, hence the SafePointer; a result other than 1 leaves the scene
    // alone.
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
    // "Zerar" answers 1, "Cancelar" (and Escape) 0.
    ownedalerts::showAsync(
        this,
        juce::MessageBoxOptions()
            .withIconType(juce::MessageBoxIconType::WarningIcon)
            .withTitle("Zerar todos os timbres")
            .withMessage(juce::String::fromUTF8(
                "Isso remove os timbres e plugins dos canais e deixa todos os faders no fundo.\n\n"
                "As cenas que j\xc3\xa1 foram salvas n\xc3\xa3o ser\xc3\xa3o apagadas."))
            .withButton("Zerar")
            .withButton("Cancelar"),
        [safe](int result) {
            if (result != 1)
                return;
            // The work starts 20 ms after the answer, once this callback has returned, so the
            // window is checked again before use. The views are refreshed on success and on
            // failure, then the outcome is shown.
            juce::Timer::callAfterDelay(20, [safe] {
                if (safe == nullptr)
                    return;
                const bool ok = safe->sceneStore->zeroAllTimbres();
                safe->sceneViewsChanged();
                safe->showPanelWarning(ok ? "TIMBRES ZERADOS - CENAS SALVAS PRESERVADAS"
                                          : "NAO FOI POSSIVEL ZERAR COM SEGURANCA");
            });
        });
}

// The scenes page and the header's strip: each action goes to the store, whose
// change refreshes every scene view (sceneViewsChanged).
void MainComponent::wireScenesPageAndStrip()
{
    scenesPage->onLoadScene = [this](int i) { return applyScene(i, 0, false); };
    scenesPage->onSaveScene = [this](int i) { return captureScene(i); };
    scenesPage->onEditScene = [this](int i, const SceneSlot& details) { sceneStore->updateSceneDetails(i, details); };
    scenesPage->onDeleteScene = [this](int i) { confirmDeleteScene(i); };
    scenesPage->currentSceneIndex = [this] { return sceneStore->currentSceneIndex(); };
    // The strip ignores the result: the shortcut reports an empty slot itself.
    sceneStrip->onRecallScene = [this](int i) {
        recallSceneShortcut(i);
        return SceneResult::Ok;
    };
    sceneStrip->onOpenScenesPage = [this] { openScenesPage(); };
}

// The scene views' UI scale: the window's, from its size.
float MainComponent::sceneViewScale() const
{
    // The tighter side decides, with 1600 x 900 as scale 1: 1280 x 720 gives 0.8, and 1920 x 600
    // gives 0.67 from its height. The limits hold at 0.44 and 1.4.
    return juce::jlimit(0.44f, 1.4f, juce::jmin(getHeight() / 900.0f, getWidth() / 1600.0f));
}

// A new scene is the first unfilled slot, applied like any other: with slots 0 and 1 filled, slot
// 2 is applied. Empty is therefore an expected result and raises no warning. The method returns
// right after, so the slots reference is not read again once applyScene has run.
void MainComponent::prepareNewScene()
{
    const auto& slots = sceneStore->getSlots();
    for (int i = 0; i < kSceneSlots; ++i)
        if (!slots[(size_t) i].filled)
        {
            const auto r = applyScene(i, 0, false);
            if (r != SceneResult::Ok && r != SceneResult::Empty)
                showPanelWarning(sceneResultMessage(r, i));
            return;
        }
    showPanelWarning("TODAS AS CENAS JA ESTAO PREENCHIDAS");
}

// Runs after loadLiveScenes, since the store's suspended state is part of the answer. Without a
// persistence object both map flags stay false.
void MainComponent::warnDamagedStateFiles()
{
    bool ccProtected = false, noteProtected = false;
    if (auto* persistence = host->getMidiMapEngine().getPersistence())
    {
        ccProtected = persistence->getFlags().ccMapProtected;
        noteProtected = persistence->getFlags().noteMapProtected;
    }
    const bool scenesProtected = sceneStore->isWriteSuspended();
    // The scenes file is examined for damage only when writing is suspended; the && skips that
    // check otherwise.
    const auto warning = describeDamagedStateFiles(
        ccProtected, noteProtected, scenesProtected,
        scenesProtected && isLiveScenesFileDamaged(sceneStore->liveScenesFile()));
    if (!warning.show)
        return;
    juce::Logger::writeToLog("AVISO: " + warning.title);
    // Posted: the box must come up over the main window, which is shown only
    // after its content is built; a modal box under it would block the window.
    juce::Component::SafePointer<MainComponent> safe(this);
    juce::MessageManager::callAsync([safe, warning] {
        if (safe != nullptr)
            ownedalerts::showAsync(safe.getComponent(), juce::MessageBoxOptions()
                                                            .withIconType(juce::MessageBoxIconType::WarningIcon)
                                                            .withTitle(warning.title)
                                                            .withMessage(warning.text)
                                                            .withButton("Entendi"));
    });
}
