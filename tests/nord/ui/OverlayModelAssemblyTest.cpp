// The stage-keyboard editor's panel model built from a real engine: the
// demonstration on an empty engine, program mode over a three-layer program
// placed on channels, live mode from a piano file on a channel, and the
// texts the model pass writes.
#include "nord/ui/overlay/OverlayModelAssembly.h"
#include "engine/sources/NordSoundFiles.h"
#include "nord/engine/synth/osc/NordFirmwareWave.h"

#include <gtest/gtest.h>

namespace
{
using tavreldaw::nord::OverlayDisplayTexts;
using tavreldaw::nord::OverlayModelAssembly;
using tavreldaw::nord::OverlayModelContext;
using tavreldaw::nord::PanelModel;

juce::String assemblyText(const char* s)
{
    return juce::String::fromUTF8(s);
}

std::unique_ptr<TimbresProcessor> assemblyEngine()
{
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    return engine;
}

// Organ A (16', 5 1/3', 8'), piano A (the grand) and synth A (the pad sample)
// on channels 3, 4 and 5 through a program file loaded as a person loads it.
struct ThreeLayerProgram
{
    nordsound::IsolatedHome isolated;
    std::unique_ptr<TimbresProcessor> engine = assemblyEngine();
    bool loaded = false;

    explicit ThreeLayerProgram(const char* name = "Full")
    {
        const auto lib = isolated.home / "Backup";
        nordsound::write(lib.getChildFile("Piano/Grand.npno"),
                         nordsound::pianoBytes(nordsound::kGrandId, "Bench Grand"));
        nordsound::write(lib.getChildFile("Samp Lib/Pad.nsmp4"), nordsound::sampleBytes());
        const auto program = lib.getChildFile(juce::String("Program/") + name + ".ns4p");
        nordsound::write(program, nordsound::fullProgram(nordsound::kGrandId, nordsound::kPadId).bytes());
        loaded = engine->getNordSoundLoader().loadSoundFileIntoChannel(3, program, {}, true);
    }
    ~ThreeLayerProgram() { engine->releaseResources(); }
};
} // namespace

TEST(OverlayModelAssembly, FrequencyAndNoteTexts)
{
    const std::pair<double, const char*> frequencies[] = {
        { 850.0, "850 Hz" },    { 999.4, "999 Hz" },    { 999.6, "1000 Hz" },
        { 1000.0, "1.00 kHz" }, { 1500.0, "1.50 kHz" }, { 18000.0, "18.00 kHz" },
    };
    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ(tavreldaw::nord::formatFrequency(hz), text) << hz;
    const std::pair<int, const char*> notes[] = { { 60, "C4" },  { 0, "C-1" },  { 61, "C#4" }, { 127, "G9" },
                                                  { -5, "C-1" }, { 200, "G9" }, { 53, "F3" } };
    for (const auto& [note, text] : notes)
        EXPECT_EQ(tavreldaw::nord::midiNoteName(note), text) << note;
}

// Nothing loaded, no pad: a demonstration, never an empty panel.
TEST(OverlayModelAssembly, AnEmptyEngineShowsTheDemonstration)
{
    nordsound::IsolatedHome isolated;
    auto engine = assemblyEngine();
    OverlayModelAssembly assembly(*engine);
    OverlayDisplayTexts texts;
    OverlayModelContext context;
    context.channel = 2;
    const auto m = assembly.build(context, texts);
    EXPECT_FALSE(assembly.programLoaded());
    EXPECT_EQ(m.slotLabel, "A:11");
    EXPECT_EQ(m.programName, "Royal Grand 3D");
    EXPECT_EQ(texts.programText, "Royal Grand 3D");
    const std::array<bool, 7> on { false, false, true, false, true, false, false };
    EXPECT_EQ(m.layerOn, on);
    EXPECT_EQ(m.layerLevel[2], 104);
    EXPECT_EQ(m.layerLevel[4], 84);
    EXPECT_EQ(m.synthName, "Warm Worship Pad");
    EXPECT_EQ(m.synthInfo, assemblyText("SAMPLE  \xc2\xb7  PAD ON"));
    // Everything else stays at the model's defaults.
    EXPECT_EQ(m.organLabel, "B3 Organ");
    EXPECT_EQ(m.pianoName, "White Grand");
    EXPECT_EQ(texts.rangeText, "FULL KEYBOARD");
    EXPECT_EQ(texts.toneText, "White Grand");
    engine->releaseResources();
}

