#include "platform/FolderClaim.h"

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// True when the lock was taken with no other holder. The descriptor stays open
// for the process's life whenever a lock was taken (that is the claim).
bool takeClaim(const juce::File& lockFile)
{
    const int fd =
        ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        // Alone: from here on a shared claim, so other writers may join.
        ::flock(fd, LOCK_SH);
        return true;
    }
    // Another claim stands; an exclusive one is a starting process that
    // lets go within moments.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return false;
        ::usleep(50000);
    }
    ::close(fd);
    return false;
}
} // namespace

namespace tavrel::claims
{
bool claimForLife(const juce::File& lockFile)
{
    static std::mutex lock;
    static std::map<juce::String, bool> claims;
    std::lock_guard<std::mutex> hold(lock);
    const auto key = lockFile.getFullPathName();
    if (const auto found = claims.find(key); found != claims.end())
        return found->second;
    const bool alone = takeClaim(lockFile);
    claims[key] = alone;
    return alone;
}
} // namespace tavrel::claims
