/*
 * Sends a buffer over a connected stream socket in as many partial writes as it takes, all under
 * one deadline.
 */
#include "platform/SocketSend.h"

#if JUCE_WINDOWS
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace tavrel::net
{
namespace
{
int sendOnce(juce::StreamingSocket& socket, const char* data, int size)
{
#if JUCE_WINDOWS
    return socket.write(data, size);
#else
    const int flags =
#ifdef MSG_NOSIGNAL
        MSG_NOSIGNAL;
#else
        0;
#endif
    return (int) ::send((int) socket.getRawSocketHandle(), data, (size_t) size, flags);
#endif
}
} // namespace

bool sendAll(juce::StreamingSocket& socket, const void* data, int size, int timeoutMs)
{
    if (!socket.isConnected() || socket.getRawSocketHandle() < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, timeoutMs);
    int sent = 0;
    while (sent < size)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;
        const int ready = socket.waitUntilReady(false, (int) (deadline - now));
        if (ready < 0)
            return false;
        // No room yet: the deadline test at the top of the loop decides whether to go on waiting.
        if (ready == 0)
            continue;
        // A send may take only a part: if 600 of 1000 bytes went, the next one starts at offset
        // 600 with 400 left.
        const int n = sendOnce(socket, bytes + sent, size - sent);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}
} // namespace tavrel::net
