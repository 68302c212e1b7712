// A stage-keyboard program put on engine channels by the program placement:
// each active layer on its own channel from the given one up (skipping
// occupied channels), recorded as the session, and the organ's scanner mode
// taken from the program's per-model selectors.
#include "engine/session/NordProgramPlacement.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/NordLayerRender.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/NsmpTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "support/AllocationProbe.h"
#include "support/EngineHostStub.h"
#include "support/InMemoryPluginFormat.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "support/StubProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using tavreldaw::nord::NordLayerInstance;

struct ProgramLoadOrganCase
{
    int model, option0, option1, option2;
    bool vibrato;
    float expected;
};

// Organ A in panel A with a model, its vibrato switch and the three per-model
// option selectors.
tavreldaw::nord::Stage4Program programLoadOrgan(const ProgramLoadOrganCase& c)
{
    nordtest::ProgramFile f;
    f.set(0, 276, 1, 1);                 // the organ section of panel A
    f.set(1, 2, 1, 1).set(1, 6, 7, 100); // organ A on panel A
    f.set(1, 122, 3, (std::uint64_t) c.option0)
        .set(1, 125, 2, (std::uint64_t) c.option1)
        .set(1, 127, 2, (std::uint64_t) c.option2);
    f.set(2, 0, 4, 5).set(2, 9, 3, (std::uint64_t) c.model); // the whole keyboard, the model
    f.set(3, 0, 4, 8);                                       // the 16' drawbar out
    f.set(4, 0, 1, c.vibrato ? 1 : 0);
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Test Organ", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}
// Organ A, piano A (naming piano 0xB0A1) and synth A (an analog oscillator)
// all on in panel A, each over the whole keyboard.
std::vector<std::uint8_t> programLoadThreeLayersBytes()
{
    nordtest::ProgramFile f;
    f.set(0, 276, 3, 7);                                        // organ, piano and synth sections of panel A
    f.set(1, 2, 1, 1).set(2, 0, 4, 5).set(3, 0, 4, 8);          // organ A, 16' out
    f.set(9, 2, 1, 1).set(10, 0, 4, 5).set(10, 20, 32, 0xB0A1); // piano A and its file
    f.set(14, 4, 1, 1).set(14, 10, 7, 100);                     // synth A, its level
    f.set(15, 0, 1, 1).set(15, 50, 4, 5);                       // analog, the whole keyboard
    f.set(18, 194, 7, 127);                                     // the amplifier holds while the key is down
    return f.bytes();
}

tavreldaw::nord::Stage4Program programLoadThreeLayers()
{
    const auto bytes = programLoadThreeLayersBytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Three Layers", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// A piano file of one short stroke of noise-like steps.
void writePlacementPiano(const juce::File& file, std::uint32_t id, const char* name, std::uint8_t modelType)
{
    nordtest::PianoFile f;
    f.identifier = id;
    f.storedName = name;
    f.modelType = modelType;
    nordtest::PianoStroke s;
    for (int i = 0; i < 400; ++i)
        s.samples[0].push_back((i * 13) % 200 - 100), s.samples[1].push_back((i * 7) % 180 - 90);
    f.strokes.push_back(s);
    const auto bytes = f.bytes();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

void writeProgramLoadPiano(const juce::File& file)
{
    writePlacementPiano(file, 0xB0A1, "Test Grand", 5);
}

tavreldaw::nord::Stage4Program programLoadSampleSynth(std::uint32_t sampleId)
{
    const auto bytes = nordtest::sampleSynthProgram(sampleId).bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Sample Synth", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

// Tests never index the user's own stage-keyboard folders.
struct ProgramLoadHome
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
};

// What a whole-program placement left: each section's channel, how many were
// placed.
struct Placed
{
    bool ok = false;
    std::array<int, 7> sectionChannel { -1, -1, -1, -1, -1, -1, -1 };
    int placed = 0;
};
enum PlacedSection
{
    organA = 0,
    organB,
    pianoA,
    pianoB,
    synthA,
    synthB,
    synthC
};

// The program onto `channel` the way a person loads it, with the library
// folder (none: empty) indexed first.
Placed placeProgram(TimbresProcessor& engine, const tavreldaw::nord::Stage4Program& program, const juce::File& library,
                    int channel, const juce::String& subpath = {}, bool userInitiated = true)
{
    if (library != juce::File())
        engine.nordLibrary().ensureNordFirmwareWaves(library);
    Placed r;
    r.ok =
        NordProgramPlacement(engine, engine.stageSession()).loadProgram(channel, program, {}, subpath, userInitiated);
    if (r.ok && engine.stageSession().isActive())
        r.sectionChannel = engine.stageSession().record().sectionChannel;
    for (const int c : r.sectionChannel)
        r.placed += c >= 0 ? 1 : 0;
    return r;
}
} // namespace

// Each active layer takes the next channel from the given one, wrapping past
// the last; a piano the library does not have leaves its section out.
TEST(NordProgramPlacement, LayersSpreadFromTheGivenChannel)
{
    ProgramLoadHome isolated;
    tavreltest::TempDir library;
    writeProgramLoadPiano(library / "Grand.npno");
    auto program = programLoadThreeLayers();
    ASSERT_TRUE(program.isOrganLayerActive(0) && program.isPianoLayerActive(0) && program.isSynthLayerActive(0));
    program.synth.layers[0].arpTempoSync = 1;
    program.tempo = 133;
    struct Case
    {
        int first, organ, piano, synth;
    };
    for (const auto& c : { Case { 5, 5, 6, 7 }, Case { 12, 12, 13, 0 } })
    {
        auto engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(48000.0, 256);
        const auto placed = placeProgram(*engine, program, library.file(), c.first);
        EXPECT_TRUE(placed.ok);
        EXPECT_EQ(placed.placed, 3);
        EXPECT_EQ(placed.sectionChannel[organA], c.organ);
        EXPECT_EQ(placed.sectionChannel[pianoA], c.piano);
        EXPECT_EQ(placed.sectionChannel[synthA], c.synth);
        EXPECT_TRUE(engine->isChannelOrgan(c.organ));
        ASSERT_NE(engine->nordLayers().layer(c.piano), nullptr);
        EXPECT_EQ(engine->nordLayers().layer(c.piano)->kind(), tavreldaw::nord::NordLayerInstance::piano);
        ASSERT_NE(engine->nordLayers().layer(c.synth), nullptr);
        EXPECT_EQ(engine->nordLayers().layer(c.synth)->kind(), tavreldaw::nord::NordLayerInstance::synth);
        // The synth's arpeggiator follows the program's master clock.
        EXPECT_EQ(engine->stageSession().values().tempoSyncMask.load(), 1u << c.synth);
        EXPECT_EQ(engine->stageSession().values().tempo.load(), 133);
        engine->releaseResources();
    }

    // Without the piano file the organ and the synth still find their channels.
    tavreltest::TempDir empty;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    const auto placed = placeProgram(*engine, program, empty.file(), 5);
    EXPECT_EQ(placed.placed, 2);
    EXPECT_EQ(placed.sectionChannel[pianoA], -1);
    EXPECT_EQ(placed.sectionChannel[synthA], 6);
    engine->releaseResources();
}

// The organ's option value is the model's selector mapped through the option
// table while the vibrato switch is on, and 0 while it is off.
TEST(NordProgramPlacement, OrganOptionFollowsTheModelsSelector)
{
    const ProgramLoadOrganCase cases[] = {
        { 0, 2, 3, 3, true, 2.0f }, // the stored default
        { 0, 7, 0, 0, true, 6.0f }, // above the table's last selector
        { 0, 1, 2, 2, true, 4.0f }, { 3, 4, 2, 2, true, 3.0f },  { 1, 5, 2, 0, true, 3.0f },
        { 1, 5, 3, 0, true, 3.0f }, { 1, 5, 0, 3, true, 1.0f },  { 2, 5, 2, 1, true, 1.0f },
        { 2, 1, 0, 2, true, 3.0f }, { 0, 2, 3, 3, false, 0.0f }, { 2, 1, 0, 2, false, 0.0f },
    };
    ProgramLoadHome isolated;
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " options " << c.option0 << " " << c.option1 << " "
                                        << c.option2 << " vibrato " << c.vibrato);
        const auto program = programLoadOrgan(c);
        ASSERT_EQ(program.organ.layers[0].model, c.model);
        const auto placed = placeProgram(*engine, program, {}, 4);
        EXPECT_EQ(placed.placed, 1);
        EXPECT_EQ(placed.sectionChannel[organA], 4);
        auto* organ = engine->getOrCreateOrganLayer(4);
        ASSERT_NE(organ, nullptr);
        EXPECT_EQ(organ->getParameters().get(31 /* organ.scanner.mode */), c.expected);
    }
    engine->releaseResources();
}

