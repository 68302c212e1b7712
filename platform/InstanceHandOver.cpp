/*
 * Passes a one-word request between two processes of one user over a Unix stream socket, and a
 * one-word answer back. On the listening side, everything after the bind is driven by callbacks
 * from JUCE's Linux event loop: a new connection is accepted and kept in a map, its bytes are
 * gathered until a line feed, and then the request is answered and the connection closed. The
 * asking side is a plain sequential exchange that turns each way it can end into an Answer. Both
 * sides build the address and check the peer's user id with the same helpers.
 */
#include "platform/InstanceHandOver.h"

#include "platform/OutsideText.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrelplatform::InstanceHandOver
{
namespace
{
constexpr const char* requestWord = "mostrar";
constexpr const char* answerWord = "ok";
constexpr const char* socketName = "TavrelDAW.socket";
// A request is one short line; anything longer is not one of ours.
constexpr size_t maxLine = 64;
// Connections waiting for their line at once; the oldest goes first.
constexpr size_t maxWaiting = 8;

// A real folder (no link), owned by this user, that no one else may enter.
bool isPrivateFolder(const std::string& path)
{
    struct stat st = {};
    // lstat does not follow links, so a symbolic link fails S_ISDIR even when its target would
    // pass. Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

bool fillAddress(const juce::File& socket, sockaddr_un& address)
{
    const auto path = socket.getFullPathName().toStdString();
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // An empty path is what an invalid juce::File gives, so a failed folder lookup ends here. The
    // >= keeps one byte for the terminating zero, which the memset above has already written.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// The user id of the other end of a connected local socket, or -1.
long peerUser(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return -1;
    return (long) credentials.uid;
}

// Sends the whole text, however many pieces the socket takes it in. False means the time ran out
// while the buffer was full, or the connection failed.
bool writeAll(int fd, const std::string& text, int timeoutMs)
{
    size_t done = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, timeoutMs);
    while (done < text.size())
    {
        // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE,
        // which by default ends the process.
        const auto n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0)
        {
            done += (size_t) n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
                return false;
            // The result of poll is not needed: the loop tries to send again and, if the buffer is
            // still full, looks at the clock again.
            pollfd p { fd, POLLOUT, 0 };
            ::poll(&p, 1, (int) (deadline - now));
            continue;
        }
        return false;
    }
    return true;
}
} // namespace

juce::File socketFolder(const char* runtimeDir, const juce::File& fallbackParent)
{
    // A relative or shared folder, or a path that does not convert to text, falls through to the
    // fallback below.
    if (runtimeDir != nullptr && runtimeDir[0] == '/' && isPrivateFolder(runtimeDir))
        if (const auto path = tavrel::text::fromOutsideBytes(runtimeDir, std::strlen(runtimeDir), 4096))
            return juce::File(*path);
    if (!fallbackParent.isDirectory())
        return {};
    const auto folder = fallbackParent.getChildFile("tavreldaw-" + juce::String((juce::int64)::geteuid()));
    const auto path = folder.getFullPathName().toStdString();
    // EEXIST is the normal case after the first run. Another user could have made that name in a
    // shared parent, so the folder is checked again before it is returned.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(path) ? folder : juce::File();
}

juce::File socketFile()
{
    const auto folder = socketFolder(std::getenv("XDG_RUNTIME_DIR"), juce::File("/tmp"));
    return folder == juce::File() ? juce::File() : folder.getChildFile(socketName);
}

struct Listener::Impl
{
    // Each early return leaves fd at -1, which is how isListening() tells that the set-up failed.
    Impl(std::function<void()> callback, juce::File file) : onShowRequest(std::move(callback)), socket(std::move(file))
    {
        sockaddr_un address;
        if (!fillAddress(socket, address))
            return;
        const auto path = socket.getFullPathName().toStdString();
        const auto folder = socket.getParentDirectory().getFullPathName().toStdString();
        if (!isPrivateFolder(folder))
            return;
        // Only this copy runs (the framework's lock says so): a socket still
        // there was left by a copy that ended without removing it.
        struct stat st = {};
        if (::lstat(path.c_str(), &st) == 0)
        {
            // bind fails on a path that already exists, so an old socket must go first; any other
            // kind of file is left alone and the listener stays off.
            if (!S_ISSOCK(st.st_mode))
                return; // not ours to remove
            ::unlink(path.c_str());
        }
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        // The mode is set before listen: until then a connection attempt is refused, so nobody
        // gets in under the default permissions.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
            || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, (int) maxWaiting) != 0
            || ::lstat(path.c_str(), &st) != 0)
        {
            ::close(fd);
            fd = -1;
            return;
        }
        // Kept so that the destructor can tell this socket from one made later at the same path.
        boundInode = st.st_ino;
        juce::LinuxEventLoop::registerFdCallback(fd, [this](int) { acceptWaiting(); });
    }

    ~Impl()
    {
        // Entries are not erased here, since that would invalidate the iterator the loop stands
        // on; the map is cleared afterwards.
        for (auto& [clientFd, line] : waiting)
            closeClient(clientFd, false);
        waiting.clear();
        if (fd < 0)
            return;
        // Unregistered before the close, so the event loop never watches a descriptor number that
        // is closed or already reused.
        juce::LinuxEventLoop::unregisterFdCallback(fd);
        ::close(fd);
        // Removed only while it is still the one this copy made.
        struct stat st = {};
        const auto path = socket.getFullPathName().toStdString();
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == boundInode)
            ::unlink(path.c_str());
    }

    void acceptWaiting()
    {
        // One wake-up may stand for several connections, so all are taken. The listening socket is
        // non-blocking: once none is left, accept4 fails and the loop ends instead of blocking the
        // message thread.
        for (;;)
        {
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (peerUser(client) != (long) ::geteuid())
            {
                ::close(client);
                continue;
            }
            if (waiting.size() >= maxWaiting)
                closeClient(waiting.begin()->first, true);
            waiting[client] = {};
            juce::LinuxEventLoop::registerFdCallback(client, [this](int ready) { readFrom(ready); });
        }
    }

    void readFrom(int client)
    {
        const auto found = waiting.find(client);
        if (found == waiting.end())
            return; // closed earlier in the same round
        char bytes[maxLine];
        const auto n = ::recv(client, bytes, sizeof(bytes), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0)
        {
            closeClient(client, true);
            return;
        }
        auto& line = found->second;
        line.append(bytes, (size_t) n);
        const auto end = line.find('\n');
        // A line may arrive in pieces, so an unfinished one is kept for the next call. With no
        // line feed yet, 63 bytes still wait; 64 close the connection.
        if (end == std::string::npos)
        {
            if (line.size() >= maxLine)
                closeClient(client, true);
            return;
        }
        // "mostrar" and a line feed give end = 7 and match. A carriage return before the line feed
        // gives end = 8, and the connection closes without an answer.
        const bool isRequest = line.compare(0, end, requestWord) == 0 && end == std::strlen(requestWord);
        if (isRequest)
        {
            if (onShowRequest)
                onShowRequest();
            // Sent after the callback has returned, so the asker reads "ok" only once the request
            // was handled. A full buffer can hold the message thread here for about 200 ms.
            writeAll(client, std::string(answerWord) + "\n", 200);
        }
        // Each connection serves one request. This erases the map entry, so `found` and `line`
        // must not be used after it.
        closeClient(client, true);
    }

    void closeClient(int client, bool erase)
    {
        juce::LinuxEventLoop::unregisterFdCallback(client);
        ::close(client);
        if (erase)
            waiting.erase(client);
    }

    std::function<void()> onShowRequest;
    juce::File socket;
    int fd = -1;
    ino_t boundInode = 0;
    std::map<int, std::string> waiting; // connection -> what it sent so far
};

