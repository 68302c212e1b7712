// The panel's button presses on a canvas over a real engine with a loaded
// stage-keyboard program: each press makes its edit of the engine's session,
// its panel command or its readout, and a piano type chosen on the panel is
// heard at the engine's output.
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "support/KeyRender.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using tavreldaw::nord::NordPanelCanvas;
using tavreldaw::nord::PanelCmd;
using tavreldaw::nord::Stage4Program;

namespace canvasbuttons_test
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr std::uint32_t kGrandId = 0xB0A1, kElectricId = 0xE1EC;

enum Press
{
    plain,
    right,
    shift
};

juce::ModifierKeys modifiersOf(Press p)
{
    return p == right   ? juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)
           : p == shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier)
                        : juce::ModifierKeys();
}

// A program whose organ A, piano A (naming the grand's file) and synth A (an
// analog oscillator) are on in panel A as asked, each over the whole keyboard.
std::vector<std::uint8_t> sectionsProgramBytes(bool organ, bool piano, bool synth)
{
    nordtest::ProgramFile f;
    f.set(0, 276, 3, (std::uint64_t)((organ ? 4 : 0) | (piano ? 2 : 0) | (synth ? 1 : 0)));
    if (organ)
        f.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8); // organ A at 100, 16' out
    if (piano)
        f.set(9, 2, 1, 1).set(9, 6, 7, 127).set(10, 0, 4, 5).set(10, 20, 32, kGrandId);
    if (synth)
    {
        f.set(14, 4, 1, 1).set(14, 10, 7, 100);
        f.set(15, 0, 1, 1).set(15, 50, 4, 5);
        f.set(18, 194, 7, 127);
    }
    return f.bytes();
}

Stage4Program parseProgram(const std::vector<std::uint8_t>& bytes)
{
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Panel Buttons", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

Stage4Program sectionsProgram(bool organ, bool piano, bool synth)
{
    return parseProgram(sectionsProgramBytes(organ, piano, synth));
}

// A piano file of one stroke: a square-like wave of the given size and period.
void writePiano(const juce::File& file, std::uint32_t id, const char* name, std::uint8_t modelType, int size,
                int period)
{
    nordtest::PianoFile f;
    f.identifier = id;
    f.storedName = name;
    f.modelType = modelType;
    nordtest::PianoStroke s;
    for (int i = 0; i < 4000; ++i)
    {
        const int v = (i / period) % 2 == 0 ? size : -size;
        s.samples[0].push_back(v);
        s.samples[1].push_back(v);
    }
    f.strokes.push_back(s);
    const auto bytes = f.bytes();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

// An engine whose stage-keyboard library is a folder of the test's own (a
// grand and an electric piano), with a program placed from channel 0 the way
// a load places it, and a panel over channel 0 that records what it asks of
// its owner.
struct ButtonRig
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    tavreltest::TempDir library;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    std::unique_ptr<NordPanelCanvas> canvas;
    std::vector<std::pair<PanelCmd, int>> commands;
    int panelChanged = 0, sectionsEdited = 0;
    std::vector<int> focus;

    explicit ButtonRig(const Stage4Program& program)
    {
        writePiano(library / "Test Grand.npno", kGrandId, "Test Grand", 5, 60, 40);
        writePiano(library / "Test Electric.npno", kElectricId, "Test Electric", 1, 1500, 9);
        engine->prepareToPlay(kRate, kBlock);
        engine->nordLibrary().ensureNordFirmwareWaves(library.file());
        EXPECT_TRUE(NordProgramPlacement(*engine, engine->stageSession()).loadProgram(0, program, {}, {}, true));
        canvas = std::make_unique<NordPanelCanvas>(engine.get(), 0);
        canvas->onPanelCommand = [this](PanelCmd c, int v) { commands.emplace_back(c, v); };
        canvas->onPanelChanged = [this] { ++panelChanged; };
        canvas->onSectionsEdited = [this] { ++sectionsEdited; };
        canvas->onSectionFocus = [this](NordPanelCanvas::SectionFocus f) { focus.push_back((int) f); };
    }
    ~ButtonRig()
    {
        canvas.reset();
        engine->releaseResources();
    }

    Stage4Program& program() { return engine->stageSession().record().program; }
    int sectionChannel(int slot) { return engine->stageSession().record().sectionChannel[(size_t) slot]; }
    void press(int id, Press p = plain) { canvas->handleControl(id, modifiersOf(p)); }
    // The library file the session's piano layer names.
    juce::String pianoFileOf(int layer)
    {
        const auto entry =
            engine->nordLibrary().getNordLibraryResolver()->findPianoEntry(program().piano.layers[(size_t) layer].pianoId, -1);
        return entry ? entry->file.getFileName() : juce::String();
    }

    // The left output with one key held for `blocks` blocks, then a quiet tail.
    std::vector<float> play(int blocks, int note = 60) { return tavreltest::playOneKey(*engine, blocks, kBlock, note); }
};

// One press, what it must leave on the panel, and what it must have done to
// the session (null: nothing to check there).
struct EditCase
{
    int id;
    Press press;
    const char* readout;
    bool afterEdit;
    std::function<void(ButtonRig&)> check;
};

void runEdits(ButtonRig& rig, const std::vector<EditCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const int changedBefore = rig.panelChanged;
        rig.press(c.id, c.press);
        SCOPED_TRACE("case " + std::to_string(i) + " control " + std::to_string(c.id));
        EXPECT_EQ(rig.canvas->readoutText, juce::String(juce::CharPointer_UTF8(c.readout)));
        EXPECT_EQ(rig.canvas->lastControl, c.id);
        EXPECT_EQ(rig.panelChanged - changedBefore, c.afterEdit ? 1 : 0);
        if (c.check)
            c.check(rig);
    }
}
} // namespace canvasbuttons_test

