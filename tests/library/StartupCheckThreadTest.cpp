// The start-up check on its own thread: a complete record on the message
// thread with the local service up, slow and unreachable, within its budgets;
// a cancelled check posts nothing; a record for an owner that went away is
// dropped; a stop never holds the message thread longer than 40 ms.
#include "library/services/StartupCheckThread.h"

#include "ServiceSandbox.h"
#include "support/MessagePump.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

using namespace TavrelDAWServices;
namespace signing = tavreltest::signing;

namespace startupcheckthreadtest
{
struct Delivery
{
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::vector<StartupCheck>> records = std::make_shared<std::vector<StartupCheck>>();
    StartupCheckSlot slot;

    void start(int budgetMs, bool installed)
    {
        auto list = records;
        startStartupCheck(
            slot, alive, [list](const StartupCheck& c) { list->push_back(c); }, budgetMs,
            [installed] { return installed; });
    }
    ~Delivery() { stopStartupCheckThread(slot); }
};

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// A stop returns after its 40 ms wait; the rest is room for a loaded or
// sanitized machine to start the deleter. Both cases below hold their check
// far longer (a silent 5 s service, a 400 ms library walk), so a stop that
// waited for the check still fails.
constexpr double kStopReturnsWithinMs = kStartupCheckStopWaitMs + 200.0;
} // namespace startupcheckthreadtest
using namespace startupcheckthreadtest;

TEST(StartupCheckThread, LiveServiceGivesACompleteRecord)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto manifest = juce::JSON::toString(servicetest::object(
        { "schema_version", 1, "latest_version_code", 10670, "minimum_version_code", 10600, "latest_version_name",
          "1.6.70", "update_message", "", "play_store_url", endpoints::storePageUrl(), "package_id",
          endpoints::androidPackageId(), "libraries", juce::Array<juce::var>() }));
    const auto digest = juce::SHA256(manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()).toHexString();
    s.service.serveText("/app/android/update-policy-v3.json",
                        signing::envelopeText(servicetest::json(servicetest::mobilePolicyPayload(
                                                  servicetest::nowSeconds(), 1, digest, 86400, "")),
                                              servicetest::kKeyId, servicetest::signingKey(), 2));
    s.service.serveText("/app/android/manifest.json", manifest);

    Delivery d;
    d.start(TavrelDAWStartupCheckThread::kBudgetMs, true);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !d.records->empty(); }, 15000));
    const auto& r = d.records->front();
    EXPECT_TRUE(r.updateLive) << r.updateError;
    EXPECT_TRUE(r.catalogLive) << r.catalogError;
    EXPECT_EQ(r.updateStatus, 0);
    EXPECT_EQ(r.catalogStatus, 0);
    EXPECT_TRUE(r.manifest.valid);
    EXPECT_TRUE(r.librariesScanned);
    EXPECT_TRUE(r.hasInstalledLibraries);
    EXPECT_EQ(r.updatePolicy.latestVersionName, "1.6.70");
}

// No service at all (a refused port) and a service that accepts the
// connection and never answers: both fetches end with code 1 within their
// budgets, the detection still runs, and the record arrives.
TEST(StartupCheckThread, UnreachableAndSilentServicesStillDeliver)
{
    servicetest::Sandbox s;
    tavreltest::ClosedPort closed;
    tavreltest::SilentPort silent;
    struct Case
    {
        juce::String authority;
        int budgetMs;
    };
    for (const auto& c : { Case { closed.authority(), 1500 }, Case { silent.authority(), 600 } })
    {
        tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", c.authority };
        Delivery d;
        const double started = now();
        d.start(c.budgetMs, false);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return !d.records->empty(); }, 20000)) << c.authority;
        const double took = now() - started;
        const auto& r = d.records->front();
        EXPECT_EQ(r.updateStatus, 1) << c.authority;
        EXPECT_EQ(r.catalogStatus, 1) << c.authority;
        EXPECT_FALSE(r.updateLive);
        EXPECT_FALSE(r.catalogLive);
        EXPECT_TRUE(r.librariesScanned);
        EXPECT_FALSE(r.hasInstalledLibraries);
        EXPECT_TRUE(r.updateError.startsWith(endpoints::updatePolicyUrl())) << r.updateError;
        EXPECT_EQ(r.catalogError, "Catalogo bloqueado: politica assinada sem SHA-256 confiavel");
        // The policy's budget bounds the whole check when the catalog is blocked.
        EXPECT_LT(took, c.budgetMs + 2500.0) << c.authority;
    }
}

