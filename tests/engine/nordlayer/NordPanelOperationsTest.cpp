// The stage-keyboard panel's operations: each edit lands in the session's
// program and in the channel that plays the section, and is heard there.
#include "BlockRender.h"
#include "SessionTestValues.h"
#include "engine/EngineHost.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/ChannelChainStage.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "studio/PianoVisualState.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using tavreldaw::nord::NordFileKind;
using tavreldaw::nord::NordLayerInstance;

namespace
{
using namespace sessiontest;
// Organ layer parameters the organ section drives.
constexpr int kScannerMode = 31, kDriveAmount = 41;
// The channel's rotMode choices.
constexpr int kSlow = 0, kStop = 1, kFast = 2;

// A piano layer program: PIANO A on panel A at full level, the whole keyboard,
// its effects off.
tavreldaw::nord::Stage4Program pianoProgram()
{
    // The program goes through the container parser, so every piano test also depends on
    // parseStage4Container. The check on p.ok is non-fatal and p is returned either way: a parse
    // failure is reported here first and later failures in the same test may only follow from it.
    nordtest::ProgramFile f;
    f.set(9, 2, 1, 1).set(9, 6, 7, 127);
    f.set(10, 0, 4, 5);
    f.set(12, 0, 1, 0);
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Panel Grand", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// An engine prepared offline whose stage-keyboard library is an empty folder
// (tests never index the user's own folders), with a session started by hand
// on carrier channel 0.
struct PanelRig
{
    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // variables that name it, and the variables must be set before the engine is constructed. At
    // the end the engine goes first, while its folder and its environment still stand.
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };

    PanelRig()
    {
        engine->prepareToPlay(kRate, kBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(juce::File());
    }
    // Runs before any member is destroyed, so the engine is still alive here and prepareToPlay
    // gets its counterpart.
    ~PanelRig() { engine->releaseResources(); }

    NordSession& session() { return engine->stageSession(); }
    // A reference into the session's own record: writing through it changes the stored program
    // without telling any channel. Tests use that to set a starting state, then call a panel
    // operation to see what reaches the channel. Take the reference after startSession, which
    // replaces the whole record.
    tavreldaw::nord::Stage4Program& program() { return session().record().program; }

    // A session on carrier 0 with the given sections bound (slot, channel).
    void startSession(std::initializer_list<std::pair<int, int>> bound, bool exclusive = false)
    {
        // The record is built from nothing, so program edits made before this call are lost and an
        // unlisted section keeps its default of no channel (-1). The slots used in these tests are
        // 0 for ORGAN A, 1 for ORGAN B, 2 for PIANO A and 4 for SYNTH A.
        NordSessionRecord r;
        r.active = true;
        r.exclusive = exclusive;
        r.program.ok = true;
        r.carrierChannel = 0;
        for (const auto& [slot, channel] : bound)
        {
            // The two fields must agree: each bound channel also gets its bit in the mask. For {
            // 2, 3 }, { 0, 2 } slot 2 holds 3, slot 0 holds 2 and the mask is 0b1000 | 0b0100 =
            // 12. The carrier gets no bit unless a section is bound to it.
            r.sectionChannel[(size_t) slot] = channel;
            r.channelMask |= 1u << channel;
        }
        session().replaceRecord(r);
    }

    // Channel `c` plays PIANO A of pianoProgram() on MIDI channel c + 1.
    void putPianoLayer(int c)
    {
        // This program is a local one, not the session's. The channel gets a playable piano, but
        // the session's program still shows its piano layer switched off, so tests that need both
        // set sectionOnPanelA and onPanelA themselves.
        const auto program = pianoProgram();
        auto bank = std::make_shared<SyntheticPianoBank>();
        bank->build();
        std::shared_ptr<NordLayerInstance> layer =
            tavreldaw::nord::createProgramPianoLayer(program, 0, bank, kRate, kBlock);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on without a piano on the channel.
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(engine->getNordSoundLoader().setNordLayer(c, layer, program.piano.layers[0].fx, program.tempo));
        tavrel::engine::setParameterValue(engine->channelParameters(c).on, 1.0f);
        // The MIDI channel is one above the engine's channel: a layer on channel 3 is played with
        // noteOn(4, ...).
        engine->getChannelRouting().setMidiChannel(c, c + 1);
    }

    // Channel `c` plays ORGAN A as a stage organ with its own organ layer beside.
    void putOrgan(int c)
    {
        // The organ layer is created first, then the session's organ settings are applied to the
        // channel as they stand at this moment. Set the model and the vibrato modes in the program
        // before calling this, and call startSession earlier still, since it replaces the program.
        ASSERT_NE(engine->getOrCreateOrganLayer(c), nullptr);
        engine->stageSession().applyNordOrganDrawbars(c, program().organ, 0, true);
    }

    float organParameter(int c, int index) { return engine->getOrCreateOrganLayer(c)->getParameter(index); }
    // The -1 given for the default is none of kSlow, kStop and kFast, so it cannot pass for a real
    // choice.
    int rotMode(int c) { return tavrel::engine::readChoice(engine->channelParameters(c).rotMode, -1); }

    std::vector<float> run(int blocks, const std::function<juce::MidiBuffer(int)>& events)
    {
        // The callback gets the block's index and returns that block's MIDI. The result is one run
        // of left-channel samples, so block b starts at b * kBlock.
        return sessiontest::renderLeft(*engine, buffer, blocks, events);
    }

    void addLibraryEntries(NordFileKind kind, std::initializer_list<std::pair<const char*, int>> names)
    {
        // No hash is set on the entries. Tests list them back from the resolver and take the
        // hashes, and the order, from there. For pianos the category is the piano type that
        // listPianoEntries filters on.
        std::vector<tavreldaw::nord::NordLibraryEntry> list;
        for (const auto& [name, category] : names)
        {
            tavreldaw::nord::NordLibraryEntry e;
            e.kind = kind;
            e.name = name;
            e.displayName = name;
            e.category = category;
            list.push_back(e);
        }
        // The key contains the kind, so a piano list and a sample list added by the same test are
        // kept under different keys.
        engine->nordLibrary().getNordLibraryResolver()->addEntries(list, "panel-test-" + juce::String((int) kind));
    }
};

// Reads one drawbar out of the packed organ word. Each takes four bits, so drawbar 3 lies in bits
// 12 to 15 and a 7 there is 0x7000. Drawbars 0 to 8 fill bits 0 to 35; percussion starts at bit 36
// and vibrato at bit 40.
int drawbarInWord(std::uint64_t word, int drawbar)
{
    return (int) ((word >> (4 * drawbar)) & 0xF);
}
} // namespace

// Needs the session's free-channel search and the session section load: the
// organ goes to the first channel that holds nothing and then takes the drawbar.
TEST(NordPanelOperations, DrawbarOnAnUnboundOrganPlacesItOnTheFirstFreeChannel)
{
    PanelRig rig;
    rig.putPianoLayer(0);
    // Channel 0 holds the piano and channel 1 is only marked as holding sound, with nothing
    // loaded. That makes channel 2 the first free one, which the checks on sectionChannel[0] and
    // on the stage organ expect.
    rig.engine->channelSources().setHoldsSound(1, true);
    rig.startSession({ { 2, 0 } }); // PIANO A on the carrier
    auto& organ = rig.program().organ;
    organ.sectionOnPanelA = 1;
    organ.layers[0].onPanelA = 1;

    // The arguments are channel, organ layer, drawbar and value. With a session running the tests
    // pass 0, the carrier, and the session finds the channel that plays the section.
    rig.engine->stageSession().panel().setNordDrawbar(0, 0, 3, 7);

    EXPECT_EQ(rig.program().organ.layers[0].drawbars[3], 7);
    EXPECT_EQ(rig.session().record().sectionChannel[0], 2);
    EXPECT_TRUE(rig.engine->stageOrgans().channel(2).isActive());
    EXPECT_EQ(drawbarInWord(rig.engine->stageOrgans().channel(2).word(), 3), 7);
}

// A drawbar edit has to arrive in three places: the program, the organ layer's parameter and the
// packed word. In the organ layer drawbar d is parameter 4 + d, so drawbar 8 is read at 12 and
// drawbar 0 at 4.
TEST(NordPanelOperations, DrawbarOnABoundOrganReachesItsOrganLayerAndWord)
{
    PanelRig rig;
    rig.startSession({ { 0, 2 } });
    rig.putOrgan(2);
    rig.engine->stageSession().panel().setNordDrawbar(0, 0, 8, 12); // value clamped to 8
    rig.engine->stageSession().panel().setNordDrawbar(0, 0, -1, 5); // drawbar clamped to the first

    EXPECT_EQ(rig.program().organ.layers[0].drawbars[8], 8);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 5);
    EXPECT_FLOAT_EQ(rig.organParameter(2, 12), 8.0f); // organ.drawbar.upper.1
    EXPECT_FLOAT_EQ(rig.organParameter(2, 4), 5.0f);  // organ.drawbar.upper.16
    const auto word = rig.engine->stageOrgans().channel(2).word();
    EXPECT_EQ(drawbarInWord(word, 8), 8);
    EXPECT_EQ(drawbarInWord(word, 0), 5);
}

