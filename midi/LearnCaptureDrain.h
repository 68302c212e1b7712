#pragma once

#include <juce_core/juce_core.h>

class LearnTargetResolver;
class MidiMapEngine;
struct LearnState;

// Parameter capture: a control moved while a parameter target was pending
// reached the capture queue on the MIDI thread; here, on the message thread,
// it becomes a parameter route, unless the target's plug-in changed since it
// was selected, the target is protected, its identifier is not unique, or
// (for a note) the note already drives an action. A mapped note pressed with
// nothing pending removes its route.
// Thread: message thread (the engine's asynchronous update and the conclude
// routine of learn mode). Takes the map lock for each step.
class LearnCaptureDrain
{
public:
    LearnCaptureDrain(MidiMapEngine& engine, LearnState& learn, LearnTargetResolver& resolver);

    void learnCcMapping();
    void setShuttingDown(bool b) noexcept { shuttingDown = b; }

    static constexpr std::uint32_t touchQuietMs = 800;

private:
    void refuse(int number, const juce::String& reason, std::uint64_t captureTargetGeneration);

    MidiMapEngine& engine;
    LearnState& learn;
    LearnTargetResolver& resolver;
    bool shuttingDown = false;
    bool overflowLogged = false;
};
