#include "app/QuitWatchdog.h"
#include "platform/QuitSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace
{
// The program's log, on the error output where the death test reads it.
struct ErrorOutputLog : juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        std::fflush(stderr);
    }
};
} // namespace

// A quit stalled for good in one of its steps (here, a device close that never
// returns) ends at the watchdog's limit with status 1, and the log names the
// step it stood at. Without the watchdog the stalled step runs its whole 60 s
// and the process ends with status 0.
TEST(QuitWatchdogDeathTest, AQuitStalledInAStepEndsAtTheLimitAndNamesTheStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            ErrorOutputLog log;
            juce::Logger::setCurrentLogger(&log);
            QuitWatchdog watchdog(1000);
            watchdog.arm();
            tavrelplatform::quitsteps::begin("pedido de saida; novas operacoes recusadas");
            tavrelplatform::quitsteps::step("som: fechando o dispositivo de audio");
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "ENCERRAMENTO: a saida passou de 1 s parada em \"som: fechando o dispositivo de audio\"; o processo termina agora");
    // The child ended at its limit, well before its stall did.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
}

// The watch fires once its limit has passed without the quit ending...
TEST(QuitWatchdog, FiresWhenTheQuitOutlastsItsLimit)
{
    std::promise<int> fired;
    auto firedLimit = fired.get_future();
    QuitWatchdog watchdog(20, [&fired](int limitMs) { fired.set_value(limitMs); });
    watchdog.arm();
    ASSERT_EQ(firedLimit.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(firedLimit.get(), 20);
}

// ...and never for a quit that ended, nor before it was asked for.
TEST(QuitWatchdog, AQuitThatEndedOrNeverBeganIsNotCut)
{
    int overruns = 0;
    {
        QuitWatchdog watchdog(60000, [&overruns](int) { ++overruns; });
        watchdog.arm();
        watchdog.disarm(); // joins the watch
        watchdog.arm();    // a second request after the end starts nothing
    }
    {
        QuitWatchdog neverArmed(0, [&overruns](int) { ++overruns; });
    }
    EXPECT_EQ(overruns, 0);
}
