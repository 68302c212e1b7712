/*
 * Drives the remote server over real loopback connections and checks both what it replies and what
 * then happens in the fake program. Tests on the shared fixture send raw bytes or run curl from a
 * second thread while the test thread pumps messages, because commands execute on the message
 * thread. An "ok" reply does not mean the command has run, so tests that count its effects first
 * call drainCommands or pump until the expected count is reached. The lifetime tests at the end
 * build their own server instead, to control when it starts, which handler it has and when it is
 * destroyed.
 */
#include "RemoteServerRig.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteProtocol.h"
#include "remote/TavrelDAWRemoteServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace
{
using namespace tavreltest;

TEST_F(RemoteServerTest, ListensOnLoopbackOnly)
{
    // The kernel's own table of TCP sockets: the listening entry of our port
    // is bound to 127.0.0.1 (0100007F), not to every interface (00000000).
    std::ifstream table("/proc/net/tcp");
    ASSERT_TRUE(table.good());
    std::string line, listenAddress;
    // The table prints ports as four upper-case hex digits, so the number is padded to match: 8080
    // becomes "1F90" and 80 becomes "0050".
    const std::string portHex = juce::String::toHexString(port).toUpperCase().paddedLeft('0', 4).toStdString();
    // The heading line needs no special skip, since its words fail the state and length checks
    // below.
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket. The local field reads like "0100007F:1F90": 8 address
        // digits, a colon and 4 port digits make 13 characters, so the port starts at offset 9. If
        // no row matches, listenAddress stays empty and the final check fails.
        if (state == "0A" && local.size() == 13 && local.substr(9) == portHex)
            listenAddress = local.substr(0, 8);
    }
    EXPECT_EQ(listenAddress, "0100007F");
}

// One row of the route table: what to request, whether to append the right token, and the exact
// reply expected.
struct RouteCase
{
    const char* path;
    bool withToken;
    const char* body; // nullptr: a status object
};

TEST_F(RemoteServerTest, CurlReachesEveryRoute)
{
    program.fill(0, "Primeira");
    program.fill(2, juce::String::fromUTF8("Santo \"Esp\xc3\xadrito\"\nao vivo"), 68.0);
    program.fill(4, "Quinta");
    // Slots count from 0 but the status counts scenes from 1, so active slot 2 must be reported as
    // scene 3.
    program.active = 2;
    program.order = { 0, 2, 4 };
    program.position = 1;

    // The order of the rows matters: results are matched to them by index, and the list of
    // recalled scenes checked at the end follows the order in which the commands are sent.
    const RouteCase cases[] = {
        { "/pair", false, nullptr },
        { "/status", true, nullptr },
        { "/panic", true, tavrelremote::okBody },
        { "/safe-piano", true, tavrelremote::okBody },
        { "/playback/start", true, tavrelremote::okBody },
        { "/playback/stop", true, tavrelremote::okBody },
        { "/playback/click/on", true, tavrelremote::okBody },
        { "/next", true, tavrelremote::okBody },
        { "/previous", true, tavrelremote::okBody },
        { "/scene/5", true, tavrelremote::okBody },
        { "/some/other/route", true, tavrelremote::okBody },
        { "/playback/click/off", true, tavrelremote::okBody },
    };
    // One curl run asks for every URL in turn, each reply on a line of its
    // own (the bodies carry no line feed: JSON escapes it).
    std::vector<std::string> arguments { "-w", "\\n" };
    for (const auto& c : cases)
        arguments.push_back(url(std::string(c.path) + (c.withToken ? tokenQuery() : "")));
    CurlResult curl;
    ASSERT_TRUE(runWhilePumping([&] { curl = runCurl(arguments); }));
    // Without this the counters below could be read before the last commands have had their turn
    // on the message thread.
    drainCommands();
    ASSERT_TRUE(curl.ok);
    std::vector<std::string> results;
    std::istringstream lines(curl.output);
    for (std::string line; std::getline(lines, line);)
        results.push_back(line);

    // Has to stop the test on a mismatch, because the lines below index into results. Each reply
    // ends in one line feed, which getline removes, so twelve URLs give exactly twelve lines.
    ASSERT_EQ(results.size(), std::size(cases)) << curl.output;
    EXPECT_EQ(results[0], tavrelremote::pairingBody(port).toStdString());
    const auto status = juce::JSON::parse(juce::String::fromUTF8(results[1].c_str()));
    EXPECT_EQ((int) status["scene"], 3);
    EXPECT_EQ(status["song"].toString(), juce::String::fromUTF8("Santo \"Esp\xc3\xadrito\"\nao vivo"));
    // Searched in the raw text because parsing would turn 68.00 into a plain number and hide the
    // two decimals.
    EXPECT_TRUE(results[1].find("\"bpm\":68.00,") != std::string::npos) << results[1];
    // Starts at 2 because the first two rows carry no fixed body and were checked individually
    // above.
    for (size_t i = 2; i < std::size(cases); ++i)
        EXPECT_EQ(results[i], cases[i].body) << cases[i].path;

    EXPECT_EQ(program.panics, 1);
    EXPECT_EQ(program.safePianos, 1);
    EXPECT_EQ(program.starts, 1);
    EXPECT_EQ(program.stops, 1);
    EXPECT_FALSE(program.click);
    EXPECT_TRUE(program.logLines.contains("PLAYBACK: parado"));
    // "/next" from position 1 went to scene index 4, "/previous" (the setlist
    // position does not move) to index 0, then "/scene/5" to index 4.
    EXPECT_EQ(program.recalled, (std::vector<int> { 4, 0, 4 }));
}