// A service that answers both documents only after the budget has passed.
TEST(StartupCheckThread, SlowServiceEndsAtTheBudget)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto slow = tavreltest::LocalHttpsService::options({ "delay_ms", 4000 });
    s.service.serveText("/app/android/update-policy-v3.json", "{}", slow);
    s.service.serveText("/app/android/manifest.json", "{}", slow);
    Delivery d;
    const double started = now();
    d.start(800, true);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !d.records->empty(); }, 20000));
    const auto& r = d.records->front();
    EXPECT_LT(now() - started, 3500.0);
    EXPECT_EQ(r.updateStatus, 1) << r.updateError;
    EXPECT_FALSE(r.updateLive);
    EXPECT_TRUE(r.librariesScanned);
    EXPECT_TRUE(r.hasInstalledLibraries);
}

// A cancel while the thread waits on a silent service: the stop returns
// within the message thread's 40 ms (the object goes to its deleter when it
// needs longer) and nothing is ever delivered. A record for an owner that has
// gone is dropped by the completion.
TEST(StartupCheckThread, CancelPostsNothingAndGoneOwnerDropsTheRecord)
{
    servicetest::Sandbox s;
    tavreltest::SilentPort silent;
    {
        tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", silent.authority() };
        Delivery d;
        d.start(5000, true);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return silent.takeConnections() > 0; }, 5000));
        const double before = now();
        stopStartupCheckThread(d.slot);
        EXPECT_LT(now() - before, kStopReturnsWithinMs);
        EXPECT_EQ(d.slot, nullptr);
        tavreltest::pumpFor(300);
        EXPECT_TRUE(d.records->empty());
    }
    {
        tavreltest::ClosedPort closed;
        tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", closed.authority() };
        Delivery d;
        d.start(400, true);
        // Not pumped: the record stays queued until the owner has gone.
        ASSERT_TRUE(d.slot->waitForThreadToExit(10000));
        d.alive->store(false);
        tavreltest::pumpFor(200);
        EXPECT_TRUE(d.records->empty());
    }
    {
        // A retry replaces the running check at once; only the new one reports.
        Delivery d;
        {
            tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", silent.authority() };
            d.start(5000, false);
            ASSERT_TRUE(tavreltest::pumpUntil([&] { return silent.takeConnections() > 0; }, 5000));
        }
        tavreltest::ClosedPort closed;
        tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", closed.authority() };
        d.start(400, true);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return !d.records->empty(); }, 10000));
        tavreltest::pumpFor(200);
        ASSERT_EQ(d.records->size(), 1u);
        EXPECT_TRUE(d.records->front().hasInstalledLibraries);
    }
}

// A check busy in a long library walk when it is stopped: the message thread
// does not wait for it; the deleter destroys it once it ends, and it posts nothing.
TEST(StartupCheckThread, SlowDetectionGoesToTheDeleter)
{
    servicetest::Sandbox s;
    tavreltest::ClosedPort closed;
    tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", closed.authority() };
    auto walking = std::make_shared<std::atomic<bool>>(false);
    Delivery d;
    auto list = d.records;
    startStartupCheck(
        d.slot, d.alive, [list](const StartupCheck& c) { list->push_back(c); }, 400,
        [walking] {
            walking->store(true);
            juce::Thread::sleep(400);
            return true;
        });
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return walking->load(); }, 10000));
    const double before = now();
    stopStartupCheckThread(d.slot);
    EXPECT_LT(now() - before, kStopReturnsWithinMs);
    EXPECT_EQ(d.slot, nullptr);
    tavreltest::pumpFor(700);
    EXPECT_TRUE(d.records->empty());
}
