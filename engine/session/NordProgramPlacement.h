#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

class TimbresProcessor;
class NordSession;

// Decides which program layer goes to which engine channel: a program file's
// road (one layer on the given channel for single-section files and layer
// selectors, else the whole program spread from that channel as the session),
// and one section of the session's program (re)loaded into one given channel.
// Binding a layer to a channel is NordLayerBinder's.
//
// Thread contract: message thread.
class NordProgramPlacement
{
public:
    NordProgramPlacement(TimbresProcessor& engine, NordSession& session) : engine(engine), session(session) {}

    // The program road of a parsed program container. `subpath` is the entry
    // path, optionally followed by "#PIANO=n" or "#SYNTH=n". False when no
    // layer could be placed.
    bool loadProgram(int channel, const tavreldaw::nord::Stage4Program& program, const juce::File& source,
                     const juce::String& subpath, bool userInitiated);

    // One section of the session's program into `channel` (0..13); type 0
    // organ (index 0..1), 1 piano (0..1), 2 synth (0..2). False without an
    // active session or when the section cannot be bound.
    bool loadNordSessionSectionIntoChannel(int channel, int type, int index);

private:
    TimbresProcessor& engine;
    NordSession& session;
};
