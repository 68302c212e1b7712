/*
 * Polls many sockets in one call and turns the answer into one flag per socket, at the same index.
 */
#include "platform/SocketWait.h"

#if JUCE_WINDOWS
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

namespace tavrel::net
{
int waitForReadable(const std::vector<juce::StreamingSocket*>& sockets, int timeoutMs, std::vector<char>& readable)
{
    // Cleared first, so after a timeout or an error every flag is 0.
    readable.assign(sockets.size(), 0);
#if JUCE_WINDOWS
    std::vector<WSAPOLLFD> fds(sockets.size());
#else
    std::vector<pollfd> fds(sockets.size());
#endif
    for (size_t i = 0; i < sockets.size(); ++i)
    {
        // A null entry gets descriptor -1, which poll skips, so the other indexes keep their
        // places.
        fds[i].fd =
            sockets[i] != nullptr ? (decltype(fds[i].fd)) sockets[i]->getRawSocketHandle() : (decltype(fds[i].fd)) -1;
        fds[i].events = POLLIN;
        fds[i].revents = 0;
    }
#if JUCE_WINDOWS
    const int n = ::WSAPoll(fds.data(), (ULONG) fds.size(), juce::jmax(0, timeoutMs));
#else
    int n;
    do
        n = ::poll(fds.data(), (nfds_t) fds.size(), juce::jmax(0, timeoutMs));
    while (n < 0 && errno == EINTR);
#endif
    if (n <= 0)
        return n < 0 ? -1 : 0;
    for (size_t i = 0; i < fds.size(); ++i)
        readable[i] = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    return n;
}
} // namespace tavrel::net
