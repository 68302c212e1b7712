#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/ui/PanelModel.h"

#include <juce_core/juce_core.h>

class TimbresProcessor;

namespace tavreldaw::nord
{
// The four texts the editor overlay paints above the Studio view. They persist
// between refreshes: a run that has nothing new for one leaves it as it was.
struct OverlayDisplayTexts
{
    juce::String programText { "Nord Stage 4" };
    juce::String libraryText { "Nord Piano Library" };
    juce::String toneText { "White Grand" };
    juce::String rangeText { "FULL KEYBOARD" };
};

// What the model depends on besides the engine: the overlay's channel and
// selection, and the values the overlay works out itself (its program list's
// label for the program, the Studio CUTOFF knob as it stood before this run,
// and the effect record of the section the controls act on).
struct OverlayModelContext
{
    int channel = 0;
    int activeSection = 1; // 0 ORGAN, 1 PIANO, 2 SYNTH / PAD, 3 FX & SPLITS
    int organLayer = 0, pianoLayer = 0, synthLayer = 0;
    juce::String slotLabel;
    double cutoffKnobHz = 18000.0;
    NordLayerFxState fx;
};

// What the Studio's piano rows show after a run (voicing, touch, compression,
// unison and the three acoustic switches), and whether the engine had an
// answer at all: with no piano to read, the rows keep what they show.
struct OverlayPianoDetails
{
    bool present = false;
    bool live = false; // read from a channel's piano layer rather than the program
    int voicing = 0, touch = 1, dynComp = 0, unison = 0;
    bool stringResOn = false, softReleaseOn = false, pedalNoiseOn = false;
    // The availability flags change only when the piano told them.
    bool availabilityKnown = false;
    bool dynCompAvailable = false, stringResAvailable = true, pedalNoiseAvailable = true;
    // The string resonance amount in percent (live only; negative: leave the knob).
    double resLevelPercent = -1.0;
};

// What the Studio's synth rows show: the envelope knobs (only from a live
// channel's layer without a program), and the value of the UNISON row when
// the SYNTH / PAD tab owns it.
struct OverlaySynthDetails
{
    bool liveLayer = false;
    bool knobsKnown = false;
    int attack = 0, decay = 127, release = 45, oscCtrl = 0;
    int unisonRow = -1; // -1: the row is left alone
};

// The Studio filter rows as the program or the channel gives them: -1 / unset
// fields are left to the widgets' own attachments.
struct OverlayFilterValues
{
    int type = -1;
    bool switchesKnown = false;
    bool on = true, bright = false;
    bool knobsKnown = false;
    double cutoffHz = 18000.0, resonance = 0.0, envAmount = 0.0;
};

// Builds the panel canvas's display model from the engine for one refresh of
// the editor overlay: program mode when the engine's stage-keyboard session
// holds a program, live mode from the channels that play the organ, piano and
// synth sections otherwise, and a demonstration when the engine is empty. The
// same pass writes the overlay's display texts. Reads only; never changes
// the engine.
//
// Thread contract: message thread (channel names are copied under the
// engine's sound lock; layer counters and settings are read without a lock).
class OverlayModelAssembly
{
public:
    explicit OverlayModelAssembly(TimbresProcessor& engine) : engine(engine) {}

    bool programLoaded() const;

    // The model from its defaults through the program or live steps (the
    // model's effect record is the context's).
    PanelModel build(const OverlayModelContext& context, OverlayDisplayTexts& texts) const;

    // The piano and synth detail rows: their values, and what they add to the
    // model and the texts (names, types, the library line).
    OverlayPianoDetails pianoDetails(const OverlayModelContext& context, PanelModel& model,
                                     OverlayDisplayTexts& texts) const;
    OverlaySynthDetails synthDetails(const OverlayModelContext& context, PanelModel& model,
                                     OverlayDisplayTexts& texts) const;
    // The filter rows; `filterBound` when the filter widgets follow a channel.
    OverlayFilterValues filterValues(const OverlayModelContext& context, bool filterBound) const;

    // The range line of program mode ("SPLITS ATIVOS" / "FULL KEYBOARD" and the transpose).
    juce::String rangeText() const;

    // The external pad's name when it stands in for the selected synth layer, else empty.
    juce::String padName(const OverlayModelContext& context) const;
    // The channel that plays the selected piano / synth layer, -1 when none.
    int pianoLayerChannel(const OverlayModelContext& context) const;
    int synthLayerChannel(const OverlayModelContext& context) const;
    // Sum of the active voices of the stage-keyboard layers of channels 0..13.
    int nordVoiceTotal() const;

private:
    void programMode(const OverlayModelContext& context, PanelModel& model, OverlayDisplayTexts& texts) const;
    void liveMode(const OverlayModelContext& context, PanelModel& model, OverlayDisplayTexts& texts) const;
    bool engineIsEmpty(const juce::String& padNameNow) const;
    juce::String channelDisplayName(int channel) const;

    TimbresProcessor& engine;
};

// "850 Hz" below 1 kHz, "1.50 kHz" from there on.
juce::String formatFrequency(double hz);
// "C4" for 60, "C-1" for 0 (the note clamped to 0..127).
juce::String midiNoteName(int note);
// The index 0..127 whose curve value is nearest to `value` (the lowest on ties).
int nearestAttackIndex(float seconds);
int nearestDecayIndex(float seconds);
} // namespace tavreldaw::nord