using namespace canvasbuttons_test;

TEST(CanvasButtonEdits, OrganButtonsEditTheSessionAndItsOrganChannel)
{
    ButtonRig rig(sectionsProgram(true, true, true));
    ASSERT_GE(rig.sectionChannel(0), 0);
    const int organChannel = rig.sectionChannel(0);
    auto organ = [](ButtonRig& r) -> tavreldaw::nord::Stage4OrganSection& { return r.program().organ; };
    auto speed = [](ButtonRig& r) { return (int) (r.engine->stageSession().values().rotaryWord.load() & 0xFF); };
    std::vector<EditCase> cases {
        { 4, plain, "ROTARY: STOP", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).rotaryOn, 0); } },
        // SLOW/FAST starts a stopped rotor slow, not fast.
        { 7, plain, "ROTARY: SLOW", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(organ(r).rotaryOn, 1);
              EXPECT_EQ(speed(r), 64);
          } },
        { 4, plain, "ROTARY: STOP", true, nullptr },
        { 4, plain, "ROTARY: ON", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).rotaryOn, 1); } },
        { 4, right, "ROTARY MIC: CLOSE", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).rotaryCloseMic, 1); } },
        { 4, shift, "ROTARY MIC: AMBIENT", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).rotaryCloseMic, 0); } },
        { 7, plain, "ROTARY: FAST", true, [&](ButtonRig& r) { EXPECT_EQ(speed(r), 127); } },
        { 7, plain, "ROTARY: SLOW", true, [&](ButtonRig& r) { EXPECT_EQ(speed(r), 64); } },
        { 6, plain, "ROTARY STOP MODE: FAST/STOP", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(organ(r).rotaryStopModeSlow, 1);
              EXPECT_EQ(speed(r), 0);
          } },
        { 7, plain, "ROTARY: FAST", true, nullptr },
        { 7, plain, "ROTARY: STOP", true, [&](ButtonRig& r) { EXPECT_EQ(speed(r), 0); } },
        { 6, plain, "ROTARY STOP MODE: FAST/SLOW", true, [&](ButtonRig& r) { EXPECT_EQ(speed(r), 64); } },
        // The stop angle steps 1..6 and wraps to the free stop; the organ's
        // channel carries its own copy.
        { 6, right, "ROTARY STOP: ANGLE 1", true,
          [&](ButtonRig& r) { EXPECT_EQ(r.engine->stageOrgans().channel(organChannel).stop(), 1); } },
        { 6, right, "ROTARY STOP: ANGLE 2", true, nullptr },
        { 6, shift, "ROTARY STOP: ANGLE 3", true, nullptr },
        { 6, right, "ROTARY STOP: ANGLE 4", true, nullptr },
        { 6, right, "ROTARY STOP: ANGLE 5", true, nullptr },
        { 6, right, "ROTARY STOP: ANGLE 6", true,
          [&](ButtonRig& r) { EXPECT_EQ(((r.engine->stageSession().values().rotaryWord.load() >> 16) & 0xF), 6u); } },
        { 6, right, "ROTARY STOP: FREE", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(organ(r).rotaryStopAngle, 0);
              EXPECT_EQ(r.engine->stageOrgans().channel(organChannel).stop(), 0);
          } },
        { 12, right, "ORGAN PSTICK: ON", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(organ(r).organPitchStickOn, 1);
              EXPECT_TRUE(r.engine->stageOrgans().channel(organChannel).pitchStick());
          } },
        { 12, shift, "ORGAN PSTICK: OFF", true,
          [&](ButtonRig& r) { EXPECT_FALSE(r.engine->stageOrgans().channel(organChannel).pitchStick()); } },
        // The six model LEDs in id order stand for FARFISA, PIPE 1, VOX,
        // PIPE 2, B3, B3 BASS; the MODEL button steps back on a right-click.
        { 19, plain, "ORGAN MODEL: VOX", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(organ(r).layers[0].model, 1);
              EXPECT_EQ(r.canvas->organModel, 1);
              EXPECT_EQ(r.canvas->sectionFocus, 0);
          } },
        { 17, plain, "ORGAN MODEL: FARFISA", true, nullptr },
        { 21, plain, "ORGAN MODEL: B3", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].model, 0); } },
        { 16, right, "ORGAN MODEL: B3 BASS", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].model, 5); } },
        { 16, shift, "ORGAN MODEL: B3", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].model, 0); } },
        { 24, plain, "VIB/CHORUS: ON", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].vibratoOn, 1); } },
        // From V2 (the panel's default setting 2) the selector moves to C2.
        { 23, plain, "VIB/CHORUS: C2", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).vibratoModeB3, 3); } },
        { 23, right, "VIB/CHORUS: V2", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).vibratoModeB3, 2); } },
        { 28, plain, "PERCUSSION: ON", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].percussionOn, 1); } },
        { 27, plain, "PERCUSSION: THIRD", true,
          [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].percussionThird, 1); } },
        { 26, plain, "PERCUSSION: DECAY FAST", true,
          [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].percussionFast, 1); } },
        { 25, plain, "PERCUSSION: SOFT", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].percussionSoft, 1); } },
        { 28, plain, "PERCUSSION: OFF", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].percussionOn, 0); } },
        { 15, plain, "OITAVA: +1", true, [&](ButtonRig& r) { EXPECT_EQ(organ(r).layers[0].octaveShift, 1); } },
        { 14, plain, "OITAVA: 0", true, nullptr },
        { 14, plain, "OITAVA: -1", true, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->octaveShift[0], -1); } },
        { 13, plain, "PRESET: ON", true, nullptr },
        { 13, plain, "PRESET: OFF (DRAWBAR LIVE)", true, nullptr },
        { 13, right, "SYNC: PRESET = DRAWBARS", true, nullptr },
        { 8, plain, "ORGAN", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->editSection, 0); } },
    };
    runEdits(rig, cases);
    // The focus moved to the organ once, from the piano the panel starts on.
    EXPECT_EQ(rig.focus, std::vector<int>({ 0 }));
}

