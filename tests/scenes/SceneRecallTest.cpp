#include "SceneFakes.h"
#include "scenes/ServiceFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace scenetest;

namespace
{
// Two scenes captured from different sounds, slot 1 active with its sound in the engine.
void captureTwo(StoreRig& rig, double transition = 0.0)
{
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    ASSERT_EQ(rig.capture(1, "B"), SceneResult::Ok);
    for (int i : { 0, 1 })
    {
        auto d = rig.store->getSlots()[(size_t) i];
        d.transition = transition;
        rig.store->updateSceneDetails(i, d);
    }
    rig.host.advance(0);
}
} // namespace

TEST(SceneRecall, LoadsThePageThenAppliesTheMixerInOrder)
{
    StoreRig rig;
    auto& e = rig.host.engineFake;
    e.ch[4].on = 0.0f;
    captureTwo(rig);
    e.ch[4].on = 1.0f;
    rig.host.journal.clear();
    ASSERT_EQ(rig.store->applyScene(0, 0, false), SceneResult::Ok);
    EXPECT_EQ(e.sound, "A");
    EXPECT_TRUE(e.flagSeenDuringLoad);
    EXPECT_FALSE(e.recallFlag);
    EXPECT_EQ(e.keyboardRestores, 1);

    std::vector<juce::String> expected { "panic", "load", "sustain", "padGain", "padCutoff", "padKey" };
    for (int c = 0; c < kSceneChannels; ++c)
        for (auto n : { "transp", "oct" })
            expected.push_back(n + juce::String(c));
    expected.push_back("gtransp");
    expected.push_back("padTranspose");
    for (int c = 0; c < kSceneChannels; ++c)
        for (auto n : { "vol", "rvb", "mute" })
            expected.push_back(n + juce::String(c));
    for (int c = 0; c < kSceneChannels; ++c)
        expected.push_back("solo" + juce::String(c));
    for (int c = 0; c < kSceneChannels; ++c)
        if (c != 4)
            expected.push_back("on" + juce::String(c));
    expected.push_back("gain");
    expected.push_back("rvbreturn");
    expected.push_back("on4");
    expected.push_back("master");
    expected.push_back("pickup");
    EXPECT_EQ(rig.host.journal, expected);
    EXPECT_EQ(e.ch[4].on, 0.0f);
    EXPECT_EQ(rig.store->getActiveScene(), 0);
    EXPECT_EQ(juce::parseXML(rig.scenesFile())->getIntAttribute("active"), 0);
    ASSERT_EQ(rig.host.sustainResends.size(), 1u);
    EXPECT_EQ(rig.host.sustainResends[0].first, 0);
    EXPECT_NEAR(rig.host.sustainResends[0].second, rig.host.clockMs * 0.001, 1e-9);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 1 aplicada"));
    rig.host.advance(0);
    EXPECT_FALSE(rig.host.chainHeld); // no ramp: the recall ended at once
}

TEST(SceneRecall, RetriesEvery250msWhileTheEngineLoads)
{
    StoreRig rig;
    captureTwo(rig);
    auto& e = rig.host.engineFake;
    e.stayBusy = true;
    EXPECT_EQ(rig.store->applyScene(0, 0, false), SceneResult::Busy);
    EXPECT_EQ(rig.store->getPendingRecallScene(), 0);
    EXPECT_EQ(rig.store->getActiveScene(), 1);
    EXPECT_TRUE(rig.host.chainHeld);
    rig.host.advance(600);
    EXPECT_EQ(rig.store->getActiveScene(), 1);
    e.stayBusy = false;
    rig.host.advance(250);
    EXPECT_EQ(rig.store->getActiveScene(), 0);
    EXPECT_EQ(rig.store->getPendingRecallScene(), -1);
    EXPECT_EQ(e.loads, 1); // the retry kept the loaded page
    EXPECT_EQ(e.panics, 1); // and the voices begun since the load play on
    rig.host.advance(0);
    EXPECT_FALSE(rig.host.chainHeld);
}

TEST(SceneRecall, ANewerRecallStopsTheOlderRetry)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(2, "C"), SceneResult::Ok);
    captureTwo(rig);
    auto& e = rig.host.engineFake;
    e.stayBusy = true;
    EXPECT_EQ(rig.store->recallSceneShortcut(0), SceneResult::Busy);
    EXPECT_EQ(rig.store->recallSceneShortcut(0), SceneResult::Ok); // waiting for it already
    e.stayBusy = false;
    EXPECT_EQ(rig.store->recallSceneShortcut(2), SceneResult::Ok);
    rig.host.advance(1000);
    EXPECT_EQ(rig.store->getActiveScene(), 2);
    EXPECT_EQ(e.sound, "C");
}

