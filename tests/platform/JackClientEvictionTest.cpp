// A JACK client whose process thread is stuck for good, on a real JACK
// server, with a recorder of the test's own after its ports: the fault as a
// recorder or a stream beside the program meets it (frozen, and an xrun on
// every cycle), then the client taken out of the graph without waiting on its
// thread, and a new client given its name and its connections.
#include "platform/JackClientEviction.h"
#include "platform/JackShutdownGate.h"
#include "AnswersWithin.h"
#include "HeldSemaphoreOpen.h"
#include "support/GraphRecorder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The held mapping of HeldSemaphoreOpen.h (every test of this binary shares it).
extern "C" int shm_open(const char* name, int flags, mode_t mode)
{
    using namespace heldmapping;
    static const auto next = reinterpret_cast<int (*)(const char*, int, mode_t)>(dlsym(RTLD_NEXT, "shm_open"));
    if (thread.load() != 0 && (thread.load() == anyThread || thread.load() == (long) ::syscall(SYS_gettid)) && std::strstr(name, joiningName) != nullptr)
    {
        held = true;
        while (holding.load())
            ::usleep(1000);
    }
    return next(name, flags, mode);
}

namespace
{
using tavrelplatform::JackClientEviction;

// A client as the framework's JACK device is: its process callback holds a
// lock for the whole block, and its shutdown callback takes that lock (the
// framework's device closes itself there). Once `stick` is set, a block never
// ends.
struct StuckClient
{
    static inline std::mutex blockLock;
    static inline std::atomic<bool> stick { false }, stuck { false }, shutdownCalled { false };
    static inline std::atomic<int> connectNotices { 0 };
    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};

    static void lockAsTheDeviceDoes() noexcept { blockLock.lock(); }

