// Stage safety actions, save-all and the header toggles of the main window.
// Each body is the smallest that keeps the header's buttons working.
#include "main/MainComponent.h"

#include "shell/StageSafetyDock.h"

void MainComponent::panic() { stopPadsAndRecentreMidi(false); }
void MainComponent::releaseNotes() { resetMidiTransport(false); }
void MainComponent::placeSafetyDock() { safetyDock->setBounds(layout.safetyDock); safetyDock->toFront(false); }
void MainComponent::stopPadsAndRecentreMidi(bool keepSynthPad) { juce::ignoreUnused(keepSynthPad); resetMidiTransport(false); }
void MainComponent::saveAll() { saveChainState(); }
void MainComponent::toggleBrevox() {}
void MainComponent::setAudioInputEnabled(bool enabled) { setInputEnabled(enabled); }
void MainComponent::setBottomDock(bool notes) { notesDockChosen = notes; resized(); }
void MainComponent::setMasterLevel(double db) { juce::ignoreUnused(db); }