// A program on the engine: the values come from the program, the on flags and
// levels from the channels that play its layers.
TEST(OverlayModelAssembly, AThreeLayerProgramBuildsTheProgramModel)
{
    ThreeLayerProgram rig;
    ASSERT_TRUE(rig.loaded);
    auto& engine = *rig.engine;
    OverlayModelAssembly assembly(engine);
    ASSERT_TRUE(assembly.programLoaded());
    const auto& record = engine.stageSession().record();
    EXPECT_GE(record.sectionChannel[0], 0);
    EXPECT_GE(record.sectionChannel[2], 0);
    EXPECT_GE(record.sectionChannel[4], 0);

    OverlayDisplayTexts texts;
    texts.programText = "before";
    OverlayModelContext context;
    context.channel = 3;
    context.slotLabel = "B:05";
    context.cutoffKnobHz = 1500.0;
    context.fx.reverbOn = 1;
    context.fx.reverbAmount = 77;
    const auto m = assembly.build(context, texts);
    EXPECT_EQ(m.slotLabel, "B:05");
    EXPECT_EQ(m.programName, "Full");
    EXPECT_EQ(texts.programText, "Full");
    const std::array<bool, 7> on { true, false, true, false, true, false, false };
    EXPECT_EQ(m.layerOn, on);
    EXPECT_EQ(m.layerLevel[0], 100);
    EXPECT_EQ(m.layerLevel[2], 100);
    EXPECT_EQ(m.layerLevel[4], 100);
    // 16', 5 1/3' and 8' out, as the program file sets them.
    EXPECT_EQ(m.organLabel, "B3 888000000");
    const std::array<int, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(m.drawbars, drawbars);
    EXPECT_EQ(m.layerZone[0], 5);
    EXPECT_EQ(m.synthOscCategory, 0) << "the synth plays a sample";
    EXPECT_EQ(m.synthInfo, assemblyText("SAMPLE  \xc2\xb7  1.50 kHz"));
    EXPECT_EQ(m.fx.reverbAmount, 77) << "the target's effect record";
    EXPECT_EQ(m.clockBpm, record.program.tempo);
    EXPECT_EQ(assembly.rangeText(), "FULL KEYBOARD");
    engine.releaseResources();
}

// An empty program name reads "Nord Stage 4"; an analog synth layer names
// its oscillator; the wave oscillator is marked approximate until the synth
// waves are loaded.
TEST(OverlayModelAssembly, ProgramTextsOfNameOscillatorAndRange)
{
    ThreeLayerProgram rig;
    ASSERT_TRUE(rig.loaded);
    auto& engine = *rig.engine;
    auto& program = engine.stageSession().record().program;
    program.name = {};
    auto& synthA = program.synth.layers[0];
    synthA.oscIsAnalog = 1;
    synthA.oscKind = 4;
    // Synth A has a channel of its own in the session: the program's own layer is named.
    OverlayModelAssembly assembly(engine);
    OverlayDisplayTexts texts;
    OverlayModelContext context;
    context.channel = 3;
    context.cutoffKnobHz = 1500.0;
    auto m = assembly.build(context, texts);
    EXPECT_EQ(m.programName, "Nord Stage 4");
    EXPECT_EQ(m.synthOscCategory, 2);
    if (NordSynth::firmwareWaves() == nullptr)
    {
        EXPECT_EQ(m.synthInfo, assemblyText("Wave aprox.  \xc2\xb7  1.50 kHz"));
        std::vector<NordFirmwareWave> waves(1);
        NordSynth::publishFirmwareWaves(std::move(waves));
    }
    m = assembly.build(context, texts);
    EXPECT_EQ(m.synthInfo, assemblyText("Wave  \xc2\xb7  1.50 kHz"));

    struct RangeCase
    {
        int split, transposeOn, transpose;
        const char* text;
    };
    const RangeCase ranges[] = {
        { 0, 1, 2, "FULL KEYBOARD  \xc2\xb7  TRANSPOSE +2" },
        { 1, 1, -3, "SPLITS ATIVOS  \xc2\xb7  TRANSPOSE -3" },
        { 0, 1, 0, "FULL KEYBOARD" },
        { 1, 0, 4, "SPLITS ATIVOS" },
    };
    for (const auto& r : ranges)
    {
        program.splitOn = (std::uint8_t) r.split;
        program.transposeOn = (std::uint8_t) r.transposeOn;
        program.transpose = r.transpose;
        EXPECT_EQ(assembly.rangeText(), assemblyText(r.text));
    }
}

