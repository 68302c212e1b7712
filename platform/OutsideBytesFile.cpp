/*
 * Reads and copies files through descriptors that come from openRegularDescriptor.
 * RegularFileInput owns one descriptor and tracks its offset in position; openRegularFile wraps it
 * and turns a refused open into null, which RegularFileSource passes on. isRegularFile asks by
 * path instead and opens nothing.
 */
#include "platform/OutsideBytesFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::outside
{
namespace
{
std::atomic<ReadHook> readHook { nullptr };
} // namespace

void setReadHookForTests(ReadHook hook) noexcept
{
    readHook.store(hook);
}

int openRegularDescriptor(const juce::File& file)
{
    return openRegularDescriptor(file.getFullPathName().toRawUTF8());
}

RegularFileInput::RegularFileInput(const juce::File& f) : file(f), fd(openRegularDescriptor(f)) {}

RegularFileInput::~RegularFileInput()
{
    if (fd >= 0)
        ::close(fd);
}

juce::Result RegularFileInput::getStatus() const
{
    if (fd < 0)
        return juce::Result::fail("not a readable regular file");
    return readFailed ? juce::Result::fail("read failed") : juce::Result::ok();
}

// Asked of the descriptor on each call, so a file that grows or shrinks while open changes the
// answer, and isExhausted with it.
juce::int64 RegularFileInput::getTotalLength()
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return 0;
    return (juce::int64) info.st_size;
}

bool RegularFileInput::isExhausted()
{
    return position >= getTotalLength();
}

int RegularFileInput::read(void* destination, int maxBytes)
{
    if (fd < 0 || maxBytes <= 0)
        return 0;
    if (auto hook = readHook.load(); hook != nullptr)
        hook(file);
    auto* out = static_cast<char*>(destination);
    int total = 0;
    // Short reads are joined until the request is filled, the file ends or a read fails. If 100
    // bytes are asked for and 60 remain, the result is 60. Bytes read before a failure still
    // count; the failure shows only in getStatus, where it stays.
    while (total < maxBytes)
    {
        const auto got = ::read(fd, out + total, (size_t) (maxBytes - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            readFailed = true;
        if (got <= 0)
            break;
        total += (int) got;
    }
    position += total;
    return total;
}

juce::int64 RegularFileInput::getPosition()
{
    return position;
}

bool RegularFileInput::setPosition(juce::int64 newPosition)
{
    if (fd < 0 || newPosition < 0)
        return false;
    if (newPosition == position)
        return true;
    // Seeking past the end succeeds: isExhausted is then true and read returns 0.
    if (::lseek(fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return false;
    position = newPosition;
    return true;
}

std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file)
{
    auto in = std::make_unique<RegularFileInput>(file);
    if (!in->openedOk())
        return nullptr;
    return in;
}

juce::InputStream* RegularFileSource::createInputStream()
{
    return openRegularFile(file).release();
}

juce::InputStream* RegularFileSource::createInputStreamFor(const juce::String&)
{
    // A thumbnail's file stands alone: nothing beside it is read.
    return nullptr;
}

bool copyRegularFile(const juce::File& from, const juce::File& to)
{
    if (from == to)
        return isRegularFile(from);
    RegularFileInput in(from);
    // The source is opened before the target is deleted, so a refused source leaves the existing
    // target untouched.
    if (!in.openedOk() || !to.deleteFile())
        return false;
    const auto size = in.getTotalLength();
    {
        juce::FileOutputStream out(to);
        if (out.failedToOpen())
            return false;
        // A source that changed length during the copy gives a different count and fails.
        if (out.writeFromInputStream(in, -1) == size)
        {
            out.flush();
            if (out.getStatus().wasOk())
                return true;
        }
    }
    // The inner scope has closed the output by now, so the partial copy can be deleted.
    to.deleteFile();
    return false;
}

bool isRegularFile(const juce::File& file)
{
    struct stat info;
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace tavrel::outside
