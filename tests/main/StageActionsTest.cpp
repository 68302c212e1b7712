// The stage actions on a real audio host with a real instrument engine: keys
// pressed through the host's MIDI input and heard at the studio audio tap as
// the device callback path renders, PANIC and "Soltar notas" silencing them;
// the safe piano keeping the user's saved chain, and it and restored piano
// names taking the stage keyboard's piano; "Salvar" saying what really
// reached the disk; the stage test's report; the header toggles.
#include "DeviceTapRender.h"
#include "FakeAudioDevice.h"
#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "main/ChainPersistence.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/HeaderToggles.h"
#include "main/MainComponent.h"
#include "main/SaveAll.h"
#include "main/StageSafety.h"
#include "master/BrevoxProcessor.h"
#include "master/MasterProcessor.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "platform/AppSettings.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/sources/NordSoundFiles.h"
#include "tests/engine/sources/SampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class StageActions : public ::testing::Test
{
protected:
    StageActions()
        : settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName()),
          dataEnv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName())
    {}
    juce::String storedChain(AudioHost& host) const
    {
        // Read back from the file on disk, not the handle's memory.
        juce::PropertiesFile onDisk(host.getSettingsFile()->getFile(), settingsFileOptions());
        auto stored = onDisk.getXmlValue("chain");
        return stored != nullptr ? stored->toString() : juce::String();
    }
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv, dataEnv;
};

float render(AudioHost& host, int blocks) { return maintest::renderAtTap(host, blocks); }
} // namespace

TEST_F(StageActions, PanicAndReleaseNotesSilenceAHeldKeyAtTheAudioTap)
{
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections(); // the device's two outputs now exist
    tavreltest::pumpFor(50);
    engine->suspendProcessing(true);
    enginetest::installSineZone(*engine, 0, 440.0);
    engine->suspendProcessing(false);
    host.getStudioAudioTap()->metering.store(true);
    ASSERT_LT(render(host, 40), 1.0e-4f) << "silent before any key";
    host.requestTestTone(2);
    render(host, 40);

    using Action = std::function<void()>;
    const struct
    {
        const char* name;
        Action action;
        const char* logLine;
    } cases[] = {
        { "PANIC", [&] { host.getStageSafety().panic(); }, "PANIC: botao fixo" },
        { "Soltar notas", [&] { host.getStageSafety().releaseNotes(); },
          "PANIC: notas soltas pelo botao fixo (Soltar notas)" },
    };
    for (const auto& c : cases)
    {
        maintest::LogCapture log;
        host.getPadProcessor()->currentTone.store(4); // the continuous pad plays E
        host.getPadSynthProcessor()->releaseAllRequest.store(false);
        auto key = juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110);
        key.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        host.handleIncomingMidiMessage(nullptr, key);
        EXPECT_GT(render(host, 40), 0.01f) << c.name << ": the key sounds";
        EXPECT_GT(render(host, 100), 0.01f) << c.name << ": and is held (no note off)";
        c.action();
        const int padTone = host.getPadProcessor()->currentTone.load();
        const bool synthReleased = host.getPadSynthProcessor()->releaseAllRequest.load();
        render(host, 200); // about a second for the release
        EXPECT_LT(render(host, 40), 1.0e-4f) << c.name << ": no note left sounding";
        EXPECT_TRUE(log.contains(c.logLine)) << log.all();
        // PANIC stops both pads; "Soltar notas" leaves them playing.
        const bool panic = juce::String(c.name) == "PANIC";
        EXPECT_EQ(padTone, panic ? -1 : 4) << c.name;
        EXPECT_EQ(synthReleased, panic) << c.name;
    }
    host.audioDeviceStopped();
}

