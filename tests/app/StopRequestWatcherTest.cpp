#include "app/StopRequestWatcher.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

// A stop signal reaches the message thread as one call with its name (the
// process goes on); signals read together make one call; after the watcher
// the signals have their earlier actions again.
TEST(StopRequestWatcher, SignalsReachTheMessageThreadAsRequests)
{
    struct sigaction before;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);

    std::vector<std::string> requests;
    {
        StopRequestWatcher watcher([&](const char* name) { requests.push_back(name); });
        ASSERT_TRUE(watcher.isWatching());

        ::raise(SIGTERM); // without the watcher this would end the test process
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return requests.size() == 1; }, 2000));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], "SIGTERM");

        ::raise(SIGINT);
        ::raise(SIGINT);
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return requests.size() == 2; }, 2000));
        tavreltest::pumpFor(100);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], "SIGINT");
    }

    struct sigaction after;
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