TEST(SceneRecall, GivesUpAfter120RetriesAndRecallsThePreviousScene)
{
    StoreRig rig;
    captureTwo(rig);
    auto& e = rig.host.engineFake;
    e.stayBusy = true;
    EXPECT_EQ(rig.store->applyScene(0, 0, false), SceneResult::Busy);
    rig.host.advance(120 * 250 + 10);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 1 desistiu, timbre ainda carregando"));
    EXPECT_TRUE(
        rig.host.panelWarnings.contains(juce::String::fromUTF8("TIMBRE DEMOROU \xe2\x80\x94 TOQUE NA CENA DE NOVO")));
    EXPECT_EQ(e.sound, "B");
    EXPECT_EQ(rig.store->getActiveScene(), 1);
}

TEST(SceneRecall, AnUnwrittenActiveIndexRollsBackToThePreviousScene)
{
    StoreRig rig;
    captureTwo(rig);
    auto& e = rig.host.engineFake;
    const auto fileBefore = rig.scenesFile().loadFileAsString();
    rig.breakScenesFile();
    EXPECT_EQ(rig.store->applyScene(0, 0, false), SceneResult::NotSaved);
    EXPECT_EQ(rig.store->getActiveScene(), 1);
    EXPECT_EQ(e.sound, "A"); // until the posted recall runs
    EXPECT_TRUE(rig.host.logged("LIVE: cena 1 aplicada, mas indice ativo NAO foi gravado; rollback solicitado"));
    rig.host.advance(0);
    EXPECT_EQ(e.sound, "B");
    EXPECT_EQ(rig.store->getActiveScene(), 1);
    rig.mendScenesFile();
}

TEST(SceneRecall, AMissingPageLeavesEngineAndActiveSceneAlone)
{
    StoreRig rig;
    captureTwo(rig);
    rig.store->pages().fileFor(rig.store->getSlots()[0].engineSha256).deleteFile();
    const int loads = rig.host.engineFake.loads;
    EXPECT_EQ(rig.store->applyScene(0, 0, false), SceneResult::PageDamaged);
    EXPECT_EQ(rig.host.engineFake.loads, loads);
    EXPECT_EQ(rig.host.engineFake.sound, "B");
    EXPECT_EQ(rig.store->getActiveScene(), 1);
}

TEST(SceneRecall, ShortcutRepeatsWithin500msApplyOnce)
{
    StoreRig rig;
    captureTwo(rig);
    auto& e = rig.host.engineFake;
    EXPECT_EQ(rig.store->recallSceneShortcut(1), SceneResult::Ok);
    rig.host.advance(100);
    EXPECT_EQ(rig.store->recallSceneShortcut(1), SceneResult::Ok);
    EXPECT_EQ(e.loads, 1);
    rig.host.advance(600);
    EXPECT_EQ(rig.store->recallSceneShortcut(1), SceneResult::Ok);
    EXPECT_EQ(e.loads, 2);
    EXPECT_EQ(rig.store->recallSceneShortcut(5), SceneResult::Empty);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 6 vazia; atalho ignorado"));
    EXPECT_TRUE(rig.host.liveWarnings.contains("Cena 6 vazia"));
}

TEST(SceneRecall, NextSceneSkipsEmptySlots)
{
    StoreRig rig;
    EXPECT_EQ(rig.store->nextSceneIndex(1), -1);
    ASSERT_EQ(rig.capture(3, "x"), SceneResult::Ok);
    ASSERT_EQ(rig.capture(9, "y"), SceneResult::Ok);
    EXPECT_EQ(rig.store->getActiveScene(), 9);
    EXPECT_EQ(rig.store->nextSceneIndex(1), -1);
    EXPECT_EQ(rig.store->nextSceneIndex(-1), 3);
    rig.store->zeroAllTimbres();
    EXPECT_EQ(rig.store->nextSceneIndex(-1), 3); // no base: lowest filled, whatever the direction
}

TEST(SceneRecall, MasterAtTheBottomIsLoggedAndSet)
{
    StoreRig rig;
    rig.host.masterFake.db = -60.0f;
    ASSERT_EQ(rig.capture(0, "quiet"), SceneResult::Ok);
    rig.host.masterFake.db = 0.0f;
    ASSERT_EQ(rig.capture(1, "loud"), SceneResult::Ok);
    auto d = rig.store->getSlots()[0];
    d.transition = 0;
    rig.store->updateSceneDetails(0, d);
    ASSERT_EQ(rig.store->applyScene(0, 0, false), SceneResult::Ok);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 1 tem o master no fundo (-inf)"));
    EXPECT_FLOAT_EQ(rig.host.masterFake.db, -60.0f);
    EXPECT_FLOAT_EQ(rig.host.faderDb, -60.0f);
}