TEST_F(StageActions, SafePianoKeepsTheSavedSetupFromTheDebouncedSaveUntilSalvar)
{
    AudioHost host(false, nullptr);
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    // The user's own setup: a transposed engine, saved.
    const int transpose = engineaccess::transposeParameterIndex(*engine);
    ASSERT_GE(transpose, 0);
    engine->getParameters()[transpose]->setValueNotifyingHost(0.75f);
    ASSERT_TRUE(host.saveChainState());
    const auto users = storedChain(host);
    ASSERT_TRUE(users.isNotEmpty());

    maintest::LogCapture log;
    const auto engineNode = host.getGraphSlots()[0].nodeId;
    host.getStageSafety().loadSafePiano();
    auto* fresh = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(host.getGraphSlots()[0].nodeId, engineNode);
    EXPECT_TRUE(log.contains("SAFE_PIANO: Nord Piano de fabrica carregado; setup original preservado")) << log.all();
    EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume")) << log.all();
    EXPECT_EQ(host.getGraphSlots()[0].selectedItemId, GraphSlots::engineItemId);

    // A parameter change of the new engine asks for the debounced save.
    host.requestChainSave(false);
    tavreltest::pumpFor(ChainPersistence::debounceMs + 600);
    EXPECT_EQ(storedChain(host), users) << "the debounced save replaced the saved setup";

    // "Salvar" stores what plays.
    host.getSaveAll().saveAll();
    EXPECT_NE(storedChain(host), users);
}

TEST_F(StageActions, SalvarInSafeModeReportsThatTheSetupWasNotWritten)
{
    maintest::LogCapture log;
    AudioHost host(true, nullptr);
    juce::String label;
    host.getSaveAll().onLabel = [&](const juce::String& text, juce::Colour) { label = text; };
    EXPECT_FALSE(host.getSaveAll().saveAll());
    EXPECT_EQ(label, juce::String::fromUTF8("⚠ FALHOU"));
    EXPECT_TRUE(host.getSaveAll().lastSaveFailed());
    EXPECT_TRUE(log.contains("SALVAR: falhou em setup ")) << log.all();
    EXPECT_TRUE(storedChain(host).isEmpty());
    // The chain write itself answers "done" in safe mode (it refuses to
    // overwrite the saved chain), which is why "Salvar" showed success before.
    EXPECT_TRUE(host.saveChainState());
    EXPECT_TRUE(storedChain(host).isEmpty());
}

namespace
{
struct SaveCase
{
    const char* name;
    int capture;
    bool chain, pair, ccWritten, noteWritten, scenes, settings;
    bool ok;
    const char* logLine;
};
} // namespace

TEST(SaveAll, LabelAndLogNameWhatFailed)
{
    const SaveCase cases[] = {
        { "all written", 0, true, true, true, true, true, true, true, nullptr },
        { "no scene chosen", -1, true, true, true, true, true, true, true, nullptr },
        { "only the settings file", 0, true, true, true, true, true, false, false,
          "SALVAR: falhou em config de áudio" },
        { "scenes file not written", 0, true, true, true, true, false, true, false, "SALVAR: falhou em cenas " },
        { "pair failed, cc map written", 0, true, false, true, false, true, true, false,
          "SALVAR: falhou em mapa de notas " },
        { "everything", 3, false, false, false, false, false, false, false,
          "SALVAR: falhou em cena atual setup mapa de CCs mapa de notas cenas config de áudio" },
    };
    for (const auto& c : cases)
    {
        maintest::LogCapture log;
        SaveAll::Steps steps;
        int writes = 0;
        steps.captureScene = [&] {
            ++writes;
            return c.capture;
        };
        steps.writeChain = [&] {
            ++writes;
            return c.chain;
        };
        steps.saveMidiMapPair = [&] {
            ++writes;
            return c.pair;
        };
        steps.ccMapWritten = [&] { return c.ccWritten; };
        steps.noteMapWritten = [&] { return c.noteWritten; };
        steps.saveLiveScenes = [&] {
            ++writes;
            return c.scenes;
        };
        steps.storeAudioSetup = [&] { ++writes; };
        steps.saveSettingsFile = [&] {
            ++writes;
            return c.settings;
        };
        SaveAll save(std::move(steps));
        juce::Colour colour;
        save.savedColour = juce::Colours::white;
        save.onLabel = [&](const juce::String&, juce::Colour col) { colour = col; };
        EXPECT_EQ(save.saveAll(), c.ok) << c.name;
        EXPECT_EQ(writes, 6) << c.name << ": every write is attempted";
        EXPECT_EQ(save.getLabel(), juce::String::fromUTF8(c.ok ? "✓ Salvo!" : "⚠ FALHOU")) << c.name;
        EXPECT_EQ(colour, c.ok ? juce::Colours::white : SaveAll::failedColour) << c.name;
        if (c.logLine != nullptr)
            EXPECT_TRUE(log.contains(juce::String::fromUTF8(c.logLine))) << c.name << "\n" << log.all();
        else
            EXPECT_FALSE(log.containsPrefix("SALVAR:")) << c.name;
    }
}

