#include "plugins/TavrelDAWPluginScanner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The built program is its own scanner worker: the scanner the main component
// installs starts the program's executable with "tavreldaw-plugin-scan", and
// the answers equal what the format finds in this process.
TEST(ProgramScanWorker, BuiltProgramScansAsWorkerLikeAnInProcessScan)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv reports("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports").getFullPathName());
    tavreltest::ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", (dir / "settings").getFullPathName());
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    juce::VST3PluginFormat vst3;
    TavrelDAWPluginScan::TavrelDAWPluginScanner scanner { juce::File(TAVRELDAW_BINARY) };
    juce::StringArray bundles {
        juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestSynth.vst3").getFullPathName()
    };
    if (juce::File("/usr/lib/vst3/ZamComp.vst3").isDirectory())
        bundles.add("/usr/lib/vst3/ZamComp.vst3");
    for (const auto& bundle : bundles)
    {
        juce::OwnedArray<juce::PluginDescription> inProcess, viaProgram;
        vst3.findAllTypesForFile(inProcess, bundle);
        EXPECT_TRUE(scanner.findPluginTypesFor(vst3, viaProgram, bundle));
        ASSERT_EQ(viaProgram.size(), inProcess.size()) << bundle;
        for (int i = 0; i < inProcess.size(); ++i)
            EXPECT_TRUE(viaProgram[i]->isDuplicateOf(*inProcess[i])) << bundle;
    }
    EXPECT_FALSE(scanner.takeScanInconclusive());
    // The program's worker left no settings or log of a normal start behind.
    EXPECT_FALSE((dir / "settings").getChildFile("boot-recovery.flag").exists());
}