namespace
{
// One call of setNordOrganVibrato and what it must leave behind. `on` and `setting` are the
// arguments, the three stored values are the program's modes afterwards, and `scanner` is the
// organ layer's parameter. Model 1 uses the Vox mode, model 2 the Farfisa mode, and the others (0
// and 3 here) the B3 mode.
struct VibratoCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    int model;
    bool on;
    int setting;
    int storedB3, storedVox, storedFarfisa; // -1: left as it was
    int scanner;
};

class NordPanelVibrato : public ::testing::TestWithParam<VibratoCase>
{};
} // namespace

// The setting goes to the family of the layer's model; the organ layer's
// scanner follows the family's table, and the organ word carries the mode.
TEST_P(NordPanelVibrato, SettingGoesToTheModelsFamily)
{
    const auto c = GetParam();
    PanelRig rig;
    rig.startSession({ { 0, 2 } });
    auto& organ = rig.program().organ;
    organ.layers[0].model = c.model;
    // The starting values 2, 0 and 0 are repeated below as what a -1 case expects. Change one here
    // and its check has to change with it.
    organ.vibratoModeB3 = 2;
    organ.vibratoModeVox = 0;
    organ.vibratoModeFarfisa = 0;
    // Comes after the model and modes are set, so the channel's organ starts out in the family
    // under test.
    rig.putOrgan(2);

    rig.engine->stageSession().panel().setNordOrganVibrato(0, 0, c.on, c.setting);

    EXPECT_EQ(organ.layers[0].vibratoOn, c.on ? 1 : 0);
    EXPECT_EQ(organ.vibratoModeB3, c.storedB3 >= 0 ? c.storedB3 : 2);
    EXPECT_EQ(organ.vibratoModeVox, c.storedVox >= 0 ? c.storedVox : 0);
    EXPECT_EQ(organ.vibratoModeFarfisa, c.storedFarfisa >= 0 ? c.storedFarfisa : 0);
    EXPECT_FLOAT_EQ(rig.organParameter(2, kScannerMode), (float) c.scanner);
    const auto word = rig.engine->stageOrgans().channel(2).word();
    // Bit 40 is the switch and bits 41 to 43 the mode, each kept on its own. In the switched-off
    // case the setting 3 is still stored and packed as the mode, while the switch bit and the
    // scanner are both 0.
    EXPECT_EQ((word >> 40) & 1u, c.on ? 1u : 0u);
    const int familyMode = c.model == 1   ? organ.vibratoModeVox
                           : c.model == 2 ? organ.vibratoModeFarfisa
                                          : organ.vibratoModeB3;
    EXPECT_EQ((int) ((word >> 41) & 7u), familyMode);
}

// Each family clamps the setting to its own range before it is stored, and the scanner is looked
// up from the stored value. On the B3, 9 becomes 5, which gives scanner 6; on the Vox, 5 becomes
// 2, which gives 3. The B3 table does not rise with the setting: 1 gives scanner 4 but 2 gives 2,
// so the scanner cannot be computed from the mode.
INSTANTIATE_TEST_SUITE_P(Families, NordPanelVibrato,
                         ::testing::Values(VibratoCase { "B3Setting1IsScanner4", 0, true, 1, 1, -1, -1, 4 },
                                           VibratoCase { "B3Setting5IsScanner6", 0, true, 5, 5, -1, -1, 6 },
                                           VibratoCase { "B3SettingAboveRangeClamps", 0, true, 9, 5, -1, -1, 6 },
                                           VibratoCase { "PipeUsesTheB3Table", 3, true, 2, 2, -1, -1, 2 },
                                           VibratoCase { "VoxSetting5IsStored2Scanner3", 1, true, 5, -1, 2, -1, 3 },
                                           VibratoCase { "VoxNegativeIsStored0", 1, true, -3, -1, 0, -1, 1 },
                                           VibratoCase { "FarfisaSetting1IsScanner1", 2, true, 1, -1, -1, 1, 1 },
                                           VibratoCase { "FarfisaSetting3IsScanner3", 2, true, 3, -1, -1, 3, 3 },
                                           VibratoCase { "SwitchOffIsScanner0", 0, false, 3, 3, -1, -1, 0 }),
                         [](const ::testing::TestParamInfo<VibratoCase>& info) {
                             return std::string(info.param.name);
                         });