TEST(SceneRecall, AnEmptySlotIsPreparedAsAnEmptyPage)
{
    StoreRig rig;
    captureTwo(rig);
    EXPECT_EQ(rig.store->applyScene(6, 0, false), SceneResult::Empty);
    EXPECT_EQ(rig.host.engineFake.empties, 1);
    EXPECT_EQ(rig.store->getActiveScene(), -1);
    EXPECT_EQ(rig.store->getPreparedEmptyScene(), 6);
    EXPECT_EQ(rig.store->chooseCaptureSlot(), 6);
    EXPECT_EQ(rig.host.engineFake.ch[0].vol, 0.0f);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 7 preparada como pagina vazia"));
}

TEST(SceneStartup, ReconcileWaitsForTheEngineThenRecallsTheStoredScene)
{
    StoreRig rig;
    captureTwo(rig);
    rig.host.engineFake.sound = "chain";
    rig.host.engineFake.busyCalls = 3;
    rig.reopen();
    EXPECT_EQ(rig.store->getActiveScene(), -1);
    EXPECT_EQ(rig.store->getStartupScene(), 1);
    rig.store->reconcileStartupScene(0);
    EXPECT_EQ(rig.host.engineFake.sound, "chain");
    rig.host.advance(1000);
    EXPECT_EQ(rig.host.engineFake.sound, "B");
    EXPECT_EQ(rig.store->getActiveScene(), 1);
    EXPECT_EQ(rig.store->getStartupScene(), -1);
}

TEST(SceneStartup, ALegacySceneGetsAPageFromTheEngine)
{
    StoreRig rig;
    rig.scenesFile().replaceWithText("<LIVESCENES schema=\"2\" active=\"0\"><SCENE index=\"0\" filled=\"1\">"
                                     "<LIVE gain=\"0.5\" gtransp=\"0\" rvbreturn=\"0.7\"/>"
                                     "<L i=\"0\" vol=\"0.25\" oct=\"-2\" timbre=\"Tavrel Pad\"/></SCENE></LIVESCENES>");
    rig.reopen();
    // The old pad octave was corrected and written back at once.
    EXPECT_EQ(rig.store->getSlots()[0].channels[0].oct, 0);
    EXPECT_EQ(juce::parseXML(rig.scenesFile())->getIntAttribute("schema"), 3);
    rig.host.engineFake.sound = "running";
    rig.store->reconcileStartupScene(0);
    EXPECT_EQ(rig.host.engineFake.loads, 0);
    rig.host.advance(400); // the default 0.35 s glide
    EXPECT_FLOAT_EQ(rig.host.engineFake.gain, 0.5f);
    EXPECT_EQ(rig.store->getActiveScene(), 0);
    const auto page = rig.store->getSlots()[0].engineSha256;
    ASSERT_TRUE(isScenePageName(page));
    EXPECT_EQ(rig.store->pages().fileFor(page).loadFileAsString(), "running");
    EXPECT_TRUE(rig.host.logged("LIVE: cena ativa legada ganhou pagina de audio " + page.substring(0, 12)));
}

TEST(SceneStartup, ReconcileGivesUpWhenTheEngineNeverComes)
{
    StoreRig rig;
    captureTwo(rig);
    rig.reopen();
    rig.host.hasEngine = false;
    rig.store->reconcileStartupScene(0);
    rig.host.advance(121 * 250);
    EXPECT_TRUE(rig.host.logged("LIVE: cena ativa do startup nao reconciliada; motor/catalogo indisponivel"));
    EXPECT_TRUE(rig.host.panelWarnings.contains("MOTOR AINDA INICIANDO"));
    EXPECT_EQ(rig.store->getStartupScene(), -1);
}

struct SuspendCase
{
    const char* content;
    const char* logLine;
    bool quarantined;
};

