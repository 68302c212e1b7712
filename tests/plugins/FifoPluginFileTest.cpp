// A FIFO named like a plug-in in a scanned folder: the scan's file details
// come back at once and call it unreadable. A plain open of it would hold the
// scan (and its cancel, and the quit) until something wrote to it; the
// watchdog fails the test instead (and opens the other end so it ends).
#include "plugins/PluginEnvironment.h"
#include "support/FifoReader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(FifoPluginFile, TheFileDetailsCallAFifoUnreadableAtOnce)
{
    tavreltest::TempDir dir;
    const auto fifo = dir / "Falso.vst3";
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    TavrelDAWPluginScan::PluginEnvironment env;
    ASSERT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] {
        env = TavrelDAWPluginScan::probePluginEnvironment(fifo.getFullPathName(), nullptr);
    }));
    EXPECT_EQ(env.permissions, "not-readable");

    // A regular file of that name is readable: the row tells the two apart.
    ASSERT_TRUE(fifo.deleteFile());
    ASSERT_TRUE(fifo.replaceWithText("x"));
    EXPECT_EQ(TavrelDAWPluginScan::probePluginEnvironment(fifo.getFullPathName(), nullptr).permissions, "readable");
}