// The rotary settings belong to the whole organ section, so one call must reach both bound organs,
// on channels 2 and 4. The arguments after the channel are on, fast and drive.
TEST(NordPanelOperations, RotaryDriveMinusOneKeepsTheDriveAndStopFlagStops)
{
    PanelRig rig;
    rig.startSession({ { 0, 2 }, { 1, 4 } });
    rig.putOrgan(2);
    rig.putOrgan(4);

    rig.engine->stageSession().panel().setNordRotary(0, true, true, 50);
    for (const int c : { 2, 4 })
    {
        EXPECT_EQ(rig.rotMode(c), kFast);
        EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.engine->channelParameters(c).rotAmt, -1.0f), 0.85f);
        EXPECT_EQ(rig.engine->stageOrgans().channel(c).drive(), 50);
        // The organ layer takes the drive as a fraction of 127: 50 becomes about 0.394. The stage
        // organ and the program keep the whole number.
        EXPECT_NEAR(rig.organParameter(c, kDriveAmount), 50.0f / 127.0f, 1e-6);
    }

    // Both flags are written straight into the program and take effect with the next
    // setNordRotary. The stop flag turns "not fast" from slow into stop, and close mic raises the
    // rotary amount from 0.85 to 1.0.
    auto& organ = rig.program().organ;
    organ.rotaryStopModeSlow = 1;
    organ.rotaryCloseMic = 1;
    rig.engine->stageSession().panel().setNordRotary(0, true, false, -1);
    EXPECT_EQ(organ.rotaryDrive, 50);
    EXPECT_EQ(rig.rotMode(2), kStop);
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.engine->channelParameters(2).rotAmt, -1.0f), 1.0f);
    EXPECT_EQ(rig.engine->stageOrgans().channel(2).drive(), 50);

    organ.rotaryStopModeSlow = 0;
    rig.engine->stageSession().panel().setNordRotary(0, true, false, 400); // drive at most 127
    EXPECT_EQ(organ.rotaryDrive, 127);
    EXPECT_EQ(rig.rotMode(4), kSlow);

    // With the rotary off the fast argument no longer matters: the mode is stop and the amount 0.
    rig.engine->stageSession().panel().setNordRotary(0, false, true, -1);
    EXPECT_EQ(rig.rotMode(2), kStop);
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.engine->channelParameters(2).rotAmt, -1.0f), 0.0f);
}

// Needs the session's rotary word: on, not fast, stopped gives speed value 0.
TEST(NordPanelOperations, RotaryStoppedGivesSpeedValueZero)
{
    PanelRig rig;
    rig.startSession({ { 0, 2 } });
    rig.putOrgan(2);
    rig.program().organ.rotaryStopModeSlow = 1;
    // The word holds the speed in its low byte and the drive in the next one, so drive 30 is read
    // back after a shift of 8.
    rig.engine->stageSession().panel().setNordRotary(0, true, false, 30);
    const auto word = rig.engine->stageSession().values().rotaryWord.load();
    EXPECT_EQ(word & 0xFFu, 0u);
    EXPECT_EQ((word >> 8) & 0xFFu, 30u);
    // The stop flag is still 1 here. It only decides what "not fast" means, so fast gives 127 all
    // the same.
    rig.engine->stageSession().panel().setNordRotary(0, true, true, -1);
    EXPECT_EQ(rig.engine->stageSession().values().rotaryWord.load() & 0xFFu, 127u);
}

// A knob at zero must silence the section for good, so its morphs go as well: with level 0 and a
// wheel amount of 20 left in place, a full wheel would bring the layer back to 20. The on switches
// are a separate state and stay as they were.
TEST(NordPanelOperations, LevelZeroOnASessionSectionClearsMorphsAndKeepsTheSwitch)
{
    PanelRig rig;
    rig.putPianoLayer(3);
    rig.startSession({ { 2, 3 }, { 0, 2 } }, true);
    rig.putOrgan(2);
    auto& p = rig.program();
    p.piano.sectionOnPanelA = 1;
    p.piano.layers[0].onPanelA = 1;
    p.piano.layers[0].level = 90;
    p.piano.layers[0].levelMorph = { 10, 5, -3 };
    p.organ.sectionOnPanelA = 1;
    p.organ.layers[0].onPanelA = 1;
    p.organ.layers[0].levelMorph = { 20, 0, 0 };
    // Puts a non-zero morph word on the channel, and the next line makes sure of it. Without this
    // the later check for 0 would pass even if nothing had been cleared.
    rig.engine->stageSession().setChannelOrganMorphWord(2, 100, 20, 0, 0);
    ASSERT_NE(rig.engine->stageOrgans().channel(2).morphWord(), 0u);

    rig.engine->stageSession().panel().applyNordPanelValue(0, kPiano, 0, 0);
    EXPECT_EQ(p.piano.layers[0].level, 0);
    EXPECT_TRUE(p.piano.layers[0].levelMorph.isZero());
    EXPECT_EQ(p.piano.layers[0].onPanelA, 1);
    EXPECT_EQ(p.piano.sectionOnPanelA, 1);
    EXPECT_FLOAT_EQ(tavrel::engine::readFloat(rig.engine->channelParameters(3).vol, -1.0f), 0.0f);
    // The piano's layer instance has its own morph setting, so clearing the amounts in the program
    // is not enough; this flag tells the layer to leave its level alone.
    EXPECT_EQ(rig.engine->nordLayers().layer(3)->getSettings().levelMorphOff, 1);

    rig.engine->stageSession().panel().applyNordPanelValue(0, kOrgan, 0, 0);
    EXPECT_EQ(p.organ.layers[0].level, 0);
    EXPECT_TRUE(p.organ.layers[0].levelMorph.isZero());
    EXPECT_EQ(p.organ.layers[0].onPanelA, 1);
    EXPECT_EQ(rig.engine->stageOrgans().channel(2).morphWord(), 0u);

    // A low value turns an unbound layer down but never switches it on.
    rig.engine->stageSession().panel().applyNordPanelValue(0, kPiano, 1, 3);
    EXPECT_EQ(p.piano.layers[1].level, 3);
    EXPECT_EQ(p.piano.layers[1].onPanelA, 0);
    // Sections that do not exist change nothing.
    rig.engine->stageSession().panel().applyNordPanelValue(0, kPiano, 2, 100);
    rig.engine->stageSession().panel().applyNordPanelValue(0, 3, 0, 100);
    EXPECT_EQ(p.piano.layers[1].level, 3);
}

