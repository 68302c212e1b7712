// A writer process killed at a few hundred random instants always leaves the
// scenes file whole: the old version or the new one, never a mix or a cut.
#include "KillWriterRounds.h"
#include "scenes/ScenePages.h"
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

} // namespace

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
}