TEST(CanvasButtonEdits, ProgramAreaButtonsEditTheSession)
{
    ButtonRig rig(sectionsProgram(true, true, true));
    auto& p = rig.program();
    std::vector<EditCase> cases {
        { 66, plain, "TRANSPOSE: 0", true, [&](ButtonRig&) { EXPECT_EQ(p.transposeOn, 1); } },
        { 66, plain, "TRANSPOSE: OFF", true, [&](ButtonRig&) { EXPECT_EQ(p.transposeOn, 0); } },
        // SPLIT on with no split point enabled enables the middle one.
        { 64, plain, "SPLIT: ON", true,
          [&](ButtonRig& r) {
              EXPECT_EQ(p.splitOn, 1);
              EXPECT_EQ(p.splitPointOn[1], 1);
              EXPECT_EQ(r.canvas->split.zoneOn[1], 1);
          } },
        { 64, plain, "SPLIT: OFF", true, [&](ButtonRig&) { EXPECT_EQ(p.splitOn, 0); } },
        { 65, right, "MASTER CLOCK KB SYNC: ON", true,
          [&](ButtonRig& r) { EXPECT_EQ(r.engine->stageSession().values().clockMode.load(), 2); } },
        { 65, shift, "MASTER CLOCK KB SYNC: SOFT (so depois de uma seminima)", true,
          [&](ButtonRig& r) { EXPECT_EQ(r.engine->stageSession().values().clockMode.load(), 1); } },
        { 65, right, "MASTER CLOCK KB SYNC: OFF", true,
          [&](ButtonRig& r) { EXPECT_EQ(r.engine->stageSession().values().clockMode.load(), 0); } },
        { 61, plain, "MORPH WHEEL -> gire um knob de efeito", false,
          [&](ButtonRig& r) { EXPECT_EQ(r.canvas->morphSource, 0); } },
        { 63, plain, "MORPH CTRL PEDAL -> gire um knob de efeito", false, nullptr },
        { 63, plain, "MORPH: OFF", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->morphSource, -1); } },
        { 62, plain, "MORPH AFTER TOUCH -> gire um knob de efeito", false, nullptr },
        { 140, plain, "EXIT", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->morphSource, -1); } },
        { 75, plain, "LIVE MODE: ON - edicoes gravadas sozinhas", false,
          [&](ButtonRig& r) { EXPECT_TRUE(r.canvas->liveMode); } },
        { 75, plain, "LIVE MODE: OFF", false, [&](ButtonRig& r) { EXPECT_FALSE(r.canvas->liveMode); } },
        { 81, plain, "PROGRAMA 4", false, nullptr },
        // A solo is a listening aid, not an edit of the program.
        { 86, plain, "SOLO: PIANO A", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->soloSectionMode, 1); } },
        { 87, plain, "SECTION SOLO: PIANO", false, nullptr },
        { 87, plain, "SOLO: OFF", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->soloSectionMode, 0); } },
        // MON/COPY copies the focused section's layer over the others.
        { 88, plain, "COPY: PIANO A -> 1 camada", true, nullptr },
        { 90, plain, "SYNTH", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->editSection, 2); } },
        { 88, plain, "COPY: SYNTH A -> 2 camadas", true,
          [&](ButtonRig&) { EXPECT_EQ(p.synth.layers[2].oscIsAnalog, p.synth.layers[0].oscIsAnalog); } },
        { 76, plain, "SCENE II", true, [&](ButtonRig&) { EXPECT_EQ(p.activePanel, 1); } },
        { 76, plain, "SCENE I", true, [&](ButtonRig&) { EXPECT_EQ(p.activePanel, 0); } },
    };
    runEdits(rig, cases);

    // Two taps 500 ms apart set 120 BPM; a third 400 ms later averages to
    // 450 ms; a tap after more than two seconds leaves the tempo alone. The
    // readout always shows the tempo in force.
    auto tapAfter = [&](double ms) {
        rig.canvas->lastTapMs = juce::Time::getMillisecondCounterHiRes() - ms;
        rig.press(65);
    };
    tapAfter(500.0);
    EXPECT_NEAR(p.tempo, 120, 1);
    EXPECT_EQ(rig.canvas->clockBpm, p.tempo);
    EXPECT_EQ(rig.canvas->readoutText, "MASTER CLOCK: " + juce::String(p.tempo) + " BPM  (clique no ritmo)");
    tapAfter(400.0);
    EXPECT_NEAR(p.tempo, 133, 1);
    const int inForce = p.tempo;
    tapAfter(2600.0);
    EXPECT_EQ(p.tempo, inForce);
    EXPECT_EQ(rig.canvas->tapIntervalMs, 0.0);
    EXPECT_EQ(rig.canvas->readoutText, "MASTER CLOCK: " + juce::String(inForce) + " BPM  (clique no ritmo)");

    // PIANO INFO: the layer, its file's state and the session's piano settings.
    auto& piano = p.piano.layers[0];
    piano.pianoType = 3;
    piano.kbTouch = 2;
    piano.dynComp = 3;
    piano.stringResonance = 1;
    rig.canvas->texts.pianoName = "Test Grand";
    rig.canvas->texts.pianoMissing = true;
    rig.canvas->texts.pianoSubstitute = "White Grand";
    const int changed = rig.panelChanged;
    rig.press(56);
    EXPECT_EQ(
        rig.canvas->readoutText,
        "PIANO A: Test Grand (FALTA NA BIBLIOTECA: TOCA White Grand) - CLAV - TOUCH HEAVY - DYN COMP 3 - STRING RES");
    EXPECT_EQ(rig.panelChanged, changed);
}

