/*
 * Stateless helpers for paths, integer text and hashes; failures come back as false.
 */
#include "midi/detail/PairFileIo.h"

#include "midi/persist/MapFileValidation.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairio
{
bool nothingAt(const juce::File& file)
{
    struct stat s
    {};
    // Another errno, such as EACCES, gives false: a path that cannot be examined is not reported
    // as empty.
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isRegularFile(const juce::File& file)
{
    struct stat s
    {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) == 0 && S_ISREG(s.st_mode);
}

bool flushFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // close runs even after a failed fsync, so the descriptor does not leak.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

bool isStrictInt(const juce::String& text, int& value)
{
    // On false, value keeps what it held before.
    if (!isStrictIntText(text))
        return false;
    value = text.getIntValue();
    return true;
}

bool hasStrictIntAttribute(const juce::XmlElement& element, const char* name)
{
    // The leading :: picks the global function; without it this would call itself endlessly.
    return ::hasStrictIntAttribute(element, name);
}

juce::String sha256Hex(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString().toLowerCase();
}
} // namespace pairio
