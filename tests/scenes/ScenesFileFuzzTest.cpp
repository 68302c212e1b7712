#include "scenes/SceneXml.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The reader of the scenes file under a bounded fuzz run, seeded with a file
// of filled scenes and a setlist as the store writes it.
TEST(ScenesFileFuzz, ReaderSurvivesABoundedFuzzRun)
{
    const juce::File fuzzer(TAVREL_SCENES_FILE_FUZZER);
    if (!fuzzer.existsAsFile())
        GTEST_SKIP() << "the scenes file fuzzer is not built (scripts/test.sh builds fuzz/): "
                     << fuzzer.getFullPathName();

    tavreltest::TempDir corpus;
    SceneSlots slots {};
    for (int i : { 0, 3, 9 })
    {
        auto& s = slots[(size_t) i];
        s.filled = true;
        s.name = "Cena " + juce::String(i);
        s.engineSha256 = juce::String::repeatedString("5a", 32);
        s.hasLive = s.hasMaster = s.hasPunch = true;
        s.channels[(size_t) i].timbre = "Grand Piano";
    }
    SceneSetlist setlist;
    setlist.size = 3;
    setlist.scenes = { 3, 0, 9 };
    setlist.pos = 1;
    corpus.file().getChildFile("full.xml").replaceWithText(makeLiveScenesXml(slots, setlist, 3)->toString());
    corpus.file().getChildFile("old.xml").replaceWithText(
        "<LIVESCENES active=\"0\"><SCENE index=\"0\" filled=\"1\">"
        "<L i=\"0\" oct=\"-2\" timbre=\"PAD LP\"/></SCENE></LIVESCENES>");

    juce::ChildProcess p;
    ASSERT_TRUE(p.start(juce::StringArray { fuzzer.getFullPathName(), "-max_total_time=30", "-timeout=10",
                                            "-rss_limit_mb=2048", "-max_len=8192", "-seed=1", "-print_final_stats=1",
                                            corpus.file().getFullPathName() }));
    const juce::String out = p.readAllProcessOutput();
    ASSERT_TRUE(p.waitForProcessToFinish(120000)) << out.getLastCharacters(6000);
    EXPECT_EQ(p.getExitCode(), 0u) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer")) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("scenes file fuzzer:")) << out.getLastCharacters(6000);
}