TEST(CanvasButtonEdits, SynthButtonsEditTheEditedLayersRecord)
{
    ButtonRig rig(sectionsProgram(false, false, true));
    auto& l = rig.program().synth.layers[0];
    l.arpMode = 0;
    l.arpDirection = 0;
    l.lfoWave = 0;
    l.lfoDestination = 1;
    l.ampVelocity = 0;
    std::vector<EditCase> cases {
        { 98, plain, "ARPEGGIATOR: RUN", true, [&](ButtonRig&) { EXPECT_EQ(l.arpOn, 1); } },
        { 98, right, "ARP KB SYNC: ON", true, [&](ButtonRig&) { EXPECT_EQ(l.arpKbSync, 1); } },
        { 98, plain, "ARPEGGIATOR: STOP", true, nullptr },
        { 112, plain, "ARP MODE: POLY", true, [&](ButtonRig&) { EXPECT_EQ(l.arpMode, 1); } },
        { 112, right, "ARP PATTERN: ON", true, [&](ButtonRig&) { EXPECT_EQ(l.arpMode, 1); } },
        { 112, shift, "ARP PATTERN: OFF", true, nullptr },
        { 112, plain, "ARP MODE: GATE", true, nullptr },
        { 112, plain, "ARP MODE: ARP", true, nullptr },
        { 114, right, "ARP DIRECTION: RANDOM", true, [&](ButtonRig&) { EXPECT_EQ(l.arpDirection, 3); } },
        { 114, shift, "ARP DIRECTION: UP", true, nullptr },
        { 119, right, "LFO WAVE: S&H", true, [&](ButtonRig&) { EXPECT_EQ(l.lfoWave, 4); } },
        { 119, plain, "LFO WAVE: TRIANGLE", true, nullptr },
        { 122, plain, "LFO DEST: PITCH", true, [&](ButtonRig&) { EXPECT_EQ(l.lfoDestination, 2); } },
        { 123, right, "OSC ENV TO PITCH: ON", true, [&](ButtonRig&) { EXPECT_EQ(l.modEnvToPitch, 1); } },
        { 124, shift, "OSC ENV VELOCITY: ON", true, [&](ButtonRig&) { EXPECT_EQ(l.modEnvVelocity, 1); } },
        { 128, right, "FILTER ENV VELOCITY: ON", true, [&](ButtonRig&) { EXPECT_EQ(l.filterEnvVelocity, 1); } },
        { 133, right, "AMP VELOCITY: 1", true, nullptr },
        { 133, right, "AMP VELOCITY: 2", true, nullptr },
        { 133, right, "AMP VELOCITY: 3", true, nullptr },
        { 133, right, "AMP VELOCITY: OFF", true, [&](ButtonRig&) { EXPECT_EQ(l.ampVelocity, 0); } },
        // The display pages change no engine state.
        { 118, plain, "DISPLAY: VIBRATO (RATE / AMOUNT / DELAY)", false,
          [&](ButtonRig& r) { EXPECT_EQ(r.canvas->displayPage, 3); } },
        { 140, plain, "EXIT", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->displayPage, 2); } },
        { 128, plain, "DISPLAY: FILTER", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->displayPage, 1); } },
        { 133, plain, "DISPLAY: AMP ENVELOPE", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->displayPage, 0); } },
        { 124, plain, "DISPLAY: OSCILLATOR", false, [&](ButtonRig& r) { EXPECT_EQ(r.canvas->displayPage, 2); } },
        { 97, plain, "KB HOLD: ON", true, [&](ButtonRig& r) { EXPECT_EQ(r.program().synth.kbHold, 1); } },
        { 97, plain, "KB HOLD: OFF", true, [&](ButtonRig& r) { EXPECT_EQ(r.program().synth.kbHold, 0); } },
    };
    runEdits(rig, cases);
    EXPECT_EQ(rig.canvas->sectionFocus, 2);
    // The synth layer still plays on its channel after its record was played again.
    const int synthChannel = rig.sectionChannel(4);
    ASSERT_GE(synthChannel, 0);
    ASSERT_NE(rig.engine->nordLayers().layer(synthChannel), nullptr);
    EXPECT_GT(tavreltest::rms(rig.play(40), 2400), 1e-4);
}

