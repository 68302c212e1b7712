// SoundFont import with a real SoundFont from a Debian package (timgm6mb-soundfont):
// copied into the SoundFont folder and loaded, loaded in place from inside it, an
// older copy replaced, a failed copy logged without leftovers, a gone opener ignored.
#include "LibrarySandbox.h"

#include "library/SoundFontImport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

struct Opener
{
    std::shared_ptr<SoundFontImport::Owner> owner = std::make_shared<SoundFontImport::Owner>();
    int refreshes = 0, rebuilds = 0;
    juce::Array<juce::File> loaded;
    bool loadResult = true;
    // The copy runs on a thread of its own: the opener hears of its end on the
    // message thread, by a load or a refresh.
    int ends() const { return refreshes + loaded.size(); }
    bool waitForEnd(int before) const
    {
        return tavreltest::pumpUntil([this, before] { return ends() > before; }, 20000);
    }
    Opener()
    {
        owner->refreshChannelStrips = [this] { ++refreshes; };
        owner->rebuildTimbreList = [this] { ++rebuilds; };
        owner->loadIntoChannel = [this](int channel, const juce::File& f) {
            EXPECT_EQ(channel, 5);
            loaded.add(f);
            return loadResult;
        };
    }
};
} // namespace

TEST(SoundFontImport, CopiesIntoTheFolderAndLoadsTheCopy)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    const auto folder = SoundFontImport::soundFontFolder();
    EXPECT_EQ(folder, box.root.getChildFile("data/SoundFonts"));
    Opener opener;
    SoundFontImport(opener.owner, 5, folder).onSoundFontChosen(timGm);
    ASSERT_TRUE(opener.waitForEnd(0));
    const auto copy = folder.getChildFile("TimGM6mb.sf2");
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_EQ(copy.getSize(), timGm.getSize());
    EXPECT_FALSE(folder.getChildFile("TimGM6mb.sf2.importando").exists());
    EXPECT_EQ(opener.rebuilds, 1);
    ASSERT_EQ(opener.loaded.size(), 1);
    EXPECT_EQ(opener.loaded[0], copy);
    EXPECT_EQ(opener.refreshes, 0);

    // A file inside the folder (or a sub-folder) loads in place.
    const auto inside = folder.getChildFile("sub/Mine.sf2");
    inside.getParentDirectory().createDirectory();
    ASSERT_TRUE(timGm.copyFileTo(inside));
    SoundFontImport(opener.owner, 5, folder).importSoundFontFile(inside);
    ASSERT_TRUE(opener.waitForEnd(1));
    ASSERT_EQ(opener.loaded.size(), 2);
    EXPECT_EQ(opener.loaded[1], inside);
    EXPECT_FALSE(folder.getChildFile("Mine.sf2").exists());

    // A file of the same name from elsewhere replaces the older copy; a failed load
    // keeps the copy and refreshes the strips.
    const auto other = box.root.getChildFile("elsewhere/TimGM6mb.sf2");
    other.getParentDirectory().createDirectory();
    other.replaceWithText("not really a soundfont");
    opener.loadResult = false;
    SoundFontImport(opener.owner, 5, folder).importSoundFontFile(other);
    ASSERT_TRUE(opener.waitForEnd(2));
    EXPECT_EQ(copy.loadFileAsString(), "not really a soundfont");
    EXPECT_EQ(opener.refreshes, 1);
}

TEST(SoundFontImport, CancelledFailedAndOrphanedImports)
{
    librarytest::Sandbox box;
    Opener opener;
    const auto folder = SoundFontImport::soundFontFolder();
    // Cancelled chooser: only the strips are refreshed.
    SoundFontImport(opener.owner, 5, folder).onSoundFontChosen({});
    ASSERT_TRUE(opener.waitForEnd(0));
    EXPECT_EQ(opener.refreshes, 1);
    EXPECT_TRUE(opener.loaded.isEmpty());

    // The folder cannot hold files (a plain file stands in its place): the copy fails.
    const auto source = box.root.getChildFile("Piano.sf2");
    source.replaceWithText("sf2");
    const auto blocked = box.root.getChildFile("blocked");
    blocked.replaceWithText("a file, not a folder");
    librarytest::LogLines log;
    SoundFontImport(opener.owner, 5, blocked).importSoundFontFile(source);
    ASSERT_TRUE(opener.waitForEnd(1));
    EXPECT_EQ(log.count("SF2: falha ao copiar para " + blocked.getChildFile("Piano.sf2").getFullPathName()), 1);
    EXPECT_EQ(opener.refreshes, 2);
    EXPECT_EQ(opener.rebuilds, 0);
    EXPECT_TRUE(opener.loaded.isEmpty());

    // The opener is gone while the chooser was open: the file is ignored.
    SoundFontImport orphan(opener.owner, 5, folder);
    opener.owner.reset();
    orphan.onSoundFontChosen(source);
    tavreltest::pumpFor(200);
    EXPECT_FALSE(folder.getChildFile("Piano.sf2").exists());
}
