#include "midi/persist/DurableFileIo.h"
#include "platform/OutsideBytesFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex hookMutex;
DurableWriteFaults::Hook hook;
std::atomic<bool> dead { false };

// Closes a descriptor once; the result of close() counts (a failed close can
// mean data that never reached the file).
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

bool sameIdentity(const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool isRegularFileNoFollow(const juce::File& file)
{
    struct stat s
    {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) == 0 && S_ISREG(s.st_mode);
}

// Opens the path with the given flags and flushes it to the device; both the
// flush and the close must succeed.
bool syncPath(const juce::File& path, int openFlags)
{
    Descriptor d;
    d.fd = ::open(path.getFullPathName().toRawUTF8(), openFlags | O_CLOEXEC);
    if (d.fd < 0)
        return false;
    const bool synced = ::fsync(d.fd) == 0;
    return d.close() && synced;
}

// Flushes the folder so that a rename inside it is itself durable (the
// counterpart of a write-through move).
bool flushFolder(const juce::File& folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

// The temporary file of one write: a free name beside the target made the way
// juce::TemporaryFile makes it (target name + "_temp" + hex digits, extension
// kept). It is removed when the write is over, unless a test's fault hook
// stopped the "process" (a crash leaves its temporary file behind).
class TemporarySibling
{
public:
    explicit TemporarySibling(const juce::File& target) : file(juce::TemporaryFile(target).getFile()) {}
    ~TemporarySibling()
    {
        if (DurableWriteFaults::processDead())
            return;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (file.deleteFile())
                return;
            juce::Thread::sleep(50);
        }
    }
    const juce::File file;
};

bool ensureParentFolder(const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    return parent.isDirectory() || parent.createDirectory().wasOk();
}

// Steps after the temporary file holds its bytes: flush it, rename it over the
// target, flush the folder.
bool commitTemporary(const juce::File& temp, const juce::File& target)
{
    if (!DurableWriteFaults::reach(DurableWriteFaults::Step::temporaryWritten, target))
        return false;
    if (!flushFileToDisk(temp))
        return false;
    if (!DurableWriteFaults::reach(DurableWriteFaults::Step::temporaryFlushed, target))
        return false;
    if (::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    if (!DurableWriteFaults::reach(DurableWriteFaults::Step::targetReplaced, target))
        return false;
    if (!flushFolder(target.getParentDirectory()))
        return false;
    return DurableWriteFaults::reach(DurableWriteFaults::Step::folderFlushed, target);
}
} // namespace

bool readFileExactly(const juce::File& file, juce::MemoryBlock& out, juce::int64 limit)
{
    out.reset();
    if (limit < 0 || DurableWriteFaults::processDead())
        return false;
    Descriptor d;
    // No link is followed; a FIFO must not block the open.
    d.fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0)
        return false;
    ::posix_fadvise(d.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat before
    {};
    if (::fstat(d.fd, &before) != 0 || !S_ISREG(before.st_mode) || (juce::int64) before.st_size > limit)
        return false;

    const auto size = (size_t) before.st_size;
    juce::MemoryBlock bytes(size, false);
    size_t got = 0;
    while (got < size)
    {
        const auto n = ::read(d.fd, static_cast<char*>(bytes.getData()) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    // The file did not grow meanwhile.
    char extra = 0;
    ssize_t n = 0;
    do
        n = ::read(d.fd, &extra, 1);
    while (n < 0 && errno == EINTR);
    if (n != 0)
        return false;

    struct stat after
    {};
    if (::fstat(d.fd, &after) != 0 || !sameIdentity(before, after))
        return false;
    if (!d.close())
        return false;
    out.swapWith(bytes);
    return true;
}

bool readFileStable(const juce::File& file, juce::MemoryBlock& out, juce::int64 limit)
{
    if (!isRegularFileNoFollow(file))
        return false;
    juce::MemoryBlock first, second;
    if (!readFileExactly(file, first, limit) || !readFileExactly(file, second, limit) || first != second)
        return false;
    out.swapWith(first);
    return true;
}

MapFileState classifyMapFile(const juce::File& file, juce::MemoryBlock& out)
{
    out.reset();
    struct stat s
    {};
    if (::lstat(file.getFullPathName().toRawUTF8(), &s) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? MapFileState::absent : MapFileState::unreadable;
    if (S_ISDIR(s.st_mode) || S_ISLNK(s.st_mode))
        return MapFileState::unreadable;
    juce::MemoryBlock first, second;
    if (!readFileExactly(file, first, kMapFileByteLimit) || !readFileExactly(file, second, kMapFileByteLimit)
        || first != second)
        return MapFileState::unreadable;
    out.swapWith(first);
    return MapFileState::readable;
}

bool flushFileToDisk(const juce::File& file)
{
    return !DurableWriteFaults::processDead() && syncPath(file, O_RDWR | O_NOFOLLOW);
}

bool writeFileDurably(const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (DurableWriteFaults::processDead() || !ensureParentFolder(target))
        return false;
    TemporarySibling temp(target);
    {
        juce::FileOutputStream out(temp.file, 16384);
        if (!out.openedOk())
            return false;
        if (bytes.getSize() > 0 && !out.write(bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return commitTemporary(temp.file, target);
}

bool writeTextDurably(const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return writeFileDurably(target, juce::MemoryBlock(utf8, text.getNumBytesAsUTF8()));
}

bool copyFileDurably(const juce::File& source, const juce::File& target)
{
    if (DurableWriteFaults::processDead() || !isRegularFileNoFollow(source) || !ensureParentFolder(target))
        return false;
    TemporarySibling temp(target);
    {
        tavrel::outside::RegularFileInput in(source);
        juce::FileOutputStream out(temp.file, 16384);
        if (!in.openedOk() || !out.openedOk())
            return false;
        const auto expected = in.getTotalLength();
        if (out.writeFromInputStream(in, -1) != expected)
            return false;
        out.flush();
        if (out.getStatus().failed() || in.getStatus().failed())
            return false;
    }
    return commitTemporary(temp.file, target);
}

void DurableWriteFaults::setHook(Hook h)
{
    std::lock_guard<std::mutex> g(hookMutex);
    hook = std::move(h);
}

void DurableWriteFaults::reset()
{
    std::lock_guard<std::mutex> g(hookMutex);
    hook = nullptr;
    dead = false;
}

bool DurableWriteFaults::processDead()
{
    return dead.load();
}

bool DurableWriteFaults::reach(Step step, const juce::File& target)
{
    Hook h;
    {
        std::lock_guard<std::mutex> g(hookMutex);
        h = hook;
    }
    if (h && !h(step, target))
        dead = true;
    return !dead.load();
}