// What each press asks of the owner, in order.
struct CommandCase
{
    int id;
    Press press;
    int programList; // -1: no program list open
    std::vector<std::pair<PanelCmd, int>> expected;
};

TEST(CanvasButtonEdits, PressesAskTheOwnerThroughPanelCommands)
{
    ButtonRig rig(sectionsProgram(true, true, true));
    using C = PanelCmd;
    const std::vector<CommandCase> cases {
        // ACOUSTICS counts (string res, soft release) on from (on, off).
        { 43, plain, -1, { { C::ToggleSoftRelease, 0 } } },
        { 43, plain, -1, { { C::ToggleSoftRelease, 0 }, { C::ToggleStringRes, 0 } } },
        { 43, plain, -1, { { C::ToggleSoftRelease, 0 } } },
        { 43, plain, -1, { { C::ToggleSoftRelease, 0 }, { C::ToggleStringRes, 0 } } },
        { 43, right, -1, { { C::TogglePedalNoise, 0 } } },
        { 44, plain, -1, { { C::ToggleSoftRelease, 0 } } },
        { 45, plain, -1, { { C::ToggleStringRes, 0 } } },
        { 46, plain, -1, { { C::TogglePedalNoise, 0 } } },
        { 47, plain, -1, { { C::PianoUnison, 1 } } },
        { 47, right, -1, { { C::PianoUnison, 0 } } },
        { 48, plain, -1, { { C::PianoTouch, 2 } } },
        { 48, shift, -1, { { C::PianoTouch, 0 } } }, // Shift still steps forward
        { 49, right, -1, { { C::PianoDynComp, 3 } } },
        { 58, right, -1, { { C::PianoTimbre, 5 } } },
        { 69, right, -1, { { C::LibraryAction, 0 } } },
        { 70, right, -1, { { C::LibraryAction, 3 } } },
        { 71, plain, -1, { { C::LibraryAction, 4 } } },
        { 71, shift, -1, { { C::LibraryAction, 5 } } },
        { 73, plain, -1, { { C::ListPage, -1 } } },
        { 74, plain, -1, { { C::ListPage, 1 } } },
        { 89, plain, -1, { { C::Exit, 0 } } },
        { 140, plain, -1, { { C::Exit, 0 } } },
        { 73, plain, 0, { { C::ListStep, -8 } } },
        { 74, plain, 2, { { C::ListStep, 8 } } },
        { 80, plain, 0, { { C::ListPick, 2 } } },
        { 89, plain, 0, { { C::ListExit, 1 } } },
        { 89, right, 0, { { C::ListExit, 0 } } },
        { 101, right, -1, { { C::SampleEditor, 0 } } },
        { 101, shift, -1, { { C::SampleBrowser, 0 } } },
        { 105, plain, -1, { { C::SynthMode, 1 } } },
        { 105, right, -1, { { C::SynthMode, 0 } } },
        { 107, plain, -1, { { C::SynthMode, 1 } } },
        { 106, plain, -1, { { C::SynthMode, 0 } } },
        { 110, right, -1, { { C::WaveformStep, -1 } } },
        { 110, shift, -1, { { C::WaveformStep, 1 } } },
        { 115, plain, -1, { { C::SynthVoice, 1 } } },
        { 117, right, -1, { { C::SynthVibrato, 5 } } },
        { 123, plain, -1, { { C::OscPitchMenu, 0 } } },
        { 127, plain, -1, { { C::FilterType, 2 } } },
        { 132, plain, -1, { { C::ToggleFilter, 0 } } },
        { 134, right, -1, { { C::SynthUnison, 3 } } },
        // Presses that are no command ask nothing.
        { 8, plain, -1, {} },
        { 57, plain, -1, {} },
        { 3, plain, -1, {} },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + " control " + std::to_string(c.id));
        rig.canvas->programListMode = c.programList;
        rig.commands.clear();
        rig.press(c.id, c.press);
        EXPECT_EQ(rig.commands, c.expected);
    }
    // Back at (on, off) after four ACOUSTICS presses, then each switch once.
    EXPECT_FALSE(rig.canvas->pianoStringRes);
    EXPECT_TRUE(rig.canvas->pianoSoftRelease);

    // PROGRAMA 1..8, PROG VIEW and STORE AS go to their own callbacks.
    std::vector<int> numbers;
    int menus = 0, storeAs = 0;
    rig.canvas->programListMode = -1;
    rig.canvas->onSelectProgramNumber = [&](int n) { numbers.push_back(n); };
    rig.canvas->onOpenProgramMenu = [&] { ++menus; };
    rig.canvas->onStoreAs = [&] { ++storeAs; };
    rig.press(78);
    rig.press(85);
    rig.press(67);
    rig.press(77);
    rig.press(68, right);
    EXPECT_EQ(numbers, std::vector<int>({ 0, 7 }));
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(storeAs, 1);
}