Listener::Listener(std::function<void()> onShowRequest, juce::File socket)
    : impl(std::make_unique<Impl>(std::move(onShowRequest), std::move(socket)))
{}

Listener::~Listener() = default;

bool Listener::isListening() const noexcept
{
    return impl->fd >= 0;
}

const juce::File& Listener::getSocket() const noexcept
{
    return impl->socket;
}

Answer requestShow(int timeoutMs, const juce::File& socket)
{
    sockaddr_un address;
    if (!fillAddress(socket, address))
        return Answer::noInstance;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer::noInstance;
    const auto closeAndReturn = [fd](Answer answer) {
        ::close(fd);
        return answer;
    };
    // A refused connection means the socket file exists but nobody listens on it; other errors,
    // such as a missing file, count as no instance. errno is read before the lambda's close could
    // change it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return closeAndReturn(errno == ECONNREFUSED ? Answer::noAnswer : Answer::noInstance);
    // Whoever listens there must be this user too.
    if (peerUser(fd) != (long) ::geteuid())
        return closeAndReturn(Answer::noInstance);
    // Taken before the write, so the reply gets only what the write left: with 500 ms given and
    // 120 spent sending, about 380 remain.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, timeoutMs);
    if (!writeAll(fd, std::string(requestWord) + "\n", timeoutMs))
        return closeAndReturn(Answer::noAnswer);

    std::string reply;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return closeAndReturn(Answer::noAnswer);
        pollfd p { fd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, (int) (deadline - now));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero is poll's time-out; a negative value here is an error other than an interruption.
        if (ready <= 0)
            return closeAndReturn(Answer::noAnswer);
        char bytes[maxLine];
        const auto n = ::recv(fd, bytes, sizeof(bytes), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the other side closed without completing an answer, as the listener
        // does with a line it does not recognise.
        if (n <= 0)
            return closeAndReturn(Answer::noAnswer);
        reply.append(bytes, (size_t) n);
        // The reply may also come split, "o" and then "k" with the line feed, so it is compared
        // only once the line is complete. Anything after the line feed is ignored.
        if (const auto end = reply.find('\n'); end != std::string::npos)
            return closeAndReturn(reply.substr(0, end) == answerWord ? Answer::shown : Answer::noAnswer);
        if (reply.size() >= maxLine)
            return closeAndReturn(Answer::noAnswer);
    }
}
} // namespace tavrelplatform::InstanceHandOver
