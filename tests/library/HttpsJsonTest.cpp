// The start-up check's HTTPS GET against a local HTTPS service with a private
// test authority: headers, size cap, redirects, the Date header, retries,
// deadline and cancel; the date parser; the fetch caches.
#include "library/services/HttpsJson.h"

#include "ServiceSandbox.h"
#include "library/services/StateFiles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace TavrelDAWServices;
using tavreltest::LocalHttpsService;

namespace
{
// A deadline is a point on the high-resolution millisecond counter, not a duration. Each request
// therefore computes its own just before it starts, and the elapsed times below are taken from the
// same counter.
double deadlineIn(int ms)
{
    return juce::Time::getMillisecondCounterHiRes() + ms;
}
} // namespace

TEST(HttpsJson, BodyUpToTheCapWithTheFixedRequestHeaders)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    // Exactly as long as the cap of 1000 passed below; the other document has 1001 characters.
    // Together they show that the cap itself is still allowed.
    const juce::String body = juce::String::repeatedString("x", 1000);
    s.service.serveText("/exact.json", body);
    s.service.serveText("/over.json", body + "y");

    auto r = httpsGetJson(s.service.url("/exact.json"), 1000, 5000, deadlineIn(10000), nullptr);
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
    // The service stamps its answers with the current time, so only a lower bound can be checked,
    // here a moment in November 2023.
    EXPECT_GT(r.date, 1700000000);

    // One character too many fails the whole answer: the status is kept, but the body comes back
    // empty rather than cut at the cap.
    r = httpsGetJson(s.service.url("/over.json"), 1000, 5000, deadlineIn(10000), nullptr);
    EXPECT_EQ(r.error, "Resposta excedeu tamanho ou prazo");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.isEmpty());

    // A cap of 0 does not mean unlimited; a body with content exceeds it.
    r = httpsGetJson(s.service.url("/exact.json"), 0, 5000, deadlineIn(10000), nullptr);
    EXPECT_EQ(r.error, "Resposta excedeu tamanho ou prazo");

    const auto requests = s.service.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0]["accept"].toString(), "application/json");
    EXPECT_EQ(requests[0]["cache_control"].toString(), "no-cache");
}

// Statuses outside 200..299 come back with their body for the caller to
// judge; a redirect is never followed.
TEST(HttpsJson, ErrorStatusesAndRedirectsReachTheCaller)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    s.service.serveText("/missing.json", "sem isso", LocalHttpsService::options({ "status", 404 }));
    s.service.route("/moved.json",
                    LocalHttpsService::options({ "status", 302, "location", s.service.url("/other.json") }));
    s.service.serveText("/other.json", "{}");

    // error stays empty because an answer did arrive. It tells of failures to get one, while the
    // status tells what the service said.
    auto r = httpsGetJson(s.service.url("/missing.json"), 4096, 5000, deadlineIn(10000), nullptr);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "sem isso");

    // Without this the request for missing.json would still be in the log, and the exact
    // comparison of paths below would fail.
    s.service.clearRequests();
    r = httpsGetJson(s.service.url("/moved.json"), 4096, 5000, deadlineIn(10000), nullptr);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.status, 302);
    // The redirect's target is really served, so following it would work and show up here as a
    // second path.
    EXPECT_EQ(s.service.requestPaths(), juce::StringArray { "/moved.json" });
}

TEST(HttpsJson, DateHeaderAbsentOrMalformedGivesZero)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    s.service.serveText("/nodate.json", "{}", LocalHttpsService::options({ "date", "omit" }));
    // Well formed, but its year is past the last one the parser takes, which is 2100.
    s.service.serveText("/baddate.json", "{}", LocalHttpsService::options({ "date", "Tue, 14 Nov 2101 22:13:20 GMT" }));
    s.service.serveText("/date.json", "{}", LocalHttpsService::options({ "date", "Tue, 14 Nov 2023 22:13:20 GMT" }));
    for (const auto& [path, expected] : { std::pair<const char*, juce::int64> { "/nodate.json", 0 },
                                          { "/baddate.json", 0 },
                                          { "/date.json", 1700000000 } })
    {
        // A date that cannot be used does not fail the request: the body still arrives, and only
        // date is 0.
        const auto r = httpsGetJson(s.service.url(path), 4096, 5000, deadlineIn(10000), nullptr);
        EXPECT_TRUE(r.error.isEmpty()) << path;
        EXPECT_EQ(r.date, expected) << path;
        EXPECT_EQ(r.body, "{}") << path;
    }
}

