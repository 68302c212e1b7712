#include "remote/TavrelDAWRemoteServer.h"

#include "platform/SocketSend.h"
#include "platform/SocketWait.h"
#include "remote/RemoteProtocol.h"
#include "remote/detail/MillisecondTime.h"

#include <algorithm>
#include <cstring>

using tavrelremote::detail::reached;

namespace
{
// The listener and the serving threads look at their exit flag this often.
constexpr int pollSliceMs = 50;
// While requests wait for their address's turn the listener looks this often.
constexpr int turnSliceMs = 10;
// Request bytes beyond the buffer that are read and dropped before the answer,
// so that closing with unread data does not reset the connection under the
// answer (larger requests may lose it).
constexpr int maxDiscardedBytes = 64 * 1024;
// Once the request line is in, the rest of the header gets this much longer.
constexpr juce::uint32 headerGraceMs = 50;

juce::uint32 nowMs() noexcept
{
    return juce::Time::getMillisecondCounter();
}

bool lineEnded(const char* bytes, int size)
{
    for (int i = 1; i < size; ++i)
        if (bytes[i - 1] == '\r' && bytes[i] == '\n')
            return true;
    return false;
}

bool headerEnded(const char* bytes, int size)
{
    for (int i = 3; i < size; ++i)
        if (bytes[i - 3] == '\r' && bytes[i - 2] == '\n' && bytes[i - 1] == '\r' && bytes[i] == '\n')
            return true;
    return false;
}
} // namespace

// One connection from its acceptance to its close: counted for its address in
// the peer table all that time.
struct TavrelDAWRemoteServer::Client
{
    Client(std::unique_ptr<juce::StreamingSocket> s, RemotePeerTable& table, juce::String address, juce::uint32 now)
        : socket(std::move(s)), peers(table), peer(std::move(address)), acceptedMs(now),
          deadlineMs(now + (juce::uint32) requestWaitMs)
    {
        std::memset(request, 0, sizeof(request));
    }
    ~Client()
    {
        socket->close();
        peers.leave(peer);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::unique_ptr<juce::StreamingSocket> socket;
    RemotePeerTable& peers;
    const juce::String peer;
    const juce::uint32 acceptedMs;
    juce::uint32 deadlineMs, completedMs = 0;
    char request[requestBufferSize];
    int size = 0;
    bool complete = false; // the header ended, or the buffer is full
    bool ended = false;    // the peer stopped sending (or the connection failed)
    bool needsTurn = true; // the request carries a token to check (the pairing route does not)
};

class TavrelDAWRemoteServer::ServingThread : public juce::Thread
{
public:
    ServingThread(TavrelDAWRemoteServer& s, int index)
        : juce::Thread("TavrelDAW Remote " + juce::String(index + 1)), server(s)
    {}
    ~ServingThread() override { stopThread(TavrelDAWRemoteServer::stopWaitMs); }

