#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tavreldaw::nord
{
// The split of a stage-keyboard program as the panel shows it: the on flag, the
// LOW/MID/HIGH zone flags, their split points (0..10) and crossfades.
struct PanelSplit
{
    std::uint8_t on = 0;
    std::array<std::uint8_t, 3> zoneOn { 0, 0, 0 };
    std::array<int, 3> point { 2, 4, 6 };
    std::array<int, 3> fade { 0, 0, 0 };
};

// What the drawn panel shows, built from the engine by the editor overlay's
// refresh and copied into the canvas when it changed. Section layers are in the
// order organ A, organ B, piano A, piano B, synth A, synth B, synth C.
// A plain value; message thread.
struct PanelModel
{
    juce::String slotLabel { "A:11" };
    juce::String programName { "Nord Stage 4" };
    juce::String organLabel { "B3 Organ" };
    juce::String pianoName { "White Grand" };
    bool hasPianoSubtitle = false;
    juce::String pianoSubtitle;
    juce::String synthName { "Warm Pad" };
    juce::String synthInfo { juce::CharPointer_UTF8 ("SAMPLE  \xc2\xb7  LP24") };
    int scene = 0;
    int clockBpm = 120;
    std::array<bool, 7> layerOn { false, false, true, false, false, false, false };
    std::array<int, 7> layerLevel { 100, 100, 100, 100, 100, 100, 100 };
    std::array<int, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    int organModel = 0; // 0 B3, 1 VOX, 2 FARF, 3 PIPE 1, 4 PIPE 2, 5 BASS
    bool vibratoChorusOn = false, percussionOn = false;
    bool rotaryRunning = true;
    bool rotaryFast = false, rotaryStopMode = false;
    bool synthSectionOn = false;
    int pianoType = 0;   // GRAND, UPR, ELEC, CLAV, DIGI, MISC
    int pianoTimbre = 0; // OFF, SOFT, MID, BRIGHT, DYNO 1, DYNO 2
    int kbTouch = 1;     // LIGHT, NORMAL, HEAVY
    bool stringResOn = true;
    bool softReleaseOn = false, pedalNoiseOn = false;
    float filterCutoff = 0.8f;
    float filterResonance = 0.0f, filterEnvAmount = 0.0f, oscCtrl = 0.0f;
    float ampAttack = 0.02f, ampDecay = 0.55f, ampRelease = 0.3f;
    NordLayerFxState fx;
    PanelSplit split;
    std::array<int, 7> layerZone { 5, 5, 5, 5, 5, 5, 5 };
    bool percussionThird = false, percussionFast = false, percussionSoft = false;
    int vibratoChorusMode = 2;
    int rotaryDrive = 0;
    int dynComp = 0; // OFF, SOFT, MID, HEAVY
    int unison = 0;  // piano unison 0..3
    int organOctave = 0, pianoOctave = 0, synthOctave = 0;
    int synthOscCategory = 0; // SAMPLE, ANALOG, WAVE, FM
    bool filterOn = true;
    bool filterBright = false;
    int filterType = 1; // LP12, LP24, LP M, LP+HP, BP, HP
    int envExtraA = 0, envExtraB = 0;
    int synthUnison = 0;
    float envExtraLevel = 0.0f;
    bool eqOn = false;
    float eqBass = 0.5f, eqMid = 0.5f, eqMidFreq = 0.5f, eqTreble = 0.5f;
    int transpose = 0;
    bool transposeOn = false;
    int targetKind = 1; // 0 organ, 1 piano, 2 synth
};
} // namespace tavreldaw::nord
