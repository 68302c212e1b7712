// The instrument on a host machine that has no JACK: its module must load
// without JACK's library. A small host of ours (linked with nothing of the
// program's stack) loads it in a private mount namespace in which JACK's
// library file reads as empty.
#include "support/SharedLibraries.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <utility>

namespace
{
juce::File moduleFile()
{
    return juce::File(TAVREL_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/TavrelDAW.so");
}
} // namespace

// None of the program's JACK or studio media libraries: a host machine without
// them still loads the instrument.
TEST(PluginModuleLinks, TheModuleNamesNeitherJackNorTheMediaEncoders)
{
    const auto needed = tavreltest::neededLibraries(moduleFile());
    ASSERT_FALSE(needed.isEmpty()) << "readelf gave nothing for " << moduleFile().getFullPathName();
    EXPECT_TRUE(needed.contains("libc.so.6")) << needed.joinIntoString(" ");
    for (const auto* prefix :
         { "libjack", "libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libx264" })
        for (const auto& library : needed)
            EXPECT_FALSE(library.startsWith(prefix)) << library;
}

namespace
{
// Runs our small host on the module, through `prefix` (a command and its
// arguments that end by running the rest), and returns its output and status.
std::pair<juce::String, juce::uint32> runProbe(juce::StringArray prefix)
{
    prefix.add(TAVREL_VST3_LOAD_PROBE);
    prefix.add(moduleFile().getFullPathName());
    juce::ChildProcess child;
    if (!child.start(prefix))
        return { "could not start " + prefix.joinIntoString(" "), 255u };
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(120000);
    return { output, child.getExitCode() };
}
} // namespace

TEST(PluginWithoutJack, TheInstrumentLoadsWhereJacksLibraryIsMissing)
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };

    // The file the dynamic loader opens for "libjack.so.0" on this machine.
    const auto library = tavreltest::sharedLibraryFile("libjack.so.0");
    ASSERT_TRUE(library.existsAsFile()) << "this machine has no JACK library to hide";

    // Here, with JACK, the host loads the instrument.
    const auto [withJack, withJackStatus] = runProbe({});
    EXPECT_EQ(withJackStatus, 0u) << withJack;
    EXPECT_TRUE(withJack.contains("jack: present\nloaded")) << withJack;

    // In a mount namespace of its own where that file reads as empty, JACK is
    // gone for the host, and the instrument still loads and restores a state.
    const auto [withoutJack, withoutJackStatus] = runProbe(tavreltest::withFilesHidden({ library.getFullPathName() }));
    EXPECT_EQ(withoutJackStatus, 0u) << withoutJack;
    EXPECT_TRUE(withoutJack.contains("jack: absent\nloaded")) << withoutJack;
}
