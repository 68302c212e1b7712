// A writer process (tavrel_map_pair_tool) killed part-way through a pair save,
// then a fresh start-up here: the pair on disk is always the old generation
// or the new one in both maps, never one map of each.
#include "GenerationMaps.h"
#include "PairTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace pairtest;

namespace
{
struct Run
{
    juce::String output;
    bool finished = false;
};

Run runTool(const juce::File& folder, int generation, int entries, int killAfterStep, int killAfterMs = -1)
{
    tavreltest::ScopedEnv env("TAVREL_KILL_AFTER_STEP", juce::String(killAfterStep));
    juce::ChildProcess p;
    Run r;
    if (!p.start(juce::StringArray { TAVREL_MAP_PAIR_TOOL, "save", folder.getFullPathName(), juce::String(generation),
                                     juce::String(entries) },
                 juce::ChildProcess::wantStdOut))
        return r;
    if (killAfterMs >= 0)
    {
        juce::Thread::sleep(killAfterMs);
        p.kill();
    }
    r.finished = p.waitForProcessToFinish(20000);
    r.output = p.readAllProcessOutput();
    return r;
}

// Files in the folder whose names the framework's temporary files and the
// rollback's delete names have.
juce::StringArray temporaryNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (f.getFileName().contains("_temp") || f.getFileName().startsWith(".tavreldaw-delete-"))
            names.add(f.getFileName());
    return names;
}

// A fresh start-up on the folder; the generation both maps came back with,
// or -1 (a failure is recorded) when they disagree or the pair is blocked.
// The start-up also removes what the killed writer's unfinished writes left.
int startUpGeneration(const juce::File& folder)
{
    MidiMapState state;
    QuietMapHost host;
    MidiMapPersistence maps(state, host, folder);
    maps.startUp();
    EXPECT_FALSE(maps.getFlags().pairRecoveryBlocked);
    EXPECT_TRUE(temporaryNames(folder).isEmpty()) << temporaryNames(folder).joinIntoString(", ");
    const int g = generationIn(state);
    EXPECT_GE(g, 0) << "a mixed pair after the crash";
    return maps.getFlags().pairRecoveryBlocked ? -1 : g;
}
} // namespace

TEST(MapPairCrash, KilledAfterEachDurableStepTheStartUpFindsTheOldOrTheNewPair)
{
    tavreltest::TempDir dir;
    const auto first = runTool(dir.file(), 1, 40, 0);
    ASSERT_TRUE(first.output.contains("saved=1")) << first.output;
    ASSERT_EQ(startUpGeneration(dir.file()), 1);
    const auto clean = runTool(dir.file(), 2, 40, 0);
    const int steps = clean.output.fromFirstOccurrenceOf("steps=", false, false).getIntValue();
    ASSERT_GT(steps, 10) << clean.output;
    ASSERT_EQ(startUpGeneration(dir.file()), 2);

    int current = 2, oldKept = 0, newKept = 0;
    for (int k = 1; k <= steps; ++k)
    {
        const auto r = runTool(dir.file(), current + 1, 40, k);
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.output.contains("saved=")) << "step " << k << " was not reached: " << r.output;
        const int g = startUpGeneration(dir.file());
        ASSERT_TRUE(g == current || g == current + 1) << "after step " << k << ": generation " << g;
        (g == current ? oldKept : newKept) += 1;
        current = g;
        if (HasFailure())
            break;
    }
    // Early deaths keep the old pair; a death after the commit keeps the new one.
    EXPECT_GT(oldKept, 0);
    EXPECT_GT(newKept, 0);
    RecordProperty("durable_steps", steps);
}

TEST(MapPairCrash, SigkillAtRandomPointsNeverLeavesAMixedPair)
{
    tavreltest::TempDir dir;
    ASSERT_TRUE(runTool(dir.file(), 1, 400, 0).output.contains("saved=1"));
    // How long a whole run takes here: the kills are spread over it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(runTool(dir.file(), 2, 400, 0).output.contains("saved=1"));
    const int span = juce::jmax(2, (int) (juce::Time::getMillisecondCounterHiRes() - start));
    ASSERT_EQ(startUpGeneration(dir.file()), 2);

    std::mt19937 random(20261214);
    int current = 2, kills = 0, completed = 0;
    for (int i = 0; i < 300 && !HasFailure(); ++i)
    {
        const int delay = std::uniform_int_distribution<int>(0, span)(random);
        const auto r = runTool(dir.file(), current + 1, 400, 0, delay);
        ASSERT_TRUE(r.finished);
        (r.output.contains("saved=1") ? completed : kills) += 1;
        const int g = startUpGeneration(dir.file());
        ASSERT_TRUE(g == current || g == current + 1) << "kill " << i << " after " << delay << " ms: " << g;
        current = g;
    }
    EXPECT_GT(kills, 100);
    RecordProperty("kills", kills);
    RecordProperty("completed", completed);
}

// The temporary files of interrupted writes of every file of the pair (the
// maps, their last-good copies, the journal, copies kept aside) and a
// rollback's delete name go at start-up; other files in the settings folder,
// temporary or not, stay.
TEST(MapPairCrash, StartUpRemovesTheTemporaryFilesOfInterruptedWrites)
{
    tavreltest::TempDir dir;
    ASSERT_TRUE(runTool(dir.file(), 1, 40, 0).output.contains("saved=1"));
    juce::Array<juce::File> stale;
    for (const auto& target :
         { ccFile(dir.file()), noteFile(dir.file()), lastGood(ccFile(dir.file())), lastGood(noteFile(dir.file())),
           dir / "midi-cc-map.xml.pair-transaction", dir / "midi-note-map.xml.corrupt-123456" })
    {
        stale.add(juce::TemporaryFile(target).getFile());
        ASSERT_TRUE(stale.getLast().replaceWithText("<MIDIMAP schema=\"1\" compl"));
    }
    stale.add(dir / (".tavreldaw-delete-" + juce::String::repeatedString("0f", 16)));
    ASSERT_TRUE(stale.getLast().replaceWithText("old map"));
    const juce::File kept[] = { dir / "TavrelDAW_temp5e.settings", dir / ".live-scenes_temp1.xml",
                                dir / "midi-cc-map.xml.notes", dir / "outro_temp3.xml" };
    for (const auto& f : kept)
        ASSERT_TRUE(f.replaceWithText("keep"));

    MidiMapState state;
    QuietMapHost host;
    MidiMapPersistence maps(state, host, dir.file());
    maps.startUp();
    EXPECT_FALSE(maps.getFlags().pairRecoveryBlocked);
    EXPECT_EQ(generationIn(state), 1);
    for (const auto& f : stale)
        EXPECT_FALSE(f.exists()) << f.getFileName();
    for (const auto& f : kept)
        EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
}
