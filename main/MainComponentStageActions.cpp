// The main window's side of the stage actions and header toggles: the work is
// the audio host's (StageSafety, SaveAll, HeaderToggles); here the window
// places the safety dock and keeps its controls in line with the results.
#include "main/MainComponent.h"

#include "main/SafetyDockPlacement.h"
#include "shell/StageToast.h"
#include "shell/StageSafetyDock.h"

void MainComponent::placeSafetyDock()
{
    if (safetyDock == nullptr || placingSafetyDock)
        return;
    // Showing, hiding or raising the dock changes the children again.
    const juce::ScopedValueSetter<bool> placing(placingSafetyDock, true);
    SafetyDockPlacement::Scene scene { *this };
    scene.dock = safetyDock.get();
    scene.toast = noticeBanner.get();
    scene.preferred = layout.safetyDock;
    scene.headerHeight = layout.headerHeight;
    scene.railMode = layout.railMode;
    scene.audioSettings = pages.audioSettingsPage();
    scene.aboutPanel = pages.aboutPanel();
    scene.libraryCatalog = pages.catalogPanel();
    scene.catalogContent = layout.content;
    SafetyDockPlacement::apply(scene);
    if (safetyDock->isVisible() && getIndexOfChildComponent(safetyDock.get()) != getNumChildComponents() - 1)
        safetyDock->toFront(false);
}

void MainComponent::switchAudioInput(bool wanted)
{
    host->setInputEnabled(wanted);
    if (wanted && !host->isInputForwardingEnabled())
        header.inputSwitch.setToggleState(false, juce::dontSendNotification);
}

void MainComponent::setBottomDock(bool notes)
{
    host->getHeaderToggles().setBottomDock(notes);
    resized();
}
