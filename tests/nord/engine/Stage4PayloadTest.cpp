/*
 * Stores chosen numbers in otherwise empty blocks, decodes them and compares the record, which
 * fixes the block, bit position, width and range of the checked fields. Calls read set(block, bit,
 * width, value), and triple stores three morph amounts in a row. Organ, piano and synth tests run
 * the whole container parser; the effects tests hand one block straight to the effects decoder.
 * Morph amounts depend on more than their own bits: a zero code in one triple can change how raw 0
 * reads in other triples of the block. The final test fixes the order of the saved value list.
 */
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4LayerFx.h"

#include "Stage4TestWriter.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;
using nordtest::ProgramFile;

namespace
{
// Uses EXPECT because googletest allows ASSERT only in functions that return void. After a failed
// parse the caller still gets p, and its own checks go on.
Stage4Program decodeProgram(const ProgramFile& f)
{
    const auto b = f.bytes();
    juce::String error;
    auto p = parseStage4Container(b.data(), b.size(), "x", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// Skips the container, so no panel choice or sharing touches the record. The block index only
// picks the bytes: the tests pass 8 and 21, and both have the same layout.
NordLayerFxState decodeFx(const ProgramFile& f, int block)
{
    NordLayerFxState fx;
    const auto& b = f.blocks[(size_t) block];
    decodeStage4LayerFx({ b.data(), b.size() }, fx);
    return fx;
}
} // namespace

TEST(Stage4OrganPayload, FieldsAtTheirBits)
{
    ProgramFile f;
    // Block 1 holds the on switches and levels of both organs and their common settings; blocks 5,
    // 6 and 7 are organ B's settings, drawbars and switches.
    f.set(1, 2, 1, 1).set(1, 4, 1, 1);                // organ A on in panel A, organ B in panel B
    f.set(1, 6, 7, 101).set(1, 37, 7, 55);            // levels
    f.set(1, 68, 1, 1).set(1, 72, 1, 1).set(1, 84, 7, 99).set(1, 91, 7, 3).set(1, 107, 4, 5);
    f.set(1, 111, 1, 1).set(1, 114, 1, 1).set(1, 115, 1, 1).set(1, 116, 6, 63);
    f.set(1, 122, 3, 7).set(1, 125, 2, 2).set(1, 127, 2, 3);
    // Octave 9 is 9 - 16 = -7 as a signed 4-bit number and ends at the limit of -6.
    f.set(5, 0, 4, 9).set(5, 4, 4, 9).set(5, 8, 1, 1).set(5, 9, 3, 4).set(5, 12, 1, 1);
    // A drawbar takes 19 bits, 4 for its position and three morph fields of 5, so drawbar 2 starts
    // at bit 38. Position 12 is limited to 8. Morph fields have 8 taken off: 31, 8 and 0 become
    // 23, 0 and -8.
    f.set(6, 19 * 2, 4, 12).set(6, 19 * 2 + 4, 5, 31).set(6, 19 * 2 + 9, 5, 8).set(6, 19 * 8, 4, 3);
    // Most significant bit first: vibrato on, percussion off, third on, fast on, soft off.
    f.set(7, 0, 5, 0b10110);
    const auto o = decodeProgram(f).organ;
    EXPECT_EQ(o.layers[0].onPanelA, 1);
    EXPECT_EQ(o.layers[1].onPanelA, 0);
    EXPECT_EQ(o.layers[1].onPanelB, 1);
    EXPECT_EQ(o.layers[0].level, 101);
    EXPECT_EQ(o.layers[1].level, 55);
    EXPECT_EQ(o.organPitchStickOn, 1);
    EXPECT_EQ(o.rotaryOn, 1);
    EXPECT_EQ(o.rotaryDrive, 99);
    EXPECT_EQ(o.rotaryExtraA, 3);
    EXPECT_EQ(o.rotaryStopAngle, 5);
    EXPECT_EQ(o.rotaryCloseMic, 1);
    EXPECT_EQ(o.rotaryExtraFlag, 0);
    EXPECT_EQ(o.rotaryStopModeSlow, 1);
    EXPECT_EQ(o.rotaryFast, 1);
    EXPECT_EQ(o.rotaryExtraC, 63);
    EXPECT_EQ(o.vibratoModeB3, 7);
    EXPECT_EQ(o.vibratoModeVox, 2);
    EXPECT_EQ(o.vibratoModeFarfisa, 3);
    const auto& b = o.layers[1];
    EXPECT_EQ(b.kbZone, 9);
    EXPECT_EQ(b.octaveShift, -6);
    EXPECT_EQ(b.sustainPedalOn, 1);
    EXPECT_EQ(b.model, 4);
    EXPECT_EQ(b.layerFxOn, 1);
    EXPECT_EQ(b.drawbars[2], 8); // stored 12
    EXPECT_EQ(b.drawbarMorph[2], (NordMorphAmounts { 23, 0, -8 }));
    EXPECT_EQ(b.drawbars[8], 3);
    EXPECT_EQ(b.vibratoOn, 1);
    EXPECT_EQ(b.percussionOn, 0);
    EXPECT_EQ(b.percussionThird, 1);
    EXPECT_EQ(b.percussionFast, 1);
    EXPECT_EQ(b.percussionSoft, 0);
    // A zero-filled drawbar block: drawbars 0, every morph -8.
    EXPECT_EQ(o.layers[0].drawbars[0], 0);
    // Unlike the 8-bit triples, where three raw zeros read as 0, a drawbar morph takes its offset
    // here as well.
    EXPECT_EQ(o.layers[0].drawbarMorph[4], (NordMorphAmounts { -8, -8, -8 }));
}

TEST(Stage4OrganPayload, OctaveShiftAndLevelMorphEncoding)
{
    // The top bit is the sign: 15 is -1, and 9 is -7 and limited to -6. Stored 7 is limited to 6,
    // and 3 is kept.
    for (const auto& [stored, value] : { std::pair { 7, 6 }, { 9, -6 }, { 15, -1 }, { 3, 3 } })
        EXPECT_EQ(decodeProgram(ProgramFile().set(2, 4, 4, (unsigned) stored)).organ.layers[0].octaveShift, value) << stored;

    ProgramFile f;
    // An offset argument of 0 makes triple store the numbers as given. No level morph holds 127,
    // so raw 0 reads as 0, while 5 reads as 5 - 127 = -122.
    f.triple(1, 13, 8, 0, 0, 5, 0); // raw (0, 5, 0) on organ A
    EXPECT_EQ(decodeProgram(f).organ.layers[0].levelMorph, (NordMorphAmounts { 0, -122, 0 }));
    // One 127 in organ B's triple is enough for both organs: organ A's bytes are unchanged, but
    // their raw 0 now reads as -127.
    f.set(1, 44, 8, 127); // organ B's wheel byte holds the zero code
    const auto o = decodeProgram(f).organ;
    EXPECT_EQ(o.layers[0].levelMorph, (NordMorphAmounts { -127, -122, -127 }));
    EXPECT_EQ(o.layers[1].levelMorph, (NordMorphAmounts { 0, -127, -127 }));
}

TEST(Stage4OrganPayload, OrganPresetMatchesTheProgram)
{
    ProgramFile program;
    program.noise(7);
    auto preset = ProgramFile::withBlocks({}, "ns4o");
    // Blocks 1 to 8 of the program become 0 to 7 of the preset, so identical bytes take both
    // routes and have to decode alike.
    for (int i = 1; i <= 8; ++i)
        preset.blocks.push_back(program.blocks[(size_t) i]);
    const auto a = decodeProgram(program).organ;
    const auto b = decodeProgram(preset).organ;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(a.layers[(size_t) i].drawbars, b.layers[(size_t) i].drawbars);
        EXPECT_EQ(a.layers[(size_t) i].levelMorph, b.layers[(size_t) i].levelMorph);
        EXPECT_EQ(a.layers[(size_t) i].model, b.layers[(size_t) i].model);
    }
    EXPECT_EQ(a.rotaryDrive, b.rotaryDrive);
    EXPECT_EQ(a.vibratoModeB3, b.vibratoModeB3);
    // Effects are compared before any sharing: the preset has no program block.
    EXPECT_TRUE(decodeProgram(program).fxSnapshot[0] == b.fx);
}

TEST(Stage4PianoPayload, FieldsAndVoicing)
{
    ProgramFile f;
    // Block 9 holds the on switches and levels of both pianos, block 11 the rest of piano B. The
    // 32-bit id starts at bit 20, in the middle of a byte.
    f.set(9, 1, 1, 1).set(9, 37, 7, 64).set(11, 0, 4, 3).set(11, 8, 1, 1).set(11, 10, 3, 2).set(11, 13, 5, 21);
    f.set(11, 18, 2, 3).set(11, 20, 32, 0x12345678).set(11, 52, 1, 1).set(11, 55, 2, 3).set(11, 57, 2, 2).set(11, 59, 2, 1);
    f.set(11, 61, 4, 8);
    const auto l = decodeProgram(f).piano.layers[1];
    EXPECT_EQ(l.onPanelA, 1);
    EXPECT_EQ(l.level, 64);
    EXPECT_EQ(l.kbZone, 3);
    EXPECT_EQ(l.pitchBendOn, 1);
    EXPECT_EQ(l.sustainPedalOn, 0);
    EXPECT_EQ(l.pianoType, 2);
    EXPECT_EQ(l.pianoModel, 21);
    EXPECT_EQ(l.clavEqMode, 3);
    EXPECT_EQ(l.pianoId, 0x12345678u);
    EXPECT_EQ(l.softRelease, 1);
    EXPECT_EQ(l.kbTouch, 0); // stored 3
    EXPECT_EQ(l.unison, 2);
    EXPECT_EQ(l.dynComp, 1);
    EXPECT_EQ(l.timbre, 8);
    // No bits are stored for the voicing; it follows from the type and the timbre.
    EXPECT_EQ(l.voicing, 2);

    struct Case { unsigned type, timbre; int voicing; };
    // A timbre alone does not decide the voicing: 13 gives 5 with type 2 and 0 with type 3.
    for (const auto& c : { Case { 2, 13, 5 }, Case { 2, 4, 4 }, Case { 0, 6, 2 }, Case { 3, 13, 0 }, Case { 3, 2, 0 }, Case { 1, 15, 3 } })
    {
        const auto p = decodeProgram(ProgramFile().set(10, 10, 3, c.type).set(10, 61, 4, c.timbre));
        EXPECT_EQ(p.piano.layers[0].voicing, c.voicing) << c.type << "/" << c.timbre;
    }
    // Touch runs against the stored number: 2 - stored, but not below 0, so 2 and 3 both give 0.
    for (const auto& [stored, touch] : { std::pair { 0u, 2 }, { 1u, 1 }, { 2u, 0 }, { 3u, 0 } })
        EXPECT_EQ(decodeProgram(ProgramFile().set(10, 55, 2, stored)).piano.layers[0].kbTouch, touch);
}

TEST(Stage4PianoPayload, ShortLayerBlock)
{
    auto lengths = nordtest::programBlockLengths();
    // Three bytes leave bits 0..23, while the id needs 20..51 and later fields lie wholly past the
    // end.
    lengths[10] = 3;
    auto f = ProgramFile::withBlocks(lengths, "ns4p");
    f.set(10, 16, 8, 0xAB); // bits 20..23 hold 0xB
    f.set(10, 0, 4, 2);
    const auto l = decodeProgram(f).piano.layers[0];
    // The four bits that exist stay at the top of the id and the other 28 read as 0.
    EXPECT_EQ(l.pianoId, 0xB0000000u);
    EXPECT_EQ(l.softRelease, 0);
    EXPECT_EQ(l.stringResonance, 0);
    // Past the end the stored touch reads as 0, and a stored 0 means 2.
    EXPECT_EQ(l.kbTouch, 2);
    EXPECT_EQ(l.timbre, 0);
    EXPECT_EQ(l.kbZone, 2);
}

TEST(Stage4SynthPayload, VoiceBlockFields)
{
    ProgramFile f;
    f.formatVersion = 313;
    const int v = 16; // synth B's voice block
    // Block 14 is common to the synth layers and holds switches, levels, pans and the keyboard
    // hold. Layer B's own data is in block 16 and, three blocks on, in sound block 19.
    f.set(14, 3, 1, 1).set(14, 8, 1, 1).set(14, 41, 7, 77).set(14, 134, 7, 100).set(14, 199, 1, 1);
    f.set(v, 0, 1, 1).set(v, 2, 16, 0xBEEF).set(v, 18, 32, 0xCAFEF00D).set(v, 50, 4, 7).set(v, 54, 4, 12);
    // Numbers above a field's range end at its top: vibrato mode 7 gives 5 and voice mode 3 gives
    // 2, while note priority keeps its 3.
    f.set(v, 59, 4, 11).set(v, 64, 3, 7).set(v, 69, 2, 3).set(v, 71, 2, 3).set(v, 73, 7, 90);
    f.set(v, 127, 1, 1).set(v, 128, 2, 3).set(v, 132, 7, 40).set(v, 163, 2, 3).set(v, 166, 1, 0).set(v, 167, 7, 12);
    // Arpeggio steps count from 2, and pitch bend range and vibrato delay from 1, so a stored 0 is
    // a real setting, as layer 0 shows below.
    f.set(v, 198, 4, 14).set(v, 202, 32, 0x11223344).set(v, 298, 2, 2).set(v, 362, 7, 29);
    f.set(19, 0, 4, 9);
    const auto p = decodeProgram(f);
    EXPECT_EQ(p.synth.kbHold, 1);
    const auto& l = p.synth.layers[1];
    EXPECT_EQ(l.onPanelA, 1);
    EXPECT_EQ(l.onPanelB, 1);
    EXPECT_EQ(l.level, 77);
    // Signed 7-bit: 100 - 128 = -28.
    EXPECT_EQ(l.pan, -28); // 7-bit 100
    EXPECT_EQ(l.oscIsAnalog, 1);
    EXPECT_EQ(l.sampleNumber, 0xBEEF);
    EXPECT_EQ(l.sampleId, 0xCAFEF00Du);
    EXPECT_EQ(l.kbZone, 7);
    EXPECT_EQ(l.octaveShift, -4);
    EXPECT_EQ(l.pitchBendRange, 12); // stored 11
    EXPECT_EQ(l.vibratoMode, 5);
    EXPECT_EQ(l.voiceMode, 2);
    EXPECT_EQ(l.notePriority, 3);
    EXPECT_EQ(l.glide, 90);
    EXPECT_EQ(l.arpOn, 1);
    EXPECT_EQ(l.arpMode, 2);
    EXPECT_EQ(l.arpRange, 40);
    EXPECT_EQ(l.arpDirection, 3);
    EXPECT_EQ(l.arpTempoSync, 0);
    EXPECT_EQ(l.arpRate, 12);
    EXPECT_EQ(l.arpSteps, 16); // stored 14
    EXPECT_EQ(l.arpAccentMask, 0x11223344u);
    EXPECT_EQ(l.unison, 2);
    EXPECT_EQ(l.vibratoDelay, 30); // stored 29
    // The kind follows from the type in the sound block, so it is tested apart from oscIsAnalog,
    // which is bit 0 of the voice block.
    EXPECT_EQ(l.oscKind, 4);       // analog type 9
    // A layer whose voice block is empty of settings.
    EXPECT_EQ(p.synth.layers[0].pitchBendRange, 1);
    EXPECT_EQ(p.synth.layers[0].arpSteps, 2);
    EXPECT_EQ(p.synth.layers[0].oscKind, 0);
    EXPECT_EQ(p.synth.layers[0].vibratoDelay, 1);
}

TEST(Stage4SynthPayload, VersionDependentFields)
{
    struct Case { std::uint32_t version; unsigned stored, cls; int delay; };
    // A stored 0 in an older format falls back on the class in bits 67..68: class 3 gives 20 and
    // class 1 gives 7. Format 313 ignores the class, so 0 gives 0 + 1 = 1. A stored 29 gives 30 in
    // format 312 too, whatever the class.
    for (const auto& c : { Case { 312, 0, 3, 20 }, Case { 313, 0, 3, 1 }, Case { 312, 29, 0, 30 }, Case { 307, 0, 1, 7 } })
    {
        ProgramFile f;
        f.formatVersion = c.version;
        f.set(15, 362, 7, c.stored).set(15, 67, 2, c.cls);
        EXPECT_EQ(decodeProgram(f).synth.layers[0].vibratoDelay, c.delay) << c.version << "/" << c.stored;
    }
    struct Osc { std::uint32_t version; unsigned group, wave; int g, w; };
    // In format 308 the pair is in the older numbering and goes through the conversion, so (3, 5)
    // becomes (5, 6); format 309 keeps it as stored. The pair (6, 9) ends as (7, 2), so its wave
    // number is lost.
    for (const auto& c : { Osc { 308, 3, 5, 5, 6 }, Osc { 309, 3, 5, 3, 5 }, Osc { 308, 7, 0, 0, 6 }, Osc { 308, 6, 9, 7, 2 } })
    {
        ProgramFile f;
        f.formatVersion = c.version;
        f.set(18, 4, 6, c.group).set(18, 10, 7, c.wave);
        const auto l = decodeProgram(f).synth.layers[0];
        EXPECT_EQ(l.oscGroup, c.g) << c.version << "/" << c.group;
        EXPECT_EQ(l.oscWave, c.w) << c.version << "/" << c.group;
    }
    // With an analog type stored, the older numbering is not applied.
    ProgramFile typed;
    typed.formatVersion = 300;
    // Type 2 in bits 0..3 holds the conversion back; with type 0, group 3 and wave 5 would become
    // 5 and 6 in this format.
    typed.set(18, 0, 4, 2).set(18, 4, 6, 3).set(18, 10, 7, 5);
    EXPECT_EQ(decodeProgram(typed).synth.layers[0].oscGroup, 3);
}

TEST(Stage4SynthPayload, SoundBlockFieldsAndMorphCodes)
{
    ProgramFile f;
    const int s = 20; // synth C's sound block
    // Signed fields are wrapped first and limited after: 70 - 128 = -58 ends at -50 for the fine
    // tune, and 65 - 128 = -63 ends at -60 for the envelope amount.
    f.set(s, 17, 7, 33).set(s, 48, 7, 70).set(s, 55, 6, 28).set(s, 63, 7, 1).set(s, 70, 7, 2).set(s, 77, 7, 3);
    f.set(s, 84, 7, 65).set(s, 115, 1, 1).set(s, 117, 2, 3).set(s, 119, 2, 2).set(s, 121, 3, 6).set(s, 124, 1, 1);
    f.set(s, 125, 7, 11).set(s, 156, 7, 12).set(s, 187, 7, 13).set(s, 194, 7, 14).set(s, 201, 7, 15).set(s, 208, 2, 3);
    f.set(s, 210, 3, 7).set(s, 213, 7, 16).set(s, 244, 7, 17).set(s, 275, 2, 1).set(s, 277, 2, 2).set(s, 279, 7, 18);
    f.set(s, 310, 7, 19).set(s, 317, 7, 20).set(s, 324, 7, 21).set(s, 331, 1, 1).set(s, 332, 1, 0).set(s, 333, 7, 22);
    f.set(s, 340, 6, 23).set(s, 346, 1, 1);
    // The offset of this triple is -120, so 0, 5 and 120 read as -120, -115 and 0. Its 120 also
    // marks the sound block as encoded.
    f.set(s, 91, 8, 0).set(s, 99, 8, 5).set(s, 107, 8, 120); // the envelope amount triple uses code 120
    // This triple holds no zero code itself; its raw 0 reads as -127 because of the 120 above.
    f.triple(s, 132, 8, 0, 0, 5, 0);
    auto l = decodeProgram(f).synth.layers[2];
    EXPECT_EQ(l.oscControl, 33);
    EXPECT_EQ(l.fineTune, -50); // 7-bit 70 is -58
    EXPECT_EQ(l.transpose, 24); // 6-bit 28
    EXPECT_EQ(l.modEnvAttack, 1);
    EXPECT_EQ(l.modEnvRelease, 3);
    EXPECT_EQ(l.modEnvAmount, -60); // 7-bit 65 is -63
    EXPECT_EQ(l.modEnvToPitch, 1);
    EXPECT_EQ(l.sampleStartMode, 3);
    EXPECT_EQ(l.lfoDestination, 2);
    EXPECT_EQ(l.lfoWave, 6);
    EXPECT_EQ(l.lfoTempoSync, 1);
    EXPECT_EQ(l.lfoRate, 11);
    EXPECT_EQ(l.lfoAmount, 12);
    EXPECT_EQ(l.ampEnvAttack, 13);
    EXPECT_EQ(l.ampEnvRelease, 15);
    EXPECT_EQ(l.ampVelocity, 3);
    EXPECT_EQ(l.filterType, 5); // stored 7
    EXPECT_EQ(l.filterFreq, 16);
    EXPECT_EQ(l.filterResonance, 17);
    EXPECT_EQ(l.filterKbTrack, 1);
    EXPECT_EQ(l.filterDrive, 2);
    EXPECT_EQ(l.filterEnvAmount, 18);
    EXPECT_EQ(l.filterEnvAttack, 19);
    EXPECT_EQ(l.filterEnvRelease, 21);
    EXPECT_EQ(l.filterEnvVelocity, 1);
    EXPECT_EQ(l.filterOn, 0);
    EXPECT_EQ(l.vibratoRate, 22);
    EXPECT_EQ(l.vibratoAmount, 23);
    EXPECT_EQ(l.filterOption, 1);
    EXPECT_EQ(l.modEnvAmountMorph, (NordMorphAmounts { -120, -115, 0 }));
    EXPECT_EQ(l.lfoRateMorph, (NordMorphAmounts { -127, -122, -127 })); // the block is offset-encoded

    ProgramFile g;
    // Here 127 is not the zero code: it reads as 127 - 120 = 7 and does not mark the block, so the
    // zeros of the LFO rate triple stay 0.
    g.set(18, 91, 8, 127).triple(18, 132, 8, 0, 0, 5, 0);
    l = decodeProgram(g).synth.layers[0];
    EXPECT_EQ(l.modEnvAmountMorph, (NordMorphAmounts { 7, 0, 0 }));
    EXPECT_EQ(l.lfoRateMorph, (NordMorphAmounts { 0, -122, 0 }));

    // Signed 6-bit with limits of 24 either way: 28 ends at 24, 32 - 64 = -32 ends at -24, and 44
    // - 64 = -20 is kept.
    for (const auto& [stored, value] : { std::pair { 28u, 24 }, { 32u, -24 }, { 44u, -20 } })
        EXPECT_EQ(decodeProgram(ProgramFile().set(18, 55, 6, stored)).synth.layers[0].transpose, value);

    // Pan morphs have no offset-encoding test, whatever the level morphs hold.
    ProgramFile h;
    // Bit 17 is the first field of layer A's level triple. Its 127 makes the level zeros read as
    // -127, yet the pan triple in the same block keeps raw 0 as 0.
    h.set(14, 17, 8, 127).triple(14, 110, 8, 0, 0, 5, 0);
    const auto p = decodeProgram(h);
    EXPECT_EQ(p.synth.layers[0].panMorph, (NordMorphAmounts { 0, -122, 0 }));
    EXPECT_EQ(p.synth.layers[0].levelMorph, (NordMorphAmounts { 0, -127, -127 }));
}

TEST(Stage4LayerFx, FieldsAtTheirBits)
{
    ProgramFile f;
    const int b = 21;
    f.set(b, 0, 1, 1).set(b, 1, 1, 1).set(b, 2, 7, 100).set(b, 33, 7, 101).set(b, 64, 4, 11).set(b, 68, 1, 1);
    // The three EQ gains are signed 7-bit with limits of 60 either way: 61 ends at 60, 123 - 128 =
    // -5 is kept, and 64 - 128 = -64 ends at -60.
    f.set(b, 69, 7, 102).set(b, 100, 7, 103).set(b, 131, 4, 5).set(b, 135, 1, 1).set(b, 136, 7, 61).set(b, 143, 7, 123);
    // The amplifier type lies at bit 405, behind the reverb fields and away from the other
    // amplifier fields. Stored 12 is limited to 9.
    f.set(b, 150, 7, 64).set(b, 157, 7, 104).set(b, 188, 7, 105).set(b, 405, 4, 12).set(b, 223, 1, 1).set(b, 224, 7, 106);
    f.set(b, 231, 1, 1).set(b, 232, 1, 1).set(b, 233, 1, 1).set(b, 234, 14, 16383).set(b, 293, 7, 107).set(b, 324, 1, 1);
    f.set(b, 325, 1, 0).set(b, 326, 2, 2).set(b, 328, 7, 108).set(b, 359, 4, 9).set(b, 363, 1, 1).set(b, 364, 7, 109);
    f.set(b, 395, 2, 3).set(b, 397, 4, 10);
    // With an offset of -127 the helper stores 132, 133 and 134. None of them is 127, so the block
    // stays plain.
    f.triple(b, 9, 8, -127, 5, 6, 7);
    const auto fx = decodeFx(f, b);
    EXPECT_EQ(fx.mod1On, 1);
    EXPECT_EQ(fx.mod1TempoSync, 1);
    EXPECT_EQ(fx.mod1Rate, 100);
    EXPECT_EQ(fx.mod1Amount, 101);
    EXPECT_EQ(fx.mod1Type, 11);
    EXPECT_EQ(fx.mod2On, 1);
    EXPECT_EQ(fx.mod2Rate, 102);
    EXPECT_EQ(fx.mod2Amount, 103);
    EXPECT_EQ(fx.mod2Type, 5);
    EXPECT_EQ(fx.ampOn, 1);
    EXPECT_EQ(fx.eqTreble, 60);
    EXPECT_EQ(fx.eqMid, -5);
    EXPECT_EQ(fx.eqBass, -60);
    EXPECT_EQ(fx.eqMidFreq, 104);
    EXPECT_EQ(fx.ampDrive, 105);
    EXPECT_EQ(fx.ampType, 9);
    EXPECT_EQ(fx.compOn, 1);
    EXPECT_EQ(fx.compAmount, 106);
    EXPECT_EQ(fx.compFast, 1);
    EXPECT_EQ(fx.delayOn, 1);
    EXPECT_EQ(fx.delayTempoSync, 1);
    EXPECT_EQ(fx.delayTime, 16383);
    EXPECT_EQ(fx.delayFeedback, 107);
    EXPECT_EQ(fx.delayAnalog, 1);
    EXPECT_EQ(fx.delayPingPong, 0);
    EXPECT_EQ(fx.delayFilter, 2);
    EXPECT_EQ(fx.delayMix, 108);
    EXPECT_EQ(fx.delayMode, 9);
    EXPECT_EQ(fx.reverbOn, 1);
    EXPECT_EQ(fx.reverbAmount, 109);
    EXPECT_EQ(fx.reverbTone, 3);
    EXPECT_EQ(fx.reverbType, 10);
    EXPECT_EQ(fx.mod1RateMorph, (NordMorphAmounts { 5, 6, 7 }));
    // No zero code anywhere (a delay time of 16383 does not count): raw 0 stays 0.
    EXPECT_EQ(fx.reverbAmountMorph, (NordMorphAmounts {}));

    for (const auto& [stored, value] : { std::pair { 63u, 60 }, { 64u, -60 }, { 127u, -1 } })
        EXPECT_EQ(decodeFx(ProgramFile().set(8, 150, 7, stored), 8).eqBass, value);
}

TEST(Stage4LayerFx, ZeroCodesEncodeTheWholeBlock)
{
    ProgramFile f;
    f.set(8, 371 + 8, 8, 127);                       // a 127 in the reverb amount morph
    // Delay time morphs have 15-bit fields, so the second one starts 15 bits after bit 248. Their
    // offset is -16383, and 100 reads as -16283.
    f.set(8, 248 + 15, 15, 100).triple(8, 9, 8, 0, 0, 5, 0); // raw (0, 5, 0) for MOD 1 rate
    auto fx = decodeFx(f, 8);
    EXPECT_EQ(fx.mod1RateMorph, (NordMorphAmounts { -127, -122, -127 }));
    // Three raw zeros read as 0 even in an encoded block; the offset needs at least one stored
    // number in the triple.
    EXPECT_EQ(fx.mod1AmountMorph, (NordMorphAmounts {})); // all three raw 0
    EXPECT_EQ(fx.delayTimeMorph, (NordMorphAmounts { -16383, 100 - 16383, -16383 }));
    EXPECT_EQ(fx.reverbAmountMorph, (NordMorphAmounts { -127, 0, -127 }));

    ProgramFile g;
    // The zero code of the 15-bit fields is 16383, and it marks the block for the 8-bit triples as
    // well.
    g.set(8, 248, 15, 16383).triple(8, 9, 8, 0, 0, 5, 0);
    fx = decodeFx(g, 8);
    EXPECT_EQ(fx.mod1RateMorph, (NordMorphAmounts { -127, -122, -127 }));
    EXPECT_EQ(fx.delayTimeMorph, (NordMorphAmounts { 0, -16383, -16383 }));

    // A missing effects block: switches off, values 0.
    NordLayerFxState none;
    // A new record starts with 56 in mod1Rate and 64 in eqMidFreq, so the zeros below show that
    // the decoder writes these members even without data.
    decodeStage4LayerFx({}, none);
    EXPECT_EQ(none.mod1Rate, 0);
    EXPECT_EQ(none.eqMidFreq, 0);
    EXPECT_EQ(none.ampType, 0);
}

TEST(Stage4LayerFx, SharedGroupsCopyOnlyTheirMembers)
{
    NordLayerFxState source, target;
    source.compOn = source.delayOn = source.reverbOn = 1;
    source.delayMode = 7;
    source.delayTimeMorph = { 1, 2, 3 };
    source.reverbType = 4;
    // The flags stand for compressor, delay and reverb, in that order. A group brings its settings
    // and morphs along with its switch.
    copySharedFxGroups({ 0, 1, 0 }, source, target);
    EXPECT_EQ(target.delayOn, 1);
    EXPECT_EQ(target.delayMode, 7);
    EXPECT_EQ(target.delayTimeMorph, (NordMorphAmounts { 1, 2, 3 }));
    EXPECT_EQ(target.compOn, 0);
    EXPECT_EQ(target.reverbOn, 0);
    // The same target takes the other two groups now, so the earlier zeros came from the flags and
    // not from the source.
    copySharedFxGroups({ 1, 0, 1 }, source, target);
    EXPECT_EQ(target.compOn, 1);
    EXPECT_EQ(target.reverbType, 4);
}

TEST(NordLayerFxStateOrder, SavedListFollowsTheRecord)
{
    // Default record: the 4th value is 56, the 13th 4, the 14th 48, the 26th 64.
    const auto d = NordLayerFxState {}.toValues();
    // The index counts from 0: 3 is mod1Rate, 12 is mod2Type, 13 is mod2Rate and 25 is eqMidFreq.
    for (int i = 0; i < NordLayerFxState::kNumValues; ++i)
    {
        const int expected = i == 3 ? 56 : (i == 12 ? 4 : (i == 13 ? 48 : (i == 25 ? 64 : 0)));
        EXPECT_EQ(d[(size_t) i], expected) << i;
    }
    // Numbers from 1000 up do not fit in a byte, so a byte member shows itself by a cut value:
    // 1000 is kept as 1000 - 768 = 232.
    NordLayerFxState::Values v {};
    for (int i = 0; i < NordLayerFxState::kNumValues; ++i)
        v[(size_t) i] = i + 1000;
    NordLayerFxState s;
    s.fromValues(v);
    // Positions in the saved list (from 0), member by member.
    struct Pos { int index; std::int32_t value; const char* name; };
    // A jump of four between neighbours, as from 3 to 7, leaves room for the three morph amounts
    // that follow a value.
    for (const auto& p : { Pos { 0, s.mod1On + 0, "mod1On" }, Pos { 1, s.mod1TempoSync + 0, "mod1TempoSync" },
                           Pos { 2, s.mod1Type, "mod1Type" }, Pos { 3, s.mod1Rate, "mod1Rate" },
                           Pos { 6, s.mod1RateMorph.pedal, "mod1RateMorph.pedal" }, Pos { 7, s.mod1Amount, "mod1Amount" },
                           Pos { 11, s.mod2On + 0, "mod2On" }, Pos { 12, s.mod2Type, "mod2Type" }, Pos { 13, s.mod2Rate, "mod2Rate" },
                           Pos { 17, s.mod2Amount, "mod2Amount" }, Pos { 21, s.ampOn + 0, "ampOn" }, Pos { 22, s.eqTreble, "eqTreble" },
                           Pos { 23, s.eqMid, "eqMid" }, Pos { 24, s.eqBass, "eqBass" }, Pos { 25, s.eqMidFreq, "eqMidFreq" },
                           Pos { 29, s.ampDrive, "ampDrive" }, Pos { 33, s.ampType, "ampType" }, Pos { 34, s.compOn + 0, "compOn" },
                           Pos { 35, s.compAmount, "compAmount" }, Pos { 36, s.compFast + 0, "compFast" },
                           Pos { 37, s.delayOn + 0, "delayOn" }, Pos { 38, s.delayTempoSync + 0, "delayTempoSync" },
                           Pos { 39, s.delayTime, "delayTime" }, Pos { 40, s.delayTimeMorph.wheel, "delayTimeMorph.wheel" },
                           Pos { 43, s.delayFeedback, "delayFeedback" }, Pos { 47, s.delayAnalog + 0, "delayAnalog" },
                           Pos { 48, s.delayPingPong + 0, "delayPingPong" }, Pos { 49, s.delayFilter, "delayFilter" },
                           Pos { 50, s.delayMix, "delayMix" }, Pos { 54, s.delayMode, "delayMode" }, Pos { 55, s.reverbOn + 0, "reverbOn" },
                           Pos { 56, s.reverbAmount, "reverbAmount" }, Pos { 60, s.reverbTone, "reverbTone" },
                           Pos { 61, s.reverbType, "reverbType" } })
    {
        // Bytes keep only their low 8 bits of the test value.
        const auto expected = p.index + 1000;
        // Either form passes here because the table does not say which members are bytes; the
        // comparison of the whole list below settles that.
        EXPECT_TRUE(p.value == expected || p.value == (std::uint8_t) expected) << p.name;
    }
    // This member has no place in the list, so loading leaves it at 0.
    EXPECT_EQ(s.mod2Reserved, 0);
    // Saving has to return the loaded list except for the on/off switches, which are bytes: place
    // 34 takes 1034 and gives back 1034 - 1024 = 10. A member that changes its width changes this
    // index list.
    EXPECT_EQ(s.toValues(), [&] {
        auto back = v;
        for (int i : { 0, 1, 11, 21, 34, 36, 37, 38, 47, 48, 55 })
            back[(size_t) i] = (std::uint8_t) back[(size_t) i];
        return back;
    }());
}
