// The sample-pad page on a real instrument engine, in a window of its own under
// Xvfb: the pad list (filters, de-duplication, the import entry), the channel it
// opens on, the 26 controls rebound per channel, the pages, a library pad loaded
// with the mouse and heard in an offline render, and a screenshot.
#include "pads/ui/SamplePadEditorPanel.h"
#include "../../nord/engine/NsmpTestWriter.h"
#include "../../nord/engine/Stage4TestWriter.h"
#include "EditorWindow.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SampleFiles.h"
#include "midi/LearnProcessorIds.h"
#include "midi/MidiLearnTarget.h"
#include "pads/ui/NordPadFormats.h"
#include "pads/ui/SamplePadRows.h"
#include "support/SignalMeasures.h"

#include <cmath>

namespace
{
TimbreEntry timbre(const juce::String& name, const juce::String& category, const juce::String& pack,
                   const juce::StringArray& files = { "/x/a.wav" })
{
    TimbreEntry e;
    e.name = name;
    e.category = category;
    e.pack = e.path = pack;
    e.files = files;
    return e;
}

class SamplePadPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
        LearnProcessorIds::instance().add(&engine);
    }
    void TearDown() override { LearnProcessorIds::instance().remove(&engine); }

    // The left channel of a held A4 (note 69) on every MIDI channel for this
    // many blocks of 256, rendered offline; then all notes off and 200 blocks
    // more, so the voices fade out before the next render.
    std::vector<float> renderHeldA4(int blocks)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> block(2, 256);
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                for (int ch = 1; ch <= 16; ++ch)
                    midi.addEvent(juce::MidiMessage::noteOn(ch, 69, (juce::uint8) 110), 0);
            engine.processBlock(block, midi);
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 256);
        }
        juce::MidiBuffer release;
        for (int ch = 1; ch <= 16; ++ch)
            release.addEvent(juce::MidiMessage::allNotesOff(ch), 0);
        for (int b = 0; b < 200; ++b)
        {
            block.clear();
            engine.processBlock(block, release);
            release.clear();
        }
        return out;
    }

    void install(std::vector<TimbreEntry> list)
    {
        auto& r = engine.getTimbreLoader().reloads();
        r.pianoSubstitutionBlocked = true;
        r.installTimbreList(std::move(list));
    }

    padtest::Sandbox sandbox;
    juce::ScopedJuceInitialiser_GUI gui;
    TimbresProcessor engine;
};
} // namespace

TEST(SamplePadRows, LibraryPadsAreFilteredAndListedOnce)
{
    const std::vector<TimbreEntry> list {
        timbre("Warm Strings", "CORDAS", "Lib A"),                                  // keyword "warm"
        timbre("Grand Piano", "PIANOS", "Lib A"),                                   // no pad word
        timbre("Airy", "pads", "Lib A"),                                            // category, any case
        timbre("Sala", "AMBIENCIAS", "Lib B"),     timbre("Airy", "PADS", "Lib A"), // same name and label: once
        timbre("Airy", "PADS", "Lib B"),                                            // another label: listed
        timbre("Shimmer Wash", "", "Lib C", {}),                                    // no path
        timbre("Lead", "SYNTHS", "Synth Lib"),                                      // the label holds "synth"
    };
    const auto pads = samplepadrows::libraryPads(list);
    juce::StringArray shown;
    for (const auto& e : pads)
        shown.add(e.name + "|" + e.pack);
    EXPECT_EQ(shown.joinIntoString(","), "Warm Strings|Lib A,Airy|Lib A,Sala|Lib B,Airy|Lib B,Lead|Synth Lib");
}

TEST_F(SamplePadPage, OpensOnTheFirstPadChannelWhenNoneIsSelected)
{
    for (int c = 0; c < 4; ++c)
        engine.channelSources().setSoundName(c, "Grand Piano " + juce::String(c), "Pianos");
    engine.channelSources().setSoundName(4, "Sala", "Lib");
    engine.channelLifecycle().setChannelCategory(4, "AMBIENCIAS");
    ASSERT_EQ(engine.selectedChannel.load(), -1);
    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    EXPECT_EQ(panel.getChannel(), 4);
    EXPECT_TRUE(panel.getChannelChooser().getText().startsWith("Canal 5"));
}