// Choosing the electric piano type on the panel loads the library's electric
// piano into the piano's channel in place of the grand: the key sounds as that
// file's louder, brighter stroke.
TEST(CanvasButtonEdits, PianoTypeChosenOnThePanelIsHeard)
{
    ButtonRig rig(sectionsProgram(false, true, false));
    const int pianoChannel = rig.sectionChannel(2);
    ASSERT_GE(pianoChannel, 0);
    ASSERT_NE(rig.engine->nordLayers().layer(pianoChannel), nullptr);
    const auto grand = rig.play(24);
    const double grandLevel = tavreltest::rms(grand, 512);
    ASSERT_GT(grandLevel, 1e-5);

    rig.press(50); // the first PIANO SELECT LED: ELECTRIC
    EXPECT_EQ(rig.canvas->readoutText, "PIANO: ELECTRIC");
    EXPECT_EQ(rig.canvas->pianoType, 2);
    EXPECT_EQ(rig.program().piano.layers[0].pianoType, 2);
    EXPECT_EQ(rig.pianoFileOf(0), "Test Electric.npno");
    ASSERT_NE(rig.engine->nordLayers().layer(rig.sectionChannel(2)), nullptr);
    const auto electric = rig.play(24);
    EXPECT_GT(tavreltest::rms(electric, 512), 4.0 * grandLevel);

    // And back: the grand's quieter stroke again.
    rig.press(54);
    EXPECT_EQ(rig.canvas->readoutText, "PIANO: GRAND");
    EXPECT_EQ(rig.pianoFileOf(0), "Test Grand.npno");
    EXPECT_NEAR(tavreltest::rms(rig.play(24), 512), grandLevel, 0.25 * grandLevel);
}