TEST_F(RemoteServerTest, RepliesAreFramedAsTheProtocolSays)
{
    CurlResult headers;
    ASSERT_TRUE(runWhilePumping([&] { headers = runCurl({ "-i", url("/pair") }); }));
    const std::string body = tavrelremote::pairingBody(port).toStdString();
    // With -i curl prints the headers before the body, so this one comparison pins the status
    // line, the header order, the blank line and a Content-Length that counts bytes.
    EXPECT_EQ(headers.output, "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: "
                              "no-store\r\nConnection: close\r\nContent-Length: "
                                  + std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST_F(RemoteServerTest, BadTokensAreRefusedAndChangeNothing)
{
    const char* routes[] = { "/status",        "/panic", "/safe-piano", "/playback/start",
                             "/playback/stop", "/next",  "/scene/1",    "/playback/click/on" };
    // Near misses of the right token: absent, empty, one character short, one too many, wrong
    // case, wrong parameter name, a percent-encoded first letter (%50 is "P") and a leading space.
    // The encoded one must fail too, so the token is compared as it was sent, without decoding.
    const std::string badQueries[] = { "",
                                       "?token=",
                                       "?token=Pz-91c4",
                                       "?token=Pz-91c4e0",
                                       "?token=pz-91c4e",
                                       "?tok=Pz-91c4e",
                                       "?token=%50z-91c4e",
                                       "?token= Pz-91c4e" };
    // Gives /scene/1 and /next a filled slot to aim at, so that an empty list of recalled scenes
    // speaks for the refusal and not for an empty program.
    program.fill(0, "Primeira");
    program.order = { 0 };
    const int clickBefore = program.clickCalls.load();
    std::vector<std::string> replies;
    ASSERT_TRUE(runWhilePumping([&] {
        // Eight routes times eight queries make 64 raw replies; the curl run after the loops adds
        // one more.
        for (const char* route : routes)
            for (const auto& q : badQueries)
                replies.push_back(rawExchange(port, get(route + q)));
        replies.push_back(runCurl({ url("/panic?token=nope") }).output);
    }));
    for (const auto& reply : replies)
    {
        // Raw replies still carry their headers, while curl's output is the body alone. A dropped
        // connection leaves an empty string, which fails the comparison as well.
        const std::string body = reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 ? httpBody(reply) : reply;
        EXPECT_EQ(body, tavrelremote::tokenRequiredBody) << reply;
    }
    // Any command wrongly accepted above would have been queued before the drain's click and so
    // would have run by the time the counters are read.
    drainCommands();
    EXPECT_EQ(program.panics + program.safePianos + program.starts + program.stops, 0);
    EXPECT_TRUE(program.recalled.empty());
    EXPECT_EQ(program.clickCalls.load(), clickBefore + 1); // only the drain's own
}

TEST_F(RemoteServerTest, EmptyPairingTokenRefusesEveryCommand)
{
    // With no token set, the empty value in "?token=" would equal the stored one under a plain
    // comparison; it must still be refused.
    control.setPairingToken({});
    std::vector<std::string> arguments { "-w", "\\n" };
    for (const char* path : { "/status", "/status?token=", "/panic", "/panic?token=", "/scene/1?token=", "/pair" })
        arguments.push_back(url(path));
    CurlResult curl;
    ASSERT_TRUE(runWhilePumping([&] { curl = runCurl(arguments); }));
    std::vector<std::string> bodies;
    std::istringstream lines(curl.output);
    for (std::string line; std::getline(lines, line);)
        bodies.push_back(line);
    ASSERT_EQ(bodies.size(), 6u) << curl.output;
    // Stops one short of the end: the last URL is /pair, which needs no token and is still
    // answered.
    for (size_t i = 0; i + 1 < bodies.size(); ++i)
        EXPECT_EQ(bodies[i], tavrelremote::tokenRequiredBody);
    EXPECT_EQ(bodies.back(), tavrelremote::pairingBody(port).toStdString());
    // drainCommands sends the usual token and asserts an ok reply, so the token has to be back in
    // place first.
    control.setPairingToken(serverToken);
    drainCommands();
    EXPECT_EQ(program.panics, 0);
    EXPECT_TRUE(program.recalled.empty());
}

TEST_F(RemoteServerTest, MalformedRequestsGetAJsonAnswerOrNone)
{
    struct Case
    {
        std::string bytes;
        // Set on the rows whose bytes contain no line end, where nothing in the data itself tells
        // the server that the request is finished.
        bool endSending;
        const char* body; // nullptr: no answer at all
    };
    // The checks below address the replies by index, so a row added or moved shifts them. Rows 1
    // to 5 are compared with their body; the other rows are checked one by one. The binary row
    // passes its length, 18, because its first byte is zero and would otherwise end the string at
    // once. The DELETE row shows that neither the method nor the HTTP version is checked.
    const Case cases[] = {
        { "", true, nullptr }, // connects and says nothing
        { "garbage\r\n\r\n", false, tavrelremote::tokenRequiredBody },
        { "GET\r\n\r\n", false, tavrelremote::tokenRequiredBody },
        { "\r\n\r\n", false, tavrelremote::tokenRequiredBody },
        { std::string("\x00\x01\xff\xfe GET /pair\r\n\r\n", 18), false, tavrelremote::tokenRequiredBody },
        { "GET /p\xc3\x28ir HTTP/1.1\r\n\r\n", false, tavrelremote::tokenRequiredBody },
        { "GET /pair", true, nullptr /* pairing, checked below */ },
        { "GET /status?token=Pz-91c4e", true, nullptr /* status */ },
        { "DELETE /pair HTTP/9.9\r\n\r\n", false, nullptr /* pairing */ },
        { "GET /pair HTTP/1.1\r\n", false, nullptr /* pairing: the request line alone */ },
    };
    std::vector<std::string> replies;
    ASSERT_TRUE(runWhilePumping([&] {
        for (const auto& c : cases)
            replies.push_back(rawExchange(port, c.bytes, c.endSending));
    }));
    EXPECT_EQ(replies[0], "");
    for (size_t i = 1; i < 6; ++i)
    {
        // A refusal also goes out with status 200; only the body tells it from a success.
        EXPECT_EQ(replies[i].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
        EXPECT_EQ(httpBody(replies[i]), cases[i].body) << i;
    }
    EXPECT_EQ(httpBody(replies[6]), tavrelremote::pairingBody(port).toStdString());
    EXPECT_TRUE(juce::JSON::parse(juce::String(httpBody(replies[7]))).isObject());
    EXPECT_EQ(httpBody(replies[8]), tavrelremote::pairingBody(port).toStdString());
    EXPECT_EQ(httpBody(replies[9]), tavrelremote::pairingBody(port).toStdString());
    // Row 0 got no reply and so has no Content-Length to compare.
    for (size_t i = 1; i < replies.size(); ++i)
        EXPECT_EQ(httpContentLength(replies[i]), (long) httpBody(replies[i]).size()) << i;
}

TEST_F(RemoteServerTest, OversizedRequestsAreCutToTheirFirstLine)
{
    // Here the first line is complete and short, and only the header after it is oversized, so the
    // status is answered as usual.
    const std::string longHeader =
        "GET /status" + tokenQuery() + " HTTP/1.1\r\nX-Padding: " + std::string(16000, 'a') + "\r\n\r\n";
    const std::string longPath = "GET /pair?" + std::string(10000, 'p') + " HTTP/1.1\r\n\r\n";
    // The token stands before the padding, so it is still found although the line itself is
    // oversized.
    const std::string longCommand =
        "GET /panic" + tokenQuery() + "&pad=" + std::string(9000, 'x') + " HTTP/1.1\r\n\r\n";
    const std::string longToken = "GET /panic?token=" + std::string(6000, 'k') + " HTTP/1.1\r\n\r\n";
    std::vector<std::string> replies;
    ASSERT_TRUE(runWhilePumping([&] {
        for (const auto* r : { &longHeader, &longPath, &longCommand, &longToken })
            replies.push_back(rawExchange(port, *r));
    }));
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_TRUE(juce::JSON::parse(juce::String(httpBody(replies[0]))).isObject()) << replies[0];
    EXPECT_EQ(httpBody(replies[1]), tavrelremote::pairingBody(port).toStdString());
    EXPECT_EQ(httpBody(replies[2]), tavrelremote::okBody);
    EXPECT_EQ(httpBody(replies[3]), tavrelremote::tokenRequiredBody);
    drainCommands();
    // Exactly one: the padded command with the right token ran, the one with the 6000-character
    // token did not.
    EXPECT_EQ(program.panics, 1);
}

TEST_F(RemoteServerTest, AnIdleClientDoesNotStallTheOthers)
{
    // Two clients connect and send nothing.
    juce::StreamingSocket idle[2];
    for (auto& socket : idle)
        ASSERT_TRUE(socket.connect("127.0.0.1", port, 3000));

    // Others are served while the idle clients still hold their connections.
    std::vector<std::string> bodies;
    ASSERT_TRUE(runWhilePumping([&] {
        for (int i = 0; i < 3; ++i)
            bodies.push_back(httpBody(rawExchange(port, get("/pair"))));
        bodies.push_back(httpBody(rawExchange(port, get("/status" + tokenQuery()))));
    }));
    // A closed connection would count as readable and return 1, so 0 proves that the server still
    // held both while it answered the others.
    for (auto& socket : idle)
        EXPECT_EQ(socket.waitUntilReady(true, 0), 0) << "an idle connection had already ended";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i], tavrelremote::pairingBody(port).toStdString());
    EXPECT_TRUE(juce::JSON::parse(juce::String(bodies[3])).isObject());

    // The idle clients themselves are let go without an answer.
    for (auto& socket : idle)
    {
        char byte = 0;
        // These clients sent nothing and expect no data, so becoming readable can only mean that
        // the server closed; the read of 0 bytes then confirms an end without any answer.
        ASSERT_EQ(socket.waitUntilReady(true, 5000), 1);
        EXPECT_EQ(socket.read(&byte, 1, false), 0);
    }
}

TEST_F(RemoteServerTest, ThousandRequestsFromEightConcurrentClientsAreAllAnswered)
{
    // The accent and the quotes make every status reply in the flood pass through JSON escaping
    // and UTF-8 decoding before it is compared.
    const auto song = juce::String::fromUTF8("Ningu\xc3\xa9m \"como\" Tu");
    program.fill(0, song);
    program.active = 0;
    const int clickBefore = program.clickCalls.load();
    // Requests 0 to 999 rotate through three kinds, so 333 of them (2, 5, up to 998) are click
    // commands.
    const auto flood = honestFlood(8, 1000, song, 120000);
    ASSERT_TRUE(flood.finished);
    EXPECT_EQ(flood.answered, 1000);
    EXPECT_EQ(flood.wrong, 0);
    // Every command that was answered also ran.
    EXPECT_TRUE(pumpUntil([&] { return program.clickCalls.load() == clickBefore + flood.commandsSent; }, 10000));
    // Repeats the condition so that a failure prints the actual count, which the pump's true or
    // false does not show.
    EXPECT_EQ(program.clickCalls.load(), clickBefore + flood.commandsSent);
}

// Destroys the server on the very thread its pending request is waiting for. The destruction must
// not deadlock, and the client must still get a reply, the busy one.
TEST(RemoteServerLifetime, EndsWhileAStatusRequestWaitsForTheMessageThread)
{
    FakeRemoteProgram program;
    RemoteControl control(program.context());
    control.setPairingToken(serverToken);
    const int port = freeLoopbackPort();
    std::atomic<bool> entered { false };
    // The flag is set on the server's side before the control is asked, which lets the test
    // destroy the server only once a request has reached the handler.
    auto server = std::make_unique<TavrelDAWRemoteServer>(port, [&](const juce::String& path) {
        entered = true;
        return control.handleRequest(path);
    });
    server->startThread();
    ASSERT_TRUE(waitForListening(*server));

    std::string reply;
    std::thread client([&] { reply = rawExchange(port, "GET /status" + tokenQuery() + " HTTP/1.1\r\n\r\n"); });
    // This (the message) thread runs no messages now, so the status read waits.
    for (int i = 0; i < 500 && !entered; ++i)
        juce::Thread::sleep(10);
    ASSERT_TRUE(entered.load());
    server.reset();
    // The client thread writes reply, so it may be read only after the join.
    client.join();
    EXPECT_EQ(httpBody(reply), tavrelremote::busyBody);
}

TEST(RemoteServerLifetime, PortInUseEndsTheThreadSilently)
{
    juce::StreamingSocket occupant;
    // Port 0 lets the system choose a free port, which this socket then keeps occupied for the
    // whole test.
    ASSERT_TRUE(occupant.createListener(0, "127.0.0.1"));
    TavrelDAWRemoteServer server(occupant.getBoundPort(), [](const juce::String&) { return juce::String("{}"); });
    server.startThread();
    // Nobody asks the thread to stop: it has to end by itself when it cannot open the port.
    EXPECT_TRUE(server.waitForThreadToExit(5000));
    EXPECT_FALSE(server.isListening());
}

TEST(RemoteServerLifetime, WithoutAHandlerItAnswersOffline)
{
    const int port = freeLoopbackPort();
    // A null handler is allowed: the server still listens and gives a fixed offline reply.
    TavrelDAWRemoteServer server(port, nullptr);
    server.startThread();
    ASSERT_TRUE(waitForListening(server));
    EXPECT_EQ(httpBody(rawExchange(port, "GET /pair HTTP/1.1\r\n\r\n")), tavrelremote::offlineBody);
    // The handler is installed while the server thread is running and has to apply to the next
    // request. It echoes its argument, which shows that it receives the path together with the
    // query, quotes unchanged.
    server.setHandler([](const juce::String& path) { return "{\"path\":\"" + tavrelremote::jsonEscape(path) + "\"}"; });
    EXPECT_EQ(httpBody(rawExchange(port, "GET /x?y=\"z\" HTTP/1.1\r\n\r\n")), "{\"path\":\"/x?y=\\\"z\\\"\"}");
}
} // namespace
