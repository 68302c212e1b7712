// The start's own files replaced by FIFOs (the settings file, the recovery
// strikes): the start check comes back at once. A plain open of either would
// hold the start for good, before any window; the watchdog fails the test
// instead (and opens the other end so it ends).
#include "LogCapture.h"
#include "QaFolders.h"
#include "app/BootRecovery.h"
#include "app/SettingsStartCheck.h"
#include "platform/AppSettings.h"
#include "support/FifoReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavreltest;

namespace
{
bool isFifo(const juce::File& f)
{
    struct stat info;
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode);
}
} // namespace

// A settings file that is a FIFO is unreadable: it is moved aside (still the
// same FIFO) and the player is told, as for any unreadable settings file.
TEST(FifoStartFiles, ASettingsFifoIsMovedAsideAtOnce)
{
    QaFolders folders;
    LogCapture logs;
    const auto settings = settingsFileOptions().getDefaultFile();
    ASSERT_TRUE(makeFifo(settings));
    SettingsStartCheck::Result result;
    ASSERT_TRUE(returnsWithin(std::chrono::milliseconds(3000), { settings }, [&] {
        result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    }));
    EXPECT_FALSE(isFifo(settings));
    EXPECT_TRUE(isFifo(folders / "TavrelDAW.settings.unreadable-1"));
    EXPECT_FALSE(result.notices.isEmpty());
}

// A strikes file that is a FIFO after a crash reads as no strike yet: the
// recovery counts this start as the first and writes a real file in its place.
TEST(FifoStartFiles, AStrikesFifoCountsAsNone)
{
    QaFolders folders;
    LogCapture logs;
    ASSERT_TRUE(bootRecoveryFlagFile().replaceWithText("crash"));
    const auto strikes = bootRecoveryStrikesFile();
    ASSERT_TRUE(makeFifo(strikes));
    ASSERT_TRUE(returnsWithin(std::chrono::milliseconds(3000), { strikes },
                              [&] { BootRecovery::runAtStart(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true)); }));
    EXPECT_FALSE(isFifo(strikes));
    EXPECT_EQ(strikes.loadFileAsString(), "1");
}
