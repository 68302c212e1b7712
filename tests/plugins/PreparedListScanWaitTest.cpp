// The quit's wait on a plug-in scan is bounded: a scan step held by a file that
// never answers (here a plug-in format whose look-up opens a FIFO the plain
// way, as a stalled share or a FIFO would hold a real one) does not hold the
// cancel for good. The cancel says the scan still holds its format, and once
// the file answers the scan ends and everything can go.
#include "plugins/PreparedListScan.h"
#include "support/FifoReader.h"
#include "support/InMemoryPluginFormat.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
class HeldFormat : public tavreltest::InMemoryPluginFormat
{
public:
    explicit HeldFormat(juce::File f) : InMemoryPluginFormat("Retido"), fifo(std::move(f)) {}

    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override
    {
        entered = true;
        const int fd = ::open(fifo.getFullPathName().toRawUTF8(), O_RDONLY); // held until a writer comes
        if (fd >= 0)
            ::close(fd);
    }
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback(nullptr, "nada");
    }

    juce::File fifo;
    std::atomic<bool> entered { false };
};
} // namespace

TEST(PreparedListScanWait, ACancelDoesNotWaitForEverOnAHeldScan)
{
    tavreltest::TempDir dir;
    const auto fifo = dir / "plugin.vst3";
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    HeldFormat format(fifo);
    juce::KnownPluginList known;
    {
        TavrelDAWPluginScan::PreparedListScan scan(known, dir / "guarda.txt", {});
        scan.scanFor(format, { fifo.getFullPathName() });
        const auto start = std::chrono::steady_clock::now();
        while (!format.entered && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(format.entered.load());

        bool letGo = true;
        // Past the bound, the watchdog opens the FIFO's other end: the row fails
        // instead of hanging.
        EXPECT_TRUE(tavreltest::returnsWithin(
            std::chrono::milliseconds(TavrelDAWPluginScan::PreparedListScan::kCancelWaitMs + 10000), { fifo },
            [&] { letGo = scan.cancelAndWait(); }));
        EXPECT_FALSE(letGo);
        // The file answers; the scan sees its cancel and ends before the scan object goes.
        const int writer = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        EXPECT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(10000), { fifo },
                                              [&] { EXPECT_TRUE(scan.cancelAndWait()); }));
    }
}
