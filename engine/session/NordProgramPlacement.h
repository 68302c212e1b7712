#pragma once

#include "engine/session/NordSessionRecord.h"
#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

#include <cstdint>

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

    // How well a sample's name (lower case) suits an automatic pad: "warm"
    // and "worship" score, "pad" and soft ambiences add, percussive and bass
    // sounds take away.
    static int padScore(const juce::String& lowerCaseName);

private:
    // The carrier channel as it was before the load: its strip switches and
    // its MIDI input, which the other channels of the program take over.
    struct CarrierState
    {
        int channel = 0;
        float vol = 1.0f;
        bool on = true, mute = false, solo = false;
        juce::String midiDevice;
        int midiChannel = 0;
        bool midiChannelUserSet = false;
    };
    CarrierState saveCarrierState(int carrier) const;
    // The next channel of a whole-program load: the carrier for the first
    // placed section, then the next one up (wrapping) that this load has not
    // used and that was the old session's or holds nothing; -1 when none is left.
    int nextFreeProgramChannel(int carrier, std::uint32_t oldMask, std::uint32_t used, int placed) const;
    void finishProgramSectionChannel(NordSessionRecord& record, int channel, const CarrierState& carrier,
                                     bool userInitiated);
    void finishSessionSectionChannel(int channel, const CarrierState& carrier);
    // Channel `channel` takes the carrier's MIDI input; true when its MIDI
    // channel changed.
    bool followCarrierMidi(int channel, const CarrierState& carrier);
    bool loadWholeProgram(int channel, const tavreldaw::nord::Stage4Program& program, const juce::File& source,
                          const juce::String& entryPath, bool userInitiated);

    TimbresProcessor& engine;
    NordSession& session;
};
