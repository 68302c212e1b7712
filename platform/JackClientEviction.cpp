#include "platform/JackClientEviction.h"

#include "platform/JackShutdownGate.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <set>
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
#include <unistd.h>
#endif

namespace tavrelplatform
{
namespace
{
#if JUCE_LINUX
std::set<int> openSockets()
{
    std::set<int> sockets;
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
                sockets.insert(fd);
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

// The notice thread of a stuck client waits here for good.
std::atomic<int> threadsParked { 0 };
const int parkSignal = SIGRTMIN + 7;

void parkHere(int)
{
    threadsParked.fetch_add(1);
    for (;;)
        ::pause();
}

bool parkThread(long id, int waitMs)
{
    static const bool installed = [] {
        struct sigaction action
        {};
        action.sa_handler = parkHere;
        sigemptyset(&action.sa_mask);
        return ::sigaction(parkSignal, &action, nullptr) == 0;
    }();
    if (!installed)
        return false;
    const int before = threadsParked.load();
    if (::syscall(SYS_tgkill, ::getpid(), id, parkSignal) != 0)
        return false;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    while (threadsParked.load() == before && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadsParked.load() != before;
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

// A client of its own for looking at and changing the graph (not activated).
struct GraphClient
{
    GraphClient()
    {
        if (JackShutdownGate::mayOpenClient())
            client = jack_client_open("TavrelDAW resgate", JackNoStartServer, nullptr);
    }
    ~GraphClient()
    {
        if (client != nullptr)
            jack_client_close(client);
    }
    jack_client_t* client = nullptr;
};
} // namespace

std::optional<JackClientEviction::Link> JackClientEviction::openedBy(const std::function<void()>& open)
{
#if JUCE_LINUX
    const auto before = openSockets();
    open();
    Link link;
    int requests = 0, notices = 0;
    for (int fd : openSockets())
    {
        if (before.count(fd) != 0)
            continue;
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
    // the server can send the one that ends the client.
    long noticeThread = 0;
    const auto findBy = juce::Time::getMillisecondCounter() + 1000u;
    while ((noticeThread = threadReading(stuck.noticeSocket)) == 0 && juce::Time::getMillisecondCounter() < findBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (noticeThread == 0 || !parkThread(noticeThread, 1000))
    {
        outcome.reason = "linha de avisos do cliente nao encontrada";
        outcome.connections.clear();
        return outcome;
    }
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
} // namespace tavrelplatform