// ORGAN A switched off on the panel silences the organ; on again, it plays.
TEST(CanvasButtonEdits, OrganSwitchIsHeard)
{
    ButtonRig rig(sectionsProgram(true, false, false));
    ASSERT_GE(rig.sectionChannel(0), 0);
    const double playing = tavreltest::rms(rig.play(24), 1024);
    ASSERT_GT(playing, 1e-4);
    rig.press(11);
    EXPECT_EQ(rig.canvas->readoutText, "ORGAN A: OFF");
    EXPECT_FALSE(rig.canvas->layerOn[0]);
    EXPECT_EQ(rig.sectionsEdited, 1);
    EXPECT_LT(tavreltest::rms(rig.play(24), 1024), 0.01 * playing);
    rig.press(11);
    EXPECT_EQ(rig.canvas->readoutText, "ORGAN A: ON");
    EXPECT_TRUE(rig.canvas->layerOn[0]);
    EXPECT_GT(tavreltest::rms(rig.play(24), 1024), 0.5 * playing);
}

// SOLO twice ends the solo; SECTION while SOLO sounds switches to the whole
// section; the engine's mask holds the soloed layers' channels and the panel's
// LEDs follow it.
TEST(CanvasButtonEdits, SoloModesSetTheEngineMask)
{
    ButtonRig rig(sectionsProgram(true, true, false));
    const int organA = rig.sectionChannel(0), pianoA = rig.sectionChannel(2);
    ASSERT_GE(organA, 0);
    ASSERT_GE(pianoA, 0);
    const auto mask = [&] { return rig.engine->stageSession().values().sectionSoloMask.load(); };
    const auto lit = [&](int id) {
        NordPanelCanvas::PanelLed led;
        led.controlId = id;
        return rig.canvas->isLedLit(led);
    };
    rig.canvas->setFocusedSection(1);
    rig.canvas->toggleSolo(1);
    EXPECT_EQ(rig.canvas->readoutText, "SOLO: PIANO A");
    EXPECT_EQ(mask(), 1u << pianoA);
    EXPECT_TRUE(lit(86));
    EXPECT_FALSE(lit(87));
    rig.canvas->toggleSolo(1);
    EXPECT_EQ(rig.canvas->readoutText, "SOLO: OFF");
    EXPECT_EQ(mask(), 0u);
    EXPECT_EQ(rig.canvas->soloSectionMode, 0);
    EXPECT_FALSE(lit(86));

    rig.canvas->setFocusedSection(0);
    rig.canvas->toggleSolo(1);
    EXPECT_EQ(rig.canvas->readoutText, "SOLO: ORGAN A");
    rig.canvas->toggleSolo(2);
    EXPECT_EQ(rig.canvas->readoutText, "SECTION SOLO: ORGAN");
    EXPECT_EQ(rig.canvas->soloSectionMode, 2);
    EXPECT_EQ(mask(), 1u << organA); // ORGAN B has no channel
    EXPECT_FALSE(lit(86));
    EXPECT_TRUE(lit(87));
    EXPECT_EQ(rig.panelChanged, 0);

    // Loading a program ends the solo.
    ASSERT_TRUE(NordProgramPlacement(*rig.engine, rig.engine->stageSession())
                    .loadProgram(0, sectionsProgram(true, true, false), {}, {}, true));
    EXPECT_EQ(mask(), 0u);
    EXPECT_FALSE(lit(87));
}

// While the organ is soloed the piano is not heard: with ORGAN A off the
// solo leaves nothing sounding; SOLO: OFF brings the piano back.
TEST(CanvasButtonEdits, SoloIsHeard)
{
    ButtonRig rig(sectionsProgram(true, true, false));
    rig.press(11);
    ASSERT_EQ(rig.canvas->readoutText, "ORGAN A: OFF");
    const double pianoAlone = tavreltest::rms(rig.play(24), 1024);
    ASSERT_GT(pianoAlone, 1e-4);
    rig.canvas->setFocusedSection(0);
    rig.canvas->toggleSolo(1);
    ASSERT_EQ(rig.canvas->readoutText, "SOLO: ORGAN A");
    EXPECT_LT(tavreltest::rms(rig.play(24), 1024), 0.01 * pianoAlone);
    rig.canvas->toggleSolo(1);
    ASSERT_EQ(rig.canvas->readoutText, "SOLO: OFF");
    EXPECT_GT(tavreltest::rms(rig.play(24), 1024), 0.5 * pianoAlone);
}

// PRESET toggles the engine's switch of the selected organ layer; without a
// program a plain press leaves the drawbars live.
TEST(CanvasButtonEdits, OrganPresetIsTheEngineSwitch)
{
    ButtonRig rig(sectionsProgram(true, false, false));
    const auto preset = [&](int l) { return rig.engine->stageSession().values().organPreset[(size_t) l].load(); };
    rig.canvas->organLayer = 1;
    rig.canvas->setDrawbarPresetSync(false);
    EXPECT_EQ(rig.canvas->readoutText, "PRESET: ON");
    EXPECT_TRUE(preset(1));
    EXPECT_FALSE(preset(0));
    rig.canvas->setDrawbarPresetSync(true);
    EXPECT_EQ(rig.canvas->readoutText, "SYNC: PRESET = DRAWBARS");
    EXPECT_TRUE(preset(1));
    rig.canvas->setDrawbarPresetSync(false);
    EXPECT_EQ(rig.canvas->readoutText, "PRESET: OFF (DRAWBAR LIVE)");
    EXPECT_FALSE(preset(1));
    EXPECT_EQ(rig.canvas->sectionFocus, 0);

    NordPanelCanvas bare(nullptr, 0);
    bare.setDrawbarPresetSync(false);
    EXPECT_EQ(bare.readoutText, "PRESET: OFF (DRAWBAR LIVE)");
}

