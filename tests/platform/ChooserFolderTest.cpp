// Where the file choosers open, for a user whose home lacks the folders the
// system names (a fresh account has no Documents, Music or Videos).
#include "platform/ChooserFolder.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrelplatform;

struct FreshHome
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", dir.file().getFullPathName() };
    tavreltest::ScopedEnv config { "XDG_CONFIG_HOME", dir.file().getChildFile(".config").getFullPathName() };
    juce::File root() const { return dir.file(); }
};
} // namespace

TEST(ChooserFolder, SystemFoldersThatAreMissingOpenAtHome)
{
    FreshHome h;
    for (const auto kind : { juce::File::userDocumentsDirectory, juce::File::userMusicDirectory,
                             juce::File::userMoviesDirectory })
    {
        ASSERT_FALSE(juce::File::getSpecialLocation(kind).exists()) << (int) kind;
        EXPECT_EQ(chooserfolder::special(kind), h.root()) << (int) kind;
    }
    // Once the player made it, the chooser opens there.
    ASSERT_TRUE(h.root().getChildFile("Documents").createDirectory());
    EXPECT_EQ(chooserfolder::special(juce::File::userDocumentsDirectory), h.root().getChildFile("Documents"));
}

TEST(ChooserFolder, NearestExistingFolderOnTheWayUp)
{
    FreshHome h;
    const auto shows = h.root().getChildFile("Cultos");
    ASSERT_TRUE(shows.createDirectory());
    const auto file = shows.getChildFile("domingo.xml");
    ASSERT_TRUE(file.replaceWithText("x"));
    struct Case
    {
        juce::File wanted, expected;
    } cases[] = {
        { shows, shows },
        { shows.getChildFile("2026/dezembro"), shows },
        { file, shows }, // a file is not a folder to open in
        { h.root().getChildFile("sumiu"), h.root() },
        { juce::File(), h.root() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooserfolder::existing(c.wanted), c.expected) << c.wanted.getFullPathName();

    // A save proposal keeps its name and moves into a folder that exists.
    EXPECT_EQ(chooserfolder::proposal(h.root().getChildFile("Documents/TavrelDAW-MIDI.tavreldaw-midi.xml")),
              h.root().getChildFile("TavrelDAW-MIDI.tavreldaw-midi.xml"));
    EXPECT_EQ(chooserfolder::proposal(shows.getChildFile("culto.tavreldaw-service")),
              shows.getChildFile("culto.tavreldaw-service"));
}
