// Reading files each on a thread of its own, waited for a bounded time: a
// reading that answers comes back at once; one held past the bound leaves its
// caller empty-handed, starts no second reading of the file while it is held,
// and when it ends its result is kept for the next read and the caller is told.
#include "library/BoundedFileReads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// A gate a reading waits at until the test opens it.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void pass()
    {
        std::unique_lock<std::mutex> held(lock);
        opened.wait(held, [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> held(lock);
        open = true;
        opened.notify_all();
    }
};

// Waits (for at most ten seconds) until a flag is set.
bool waitFor(const std::atomic<int>& value, int atLeast)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (value.load() < atLeast)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST(BoundedFileReads, AnAnsweringReadComesBackAndAHeldOneIsKeptForTheNextRead)
{
    auto told = std::make_shared<std::atomic<int>>(0);
    BoundedFileReads reads(std::chrono::milliseconds(100), [told] { ++*told; });
    const juce::File quick("/nowhere/quick.ns4b"), slow("/nowhere/slow.ns4b");

    // Generous for a reading that answers at once.
    BoundedFileReads patient(std::chrono::seconds(10));
    EXPECT_EQ(patient.read<int>(quick, "bundle", [] { return 7; }), std::optional<int>(7));
    EXPECT_EQ(patient.lateReadings(), 0);

    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<std::atomic<int>>(0);
    auto reading = [gate, started] {
        ++*started;
        gate->pass();
        return 42;
    };
    EXPECT_EQ(reads.read<int>(slow, "bundle", reading), std::nullopt);
    EXPECT_EQ(reads.lateReadings(), 1);
    // While it is held, the file is not read a second time, and answers nothing.
    EXPECT_EQ(reads.read<int>(slow, "bundle", reading), std::nullopt);
    EXPECT_EQ(started->load(), 1);
    // Other files and other readings of the same file go on meanwhile.
    EXPECT_EQ(reads.read<int>(quick, "bundle", [] { return 5; }), std::optional<int>(5));
    EXPECT_EQ(told->load(), 0);

    gate->release();
    ASSERT_TRUE(waitFor(*told, 1)) << "the late reading's end was never told";
    // The kept result, once, without reading again; then the file is read anew.
    EXPECT_EQ(reads.read<int>(slow, "bundle", [] { return -1; }), std::optional<int>(42));
    EXPECT_EQ(started->load(), 1);
    EXPECT_EQ(reads.read<int>(slow, "bundle", [] { return 43; }), std::optional<int>(43));
    EXPECT_EQ(told->load(), 1);
}

// A reading left behind owns what it touches: the object that started it may go first.
TEST(BoundedFileReads, AReadingLeftBehindOutlivesItsCaller)
{
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<int>>(0);
    {
        BoundedFileReads reads(std::chrono::milliseconds(50), [ended] { ++*ended; });
        EXPECT_EQ(reads.read<juce::String>(juce::File("/nowhere/held.npno"), "npno",
                                           [gate] {
                                               gate->pass();
                                               return juce::String("Grand");
                                           }),
                  std::nullopt);
    }
    gate->release();
    EXPECT_TRUE(waitFor(*ended, 1));
}
