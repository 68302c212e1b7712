#pragma once

#include "midi/CcMapDispatch.h"
#include "midi/CcRouteTable.h"
#include "midi/HeldNoteTable.h"
#include "midi/LearnCaptureQueue.h"
#include "midi/MidiActionQueue.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiInputPath.h"
#include "midi/MidiMapPersistence.h"
#include "midi/MidiMapState.h"
#include "midi/NoteMapDispatch.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

class MidiMapHost;
class OperationCounter;

// The MIDI map engine as the main component owns it: the maps, the fixed
// real-time tables, the input path and both dispatches, wired together. The
// main component forwards its juce::MidiInputCallback and juce::AsyncUpdater
// overrides here and implements MidiMapHost for the rest of the program.
// Threads: handleIncomingMidiMessage on the MIDI thread; handleAsyncUpdate and
// the map operations on the message thread (see each part for its locks).
class MidiMapEngine : public juce::MidiInputCallback
{
public:
    // alive: the owner's liveness flag (cleared when it is being destroyed);
    // operations: the application's count of operations in flight (may be null).
    MidiMapEngine(MidiMapHost& host, std::shared_ptr<std::atomic<bool>> alive, OperationCounter* operations);
    ~MidiMapEngine() override;

    // juce::MidiInputCallback (MIDI thread)
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Message thread, woken through MidiMapHost::triggerAsyncUpdate.
    void handleAsyncUpdate();

    // Learn hooks run by handleAsyncUpdate (the learn side installs them).
    std::function<void()> learnCcMapping;     // drains the capture queue
    std::function<void()> reportLearnResults; // learn result reports and prompt

    MidiMapState& getState() noexcept { return *state; }
    MidiInputPath& getInputPath() noexcept { return *inputPath; }
    NoteMapDispatch& getNoteMapDispatch() noexcept { return *noteDispatch; }
    CcMapDispatch& getCcMapDispatch() noexcept { return *ccDispatch; }
    MidiActionRunner& getActionRunner() noexcept { return *runner; }
    CcRouteTable& getRouteTable() noexcept { return *routes; }
    HeldNoteTable& getHeldNotes() noexcept { return *heldNotes; }
    LearnCaptureQueue& getCaptureQueue() noexcept { return *capture; }
    MidiActionQueue& getActionQueue() noexcept { return *actions; }
    MidiMapHost& getHost() noexcept { return host; }

    // The table part of the main component's MIDI transport reset (message
    // thread): held notes always, pedals and the sustain merge without keepPads.
    void resetMidiTransportTables(bool keepPads);

    // The maps on disk (message thread). openPersistence runs the start-up
    // recovery and restores the maps from the settings folder; from then on
    // every update saves the pair when a map changed, and the engine flushes
    // the pair when it goes away. Null before it was opened.
    void openPersistence(const juce::File& settingsFolder, MidiMapPersistence::Feedback feedback = {});
    MidiMapPersistence* getPersistence() noexcept { return persistence.get(); }
    // Saves both maps as a pair now (learn saves a new binding here); false
    // when refused or failed, or before the persistence was opened.
    bool saveMidiMapPair() { return persistence != nullptr && persistence->saveMidiMapPair(); }

private:
    void runQueuedActions();

    MidiMapHost& host;
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<MidiMapState> state;
    std::unique_ptr<CcRouteTable> routes;
    std::unique_ptr<HeldNoteTable> heldNotes;
    std::unique_ptr<LearnCaptureQueue> capture;
    std::unique_ptr<MidiActionQueue> actions;
    std::unique_ptr<MidiActionRunner> runner;
    std::unique_ptr<NoteMapDispatch> noteDispatch;
    std::unique_ptr<MidiInputPath> inputPath;
    std::unique_ptr<CcMapDispatch> ccDispatch;
    std::unique_ptr<MidiMapPersistence> persistence;
};
