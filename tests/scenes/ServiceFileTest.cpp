// The service file: exported from the real scene store and a stored chain,
// imported on another machine's folders to the same scenes, setlist and
// chain; untrusted files refused whole with nothing of the current setup lost;
// a writer killed at random instants leaves the old file or the new one.
#include "scenes/ServiceFile.h"
#include "KillWriterRounds.h"
#include "SceneFakes.h"
#include "scenes/SceneXml.h"

#include <gtest/gtest.h>

using namespace scenetest;

namespace
{
// The data folder the checks allow absolute paths in (only its name is used).
const juce::File serviceDataFolder("/tmp/tavrel-service-test/dados");

// A processor state as the framework saves one (binary XML envelope), in the
// base64 form the chain keeps.
juce::String savedState(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int) xmlText.getNumBytesAsUTF8() + 1);
    out << xmlText;
    out.writeByte(0);
    out.flush();
    return block.toBase64Encoding();
}

// A chain like the program stores: input and master, a pad state naming its
// file, the engine's slot with its library root and a SoundFont channel, and a
// hosted plug-in's opaque state.
std::unique_ptr<juce::XmlElement> sampleChain(const juce::File& dataFolder, const juce::String& root = {},
                                              const juce::String& sfPath = "Piano/Grand.sf2",
                                              const juce::String& padPath = "Pads/Warm.ns4p")
{
    auto chain = std::make_unique<juce::XmlElement>("CHAIN");
    chain->setAttribute("inputEnabled", 0);
    chain->setAttribute("masterDb", -2.5);
    chain->setAttribute("padState", savedState("<PAD gain=\"0.8\" nordPadPath=\"" + padPath + "\"/>"));
    auto* engine = chain->createNewChildElement("SLOT");
    engine->setAttribute("index", 0);
    engine->setAttribute("id", "internal:timbres");
    const auto rootPath = root.isNotEmpty() ? root : dataFolder.getChildFile("Libraries").getFullPathName();
    engine->setAttribute("state", savedState("<TAVREL root=\"" + rootPath + "\"><L c=\"0\" soundFont=\"1\" sfPath=\""
                                             + sfPath + "\" sfPreset=\"3\"/></TAVREL>"));
    auto* plugin = chain->createNewChildElement("SLOT");
    plugin->setAttribute("index", 1);
    plugin->setAttribute("id", "VST3-ZamComp-1a2b3c-4d5e6f");
    plugin->setAttribute("state", juce::MemoryBlock("opaque plug-in bytes", 20).toBase64Encoding());
    return chain;
}

juce::String serviceText(const juce::String& scenes, const juce::String& chain,
                         const juce::String& rootAttrs = "schema=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TAVRELDAW_CULT_SESSION " + rootAttrs + ">" + scenes + chain
           + "</TAVRELDAW_CULT_SESSION>\r\n";
}

// A settings file of its own in a folder.
std::unique_ptr<juce::PropertiesFile> settingsIn(const juce::File& folder)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TavrelDAW";
    o.filenameSuffix = ".settings";
    o.folderName = folder.getFullPathName();
    return std::make_unique<juce::PropertiesFile>(folder.getChildFile("TavrelDAW.settings"), o);
}

// The scenes, setlist and active index of a running store and of one that has
// just read its file (its active scene waits for the start-up reconcile).
void expectSameScenes(const SceneStore& running, const SceneStore& started)
{
    EXPECT_EQ(makeLiveScenesXml(running.getSlots(), running.getSetlist(), running.getActiveScene())->toString(),
              makeLiveScenesXml(started.getSlots(), started.getSetlist(), started.getStartupScene())->toString());
}
} // namespace

