/*
 * Writes small files whole and reads them back within a size limit. Text goes through the byte
 * functions in both directions. A write syncs and closes the sibling before the rename, because a
 * rename that reached the disk ahead of the bytes could leave the target empty or cut short after
 * a power loss. No state is kept between calls and no lock is taken.
 */
#include "library/services/StateFiles.h"

#include "platform/AppSettings.h"
#include "platform/OutsideText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavrelDAWServices::statefiles
{
namespace
{
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked: with 10 bytes to go and a return of 4, the loop
        // goes on at byte 4 with 6 left.
        const auto n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

bool flushFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
} // namespace

juce::File servicesFolder()
{
    return getAppDataFolder().getChildFile("Services");
}

bool replaceFileDurably(const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        return false;
    // A unique sibling: two processes replacing the same file never share one.
    const auto temporary = juce::TemporaryFile(target).getFile();
    // The TemporaryFile object is already gone here and only its name is kept, so the open below
    // creates the file itself, and O_EXCL makes it fail if the name is taken.
    const auto tempPath = temporary.getFullPathName();
    const int fd = ::open(tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // close runs even when ok is already false, so that the descriptor is not leaked, and a failed
    // close counts as a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (!ok)
    {
        ::unlink(tempPath.toRawUTF8());
        return false;
    }
    // The rename is done; a folder that cannot be flushed does not undo it.
    flushFolder(folder);
    return true;
}

bool replaceTextDurably(const juce::File& target, const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return replaceFileDurably(target, utf8, text.getNumBytesAsUTF8());
}

bool readSmallFile(const juce::File& file, juce::int64 cap, juce::MemoryBlock& out)
{
    out.reset();
    // A FIFO must not block the open; the type is checked below.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct ::stat st
    {};
    // The checks use the open descriptor, not the path, so type and size belong to the very file
    // that is read below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= cap;
    if (ok)
    {
        out.setSize((size_t) st.st_size);
        size_t done = 0;
        while (ok && done < out.getSize())
        {
            const auto n = ::read(fd, static_cast<char*>(out.getData()) + done, out.getSize() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 before the measured size means that the file shrank, which fails the
            // read.
            ok = n > 0;
            if (ok)
                done += (size_t) n;
        }
        // Grown while being read: not the file that was measured.
        char extra;
        ok = ok && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    if (!ok)
        out.reset();
    return ok;
}
juce::String readSmallText(const juce::File& file, juce::int64 cap)
{
    juce::MemoryBlock bytes;
    if (!readSmallFile(file, cap, bytes))
        return {};
    return tavrel::text::fromOutsideBytes(bytes.getData(), bytes.getSize(), bytes.getSize()).value_or(juce::String());
}
} // namespace TavrelDAWServices::statefiles