TEST_F(SamplePadPage, ListWithoutPadsHoldsTheImportEntryAndWithoutEngineNothing)
{
    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.refreshPadList(false, false);
    EXPECT_TRUE(panel.getPadEntries().empty());
    EXPECT_EQ(panel.getStatusText(), "Nenhum pad sampleado instalado");
    EXPECT_TRUE(panel.isStatusError());
    EXPECT_FALSE(panel.getLoadButton().isEnabled());

    install({ timbre("Grand Piano", "PIANOS", "Lib") });
    panel.setTimbresProcessor(&engine);
    ASSERT_EQ(panel.getPadEntries().size(), 1u);
    EXPECT_TRUE(samplepadrows::isImportEntry(panel.getPadEntries()[0]));
    EXPECT_EQ(panel.getSelectedRow(), 0);
    EXPECT_EQ(panel.getLoadButton().getButtonText(), "Importar arquivo");
    EXPECT_FALSE(panel.isStatusError());
    EXPECT_TRUE(panel.getStatusText().startsWith("Importar arquivo Nord para o canal"));
}

TEST_F(SamplePadPage, ChangingTheChannelRebindsEveryControl)
{
    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    engine.channelParameters(6).on->setValueNotifyingHost(0.0f);
    for (int c : { 2, 6, 13 })
    {
        SCOPED_TRACE(c);
        panel.getChannelChooser().setSelectedId(c + 1, juce::sendNotificationSync);
        ASSERT_EQ(panel.getChannel(), c);
        auto& controls = panel.getControls();
        EXPECT_EQ(controls.boundCount(), SamplePadChannelControls::numControls);
        for (int row = 0; row < SamplePadChannelControls::numControls; ++row)
        {
            const auto& spec = SamplePadChannelControls::table()[(size_t) row];
            auto* p = controls.boundParameter(row);
            ASSERT_NE(p, nullptr) << spec.key;
            EXPECT_EQ(p->getParameterID(), spec.key + juce::String(c));
            EXPECT_EQ(MidiLearnTarget::taggedProcessor(controls.control(row)), &engine);
            EXPECT_EQ((int) controls.control(row).getProperties()[MidiLearnTarget::parameterIndexProperty()],
                      p->getParameterIndex());
        }
        EXPECT_EQ(controls.channelOn.getButtonText(), c == 6 ? "Canal desligado" : "Canal ligado");
    }
}

TEST_F(SamplePadPage, MouseOnTabsKnobAndSwitchDrivesTheEngine)
{
    SamplePadEditorPanel panel;
    int changes = 0;
    panel.onChange = [&] { ++changes; };
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    panel.selectChannel(3);
    auto& controls = panel.getControls();
    auto visible = [&](const char* key) {
        for (int row = 0; row < SamplePadChannelControls::numControls; ++row)
            if (juce::String(SamplePadChannelControls::table()[(size_t) row].key) == key)
                return controls.control(row).isVisible();
        return false;
    };
    struct PageCase
    {
        int tab;
        bool reverb, cutoff, bass, waveform;
    };
    for (const auto& c : { PageCase { 1, false, true, false, false }, PageCase { 2, true, false, true, false },
                           PageCase { 0, true, false, false, true } })
    {
        SCOPED_TRACE(c.tab);
        window.click(window.centreOf(panel.getTab(c.tab)));
        EXPECT_EQ(panel.getPage(), c.tab);
        EXPECT_TRUE(panel.getTab(c.tab).getToggleState());
        EXPECT_EQ(visible("rvb"), c.reverb);
        EXPECT_EQ(visible("dly"), c.reverb);
        EXPECT_EQ(visible("nFilterCut"), c.cutoff);
        EXPECT_EQ(visible("nAmpBass"), c.bass);
        EXPECT_EQ(panel.getWaveform().isVisible(), c.waveform);
    }
    window.screenshot("sample_pad_editor_panel.png");

    // Dragging the VOLUME knob down lowers the channel's volume; each step reports.
    auto& p = engine.channelParameters(3);
    const float before = p.vol->get();
    const auto knob = window.centreOf(controls.control(0));
    window.drag(knob, knob + juce::Point<int>(0, 60));
    EXPECT_LT(p.vol->get(), before - 0.05f);
    EXPECT_GT(changes, 0);
    // "Canal ligado" switches the channel off and relabels itself.
    changes = 0;
    window.click(window.centreOf(controls.channelOn));
    EXPECT_FALSE(p.on->get());
    EXPECT_EQ(controls.channelOn.getButtonText(), "Canal desligado");
    EXPECT_EQ(changes, 1);
}

