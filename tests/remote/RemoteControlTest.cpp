/*
 * Drives RemoteControl through handleRequest, without a socket, against the plain values and
 * counters of FakeRemoteProgram. Pairing, status and refusals are checked from the returned text
 * alone. Commands answer first and act later from the message queue, so those tests send a
 * request, pump messages until the command has had its turn, and only then read the counters. A
 * table of walks covers the next and previous routes, and the last test destroys the remote while
 * a command is still queued.
 */
#include "remote/RemoteControl.h"
#include "FakeRemoteProgram.h"
#include "remote/RemoteProtocol.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using tavreltest::FakeRemoteProgram;

constexpr const char* controlToken = "Tk-7f3a";

class RemoteControlTest : public ::testing::Test
{
protected:
    // Nearly every route is refused while the pairing token is empty, so each test starts with one
    // set.
    RemoteControlTest() { control.setPairingToken(controlToken); }

    // Appends the query itself, so the route passed in must not carry one of its own.
    juce::String request(const juce::String& route) { return control.handleRequest(route + "?token=" + controlToken); }
    // Queued commands run in order: once a click command sent after them has
    // run, every earlier one has run too.
    void drainCommands()
    {
        // The count is taken before sending, because the click may be off already and its value
        // would then show nothing. Draining has two conditions: the pairing token must be the
        // usual one, and the click is left off afterwards.
        const int before = program.clickCalls.load();
        control.handleRequest(juce::String("/playback/click/off?token=") + controlToken);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return program.clickCalls.load() > before; }, 5000));
    }

    // Declared before the remote because the callbacks from context() point into this object: it
    // is built first and destroyed last.
    FakeRemoteProgram program;
    RemoteControl control { program.context() };
};

TEST_F(RemoteControlTest, NothingCreatesTheServer)
{
    FakeRemoteProgram p;
    RemoteControl fresh(p.context());
    EXPECT_EQ(fresh.getServer(), nullptr);
    EXPECT_TRUE(fresh.getPairingToken().isEmpty());
}

TEST_F(RemoteControlTest, PairAnswersWithAnyTokenOrNone)
{
    // Pairing comes before a token is known, so a missing, wrong or right token must all give the
    // same body.
    for (const char* path : { "/pair", "/pair?token=wrong", "/pair?token=Tk-7f3a", "/pair?x=1" })
        EXPECT_EQ(control.handleRequest(path), tavrelremote::pairingBody()) << path;
    control.setPairingToken({});
    EXPECT_EQ(control.handleRequest("/pair"), tavrelremote::pairingBody());
}

TEST_F(RemoteControlTest, StatusNeedsTheToken)
{
    // The near misses are an empty token, one character short, one character too many, and a
    // different letter case.
    for (const char* path : { "/status", "/status?token=", "/status?token=wrong", "/status?token=Tk-7f3",
                              "/status?token=Tk-7f3ab", "/status?token=tk-7f3a" })
        EXPECT_EQ(control.handleRequest(path), tavrelremote::tokenRequiredBody) << path;
    EXPECT_TRUE(juce::JSON::parse(request("/status")).isObject());
}

TEST_F(RemoteControlTest, EmptyPairingTokenRefusesEveryCommand)
{
    control.setPairingToken({});
    // The routes with "token=" matter most: an empty token equals the empty pairing token, and
    // must still be refused.
    for (const char* path :
         { "/status", "/status?token=", "/panic", "/panic?token=", "/next", "/scene/1", "/playback/start" })
        EXPECT_EQ(control.handleRequest(path), tavrelremote::tokenRequiredBody) << path;
    // The token is restored so that the drain command is accepted. Had a refused command been
    // queued anyway, it would run before the drain ends and show in the counters.
    control.setPairingToken(controlToken);
    drainCommands();
    EXPECT_EQ(program.panics, 0);
    EXPECT_EQ(program.starts, 0);
    EXPECT_TRUE(program.recalled.empty());
}

