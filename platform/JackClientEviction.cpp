#include "platform/JackClientEviction.h"

#include "platform/JackShutdownGate.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <system_error>
#include <string>
#include <thread>

#if JUCE_LINUX
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace tavrelplatform
{
namespace
{
#if JUCE_LINUX
// Each by its descriptor and its inode: a descriptor the library freed while
// opening (a client of a server that went away, let go at the next opening)
// may come back as a new socket under the same number.
std::set<std::pair<int, ino_t>> openSockets()
{
    std::set<std::pair<int, ino_t>> sockets;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir))
        {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const int fd = std::atoi(entry->d_name);
            struct stat info
            {};
            if (fd != own && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
                sockets.insert({ fd, info.st_ino });
        }
        ::closedir(dir);
    }
    return sockets;
}

// The path a local socket is bound to (its own end, or the peer's); empty for
// any other socket.
juce::String socketPath(int fd, bool peer)
{
    sockaddr_un address {};
    socklen_t length = sizeof(address);
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0 || address.sun_family != AF_UNIX || length <= (socklen_t) offsetof(sockaddr_un, sun_path)
        || address.sun_path[0] == 0)
        return {};
    address.sun_path[sizeof(address.sun_path) - 1] = 0;
    return juce::String::fromUTF8(address.sun_path);
}

// The library names a client's notice socket "jack_<client>_<uid>_<n>" and
// the server's request socket "jack_<server>_<uid>_0" (both in its socket
// folder). The client's name is what lies between.
juce::String nameBetween(const juce::String& path)
{
    auto base = path.fromLastOccurrenceOf("/", false, false);
    if (!base.startsWith("jack_"))
        return {};
    base = base.substring(5);
    for (int i = 0; i < 2; ++i)
    {
        const int cut = base.lastIndexOfChar('_');
        if (cut <= 0 || !base.substring(cut + 1).containsOnly("0123456789"))
            return {};
        base = base.substring(0, cut);
    }
    return base;
}