// The three layers of a loaded program sound together through the engine's
// blocks, and playing them allocates nothing once they are in place.
TEST(NordProgramPlacement, LoadedProgramPlaysWithoutAllocating)
{
    ProgramLoadHome isolated;
    tavreltest::TempDir library;
    writeProgramLoadPiano(library / "Grand.npno");
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    ASSERT_EQ(placeProgram(*engine, programLoadThreeLayers(), library.file(), 0).placed, 3);
    juce::AudioBuffer<float> buffer(2, 256);
    const auto events = [](int b) {
        juce::MidiBuffer m;
        m.ensureSize(1024);
        m.addEvent(juce::MidiMessage::noteOn(1, 48 + b, (juce::uint8) 90), 3);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 1, 20 + b), 40);
        m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 100 * b), 50);
        if (b > 2)
            m.addEvent(juce::MidiMessage::noteOff(1, 45 + b), 80);
        return m;
    };
    double energy = 0.0;
    for (int b = 0; b < 8; ++b) // warm up
    {
        auto m = events(b);
        buffer.clear();
        engine->processBlock(buffer, m);
        energy += buffer.getRMSLevel(0, 0, 256);
    }
    EXPECT_GT(energy, 1e-3);
    std::vector<juce::MidiBuffer> prepared;
    for (int b = 8; b < 16; ++b)
        prepared.push_back(events(b));
    tavreltest::AllocationProbe probe;
    for (auto& m : prepared)
    {
        buffer.clear();
        engine->processBlock(buffer, m);
    }
    EXPECT_EQ(probe.count(), 0);
    engine->releaseResources();
}

