// The remote server under the loads a local program can put on it, over real
// loopback connections: clients that send half a request and hold on, a flood
// of honest requests, a token guesser, and a status request while the
// message thread does not run.
#include "RemoteServerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace tavreltest;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Connections that each send the start of a request line and then nothing.
struct HalfRequests
{
    std::vector<std::unique_ptr<juce::StreamingSocket>> sockets;

    HalfRequests(int port, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto s = std::make_unique<juce::StreamingSocket>();
            if (s->connect("127.0.0.1", port, 3000))
            {
                s->write("GET /pa", 7);
                sockets.push_back(std::move(s));
            }
        }
    }
    // Whether the server has let go of every connection (whatever it answered
    // first) before `seconds` have passed.
    bool allEndedWithin(double seconds)
    {
        const auto until = Clock::now() + std::chrono::milliseconds((int) (seconds * 1000.0));
        for (auto& s : sockets)
            for (char buffer[256];;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
                if (left <= 0 || s->waitUntilReady(true, (int) left) != 1)
                    return false;
                if (s->read(buffer, (int) sizeof(buffer), false) <= 0)
                    break;
            }
        return true;
    }
};

struct SlowClientCase
{
    int halfRequests;
    int realRequests;
};

void PrintTo(const SlowClientCase& c, std::ostream* os)
{
    *os << c.halfRequests << " half requests, " << c.realRequests << " real ones";
}

class RemoteServerSlowClients : public RemoteServerTest, public ::testing::WithParamInterface<SlowClientCase>
{};

TEST_P(RemoteServerSlowClients, HalfRequestsNeitherDelayNorCloseRealOnes)
{
    const auto c = GetParam();
    HalfRequests half(port, c.halfRequests);
    ASSERT_EQ((int) half.sockets.size(), c.halfRequests);

    // While they hold on, real requests from four clients are all answered,
    // the first within two seconds.
    std::atomic<int> answered { 0 }, wrong { 0 };
    double firstAnswer = -1.0;
    ASSERT_TRUE(runWhilePumping([&] {
        const auto start = Clock::now();
        EXPECT_EQ(httpBody(rawExchange(port, get("/pair"))), tavrelremote::pairingBody(port).toStdString());
        firstAnswer = secondsSince(start);
        std::vector<std::thread> clients;
        for (int t = 0; t < 4; ++t)
            clients.emplace_back([&, t] {
                for (int i = t; i < c.realRequests; i += 4)
                {
                    const bool status = i % 2 == 1;
                    const auto body = httpBody(rawExchange(port, get(status ? "/status" + tokenQuery() : "/pair")));
                    ++answered;
                    const bool right = status ? juce::JSON::parse(juce::String(body)).isObject()
                                              : body == tavrelremote::pairingBody(port).toStdString();
                    if (!right)
                        ++wrong;
                }
            });
        for (auto& t : clients)
            t.join();
    }));
    EXPECT_LT(firstAnswer, 2.0);
    EXPECT_EQ(answered.load(), c.realRequests);
    EXPECT_EQ(wrong.load(), 0);

    // The half requests themselves end within the whole-request time: closed
    // unanswered when they gave way to newer connections of the same address,
    // else answered for what they sent once their time was up.
    const double bound =
        (TavrelDAWRemoteServer::requestWaitMs + TavrelDAWRemoteServer::turnWaitMs + TavrelDAWRemoteServer::replyWaitMs)
        / 1000.0;
    EXPECT_TRUE(half.allEndedWithin(bound + 2.0));
}

INSTANTIATE_TEST_SUITE_P(Loads, RemoteServerSlowClients,
                         ::testing::Values(SlowClientCase { 50, 20 }, SlowClientCase { 100, 40 }),
                         [](const auto& info) { return std::to_string(info.param.halfRequests) + "HalfRequests"; });

TEST_F(RemoteServerTest, TenThousandHonestRequestsAreAllAnswered)
{
    program.fill(0, "Primeira");
    program.active = 0;
    const int clickBefore = program.clickCalls.load();
    const auto flood = honestFlood(16, 10000, "Primeira", 300000);
    ASSERT_TRUE(flood.finished);
    EXPECT_EQ(flood.answered, 10000);
    EXPECT_EQ(flood.wrong, 0);
    EXPECT_TRUE(pumpUntil([&] { return program.clickCalls.load() == clickBefore + flood.commandsSent; }, 10000));
}

TEST_F(RemoteServerTest, TokenGuessesAreSlowedDown)
{
    // Sixteen guessers for three seconds: unchecked they would get thousands
    // of answers; paced they get about one every 100 ms (and a first round at
    // once, before the address has a wrong token on record).
    constexpr int guessers = 16;
    constexpr double storm = 3.0;
    std::atomic<int> answers { 0 }, accepted { 0 }, unanswered { 0 };
    ASSERT_TRUE(runWhilePumping([&] {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int g = 0; g < guessers; ++g)
            threads.emplace_back([&, g] {
                for (int i = 0; secondsSince(start) < storm; ++i)
                {
                    const auto reply =
                        rawExchange(port, get("/panic?token=guess-" + std::to_string(g) + "-" + std::to_string(i)));
                    if (reply.empty())
                        ++unanswered;
                    else if (httpBody(reply) == tavrelremote::tokenRequiredBody)
                        ++answers;
                    else
                        ++accepted;
                }
            });
        for (auto& t : threads)
            t.join();
    }));
    const double elapsed = storm + 2.0; // the last turns come after the storm
    EXPECT_EQ(accepted.load(), 0);
    EXPECT_EQ(unanswered.load(), 0) << "a paced guess waits for its turn, it is not dropped";
    EXPECT_GE(answers.load(), 10);
    EXPECT_LE(answers.load(), guessers + (int) (elapsed * 1000.0 / RemotePeerTable::quickSpacingMs));
    EXPECT_GE(control.getServer()->peerTable().failures("127.0.0.1", juce::Time::getMillisecondCounter()),
              answers.load());

    // The right token still gets through, at its turn.
    drainCommands();
    EXPECT_EQ(program.panics, 0);
}

