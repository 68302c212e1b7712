// A service exported by the program on one machine's folders and imported by
// the program on another's comes back at the next start with the same scenes,
// setlist and chain (slot states included), even though the importing run
// quits in between; the importing run writes neither over the imported files.
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"
#include "scenes/SceneStore.h"
#include "scenes/SceneXml.h"
#include "scenes/ServiceFile.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
void closeServiceBoxes();

struct MachineFolders
{
    tavreltest::TempDir dir;
    // The program's settings and data folders point here while it lives.
    std::unique_ptr<MainComponent> start()
    {
        // A display from the first window on, so the boxes the service file
        // operations show can open (skipped by tests that need them when none).
        tavreltest::ensureDisplay();
        settingsEnv =
            std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
        dataEnv = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
        auto mc = std::make_unique<MainComponent>(false, nullptr);
        mc->getAudioHost().getDeviceManager().closeAudioDevice();
        if (auto* engine = mc->findTimbresProcessor())
            tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000);
        return mc;
    }
    void quit(std::unique_ptr<MainComponent>& mc)
    {
        closeServiceBoxes();
        mc.reset();
        dataEnv.reset();
        settingsEnv.reset();
    }
    // The "chain" setting as it is on disk now.
    juce::String storedChainText() const
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = ".settings";
        return juce::PropertiesFile(dir / "TavrelDAW.settings", o).getValue("chain");
    }
    std::unique_ptr<juce::XmlElement> storedChain() const { return juce::parseXML(storedChainText()); }
    std::unique_ptr<tavreltest::ScopedEnv> settingsEnv, dataEnv;
};

// The scenes and setlist (the active scene needs its state page, which a
// service file does not carry, so it is left out).
juce::String scenesText(const SceneStore& store)
{
    return makeLiveScenesXml(store.getSlots(), store.getSetlist(), -1)->toString();
}
// The message box on screen with this title (none when absent).
juce::AlertWindow* serviceBox(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i));
            box != nullptr && box->getName() == title && box->isShowing())
            return box;
    return nullptr;
}

juce::String buttonTexts(juce::Component& box)
{
    juce::StringArray texts;
    for (auto* child : box.getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child))
            texts.add(b->getButtonText());
    return texts.joinIntoString("|");
}

// The box is shot beside the test binary for review, then closed with its button.
void shootAndClose(juce::AlertWindow& box, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile("screenshots");
    folder.createDirectory();
    tavreltest::writePng(box.createComponentSnapshot(box.getLocalBounds()), folder.getChildFile(name + ".png"));
    const auto title = box.getName(); // the box deletes itself once clicked
    for (auto* child : box.getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child))
        {
            b->triggerClick();
            break;
        }
    tavreltest::pumpUntil([&] { return serviceBox(title) == nullptr; }, 2000);
}
void closeServiceBoxes()
{
    for (const auto& title : { servicetext::exportBoxTitle(), servicetext::importBoxTitle() })
        while (auto* box = serviceBox(title))
        {
            box->exitModalState(0);
            tavreltest::pumpUntil([&] { return serviceBox(title) != box; }, 2000);
        }
}
} // namespace

TEST(ServiceFileRun, AnExportedServiceImportsOnAnotherMachineForTheNextStart)
{
    tavreltest::TempDir shared;
    const auto file = shared / ServiceFile::defaultFileName;

    MachineFolders a;
    auto mc = a.start();
    auto* engine = mc->findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    engine->channelParameters(0).vol->setValueNotifyingHost(0.25f);
    ASSERT_EQ(mc->captureScene(0), SceneResult::Ok);
    engine->channelParameters(0).vol->setValueNotifyingHost(0.8f);
    ASSERT_EQ(mc->captureScene(3), SceneResult::Ok);
    mc->getSceneStore().renameScene(3, "Louvor");
    SceneSetlist setlist;
    setlist.name = "Culto da noite";
    setlist.size = 2;
    setlist.scenes = { 3, 0 };
    setlist.pos = 0;
    mc->getSceneStore().setSetlist(setlist);

    const auto text = mc->prepareServiceFileText();
    ASSERT_TRUE(text.isNotEmpty());
    mc->writeServiceFile(file, text);
    ASSERT_TRUE(file.existsAsFile());
    const auto exportedScenes = scenesText(mc->getSceneStore());
    const auto exportedChain = a.storedChain();
    ASSERT_NE(exportedChain, nullptr);
    ASSERT_NE(exportedChain->getChildByAttribute("index", "0"), nullptr);
    a.quit(mc);

    // Another machine with a scene of its own imports the file, then works on and quits.
    MachineFolders b;
    mc = b.start();
    ASSERT_NE(mc->findTimbresProcessor(), nullptr);
    mc->findTimbresProcessor()->channelParameters(0).vol->setValueNotifyingHost(0.3f);
    ASSERT_EQ(mc->captureScene(7), SceneResult::Ok);
    const auto ownScenes = (b.dir / "live-scenes.xml").loadFileAsString();
    ASSERT_TRUE(mc->importServiceFile(file));
    EXPECT_EQ((b.dir / "live-scenes.xml.before-cult-import").loadFileAsString(), ownScenes);
    // The running program keeps its own scenes; what it changes now is not written.
    EXPECT_TRUE(mc->getSceneStore().getSlots()[7].filled);
    EXPECT_EQ(mc->captureScene(8), SceneResult::NotSaved);
    b.quit(mc);

    const auto chainAfterQuit = b.storedChain();
    ASSERT_NE(chainAfterQuit, nullptr);
    EXPECT_TRUE(chainAfterQuit->isEquivalentTo(exportedChain.get(), false)) << "the quit wrote over the imported chain";

    // The next start reads the imported service.
    mc = b.start();
    const auto& store = mc->getSceneStore();
    EXPECT_EQ(scenesText(store), exportedScenes);
    EXPECT_EQ(store.getSlots()[3].name, "Louvor");
    EXPECT_FALSE(store.getSlots()[7].filled);
    EXPECT_EQ(store.getSetlist().name, "Culto da noite");
    // The sound of the exporting machine plays: its engine state came with the chain.
    ASSERT_NE(mc->findTimbresProcessor(), nullptr);
    const juce::AudioProcessorParameter& volume = *mc->findTimbresProcessor()->channelParameters(0).vol;
    EXPECT_NEAR(volume.getValue(), 0.8f, 1e-3f);
    b.quit(mc);
}