TEST(ServiceFile, ExportsAndImportsBackToTheSameScenesSetlistAndChain)
{
    StoreRig here;
    here.host.engineFake.ch[0].sound = true;
    here.host.engineFake.ch[0].timbre = "Grand Piano";
    here.host.engineFake.ch[0].vol = 0.5f;
    here.host.masterFake.db = -4.0f;
    ASSERT_EQ(here.capture(0, "piano"), SceneResult::Ok);
    here.host.engineFake.ch[2].sound = true;
    here.host.engineFake.ch[2].timbre = "Strings";
    here.host.engineFake.ch[2].transp = 2;
    ASSERT_EQ(here.capture(4, "cordas"), SceneResult::Ok);
    here.store->renameScene(4, "Cordas");
    SceneSetlist setlist;
    setlist.name = "Culto de domingo";
    setlist.size = 2;
    setlist.scenes = { 4, 0 };
    setlist.pos = 0;
    here.store->setSetlist(setlist);

    const auto chain = sampleChain(serviceDataFolder);
    const auto text = ServiceFile::prepareExport([&] { return here.store->saveLiveScenes(); }, [] { return true; },
                                                 here.scenesFile(), [&] { return chain->toString(); });
    ASSERT_TRUE(text.isNotEmpty());
    // UTF-8 without byte-order mark, CR LF lines, schema 1 and the export time with its zone.
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    const auto doc = juce::parseXML(text);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->getTagName(), "TAVRELDAW_CULT_SESSION");
    EXPECT_EQ(doc->getStringAttribute("schema"), "1");
    const auto stamp = doc->getStringAttribute("exportedAt");
    EXPECT_TRUE(juce::Time::fromISO8601(stamp).toMilliseconds() > 0) << stamp;
    EXPECT_TRUE(stamp.matchesWildcard("????-??-??T??:??:??.???*", false)) << stamp;

    tavreltest::TempDir out;
    const auto file = out / ServiceFile::defaultFileName;
    ASSERT_TRUE(ServiceFile::write(file, text));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_NE(static_cast<const unsigned char*>(bytes.getData())[0], 0xef) << "no byte-order mark";

    // Another machine: its own settings folder with older scenes and chain.
    StoreRig there;
    there.host.engineFake.ch[1].sound = true;
    ASSERT_EQ(there.capture(7, "orgao"), SceneResult::Ok);
    const auto oldScenes = there.scenesFile().loadFileAsString();
    auto settings = settingsIn(there.dir.file());
    settings->setValue("chain", "<CHAIN masterDb=\"0\"/>");
    ASSERT_TRUE(settings->save());

    ServiceFile::Contents contents;
    juce::String reason;
    ASSERT_TRUE(ServiceFile::read(file, { serviceDataFolder }, contents, reason)) << reason;
    ASSERT_TRUE(ServiceFile::install(contents, there.scenesFile(), *settings, [](const juce::String&) {}));
    EXPECT_EQ(ServiceFile::backupFileFor(there.scenesFile()).loadFileAsString(), oldScenes);
    EXPECT_EQ(ServiceFile::backupFileFor(there.scenesFile()).getFileName(), "live-scenes.xml.before-cult-import");

    // The next start reads the imported scenes and chain.
    there.reopen();
    expectSameScenes(*here.store, *there.store);
    EXPECT_EQ(there.store->getSlots()[4].name, "Cordas");
    EXPECT_EQ(there.store->getSlots()[0].channels[0].timbre, "Grand Piano");
    EXPECT_EQ(there.store->getSetlist().name, "Culto de domingo");
    EXPECT_FALSE(there.store->getSlots()[7].filled);
    auto reread = settingsIn(there.dir.file());
    const auto storedChain = reread->getXmlValue("chain");
    ASSERT_NE(storedChain, nullptr);
    EXPECT_TRUE(storedChain->isEquivalentTo(chain.get(), false)) << reread->getValue("chain");
}