// The first line of a small file of this process's own (/proc/self), read in
// one go into a fixed buffer.
juce::String procLine(const std::string& path)
{
    char text[512] {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    text[got] = 0;
    return juce::String(juce::CharPointer_ASCII(text)).upToFirstOccurrenceOf("\n", false, false);
}

// Whether the thread's current system call is a read of `fd` (it is blocked
// in it: /proc shows a running thread's as "running").
bool threadReads(const std::string& task, int fd)
{
    const auto fields = juce::StringArray::fromTokens(procLine(task + "/syscall"), " ", "");
    return fields.size() >= 2 && fields[0].getLargeIntValue() == SYS_read && fields[1].startsWith("0x")
           && fields[1].substring(2).getHexValue64() == (juce::int64) fd;
}

// The thread (kernel id) now blocked reading `fd`, or 0.
long threadReading(int fd)
{
    long found = 0;
    if (DIR* dir = ::opendir("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            if (threadReads(std::string("/proc/self/task/") + entry->d_name, fd))
                found = std::atol(entry->d_name);
        }
        ::closedir(dir);
    }
    return found;
}

// A notice thread to be parked waits here for good, holding no lock of the
// library's: only a thread the signal finds blocked in (or about to make) the
// read of its notice socket stays; one the signal finds anywhere else (a
// notice arrived meanwhile and it is inside the library, holding its locks)
// goes on as if nothing happened (its system call restarts) and is tried
// again once it waits again.
std::mutex parking; // one thread parked at a time: parkingSocket is its
std::atomic<int> parkingSocket { -1 };
std::atomic<int> threadsParked { 0 }, parksDeclined { 0 };
const int parkSignal = SIGRTMIN + 7;

bool interruptedReading(const void* context)
{
#if defined(__x86_64__)
    // With SA_RESTART the kernel hands a blocked read back rewound: the
    // instruction pointer on its system call instruction, the call's number
    // in rax and its first argument (the socket) untouched in rdi.
    const auto* regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const auto* at = reinterpret_cast<const unsigned char*>(regs[REG_RIP]);
    return at[0] == 0x0f && at[1] == 0x05 && regs[REG_RAX] == SYS_read && regs[REG_RDI] == parkingSocket.load();
#else
    // Elsewhere the thread was seen blocked in that read just before.
    juce::ignoreUnused(context);
    return true;
#endif
}

void parkHere(int, siginfo_t*, void* context)
{
    if (!interruptedReading(context))
    {
        parksDeclined.fetch_add(1);
        return;
    }
    threadsParked.fetch_add(1);
    for (;;)
        ::pause();
}

// Parks the thread `id` in its read of `socket`; waits up to waitMs for it to
// be there.
bool parkThread(long id, int socket, int waitMs)
{
    static const bool installed = [] {
        struct sigaction action
        {};
        action.sa_sigaction = parkHere;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(parkSignal, &action, nullptr) == 0;
    }();
    if (!installed || id == 0)
        return false;
    std::lock_guard<std::mutex> one(parking);
    parkingSocket.store(socket);
    const auto task = "/proc/self/task/" + std::to_string(id);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    for (;;)
    {
        if (threadReads(task, socket))
        {
            const int parkedBefore = threadsParked.load(), declinedBefore = parksDeclined.load();
            if (::syscall(SYS_tgkill, ::getpid(), id, parkSignal) != 0)
                return false;
            // The handler answers one way or the other at once; the bound
            // only covers a thread that ended meanwhile.
            const auto answerBy = juce::Time::getMillisecondCounter() + 1000u;
            while (threadsParked.load() == parkedBefore && parksDeclined.load() == declinedBefore
                   && juce::Time::getMillisecondCounter() < answerBy)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (threadsParked.load() != parkedBefore)
                return true;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
#endif

juce::String portsOf(const juce::String& clientName)
{
    juce::String pattern = "^";
    for (auto c : clientName)
    {
        if (juce::String(".[]()*+?{}|^$\\").containsChar(c))
            pattern << "\\";
        pattern << juce::String::charToString(c);
    }
    return pattern + ":";
}

juce::StringArray portNames(jack_client_t* client, const juce::String& pattern, unsigned long flags)
{
    juce::StringArray names;
    if (const char** ports = jack_get_ports(client, pattern.toRawUTF8(), nullptr, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.add(juce::String::fromUTF8(ports[i]));
        jack_free(ports);
    }
    return names;
}

struct ClosingHook
{
    std::mutex lock;
    std::function<void(long)> hook;
};

ClosingHook& graphClientClosingHook()
{
    static ClosingHook hook;
    return hook;
}

struct ParkedHook
{
    std::mutex lock;
    std::function<void()> hook;
};

ParkedHook& stuckClientParkedHook()
{
    static ParkedHook hook;
    return hook;
}

// A client of its own for looking at and changing the graph (not activated).
//
// Closing a client cancels its notice thread asynchronously, wherever it is.
// That thread takes a lock of the library's, common to every client of the
// process, for each client that joins or leaves the server (the eviction's
// own stuck client among them, a moment after its ports are gone); cancelled
// there, it leaves that lock taken for good, and the close itself (and every
// later opening or closing of a client, which waits behind it) hangs. So the
// notice thread is parked in its read first; a client whose thread never gets
// back there is left open rather than closed.
struct GraphClient
{
    GraphClient()
    {
        if (!JackShutdownGate::mayOpenClient())
            return;
        const auto open = [this] { client = jack_client_open("TavrelDAW resgate", JackNoStartServer, nullptr); };
#if JUCE_LINUX
        link = JackClientEviction::openedBy(open);
#else
        open();
#endif
    }
    ~GraphClient()
    {
        if (client == nullptr)
            return;
#if JUCE_LINUX
        std::function<void(long)> hook;
        {
            std::lock_guard<std::mutex> taking(graphClientClosingHook().lock);
            hook = graphClientClosingHook().hook;
        }
        if (hook)
            hook(link.has_value() ? link->noticeThread : 0);
        if (!link.has_value() || !parkThread(link->noticeThread, link->noticeSocket, closeWaitMs))
            return; // left open: a client in the graph beats a library locked for good
#endif
        jack_client_close(client);
    }
    static constexpr int closeWaitMs = 1000;
    jack_client_t* client = nullptr;
    std::optional<JackClientEviction::Link> link;
};

// A call run on a thread of its own, waited for up to a bound.
template <typename Result>
std::optional<Result> withinBound(std::function<Result()> call, int answerMs,
                                  std::function<void(Result)> onLateAnswer = {})
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Result> result;
        bool givenUp = false;
    };
    auto shared = std::make_shared<Shared>();
    try
    {
        std::thread([shared, call, onLateAnswer] {
            auto result = call();
            {
                std::lock_guard<std::mutex> hold(shared->lock);
                if (!shared->givenUp)
                {
                    shared->result = std::move(result);
                    shared->done.notify_all();
                    return;
                }
            }
            // It answered after all: slow, not stuck.
            JackShutdownGate::noteCallAnsweredLate();
            if (onLateAnswer)
                onLateAnswer(std::move(result));
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the call runs here, as it did before the bound.
        return call();
    }
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->done.wait_for(hold, std::chrono::milliseconds(answerMs), [&] { return shared->result.has_value(); });
    if (!shared->result.has_value())
    {
        shared->givenUp = true;
        JackShutdownGate::noteCallUnanswered();
    }
    return shared->result;
}
} // namespace

std::optional<JackClientEviction::Link> JackClientEviction::openedBy(const std::function<void()>& open)
{
#if JUCE_LINUX
    const auto before = openSockets();
    open();
    Link link;
    int requests = 0, notices = 0;
    for (const auto& socket : openSockets())
    {
        if (before.count(socket) != 0)
            continue;
        const int fd = socket.first;
        if (const auto peer = socketPath(fd, true); nameBetween(peer).isNotEmpty())
        {
            link.requestSocket = fd;
            ++requests;
        }
        else if (const auto own = nameBetween(socketPath(fd, false)); own.isNotEmpty())
        {
            link.noticeSocket = fd;
            link.clientName = own;
            ++notices;
        }
    }
    if (requests == 1 && notices == 1)
    {
        // The notice thread starts inside the opening and settles in its read
        // a moment later.
        const auto findBy = juce::Time::getMillisecondCounter() + 1000u;
        while ((link.noticeThread = threadReading(link.noticeSocket)) == 0 && juce::Time::getMillisecondCounter() < findBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return link;
    }
#else
    open();
#endif
    return std::nullopt;
}

bool JackClientEviction::noticeThreadEnded(const Link& link)
{
#if JUCE_LINUX
    return link.noticeThread != 0 && ::access(("/proc/self/task/" + std::to_string(link.noticeThread)).c_str(), F_OK) != 0;
#else
    juce::ignoreUnused(link);
    return false;
#endif
}

bool JackClientEviction::parkNoticeThread(const Link& link, int waitMs)
{
#if JUCE_LINUX
    // A thread not found at the opening (a busy machine let it settle in its
    // read only later) is looked for again now.
    const long id = link.noticeThread != 0 ? link.noticeThread
                                           : (link.noticeSocket >= 0 ? threadReading(link.noticeSocket) : 0);
    return id != 0 && parkThread(id, link.noticeSocket, waitMs);
#else
    juce::ignoreUnused(link, waitMs);
    return false;
#endif
}

bool JackClientEviction::noticeThreadWaits(const Link& link)
{
#if JUCE_LINUX
    if (link.noticeThread == 0 || ! threadReads("/proc/self/task/" + std::to_string(link.noticeThread), link.noticeSocket))
        return false;
    // Blocked in its read, and nothing there to wake it: a notice (the
    // server's shutdown among them) or the server's hang-up.
    pollfd waiting { link.noticeSocket, POLLIN | POLLRDHUP, 0 };
    return ::poll(&waiting, 1, 0) == 0;
#else
    juce::ignoreUnused(link);
    return false;
#endif
}

JackClientEviction::Outcome JackClientEviction::evict(const Link& stuck, int waitMs)
{
    Outcome outcome;
#if JUCE_LINUX
    GraphClient graph;
    if (graph.client == nullptr)
    {
        outcome.reason = "sem acesso ao servidor JACK";
        return outcome;
    }
    const auto own = portsOf(stuck.clientName);
    for (const auto& port : portNames(graph.client, own, 0))
        if (auto* handle = jack_port_by_name(graph.client, port.toRawUTF8()))
        {
            const bool isOutput = (jack_port_flags(handle) & JackPortIsOutput) != 0;
            if (const char** others = jack_port_get_all_connections(graph.client, handle))
            {
                for (int i = 0; others[i] != nullptr; ++i)
                    outcome.connections.push_back(
                        { port.fromFirstOccurrenceOf(":", false, false), juce::String::fromUTF8(others[i]), isOutput });
                jack_free(others);
            }
        }

    // Its notice thread waits for the next notice; it is parked there before
    // the server can send the one that ends the client. The thread found when
    // the client opened is the one (a client keeps its notice thread to its
    // end): looked up again only when it was not found then, since a look
    // through every thread of the program, repeated until one is seen in that
    // read, is slow on a loaded machine.
    long noticeThread = noticeThreadEnded(stuck) ? 0 : stuck.noticeThread;
    const auto findBy = juce::Time::getMillisecondCounter() + 1000u;
    while (noticeThread == 0 && (noticeThread = threadReading(stuck.noticeSocket)) == 0
           && juce::Time::getMillisecondCounter() < findBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // As long to be seen in its read as before (a notice thread kept busy on
    // a loaded machine gets back there late).
    const int parkWaitMs = 1000 + (int) std::max<juce::int64>(0, (juce::int64) findBy - (juce::int64) juce::Time::getMillisecondCounter());
    if (noticeThread == 0 || !parkThread(noticeThread, stuck.noticeSocket, parkWaitMs))
    {
        outcome.reason = "linha de avisos do cliente nao encontrada";
        outcome.connections.clear();
        return outcome;
    }
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> taking(stuckClientParkedHook().lock);
            hook = stuckClientParkedHook().hook;
        }
        if (hook)
            hook();
    }
    // Nothing reads its notice socket from here on, yet the server writes a
    // notice there for every xrun and every port or client change until it has
    // removed the client, and waits up to its socket time-out (2 s) for the
    // answer to each one it sends in step with the client (a latency notice
    // to every client of the graph whenever a connection changes, twice). All
    // of that runs on the server's one thread for requests, the one that
    // removes the client, so a connection changed anywhere in the graph at
    // that moment kept the stuck client in it for seconds; and once the
    // socket's buffer is full, a notice would block that thread for good.
    // Shut down, the socket fails every such write and wait at once. The
    // parked thread never reads it again, so no call of the library's sees
    // the hang-up.
    ::shutdown(stuck.noticeSocket, SHUT_RDWR);
    ::shutdown(stuck.requestSocket, SHUT_RDWR);

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    while (!portNames(graph.client, own, 0).isEmpty())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            outcome.reason = "o servidor manteve o cliente";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.evicted = true;
#else
    juce::ignoreUnused(stuck, waitMs);
    outcome.reason = "sem suporte neste sistema";
#endif
    return outcome;
}

int JackClientEviction::reconnect(const std::vector<Connection>& connections, const juce::String& clientName)
{
    if (connections.empty() || clientName.isEmpty())
        return 0;
    GraphClient graph;
    if (graph.client == nullptr)
        return 0;
    int holding = 0;
    for (const auto& c : connections)
    {
        const auto own = clientName + ":" + c.ownPort;
        const auto& from = c.ownIsOutput ? own : c.otherPort;
        const auto& to = c.ownIsOutput ? c.otherPort : own;
        const int result = jack_connect(graph.client, from.toRawUTF8(), to.toRawUTF8());
        if (result == 0 || result == EEXIST)
            ++holding;
    }
    return holding;
}

JackClientEviction::Outcome JackClientEviction::evictWithin(const Link& stuck, int waitMs, int answerMs,
                                                            std::function<void(Outcome)> onLateAnswer)
{
    if (auto outcome =
            withinBound<Outcome>([stuck, waitMs] { return evict(stuck, waitMs); }, answerMs, std::move(onLateAnswer)))
        return *outcome;
    Outcome outcome;
    outcome.answered = false;
    outcome.reason = "a biblioteca JACK nao respondeu em " + juce::String(answerMs) + " ms";
    return outcome;
}

std::optional<int> JackClientEviction::reconnectWithin(const std::vector<Connection>& connections,
                                                       const juce::String& clientName, int answerMs)
{
    return withinBound<int>([connections, clientName] { return reconnect(connections, clientName); }, answerMs);
}

void JackClientEviction::setGraphClientClosingHook(std::function<void(long noticeThread)> hook)
{
    std::lock_guard<std::mutex> setting(graphClientClosingHook().lock);
    graphClientClosingHook().hook = std::move(hook);
}

void JackClientEviction::setStuckClientParkedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> setting(stuckClientParkedHook().lock);
    stuckClientParkedHook().hook = std::move(hook);
}
} // namespace tavrelplatform