TEST_F(SamplePadPage, LibraryPadLoadedWithTheMouseSoundsAndItsVolumeKnobLowersIt)
{
    const double rate = 48000.0;
    const auto file = sandbox.dir / "Airy-A3-V127-1.wav";
    ASSERT_TRUE(
        tavreltest::writeSampleFile(file, tavreltest::sineBuffer(1, (int) (2 * rate), rate, 440.0, 0.5f), rate));
    install({ timbre("Grand Piano", "PIANOS", "Lib"), timbre("Airy", "PADS", "Lib", { file.getFullPathName() }) });
    engine.prepareToPlay(rate, 256);
    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    panel.getChannelChooser().setSelectedId(8, juce::sendNotificationSync); // channel 7
    ASSERT_GE(panel.getPadEntries().size(), 2u);
    EXPECT_EQ(panel.getPadEntries()[0].name, "Airy");

    window.click(window.centreOf(panel.getLoadButton()));
    EXPECT_EQ(engine.selectedChannel.load(), 7);
    EXPECT_TRUE(panel.getStatusText().startsWith("Carregando Airy no canal 8"));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getChannelSoundName(7) == "Airy"; }, 10000));

    // A held A3 on the channel's MIDI channel, rendered offline: RMS of the second half.
    auto rms = [&] { return tavreltest::rms(renderHeldA4(120), 60 * 256); };
    const double loud = rms();
    EXPECT_GT(loud, 1.0e-3);
    const auto knob = window.centreOf(panel.getControls().control(0));
    window.drag(knob, knob + juce::Point<int>(0, 80));
    ASSERT_LT(engine.channelParameters(7).vol->get(), 0.6f);
    const double soft = rms();
    EXPECT_LT(soft, loud * 0.8);
    engine.releaseResources();
}

namespace
{
// Replaces entries of the table the panels use for one test.
struct ScopedFormats
{
    ScopedFormats() = default;
    ~ScopedFormats() { NordPadFormats::current() = NordPadFormats::standard(); }
    NordPadFormats& table = NordPadFormats::current();
};
} // namespace

