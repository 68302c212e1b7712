#include "platform/RegularFileOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::outside
{
// Opens without waiting (O_NONBLOCK keeps the open of a FIFO with no writer
// from blocking), checks the type on the descriptor, so nothing can be
// swapped in between, and only then lets reads block as they do on a file.
int openRegularDescriptor(const char* path)
{
    if (path == nullptr || *path == 0)
        return -1;
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace tavrel::outside
