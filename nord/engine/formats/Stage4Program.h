#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/NordMorphAmounts.h"
#include "nord/engine/formats/NordFileKind.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The decoded Stage 4 program: what a program, live program or section preset
// file holds, shared by the engine, the panel, the program memory and the
// store writer. A plain value; defaults are those of a file that was not read
// (ok false, panel A). Bytes hold switches (0/1).
//
// Thread contract: a value; parsed on whatever thread loads, copied freely.
namespace tavreldaw::nord
{
struct Stage4OrganLayer
{
    std::uint8_t onPanelA = 0, onPanelB = 0;
    std::int32_t level = 100;
    NordMorphAmounts levelMorph;
    std::int32_t kbZone = 5;
    std::int32_t octaveShift = 0; // -6..6
    std::uint8_t sustainPedalOn = 1;
    std::int32_t model = 0; // 0 B3, 1 VOX, 2 FARFISA, 3 PIPE 1, 4 PIPE 2, 5 B3 BASS
    std::uint8_t layerFxOn = 1;
    // 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'
    std::array<std::int32_t, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    std::array<NordMorphAmounts, 9> drawbarMorph {}; // plain offsets, -8..23
    std::uint8_t vibratoOn = 0, percussionOn = 0, percussionThird = 0, percussionFast = 0, percussionSoft = 0;
};

struct Stage4OrganSection
{
    std::uint8_t sectionOnPanelA = 0, sectionOnPanelB = 0;
    std::uint8_t rotaryOn = 1;
    std::int32_t rotaryDrive = 0;
    std::int32_t rotaryExtraA = 0, rotaryExtraB = 0; // kept, never written back
    std::int32_t rotaryStopAngle = 0;
    std::uint8_t rotaryCloseMic = 0;
    std::uint8_t rotaryExtraFlag = 0;
    std::uint8_t rotaryStopModeSlow = 0;
    std::uint8_t rotaryFast = 0;
    std::int32_t rotaryExtraC = 0; // kept, never written back
    std::int32_t vibratoModeB3 = 2, vibratoModeVox = 0, vibratoModeFarfisa = 0;
    std::uint8_t organPitchStickOn = 0;
    std::array<Stage4OrganLayer, 2> layers {};
    NordLayerFxState fx;
};

struct Stage4PianoLayer
{
    std::uint8_t onPanelA = 0, onPanelB = 0;
    std::int32_t level = 100;
    NordMorphAmounts levelMorph;
    std::int32_t kbZone = 5;
    std::int32_t octaveShift = 0;
    std::uint8_t pitchBendOn = 1, sustainPedalOn = 1;
    std::int32_t pianoType = 0; // 0 GRAND, 1 UPRIGHT, 2 ELECTRIC, 3 CLAV, 4 DIGITAL, 5 MISC
    std::int32_t pianoModel = 0;
    std::int32_t clavEqMode = 0;
    std::uint32_t pianoId = 0; // piano file identifier, 0 = none
    std::uint8_t softRelease = 0, stringResonance = 1, pedalNoise = 1;
    std::int32_t kbTouch = 1; // 0..2
    std::int32_t unison = 0, dynComp = 0;
    std::int32_t timbre = 0;  // the stored model selector, 0..15
    std::int32_t voicing = 0; // the model that selector means for the piano type, 0..5
    NordLayerFxState fx;
};

struct Stage4PianoSection
{
    std::uint8_t sectionOnPanelA = 0, sectionOnPanelB = 0;
    std::array<Stage4PianoLayer, 2> layers {};
};

struct Stage4SynthLayer
{
    std::uint8_t onPanelA = 0, onPanelB = 0;
    std::int32_t level = 100;
    NordMorphAmounts levelMorph;
    std::int32_t pan = 0; // -60..60
    NordMorphAmounts panMorph;
    // Voice block.
    std::uint8_t oscIsAnalog = 0; // 0: the sample reference counts
    std::uint16_t sampleNumber = 0;
    std::uint32_t sampleId = 0; // sample file identifier, 0 = none
    std::int32_t kbZone = 5;
    std::int32_t octaveShift = 0;
    std::uint8_t pitchBendOn = 1;
    std::int32_t pitchBendRange = 2; // 1..12
    std::uint8_t sustainPedalOn = 1;
    std::int32_t vibratoMode = 0, voiceMode = 0, glide = 0, notePriority = 0;
    std::uint8_t arpOptionA = 1, arpOn = 0;
    std::int32_t arpMode = 0;
    std::uint8_t arpPatternOn = 0, arpKbSync = 0;
    std::int32_t arpRange = 0;
    NordMorphAmounts arpRangeMorph;
    std::int32_t arpDirection = 0;
    std::uint8_t arpOptionB = 0, arpTempoSync = 1;
    std::int32_t arpRate = 64;
    NordMorphAmounts arpRateMorph;
    std::int32_t arpSteps = 16; // 2..16
    std::uint32_t arpAccentMask = 0, arpStepMask = 0, arpPanMask = 0; // kept, never written back
    std::int32_t unison = 0;
    std::int32_t vibratoDelay = 7; // 1..30, tenths
    // Sound block.
    std::int32_t oscKind = 0; // 0 samples, 1..4 analog oscillator types
    std::int32_t oscGroup = 0, oscWave = 0;
    std::int32_t oscControl = 0;
    NordMorphAmounts oscControlMorph;
    std::int32_t fineTune = 0;  // cents, -50..50
    std::int32_t transpose = 0; // semitones, -24..24
    std::int32_t modEnvAttack = 0, modEnvDecay = 40, modEnvRelease = 40;
    std::int32_t modEnvAmount = 0; // -60..60
    NordMorphAmounts modEnvAmountMorph;
    std::uint8_t modEnvToPitch = 0, modEnvVelocity = 0;
    std::int32_t sampleStartMode = 0;
    std::uint8_t filterOption = 0;
    std::int32_t lfoDestination = 1, lfoWave = 0;
    std::uint8_t lfoTempoSync = 0;
    std::int32_t lfoRate = 40;
    NordMorphAmounts lfoRateMorph;
    std::int32_t lfoAmount = 0;
    NordMorphAmounts lfoAmountMorph;
    std::int32_t ampEnvAttack = 0, ampEnvDecay = 127, ampEnvRelease = 45;
    std::int32_t ampVelocity = 1;
    std::uint8_t filterOn = 1;
    std::int32_t filterType = 1;
    std::int32_t filterFreq = 127;
    NordMorphAmounts filterFreqMorph;
    std::int32_t filterResonance = 0;
    NordMorphAmounts filterResonanceMorph;
    std::int32_t filterKbTrack = 0, filterDrive = 0;
    std::int32_t filterEnvAmount = 0;
    NordMorphAmounts filterEnvAmountMorph;
    std::int32_t filterEnvAttack = 0, filterEnvDecay = 64, filterEnvRelease = 50;
    std::uint8_t filterEnvVelocity = 0;
    std::int32_t vibratoRate = 64, vibratoAmount = 25;
    NordLayerFxState fx;
};

struct Stage4SynthSection
{
    std::uint8_t sectionOnPanelA = 0, sectionOnPanelB = 0;
    std::uint8_t kbHold = 0;
    std::array<Stage4SynthLayer, 3> layers {};
};

struct Stage4Program
{
    bool ok = false;
    NordFileKind kind = NordFileKind::Unknown;
    CbinHeader header;
    std::uint32_t formatVersion = 0;
    juce::String name;
    std::uint64_t fileSize = 0;
    std::uint64_t parsedEnd = 0;
    std::uint32_t blockCount = 0;