TEST(ServiceFile, ExportIsNotOfferedWhenAPartDoesNotWriteOrReadBack)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(1, "piano"), SceneResult::Ok);
    const auto chain = sampleChain(serviceDataFolder)->toString();
    const auto yes = [] { return true; };
    const auto scenes = [&] { return rig.store->saveLiveScenes(); };
    EXPECT_TRUE(ServiceFile::prepareExport(scenes, yes, rig.scenesFile(), [&] { return chain; }).isNotEmpty());
    EXPECT_TRUE(ServiceFile::prepareExport(
                    scenes, [] { return false; }, rig.scenesFile(), [&] { return chain; })
                    .isEmpty());
    EXPECT_TRUE(ServiceFile::prepareExport(scenes, yes, rig.scenesFile(), [] { return "<CHAIN"; }).isEmpty());
    EXPECT_TRUE(ServiceFile::prepareExport(scenes, yes, rig.scenesFile(), [] { return "<OTHER/>"; }).isEmpty());

    // Writes suspended: the scenes file on disk is of a newer version.
    rig.scenesFile().replaceWithText("<LIVESCENES schema=\"4\"/>");
    rig.reopen();
    ASSERT_TRUE(rig.store->isWriteSuspended());
    EXPECT_TRUE(ServiceFile::prepareExport(scenes, yes, rig.scenesFile(), [&] { return chain; }).isEmpty());
}