TEST(ServiceFileRun, AnUntrustedFileIsRefusedAndTheSetupStays)
{
    tavreltest::TempDir shared;
    const auto file = shared / "estranho.tavrelset.xml";
    file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TAVRELDAW_CULT_SESSION schema=\"1\">"
                         "<LIVESCENES schema=\"3\"/><CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/>"
                         "<SLOT index=\"1\" id=\"x\" sfPath=\"../../../../etc/passwd\"/></CHAIN>"
                         "</TAVRELDAW_CULT_SESSION>\r\n");
    MachineFolders b;
    auto mc = b.start();
    ASSERT_EQ(mc->captureScene(2), SceneResult::Ok);
    const auto scenes = (b.dir / "live-scenes.xml").loadFileAsString();
    const auto chain = b.storedChainText();
    EXPECT_FALSE(mc->importServiceFile(file));
    EXPECT_EQ((b.dir / "live-scenes.xml").loadFileAsString(), scenes);
    EXPECT_EQ(b.storedChainText(), chain);
    // Writes go on as before.
    EXPECT_EQ(mc->captureScene(4), SceneResult::Ok);
    b.quit(mc);
}

// With the scenes file of a newer version on disk (writes suspended) the
// export says it could not validate and offers no file; an import that is
// refused or succeeds says so in its own box.
TEST(ServiceFileRun, TheBoxesSayWhatHappened)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    tavreltest::TempDir shared;
    MachineFolders b;
    (b.dir / "live-scenes.xml").replaceWithText("<LIVESCENES schema=\"4\"/>");
    auto mc = b.start();
    ASSERT_TRUE(mc->getSceneStore().isWriteSuspended());
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    mc->exportServiceFile();
    ASSERT_TRUE(tavreltest::pumpUntil([] { return serviceBox(servicetext::exportBoxTitle()) != nullptr; }, 3000));
    auto* box = serviceBox(servicetext::exportBoxTitle());
    EXPECT_EQ(box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(buttonTexts(*box), "Entendi");
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1) << "a file dialog opened as well";
    shootAndClose(*box, "culto-exportar-nao-validado");

    const auto bad = shared / "outro.tavrelset.xml";
    bad.replaceWithText(
        "<TAVRELDAW_CULT_SESSION schema=\"1\"><LIVESCENES schema=\"4\"/><CHAIN/></TAVRELDAW_CULT_SESSION>");
    EXPECT_FALSE(mc->importServiceFile(bad));
    ASSERT_TRUE(tavreltest::pumpUntil([] { return serviceBox(servicetext::importBoxTitle()) != nullptr; }, 3000));
    box = serviceBox(servicetext::importBoxTitle());
    EXPECT_EQ(box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    shootAndClose(*box, "culto-importar-recusado");
    EXPECT_EQ((b.dir / "live-scenes.xml").loadFileAsString(), "<LIVESCENES schema=\"4\"/>");

    const auto good = shared / "bom.tavrelset.xml";
    good.replaceWithText(
        "<TAVRELDAW_CULT_SESSION schema=\"1\"><LIVESCENES schema=\"3\"/><CHAIN/></TAVRELDAW_CULT_SESSION>");
    EXPECT_TRUE(mc->importServiceFile(good));
    ASSERT_TRUE(tavreltest::pumpUntil([] { return serviceBox(servicetext::importBoxTitle()) != nullptr; }, 3000));
    box = serviceBox(servicetext::importBoxTitle());
    EXPECT_EQ(box->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(buttonTexts(*box), "Entendi");
    shootAndClose(*box, "culto-importado");
    EXPECT_EQ((b.dir / "live-scenes.xml.before-cult-import").loadFileAsString(), "<LIVESCENES schema=\"4\"/>");
    b.quit(mc);
}
