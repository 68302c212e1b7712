#include "platform/ProcessClock.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// How long ago the kernel started this process, in milliseconds, from its
// start time in /proc/self/stat (clock ticks after boot, field 22) and the
// clock that counts from boot; -1 when it cannot be read. The file's process
// name may hold any bytes, so the fields are read after its last ')'.
double msSinceExec()
{
    char text[1024] {};
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1.0;
    const auto got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return -1.0;
    text[got] = 0;
    const char* afterName = std::strrchr(text, ')');
    if (afterName == nullptr)
        return -1.0;
    // Fields 3 to 21 are skipped; field 22 is the start time.
    unsigned long long ticks = 0;
    if (std::sscanf(afterName + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks)
        != 1)
        return -1.0;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec sinceBoot {};
    if (perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0)
        return -1.0;
    const double nowMs = (double) sinceBoot.tv_sec * 1000.0 + (double) sinceBoot.tv_nsec / 1.0e6;
    const double startMs = (double) ticks * 1000.0 / (double) perSecond;
    return nowMs >= startMs ? nowMs - startMs : -1.0;
}

// Taken while the program initialises its statics, before main runs: the
// kernel's start of the process when it can be read (loading the program's
// libraries counts too), else this moment.
const double startedAt = [] {
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double ago = msSinceExec();
    return ago >= 0.0 && ago < 60000.0 ? now - ago : now;
}();
} // namespace

namespace tavrelplatform
{
double processStartMs()
{
    return startedAt;
}
} // namespace tavrelplatform