// Another local program sends one wrong token: the honest clients that
// follow (pairing, status, commands from sixteen threads) are answered at
// their own pace, not one request per spacing for the next minute.
TEST_F(RemoteServerTest, OneWrongTokenDoesNotHoldHonestClients)
{
    program.fill(0, "Primeira");
    program.active = 0;
    std::string refusal;
    ASSERT_TRUE(runWhilePumping([&] { refusal = rawExchange(port, get("/status?token=errado")); }));
    ASSERT_EQ(httpBody(refusal), tavrelremote::tokenRequiredBody);
    ASSERT_EQ(control.getServer()->peerTable().failures("127.0.0.1", juce::Time::getMillisecondCounter()), 1);

    // Paced one at a time, 200 requests would take 20 s.
    const auto start = Clock::now();
    const auto flood = honestFlood(16, 200, "Primeira", 8000);
    const double seconds = secondsSince(start);
    RecordProperty("honest_flood_ms", (int) (seconds * 1000.0));
    EXPECT_TRUE(flood.finished) << seconds << " s";
    EXPECT_EQ(flood.answered, 200);
    EXPECT_EQ(flood.wrong, 0);
}

// While guessers hammer the server with wrong tokens, a pairing request (which
// checks no token and so is no guess) is answered at once every time; the
// guesses stay paced.
TEST_F(RemoteServerTest, PairingIsAnsweredDuringATokenStorm)
{
    constexpr int guessers = 8;
    constexpr double storm = 3.0;
    std::atomic<int> guesses { 0 }, pairings { 0 }, wrongPairings { 0 };
    std::atomic<bool> stormOver { false };
    double slowestPairing = 0.0;
    ASSERT_TRUE(runWhilePumping([&] {
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int g = 0; g < guessers; ++g)
            threads.emplace_back([&, g] {
                for (int i = 0; secondsSince(start) < storm; ++i)
                    if (!rawExchange(port, get("/panic?token=g" + std::to_string(g) + "-" + std::to_string(i))).empty())
                        ++guesses;
            });
        // The storm is on: the address owes time from the first round.
        while (control.getServer()->peerTable().failures("127.0.0.1", juce::Time::getMillisecondCounter()) < guessers)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (secondsSince(start) < storm - 0.5)
        {
            const auto asked = Clock::now();
            const auto body = httpBody(rawExchange(port, get("/pair")));
            slowestPairing = std::max(slowestPairing, secondsSince(asked));
            ++pairings;
            const auto parsed = juce::JSON::parse(juce::String(body));
            if (!parsed.isObject() || (int) parsed["port"] != port)
                ++wrongPairings;
        }
        for (auto& t : threads)
            t.join();
        stormOver = true;
    }));
    ASSERT_TRUE(stormOver.load());
    RecordProperty("slowest_pairing_ms", (int) (slowestPairing * 1000.0));
    EXPECT_GE(pairings.load(), 10);
    EXPECT_EQ(wrongPairings.load(), 0);
    // A paced request would wait behind every guesser's turn (eight spacings);
    // an unpaced one is answered at once.
    EXPECT_LT(slowestPairing * 1000.0, 3.0 * RemotePeerTable::quickSpacingMs) << slowestPairing;
    EXPECT_LE(guesses.load(), guessers + (int) ((storm + 2.0) * 1000.0 / RemotePeerTable::quickSpacingMs));
    EXPECT_EQ(program.panics, 0);
}

// The pairing answer names the port the server listens on, the one the
// client reached it at.
TEST_F(RemoteServerTest, PairingAnnouncesThePortItListensOn)
{
    std::string reply;
    ASSERT_TRUE(runWhilePumping([&] { reply = rawExchange(port, get("/pair")); }));
    const auto parsed = juce::JSON::parse(juce::String(httpBody(reply)));
    ASSERT_TRUE(parsed.isObject()) << reply;
    EXPECT_EQ((int) parsed["port"], port);
}

TEST_F(RemoteServerTest, StatusIsAnsweredWhileTheMessageThreadDoesNotRun)
{
    // The snapshot taken while the message thread ran.
    program.fill(3, "Quarta", 90.0);
    program.active = 3;
    control.refreshStatus();
    program.active = 0; // changed after the snapshot: a frozen message thread cannot tell

    // This (the message) thread runs nothing while the request is answered.
    std::string reply;
    const auto start = Clock::now();
    std::thread client([&] { reply = rawExchange(port, get("/status" + tokenQuery())); });
    client.join();
    EXPECT_LT(secondsSince(start), 2.0);
    const auto status = juce::JSON::parse(juce::String(httpBody(reply)));
    ASSERT_TRUE(status.isObject()) << reply;
    EXPECT_EQ((int) status["scene"], 4);
    EXPECT_EQ(status["song"].toString(), "Quarta");

    // With the message thread running again the answer is fresh.
    ASSERT_TRUE(runWhilePumping([&] { reply = rawExchange(port, get("/status" + tokenQuery())); }));
    EXPECT_EQ((int) juce::JSON::parse(juce::String(httpBody(reply)))["scene"], 1);
}
} // namespace
