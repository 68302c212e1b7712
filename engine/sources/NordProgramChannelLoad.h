#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class TimbresProcessor;

// Puts a decoded stage-keyboard program on engine channels, one active layer
// per channel: organ layers as the channel's organ with the program's drawbars
// (and its model, when the model has a stage engine), piano layers with their
// piano file found through the engine's library index, synth layers through the
// synth voices; piano and synth layers take their own effects with them. The
// one place every program loader goes through, so a layer is bound the same way
// whoever asks.
//
// Thread contract: message thread (it loads files and swaps channel content
// with processing suspended, through the engine's own forwarders).
class NordProgramChannelLoad
{
public:
    // Section order in which a whole program is spread over channels.
    enum Section
    {
        organA = 0,
        organB,
        pianoA,
        pianoB,
        synthA,
        synthB,
        synthC,
        sectionCount
    };

    struct Placement
    {
        std::array<int, sectionCount> sectionChannel { -1, -1, -1, -1, -1, -1, -1 };
        int placed = 0;
        int active = 0; // layers the program has on (placed or not)
        juce::StringArray problems; // why layers that are on could not be placed, for the player
    };

    explicit NordProgramChannelLoad(TimbresProcessor& engine) : engine(engine) {}

    // Every active layer of `program` (of panel B, or else panel A, when a
    // program's selected panel has none), in section order, from `firstChannel`
    // upward (wrapping past the last channel; a section with no channel left or
    // whose binding fails is skipped). `programFolder` is indexed first so the
    // piano files beside the program are found. Each placed channel is switched
    // on, unmuted and listens to the first channel's MIDI channel.
    Placement loadProgram(const tavreldaw::nord::Stage4Program& program, const juce::File& programFolder,
                          int firstChannel);

    // One layer onto one channel; false when the layer cannot be bound (a bad
    // channel or index, a piano the library does not have, an organ that cannot
    // be made).
    bool bindOrganLayer(int channel, const tavreldaw::nord::Stage4Program& program, int layer);
    bool bindPianoLayer(int channel, const tavreldaw::nord::Stage4Program& program, int layer);
    // A synth layer on the sample oscillator also needs the sample file it
    // names; `error` says what is missing when it cannot be bound.
    bool bindSynthLayer(int channel, const tavreldaw::nord::Stage4Program& program, int layer,
                        juce::String* error = nullptr);

    // The organ option the channel's organ takes for organ layer 0..1 of a
    // section: the model's option selector mapped to 1..6 while the layer's
    // vibrato switch is on, 0 while it is off.
    static int organOptionValue(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept;
    static constexpr int kOrganOptionParameter = 31;

    // Whether a section's layer is on in the program's selected panel, and how
    // many are.
    static bool isSectionActive(int section, const tavreldaw::nord::Stage4Program& program) noexcept;
    static int activeSectionCount(const tavreldaw::nord::Stage4Program& program) noexcept;

private:
    bool bindSection(int section, int channel, const tavreldaw::nord::Stage4Program& program, juce::String* error);

    TimbresProcessor& engine;
};