// With no owner callbacks and no engine, every press of every control (and
// ids outside the table) is harmless and leaves the panel usable.
TEST(CanvasButtonEdits, UnsetCallbacksAndNoEngineAreSkipped)
{
    NordPanelCanvas canvas(nullptr, 0);
    // Nothing copied is still counted in the plural.
    canvas.handleControl(88, false);
    EXPECT_EQ(canvas.readoutText, "COPY: PIANO A -> 0 camadas");
    for (int id = -3; id < faithful::controlCount + 5; ++id)
        for (const auto p : { plain, right, shift })
            canvas.handleControl(id, modifiersOf(p));
    const bool vibrato = canvas.vibratoChorusOn;
    canvas.handleControl(24, false);
    EXPECT_EQ(canvas.lastControl, 24);
    EXPECT_EQ(canvas.vibratoChorusOn, !vibrato);
    EXPECT_EQ(canvas.readoutText, !vibrato ? "VIB/CHORUS: ON" : "VIB/CHORUS: OFF");
    canvas.handleControl(75, false);
    EXPECT_EQ(canvas.lastControl, 75);
    EXPECT_EQ(canvas.readoutText, canvas.liveMode ? "LIVE MODE: ON - edicoes gravadas sozinhas" : "LIVE MODE: OFF");
}

// A program that is gone (its session ended with its channels cleared), and
// a panel over a channel that does not exist: presses change nothing harmful
// and still answer with their readouts.
TEST(CanvasButtonEdits, EditsWithoutTheProgramDoNothingHarmful)
{
    ButtonRig rig(sectionsProgram(true, true, true));
    for (int c = 0; c < 14; ++c)
        rig.engine->stageSession().resetNordSessionForChannel(c);
    rig.engine->stageSession().forgetChannel(0);
    ASSERT_FALSE(rig.engine->stageSession().isActive());
    // Without a session the stop angle starts again at 1.
    rig.press(6, right);
    EXPECT_EQ(rig.canvas->readoutText, "ROTARY STOP: ANGLE 1");
    for (const int id : { 4, 6, 7, 12, 17, 24, 28, 50, 64, 66, 76, 88, 97, 98, 112, 133, 15, 56 })
        for (const auto p : { plain, right })
        {
            rig.press(id, p);
            EXPECT_TRUE(rig.canvas->readoutText.isNotEmpty()) << id;
        }
    for (const float x : rig.play(8)) // the engine still renders
        ASSERT_TRUE(std::isfinite(x));

    NordPanelCanvas stray(rig.engine.get(), 99);
    for (const int id : { 4, 6, 12, 17, 24, 41, 50, 64, 65, 66, 76, 88, 94, 97, 98, 133 })
        stray.handleControl(id, modifiersOf(right));
    EXPECT_EQ(stray.lastControl, 133);
}

// STORE writes the program with the panel's edits into its file in the Nord
// folder, ends a pending automatic store and tells the owner which file.
TEST(CanvasButtonEdits, StoreWritesTheEditedProgram)
{
    const auto bytes = sectionsProgramBytes(true, true, false);
    ButtonRig rig(parseProgram(bytes));
    const auto file = (rig.home / "data").getChildFile("Nord/Bank C/Panel Buttons.ns4p");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    rig.engine->stageSession().record().containerPath = file.getFullPathName();

    std::vector<juce::File> stored;
    rig.canvas->onProgramStored = [&](const juce::File& f) { stored.push_back(f); };
    rig.press(28); // PERC ON
    rig.canvas->autoStoreAtMs = 12345.0;
    rig.press(68);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], file);
    EXPECT_TRUE(rig.canvas->readoutText.startsWith("STORE: ")) << rig.canvas->readoutText;
    EXPECT_EQ(rig.canvas->autoStoreAtMs, 0.0);
    juce::MemoryBlock written;
    ASSERT_TRUE(file.loadFileAsData(written));
    const auto* at = static_cast<const std::uint8_t*>(written.getData());
    const auto reread = parseProgram(std::vector<std::uint8_t>(at, at + written.getSize()));
    EXPECT_EQ(reread.organ.layers[0].percussionOn, 1);
}
