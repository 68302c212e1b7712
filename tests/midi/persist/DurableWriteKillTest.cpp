// A real writer process is killed with SIGKILL at random moments of a durable
// write: whatever the moment, the map file holds the old bytes or the new
// ones, whole.
#include "PersistTestSupport.h"

#include "midi/persist/CcMapFile.h"
#include "midi/persist/DurableFileIo.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The CC map of a player with 1,000 bound controls: a realistic size, and
// large enough that the write takes a measurable time.
juce::String bigCcMapText(const juce::String& transactionId)
{
    std::map<MidiRouteKey, MidiTargetRef> routes;
    for (int i = 0; i < 1000; ++i)
    {
        MidiRouteKey k;
        k.source = "midi:Teclado " + juce::String(i / 100);
        k.channel = 1 + (i / 10) % 16;
        k.number = 1 + i % 31;
        k.isNote = (i % 7) == 0;
        MidiTargetRef t;
        t.slot = i % 4;
        t.param = i;
        t.name = "Canal " + juce::String(1 + i % 14) + " Volume";
        t.id = "vol" + juce::String(i % 14);
        t.pluginId = "internal:timbres";
        routes[k] = t;
    }
    return mapXmlToText(*CcMapFile::toXml(routes, {}, transactionId, nullptr));
}

using Writer = tavreltest::PipedChild;

Writer spawnWriter(const juce::File& target, const juce::File& source)
{
    return tavreltest::spawnPiped(
        { TAVREL_MAP_WRITER_CHILD, target.getFullPathName().toStdString(), source.getFullPathName().toStdString() });
}

// Waits for the child's "R" (the write is about to start).
bool waitReady(const Writer& w)
{
    char c = 0;
    return ::read(w.out, &c, 1) == 1 && c == 'R';
}

int reap(Writer& w)
{
    return tavreltest::reapPiped(w);
}

TEST(DurableWriteKill, FileIsAlwaysTheOldOrTheNewAfterSigkillAtRandomPoints)
{
    const juce::File program(TAVREL_MAP_WRITER_CHILD);
    ASSERT_TRUE(program.existsAsFile()) << program.getFullPathName();
    tavreltest::TempDir dir;
    const auto target = dir / CcMapFile::fileName;
    const auto oldText = bigCcMapText("11111111111111111111111111111111");
    const auto newText = bigCcMapText("22222222222222222222222222222222");
    const auto source = dir.file().getParentDirectory().getNonexistentChildFile("map-writer-source", ".xml");
    ASSERT_TRUE(source.replaceWithText(newText));
    const auto oldBytes = persisttest::bytesOf(oldText);
    const auto newBytes = persisttest::bytesOf(newText);

    // How long a whole write takes here, from "R" to the exit.
    std::vector<double> durations;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(writeFileDurably(target, oldBytes));
        auto w = spawnWriter(target, source);
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(waitReady(w));
        const auto start = std::chrono::steady_clock::now();
        const int status = reap(w);
        durations.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(persisttest::readRaw(target), newBytes);
    }
    std::sort(durations.begin(), durations.end());
    const double window = std::max(200.0, durations[2]);

    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> delay(0.0, window);
    int sawOld = 0, sawNew = 0, leftovers = 0;
    constexpr int kills = 300;
    for (int i = 0; i < kills; ++i)
    {
        ASSERT_TRUE(writeFileDurably(target, oldBytes));
        auto w = spawnWriter(target, source);
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(waitReady(w));
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay(random)));
        ::kill(w.pid, SIGKILL);
        reap(w);

        const auto bytes = persisttest::readRaw(target);
        const bool isOld = bytes == oldBytes;
        const bool isNew = bytes == newBytes;
        ASSERT_TRUE(isOld || isNew) << "kill " << i << " left " << bytes.getSize() << " bytes of something else";
        sawOld += isOld ? 1 : 0;
        sawNew += isNew ? 1 : 0;
        // A kill before the rename leaves the writer's temporary file: the
        // map itself is untouched, the leftover is cleared here.
        for (const auto& f : dir.file().findChildFiles(juce::File::findFiles, false))
            if (f != target)
            {
                ++leftovers;
                f.deleteFile();
            }
    }
    source.deleteFile();
    RecordProperty("write_us", juce::String(durations[2], 0).toStdString());
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
    RecordProperty("temporary_leftovers", leftovers);
    // Kills landed on both sides of the rename.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}
} // namespace