TEST_F(RemoteControlTest, StatusDescribesTheActiveScene)
{
    // Index 2 is reported as scene 3. The quotes, line break and tab in the song must come out
    // escaped, and 72.5 must be written as 72.50. Comparing the whole text also fixes the order of
    // the fields.
    program.fill(2, juce::String::fromUTF8("Deus de promessas \"ao vivo\"\nfinal\tB"), 72.5);
    program.scenes[2].section = juce::String::fromUTF8("Refr\xc3\xa3o");
    program.scenes[2].key = "F#";
    program.active = 2;
    program.playing = true;
    program.click = true;
    program.safeMode = false;
    EXPECT_EQ(
        request("/status"),
        juce::String::fromUTF8("{\"scene\":3,\"song\":\"Deus de promessas \\\"ao vivo\\\"\\nfinal\\tB\",\"section\":"
                               "\"Refr\xc3\xa3o\",\"key\":\"F#\",\"bpm\":72.50,\"playback\":true,\"click\":true,"
                               "\"safeMode\":false}"));
}

TEST_F(RemoteControlTest, ActiveIndexOutsideTheScenesCountsAsTheFirst)
{
    program.fill(0, "Primeira", 100.0);
    program.safeMode = true;
    // The cases are no active scene, one past the last index, and far outside. The fake indexes
    // its array unchecked, so the remote has to bring the index into 0..9 before asking for the
    // scene.
    for (int active : { -1, 10, 57 })
    {
        program.active = active;
        const auto status = juce::JSON::parse(request("/status"));
        EXPECT_EQ((int) status["scene"], 1);
        EXPECT_EQ(status["song"].toString(), "Primeira");
        EXPECT_TRUE((bool) status["safeMode"]);
    }
}

TEST_F(RemoteControlTest, CommandsAnswerAtOnceAndRunOnTheMessageThread)
{
    // These calls run on the thread that also runs the queued messages, so no command can act
    // until the test pumps. That makes the zero counts below certain rather than a matter of
    // timing.
    EXPECT_EQ(request("/panic"), tavrelremote::okBody);
    EXPECT_EQ(request("/safe-piano"), tavrelremote::okBody);
    EXPECT_EQ(request("/playback/start"), tavrelremote::okBody);
    // Nothing has run yet: the answer does not wait for the command.
    EXPECT_EQ(program.panics, 0);
    EXPECT_EQ(program.starts, 0);
    drainCommands();
    EXPECT_EQ(program.panics, 1);
    EXPECT_EQ(program.safePianos, 1);
    EXPECT_EQ(program.starts, 1);
    EXPECT_TRUE(program.playing);

    EXPECT_EQ(request("/playback/stop"), tavrelremote::okBody);
    drainCommands();
    EXPECT_EQ(program.stops, 1);
    EXPECT_FALSE(program.playing);
    // StringArray::contains compares whole entries, so the logged line must be exactly this text.
    EXPECT_TRUE(program.logLines.contains("PLAYBACK: parado"));
}

TEST_F(RemoteControlTest, ClickCommandsOnlyChangeTheClick)
{
    // No playback loaded: the click still answers and switches.
    EXPECT_EQ(request("/playback/click/on"), tavrelremote::okBody);
    // Waits on the click value itself, since drainCommands would switch the click off again.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return program.click; }, 5000));
    // The counters only go up, so a zero sum means that each one is zero.
    EXPECT_EQ(program.starts + program.stops + program.panics, 0);
    EXPECT_FALSE(program.playing);
    EXPECT_EQ(request("/playback/click/off"), tavrelremote::okBody);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !program.click; }, 5000));
}

TEST_F(RemoteControlTest, UnknownRoutesAnswerOkAndDoNothing)
{
    // Routes match exactly: another letter case, a trailing slash, a shortened route or an extra
    // letter makes them unknown. The empty route is sent as a bare query with a valid token.
    for (const char* route : { "/", "/Panic", "/panic/", "/playback", "/playback/click", "/nextt", "" })
        EXPECT_EQ(request(route), tavrelremote::okBody) << route;
    drainCommands();
    EXPECT_EQ(program.panics + program.starts + program.stops + program.safePianos, 0);
    EXPECT_TRUE(program.recalled.empty());
}