    bool open()
    {
        client = jack_client_open("TavrelDAW", JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        outs[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        outs[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        jack_on_shutdown(
            client,
            [](void*) {
                shutdownCalled = true;
                lockAsTheDeviceDoes();
            },
            nullptr);
        jack_set_port_connect_callback(
            client, [](jack_port_id_t, jack_port_id_t, int, void*) { ++connectNotices; }, nullptr);
        return jack_activate(client) == 0;
    }

    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<StuckClient*>(arg);
        std::lock_guard<std::mutex> block(blockLock);
        if (stick.load())
        {
            stuck = true;
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto* port : self->outs)
        {
            auto* samples = static_cast<float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                samples[i] = 0.25f;
        }
        return 0;
    }
};

// A plain client taking the stuck one's place.
struct NextClient
{
    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    static int process(jack_nframes_t n, void* arg)
    {
        for (auto* port : static_cast<NextClient*>(arg)->outs)
        {
            auto* samples = static_cast<float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                samples[i] = 0.25f;
        }
        return 0;
    }
    ~NextClient()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

// A stuck-to-be client of the program's name, with a recorder of the test's
// own on its outputs that hears it; its link, or nothing.
std::optional<JackClientEviction::Link> openClientHeardBy(GraphRecorder& recorder)
{
    // Never closed: its thread stays stuck inside it to the end of the process.
    auto* stuckClient = new StuckClient();
    bool opened = false;
    const auto link = JackClientEviction::openedBy([&] { opened = stuckClient->open(); });
    if (!opened || !link.has_value() || !recorder.open() || !recorder.connectTo("TavrelDAW"))
        return std::nullopt;
    return link;
}

// The xruns the server reported per cycle it ran, over `cycles` of its cycles.
// The cycles are read on the server's frame clock, which moves on every cycle
// whether or not the recorder is run: a figure of the graph (a stuck client
// makes one xrun a cycle), not of how fast a busy machine runs the server.
// Negative when the server did not run that many cycles within `deadlineMs`.
double xrunsPerCycle(GraphRecorder& recorder, int cycles, int deadlineMs)
{
    auto* client = recorder.handle();
    const double period = (double) jack_get_buffer_size(client);
    const int xrunsAtStart = recorder.xrunCount();
    const auto start = jack_last_frame_time(client);
    const auto span = (jack_nframes_t) (cycles * period);
    if (!GraphRecorder::waitFor([&] { return jack_last_frame_time(client) - start >= span; }, deadlineMs))
        return -1.0;
    const double ran = (jack_last_frame_time(client) - start) / period;
    return (recorder.xrunCount() - xrunsAtStart) / ran;
}
} // namespace

TEST(JackClientEviction, AStuckClientLeavesTheGraphAndItsConnectionsGoToTheNextOne)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();

    GraphRecorder recorder;
    const auto link = openClientHeardBy(recorder);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->clientName, "TavrelDAW");
    ASSERT_EQ(jack_connect(recorder.handle(), "TavrelDAW:out_1", "system:playback_1"), 0);
    ASSERT_EQ(jack_connect(recorder.handle(), "TavrelDAW:out_2", "system:playback_2"), 0);
    ASSERT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > 10; }, 5000));
    // Two seconds of cycles at 48000 / 128 a second on a quiet machine.
    const double xrunsBefore = xrunsPerCycle(recorder, 750, 30000);
    ASSERT_GE(xrunsBefore, 0.0) << "the server ran no cycles";

    // Stuck: the recorder stops, the server counts xruns every cycle.
    StuckClient::stick = true;
    ASSERT_TRUE(GraphRecorder::waitFor([] { return StuckClient::stuck.load(); }, 5000));
    const double xrunsStuck = xrunsPerCycle(recorder, 750, 30000);
    const auto framesStuck = recorder.frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(recorder.frames() - framesStuck, 2 * 128) << "the recorder should be frozen behind the stuck client";
    // One xrun per cycle.
    EXPECT_GT(xrunsStuck, 0.5);

    const auto noticesBefore = StuckClient::connectNotices.load();
    const auto outcome = JackClientEviction::evict(*link, 3000);
    ASSERT_TRUE(outcome.evicted) << outcome.reason;
    juce::StringArray had;
    for (const auto& c : outcome.connections)
        had.add(c.ownPort + (c.ownIsOutput ? " > " : " < ") + c.otherPort);
    had.sort(false);
    EXPECT_EQ(had.joinIntoString(", "), "out_1 > system:playback_1, out_1 > tavreltest-recorder:in_1, "
                                        "out_2 > system:playback_2, out_2 > tavreltest-recorder:in_2");
    EXPECT_TRUE(recorder.ports("^TavrelDAW:").isEmpty());

    // The recorder runs again and the server no longer counts an xrun a cycle.
    const auto framesAtEviction = recorder.frames();
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return recorder.frames() > framesAtEviction + 48000; }, 5000));
    const double xrunsAfter = xrunsPerCycle(recorder, 750, 30000);
    std::cout << "[ xruns a cycle: before " << xrunsBefore << ", stuck " << xrunsStuck << ", after " << xrunsAfter
              << " ]\n";
    EXPECT_GE(xrunsAfter, 0.0) << "the server ran no cycles after the eviction";
    // Far from one a cycle: a busy machine makes a few xruns in a hundred
    // cycles with no client stuck (measured before, and printed above), and
    // its rate moves from one second to the next, so it is no bound of its own.
    EXPECT_LT(xrunsAfter, 0.25);

    // The next client gets the name and every connection; the library still
    // opens and closes clients (it did not take the server for gone), and the
    // stuck client heard nothing of its end.
    NextClient next;
    const auto nextLink =
        JackClientEviction::openedBy([&] { next.client = jack_client_open("TavrelDAW", JackNoStartServer, nullptr); });
    ASSERT_NE(next.client, nullptr);
    ASSERT_TRUE(nextLink.has_value());
    EXPECT_EQ(nextLink->clientName, "TavrelDAW");
    next.outs[0] = jack_port_register(next.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    next.outs[1] = jack_port_register(next.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(next.client, NextClient::process, &next);
    ASSERT_EQ(jack_activate(next.client), 0);
    EXPECT_EQ(JackClientEviction::reconnect(outcome.connections, nextLink->clientName), 4);
    EXPECT_EQ(recorder.sourcesOf(0).joinIntoString(" "), "TavrelDAW:out_1");
    EXPECT_EQ(recorder.sourcesOf(1).joinIntoString(" "), "TavrelDAW:out_2");
    const auto soundAtReconnect = recorder.soundBlocks();
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > soundAtReconnect + 100; }, 5000));
    EXPECT_FALSE(StuckClient::shutdownCalled.load());
    EXPECT_EQ(StuckClient::connectNotices.load(), noticesBefore);
    auto* another = jack_client_open("tavreltest-another", JackNoStartServer, nullptr);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(jack_client_close(another), 0);
}