// Without a program the model comes from the channels: a piano file on
// channel 2 names the piano section and the program text; the slot reads LIVE.
TEST(OverlayModelAssembly, LiveModeFollowsTheChannels)
{
    nordsound::IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Concert Grand.npno";
    ASSERT_TRUE(nordsound::write(grand, nordsound::pianoBytes(nordsound::kGrandId, "Concert Grand")));
    auto engine = assemblyEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(2, grand, {}, true));
    OverlayModelAssembly assembly(*engine);
    ASSERT_FALSE(assembly.programLoaded());
    OverlayDisplayTexts texts;
    texts.rangeText = "kept";
    OverlayModelContext context;
    context.channel = 2;
    auto m = assembly.build(context, texts);
    EXPECT_EQ(m.slotLabel, "LIVE");
    EXPECT_EQ(m.pianoName, "Concert Grand");
    EXPECT_EQ(texts.programText, "Concert Grand");
    EXPECT_TRUE(m.layerOn[2]);
    EXPECT_FALSE(m.layerOn[0]);
    EXPECT_EQ(texts.rangeText, "kept") << "live mode leaves the range text alone";
    EXPECT_FALSE(m.transposeOn);

    // The piano details read the channel's own layer.
    const auto details = assembly.pianoDetails(context, m, texts);
    EXPECT_TRUE(details.present);
    EXPECT_TRUE(details.live);
    EXPECT_EQ(texts.toneText, "Concert Grand");
    EXPECT_TRUE(texts.libraryText.endsWith(assemblyText(" Keyzones  \xc2\xb7  35.0 kHz Native"))) << texts.libraryText;
    EXPECT_TRUE(details.stringResAvailable) << "an acoustic grand has string resonance";
    EXPECT_FALSE(details.dynCompAvailable);

    // A program on another channel turns the same engine to program mode.
    engine->stageSession().ensureNordSession(2);
    ASSERT_TRUE(assembly.programLoaded());
    m = assembly.build(context, texts);
    EXPECT_NE(m.slotLabel, "LIVE");
    engine->releaseResources();
}

// Synth A with no channel and the host's continuous pad engaged: the pad names
// the section, on or muted.
TEST(OverlayModelAssembly, TheExternalPadStandsInForSynthA)
{
    nordsound::IsolatedHome isolated;
    auto engine = assemblyEngine();
    bool playing = true;
    PadHostCallbacks pads;
    pads.padAvailable = [] { return true; };
    pads.padActive = [&playing] { return playing; };
    pads.padLevel = [] { return 90; };
    const auto padName = assemblyText("Pad Cont\xc3\xadnuo C");
    pads.padDisplayName = [padName] { return padName; };
    engine->stageSession().setPadHostCallbacks(pads);
    OverlayModelAssembly assembly(*engine);
    OverlayDisplayTexts texts;
    OverlayModelContext context;
    context.channel = 0;
    context.activeSection = 2;
    auto m = assembly.build(context, texts);
    EXPECT_EQ(m.slotLabel, "LIVE") << "a pad is not an empty engine";
    EXPECT_EQ(m.synthName, padName);
    EXPECT_EQ(m.synthInfo, "PAD WORSHIP EXTERNO");
    EXPECT_EQ(texts.programText, padName);
    playing = false;
    m = assembly.build(context, texts);
    EXPECT_EQ(m.synthInfo, "PAD EXTERNO (MUTE)");

    // With a program whose synth A has no channel: the same names.
    auto& record = engine->stageSession().record();
    record.active = true;
    record.exclusive = false;
    playing = true;
    m = assembly.build(context, texts);
    EXPECT_EQ(m.synthName, padName);
    EXPECT_EQ(m.synthInfo, "PAD WORSHIP EXTERNO");
    engine->releaseResources();
}