// The knob of a bound section is heard: the channel's output follows the
// panel's gain curve (level 64 against level 127, the same key).
TEST(NordPanelOperations, LevelKnobOnABoundSectionScalesTheChannelByTheGainCurve)
{
    // Every call builds its own rig, so the two renders differ in nothing but the knob. The knob
    // is set before the first block and the key comes four blocks later, on MIDI channel 4 because
    // the piano is on channel 3.
    const auto render = [](int knob) {
        PanelRig rig;
        rig.putPianoLayer(3);
        rig.startSession({ { 2, 3 } });
        auto& p = rig.program();
        p.piano.sectionOnPanelA = 1;
        p.piano.layers[0].onPanelA = 1;
        rig.engine->stageSession().panel().applyNordPanelValue(0, kPiano, 0, knob);
        return rig.run(60, [](int b) {
            juce::MidiBuffer m;
            if (b == 4) // after the gain ramp of the knob's block
                m.addEvent(juce::MidiMessage::noteOn(4, 66, (juce::uint8) 100), 0);
            return m;
        });
    };
    const auto full = render(127);
    const auto half = render(64);
    // Measuring starts one block after the key. The check that follows keeps a silent render from
    // turning the ratio into a division by zero, and the tolerance of 0.006 leaves room for the
    // 0.005 that rounding the volume to steps of 0.01 can cost.
    const std::size_t from = 5 * kBlock, to = 60 * kBlock;
    ASSERT_GT(tavreltest::rms(full, from, to), 1e-3);
    // The channel volume holds the gain in steps of 0.01.
    EXPECT_NEAR(tavreltest::rms(half, from, to) / tavreltest::rms(full, from, to), NordSynth::controlToGain(64.0f),
                0.006);
}

// The last three arguments of selectNordPiano are the piano type, a step from the current piano
// and an index into that type's list. An index inside the list decides alone; otherwise the step
// does, wrapping at both ends.
TEST(NordPanelOperations, PianoChoiceWrapsAndAnIndexInsideTheListWins)
{
    PanelRig rig;
    rig.addLibraryEntries(
        NordFileKind::Piano,
        { { "Alpha Grand", 0 }, { "Bright Grand", 0 }, { "Cosmic Grand", 0 }, { "Dusty Upright", 1 } });
    const auto grands = rig.engine->nordLibrary().getNordLibraryResolver()->listPianoEntries(0);
    ASSERT_EQ(grands.size(), 3u);
    rig.startSession({});
    auto& layer = rig.program().piano.layers[0];
    // The steps are counted in the resolver's order, not by name. From entry 0 of three, -1 gives
    // entry 2 and +1 from there gives entry 0 again.
    layer.pianoId = grands[0].hash;

    rig.engine->stageSession().panel().selectNordPiano(0, 0, 0, -1, -1);
    EXPECT_EQ(layer.pianoId, grands[2].hash);
    rig.engine->stageSession().panel().selectNordPiano(0, 0, 0, +1, -1);
    EXPECT_EQ(layer.pianoId, grands[0].hash);
    rig.engine->stageSession().panel().selectNordPiano(0, 0, 0, +1, 1); // the step is ignored
    EXPECT_EQ(layer.pianoId, grands[1].hash);
    // The choice switches the layer on; an unknown current piano starts at the first.
    EXPECT_TRUE(rig.program().isPianoLayerActive(0));
    // This id is in no list and the index 99 lies outside the three entries, so neither gives a
    // starting place. The first piano is taken and the step of +2 is not added to it.
    layer.pianoId = 12345;
    rig.engine->stageSession().panel().selectNordPiano(0, 0, 0, +2, 99);
    EXPECT_EQ(layer.pianoId, grands[0].hash);
    // Another type lists its own pianos.
    rig.engine->stageSession().panel().selectNordPiano(0, 0, 1, +1, -1);
    EXPECT_EQ(layer.pianoType, 1);
    EXPECT_EQ(layer.pianoId, rig.engine->nordLibrary().getNordLibraryResolver()->listPianoEntries(1).at(0).hash);
}

TEST(NordPanelOperations, PianoChoiceWithAnEmptyLibraryIsRefused)
{
    PanelRig rig;
    rig.startSession({});
    // The refusal comes back as false, and the piano id keeps its 0, so no made-up choice is
    // stored.
    EXPECT_FALSE(rig.engine->stageSession().panel().selectNordPiano(0, 0, 0, 1, -1));
    EXPECT_EQ(rig.program().piano.layers[0].pianoId, 0u);
}

// Waves are stored as a group and a wave within it, but the panel steps through them as one ring.
// The fifth argument of selectNordSynthSound steps through waves and the last one through samples.
TEST(NordPanelOperations, SynthWaveStepsWrapAcrossGroups)
{
    PanelRig rig;
    rig.startSession({});
    auto& l = rig.program().synth.layers[0];
    const int lastGroup = NordSynth::oscillatorGroupCount(1) - 1;
    // Fixes the catalogue's size at eight groups for category 1. If that changes the test stops
    // here, before the wrap checks.
    ASSERT_EQ(lastGroup, 7);
    l.oscKind = 1;
    l.oscGroup = lastGroup;
    l.oscWave = NordSynth::analogWaveCount(lastGroup) - 1;

    // Starts on the last wave of group 7, so +1 has to leave the group and the list together and
    // arrive at group 0, wave 0.
    rig.engine->stageSession().panel().selectNordSynthSound(0, 0, true, 1, +1, 0);
    EXPECT_EQ(l.oscIsAnalog, 1);
    EXPECT_EQ(l.oscKind, 1);
    EXPECT_EQ(l.oscGroup, 0);
    EXPECT_EQ(l.oscWave, 0);
    EXPECT_TRUE(rig.program().isSynthLayerActive(0));

    // And back past the first wave to the last wave of the last group.
    rig.engine->stageSession().panel().selectNordSynthSound(0, 0, true, 1, -1, 0);
    EXPECT_EQ(l.oscGroup, lastGroup);
    EXPECT_EQ(l.oscWave, NordSynth::analogWaveCount(lastGroup) - 1);

    // Coming from another wave category, category 1 starts at its third wave.
    l.oscKind = 4;
    rig.engine->stageSession().panel().selectNordSynthSound(0, 0, true, 1, 0, 0);
    EXPECT_EQ(l.oscGroup, 0);
    EXPECT_EQ(l.oscWave, 2);
}