namespace
{
// A client whose process callback never returns once `hold` is set (nothing
// else of it runs: no lock, no callbacks but the process one).
struct HeldClient
{
    static inline std::atomic<bool> hold { false }, held { false };
    jack_client_t* client = nullptr;

    bool open()
    {
        client = jack_client_open("TavrelDAW", JackNoStartServer, nullptr);
        return client != nullptr
               && jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0) != nullptr
               && jack_set_process_callback(client, process, nullptr) == 0 && jack_activate(client) == 0;
    }

    static int process(jack_nframes_t, void*)
    {
        if (hold.load())
        {
            held = true;
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
};

// Whether the thread `id` of this process is blocked reading (a socket, here).
bool blockedReading(long id)
{
    char text[256] {};
    const int fd = ::open(("/proc/self/task/" + std::to_string(id) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    return got > 2 && text[0] == '0' && text[1] == ' ';
}
} // namespace

// The server removes a stuck client on its one thread for requests, the one
// that also sends every client its notices. A request it takes up just before
// it hears that the client has gone (here a client asking for the latencies
// again, as any connection changed in the graph makes the server do) has it
// send the stuck client notices the client must answer. The server is stopped
// for a known time while it is told, so that such a request is the first
// thing it does when it goes on: the client must still leave well within the
// eviction's wait.
TEST(JackClientEviction, AStuckClientLeavesInTimeWhenTheServerFirstHasNoticesForIt)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();
    const int serverPid = server.processId();
    ASSERT_GT(serverPid, 0);

    // Opened before the stuck client: the server reads its requests first.
    // Left open to the end of the process, as the stuck client is.
    auto* asking = jack_client_open("tavreltest-asking", JackNoStartServer, nullptr);
    ASSERT_NE(asking, nullptr);
    auto* heldClient = new HeldClient();
    const auto link = JackClientEviction::openedBy([&] { ASSERT_TRUE(heldClient->open()); });
    ASSERT_TRUE(link.has_value());
    HeldClient::hold = true;
    ASSERT_TRUE(GraphRecorder::waitFor([] { return HeldClient::held.load(); }, 5000));

    struct Asked
    {
        std::atomic<long> thread { 0 };
        std::atomic<bool> sent { false }, answered { false };
    };
    auto asked = std::make_shared<Asked>();
    static constexpr int stoppedMs = 500;
    std::thread resume;
    JackClientEviction::setStuckClientParkedHook([&] {
        ::kill(serverPid, SIGSTOP);
        std::thread([asked, asking] {
            asked->thread = (long) ::syscall(SYS_gettid);
            jack_recompute_total_latencies(asking);
            asked->answered = true;
        }).detach();
        // Sent once it waits for the answer.
        asked->sent = GraphRecorder::waitFor([&] { return asked->thread.load() != 0 && blockedReading(asked->thread.load()); }, 5000);
        resume = std::thread([serverPid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs));
            ::kill(serverPid, SIGCONT);
        });
    });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = JackClientEviction::evict(*link, 3000);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    JackClientEviction::setStuckClientParkedHook({});
    if (resume.joinable())
        resume.join();
    std::cout << "[ evicted in " << juce::roundToInt(tookMs) << " ms, the server stopped " << stoppedMs << " ms of it ]\n";

