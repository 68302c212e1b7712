/*
 * Builds and connects the parts of the MIDI map, hands incoming messages to the input path and
 * does the follow-up work on the message thread. Each update goes through learning, CC routes and
 * values, queued actions, learn reports and then saving, so a map changed early in an update is
 * there for its save.
 */
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "nord/panel/LearnableNordControl.h"

MidiMapEngine::MidiMapEngine(MidiMapHost& h, std::shared_ptr<std::atomic<bool>> aliveFlag,
                             OperationCounter* operations)
    : host(h), alive(std::move(aliveFlag))
{
    if (alive == nullptr)
        alive = std::make_shared<std::atomic<bool>>(true);
    // The MIDI thread checks panel commands; it must not be the one to build the answers.
    faithful::prepareLearnableNordControls();
    // Each part takes references to earlier ones, and ccDispatch also needs the lock from
    // inputPath. The members are declared in this same order, so they are destroyed in reverse,
    // users before what they use.
    state = std::make_unique<MidiMapState>();
    routes = std::make_unique<CcRouteTable>();
    heldNotes = std::make_unique<HeldNoteTable>();
    capture = std::make_unique<LearnCaptureQueue>();
    actions = std::make_unique<MidiActionQueue>();
    runner = std::make_unique<MidiActionRunner>(host);
    noteDispatch = std::make_unique<NoteMapDispatch>(*state, *heldNotes, *actions, host);
    inputPath = std::make_unique<MidiInputPath>(*state, *routes, *heldNotes, *noteDispatch, *actions, *capture, host);
    ccDispatch = std::make_unique<CcMapDispatch>(*state, *routes, *runner, host, inputPath->getMidiInputLock(),
                                                 operations);
    ccDispatch->rebuildCcRouteTable(true);
}

MidiMapEngine::~MidiMapEngine()
{
    // Flushes in the destructor body, while the map state given to persistence still exists.
    if (persistence != nullptr)
        persistence->shutdownFlush();
}

void MidiMapEngine::openPersistence(const juce::File& settingsFolder, MidiMapPersistence::Feedback feedback)
{
    persistence = std::make_unique<MidiMapPersistence>(*state, host, settingsFolder, std::move(feedback));
    persistence->startUp();
    ccDispatch->rebuildCcRouteTable(true);
}

void MidiMapEngine::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    inputPath->handleIncomingMidiMessage(source, message);
}

void MidiMapEngine::handleAsyncUpdate()
{
    // Returning here pops nothing, so queued actions stay for a later update.
    if (! alive->load() || state->mapMutationInProgress.load())
        return;
    if (learnCcMapping)
        learnCcMapping();
    ccDispatch->rebuildCcRouteTable(false);
    ccDispatch->drainCcRouteValues();
    runQueuedActions();
    // The exchange reads and clears the flag in one step, so a request set meanwhile is not lost.
    if (state->learnedControlMailbox.exchange(false))
        ccDispatch->clearPickupStates();
    if (reportLearnResults)
        reportLearnResults();
    if (persistence != nullptr)
        persistence->saveIfChanged();
}

void MidiMapEngine::runQueuedActions()
{
    // A stale event is still consumed: one stamped 7 is dropped once the generation is 8.
    MidiActionQueue::Event e;
    while (actions->pop(e))
    {
        // Events posted before a map change belong to the old map.
        if (! alive->load() || e.mapGeneration != state->mapGeneration.load())
            continue;
        if (e.phase == 0)
            runner->runMidiAction(e.action);
        else
            ccDispatch->runCcButtonAction(e.action, e.phase);
    }
}

void MidiMapEngine::resetMidiTransportTables(bool keepPads)
{
    {
        const juce::ScopedLock sl(state->mapDataLock);
        heldNotes->clear();
    }
    // Called after the map lock is released.
    inputPath->clearPedalTables(! keepPads);
}
