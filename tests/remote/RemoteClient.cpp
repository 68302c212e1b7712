/*
 * Client side of the remote's HTTP tests: it finds a port, talks to the server over a plain socket
 * or through curl, and picks the body and length out of a reply. The exchanges block the thread
 * they run on, so a test whose server needs the message thread puts them inside runWhilePumping,
 * which keeps messages moving meanwhile.
 */
#include "RemoteClient.h"

#include "platform/SocketSend.h"
#include "support/MessagePump.h"

#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <thread>

namespace tavreltest
{
int freeLoopbackPort()
{
    // Port 0 lets the system choose a port. The probe closes its listener on return, so the caller
    // can bind the number itself.
    juce::StreamingSocket probe;
    if (!probe.createListener(0, "127.0.0.1"))
        return -1;
    return probe.getBoundPort();
}

std::string rawExchange(int port, const std::string& request, bool endSending, int timeoutMs)
{
    juce::StreamingSocket socket;
    if (!socket.connect("127.0.0.1", port, 3000))
        return {};
    if (!request.empty())
        tavrel::net::sendAll(socket, request.data(), (int) request.size(), timeoutMs);
    // Closes only the sending half: the server sees the end of the request while the reply can
    // still be read.
    if (endSending)
        ::shutdown((int) socket.getRawSocketHandle(), SHUT_WR);

    std::string reply;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // Waiting in 50 ms steps lets the loop look at the deadline again while the server is
        // silent. Whatever arrived before the close, an error or the deadline is returned, so a
        // reply can be partial.
        const int ready = socket.waitUntilReady(true, 50);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const int n = socket.read(buffer, (int) sizeof(buffer), false);
        if (n <= 0)
            break;
        reply.append(buffer, (size_t) n);
    }
    return reply;
}

std::string httpBody(const std::string& reply)
{
    const auto at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

long httpContentLength(const std::string& reply)
{
    const std::string name = "\r\nContent-Length: ";
    const auto at = reply.find(name);
    if (at == std::string::npos)
        return -1;
    return std::strtol(reply.c_str() + at + name.size(), nullptr, 10);
}

CurlResult runCurl(const std::vector<std::string>& arguments)
{
    juce::StringArray args { "curl", "-sS", "--max-time", "8" };
    for (const auto& a : arguments)
        args.add(juce::String::fromUTF8(a.c_str()));
    juce::ChildProcess curl;
    CurlResult r;
    if (!curl.start(args, juce::ChildProcess::wantStdOut))
        return r;
    // Reads until curl closes its output, so curl cannot stall on a full pipe before the wait
    // below.
    const juce::String out = curl.readAllProcessOutput();
    const bool finished = curl.waitForProcessToFinish(15000);
    if (!finished)
        curl.kill(); // our own child, by its handle
    r.ok = finished && curl.getExitCode() == 0;
    r.output = out.toStdString();
    return r;
}

bool runWhilePumping(std::function<void()> work, int timeoutMs)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([work = std::move(work), done] {
        work();
        done->store(true);
    });
    // Running late only turns the result false. The thread is still waited for, since the work may
    // refer to the caller's locals.
    const bool ended = pumpUntil([&] { return done->load(); }, timeoutMs);
    // The work ends on its own (every exchange has its own time limit); the
    // messages it still needs keep being run meanwhile.
    while (!done->load())
        pumpFor(20);
    worker.join();
    return ended;
}
} // namespace tavreltest