    ASSERT_TRUE(asked->sent.load());
    // Within the eviction's own wait, counted from the moment the server was
    // told: a server held up by notices the stuck client never answers (2 s
    // each) is past it.
    ASSERT_TRUE(outcome.evicted) << outcome.reason;
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return asked->answered.load(); }, 5000));
    // The server still answers and the library still opens and closes clients.
    auto* another = jack_client_open("tavreltest-another", JackNoStartServer, nullptr);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(jack_client_close(another), 0);
}

// The eviction's own graph client is closed while its notice thread is inside
// the library's common lock (a client joined the server a moment before, as
// the stuck client's leaving does during an eviction). Closing a client
// cancels that thread wherever it is: the lock would stay taken for good, the
// close would hang, and so would every client opened after it (the program's
// new device). The closing must not hang, and the library must still open and
// close clients afterwards. The joining client is the JACK package's own
// metronome, in a process of its own, so no other thread of this process
// takes note of it first.
TEST(JackClientEviction, ItsGraphClientsCloseWithoutLeavingTheLibraryLocked)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();
    if (!juce::File("/usr/bin/jack_metro").existsAsFile())
        GTEST_SKIP() << "no jack_metro (Debian's jackd2)";

    // Just before the graph client closes, a client joins the server and the
    // graph client's notice thread is held while it takes note of it.
    struct Joining
    {
        juce::ChildProcess metronome;
        std::atomic<bool> hookRan { false }, started { false }, heldInside { false };
    };
    auto joining = std::make_shared<Joining>();
    heldmapping::holding = true;
    JackClientEviction::setGraphClientClosingHook([joining](long noticeThread) {
        joining->hookRan = true;
        if (noticeThread == 0)
            return;
        heldmapping::thread = noticeThread;
        joining->started = joining->metronome.start(
            juce::StringArray { "/usr/bin/jack_metro", "-n", heldmapping::joiningName, "-b", "60" }, 0);
        joining->heldInside = joining->started && GraphRecorder::waitFor([] { return heldmapping::held.load(); }, 5000);
    });

    // The server's own ports: no client of this process but the graph client.
    auto holdingAfter = std::make_shared<std::atomic<int>>(-1);
    const std::vector<JackClientEviction::Connection> connections { { "capture_1", "system:playback_1", true } };
    const bool reconnectAnswered = answersWithin(
        [holdingAfter, connections] { *holdingAfter = JackClientEviction::reconnect(connections, "system"); }, 10000);
    JackClientEviction::setGraphClientClosingHook({});
    heldmapping::holding = false;
    ASSERT_TRUE(joining->hookRan.load());
    ASSERT_TRUE(joining->started.load());
    EXPECT_TRUE(joining->heldInside.load()) << "the graph client's notice thread never took note of the joining client";
    EXPECT_TRUE(reconnectAnswered) << "closing the graph client hung";
    EXPECT_EQ(holdingAfter->load(), 1);

    // The library's common lock is free: clients still open and close.
    auto openedAndClosed = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(answersWithin(
        [openedAndClosed] {
            if (auto* another = jack_client_open("tavreltest-another", JackNoStartServer, nullptr))
                *openedAndClosed = jack_client_close(another) == 0;
        },
        10000))
        << "a client opened after the graph client closed hangs";
    EXPECT_TRUE(openedAndClosed->load());
    joining->metronome.kill();
}