TEST(SaveAll, OnlyTheLatestSaveResetsTheLabelAndAFailureStays)
{
    bool settingsOk = true;
    SaveAll::Steps steps;
    steps.saveSettingsFile = [&] { return settingsOk; };
    SaveAll save(std::move(steps));
    save.saveAll();
    tavreltest::pumpFor(700);
    save.saveAll();           // within 1.4 s of the first
    tavreltest::pumpFor(900); // the first save's delay has passed
    EXPECT_EQ(save.getLabel(), juce::String::fromUTF8("✓ Salvo!"));
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return save.getLabel() == juce::String::fromUTF8("✓ Salvo"); }, 2000));

    settingsOk = false;
    save.saveAll();
    tavreltest::pumpFor(SaveAll::failureResetMs + 300);
    EXPECT_EQ(save.getLabel(), juce::String::fromUTF8("⚠ FALHOU"));
}

TEST(SaveAll, PluginWarningIsShownOncePerRun)
{
    SaveAll::Steps steps;
    int shown = 0;
    juce::String text;
    steps.unsavedPluginNames = [] { return juce::StringArray { "ZamVerb", "ZamComp" }; };
    steps.showWarning = [&](const juce::String& title, const juce::String& message, const juce::String& button) {
        ++shown;
        text = title + "|" + message + "|" + button;
    };
    SaveAll save(std::move(steps));
    save.saveAll();
    save.saveAll();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(
        text.startsWith(juce::String::fromUTF8("Ajustes de plugin não guardados|O setup foi salvo, mas ZamVerb, "
                                               "ZamComp não entregou os ajustes internos.")))
        << text;
    EXPECT_TRUE(text.endsWith("|Entendi"));
}

