#include "platform/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

std::atomic<int> readFd { -1 };
std::atomic<int> writeFd { -1 };
std::atomic<int> unread { 0 };
struct sigaction previousStopActions[numStopSignals];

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
    const int fd = writeFd.load();
    if (fd >= 0)
    {
        const unsigned char byte = (unsigned char) sig;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1); // a full pipe already holds a stop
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