// A synth section's channel follows the clock when its LFO or arpeggiator runs
// on it, or when its first effect is a clocked kind with its clock switch on.
TEST(NordProgramPlacement, TempoSyncMaskNamesTheSynthChannelsOnTheClock)
{
    struct Case
    {
        int lfo, arp, fxOn, fxSync, fxType;
        bool follows;
    };
    auto engine = std::make_unique<TimbresProcessor>();
    for (const auto& c : { Case { 0, 0, 0, 0, 0, false }, Case { 1, 0, 0, 0, 0, true }, Case { 0, 1, 0, 0, 0, true },
                           Case { 0, 0, 1, 1, 0, true }, Case { 0, 0, 1, 1, 3, true }, Case { 0, 0, 1, 1, 8, true },
                           Case { 0, 0, 1, 1, 10, true }, Case { 0, 0, 1, 1, 4, false }, Case { 0, 0, 1, 1, 9, false },
                           Case { 0, 0, 1, 0, 2, false }, Case { 0, 0, 0, 1, 2, false } })
    {
        tavreldaw::nord::Stage4Program p;
        p.tempo = 97;
        auto& l = p.synth.layers[1];
        l.lfoTempoSync = (std::uint8_t) c.lfo;
        l.arpTempoSync = (std::uint8_t) c.arp;
        l.fx.mod1On = (std::uint8_t) c.fxOn;
        l.fx.mod1TempoSync = (std::uint8_t) c.fxSync;
        l.fx.mod1Type = c.fxType;
        p.synth.layers[0].arpTempoSync = 1; // synth A is not bound: it counts for no channel
        NordSessionRecord record;
        record.active = true;
        record.program = p;
        record.sectionChannel[synthB] = 9;
        record.channelMask = 1u << 9;
        engine->stageSession().replaceRecord(record);
        EXPECT_EQ(engine->stageSession().values().tempoSyncMask.load(), c.follows ? 1u << 9 : 0u) << c.fxType;
        EXPECT_EQ(engine->stageSession().values().tempo.load(), 97);
    }
}