TEST(SaveAll, SceneToCapture)
{
    const struct
    {
        int target;
        bool targetEmpty;
        int active;
        bool activeUsed;
        int expected;
    } cases[] = {
        { 3, true, 5, true, 3 },     // empty target
        { 3, false, 5, true, 5 },    // target used: the active scene
        { -1, true, -1, false, -1 }, // neither
        { 10, true, 9, true, 9 },    // target out of range
        { 2, false, 4, false, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAll::chooseCaptureScene(c.target, c.targetEmpty, c.active, c.activeUsed), c.expected)
            << c.target << " " << c.active;
}

TEST(StageSafety, StageTestReports)
{
    StageSafety::StageTestFacts none;
    EXPECT_EQ(StageSafety::buildStageTestReport(none),
              juce::String::fromUTF8(
                  "❌ AUDIO INDISPONÍVEL\nSaída: Nenhum dispositivo\nConfiguração: 0 Hz / 0 samples\n\n"
                  "⚠️ MIDI: nenhum controlador ativo\nEntradas ativas: 0 de 0\nInstrumentos carregados: "
                  "0\n\n✅ SEM XRUNS\n\nModo normal: cadeia salva habilitada.\nSe aparecer falha, use "
                  "PIANO SEGURO antes de tocar."));
    StageSafety::StageTestFacts ready { "system", 48000.0, 128, 1, 2, 1, 0, false };
    EXPECT_EQ(
        StageSafety::buildStageTestReport(ready),
        juce::String::fromUTF8("✅ AUDIO OK\nSaída: system\nConfiguração: 48000 Hz / 128 samples\n\n✅ MIDI OK\n"
                               "Entradas ativas: 1 de 2\nInstrumentos carregados: 1\n\n✅ SEM XRUNS\n\nModo normal: "
                               "cadeia salva habilitada.\nPronto para o culto."));
    StageSafety::StageTestFacts xruns { "system", 44100.0, 256, 0, 0, 2, 3, true };
    const auto r = StageSafety::buildStageTestReport(xruns);
    EXPECT_TRUE(r.contains(juce::String::fromUTF8("⚠️ XRUNS DETECTADOS: 3\n\n"))) << r;
    EXPECT_TRUE(r.contains(juce::String::fromUTF8("MODO SEGURO: plugins externos não foram restaurados.\n"))) << r;
    EXPECT_TRUE(r.endsWith("Se aparecer falha, use PIANO SEGURO antes de tocar.")) << r;
}

TEST_F(StageActions, StageTestWithoutADeviceIsLoggedOnOneLine)
{
    AudioHost host(true, nullptr);
    host.getDeviceManager().closeAudioDevice();
    maintest::LogCapture log;
    const auto report = host.getStageSafety().runStageTest();
    EXPECT_TRUE(report.startsWith(juce::String::fromUTF8("❌ AUDIO INDISPONÍVEL\n")));
    EXPECT_TRUE(log.contains("STAGE_TEST: " + report.replace("\n", " | "))) << log.all();
    EXPECT_TRUE(report.contains("Instrumentos carregados: 1\n")) << report;
}

TEST_F(StageActions, HeaderTogglesBrevoxDockAndMaster)
{
    AudioHost host(false, nullptr);
    auto& toggles = host.getHeaderToggles();
    maintest::LogCapture log;
    EXPECT_TRUE(toggles.toggleBrevox());
    EXPECT_TRUE(log.contains("BREVOX: ligada"));
    EXPECT_FALSE(toggles.toggleBrevox());
    EXPECT_TRUE(log.contains("BREVOX: em bypass"));

    toggles.setBottomDock(true);
    EXPECT_EQ(host.getSettingsFile()->getValue("bottomDock"), "notes");
    toggles.toggleNotesDock();
    EXPECT_EQ(host.getSettingsFile()->getValue("bottomDock"), "fx");
    EXPECT_FALSE(toggles.isNotesDockChosen());

    const struct
    {
        double in, applied;
    } levels[] = { { -70.0, -60.0 }, { 12.0, 10.0 }, { -6.5, -6.5 } };
    for (const auto& l : levels)
    {
        EXPECT_DOUBLE_EQ(toggles.setMasterLevel(l.in), l.applied);
        EXPECT_NEAR(host.getMasterProcessor()->getMasterDb(), l.applied, 1.0e-4);
    }
    EXPECT_TRUE(std::isnan(toggles.setMasterLevel(std::nan(""))));
    EXPECT_NEAR(host.getMasterProcessor()->getMasterDb(), -6.5, 1.0e-4);
    // The level goes into the chain.
    auto chain = host.getChainPersistence().createChainXml();
    ASSERT_NE(chain, nullptr);
    EXPECT_DOUBLE_EQ(chain->getDoubleAttribute("masterDb"), -6.5);
}

TEST_F(StageActions, WorshipSuggestionClaimsNothingWhenCancelledOrWithoutAnEngine)
{
    AudioHost host(true, nullptr);
    maintest::LogCapture log;
    host.getStageSafety().applyWorshipSuggestion(0); // CANCELAR
    EXPECT_FALSE(log.containsPrefix("AUTO_PATCH:")) << log.all();
    host.getGraphSlots().clearSlot(0);
    tavreltest::pumpFor(100);
    ASSERT_EQ(host.getGraphSlots().firstEngine(), nullptr);
    host.getStageSafety().applyWorshipSuggestion(2);
    EXPECT_FALSE(log.containsPrefix("AUTO_PATCH:")) << log.all();
}

namespace
{
// The library of a first run: a piano, a pad and strings, each one sine file
// in its category folder of the default library (the data folder's "Library").
void writeStarterLibrary(const juce::File& dataFolder)
{
    const double rate = 48000.0;
    const auto library = dataFolder.getChildFile("Libraries").getChildFile("Library");
    struct Timbre
    {
        const char* folder;
        const char* file;
        double hz;
    };
    for (const auto t : { Timbre { "Pianos/Studio Grand", "Studio Grand-A3-V100-1.wav", 220.0 },
                          Timbre { "Pads/Airy", "Airy-A3-V100-1.wav", 220.0 },
                          Timbre { "Strings/String Ensemble", "String Ensemble-A3-V100-1.wav", 220.0 } })
    {
        const auto file = library.getChildFile(t.folder).getChildFile(t.file);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(tavreltest::writeSampleFile(file, tavreltest::sineBuffer(1, (int) rate, rate, t.hz, 0.5f), rate));
    }
}

TimbresProcessor* slotEngine(AudioHost& host)
{
    return engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
}

// Until the engine has its list of sounds and every load it started has ended.
bool settled(TimbresProcessor& engine, const std::function<bool()>& also = {})
{
    const std::function<bool()> done = [&] {
        return engine.getTimbreLoader().reloads().isTimbreListInstalled() && !engine.isBusyLoading()
               && (!also || also());
    };
    return tavreltest::pumpUntil(done, 20000);
}

float parameter(juce::AudioParameterFloat* p)
{
    return p != nullptr ? p->get() : -1.0f;
}
} // namespace

// The safe piano is heard: a fresh engine takes slot 0 and channel 1 plays the
// installed piano (the library's, while no stage-keyboard piano loads) in the
// room "Bloom" (return 0.42, send 0.06); a key pressed then sounds at the tap.
TEST_F(StageActions, SafePianoPlaysTheInstalledPianoOnChannelOne)
{
    writeStarterLibrary(dir.file());
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    auto* before = slotEngine(host);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(settled(*before));
    const auto engineNode = host.getGraphSlots()[0].nodeId;

    host.getStageSafety().loadSafePiano();
    auto* engine = slotEngine(host);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(host.getGraphSlots()[0].nodeId, engineNode) << "a fresh engine";
    ASSERT_TRUE(settled(*engine, [&] { return engine->getChannelSoundName(0).isNotEmpty(); }));
    EXPECT_EQ(engine->getChannelSoundName(0), "Studio Grand");
    for (int c = 1; c < tavrel::engine::kNumChannels; ++c)
        EXPECT_TRUE(engine->getChannelSoundName(c).isEmpty()) << c;
    const auto& g = engine->globalParameters();
    ASSERT_NE(g.rvbpreset, nullptr);
    EXPECT_EQ(g.rvbpreset->getIndex(), 0);
    EXPECT_NEAR(parameter(g.rvbreturn), 0.42f, 1e-6f);
    EXPECT_NEAR(parameter(engine->channelParameters(0).rvb), 0.06f, 1e-6f);

    host.getStudioAudioTap()->metering.store(true);
    render(host, 40);
    ASSERT_LT(render(host, 20), 1.0e-4f) << "silent before the key";
    auto key = juce::MidiMessage::noteOn(1, 57, (juce::uint8) 110);
    key.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    host.handleIncomingMidiMessage(nullptr, key);
    EXPECT_GT(render(host, 40), 0.01f) << "the safe piano is heard";
    host.audioDeviceStopped();
}

namespace
{
struct ChannelSound
{
    juce::String name, nordPath;
    bool pianoLayer = false;
};

ChannelSound channelSound(TimbresProcessor& engine, int channel)
{
    ChannelSound s;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        s.name = sources[(size_t) channel].soundName;
        s.nordPath = sources[(size_t) channel].nordPath;
    }
    const auto* layer = engine.nordLayers().layer(channel);
    s.pianoLayer = layer != nullptr && layer->kind() == tavreldaw::nord::NordLayerInstance::piano;
    return s;
}
} // namespace