TEST(NordPanelOperations, SynthSampleStepsThroughTheLibrarysSamples)
{
    PanelRig rig;
    rig.startSession({});
    auto& l = rig.program().synth.layers[1];
    l.oscIsAnalog = 1;
    l.oscKind = 2;
    // A category without waves falls back to samples; without samples there is nothing to choose.
    EXPECT_FALSE(rig.engine->stageSession().panel().selectNordSynthSound(0, 1, true, 0, 1, 1));
    // The call returned false and still moved the layer from waves to samples. A false result
    // means that no sound was chosen, not that the layer is unchanged.
    EXPECT_EQ(l.oscIsAnalog, 0);
    EXPECT_EQ(l.sampleId, 0u);

    rig.addLibraryEntries(NordFileKind::Sample, { { "Warm Pad", -1 }, { "Glass Bells", -1 } });
    const auto samples = rig.engine->nordLibrary().getNordLibraryResolver()->listSampleEntries();
    ASSERT_EQ(samples.size(), 2u);
    // Starts at the first of the two samples, so the step of -1 has to wrap round to the last.
    l.sampleId = samples[0].hash;
    rig.engine->stageSession().panel().selectNordSynthSound(0, 1, false, 1, 0, -1);
    EXPECT_EQ(l.sampleId, samples[1].hash);
}

// Copying gives the other layers of the section the source's sound, but where each one plays stays
// its own. The return value is the number of layers overwritten: 2 for the synth, 1 for the organ
// and 0 for a section that does not exist.
TEST(NordPanelOperations, CopyingSynthLayer2OverwritesTwoAndKeepsTheirZonesAndSwitches)
{
    PanelRig rig;
    rig.startSession({});
    auto& synth = rig.program().synth;
    for (int i = 0; i < 3; ++i)
    {
        // Each layer gets a different zone, layer 0 is on in panel B, layer 1 in panel A and the
        // source in neither. Had the copy taken zone or switches along, the checks below would
        // find zone 3 or a switch turned off.
        synth.layers[(size_t) i].kbZone = i + 1;
        synth.layers[(size_t) i].onPanelA = (std::uint8_t)(i == 1 ? 1 : 0);
        synth.layers[(size_t) i].onPanelB = (std::uint8_t)(i == 0 ? 1 : 0);
    }
    synth.layers[2].level = 77;
    synth.layers[2].filterFreq = 33;
    synth.layers[2].fx.reverbOn = 1;

    EXPECT_EQ(rig.engine->stageSession().panel().copyNordSectionLayer(0, kSynth, 2), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto& l = synth.layers[(size_t) i];
        EXPECT_EQ(l.kbZone, i + 1);
        EXPECT_EQ(l.onPanelA, i == 1 ? 1 : 0);
        EXPECT_EQ(l.onPanelB, i == 0 ? 1 : 0);
        EXPECT_EQ(l.level, 77);
        EXPECT_EQ(l.filterFreq, 33);
        // The stored effects lie in one array for all sections, where synth layers 0 to 2 have
        // places 3 to 5. The copy must update these too, not only the layers.
        EXPECT_EQ(rig.program().fxSnapshot[(size_t) (3 + i)].reverbOn, 1);
    }
    EXPECT_EQ(synth.layers[2].kbZone, 3);
    EXPECT_EQ(rig.engine->stageSession().panel().copyNordSectionLayer(0, kOrgan, 7), 1); // source clamped to layer 1
    EXPECT_EQ(rig.engine->stageSession().panel().copyNordSectionLayer(0, 3, 0), 0);
}

TEST(NordPanelOperations, PanelMidiOfFourBytesChangesNothing)
{
    PanelRig rig;
    auto& session = rig.session();
    // Both arrays start with a valid message, wheel at 127 and key 60 at velocity 100, followed by
    // one byte too many. Read by their first three bytes they would set the wheel to 1.0 and press
    // the key, so the zeros checked below show that they were ignored whole.
    const std::uint8_t wheel[] = { 0xB0, 0x01, 0x7F, 0x00 };
    const std::uint8_t key[] = { 0x90, 60, 100, 0x00 };
    rig.engine->handleNordPanelMidi(juce::MidiMessage(wheel, 4));
    rig.engine->handleNordPanelMidi(juce::MidiMessage(key, 4));
    EXPECT_FLOAT_EQ(session.getModWheel(), 0.0f);
    EXPECT_FLOAT_EQ(rig.engine->getControllerDisplay().modulation.load(), 0.0f);
    EXPECT_FALSE(rig.engine->getPianoVisualState()->isKeyDown(60));

    // The same controls in three bytes move the session's wheel, sustain and bend; CC121 resets them.
    rig.engine->handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 1, 127));
    rig.engine->handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 64, 100));
    // Pitch wheel values run from 0 to 16383 with the centre at 8192, so 0 is full bend down and
    // reads as -1.
    rig.engine->handleNordPanelMidi(juce::MidiMessage::pitchWheel(1, 0));
    EXPECT_FLOAT_EQ(session.getModWheel(), 1.0f);
    EXPECT_TRUE(session.getSustain());
    EXPECT_FLOAT_EQ(session.getPitchBend(), -1.0f);
    rig.engine->handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 121, 0));
    EXPECT_FLOAT_EQ(session.getModWheel(), 0.0f);
    EXPECT_FALSE(session.getSustain());
    EXPECT_FLOAT_EQ(session.getPitchBend(), 0.0f);
}

// Bits 0-7 level, 8-15 wheel, 16-23 aftertouch, 24-31 pedal (each amount's low
// byte), bit 32 set; all zero without an amount. The render reads the same word.
TEST(NordPanelOperations, OrganMorphWordLayout)
{
    // The amounts are clamped to -127..127 and then cut to a byte. Level 200 becomes 0x7F, wheel
    // -1 is 0xFF, aftertouch 127 is 0x7F and pedal -200 becomes -127, which is 0x81. With bit 32
    // that makes 0x1817FFF7F.
    PanelRig rig;
    auto& stage = rig.engine->stageOrgans().channel(3);
    rig.engine->stageSession().setChannelOrganMorphWord(3, 200, -1, 127, -200);
    const std::uint64_t expected = (1ull << 32) | (0x81ull << 24) | (0x7Full << 16) | (0xFFull << 8) | 0x7Full;
    EXPECT_EQ(stage.morphWord(), expected);
    EXPECT_EQ(rig.session().getChannelOrganMorphWord(3), expected);
    float gain = 0.0f;
    ASSERT_TRUE(ChannelChainStage::organMorphLevel(stage.morphWord(), 1.0f, 0.0f, 0.0f, gain));
    EXPECT_FLOAT_EQ(gain, NordSynth::controlToGain(126.0f)); // 127 - 1 x wheel

    // The level is clamped at 0 from below, and the single pedal amount is enough to set bit 32.
    // That bit tells a level of 0 with a morph from a word that carries no morph at all.
    rig.engine->stageSession().setChannelOrganMorphWord(3, -5, 0, 0, 3);
    EXPECT_EQ(stage.morphWord(), (1ull << 32) | (3ull << 24));
    rig.engine->stageSession().setChannelOrganMorphWord(3, 90, 0, 0, 0);
    EXPECT_EQ(stage.morphWord(), 0u);
    rig.engine->stageSession().setChannelOrganMorphWord(14, 90, 1, 0, 0); // no such channel
    EXPECT_EQ(rig.session().getChannelOrganMorphWord(14), 0u);
}