// A synth layer on the sample oscillator plays the sample file its program
// names from the library, without allocating once in place; without that file
// the layer is not placed and the player is told which sample is missing.
TEST(NordProgramPlacement, SampleOscillatorLayerPlaysTheFileItNames)
{
    ProgramLoadHome isolated;
    tavreltest::TempDir library;
    nordtest::SineSampleSpec spec;
    spec.loopFrom = 39700;
    const auto bytes = nordtest::sineSampleFile(spec);
    ASSERT_TRUE((library / "Sine Pad.nsmp4").replaceWithData(bytes.data(), bytes.size()));
    const auto program = programLoadSampleSynth(spec.libraryId);
    ASSERT_EQ(program.synth.layers[0].oscKind, 0);
    ASSERT_EQ(program.synth.layers[0].sampleId, spec.libraryId);

    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    ASSERT_TRUE(program.isSynthLayerActive(0));
    const auto placed = placeProgram(*engine, program, library.file(), 2);
    ASSERT_EQ(placed.placed, 1);
    EXPECT_EQ(placed.sectionChannel[synthA], 2);
    ASSERT_NE(engine->nordLayers().layer(2), nullptr);
    EXPECT_EQ(engine->nordLayers().layer(2)->kind(), tavreldaw::nord::NordLayerInstance::synth);
    juce::AudioBuffer<float> buffer(2, 256);
    std::vector<juce::MidiBuffer> blocks(40);
    blocks[0].addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    for (auto& m : blocks)
        m.ensureSize(256);
    std::vector<float> left(blocks.size() * 256);
    auto* at = left.data();
    tavreltest::AllocationProbe probe;
    for (auto& m : blocks)
    {
        buffer.clear();
        engine->processBlock(buffer, m);
        at = std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + 256, at);
    }
    EXPECT_EQ(probe.count(), 0);
    engine->releaseResources();
    // The file's 441 Hz sine has its root at A4.
    EXPECT_GT(tavreltest::rms(left, 4800), 1e-3);
    EXPECT_NEAR(tavreltest::strongestHz(left, 48000.0, 2400, 7680, 300.0, 600.0), 441.0, 1.0);

    // Missing: an empty library.
    tavreltest::TempDir empty;
    auto bare = std::make_unique<TimbresProcessor>();
    bare->prepareToPlay(48000.0, 256);
    const auto refused = placeProgram(*bare, program, empty.file(), 2);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.placed, 0);
    EXPECT_EQ(bare->nordLayers().layer(2), nullptr);
    // The loader tells the player which sample is missing.
    const auto programBytes = nordtest::sampleSynthProgram(spec.libraryId).bytes();
    const auto file = empty / "Sample Synth.ns4p";
    ASSERT_TRUE(file.replaceWithData(programBytes.data(), programBytes.size()));
    juce::String why;
    EXPECT_FALSE(bare->getNordSoundLoader().loadSoundFileIntoChannel(2, file, {}, true, &why));
    EXPECT_EQ(bare->nordLayers().layer(2), nullptr);
    EXPECT_TRUE(why.contains(juce::String::fromUTF8("Amostra do sintetizador não encontrada na biblioteca"))) << why;
    bare->releaseResources();
}

namespace
{
// Synth A with the analog saw, holding while the key is down, its effects off.
tavreldaw::nord::Stage4Program programLoadSaw()
{
    const auto bytes = nordtest::heldSawProgram().bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Saw", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}
} // namespace

// Layers are made at the rate the engine was prepared with, and made again
// when a later prepare changes it: a held A3 sounds at 220 Hz whichever rate
// the program was loaded at.
TEST(NordProgramPlacement, ALaterPrepareMakesTheLayersAgainAtItsRate)
{
    ProgramLoadHome isolated;
    tavreltest::TempDir library;
    const auto piano = nordtest::sineKeyPianoFile(0x5A7E, 1500.0, 2.5);
    ASSERT_TRUE((library / "Sine Grand.npno").replaceWithData(piano.data(), piano.size()));
    nordtest::ProgramFile grand;
    grand.set(0, 277, 1, 1).set(9, 2, 1, 1).set(9, 6, 7, 127).set(10, 0, 4, 5).set(10, 20, 32, 0x5A7E).set(12, 0, 1, 0);
    const auto grandBytes = grand.bytes();
    const auto grandProgram =
        tavreldaw::nord::parseStage4Container(grandBytes.data(), grandBytes.size(), "Grand", nullptr);
    ASSERT_TRUE(grandProgram.ok);
    struct Case
    {
        double loadRate, playRate;
    };
    for (const auto& program : { programLoadSaw(), grandProgram })
        for (const auto& c : { Case { 48000.0, 44100.0 }, Case { 96000.0, 48000.0 }, Case { 44100.0, 192000.0 } })
        {
            SCOPED_TRACE(program.name + " loaded at " + juce::String(c.loadRate) + " Hz, played at "
                         + juce::String(c.playRate));
            auto engine = std::make_unique<TimbresProcessor>();
            engine->prepareToPlay(c.loadRate, 256);
            ASSERT_EQ(placeProgram(*engine, program, library.file(), 0).placed, 1);
            engine->prepareToPlay(c.playRate, 256);
            ASSERT_NE(engine->nordLayers().layer(0), nullptr);
            EXPECT_EQ(engine->nordLayers().layer(0)->getSampleRate(), c.playRate);
            const int blocks = (int) (0.4 * c.playRate / 256);
            std::vector<float> left;
            juce::AudioBuffer<float> buffer(2, 256);
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer m;
                if (b == 0)
                    m.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0);
                buffer.clear();
                engine->processBlock(buffer, m);
                left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
            }
            engine->releaseResources();
            const auto from = (std::size_t)(0.1 * c.playRate), length = (std::size_t)(0.25 * c.playRate);
            EXPECT_GT(tavreltest::rms(left, from, from + length), 1e-3);
            EXPECT_NEAR(tavreltest::strongestHz(left, c.playRate, from, length, 200.0, 240.0), 220.0, 1.1);
        }
}