// The audio host gives its engines the stage keyboard's piano library: a saved
// piano-like name ("Studio Grand" on channel 5) and the safe piano become the
// piano file of the stage-keyboard folder (named by its header, a piano layer).
// Without a piano file, or with one the loader refuses (logged with its
// reason), both stay the library's "Studio Grand".
TEST_F(StageActions, PianoNamesPreferTheStageKeyboardPianoOfTheSearchFolders)
{
    writeStarterLibrary(dir.file());
    const auto piano = dir.file().getChildFile("Nord").getChildFile("Pianos").getChildFile("Stage White XL.npno");
    enum class PianoFile
    {
        none,
        refused,
        playable
    };
    for (const auto c : { PianoFile::none, PianoFile::refused, PianoFile::playable })
    {
        const auto label = c == PianoFile::none ? "no piano file" : c == PianoFile::refused ? "refused" : "playable";
        if (c == PianoFile::refused)
        {
            ASSERT_TRUE(piano.getParentDirectory().createDirectory() && piano.replaceWithText("not a piano file"));
        }
        if (c == PianoFile::playable)
        {
            ASSERT_TRUE(
                nordsound::write(piano, nordsound::pianoBytes(nordsound::kGrandId, "White Grand#XL", 5, 1500.0, 0.3)));
        }
        maintest::LogCapture log;
        AudioHost host(false, nullptr);
        auto* first = slotEngine(host);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(settled(*first)) << label;

        // The user's setup, saved with the library's grand on channel 5.
        const TimbreEntry* grand = nullptr;
        for (const auto& e : first->getTimbreLoader().reloads().timbreList())
            if (e.name == "Studio Grand")
                grand = &e;
        ASSERT_NE(grand, nullptr);
        first->getTimbreLoader().startTimbreLoadWorker(4, *grand, true);
        ASSERT_TRUE(settled(*first, [&] { return first->getChannelSoundName(4) == "Studio Grand"; })) << label;
        juce::MemoryBlock saved;
        first->getStateInformation(saved);

        const bool stagePiano = c == PianoFile::playable;
        auto expectPiano = [&](TimbresProcessor& engine, int channel, const char* what) {
            const auto s = channelSound(engine, channel);
            EXPECT_EQ(s.name, stagePiano ? "White Grand" : "Studio Grand") << label << ": " << what;
            EXPECT_EQ(s.pianoLayer, stagePiano) << label << ": " << what;
            EXPECT_EQ(s.nordPath, stagePiano ? piano.getFullPathName() : juce::String()) << label << ": " << what;
        };
        const auto firstNode = host.getGraphSlots()[0].nodeId;
        host.loadInternalTimbres(0, &saved, 0);
        auto* restored = slotEngine(host);
        ASSERT_NE(restored, nullptr);
        ASSERT_NE(host.getGraphSlots()[0].nodeId, firstNode) << "a fresh engine restores the setup";
        ASSERT_TRUE(settled(*restored, [&] { return restored->getChannelSoundName(4).isNotEmpty(); })) << label;
        expectPiano(*restored, 4, "restored name");

        host.getStageSafety().loadSafePiano();
        auto* safe = slotEngine(host);
        ASSERT_NE(safe, nullptr);
        ASSERT_TRUE(settled(*safe, [&] { return safe->getChannelSoundName(0).isNotEmpty(); })) << label;
        expectPiano(*safe, 0, "safe piano");

        const auto refusal = "NORD: " + piano.getFileName() + juce::String::fromUTF8(" n\xc3\xa3o carregou: ");
        EXPECT_EQ(log.containsPrefix(refusal), c == PianoFile::refused) << log.all();
    }
}