TEST_F(SamplePadPage, StageKeyboardRowsPreviewLoadAndImportThroughTheFormats)
{
    const auto nord = (sandbox.dir / "data").getChildFile("Nord");
    ASSERT_TRUE(nord.createDirectory().wasOk());
    const auto cloud = nord.getChildFile("Cloud Pad.nsmp3");
    cloud.replaceWithText("x");
    install({ timbre("Airy", "PADS", "Lib") });
    ScopedFormats formats;
    struct Load
    {
        int channel;
        juce::String file, description;
    };
    std::vector<Load> loads;
    bool accept = false;
    formats.table.loadIntoChannel = [&](TimbresProcessor& e, int c, const juce::File& f, const juce::String& d) {
        loads.push_back({ c, f.getFileName(), d });
        if (accept)
            e.channelSources().setSoundName(c, f.getFileNameWithoutExtension(), "Nord");
        return accept;
    };
    SamplePadEditorPanel panel;
    int changes = 0;
    panel.onChange = [&] { ++changes; };
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    panel.getChannelChooser().setSelectedId(3, juce::sendNotificationSync); // channel 2

    // Library pad, the file found under the Nord folder, the import entry.
    ASSERT_EQ(panel.getPadEntries().size(), 3u);
    EXPECT_EQ(panel.getPadEntries()[1].name, "Cloud Pad");
    EXPECT_EQ(panel.getPadEntries()[1].pack, "Nord Sample / Synth");

    // Selecting it by mouse previews it: without a decoded sample, the caption.
    window.click(window.centreOf(panel.getList())
                     .withY(window.panel.getLocalPoint(&panel.getList(), juce::Point<int>(0, 46 + 23)).y));
    ASSERT_EQ(panel.getSelectedRow(), 1);
    EXPECT_TRUE(panel.getWaveform().isNordSource());
    EXPECT_EQ(panel.getWaveform().getTitle(), "Cloud Pad");
    EXPECT_TRUE(panel.getWaveform().getEnvelope().empty());

    // A failed load says so in the error colour; a good one names the row and channel.
    window.click(window.centreOf(panel.getLoadButton()));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].channel, 2);
    EXPECT_EQ(loads[0].file, "Cloud Pad.nsmp3");
    EXPECT_EQ(panel.getStatusText(), "Falha ao carregar Cloud Pad");
    EXPECT_TRUE(panel.isStatusError());
    accept = true;
    window.click(window.centreOf(panel.getLoadButton()));
    EXPECT_EQ(panel.getStatusText(), "Carregado Cloud Pad no canal 3");
    EXPECT_FALSE(panel.isStatusError());
    EXPECT_EQ(changes, 2);

    // A decoded sample draws its envelope under the sample set's name.
    formats.table.loadPreviewSample = [](const juce::File&, int kind, const juce::String&,
                                         NordPadFormats::PreviewSample& out) {
        out.name = "Cloud Pad Long";
        out.audio.setSize(1, 4800);
        for (int i = 0; i < 4800; ++i)
            out.audio.setSample(0, i, 0.3f * std::sin((float) i * 0.05f));
        return kind == 3;
    };
    panel.getWaveform().clear();
    panel.selectPadEntry(1);
    EXPECT_EQ(panel.getWaveform().getTitle(), "Cloud Pad Long");
    EXPECT_EQ(panel.getWaveform().getEnvelope().size(), 160u);
    window.screenshot("sample_pad_editor_nord_row.png");

    // The import completion loads the chosen file into the channel and selects its row.
    const auto chosen = (sandbox.dir / "Downloads").getChildFile("Strings Pad.nsmp4");
    chosen.getParentDirectory().createDirectory();
    chosen.replaceWithText("x");
    formats.table.libraryDataFolders = [nord, chosen] {
        return juce::Array<juce::File> { nord, chosen.getParentDirectory() };
    };
    panel.completeNordPadImport(chosen);
    EXPECT_EQ(loads.back().file, "Strings Pad.nsmp4");
    ASSERT_GE(panel.getSelectedRow(), 0);
    EXPECT_EQ(panel.getPadEntries()[(size_t) panel.getSelectedRow()].name, "Strings Pad");
    EXPECT_EQ(panel.getStatusText(), "Carregado Strings Pad no canal 3");
    EXPECT_EQ(changes, 3);
}

