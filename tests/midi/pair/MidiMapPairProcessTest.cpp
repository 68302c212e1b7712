// Real second instances on one settings folder (tavrel_map_pair_tool).
#include "PairTestSupport.h"

#include <gtest/gtest.h>

using namespace pairtest;

namespace
{
// The tool's path goes first because ChildProcess::start runs element 0 as the program. Each
// argument stays an element of its own, so a folder name with spaces is not split.
juce::StringArray toolArgs(std::initializer_list<juce::String> rest)
{
    juce::StringArray args { TAVREL_MAP_PAIR_TOOL };
    for (const auto& a : rest)
        args.add(a);
    return args;
}
} // namespace

TEST(MapPairProcesses, SecondInstanceBeginFailsAfterTwoSecondsWhileTheFirstWrites)
{
    tavreltest::TempDir dir;
    juce::ChildProcess holder;
    ASSERT_TRUE(holder.start(toolArgs({ "hold", dir.file().getFullPathName(), "5000" })));
    const auto flag = dir.file().getChildFile("held");
    // The tool creates "held" only after its begin succeeded, so the file proves the lock is
    // taken. 500 polls of 10 ms bound the wait to about five seconds.
    for (int i = 0; i < 500 && !flag.exists(); ++i)
        juce::Thread::sleep(10);
    ASSERT_TRUE(flag.exists());

    juce::ChildProcess second;
    ASSERT_TRUE(second.start(toolArgs({ "begin", dir.file().getFullPathName() })));
    const auto out = second.readAllProcessOutput();
    ASSERT_TRUE(out.startsWith("begin=0")) << out;
    // The child times only its own begin call, so process start-up is not part of ms. "begin=0
    // ms=2003" gives 2003.
    const int ms = out.fromFirstOccurrenceOf("ms=", false, false).getIntValue();
    EXPECT_GE(ms, 1990);
    EXPECT_LT(ms, 4500);
    // Nothing was written by the refused instance: the journal is the holder's.
    PairJournal j;
    ASSERT_TRUE(readPairJournalFile(pairTransactionJournalFile(ccFile(dir.file())), j));
    EXPECT_EQ(j.state, "pending");

    // The holder commits after its sleep, and exit code 0 means that commit returned true.
    ASSERT_TRUE(holder.waitForProcessToFinish(10000));
    EXPECT_EQ(holder.getExitCode(), 0u);
    // Once the first has finished, a second instance gets in at once.
    juce::ChildProcess third;
    ASSERT_TRUE(third.start(toolArgs({ "begin", dir.file().getFullPathName() })));
    EXPECT_TRUE(third.readAllProcessOutput().startsWith("begin=1"));
}

TEST(MapPairProcesses, DifferentSettingsFoldersDoNotWaitForEachOther)
{
    tavreltest::TempDir a, b;
    juce::ChildProcess holder;
    ASSERT_TRUE(holder.start(toolArgs({ "hold", a.file().getFullPathName(), "3000" })));
    for (int i = 0; i < 500 && !a.file().getChildFile("held").exists(); ++i)
        juce::Thread::sleep(10);
    juce::ChildProcess other;
    ASSERT_TRUE(other.start(toolArgs({ "begin", b.file().getFullPathName() })));
    const auto out = other.readAllProcessOutput();
    EXPECT_TRUE(out.startsWith("begin=1")) << out;
    // Well under the 3000 ms for which the holder keeps folder a, so a shared lock would show
    // here.
    EXPECT_LT(out.fromFirstOccurrenceOf("ms=", false, false).getIntValue(), 1000);
    holder.waitForProcessToFinish(10000);
}