    // Program block.
    std::uint8_t splitOn = 0;
    std::array<std::uint8_t, 3> splitPointOn {};
    std::array<std::int32_t, 3> splitPoint { 2, 4, 6 }; // index 0..10
    std::array<std::int32_t, 3> splitFade {};            // 0..2
    std::uint8_t transposeOn = 0;
    std::int32_t transpose = 0; // -6..6
    std::int32_t tempo = 120;   // 30..285 BPM
    std::int32_t programOption = 0;
    std::int32_t activePanel = 0;    // 0 panel A, 1 panel B
    std::int32_t sharedFxSource = 0; // 0 organ, 1 piano, 2 synth; never written back
    // Compressor, delay and reverb groups of the source shared with every section.
    std::array<std::uint8_t, 3> shareFxGroup {};
    std::array<std::uint32_t, 2> pianoSectionWord {};
    std::array<std::uint32_t, 3> synthSectionWord {};

    Stage4OrganSection organ;
    Stage4PianoSection piano;
    Stage4SynthSection synth;

    // The effects as decoded, so that turning sharing off gives each its own back:
    // organ, piano layers 1 and 2, synth layers 1..3.
    bool fxSnapshotValid = false;
    std::array<NordLayerFxState, 6> fxSnapshot {};

    // Restores the effect snapshots, then copies the shared groups from the
    // source section into every section's effects.
    void selectActivePanel();
    bool isOrganLayerActive(int layer) const noexcept;
    bool isPianoLayerActive(int layer) const noexcept;
    bool isSynthLayerActive(int layer) const noexcept;

    // The six effects records in snapshot order.
    std::array<NordLayerFxState*, 6> fxRecords() noexcept;
};
} // namespace tavreldaw::nord