namespace
{
// A hosted instrument for the channel a program must step over.
class PlacementSynth : public tavreltest::StubPluginInstance
{
public:
    PlacementSynth()
        : tavreltest::StubPluginInstance(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "placement synth"; }
    const juce::String getName() const override { return "placement synth"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    bool acceptsMidi() const override { return true; }
};

class PlacementSynthFormat : public tavreltest::InMemoryPluginFormat
{
public:
    PlacementSynthFormat() : tavreltest::InMemoryPluginFormat("TavrelTest") {}

protected:
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback(std::make_unique<PlacementSynth>(), {});
    }
};

juce::PluginDescription placementSynthDescription()
{
    juce::PluginDescription d;
    d.name = "placement synth";
    d.fileOrIdentifier = "placement synth";
    d.pluginFormatName = "TavrelTest";
    d.isInstrument = true;
    d.uniqueId = 78;
    d.numOutputChannels = 2;
    return d;
}

// An engine with the three-layer program's piano in its library, and a host
// that can put a hosted instrument on a channel.
struct PlacementRig
{
    ProgramLoadHome isolated;
    tavreltest::TempDir library;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();

    PlacementRig()
    {
        writeProgramLoadPiano(library / "Grand.npno");
        formats.addFormat(new PlacementSynthFormat());
        known.addType(placementSynthDescription());
        tavreltest::setPluginHostingContext(*engine, &known, &formats, &quarantine);
        engine->prepareToPlay(48000.0, 256);
    }
    ~PlacementRig() { engine->releaseResources(); }