// A call of the library's inside the eviction that never returns (its lock
// left taken for good) holds a thread of the eviction's own, never the
// caller's: the caller hears within its bound that it did not answer, and no
// JACK client is opened from then on (the opening would wait on the same
// lock). The graph client's closing is held here until the test ends.
TEST(JackClientEviction, ACallThatNeverAnswersLeavesTheCallerFreeAndOpensNoClientAfter)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();

    struct Hold
    {
        std::atomic<bool> reached { false }, holding { true }, released { false };
    };
    auto hold = std::make_shared<Hold>();
    JackClientEviction::setGraphClientClosingHook([hold](long) {
        hold->reached = true;
        while (hold->holding.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hold->released = true;
    });
    ASSERT_TRUE(JackShutdownGate::mayOpenClient());

    const int answerMs = 1500;
    const std::vector<JackClientEviction::Connection> connections { { "capture_1", "system:playback_1", true } };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto holding = JackClientEviction::reconnectWithin(connections, "system", answerMs);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_TRUE(hold->reached.load());
    EXPECT_FALSE(holding.has_value());
    EXPECT_LT(tookMs, answerMs + 1000.0);
    EXPECT_TRUE(JackShutdownGate::libraryStuck());
    EXPECT_FALSE(JackShutdownGate::mayOpenClient());

    // Let go, the held thread finishes its closing: it was slow, not stuck,
    // so clients may be opened again once it has returned.
    hold->holding = false;
    EXPECT_TRUE(GraphRecorder::waitFor([&] { return hold->released.load(); }, 5000));
    EXPECT_TRUE(GraphRecorder::waitFor([] { return !JackShutdownGate::libraryStuck(); }, 5000));
    EXPECT_TRUE(JackShutdownGate::mayOpenClient());
    JackClientEviction::setGraphClientClosingHook({});
}

// On a starved machine the eviction can take longer than the rescue waits:
// the library answers late, and the rescue must be able to finish then
// rather than leave the program without a JACK client to its end.
TEST(JackClientEviction, AnEvictionThatAnswersAfterItsBoundHandsItsOutcomeOnAndOpensTheWayAgain)
{
    tavreltest::JackDummyServer server { 48000, 128 };
    if (!server.isRunning())
        GTEST_SKIP() << tavreltest::noJackServerMark << server.whyNotRunning();

    GraphRecorder recorder;
    const auto link = openClientHeardBy(recorder);
    ASSERT_TRUE(link.has_value());
    ASSERT_TRUE(GraphRecorder::waitFor([&] { return recorder.soundBlocks() > 10; }, 5000));
    StuckClient::stick = true;
    ASSERT_TRUE(GraphRecorder::waitFor([] { return StuckClient::stuck.load(); }, 5000));

    struct Late
    {
        std::atomic<bool> holding { true }, told { false };
        std::mutex lock;
        std::optional<JackClientEviction::Outcome> outcome;
    };
    auto late = std::make_shared<Late>();
    JackClientEviction::setStuckClientParkedHook([late] {
        while (late->holding.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(JackShutdownGate::mayOpenClient());
    const auto outcome = JackClientEviction::evictWithin(*link, 3000, 1000, [late](JackClientEviction::Outcome o) {
        std::lock_guard<std::mutex> keeping(late->lock);
        late->outcome = std::move(o);
        late->told = true;
    });
    EXPECT_FALSE(outcome.answered);
    EXPECT_FALSE(outcome.evicted);
    EXPECT_TRUE(JackShutdownGate::libraryStuck());
    EXPECT_FALSE(JackShutdownGate::mayOpenClient());
    EXPECT_FALSE(late->told.load());

    late->holding = false;
    ASSERT_TRUE(GraphRecorder::waitFor([&] { return late->told.load(); }, 10000)) << "the late answer was dropped";
    {
        std::lock_guard<std::mutex> reading(late->lock);
        ASSERT_TRUE(late->outcome.has_value());
        EXPECT_TRUE(late->outcome->evicted) << late->outcome->reason;
        EXPECT_EQ((int) late->outcome->connections.size(), 2);
    }
    EXPECT_TRUE(recorder.ports("^TavrelDAW:").isEmpty());
    EXPECT_FALSE(JackShutdownGate::libraryStuck());
    EXPECT_TRUE(JackShutdownGate::mayOpenClient());
    JackClientEviction::setStuckClientParkedHook({});
    auto* another = jack_client_open("tavreltest-another", JackNoStartServer, nullptr);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(jack_client_close(another), 0);
}