// These settings have to be held to their ranges as they are stored, and each has its own limits.
// Layer numbers are not treated alike either: piano settings for a missing layer are dropped,
// while setNordSynthParams moves the number to the nearest layer.
TEST(NordPanelOperations, StoredOnlySettingsKeepTheirRanges)
{
    PanelRig rig;
    // Without a session nothing is stored.
    rig.engine->stageSession().panel().setNordPianoSettings(0, 4, 2, 1, 1, true, true, true);
    EXPECT_FALSE(rig.session().isActive());

    rig.startSession({});
    auto& p = rig.program();
    // Unlike most panel calls this one starts with the layer, not a channel. Touch 7 becomes 2,
    // compression -2 becomes 0 and unison 8 becomes 3; the voicing passes through as given.
    rig.engine->stageSession().panel().setNordPianoSettings(1, 9, 7, -2, 8, false, true, false);
    const auto& piano = p.piano.layers[1];
    EXPECT_EQ(piano.voicing, 9); // not clamped
    EXPECT_EQ(piano.kbTouch, 2);
    EXPECT_EQ(piano.dynComp, 0);
    EXPECT_EQ(piano.unison, 3);
    EXPECT_EQ(piano.stringResonance, 0);
    EXPECT_EQ(piano.softRelease, 1);
    EXPECT_EQ(piano.pedalNoise, 0);
    rig.engine->stageSession().panel().setNordPianoSettings(2, 1, 1, 1, 1, true, true, true); // no such layer
    EXPECT_EQ(p.piano.layers[0].voicing, 0);

    // Layer 2 comes first here as well. The type is limited to 5, and frequency and resonance to
    // 0..127: 200 becomes 127 and -4 becomes 0.
    rig.engine->stageSession().panel().setNordSynthFilter(2, true, 9, true, 200, -4, 64);
    const auto& synth = p.synth.layers[2];
    EXPECT_EQ(synth.filterOn, 1);
    EXPECT_EQ(synth.filterType, 5);
    EXPECT_EQ(synth.filterOption, 1);
    EXPECT_EQ(synth.filterFreq, 127);
    EXPECT_EQ(synth.filterResonance, 0);
    EXPECT_EQ(synth.filterEnvAmount, 64);

    // The panel keeps the tempo within 30 and 240. NordLayerSync has its own upper limit of 300,
    // so the two ranges must not be taken for one.
    rig.engine->stageSession().panel().setNordMasterClock(0, 300);
    EXPECT_EQ(p.tempo, 240);
    rig.engine->stageSession().panel().setNordMasterClock(0, 10);
    EXPECT_EQ(p.tempo, 30);
    rig.engine->stageSession().panel().setNordProgramTranspose(0, true, -9);
    EXPECT_EQ(p.transposeOn, 1);
    EXPECT_EQ(p.transpose, -6);
    rig.engine->stageSession().panel().setNordActivePanel(0, 4);
    EXPECT_EQ(p.activePanel, 1);
    rig.engine->stageSession().panel().setNordActivePanel(0, -1);
    EXPECT_EQ(p.activePanel, 0);

    // Layer 5 becomes 2, the last one, which is why the checks read synth.layers[2]. The controls
    // are limited to 0..127, unison to 3, vibrato mode to 2 and arpeggiator mode to 5.
    rig.engine->stageSession().panel().setNordSynthParams(0, 5, 200, 64, -1, 300, 9, 7, 128, 6);
    const auto& voice = p.synth.layers[2];
    EXPECT_EQ(voice.ampEnvAttack, 127);
    EXPECT_EQ(voice.ampEnvDecay, 64);
    EXPECT_EQ(voice.ampEnvRelease, 0);
    EXPECT_EQ(voice.oscControl, 127);
    EXPECT_EQ(voice.unison, 3);
    EXPECT_EQ(voice.vibratoMode, 2);
    EXPECT_EQ(voice.vibratoAmount, 127);
    EXPECT_EQ(voice.arpMode, 5);
}

// Percussion on an unbound organ is stored and nothing more. This differs from a drawbar edit,
// which finds the organ a free channel.
TEST(NordPanelOperations, PercussionReachesTheBoundOrganOnly)
{
    PanelRig rig;
    rig.startSession({ { 0, 2 } });
    rig.putOrgan(2);
    rig.engine->stageSession().panel().setNordOrganPercussion(0, 0, true, true, false, true);
    const auto& l = rig.program().organ.layers[0];
    EXPECT_EQ(l.percussionOn + l.percussionThird + l.percussionFast + l.percussionSoft, 3);
    EXPECT_FLOAT_EQ(rig.organParameter(2, 26), 1.0f);
    EXPECT_FLOAT_EQ(rig.organParameter(2, 27), 1.0f);
    EXPECT_FLOAT_EQ(rig.organParameter(2, 28), 1.0f); // soft
    EXPECT_FLOAT_EQ(rig.organParameter(2, 29), 0.0f); // fast decay off
    // Bits 36 to 39 hold the four switches, and the one clear bit, 38, is the fast decay. The
    // organ layer orders them differently: there soft is 28 and fast 29, so one order cannot be
    // used to index the other.
    EXPECT_EQ((rig.engine->stageOrgans().channel(2).word() >> 36) & 0xFu, 0b1011u);

    // ORGAN B has no channel: stored, nothing bound.
    rig.engine->stageSession().panel().setNordOrganPercussion(0, 1, true, false, false, false);
    EXPECT_EQ(rig.program().organ.layers[1].percussionOn, 1);
    EXPECT_EQ(rig.session().record().sectionChannel[1], -1);
}