    void hostInstrument(int channel)
    {
        int calls = 0;
        ASSERT_TRUE(engine->getHostedPluginSlots().loadInstrumentPluginAsync(channel, placementSynthDescription(), true, {},
                                                      [&](bool, const juce::String&) { ++calls; }));
        ASSERT_TRUE(tavreltest::pumpUntil([&calls] { return calls > 0; }, 5000));
        ASSERT_NE(engine->getChannelProcessor(channel), nullptr);
    }
    NordSessionRecord& record() { return engine->stageSession().record(); }
};

// A session whose synth A names no sample, started on channel 0 with no
// section bound yet.
void startPadSession(TimbresProcessor& engine)
{
    NordSessionRecord record;
    record.active = true;
    record.program.name = "Culto";
    record.program.synth.sectionOnPanelA = 1;
    auto& l = record.program.synth.layers[0];
    l.onPanelA = 1;
    l.oscIsAnalog = 0;
    l.oscKind = 0;
    l.sampleId = 0;
    l.sampleNumber = 0;
    engine.stageSession().replaceRecord(record);
}

void writePlacementSample(const juce::File& file, std::uint32_t id)
{
    nordtest::SineSampleSpec spec;
    spec.libraryId = id;
    spec.frames = 4410;
    const auto bytes = nordtest::sineSampleFile(spec);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

} // namespace

// Organ, piano and synth from channel 5: on 5, 6 and 7 when the rest is
// empty; over a hosted instrument on 6 to 7 and 8; with 6..13 all taken the
// piano wraps to 0 and the synth to 1. The other channels stay empty.
TEST(NordProgramPlacement, SectionsTakeTheNextFreeChannels)
{
    struct Case
    {
        const char* what;
        bool pluginOnSix, sixToThirteenTaken;
        int organ, piano, synth;
    };
    const Case cases[] = {
        { "all empty", false, false, 5, 6, 7 },
        { "instrument on 6", true, false, 5, 7, 8 },
        { "6..13 taken", false, true, 5, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlacementRig rig;
        std::uint32_t taken = 0;
        if (c.pluginOnSix)
        {
            rig.hostInstrument(6);
            taken |= 1u << 6;
        }
        if (c.sixToThirteenTaken)
            for (int ch = 6; ch < 14; ++ch)
            {
                ASSERT_TRUE(rig.engine->loadOrganIntoChannel(ch, 0, nullptr, true));
                taken |= 1u << ch;
            }
        rig.engine->getChannelRouting().setMidiChannel(5, 3);
        const auto placed = placeProgram(*rig.engine, programLoadThreeLayers(), rig.library.file(), 5);
        ASSERT_TRUE(placed.ok);
        EXPECT_EQ(placed.sectionChannel[organA], c.organ);
        EXPECT_EQ(placed.sectionChannel[pianoA], c.piano);
        EXPECT_EQ(placed.sectionChannel[synthA], c.synth);
        EXPECT_EQ(rig.record().carrierChannel, 5);
        EXPECT_EQ(rig.record().channelMask, (1u << c.organ) | (1u << c.piano) | (1u << c.synth));
        EXPECT_TRUE(rig.record().exclusive);
        EXPECT_TRUE(rig.engine->isChannelOrgan(c.organ));
        ASSERT_NE(rig.engine->nordLayers().layer(c.piano), nullptr);
        EXPECT_EQ(rig.engine->nordLayers().layer(c.piano)->kind(), NordLayerInstance::piano);
        ASSERT_NE(rig.engine->nordLayers().layer(c.synth), nullptr);
        EXPECT_EQ(rig.engine->nordLayers().layer(c.synth)->kind(), NordLayerInstance::synth);
        for (int ch = 0; ch < 14; ++ch)
            if (ch != c.organ && ch != c.piano && ch != c.synth && (taken & (1u << ch)) == 0)
            {
                EXPECT_EQ(rig.engine->nordLayers().layer(ch), nullptr) << ch;
                EXPECT_FALSE(rig.engine->isChannelOrgan(ch)) << ch;
            }
        if (c.pluginOnSix)
        {
            EXPECT_NE(rig.engine->getChannelProcessor(6), nullptr) << "the instrument stays";
        }
        // Every channel of the program listens where the carrier listens.
        for (const int ch : { c.piano, c.synth })
            EXPECT_EQ(rig.engine->getChannelRouting().routing(ch).midiChannel.load(), 3) << ch;
    }
}

// Loading onto a channel of the session keeps its carrier and its channels; a
// channel the new program does not need is emptied and plays the whole
// keyboard again.
TEST(NordProgramPlacement, ReloadOntoTheSessionReusesItsChannels)
{
    PlacementRig rig;
    ASSERT_TRUE(placeProgram(*rig.engine, programLoadThreeLayers(), rig.library.file(), 5).ok);
    ASSERT_EQ(rig.record().channelMask, 0b11100000u);
    rig.engine->getChannelRouting().setKeyRange(7, 40, 60);

    auto organAndPiano = programLoadThreeLayers();
    organAndPiano.synth.layers[0].onPanelA = 0;
    organAndPiano.name = "Two Layers";
    const auto placed = placeProgram(*rig.engine, organAndPiano, {}, 6);
    ASSERT_TRUE(placed.ok);
    EXPECT_EQ(rig.record().carrierChannel, 5);
    EXPECT_EQ(placed.sectionChannel[organA], 5);
    EXPECT_EQ(placed.sectionChannel[pianoA], 6);
    EXPECT_EQ(placed.sectionChannel[synthA], -1);
    EXPECT_EQ(rig.record().channelMask, 0b1100000u);
    EXPECT_EQ(rig.record().program.name, "Two Layers");
    EXPECT_FALSE(rig.engine->hasNordLayerBound(7));
    EXPECT_FALSE(rig.engine->channelSources().holdsSound(7));
    EXPECT_EQ(rig.engine->getChannelRouting().routing(7).noteLow.load(), 0);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(7).noteHigh.load(), 127);
}

// A program file whose selected panel has nothing on plays panel B.
TEST(NordProgramPlacement, EmptySelectedPanelPlaysPanelB)
{
    PlacementRig rig;
    auto program = programLoadThreeLayers();
    program.kind = tavreldaw::nord::NordFileKind::Program;
    program.activePanel = 0;
    program.organ.sectionOnPanelA = program.piano.sectionOnPanelA = program.synth.sectionOnPanelA = 0;
    program.piano.sectionOnPanelB = 1;
    program.piano.layers[0].onPanelB = 1;
    ASSERT_FALSE(program.isPianoLayerActive(0));
    const auto placed = placeProgram(*rig.engine, program, rig.library.file(), 2);
    ASSERT_TRUE(placed.ok);
    EXPECT_EQ(placed.placed, 1);
    EXPECT_EQ(placed.sectionChannel[pianoA], 2);
    EXPECT_EQ(rig.record().program.activePanel, 1);
    ASSERT_NE(rig.engine->nordLayers().layer(2), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(2)->kind(), NordLayerInstance::piano);
}

// "#SYNTH=2" puts only the third synth layer on the given channel: no session,
// no other channel touched.
TEST(NordProgramPlacement, SynthSelectorLoadsOnlyThatLayer)
{
    PlacementRig rig;
    auto program = programLoadThreeLayers();
    for (int i = 0; i < 3; ++i)
    {
        program.synth.layers[(size_t) i] = program.synth.layers[0];
        program.synth.layers[(size_t) i].level = 110 - 20 * i;
    }
    const auto placed = placeProgram(*rig.engine, program, rig.library.file(), 3, "Program/Song.ns4p#SYNTH=2");
    ASSERT_TRUE(placed.ok);
    EXPECT_FALSE(rig.engine->stageSession().isActive());
    ASSERT_NE(rig.engine->nordLayers().layer(3), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(3)->kind(), NordLayerInstance::synth);
    EXPECT_EQ(rig.engine->channelSources().getChannelNordSubpath(3), "Program/Song.ns4p#SYNTH=2");
    const auto* vol = rig.engine->channelParameters(3).vol;
    EXPECT_NEAR(vol->get(), NordSynth::controlToGain(70.0f), 0.006f);
    for (int ch = 0; ch < 14; ++ch)
        if (ch != 3)
        {
            EXPECT_EQ(rig.engine->nordLayers().layer(ch), nullptr) << ch;
            EXPECT_FALSE(rig.engine->isChannelOrgan(ch)) << ch;
        }
}

// The pad score of the names the player's library would offer.
TEST(NordProgramPlacement, PadScore)
{
    struct Case
    {
        const char* name;
        int score;
    };
    for (const auto& c :
         { Case { "warm pad", 85 }, Case { "worship strings", 84 }, Case { "bass pad", -40 },
           Case { "warm worship", 105 }, Case { "shimmer choir", 56 }, Case { "perc", -80 }, Case { "grand", 0 } })
        EXPECT_EQ(NordProgramPlacement::padScore(c.name), c.score) << c.name;
}

// A session pad layer that names no sample takes the library's best pad:
// Warm Pad (45 + 40) over Worship Strings (60 + 24) and Bass Pad (40 - 80).
TEST(NordProgramPlacement, EmptyPadLayerTakesTheBestScoringSample)
{
    PlacementRig rig;
    writePlacementSample(rig.library / "Bass Pad.nsmp4", 0xBA55);
    writePlacementSample(rig.library / "Worship Strings.nsmp4", 0x5791);
    writePlacementSample(rig.library / "Warm Pad.nsmp4", 0x3A4E);
    rig.engine->nordLibrary().ensureNordFirmwareWaves(rig.library.file());
    startPadSession(*rig.engine);
    ASSERT_TRUE(rig.engine->stageSession().placement().loadNordSessionSectionIntoChannel(4, 2, 0));
    const auto& l = rig.record().program.synth.layers[0];
    EXPECT_EQ(l.sampleId, 0x3A4Eu);
    EXPECT_EQ(l.oscKind, 0);
    EXPECT_EQ(rig.record().sectionChannel[synthA], 4);
    EXPECT_NE(rig.record().channelMask & (1u << 4), 0u);
    ASSERT_NE(rig.engine->nordLayers().layer(4), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(4)->kind(), NordLayerInstance::synth);
    EXPECT_TRUE(rig.engine->getChannelSoundName(4).startsWith("Culto - ")) << rig.engine->getChannelSoundName(4);
}

// Without any sample library the same layer becomes the synthesized pad.
TEST(NordProgramPlacement, NoSampleLibraryGivesTheWarmWorshipPad)
{
    PlacementRig rig;
    startPadSession(*rig.engine);
    ASSERT_TRUE(rig.engine->stageSession().placement().loadNordSessionSectionIntoChannel(4, 2, 0));
    const auto& l = rig.record().program.synth.layers[0];
    EXPECT_EQ(l.oscIsAnalog, 1);
    EXPECT_EQ(l.oscKind, 1);
    EXPECT_EQ(l.oscWave, 3);
    EXPECT_EQ(l.ampEnvAttack, 52);
    EXPECT_EQ(l.ampEnvRelease, 78);
    EXPECT_EQ(l.filterOn, 1);
    EXPECT_EQ(l.filterFreq, 68);
    ASSERT_NE(rig.engine->nordLayers().layer(4), nullptr);
    EXPECT_TRUE(rig.engine->getChannelSoundName(4).endsWith("Warm Worship Pad")) << rig.engine->getChannelSoundName(4);
    // It plays.
    juce::AudioBuffer<float> buffer(2, 256);
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        rig.engine->processBlock(buffer, m);
        energy += buffer.getRMSLevel(0, 0, 256);
    }
    EXPECT_GT(energy, 1e-3);
}