// Worked values: 14 Nov 2023 22:13:20 GMT is 1,700,000,000 s; 29 Feb 2024
// 00:00:00 is 1,709,164,800 s; a second of 60 counts as 59.
TEST(HttpsJson, DateParser)
{
    const struct
    {
        const char* text;
        // 0 stands for a refused date. The type has 64 bits because the year 2100 gives
        // 4102444800, above the signed 32-bit limit of 2147483647.
        juce::int64 seconds;
    } cases[] = {
        { "Tue, 14 Nov 2023 22:13:20 GMT", 1700000000 },
        { "  Tue, 14 Nov 2023 22:13:20 GMT ", 1700000000 },
        { "Thu, 29 Feb 2024 00:00:00 GMT", 1709164800 },
        { "Wed, 31 Dec 2025 23:59:60 GMT", 1767225599 },
        { "Fri, 01 Jan 2100 00:00:00 GMT", 4102444800 },
        { "Thu, 29 Feb 2023 00:00:00 GMT", 0 }, // 2023 is not a leap year
        { "Mon, 29 Feb 2100 00:00:00 GMT", 0 }, // nor is 2100
        { "Tues, 14 Nov 2023 22:13:20 GMT", 0 },
        { "Tue, 14 nov 2023 22:13:20 GMT", 0 },
        { "Tue, 14 Nov 2101 22:13:20 GMT", 0 },
        { "Tue, 14 Nov 2019 22:13:20 GMT", 0 },
        { "Tue, 14 Nov 2023 22:13:20", 0 },
        { "Tue, 14 Nov 2023 22:13:20 UTC", 0 },
        { "Tue, 14 Nov 2023 24:00:00 GMT", 0 },
        { "Tue, 14 Nov 2023 22:60:00 GMT", 0 },
        { "Tue, 00 Nov 2023 22:13:20 GMT", 0 },
        { "Tue, 31 Nov 2023 22:13:20 GMT", 0 },
        { "Tue, 1a Nov 2023 22:13:20 GMT", 0 },
        { "", 0 },
    };
    // The table fixes a strict form: spaces around the date are dropped, but the weekday has three
    // letters, the month's case matters and the zone must be GMT. The day is checked against its
    // month, so 31 Nov is refused. The second of 60 on 31 Dec 2025 gives 1767225599, one less than
    // the start of 2026.
    for (const auto& c : cases)
        EXPECT_EQ(parseDateHeader(c.text), c.seconds) << c.text;
    // The same through the C library's own formatter.
    EXPECT_EQ(parseDateHeader(servicetest::httpDate(1800000123)), 1800000123);
}

// Three refused connections, 350 ms apart; the deadline ends the attempts
// early; a cancel before the first attempt opens nothing.
TEST(HttpsJson, AttemptsDeadlineAndCancelBeforeConnecting)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    // Has to live until both refused requests are done, since they use its port.
    tavreltest::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    const auto refused = "https://" + closed.authority() + "/x.json";

    auto started = juce::Time::getMillisecondCounterHiRes();
    auto r = httpsGetJson(refused, 4096, 2000, deadlineIn(10000), nullptr);
    auto took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ(r.error, "HTTPS indisponivel");
    EXPECT_EQ(r.status, 0);
    // 2 * 350 ms = 700 ms spent in pauses; the refusals themselves add little, which the upper
    // bound checks.
    EXPECT_GE(took, 700.0); // two pauses between three attempts
    EXPECT_LT(took, 5000.0);

    // A deadline of 500 ms leaves room for two attempts only.
    started = juce::Time::getMillisecondCounterHiRes();
    // The attempts start at about 0 and 350 ms. The second pause runs to its end at about 700 ms
    // although the deadline passed at 500, and only then is the time checked and the third attempt
    // dropped.
    r = httpsGetJson(refused, 4096, 2000, deadlineIn(500), nullptr);
    took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ(r.error, "HTTPS indisponivel");
    EXPECT_GE(took, 650.0); // attempt, pause, attempt, pause: no time left for a third
    EXPECT_LT(took, 1000.0);

    // The document is there and the deadline is far off, so only the cancel can make the next
    // request fail.
    s.service.serveText("/x.json", "{}");
    HttpsCancelState cancel;
    cancel.cancel();
    r = httpsGetJson(s.service.url("/x.json"), 4096, 2000, deadlineIn(10000), &cancel);
    EXPECT_EQ(r.error, "HTTPS indisponivel");
    EXPECT_TRUE(s.service.requests().isEmpty());
}