TEST(ScenesFile, NewerOrUnreadableFilesSuspendEveryWrite)
{
    const SuspendCase cases[] = {
        { "<LIVESCENES schema=\"4\" active=\"0\"><SCENE index=\"0\" filled=\"1\"/></LIVESCENES>",
          "LIVE: arquivo de cenas e de uma versao mais nova (schema 4); leitura e gravacao suspensas", false },
        { "<LIVESCENES schema=\"3\"", "LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original",
          true },
        { "<OTHER/>", "LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original", true },
        // The framework's parser never returns from this one (found by fuzzing).
        { "<??><S e=\"\"><??>\"", "LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original",
          true },
    };
    for (const auto& c : cases)
    {
        StoreRig rig;
        rig.scenesFile().replaceWithText(c.content);
        rig.reopen();
        EXPECT_TRUE(rig.store->isWriteSuspended()) << c.content;
        EXPECT_TRUE(rig.host.logged(c.logLine)) << c.content;
        EXPECT_FALSE(rig.store->getSlots()[0].filled);
        EXPECT_EQ(rig.capture(0, "x"), SceneResult::NotSaved);
        EXPECT_EQ(rig.store->applyScene(3, 0, false), SceneResult::NotSaved);
        EXPECT_TRUE(rig.host.logged(
            "LIVE: gravacao ignorada, o arquivo de cenas em disco e de uma versao mais nova ou esta ilegivel"));
        EXPECT_EQ(rig.scenesFile().loadFileAsString(), c.content);
        const auto copies = rig.dir.file().findChildFiles(juce::File::findFiles, false, "live-scenes.xml.corrupt-*");
        EXPECT_EQ(copies.size() == 1, c.quarantined) << c.content;
        if (c.quarantined && copies.size() == 1)
        {
            EXPECT_EQ(copies[0].loadFileAsString(), c.content);
        }
    }
}

// A damaged scenes file larger than the reader takes is copied aside by no
// whole read: no copy is made, the log says so, the original stays.
TEST(ScenesFile, AnOversizedDamagedFileIsNotReadWholeToBeCopied)
{
    StoreRig rig;
    {
        juce::FileOutputStream out(rig.scenesFile());
        ASSERT_TRUE(out.openedOk());
        out.writeText("<LIVESCENES schema=\"3\"", false, false, nullptr);
    }
    // Sparse: the size without the disk space (zeros after the opening tag).
    ASSERT_EQ(::truncate(rig.scenesFile().getFullPathName().toRawUTF8(), (off_t) ServiceFile::maxBytes + 1), 0);
    rig.reopen();
    EXPECT_TRUE(rig.store->isWriteSuspended());
    EXPECT_TRUE(rig.host.logged("LIVE (cenas): arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)"));
    EXPECT_EQ(rig.dir.file().findChildFiles(juce::File::findFiles, false, "live-scenes.xml.corrupt-*").size(), 0);
    EXPECT_EQ(rig.scenesFile().getSize(), ServiceFile::maxBytes + 1);
}

// A scenes file of a newer version is kept as it was: saving the current sound
// into a scene then fails, and removes none of the sound pages that file names.
TEST(ScenesFile, AFailedSaveWhileTheFileIsKeptRemovesNoPageOfIt)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    const auto pages = rig.pagesFolder().findChildFiles(juce::File::findFiles, false, "*.tavrelscene");
    ASSERT_EQ(pages.size(), 1);
    const auto page = pages[0];
    // The same scenes as a newer version writes them.
    auto text = rig.scenesFile().loadFileAsString();
    const auto schemaAt = text.indexOf("schema=\"");
    ASSERT_GE(schemaAt, 0) << text;
    const auto schemaEnd = text.indexOfChar(schemaAt + 8, '"');
    text = text.replaceSection(schemaAt, schemaEnd + 1 - schemaAt, "schema=\"99\"");
    ASSERT_TRUE(text.contains(page.getFileNameWithoutExtension())) << text;
    ASSERT_TRUE(rig.scenesFile().replaceWithText(text));
    rig.reopen();
    ASSERT_TRUE(rig.store->isWriteSuspended());

    // The same sound again: its page has the same name as the one the file names.
    EXPECT_EQ(rig.capture(0, "A"), SceneResult::NotSaved);
    EXPECT_TRUE(page.existsAsFile()) << page.getFileName();
    EXPECT_EQ(rig.scenesFile().loadFileAsString(), text);
}

TEST(ScenesFile, ScenesKeptInTheSettingsAreMigratedOnce)
{
    StoreRig rig;
    rig.host.settingsScenes = juce::parseXML("<LIVESCENES schema=\"3\" active=\"7\">"
                                             "<SCENE index=\"2\" filled=\"1\" name=\"Velha\"/></LIVESCENES>");
    rig.reopen();
    EXPECT_TRUE(rig.host.settingsRemoved);
    EXPECT_EQ(rig.store->getSlots()[2].name, "Velha");
    EXPECT_EQ(rig.store->getStartupScene(), -1); // "active" named an empty slot
    EXPECT_TRUE(rig.host.logged("LIVE: cenas migradas para " + rig.scenesFile().getFullPathName()));
    ASSERT_TRUE(rig.scenesFile().existsAsFile());
}
