#pragma once

#include "midi/LearnState.h"

#include <atomic>
#include <memory>

class LearnButtonFrontEnd;
class LearnCaptureDrain;
class LearnResultReports;
class LearnTargetResolver;
class LearnTargetSource;
class MapMutationBracket;
class MappingEditor;
class MidiLearnSession;
class MidiLearnView;
class MidiMapEngine;

// MIDI learn as the main component owns it: the learn state and each duty in
// its own class (arming and selection, the capture drain, the button front
// end on the MIDI thread, the result reports, the map mutation bracket and
// the editing of single mappings), joined to the MIDI map engine's hooks at
// construction and detached in the destructor.
// Threads: construction and destruction on the message thread, after the
// engine exists and before it goes; see each class for the rest.
class MidiLearn
{
public:
    MidiLearn(MidiMapEngine& engine, LearnTargetResolver& resolver, LearnTargetSource& source,
              std::shared_ptr<std::atomic<bool>> alive);
    ~MidiLearn();

    void setView(MidiLearnView* view) noexcept;
    // Where learn shows itself; null when headless.
    MidiLearnView* getView() const noexcept { return shownOn; }

    LearnState& getState() noexcept { return state; }
    MidiLearnSession& getSession() noexcept { return *session; }
    LearnCaptureDrain& getCaptureDrain() noexcept { return *capture; }
    LearnResultReports& getReports() noexcept { return *reports; }
    MapMutationBracket& getBracket() noexcept { return *bracket; }
    MappingEditor& getEditor() noexcept { return *editor; }

private:
    MidiMapEngine& engine;
    LearnState state;
    std::unique_ptr<MapMutationBracket> bracket;
    std::unique_ptr<LearnButtonFrontEnd> buttons;
    std::unique_ptr<MidiLearnSession> session;
    std::unique_ptr<LearnCaptureDrain> capture;
    std::unique_ptr<LearnResultReports> reports;
    std::unique_ptr<MappingEditor> editor;
    MidiLearnView* shownOn = nullptr;
};
