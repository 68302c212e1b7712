#include "remote/TavrelDAWRemoteServer.h"

#include "platform/SocketSend.h"
#include "remote/RemoteProtocol.h"

#include <cstring>

namespace
{
// The listener and the serving threads look at their exit flag this often.
constexpr int pollSliceMs = 50;
// Request bytes beyond the buffer that are read and dropped before the answer,
// so that closing with unread data does not reset the connection under the
// answer (larger requests may lose it).
constexpr int maxDiscardedBytes = 64 * 1024;

// Once the request line is in, the rest of the header gets this much longer.
constexpr int headerGraceMs = 50;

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
            auto connection = server.takeWaitingConnection();
            if (connection == nullptr)
            {
                server.connectionWaiting.wait(pollSliceMs);
                continue;
            }
            server.serve(*connection, *this);
            connection->close();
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
    connectionWaiting.signal();

    stopThread(stopWaitMs);
    for (auto& t : serving)
        t->stopThread(stopWaitMs);

    // The listening thread has ended: nothing uses the listener any more.
    if (listener != nullptr)
        listener->close();
    listener.reset();
    {
        const juce::ScopedLock sl(waitingLock);
        waiting.clear();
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

    while (!threadShouldExit())
    {
        // Waiting in slices (instead of blocking in accept until the
        // destructor closes the socket under this thread) lets the exit
        // request end the loop with the listener still whole.
        const int ready = listener->waitUntilReady(true, pollSliceMs);
        if (ready <= 0)
        {
            if (ready < 0)
                wait(pollSliceMs);
            continue;
        }
        std::unique_ptr<juce::StreamingSocket> connection(listener->waitForNextConnection());
        if (connection == nullptr)
            continue;
        {
            const juce::ScopedLock sl(waitingLock);
            if ((int) waiting.size() < maxWaitingConnections)
            {
                waiting.push_back(std::move(connection));
                connection = nullptr;
            }
        }
        if (connection != nullptr)
            connection->close();
        else
            connectionWaiting.signal();
    }
    listening = false;
}

std::unique_ptr<juce::StreamingSocket> TavrelDAWRemoteServer::takeWaitingConnection()
{
    const juce::ScopedLock sl(waitingLock);
    if (waiting.empty())
        return nullptr;
    auto connection = std::move(waiting.front());
    waiting.pop_front();
    // Another serving thread may take the next one at once.
    if (!waiting.empty())
        connectionWaiting.signal();
    return connection;
}

void TavrelDAWRemoteServer::serve(juce::StreamingSocket& connection, juce::Thread& servingThread)
{
    char buffer[requestBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    const int capacity = requestBufferSize - 1;
    int size = 0;
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestWaitMs;

    while (size < capacity && !servingThread.threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        const int ready = connection.waitUntilReady(true, juce::jmin(pollSliceMs, (int) (deadline - now)));
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const int n = connection.read(buffer + size, capacity - size, false);
        if (n <= 0)
            break;
        size += n;
        if (headerEnded(buffer, size))
            break;
        // Only the first line matters: a client that sent just that is not
        // kept waiting for a header that may never come.
        if (lineEnded(buffer, size))
            deadline = juce::jmin(deadline, juce::Time::getMillisecondCounter() + (juce::uint32) headerGraceMs);
    }
    if (size == 0 || servingThread.threadShouldExit())
        return;

    // Whatever else has already arrived is dropped.
    char scratch[1024];
    for (int discarded = 0; discarded < maxDiscardedBytes && connection.waitUntilReady(true, 0) == 1;)
    {
        const int n = connection.read(scratch, (int) sizeof(scratch), false);
        if (n <= 0)
            break;
        discarded += n;
    }

    const juce::String path = tavrelremote::requestPath(buffer, size);
    Handler h;
    {
        const juce::ScopedLock sl(lock);
        h = handler;
    }
    const juce::String body = h ? h(path) : juce::String(tavrelremote::offlineBody);
    const auto response = tavrelremote::frameResponse(body);
    tavrel::net::sendAll(connection, response.getData(), (int) response.getSize(), requestWaitMs);
}