// A section button on a bound section switches its layer in the active panel;
// a layer that comes on without a level gets the panel's default, heard as the
// channel's volume.
TEST(NordPanelOperations, SectionButtonOnABoundSectionTogglesTheLayer)
{
    PanelRig rig;
    rig.putPianoLayer(3);
    rig.startSession({ { 2, 3 } });
    auto& p = rig.program();
    // Makes panel B the active one, so the button must change onPanelB and sectionOnPanelB and
    // leave panel A's switch alone.
    p.activePanel = 1;
    p.piano.layers[0].level = 3;
    tavrel::engine::setParameterValue(rig.engine->channelParameters(3).vol, 0.0f);

    rig.engine->stageSession().panel().handleNordPanelButton(0, kPiano, 0);
    EXPECT_EQ(p.piano.layers[0].onPanelB, 1);
    EXPECT_EQ(p.piano.sectionOnPanelB, 1);
    EXPECT_EQ(p.piano.layers[0].onPanelA, 0);
    // The stored 3 counts as no level, so switching on replaces it with the default of 100.
    // Otherwise the button would light while the section stayed all but silent.
    EXPECT_EQ(p.piano.layers[0].level, 100);
    EXPECT_NEAR(tavrel::engine::readFloat(rig.engine->channelParameters(3).vol, -1.0f),
                NordSynth::controlToGain(100.0f), 0.005);
    EXPECT_EQ(rig.engine->nordLayers().layer(3)->getSettings().levelMorphOff, 1);

    // Switching off leaves the level at 100; only switching on can replace it.
    rig.engine->stageSession().panel().handleNordPanelButton(0, kPiano, 0);
    EXPECT_EQ(p.piano.layers[0].onPanelB, 0);
    EXPECT_EQ(p.piano.layers[0].level, 100);

    // A layer with a morph keeps its low level when it comes on.
    p.synth.layers[1].level = 2;
    // The pedal can raise this layer from 2, so its low level is taken as intended and the default
    // is not applied.
    p.synth.layers[1].levelMorph.pedal = 40;
    rig.engine->stageSession().panel().toggleNordSectionLayer(0, kSynth, 1);
    EXPECT_EQ(p.synth.layers[1].onPanelB, 1);
    EXPECT_EQ(p.synth.layers[1].level, 2);
}

// A synth layer has effects of its own, while the organ has one set for both layers, so the call
// for organ layer 1 lands in organ.fx and place 0. The synth's third layer is place 5, that is 3 +
// 2. Both copies must be written, or the section and its stored state drift apart.
TEST(NordPanelOperations, SectionEffectsGoToTheSectionAndItsStoredCopy)
{
    PanelRig rig;
    rig.startSession({});
    NordLayerFxState fx;
    fx.reverbOn = 1;
    fx.reverbAmount = 90;
    rig.engine->stageSession().panel().setNordSectionFxState(0, kSynth, 2, fx);
    rig.engine->stageSession().panel().setNordSectionFxState(0, kOrgan, 1, fx);
    const auto& p = rig.program();
    EXPECT_EQ(p.synth.layers[2].fx.reverbAmount, 90);
    EXPECT_EQ(p.fxSnapshot[5].reverbAmount, 90);
    EXPECT_EQ(p.organ.fx.reverbAmount, 90);
    EXPECT_EQ(p.fxSnapshot[0].reverbAmount, 90);
    EXPECT_EQ(p.synth.layers[1].fx.reverbAmount, 0);
    EXPECT_EQ(p.piano.layers[0].fx.reverbAmount, 0);
}

namespace
{
// SYNTH A of a program with a tempo-synced arpeggiator, on channel `c`.
void putSynthLayer(PanelRig& rig, int c)
{
    // Unlike putPianoLayer this works on the session's own program, and the voices are built from
    // that same layer. Engine and program therefore agree at the start, and any later difference
    // comes from the edit under test. It needs startSession to have run.
    auto& p = rig.program();
    auto& l = p.synth.layers[0];
    l.onPanelA = 1;
    l.level = 127;
    l.oscIsAnalog = 1;
    l.oscKind = 1;
    l.arpOn = 1;
    l.arpTempoSync = 1;
    l.arpRate = 64;
    auto voices = std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, p.tempo));
    std::shared_ptr<NordLayerInstance> layer =
        tavreldaw::nord::createProgramSynthLayer(p, 0, std::move(voices), kRate, kBlock);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(rig.engine->getNordSoundLoader().setNordLayer(c, layer, l.fx, p.tempo));
}
} // namespace

// The synth engine on the section's channel takes the panel's edits at once.
TEST(NordPanelOperations, SynthEditsReachTheBoundSynthEngine)
{
    PanelRig rig;
    rig.startSession({ { 4, 5 } });
    putSynthLayer(rig, 5);
    // This pointer is used through the whole test, so the edits have to change the loaded layer in
    // place and not load another. The check for null also catches a failed ASSERT in
    // putSynthLayer, which does not stop the test.
    auto* layer = rig.engine->nordLayers().layer(5);
    ASSERT_NE(layer, nullptr);

    rig.engine->stageSession().panel().setNordMasterClock(0, 60);
    // A copy of the settings, which does not follow later edits; that is why it is read again
    // after each one.
    auto s = layer->getSettings();
    EXPECT_EQ(s.tempo, 60);
    // The arpeggiator is synced to the tempo, so a change of clock alone must also work out its
    // step rate anew from the stored control of 64.
    EXPECT_FLOAT_EQ(s.arpRate, NordSynth::controlToStepRate(64.0f, true, 60.0f));

    rig.engine->stageSession().panel().setNordSynthParams(0, 0, 64, 20, 30, 127, 2, 1, 25, 1);
    s = layer->getSettings();
    EXPECT_FLOAT_EQ(s.ampAttack, NordSynth::controlToAttackTime(64));
    // The release control runs through the decay curve; only the attack has a curve of its own.
    EXPECT_FLOAT_EQ(s.ampRelease, NordSynth::controlToDecayTime(30));
    EXPECT_FLOAT_EQ(s.oscillatorControl, 1.0f);
    EXPECT_EQ(s.unison, 2);
    EXPECT_EQ(s.vibratoMode, 1);
    EXPECT_EQ(s.arpMode, 1);

    // A wave choice goes to the engine directly.
    EXPECT_TRUE(rig.engine->stageSession().panel().selectNordSynthSound(0, 0, true, 1, 3, 0));
    s = layer->getSettings();
    EXPECT_EQ(s.oscillatorKind, 1);
    EXPECT_EQ(s.oscillatorGroup, rig.program().synth.layers[0].oscGroup);
    EXPECT_EQ(s.oscillatorWave, rig.program().synth.layers[0].oscWave);
    // Three steps from wave 0 stay inside the first group, so the engine must show wave 3 as well
    // as matching the program.
    EXPECT_EQ(s.oscillatorWave, 3);
}