// The worship suggestion fills an engine that holds no sound: the intent box
// (ORAÇÃO) puts the piano on channel 1, the pad on 2 and the strings on 3, in
// the room "Cloud" (return 0.72) with their sends and the pad's compressor,
// logs the intent and says what was prepared.
TEST_F(StageActions, WorshipSuggestionPutsPianoPadAndStringsOnAnEmptyEngine)
{
    writeStarterLibrary(dir.file());
    AudioHost host(false, nullptr);
    auto* engine = slotEngine(host);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(settled(*engine));
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        engine->channelLifecycle().clearChannel(c);
    auto& g = engine->globalParameters();
    *g.rvbreturn = 0.1f;

    maintest::LogCapture log;
    const bool boxes =
        tavreltest::ensureDisplay() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (boxes)
    {
        // The intent box as the player answers it.
        host.getStageSafety().chooseWorshipSuggestion();
        auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent(0));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), "AUTO PATCH WORSHIP");
        juce::Button* oracao = nullptr;
        for (auto* child : box->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child);
                b != nullptr && b->getButtonText() == juce::String::fromUTF8("ORAÇÃO"))
                oracao = b;
        ASSERT_NE(oracao, nullptr);
        oracao->triggerClick();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return log.containsPrefix("AUTO_PATCH:"); }, 3000)) << log.all();
    }
    else
        host.getStageSafety().applyWorshipSuggestion(1);
    EXPECT_TRUE(log.contains("AUTO_PATCH: sugestao worship aplicada, intencao=oracao intensidade=3")) << log.all();
    ASSERT_TRUE(settled(*engine, [&] { return engine->getChannelSoundName(2).isNotEmpty(); }));
    EXPECT_EQ(engine->getChannelSoundName(0), "Studio Grand");
    EXPECT_EQ(engine->getChannelSoundName(1), "Airy");
    EXPECT_EQ(engine->getChannelSoundName(2), "String Ensemble");
    EXPECT_EQ(g.rvbpreset->getIndex(), 1);
    EXPECT_NEAR(parameter(g.rvbreturn), 0.72f, 1e-6f);
    EXPECT_NEAR(parameter(engine->channelParameters(0).rvb), 0.2f, 1e-6f);
    EXPECT_NEAR(parameter(engine->channelParameters(1).rvb), 0.45f, 1e-6f);
    EXPECT_NEAR(parameter(engine->channelParameters(2).rvb), 0.28f, 1e-6f);
    EXPECT_NEAR(parameter(engine->channelParameters(1).comp), 0.12f, 1e-6f);
    if (boxes)
    {
        auto* done = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent(0));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->getName(), "AUTO PATCH WORSHIP");
    }
}