TEST(ServiceFile, UntrustedFilesAreRefusedWholeAndChangeNothing)
{
    const auto data = serviceDataFolder;
    const auto goodChain = sampleChain(data)->toString(juce::XmlElement::TextFormat().withoutHeader());
    const juce::String scenes = "<LIVESCENES schema=\"3\" active=\"-1\"/>";
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    const auto chainWith = [&](const juce::String& root, const juce::String& sf, const juce::String& pad) {
        return sampleChain(data, root, sf, pad)->toString(juce::XmlElement::TextFormat().withoutHeader());
    };
    juce::String deep;
    for (int i = 0; i < 40; ++i)
        deep << "<D>";
    for (int i = 0; i < 40; ++i)
        deep << "</D>";
    const std::vector<Case> cases {
        { "a whole file", serviceText(scenes, goodChain), true },
        { "scenes without a schema (read as the oldest)", serviceText("<LIVESCENES/>", goodChain), true },
        { "scenes of schema 4", serviceText("<LIVESCENES schema=\"4\"/>", goodChain), false },
        { "file schema 2", serviceText(scenes, goodChain, "schema=\"2\""), false },
        { "file schema not a number", serviceText(scenes, goodChain, "schema=\"1x\""), false },
        { "file without a schema", serviceText(scenes, goodChain, ""), false },
        { "another root", "<LIVESCENES schema=\"1\">" + scenes + goodChain + "</LIVESCENES>", false },
        { "no chain", serviceText(scenes, ""), false },
        { "no scenes", serviceText("", goodChain), false },
        { "cut short", serviceText(scenes, goodChain).dropLastCharacters(40), false },
        { "nested 40 deep", serviceText(scenes + deep, goodChain), false },
        { "a document type with entities",
          "<?xml version=\"1.0\"?><!DOCTYPE T [<!ENTITY a \"aaaa\">]>"
              + serviceText(scenes, goodChain).fromFirstOccurrenceOf("?>", false, false),
          false },
        { "a SoundFont path climbing out", serviceText(scenes, chainWith({}, "../../../etc/passwd", "Pads/a.ns4p")),
          false },
        { "an absolute SoundFont path elsewhere", serviceText(scenes, chainWith({}, "/etc/passwd", "Pads/a.ns4p")),
          false },
        { "a SoundFont inside the data folder",
          serviceText(scenes, chainWith({}, data.getChildFile("SoundFonts/x.sf2").getFullPathName(), "a.ns4p")), true },
        { "a library root elsewhere", serviceText(scenes, chainWith("/home/outra-pessoa/Libraries", "a.sf2", "a.ns4p")),
          false },
        { "a library root with ..",
          serviceText(scenes, chainWith(data.getFullPathName() + "/../..", "a.sf2", "a.ns4p")), false },
        { "a pad file elsewhere", serviceText(scenes, chainWith({}, "a.sf2", "/root/.ssh/id_rsa")), false },
        { "a page name with a path",
          serviceText("<LIVESCENES schema=\"3\"><SCENE index=\"0\" filled=\"1\">"
                      "<ENGINE sha256=\"../../../../etc/shadow\"/></SCENE></LIVESCENES>",
                      goodChain),
          false },
        { "an engine state holding a document type",
          serviceText(scenes, "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\" state=\""
                                  + savedState("<!DOCTYPE T><TAVREL root=\"/etc\"/>") + "\"/></CHAIN>"),
          false },
        { "text between elements (written on one line it crashed the settings file)",
          serviceText(scenes, "<CHAIN>texto<SLOT index=\"0\"><X/></SLOT></CHAIN>"), false },
        { "a plug-in's own state",
          serviceText(scenes, "<CHAIN><SLOT index=\"1\" id=\"x\" state=\"12.opaqueZZZZZZ\"/></CHAIN>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tavreltest::TempDir folder;
        const auto scenesFile = folder / "live-scenes.xml";
        scenesFile.replaceWithText("<LIVESCENES schema=\"3\" active=\"2\"/>");
        auto settings = settingsIn(folder.file());
        settings->setValue("chain", "<CHAIN masterDb=\"-1\"/>");
        ASSERT_TRUE(settings->save());

        const auto file = folder / "outro.tavrelset.xml";
        ASSERT_TRUE(file.replaceWithText(c.text));
        ServiceFile::Contents contents;
        juce::String reason;
        const bool ok = ServiceFile::read(file, { data }, contents, reason);
        EXPECT_EQ(ok, c.accepted) << reason;
        if (ok)
        {
            ASSERT_TRUE(ServiceFile::install(contents, scenesFile, *settings, [](const juce::String&) {}));
            EXPECT_TRUE(settingsIn(folder.file())->getXmlValue("chain")->isEquivalentTo(contents.chain.get(), false));
        }
        else
        {
            EXPECT_TRUE(reason.isNotEmpty());
            EXPECT_EQ(contents.scenes, nullptr);
            EXPECT_FALSE(ServiceFile::install(contents, scenesFile, *settings, [](const juce::String&) {}));
            EXPECT_EQ(scenesFile.loadFileAsString(), "<LIVESCENES schema=\"3\" active=\"2\"/>");
            EXPECT_EQ(settingsIn(folder.file())->getValue("chain"), "<CHAIN masterDb=\"-1\"/>");
            EXPECT_FALSE(ServiceFile::backupFileFor(scenesFile).exists());
        }
    }
}

TEST(ServiceFile, RefusesOversizedZeroByteAndNonUtf8Files)
{
    tavreltest::TempDir folder;
    const auto good = serviceText("<LIVESCENES/>", "<CHAIN/>");
    const auto file = folder / "culto.tavrelset.xml";
    ServiceFile::Contents contents;
    juce::String reason;

    ASSERT_TRUE(file.replaceWithText(good));
    EXPECT_TRUE(ServiceFile::read(file, {}, contents, reason)) << reason;
    // With a byte-order mark from another editor it still reads.
    juce::MemoryBlock bom("\xef\xbb\xbf", 3);
    bom.append(good.toRawUTF8(), good.getNumBytesAsUTF8());
    ASSERT_TRUE(file.replaceWithData(bom.getData(), bom.getSize()));
    EXPECT_TRUE(ServiceFile::read(file, {}, contents, reason)) << reason;

    // A whole document, then a zero byte and anything after it.
    juce::MemoryBlock zero(good.toRawUTF8(), good.getNumBytesAsUTF8());
    zero.append("\0<junk", 6);
    ASSERT_TRUE(file.replaceWithData(zero.getData(), zero.getSize()));
    EXPECT_FALSE(ServiceFile::read(file, {}, contents, reason));

    juce::MemoryBlock latin(good.toRawUTF8(), good.getNumBytesAsUTF8());
    latin.append("<!-- \xe7\xe3o -->", 12);
    ASSERT_TRUE(file.replaceWithData(latin.getData(), latin.getSize()));
    EXPECT_FALSE(ServiceFile::read(file, {}, contents, reason));

    // One byte over the limit, padded with blanks after the document.
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        out << good;
        const juce::String blanks = juce::String::repeatedString(" ", 1 << 20);
        while (out.getPosition() + blanks.length() <= ServiceFile::maxBytes)
            out << blanks;
        out << juce::String::repeatedString(" ", (int) (ServiceFile::maxBytes - out.getPosition() + 1));
    }
    ASSERT_EQ(file.getSize(), ServiceFile::maxBytes + 1);
    EXPECT_FALSE(ServiceFile::read(file, {}, contents, reason));
    EXPECT_TRUE(reason.contains("grande demais")) << reason;
}

TEST(ServiceFile, AFailedImportPutsTheScenesFileAndTheChainBack)
{
    ServiceFile::Contents contents;
    juce::String reason;
    ASSERT_TRUE(ServiceFile::parse(serviceText("<LIVESCENES schema=\"3\" active=\"-1\"/>", "<CHAIN masterDb=\"-6\"/>"),
                                   {}, contents, reason))
        << reason;
    const auto noLog = [](const juce::String&) {};

    for (const bool hadScenes : { true, false })
    {
        SCOPED_TRACE(hadScenes ? "with a scenes file" : "without a scenes file");
        tavreltest::TempDir folder;
        const auto scenesFile = folder / "live-scenes.xml";
        if (hadScenes)
            scenesFile.replaceWithText("<LIVESCENES schema=\"3\" active=\"1\"/>");
        // The settings file cannot be replaced: a folder that is not empty takes its name.
        auto settings = settingsIn(folder.file());
        settings->setValue("chain", "<CHAIN masterDb=\"-1\"/>");
        settings->getFile().createDirectory();
        settings->getFile().getChildFile("keep").replaceWithText("x");

        EXPECT_FALSE(ServiceFile::install(contents, scenesFile, *settings, noLog));
        EXPECT_EQ(settings->getValue("chain"), "<CHAIN masterDb=\"-1\"/>");
        if (hadScenes)
            EXPECT_EQ(scenesFile.loadFileAsString(), "<LIVESCENES schema=\"3\" active=\"1\"/>");
        else
            EXPECT_FALSE(scenesFile.exists()) << "half of the other service was left behind";
        EXPECT_EQ(ServiceFile::backupFileFor(scenesFile).existsAsFile(), hadScenes);
    }

    // Without a scenes file a successful import writes one and makes no backup.
    tavreltest::TempDir fresh;
    auto settings = settingsIn(fresh.file());
    ASSERT_TRUE(ServiceFile::install(contents, fresh / "live-scenes.xml", *settings, noLog));
    EXPECT_TRUE((fresh / "live-scenes.xml").existsAsFile());
    EXPECT_FALSE(ServiceFile::backupFileFor(fresh / "live-scenes.xml").exists());
    EXPECT_EQ(settingsIn(fresh.file())->getXmlValue("chain")->getDoubleAttribute("masterDb"), -6.0);
}

TEST(ServiceFileCrash, AKilledExportLeavesTheOldOrTheNewFile)
{
    tavreltest::TempDir dir;
    const auto file = dir / "culto.tavrelset.xml";
    int lastVersion = -1;
    const int killed = runKilledWriterRounds({ dir.file().getFullPathName(), "service" }, 300, [&](int round) {
        ServiceFile::Contents c;
        juce::String reason;
        ASSERT_TRUE(ServiceFile::read(file, {}, c, reason)) << "round " << round << ": " << reason;
        const auto tag = c.chain->getStringAttribute("tag");
        ASSERT_EQ(c.scenes->getChildByName("SETLIST")->getStringAttribute("name"), tag) << "round " << round;
        int named = 0;
        for (auto* s : c.scenes->getChildWithTagNameIterator("SCENE"))
            named += s->getStringAttribute("name") == tag ? 1 : 0;
        ASSERT_EQ(named, 10) << "round " << round;
        const int version = tag.substring(1).getIntValue();
        ASSERT_GE(version, lastVersion) << "an older version came back";
        lastVersion = version;
        // Each export removes what the exports cut short before it left: only
        // the last kill's temporary file may be there.
        const auto left = dir.file().findChildFiles(juce::File::findFiles, false, ".culto.tavrelset_temp*");
        ASSERT_LE(left.size(), 1) << "round " << round << ": " << left.size() << " temporary files";
    });
    EXPECT_GT(lastVersion, 100) << "the writer hardly ran";
    EXPECT_EQ(killed, 300);
}
