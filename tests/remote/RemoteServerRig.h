#pragma once

#include "FakeRemoteProgram.h"
#include "RemoteClient.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteProtocol.h"
#include "remote/TavrelDAWRemoteServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The remote control over a fake program with its real server on loopback,
// shared by the server's tests.
namespace tavreltest
{
inline constexpr const char* serverToken = "Pz-91c4e";

inline std::string tokenQuery()
{
    return std::string("?token=") + serverToken;
}

// Waits (without running messages) until the server listens.
inline bool waitForListening(const TavrelDAWRemoteServer& server)
{
    // The thread ends at once when the port cannot be opened.
    for (int i = 0; i < 250 && !server.isListening() && server.isThreadRunning(); ++i)
        juce::Thread::sleep(20);
    return server.isListening();
}

// The remote control over a fake program, its server started on a free
// loopback port as whoever switches the remote on would start it.
class RemoteServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.setPairingToken(serverToken);
        // Tests run side by side: another may take the free port first.
        for (int attempt = 0; attempt < 5 && control.getServer() == nullptr; ++attempt)
        {
            port = freeLoopbackPort();
            ASSERT_GT(port, 0);
            auto server = std::make_unique<TavrelDAWRemoteServer>(
                port, [this](const juce::String& path) { return control.handleRequest(path); });
            server->startThread();
            if (waitForListening(*server))
                control.setServer(std::move(server));
        }
        ASSERT_NE(control.getServer(), nullptr);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string get(const std::string& path) const { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

    // Commands run in order on the message thread: once a click command sent
    // after the others has run, every earlier one has had its turn.
    void drainCommands()
    {
        const int before = program.clickCalls.load();
        std::string reply;
        ASSERT_TRUE(runWhilePumping([&] { reply = rawExchange(port, get("/playback/click/off" + tokenQuery())); }));
        ASSERT_EQ(httpBody(reply), tavrelremote::okBody);
        ASSERT_TRUE(pumpUntil([&] { return program.clickCalls.load() > before; }, 5000));
    }

    struct FloodResult
    {
        bool finished = false;
        int answered = 0, wrong = 0, commandsSent = 0;
    };

    // `total` honest requests from `clients` clients at once, in turn a
    // pairing, a status (of a program whose song is `song`) and a click
    // command; counts the answers and the wrong ones. The message thread runs
    // meanwhile, as it would in the program.
    FloodResult honestFlood(int clients, int total, const juce::String& song, int timeoutMs)
    {
        std::atomic<int> next { 0 }, answered { 0 }, wrong { 0 }, commandsSent { 0 };
        FloodResult r;
        r.finished = runWhilePumping(
            [&] {
                std::vector<std::thread> threads;
                for (int t = 0; t < clients; ++t)
                    threads.emplace_back([&] {
                        for (int i; (i = next.fetch_add(1)) < total;)
                        {
                            const int kind = i % 3;
                            if (kind == 2)
                                ++commandsSent;
                            const auto body =
                                httpBody(rawExchange(port, get(kind == 0   ? "/pair"
                                                               : kind == 1 ? "/status" + tokenQuery()
                                                                           : "/playback/click/on" + tokenQuery())));
                            const bool right =
                                kind == 0   ? body == tavrelremote::pairingBody(port).toStdString()
                                : kind == 1 ? juce::JSON::parse(juce::String::fromUTF8(body.c_str()))["song"].toString()
                                                  == song
                                            : body == tavrelremote::okBody;
                            ++answered;
                            if (!right)
                                ++wrong;
                        }
                    });
                for (auto& t : threads)
                    t.join();
            },
            timeoutMs);
        r.answered = answered.load();
        r.wrong = wrong.load();
        r.commandsSent = commandsSent.load();
        return r;
    }

    FakeRemoteProgram program;
    RemoteControl control { program.context() };
    int port = -1;
};

} // namespace tavreltest