// Piano B with no model takes the first electric piano of the library that is
// not piano A's.
TEST(NordProgramPlacement, PianoBWithoutAModelTakesAnotherElectricPiano)
{
    PlacementRig rig;
    writePlacementPiano(rig.library / "Electric One.npno", 0xE1, "Electric One", 1);
    writePlacementPiano(rig.library / "Electric Two.npno", 0xE2, "Electric Two", 1);
    rig.engine->nordLibrary().ensureNordFirmwareWaves(rig.library.file());
    NordSessionRecord record;
    record.active = true;
    record.program.name = "Culto";
    record.program.piano.sectionOnPanelA = 1;
    record.program.piano.layers[0].onPanelA = 1;
    record.program.piano.layers[0].pianoId = 0xE1;
    record.program.piano.layers[0].pianoType = 2;
    record.program.piano.layers[1].onPanelA = 1;
    record.program.piano.layers[1].pianoId = 0;
    record.program.piano.layers[1].pianoType = 4; // none of that type in the library
    rig.engine->stageSession().replaceRecord(record);
    ASSERT_TRUE(rig.engine->stageSession().placement().loadNordSessionSectionIntoChannel(9, 1, 1));
    const auto& b = rig.record().program.piano.layers[1];
    EXPECT_EQ(b.pianoId, 0xE2u);
    EXPECT_EQ(b.pianoType, 2);
    EXPECT_EQ(rig.record().sectionChannel[pianoB], 9);
    ASSERT_NE(rig.engine->nordLayers().layer(9), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(9)->kind(), NordLayerInstance::piano);
}