// A real sample file in the user's stage-keyboard folder: selecting its row
// with the mouse decodes it and draws its envelope under the sample set's
// name; the same file inside a bundle previews from the bundle's entry.
TEST_F(SamplePadPage, StageKeyboardSampleFilePreviewsItsDecodedWave)
{
    const auto nord = (sandbox.dir / "data").getChildFile("Nord");
    ASSERT_TRUE(nord.createDirectory().wasOk());
    // A decaying tone, 4000 frames, coded losslessly.
    std::vector<std::int32_t> wave;
    for (int i = 0; i < 4000; ++i)
        wave.push_back((std::int32_t) std::lround(1500.0 * (1.0 - i / 4000.0) * std::sin(i * 0.03)));
    const auto stream = nordtest::encodeStream(2, { wave }, { { 4000, 1, 12 } });
    nordtest::SampleFile f;
    f.add("hdr", 1, { 0, 'G', 'l', 'a', 's', 's', 0 })
        .add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 7 } }))
        .add("stk", 11, nordtest::StkChunk {}.data(stream.bytes));
    const auto bytes = f.bytes();
    ASSERT_TRUE(nord.getChildFile("Glass Pad.nsmp4").replaceWithData(bytes.data(), bytes.size()));
    install({ timbre("Airy", "PADS", "Lib") });

    // The envelope the wave itself gives: 160 bins of (min, max), over the largest magnitude.
    std::vector<std::pair<float, float>> expected(160);
    float largest = 1.0e-4f;
    for (int b = 0; b < 160; ++b)
    {
        float lo = 0.0f, hi = 0.0f;
        for (int i = b * 4000 / 160; i < (b + 1) * 4000 / 160; ++i)
            lo = std::min(lo, (float) wave[(size_t) i]), hi = std::max(hi, (float) wave[(size_t) i]);
        expected[(size_t) b] = { lo, hi };
        largest = std::max({ largest, -lo, hi });
    }

    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    ASSERT_EQ(panel.getPadEntries().size(), 3u);
    ASSERT_EQ(panel.getPadEntries()[1].name, "Glass Pad");
    window.click(window.centreOf(panel.getList())
                     .withY(window.panel.getLocalPoint(&panel.getList(), juce::Point<int>(0, 46 + 23)).y));
    ASSERT_EQ(panel.getSelectedRow(), 1);
    EXPECT_TRUE(panel.getWaveform().isNordSource());
    EXPECT_EQ(panel.getWaveform().getTitle(), "Glass");
    const auto envelope = panel.getWaveform().getEnvelope();
    ASSERT_EQ(envelope.size(), 160u);
    for (size_t b = 0; b < 160; ++b)
    {
        EXPECT_NEAR(envelope[b].first, expected[b].first / largest, 1e-4) << b;
        EXPECT_NEAR(envelope[b].second, expected[b].second / largest, 1e-4) << b;
    }
    window.screenshot("sample_pad_editor_nord_sample_file.png");

    // The same sample as an entry of a bundle.
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, "Samp Lib/Glass Pad.nsmp4", juce::Time());
    juce::MemoryBlock zip;
    {
        juce::MemoryOutputStream out(zip, false);
        builder.writeToStream(out, nullptr);
    }
    const auto bundle = sandbox.dir / "Set.ns4b";
    ASSERT_TRUE(bundle.replaceWithData(zip.getData(), zip.getSize()));
    panel.getWaveform().setSource(bundle, "Samp Lib/Glass Pad.nsmp4");
    EXPECT_EQ(panel.getWaveform().getTitle(), "Glass");
    ASSERT_EQ(panel.getWaveform().getEnvelope().size(), 160u);
    EXPECT_NEAR(panel.getWaveform().getEnvelope()[40].second, expected[40].second / largest, 1e-4);
}

