#include "platform/JackQuitCloses.h"

#include "platform/JackShutdownGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jqc = tavrelplatform::jackquitcloses;

namespace
{
// Stands for a client whose deletion is its close: records where and in
// which turn it went.
struct Recorded
{
    Recorded(int n, std::vector<int>& o, std::mutex& l, std::vector<std::thread::id>& t) : number(n), order(o), lock(l), threads(t) {}
    ~Recorded()
    {
        const std::lock_guard<std::mutex> held(lock);
        order.push_back(number);
        threads.push_back(std::this_thread::get_id());
    }
    int number;
    std::vector<int>& order;
    std::mutex& lock;
    std::vector<std::thread::id>& threads;
};

// A close that does not end until the test lets it (a server that does not answer).
struct Unanswered
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> entered { false }, ended { false };
    };
    explicit Unanswered(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
    ~Unanswered()
    {
        gate->entered.store(true);
        std::unique_lock<std::mutex> waiting(gate->lock);
        gate->opened.wait(waiting, [this] { return gate->open; });
        gate->ended.store(true);
    }
    std::shared_ptr<Gate> gate;
};

template <typename Done>
bool within(int ms, Done&& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

// Outside a quit an owner's client goes at once, where it is let go; in the
// quit the collected clients go after it, in the order given, on a thread
// other than the caller's.
TEST(JackQuitCloses, CollectedClosesRunInTheirOrderOffTheCallingThread)
{
    std::vector<int> order;
    std::mutex lock;
    std::vector<std::thread::id> threads;
    jqc::letGo(std::make_shared<Recorded>(0, order, lock, threads));
    ASSERT_EQ(order, std::vector<int>({ 0 }));
    EXPECT_EQ(threads[0], std::this_thread::get_id());

    jqc::collect();
    for (int n = 1; n <= 3; ++n)
        jqc::letGo(std::make_shared<Recorded>(n, order, lock, threads));
    EXPECT_EQ(jqc::collected(), 3);
    EXPECT_EQ(order.size(), 1u) << "nothing collected goes before the closes are run";
    EXPECT_TRUE(jqc::closeCollected(10000));
    const std::lock_guard<std::mutex> held(lock);
    ASSERT_EQ(order, std::vector<int>({ 0, 1, 2, 3 }));
    for (size_t i = 1; i < threads.size(); ++i)
        EXPECT_NE(threads[i], std::this_thread::get_id());
    EXPECT_EQ(jqc::collected(), 0);
}

// A close that does not answer holds the caller only to the bound; it is
// left running, the library counts as stuck from then on, and the close
// still ends (with the ones after it) once it is answered.
TEST(JackQuitCloses, AnUnansweredCloseIsLeftRunningAtTheBound)
{
    auto gate = std::make_shared<Unanswered::Gate>();
    std::vector<int> order;
    std::mutex lock;
    std::vector<std::thread::id> threads;
    jqc::collect();
    jqc::letGo(std::make_shared<Unanswered>(gate));
    jqc::letGo(std::make_shared<Recorded>(1, order, lock, threads));

    // Far past the bound, the close is answered anyway: a caller that waits
    // for it fails the test instead of hanging it.
    std::thread backstop([gate] {
        std::unique_lock<std::mutex> waiting(gate->lock);
        gate->opened.wait_for(waiting, std::chrono::seconds(5), [&] { return gate->open; });
        gate->open = true;
        waiting.unlock();
        gate->opened.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(jqc::closeCollected(200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(gate->entered.load());
    EXPECT_FALSE(gate->ended.load());
    EXPECT_TRUE(jqc::leftRunning());
    EXPECT_TRUE(JackShutdownGate::libraryStuck());

    {
        const std::lock_guard<std::mutex> held(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    backstop.join();
    EXPECT_TRUE(within(10000, [&] {
        const std::lock_guard<std::mutex> held(lock);
        return order.size() == 1;
    })) << "the closes after it ran once it was answered";
    EXPECT_TRUE(gate->ended.load());
}
