// A writer process killed at a few hundred random instants always leaves the
// scenes file whole: the old version or the new one, never a mix or a cut.
#include "KillWriterRounds.h"
#include "SceneFakes.h"
#include "scenes/ScenePages.h"
#include "scenes/SceneStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// The version a whole file holds, or -1 when it is not whole and consistent.
int wholeVersion(const juce::File& file)
{
    const auto text = file.loadFileAsString();
    juce::XmlDocument parser(text);
    const auto xml = parser.getDocumentElement();
    if (xml == nullptr || parser.getLastParseError().isNotEmpty() || !xml->hasTagName("LIVESCENES")
        || !text.trimEnd().endsWith("</LIVESCENES>"))
        return -1;
    const auto* setlist = xml->getChildByName("SETLIST");
    if (setlist == nullptr)
        return -1;
    const auto tag = setlist->getStringAttribute("name");
    int scenes = 0;
    for (auto* s : xml->getChildWithTagNameIterator("SCENE"))
    {
        if (s->getStringAttribute("name") != tag)
            return -1;
        ++scenes;
    }
    return scenes == 10 ? tag.substring(1).getIntValue() : -1;
}

// Names of temporary files (the framework's temporary-file names) in a folder.
juce::StringArray temporaryNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (f.getFileName().contains("_temp"))
            names.add(f.getFileName());
    return names;
}

// A temporary sibling of `target` as the framework names it, holding half a write.
juce::File leftover(const juce::File& target)
{
    const auto f = juce::TemporaryFile(target, juce::TemporaryFile::useHiddenFile).getFile();
    EXPECT_TRUE(f.replaceWithText("<LIVESCENES schema=\"3\"><SCE"));
    return f;
}
} // namespace

// What writes cut short by a crash leave beside the scenes file and the pages
// goes when the store starts; nothing else in the folders does.
TEST(SceneFileCrash, TemporaryFilesOfInterruptedWritesGoAtStart)
{
    scenetest::StoreRig rig;
    ASSERT_EQ(rig.capture(0, "Piano"), SceneResult::Ok);
    const auto page = rig.pagesFolder().findChildFiles(juce::File::findFiles, false, "*.tavrelscene")[0];
    const juce::File stale[] = {
        leftover(rig.scenesFile()),
        leftover(rig.scenesFile()),
        leftover(rig.scenesFile().getSiblingFile("live-scenes.xml.before-cult-import")),
        leftover(rig.scenesFile().getSiblingFile("live-scenes.xml.corrupt-20260101-101010-42")),
        leftover(page),
        leftover(rig.pagesFolder().getChildFile(juce::String::repeatedString("ab", 32) + ".tavrelscene")),
    };
    const juce::File kept[] = {
        rig.scenesFile(),
        page,
        rig.dir / "notas_temp1.txt",
        rig.dir / ".TavrelDAW_temp1a2b.settings",
        rig.dir / "live-scenes_tempo.xml",
        rig.pagesFolder().getChildFile(".other_temp12.tavrelscene"),
    };
    for (const auto& f : kept)
    {
        if (!f.existsAsFile())
        {
            ASSERT_TRUE(f.replaceWithText("keep"));
        }
    }
    const auto folderWithATemporaryName = rig.dir / ".live-scenes_temp99.xml";
    ASSERT_TRUE(folderWithATemporaryName.createDirectory());

    rig.reopen();
    for (const auto& f : stale)
        EXPECT_FALSE(f.exists()) << f.getFileName();
    for (const auto& f : kept)
        EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
    EXPECT_TRUE(folderWithATemporaryName.isDirectory());
    EXPECT_TRUE(rig.host.logged("LIVE: 6 arquivo(s) temporario(s) de gravacoes interrompidas removido(s)"))
        << rig.host.logLines.joinIntoString("\n");
    EXPECT_TRUE(rig.store->getSlots()[0].filled);
}

TEST(SceneFileCrash, AKilledWriterLeavesTheOldOrTheNewFile)
{
    tavreltest::TempDir dir;
    const auto file = dir / "live-scenes.xml";
    int lastVersion = -1;
    const int killedMidRun = scenetest::runKilledWriterRounds({ dir.file().getFullPathName() }, 300, [&](int round) {
        const int version = wholeVersion(file);
        ASSERT_GE(version, 0) << "round " << round << ":\n" << file.loadFileAsString().substring(0, 400);
        ASSERT_GE(version, lastVersion) << "an older version came back";
        lastVersion = version;
        // Every state page left behind is whole: its name is the hash of its bytes.
        for (const auto& page :
             (dir / "live-scene-pages")
                 .findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.tavrelscene"))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE(page.loadFileAsData(bytes));
            ASSERT_EQ(ScenePages::hashOf(bytes) + ".tavrelscene", page.getFileName()) << "round " << round;
        }
    });
    EXPECT_GT(lastVersion, 200) << "the writer hardly ran";
    EXPECT_EQ(killedMidRun, 300);

    // The temporary files of the writes the kills cut short go when the store
    // starts on the folder; the file it then reads is the last whole one.
    const auto pages = dir / "live-scene-pages";
    RecordProperty("temporary_leftovers", temporaryNames(dir.file()).size() + temporaryNames(pages).size());
    scenetest::FakeHost host;
    SceneStore store(host, dir.file());
    store.loadLiveScenes();
    EXPECT_TRUE(temporaryNames(dir.file()).isEmpty()) << temporaryNames(dir.file()).joinIntoString(", ");
    EXPECT_TRUE(temporaryNames(pages).isEmpty()) << temporaryNames(pages).joinIntoString(", ");
    EXPECT_EQ(wholeVersion(file), lastVersion);
}
