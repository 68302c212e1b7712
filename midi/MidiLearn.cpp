/*
 * Builds the parts of MIDI learn around one shared state and connects them to the map engine
 * through a button handler and two callbacks. The destructor undoes these connections before the
 * parts are destroyed.
 */
#include "midi/MidiLearn.h"

#include "midi/LearnButtonFrontEnd.h"
#include "midi/LearnCaptureDrain.h"
#include "midi/LearnResultReports.h"
#include "midi/MapMutationBracket.h"
#include "midi/MappingEditor.h"
#include "midi/MidiLearnSession.h"
#include "midi/MidiMapEngine.h"

MidiLearn::MidiLearn(MidiMapEngine& e, LearnTargetResolver& resolver, LearnTargetSource& source,
                     std::shared_ptr<std::atomic<bool>> alive)
    : engine(e)
{
    // Comes first because the button front end and the editor are given a reference to it.
    bracket = std::make_unique<MapMutationBracket>(engine, state, alive);
    buttons = std::make_unique<LearnButtonFrontEnd>(engine, state, *bracket);
    session = std::make_unique<MidiLearnSession>(engine, state, resolver, source, alive);
    capture = std::make_unique<LearnCaptureDrain>(engine, state, resolver);
    reports = std::make_unique<LearnResultReports>(engine, state);
    editor = std::make_unique<MappingEditor>(engine, state, resolver, *bracket);

    engine.getInputPath().setLearnButtonHandler(buttons.get());
    engine.learnCcMapping = [this] { capture->learnCcMapping(); };
    engine.reportLearnResults = [this] { reports->reportLearnResults(); };
}

MidiLearn::~MidiLearn()
{
    // The callbacks capture this, so they must be gone before the members they call.
    engine.learnCcMapping = nullptr;
    engine.reportLearnResults = nullptr;
    {
        // The MIDI thread may be inside the handler: wait for its message to end.
        const juce::ScopedLock inputLock(engine.getInputPath().getMidiInputLock());
        engine.getInputPath().setLearnButtonHandler(nullptr);
    }
    // Touches stamped with the old generation no longer match and are skipped by the session's
    // drain.
    state.learnGeneration.fetch_add(1);
}

void MidiLearn::setView(MidiLearnView* view) noexcept
{
    shownOn = view;
    session->setView(view);
    reports->setView(view);
    editor->setView(view);
}
