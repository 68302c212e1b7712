// A writer process killed at a few hundred random instants always leaves the
// scenes file whole: the old version or the new one, never a mix or a cut.
#include "scenes/ScenePages.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

pid_t startWriter(const juce::File& folder, int& readFd)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(TAVREL_SCENES_KILL_WRITER, TAVREL_SCENES_KILL_WRITER, folder.getFullPathName().toRawUTF8(),
                (char*) nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    readFd = fds[0];
    return pid;
}
} // namespace

TEST(SceneFileCrash, AKilledWriterLeavesTheOldOrTheNewFile)
{
    tavreltest::TempDir dir;
    const auto file = dir / "live-scenes.xml";
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int lastVersion = -1, killedMidRun = 0;
    for (int round = 0; round < 300; ++round)
    {
        int out = -1;
        const pid_t pid = startWriter(dir.file(), out);
        ASSERT_GT(pid, 0);
        // Every third round kills at any instant, start-up included; the
        // others once the writer has written a version and is writing the next.
        if (round % 3 != 1)
        {
            char buffer[8] {};
            ASSERT_GT(::read(out, buffer, sizeof(buffer)), 0);
        }
        ::usleep((useconds_t) delayUs(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        if (WIFSIGNALED(status))
            ++killedMidRun;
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
    }
    EXPECT_GT(lastVersion, 200) << "the writer hardly ran";
    EXPECT_EQ(killedMidRun, 300);
}
