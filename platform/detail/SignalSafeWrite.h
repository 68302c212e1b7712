#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unistd.h>

// Writing from a signal handler: write() only, through interruptions, with
// numbers turned into text by hand (no library call that may allocate or lock).
// Thread: any, async-signal-safe.
namespace tavrelplatform::signalsafe
{
inline void writeAll(int fd, const char* text, std::size_t length) noexcept
{
    while (length > 0)
    {
        const auto written = ::write(fd, text, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= (std::size_t) written;
    }
}

inline void writeText(int fd, const char* text) noexcept
{
    writeAll(fd, text, std::strlen(text));
}

// The decimal text of a small non-negative number (a negative one as 0).
inline void writeNumber(int fd, int value) noexcept
{
    char digits[16];
    int n = 0;
    if (value < 0)
        value = 0;
    do
    {
        digits[n++] = (char) ('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 15);
    char out[16];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    writeAll(fd, out, (std::size_t) n);
}
} // namespace tavrelplatform::signalsafe