// The panel changes a synth layer's clock, LFO and vibrato in the program;
// the layer's engine takes them when the layer is applied again.
TEST(NordPanelOperations, ReappliedSynthLayerTakesItsProgramsClockLfoAndVibrato)
{
    PanelRig rig;
    rig.startSession({ { 4, 5 } });
    putSynthLayer(rig, 5);
    auto* layer = rig.engine->nordLayers().layer(5);
    ASSERT_NE(layer, nullptr);
    auto& l = rig.program().synth.layers[0];
    // These edits go straight into the program, past the panel's operations, so the engine still
    // runs on the old values until reapplySynthLayer hands them over. The step rate then no longer
    // depends on the tempo.
    l.arpTempoSync = 0;
    l.arpRate = 100;
    l.lfoRate = 90;
    l.vibratoDelay = 20;
    rig.engine->stageSession().panel().reapplySynthLayer(0);
    auto s = layer->getSettings();
    EXPECT_FALSE(s.arpTempoSync);
    EXPECT_FLOAT_EQ(s.arpRate, NordSynth::controlToStepRate(100.0f, false, (float) rig.program().tempo));
    // The engine holds a tenth of the control's value: 20 becomes 2.0. The later edit to 5 would
    // give a different number, so finding 2.0 again at the end shows that neither call reached
    // this layer.
    EXPECT_FLOAT_EQ(s.vibratoDelay, 2.0f);

    // A layer without a synth channel, and a layer number out of range (the
    // last layer), change nothing.
    l.vibratoDelay = 5;
    rig.engine->stageSession().panel().reapplySynthLayer(1);
    rig.engine->stageSession().panel().reapplySynthLayer(9);
    EXPECT_FLOAT_EQ(layer->getSettings().vibratoDelay, 2.0f);
}

namespace
{
// Keeps every request the engine makes of its host in order, so a test can check how many came as
// well as what they held.
struct PadEditorHost : EngineHost
{
    std::vector<std::pair<int, juce::String>> requests;
    void openPadEditor(int channel, const juce::String& soundName) override
    {
        requests.emplace_back(channel, soundName);
    }
};
} // namespace

// The host hears the sound's display name, as the channel strips show it.
TEST(NordPanelOperations, SoundNameReportGivesTheDisplayName)
{
    PanelRig rig;
    auto host = std::make_shared<PadEditorHost>();
    rig.engine->setHost(host);
    // The stored name and the shown one differ, so the test can tell them apart: "PIANO_GRAND_LP4"
    // has to arrive as "Piano Grand".
    rig.engine->channelSources().setSoundName(2, "PIANO_GRAND_LP4", "Biblioteca");
    rig.engine->stageSession().panel().reportChannelSoundFile(2);
    // There is no channel 14, so this call must report nothing and the list keeps its single
    // entry.
    rig.engine->stageSession().panel().reportChannelSoundFile(14);
    ASSERT_EQ(host->requests.size(), 1u);
    EXPECT_EQ(host->requests[0].first, 2);
    EXPECT_EQ(host->requests[0].second, "Piano Grand");
    // Locals are destroyed in reverse order, so the test's pointer to the host goes before the
    // rig. The engine is parted from the host while both are still there.
    rig.engine->setHost(nullptr);
}

// Needs the session's channel resolver: without a session the knob and the
// button act on the channel that plays the section.
TEST(NordPanelOperations, WithoutASessionTheKnobAndButtonDriveThePlayingChannel)
{
    PanelRig rig;
    rig.putPianoLayer(3);
    const auto& params = rig.engine->channelParameters(3);
    // The channel starts switched off and muted, so the knob has to turn it on and unmute it
    // besides setting the volume. Without a session the first argument of the panel calls is this
    // playing channel, not a carrier.
    tavrel::engine::setParameterValue(params.on, 0.0f);
    tavrel::engine::setParameterValue(params.mute, 1.0f);

    rig.engine->stageSession().panel().applyNordPanelValue(3, kPiano, 0, 64);
    EXPECT_FALSE(rig.session().isActive());
    EXPECT_NEAR(tavrel::engine::readFloat(params.vol, -1.0f), NordSynth::controlToGain(64.0f), 0.005);
    EXPECT_TRUE(tavrel::engine::readBool(params.on, false));
    EXPECT_FALSE(tavrel::engine::readBool(params.mute, true));

    rig.engine->stageSession().panel().handleNordPanelButton(3, kPiano, 0); // sounding: switched off
    EXPECT_FALSE(tavrel::engine::readBool(params.on, true));
    // The volume is taken to 0 while the channel is off, so the 0.64-odd setting from before
    // cannot remain and the level found after the button must be the default of 100.
    tavrel::engine::setParameterValue(params.vol, 0.0f);
    rig.engine->stageSession().panel().handleNordPanelButton(3, kPiano, 0); // back on, at the panel's default level
    EXPECT_TRUE(tavrel::engine::readBool(params.on, false));
    EXPECT_NEAR(tavrel::engine::readFloat(params.vol, -1.0f), NordSynth::controlToGain(100.0f), 0.005);
}

// Needs the session's pad test: SYNTH A with no synth channel stands for the
// host's pad, whose level and switch the knob and button set.
TEST(NordPanelOperations, WithoutASynthChannelTheKnobAndButtonDriveThePad)
{
    // The flag and the list stand in for the host's pad and are captured by reference, so the
    // callbacks and the checks see the same state. The pad's level is the last value set, or 0
    // before the first.
    PanelRig rig;
    bool padOn = false;
    std::vector<int> levels;
    PadHostCallbacks pads;
    pads.padAvailable = [] { return true; };
    pads.padActive = [&] { return padOn; };
    pads.padLevel = [&] { return levels.empty() ? 0 : levels.back(); };
    pads.setPadLevel = [&](int v) { levels.push_back(v); };
    pads.setPadActive = [&](bool on) { padOn = on; };
    rig.session().setPadHostCallbacks(pads);

    rig.engine->stageSession().panel().applyNordPanelValue(0, kSynth, 0, 90);
    EXPECT_TRUE(padOn);
    // Compares the whole list, so the knob has to set the level exactly once, with its value
    // unscaled, besides switching the pad on.
    EXPECT_EQ(levels, std::vector<int>({ 90 }));
    // The pad is now on at level 90, so the button switches it off. No session may have been
    // started along the way.
    rig.engine->stageSession().panel().handleNordPanelButton(0, kSynth, 0);
    EXPECT_FALSE(padOn);
    EXPECT_FALSE(rig.session().isActive());
}