    void run() override
    {
        while (!threadShouldExit())
        {
            auto client = server.takeReadyRequest();
            if (client == nullptr)
            {
                server.requestReady.wait(pollSliceMs);
                continue;
            }
            server.serve(*client);
        }
    }

private:
    TavrelDAWRemoteServer& server;
};

TavrelDAWRemoteServer::TavrelDAWRemoteServer(int p, Handler h)
    : juce::Thread("TavrelDAW Remote"), port(p), handler(std::move(h))
{
    for (int i = 0; i < servingThreads; ++i)
        serving.push_back(std::make_unique<ServingThread>(*this, i));
}

TavrelDAWRemoteServer::~TavrelDAWRemoteServer()
{
    // Every thread hears the exit request before any is waited for: a serving
    // thread may be waiting for the thread that runs this destructor.
    signalThreadShouldExit();
    for (auto& t : serving)
        t->signalThreadShouldExit();
    requestReady.signal();

    stopThread(stopWaitMs);
    for (auto& t : serving)
        t->stopThread(stopWaitMs);

    // The listening thread has ended: nothing uses the listener any more.
    if (listener != nullptr)
        listener->close();
    listener.reset();
    {
        const juce::ScopedLock sl(readyLock);
        ready.clear();
    }
    const juce::ScopedLock sl(lock);
    handler = nullptr;
}

void TavrelDAWRemoteServer::setHandler(Handler newHandler)
{
    const juce::ScopedLock sl(lock);
    handler = std::move(newHandler);
}

void TavrelDAWRemoteServer::run()
{
    auto socket = std::make_unique<juce::StreamingSocket>();
    if (!socket->createListener(port, "127.0.0.1"))
        return;
    listener = std::move(socket);

    for (auto& t : serving)
        t->startThread();
    listening = true;

    ClientList reading, waitingForTurn;
    std::vector<juce::StreamingSocket*> sockets;
    std::vector<char> readable;
    while (!threadShouldExit())
    {
        settle(reading, waitingForTurn);

        // Waiting in slices (instead of blocking until the destructor closes
        // the socket under this thread) lets the exit request end the loop
        // with the listener still whole.
        const auto now = nowMs();
        int slice = waitingForTurn.empty() ? pollSliceMs : turnSliceMs;
        for (const auto& c : reading)
            slice = juce::jlimit(1, slice, (int) (juce::int32) (c->deadlineMs - now));
        sockets.assign(1, listener.get());
        for (const auto& c : reading)
            sockets.push_back(c->socket.get());
        const int n = tavrel::net::waitForReadable(sockets, slice, readable);
        if (n < 0)
            wait(pollSliceMs);
        if (n <= 0)
            continue;
        for (size_t i = 1; i < sockets.size(); ++i)
            if (readable[i] != 0)
                readFrom(*reading[i - 1]);
        // A listener that reports ready but gives no connection (an error on
        // it) is not asked again at once.
        if (readable[0] != 0 && !accept(reading))
            wait(pollSliceMs);
    }
    listening = false;
}

bool TavrelDAWRemoteServer::accept(ClientList& reading)
{
    std::unique_ptr<juce::StreamingSocket> connection(listener->waitForNextConnection());
    if (connection == nullptr)
        return false;
    const auto peer = connection->getHostName();
    if (!peers.admit(peer))
    {
        // The address holds its share: its oldest connection still sending a
        // request gives way (a client that never finishes its request cannot
        // keep a real one out); with none, the new one is refused.
        auto oldest = reading.end();
        for (auto it = reading.begin(); it != reading.end(); ++it)
            if ((*it)->peer == peer
                && (oldest == reading.end() || (juce::int32) ((*it)->acceptedMs - (*oldest)->acceptedMs) < 0))
                oldest = it;
        if (oldest == reading.end())
        {
            connection->close();
            return true;
        }
        reading.erase(oldest);
        if (!peers.admit(peer))
        {
            connection->close();
            return true;
        }
    }
    reading.push_back(std::make_unique<Client>(std::move(connection), peers, peer, nowMs()));
    return true;
}

void TavrelDAWRemoteServer::readFrom(Client& c)
{
    const int capacity = requestBufferSize - 1;
    const int n = c.socket->read(c.request + c.size, capacity - c.size, false);
    if (n <= 0)
    {
        c.ended = true;
        return;
    }
    c.size += n;
    if (c.size >= capacity || headerEnded(c.request, c.size))
        c.complete = true;
    // Only the first line matters: a client that sent just that is not kept
    // waiting for a header that may never come.
    else if (lineEnded(c.request, c.size))
    {
        const auto grace = nowMs() + headerGraceMs;
        if ((juce::int32) (grace - c.deadlineMs) < 0)
            c.deadlineMs = grace;
    }
}

void TavrelDAWRemoteServer::settle(ClientList& reading, ClientList& waitingForTurn)
{
    const auto now = nowMs();
    for (auto it = reading.begin(); it != reading.end();)
    {
        auto& c = **it;
        const bool over = c.ended || reached(now, c.deadlineMs);
        if (!c.complete && !over)
        {
            ++it;
            continue;
        }
        // Nothing read: closed without an answer; otherwise what came is the request.
        if (c.size > 0)
        {
            c.completedMs = now;
            c.needsTurn = tavrelremote::routeNeedsToken(tavrelremote::requestPath(c.request, c.size));
            waitingForTurn.push_back(std::move(*it));
        }
        it = reading.erase(it);
    }
    for (auto it = waitingForTurn.begin(); it != waitingForTurn.end();)
    {
        auto& c = **it;
        if (!c.needsTurn || peers.takeTurn(c.peer, now))
        {
            {
                const juce::ScopedLock sl(readyLock);
                ready.push_back(std::move(*it));
            }
            requestReady.signal();
            it = waitingForTurn.erase(it);
        }
        else if (reached(now, c.completedMs + (juce::uint32) turnWaitMs))
            it = waitingForTurn.erase(it); // its address is still paying for wrong tokens
        else
            ++it;
    }
}

std::unique_ptr<TavrelDAWRemoteServer::Client> TavrelDAWRemoteServer::takeReadyRequest()
{
    const juce::ScopedLock sl(readyLock);
    if (ready.empty())
        return nullptr;
    auto client = std::move(ready.front());
    ready.pop_front();
    // Another serving thread may take the next one at once.
    if (!ready.empty())
        requestReady.signal();
    return client;
}

void TavrelDAWRemoteServer::serve(Client& c)
{
    // Whatever else has already arrived is dropped.
    char scratch[1024];
    for (int discarded = 0; discarded < maxDiscardedBytes && c.socket->waitUntilReady(true, 0) == 1;)
    {
        const int n = c.socket->read(scratch, (int) sizeof(scratch), false);
        if (n <= 0)
            break;
        discarded += n;
    }

    const juce::String path = tavrelremote::requestPath(c.request, c.size);
    Handler h;
    {
        const juce::ScopedLock sl(lock);
        h = handler;
    }
    const juce::String body = h ? h(path) : juce::String(tavrelremote::offlineBody);
    if (body == tavrelremote::tokenRequiredBody)
        peers.failed(c.peer, nowMs());
    const auto response = tavrelremote::frameResponse(body);
    tavrel::net::sendAll(*c.socket, response.getData(), (int) response.getSize(), replyWaitMs);
}