TEST_F(RemoteControlTest, SceneRouteRecallsScenesOneToTen)
{
    // Routes count scenes from 1 and the program from 0, so "/scene/3" recalls index 2. Here -1
    // means no recall. Text without a leading number recalls nothing, while "/scene/4x" is read as
    // 4 and recalls index 3.
    const std::pair<const char*, int> cases[] = { { "/scene/0", -1 }, { "/scene/11", -1 }, { "/scene/abc", -1 },
                                                  { "/scene/", -1 },  { "/scene/-3", -1 }, { "/scene/3", 2 },
                                                  { "/scene/1", 0 },  { "/scene/10", 9 },  { "/scene/4x", 3 } };
    for (const auto& [route, index] : cases)
    {
        // The fake is shared by all the cases, so an earlier recall must not count for this one.
        program.recalled.clear();
        EXPECT_EQ(request(route), tavrelremote::okBody);
        drainCommands();
        if (index < 0)
            EXPECT_TRUE(program.recalled.empty()) << route;
        else
            EXPECT_EQ(program.recalled, std::vector<int> { index }) << route;
    }
}

struct WalkCase
{
    // Scene indices in playing order; position below is a place in this list, not a scene index.
    std::vector<int> order;
    int position;
    // Must begin with '/', because PrintTo skips the first character.
    const char* route;
    // A scene index again, not a place in the order.
    int expected; // -1: nothing recalled
};

// GoogleTest finds this by argument type, so it stays in the namespace of WalkCase. The first case
// prints as "next_from_0_of_0_2_3".
void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << (c.route + 1) << "_from_" << c.position << "_of";
    for (int n : c.order)
        *os << "_" << n;
}

// The fixture is already a Test, so only the parameter interface is added here.
class SceneOrderWalk : public RemoteControlTest, public ::testing::WithParamInterface<WalkCase>
{};

TEST_P(SceneOrderWalk, RecallsTheNextFilledSceneWithoutWrapping)
{
    const auto& c = GetParam();
    // Scenes 1, 3, 4 and 8 (indices 0, 2, 3, 7) are filled.
    for (int i : { 0, 2, 3, 7 })
        program.fill(i, "Musica " + juce::String(i + 1));
    program.order = c.order;
    program.position = c.position;
    EXPECT_EQ(request(c.route), tavrelremote::okBody);
    drainCommands();
    if (c.expected < 0)
        EXPECT_TRUE(program.recalled.empty());
    else
        EXPECT_EQ(program.recalled, std::vector<int> { c.expected });
}

// In { 0, 1, 12, -1, 7 } from place 0, "/next" passes empty scene 1 and the invalid 12 and -1,
// then recalls 7. In { 3, 2, 5 } place 3 is past the end, so "/previous" starts at the last entry,
// passes empty scene 5 and recalls 2.
INSTANTIATE_TEST_SUITE_P(
    Walks, SceneOrderWalk,
    ::testing::Values(WalkCase { { 0, 2, 3 }, 0, "/next", 2 },
                      // Empty scenes and numbers outside 0..9 are stepped over.
                      WalkCase { { 0, 1, 12, -1, 7 }, 0, "/next", 7 }, WalkCase { { 7, 1, 12, 3 }, 3, "/previous", 7 },
                      // At either end nothing happens.
                      WalkCase { { 0, 2, 3 }, 2, "/next", -1 }, WalkCase { { 0, 2, 3 }, 0, "/previous", -1 },
                      WalkCase { { 0, 2, 1, 5 }, 1, "/next", -1 },
                      // A current position outside the list starts at an end.
                      WalkCase { { 3, 2, 0 }, -1, "/next", 3 }, WalkCase { { 3, 2, 0 }, 9, "/next", 3 },
                      WalkCase { { 3, 2, 0 }, -1, "/previous", 0 }, WalkCase { { 3, 2, 5 }, 3, "/previous", 2 },
                      WalkCase { {}, -1, "/next", -1 }, WalkCase { {}, -1, "/previous", -1 }));

// The program outlives the remote here, so a command that still ran would show as a panic count
// instead of touching a dead object.
TEST(RemoteControlLifetime, CommandQueuedBeforeTheRemoteWentAwayDoesNothing)
{
    FakeRemoteProgram program;
    auto control = std::make_unique<RemoteControl>(program.context());
    control->setPairingToken("abc");
    EXPECT_EQ(control->handleRequest("/panic?token=abc"), tavrelremote::okBody);
    control.reset();
    // A marker posted after the command: once it ran, the command had its turn.
    bool marker = false;
    juce::MessageManager::callAsync([&] { marker = true; });
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return marker; }, 5000));
    EXPECT_EQ(program.panics, 0);
}
} // namespace