namespace
{
// The channel-1 sources a player meets: a sample set, a SoundFont preset, the
// four organ models and the stage keyboard's piano and sample layers. Each
// puts its sound on channel 1 of an engine that holds nothing else; false when
// the source cannot be had on this machine.
struct SourceCase
{
    const char* name;
    std::function<bool(TimbresProcessor&, const juce::File&)> load;
    // False for a stage program's organ with its sustain switch off: the
    // pedal never holds its keys, before or after a panic.
    bool pedalHolds = true;
};

std::vector<SourceCase> channelOneSources()
{
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    std::vector<SourceCase> cases {
        { "sample set",
          [](TimbresProcessor& e, const juce::File&) {
              e.suspendProcessing(true);
              enginetest::installSineZone(e, 0, 220.0);
              e.suspendProcessing(false);
              return true;
          } },
        { "SoundFont",
          [timGm](TimbresProcessor& e, const juce::File&) {
              return timGm.existsAsFile() && e.loadSoundFontIntoChannel(0, timGm, 19, true); // church organ
          } },
    };
    const char* organs[] = { "Tonewheel Organ", "Transistor Organ", "Pipe Organ", "Worship Hybrid" };
    for (int family = 0; family < 4; ++family)
        cases.push_back({ organs[family], [family](TimbresProcessor& e, const juce::File&) {
                             return e.loadOrganIntoChannel(0, family, nullptr, true);
                         } });
    cases.push_back({ "stage-keyboard piano", [](TimbresProcessor& e, const juce::File& folder) {
                         const auto file = folder.getChildFile("Long Grand.npno");
                         return nordsound::write(
                                    file, nordsound::pianoBytes(nordsound::kGrandId, "Long Grand", 5, 1500.0, 6.0))
                                && e.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true);
                     } });
    cases.push_back({ "stage-keyboard program organ",
                      [](TimbresProcessor& e, const juce::File& folder) {
                          auto program = nordsound::fullProgram(nordsound::kGrandId, nordsound::kPadId);
                          program.set(0, 276, 3, 4); // the organ section alone
                          const auto file = folder.getChildFile("Organ Only.ns4p");
                          return nordsound::write(file, program.bytes())
                                 && e.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true);
                      },
                      false });
    cases.push_back(
        { "stage-keyboard program organ, sustain switch on", [](TimbresProcessor& e, const juce::File& folder) {
             auto program = nordsound::fullProgram(nordsound::kGrandId, nordsound::kPadId);
             program.set(0, 276, 3, 4);
             const auto file = folder.getChildFile("Organ Sustained.ns4p");
             if (!nordsound::write(file, program.bytes())
                 || !e.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true))
                 return false;
             e.stageOrgans().channel(0).setSustainOff(false); // as the panel's switch turns it on
             return true;
         } });
    cases.push_back({ "stage-keyboard sample", [](TimbresProcessor& e, const juce::File& folder) {
                         const auto file = folder.getChildFile("Sine Pad.nsmp");
                         return nordsound::write(file, nordsound::sampleBytes())
                                && e.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true);
                     } });
    return cases;
}
} // namespace

// A key let go under the held sustain pedal, then PANIC (the player's foot
// stays down): every source falls silent within the panic's fade, and a key
// played afterwards is held by the pedal still down. With a lost pedal-up this
// is the only way out, so no kind of sound may outlive it.
TEST_F(StageActions, PanicWithThePedalHeldSilencesEverySourceAndThePedalHoldsTheNextNote)
{
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    tavreltest::pumpFor(50);
    host.getStudioAudioTap()->metering.store(true);
    const auto folder = dir.file().getChildFile("sounds");
    ASSERT_TRUE(folder.createDirectory());

    for (const auto& c : channelOneSources())
    {
        for (int ch = 0; ch < tavrel::engine::kNumChannels; ++ch)
            engine->channelLifecycle().clearChannel(ch);
        render(host, 20);
        if (!c.load(*engine, folder))
        {
            ADD_FAILURE() << c.name << ": the source did not load";
            continue;
        }
        render(host, 20);
        ASSERT_LT(render(host, 20), 1.0e-4f) << c.name << ": silent before any key";

        maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, 48, (juce::uint8) 110));
        render(host, 10);
        maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 127));
        render(host, 10);
        maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, 48));
        EXPECT_GT(render(host, 60), 0.005f) << c.name << ": the key sounds on under the pedal";

        host.getStageSafety().panic();
        render(host, 12); // 64 ms: the panic's fade and the messages behind it
        EXPECT_LT(render(host, 100), 1.0e-4f) << c.name << ": a note outlived PANIC with the pedal held";

        // The foot is still down: the next key is held after it is let go.
        maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, 55, (juce::uint8) 110));
        render(host, 20);
        maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, 55));
        render(host, 150); // 0.8 s, past any release of its own
        const float held = render(host, 20);
        if (c.pedalHolds)
            EXPECT_GT(held, 0.002f) << c.name << ": the pedal still down no longer holds a new key";
        else
            EXPECT_TRUE(engine->stageOrgans().channel(0).sustainOff()) << c.name << ": its sustain switch is on";

        maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 0));
        host.getStageSafety().panic();
        render(host, 40);
    }
    host.audioDeviceStopped();
}