// A body that trickles in past the deadline fails; a cancel from another
// thread ends a blocked read at once.
TEST(HttpsJson, SlowBodyAgainstDeadlineAndCancel)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    // Ten pieces of 4 characters, 150 ms apart, take about 1.5 s in all. The deadline of 400 ms
    // therefore falls in the middle of the body, after the first pieces have arrived.
    s.service.serveText("/slow.json", juce::String::repeatedString("z", 40),
                        LocalHttpsService::options({ "chunk", 4, "chunk_delay_ms", 150 }));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto r = httpsGetJson(s.service.url("/slow.json"), 4096, 2000, deadlineIn(400), nullptr);
    EXPECT_EQ(r.error, "Resposta excedeu tamanho ou prazo");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1500.0);

    HttpsCancelState cancel;
    // The thread holds a reference to cancel, which is declared before it and outlives it through
    // the join below. It fires 300 ms in, while the body is still arriving.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    const auto before = juce::Time::getMillisecondCounterHiRes();
    r = httpsGetJson(s.service.url("/slow.json"), 4096, 2000, 0.0, &cancel);
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;
    // Joined before the checks: destroying a std::thread that is still joinable ends the program.
    canceller.join();
    // The read ends early with what had arrived, which is not the document.
    EXPECT_LT(took, 1200.0);
    EXPECT_LT(r.body.length(), 40);
}

// The program never switches verification off: without the test authority
// the local service's certificate is refused.
TEST(HttpsJson, UntrustedCertificateIsRefused)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    s.service.serveText("/x.json", "{}");
    // Comes after the sandbox so that this value is the one in force. It needs a name, because a
    // temporary would put the old value back at the end of the statement.
    tavreltest::ScopedEnv noAuthority("TAVRELDAW_QA_CA_FILE", "");
    const auto r = httpsGetJson(s.service.url("/x.json"), 4096, 2000, deadlineIn(3000), nullptr);
    // The same text as for a refused connection, so a caller cannot tell the two apart by the
    // error.
    EXPECT_EQ(r.error, "HTTPS indisponivel");
    EXPECT_TRUE(r.body.isEmpty());

    // Nor over plain HTTP.
    const auto plain = httpsGetJson("http://localhost:" + juce::String(s.service.port()) + "/x.json", 4096, 2000,
                                    deadlineIn(3000), nullptr);
    EXPECT_EQ(plain.error, "HTTPS indisponivel");
}

TEST(HttpsJson, CachePairAndFreshness)
{
    servicetest::Sandbox s;
    // Taken before the caches are written, so the stamp cannot be smaller.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE(cacheManifest("{\"m\": 1}"));
    ASSERT_TRUE(cacheUpdatePolicy("{\"p\": 2}"));
    const auto folder = statefiles::servicesFolder();
    EXPECT_EQ(folder.getChildFile("android-manifest-cache.json").loadFileAsString(), "{\"m\": 1}");
    EXPECT_EQ(folder.getChildFile("android-update-policy-cache.json").loadFileAsString(), "{\"p\": 2}");
    const auto stamp = folder.getChildFile("android-manifest-cache.time").loadFileAsString();
    EXPECT_TRUE(stamp.containsOnly("0123456789")) << stamp;
    // Also catches an empty stamp, which containsOnly lets through: it would read as 0.
    EXPECT_GE(stamp.getLargeIntValue(), before);
    EXPECT_TRUE(isCacheFresh(folder.getChildFile("android-manifest-cache.time"), 7));
    // No temporary file is left beside them.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 4);

    const auto file = s.root.getChildFile("t.time");
    // 604,800,000 ms. The cases around this limit stay 2 s away from it, because isCacheFresh
    // reads the clock later than now was taken and a stamp right on the edge would turn stale
    // during the loop.
    const juce::int64 week = 7LL * 86400000;
    const auto now = juce::Time::currentTimeMillis();
    // A stamp from the future is not fresh, so a clock that was set back cannot keep a cache
    // alive. Signs, inner spaces, letters and an empty text are refused; blanks and line ends
    // around the number are not.
    const struct
    {
        juce::String text;
        bool fresh;
    } cases[] = {
        { juce::String(now - week + 2000), true },
        { juce::String(now - week - 2000), false },
        { juce::String(now), true },
        { juce::String(now + 60000), false },
        { "+" + juce::String(now), false },
        { juce::String(now).substring(0, 5) + " " + juce::String(now).substring(5), false },
        { "", false },
        { "abc", false },
        { " " + juce::String(now) + "\n", true },
    };
    for (const auto& c : cases)
    {
        file.replaceWithText(c.text);
        EXPECT_EQ(isCacheFresh(file, 7), c.fresh) << c.text;
    }
    // A missing stamp counts as stale, the same as one that cannot be read as a number.
    EXPECT_FALSE(isCacheFresh(s.root.getChildFile("missing.time"), 7));
}