// The synth layers of a placed program follow its master clock, and the
// session's layers render linked (rendered on one thread here, so each sees
// the other).
TEST(NordProgramPlacement, PlacedSynthsFollowTheClockAndRenderLinked)
{
    tavreltest::ScopedEnv oneThread("TAVRELDAW_PARALLEL_NORD", "0");
    PlacementRig rig;
    auto program = programLoadThreeLayers();
    program.tempo = 96;
    program.synth.layers[0].lfoTempoSync = 1;
    const auto placed = placeProgram(*rig.engine, program, rig.library.file(), 2);
    ASSERT_EQ(placed.placed, 3);
    const auto& values = rig.engine->stageSession().values();
    EXPECT_EQ(values.tempoSyncMask.load(), 1u << placed.sectionChannel[synthA]);
    EXPECT_EQ(values.tempo.load(), 96);
    EXPECT_EQ(values.activeMask(), 0b11100u);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    rig.engine->processBlock(buffer, m);
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(rig.engine->getChannelRenderer());
    ASSERT_NE(renderer, nullptr);
    // The piano and the synth each see the other as linked.
    EXPECT_EQ(renderer->nordLayerRender().linkedCount(placed.sectionChannel[pianoA]), 1);
    EXPECT_EQ(renderer->nordLayerRender().linkedCount(placed.sectionChannel[synthA]), 1);
}

// The same program as a file the player picks: the sound-file loader's program
// road spreads it from channel 5 as the session, each layer's channel naming
// its layer of the file, and all three sound together.
TEST(NordProgramPlacement, AProgramFileLoadsAsTheSession)
{
    PlacementRig rig;
    const auto bytes = programLoadThreeLayersBytes();
    const auto file = (rig.library / "Program").getChildFile("Three Layers.ns4p");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    juce::String why;
    ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(5, file, {}, true, &why)) << why;
    ASSERT_TRUE(rig.engine->stageSession().isActive());
    EXPECT_EQ(rig.record().sectionChannel[organA], 5);
    EXPECT_EQ(rig.record().sectionChannel[pianoA], 6);
    EXPECT_EQ(rig.record().sectionChannel[synthA], 7);
    EXPECT_EQ(rig.record().containerPath, file.getFullPathName());
    EXPECT_EQ(rig.engine->channelSources().getChannelNordSubpath(6), "#PIANO=0");
    EXPECT_EQ(rig.engine->channelSources().getChannelNordSubpath(7), "#SYNTH=0");
    EXPECT_EQ(rig.engine->getChannelSoundName(5), "Three Layers (Organ A)");
    EXPECT_FALSE(rig.engine->channelSources().hasLoadFailed(5));
    // A session is heard as one group (its main channel's switches rule all
    // of it), so each layer is checked on its own channel's meter while the
    // key is held, and the group at the engine's output.
    std::array<float, 3> peak {};
    double energy = 0.0;
    juce::AudioBuffer<float> buffer(2, 256);
    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        if (b == 19)
            m.addEvent(juce::MidiMessage::noteOff(1, 60), 255);
        buffer.clear();
        rig.engine->processBlock(buffer, m);
        if (b > 2)
            energy += buffer.getRMSLevel(0, 0, 256);
        for (int c = 5; c <= 7; ++c)
            peak[(size_t) (c - 5)] = std::max(peak[(size_t) (c - 5)], rig.engine->getChannelLevel(c));
    }
    for (int c = 5; c <= 7; ++c)
        EXPECT_GT(peak[(size_t) (c - 5)], 1e-3f) << "channel " << c;
    EXPECT_GT(energy, 1e-3);
}