// Stage-keyboard programs load through the engine's program loader: a synth
// preset in the user's stage-keyboard folder, chosen and loaded with the
// mouse, plays its layer (the analog saw) at 440 Hz for A4 on the page's
// channel, which was silent before; a whole program imported through the
// chooser's completion plays its active synth layer the same way. A sample
// file row still fails with the page's error text until the engine loads
// every stage-keyboard file kind.
TEST_F(SamplePadPage, StageKeyboardProgramsPlayTheirSynthLayerOnTheChannel)
{
    const double rate = 48000.0;
    const auto nord = (sandbox.dir / "data").getChildFile("Nord");
    ASSERT_TRUE(nord.createDirectory().wasOk());
    // The same saw layer as a synth preset (its blocks are the program's synth
    // blocks 14 to 23) and as layer A of a whole program.
    auto preset = nordtest::ProgramFile::withBlocks({ 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 }, "ns4y");
    nordtest::ProgramFile program;
    program.set(0, 278, 1, 1); // the synth section of panel A
    for (auto* f : { &preset, &program })
    {
        const int b = f == &program ? 14 : 0;
        f->set(b, 4, 1, 1).set(b, 10, 7, 100);                           // synth A on panel A, its level
        f->set(b + 1, 0, 1, 1).set(b + 1, 50, 4, 5);                     // an oscillator, the whole keyboard
        f->set(b + 4, 0, 4, 0).set(b + 4, 4, 6, 0).set(b + 4, 10, 7, 2); // analog, the first group, its saw
        f->set(b + 4, 194, 7, 127);                                      // the amplifier holds while the key is down
        f->set(b + 7, 0, 1, 0);                                          // its effects off
    }
    auto write = [](const nordtest::ProgramFile& f, const juce::File& file) {
        const auto bytes = f.bytes();
        return file.replaceWithData(bytes.data(), bytes.size());
    };
    ASSERT_TRUE(write(preset, nord.getChildFile("Saw Pad.ns4y")));
    nord.getChildFile("Cloud Pad.nsmp3").replaceWithText("x");
    install({ timbre("Airy", "PADS", "Lib") });
    engine.prepareToPlay(rate, 256);

    SamplePadEditorPanel panel;
    padtest::EditorWindow window(panel, 1100, 600);
    panel.setTimbresProcessor(&engine);
    panel.getChannelChooser().setSelectedId(6, juce::sendNotificationSync); // channel 5 ("canal 6")
    ASSERT_EQ(panel.getPadEntries().size(), 4u);
    ASSERT_EQ(panel.getPadEntries()[1].name, "Cloud Pad");
    ASSERT_EQ(panel.getPadEntries()[2].name, "Saw Pad");
    EXPECT_LT(tavreltest::rms(renderHeldA4(100), 0), 1.0e-5) << "the channel is silent before";
    const auto from = (std::size_t)(0.2 * rate), length = (std::size_t)(0.2 * rate);

    const auto rowY = [&](int row) {
        return window.panel.getLocalPoint(&panel.getList(), juce::Point<int>(0, 46 * row + 23)).y;
    };
    window.click(window.centreOf(panel.getList()).withY(rowY(1)));
    ASSERT_EQ(panel.getSelectedRow(), 1);
    window.click(window.centreOf(panel.getLoadButton()));
    EXPECT_EQ(panel.getStatusText(), "Falha ao carregar Cloud Pad");

    window.click(window.centreOf(panel.getList()).withY(rowY(2)));
    ASSERT_EQ(panel.getSelectedRow(), 2);
    window.click(window.centreOf(panel.getLoadButton()));
    EXPECT_EQ(panel.getStatusText(), "Carregado Saw Pad no canal 6");
    EXPECT_FALSE(panel.isStatusError());
    EXPECT_TRUE(engine.hasNordLayerBound(5));
    EXPECT_EQ(engine.getChannelSoundName(5), "Saw Pad");
    window.screenshot("sample_pad_editor_nord_program_loaded.png");

    const auto sound = renderHeldA4(100);
    EXPECT_GT(tavreltest::rms(sound, from, from + length), 1.0e-3);
    EXPECT_NEAR(tavreltest::strongestHz(sound, rate, from, length, 300, 600), 440.0, 2.0);

    // A whole program from elsewhere, through the import's completion, on channel 2.
    const auto chosen = (sandbox.dir / "Downloads").getChildFile("Lead.ns4p");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(write(program, chosen));
    panel.getChannelChooser().setSelectedId(3, juce::sendNotificationSync);
    panel.completeNordPadImport(chosen);
    // The channel's sound name: the program's name, " - " and "Stage 4 Synth"
    // for a synth layer with no sample bank, in its display form.
    EXPECT_EQ(panel.getStatusText(), "Carregado Lead Stage 4 Synth no canal 3");
    EXPECT_TRUE(engine.hasNordLayerBound(2));
    const auto both = renderHeldA4(100);
    EXPECT_GT(tavreltest::rms(both, from, from + length), 1.5 * tavreltest::rms(sound, from, from + length))
        << "two channels play the saw";
    engine.releaseResources();
}