// A device that stalls (or a hung plug-in's rescue) leaves a gap of more than
// 32 blocks between two callbacks: what the player sent before it, a key, its
// release, the pedal let go, still plays in the first block after it. A key
// lost there is never heard; a lost release or pedal would be left to the
// stuck-note repair, which cuts the key instead of letting it ring out.
TEST_F(StageActions, KeysReleasesAndThePedalSentBeforeACallbackGapArePlayed)
{
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    tavreltest::pumpFor(50);
    engine->suspendProcessing(true);
    enginetest::installSineZone(*engine, 0, 440.0);
    engine->suspendProcessing(false);
    host.getStudioAudioTap()->metering.store(true);
    ASSERT_LT(render(host, 40), 1.0e-4f) << "silent before any key";

    // No block is asked for during the gap: the device is stalled. 32 blocks
    // of 256 frames are 171 ms; the gap can only come out longer than asked.
    const auto stall = [] { juce::Thread::sleep(300); };
    maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110));
    stall();
    EXPECT_GT(render(host, 40), 0.01f) << "the key struck before the gap sounds";
    maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, 69));
    stall();
    render(host, 200); // about a second for the release
    EXPECT_LT(render(host, 40), 1.0e-4f) << "the release sent before the gap ends the key";

    maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 127));
    maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110));
    maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, 69));
    render(host, 150);
    ASSERT_GT(render(host, 40), 0.01f) << "the pedal holds the key";
    maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 0));
    stall();
    render(host, 200);
    EXPECT_LT(render(host, 40), 1.0e-4f) << "the pedal let go before the gap releases the key";
    host.audioDeviceStopped();
}

// Either safety button while the foot holds the sustain pedal: the pedal goes
// on holding the keys played next ("Soltar notas" sends All Notes Off, which
// lets go of the pedal too, so the pedal still down is sent again behind it,
// as after a keyboard's own All Notes Off).
TEST_F(StageActions, TheHeldPedalHoldsTheNextNoteAfterEitherSafetyButton)
{
    AudioHost host(false, nullptr);
    host.getDeviceManager().closeAudioDevice(); // this test is the device
    auto* engine = engineaccess::asEngine(host.getGraphSlots()[0].processor.load());
    ASSERT_NE(engine, nullptr);
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    host.audioDeviceAboutToStart(&device);
    host.rebuildGraphConnections();
    tavreltest::pumpFor(50);
    engine->suspendProcessing(true);
    enginetest::installSineZone(*engine, 0, 440.0);
    engine->suspendProcessing(false);
    host.getStudioAudioTap()->metering.store(true);
    ASSERT_LT(render(host, 40), 1.0e-4f) << "silent before any key";

    const struct
    {
        const char* name;
        std::function<void()> click;
    } buttons[] = {
        { "Soltar notas", [&] { host.getStageSafety().releaseNotes(); } },
        { "PANIC", [&] { host.getStageSafety().panic(); } },
    };
    for (const auto& b : buttons)
    {
        maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 127));
        render(host, 10);
        b.click();
        render(host, 12);
        maintest::sendMidiNow(host, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110));
        render(host, 20);
        maintest::sendMidiNow(host, juce::MidiMessage::noteOff(1, 69));
        render(host, 150); // 0.8 s: the channel's own release (0.55 s) is over
        EXPECT_GT(render(host, 40), 0.01f) << b.name << ": the pedal still down no longer holds the key";
        maintest::sendMidiNow(host, juce::MidiMessage::controllerEvent(1, 64, 0));
        render(host, 200);
        EXPECT_LT(render(host, 40), 1.0e-4f) << b.name << ": the pedal let go releases the key";
    }
    host.audioDeviceStopped();
}
