#include "platform/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tavrelplatform
{
namespace
{
constexpr int stopSignals[] = { SIGTERM, SIGINT, SIGHUP };
constexpr int numStopSignals = (int) (sizeof(stopSignals) / sizeof(stopSignals[0]));
// Stops the message thread may leave unread before the next one is taken as
// "the program is stuck, stop it the hard way".
constexpr int unreadStopsBeforeDefault = 3;

// How long a stop may wait unread before the process is taken to be stuck on
// something that does not answer (a file, a plug-in, a lock) and ends with the
// signal's default action. The normal quit reads a stop within milliseconds;
// a start-up step may hold the message thread for a few seconds.
constexpr int unreadStopGraceMs = 10000;

std::atomic<int> readFd { -1 };
std::atomic<int> writeFd { -1 };
std::atomic<int> unread { 0 };
// The watchdog's own pipe: a stop signal's number, or 0 to end the watchdog.
std::atomic<int> watchReadFd { -1 };
std::atomic<int> watchWriteFd { -1 };
std::thread watchdog;
struct sigaction previousStopActions[numStopSignals];

void takeDefaultAction(int sig)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    ::kill(::getpid(), sig);
}

// Watches for stops the message thread leaves unread. A message thread held
// for good (an open that never returns, a wait with no limit) must not keep a
// stopped program alive: after the grace period the stop takes its default
// action, as the third unread stop does at once.
void watchUnreadStops(int fd)
{
    int pendingSignal = 0;
    auto since = std::chrono::steady_clock::now();
    for (;;)
    {
        int timeout = -1;
        if (pendingSignal != 0)
        {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - since).count();
            timeout = (int) std::max<long long>(0, unreadStopGraceMs - waited);
            // Checked often: a stop read meanwhile clears the count.
            timeout = std::min(timeout, 100);
        }
        struct pollfd p { fd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0)
        {
            unsigned char bytes[16];
            const auto n = ::read(fd, bytes, sizeof(bytes));
            for (ssize_t i = 0; i < n; ++i)
            {
                if (bytes[i] == 0)
                    return;
                if (pendingSignal == 0)
                {
                    pendingSignal = bytes[i];
                    since = std::chrono::steady_clock::now();
                }
            }
        }
        if (pendingSignal == 0)
            continue;
        if (unread.load() == 0)
        {
            pendingSignal = 0;
            continue;
        }
        if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(unreadStopGraceMs))
        {
            takeDefaultAction(pendingSignal);
            pendingSignal = 0;
        }
    }
}

void onStop(int sig)
{
    const int savedErrno = errno;
    if (unread.fetch_add(1) + 1 >= unreadStopsBeforeDefault)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
        ::raise(sig);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = (unsigned char) sig;
    if (const int fd = writeFd.load(); fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1); // a full pipe already holds a stop
    }
    if (const int fd = watchWriteFd.load(); fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

int StopSignals::install()
{
    if (readFd.load() >= 0)
        return readFd.load();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    readFd.store(fds[0]);
    writeFd.store(fds[1]);
    unread.store(0);
    int watch[2];
    if (::pipe2(watch, O_CLOEXEC) == 0)
    {
        // Only the handler writes without waiting; the watchdog reads blocking.
        ::fcntl(watch[1], F_SETFL, ::fcntl(watch[1], F_GETFL) | O_NONBLOCK);
        watchReadFd.store(watch[0]);
        watchWriteFd.store(watch[1]);
        watchdog = std::thread(watchUnreadStops, watch[0]);
    }

    bool any = false;
    for (int i = 0; i < numStopSignals; ++i)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = onStop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(stopSignals[i], &action, &previousStopActions[i]) == 0)
            any = true;
    }
    if (! any)
    {
        uninstall();
        return -1;
    }
    return fds[0];
}

void StopSignals::uninstall()
{
    const int r = readFd.exchange(-1);
    if (r < 0)
        return;
    for (int i = 0; i < numStopSignals; ++i)
        ::sigaction(stopSignals[i], &previousStopActions[i], nullptr);
    const int w = writeFd.exchange(-1);
    ::close(w);
    ::close(r);
    if (const int ww = watchWriteFd.exchange(-1); ww >= 0)
    {
        const unsigned char end = 0;
        while (::write(ww, &end, 1) < 0 && errno == EINTR)
            ;
        if (watchdog.joinable())
            watchdog.join();
        ::close(ww);
        ::close(watchReadFd.exchange(-1));
    }
}

int StopSignals::takePending()
{
    const int fd = readFd.load();
    if (fd < 0)
        return 0;
    int last = 0;
    unsigned char bytes[64];
    for (;;)
    {
        const auto n = ::read(fd, bytes, sizeof(bytes));
        if (n > 0)
        {
            last = bytes[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (last != 0)
        unread.store(0);
    return last;
}

const char* StopSignals::name(int signal)
{
    switch (signal)
    {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "outro sinal";
    }
}
} // namespace tavrelplatform
