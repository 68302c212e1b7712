#include "midi/detail/PairFileIo.h"

#include "midi/persist/MapFileValidation.h"
#include "midi/persist/StrictXml.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairio
{
bool nothingAt(const juce::File& file)
{
    struct stat s {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isRegularFile(const juce::File& file)
{
    struct stat s {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) == 0 && S_ISREG(s.st_mode);
}

bool flushFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

bool instructionAfterProlog(const char* p, size_t n)
{
    size_t i = 0;
    while (i < n && p[i] != '<')
        ++i;
    // The prolog: declarations and comments before the first element.
    while (i + 1 < n && p[i] == '<' && (p[i + 1] == '?' || p[i + 1] == '!'))
    {
        const char* end = p[i + 1] == '?' ? "?>" : "-->";
        const auto len = std::strlen(end);
        size_t k = i + 2;
        while (k + len <= n && std::memcmp(p + k, end, len) != 0)
            ++k;
        if (k + len > n)
            return false; // unclosed: the markup scan refuses it
        i = k + len;
        while (i < n && p[i] != '<')
            ++i;
    }
    for (; i + 1 < n; ++i)
        if (p[i] == '<' && p[i + 1] == '?')
            return true;
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlBytesStrict(const juce::MemoryBlock& bytes, const XmlReadLimits& limits)
{
    if (instructionAfterProlog(static_cast<const char*>(bytes.getData()), bytes.getSize()))
        return nullptr;
    return ::parseXmlBytesStrict(bytes, limits);
}

std::unique_ptr<juce::XmlElement> parseXmlFileStrict(const juce::File& file, const XmlReadLimits& limits)
{
    juce::MemoryBlock bytes;
    if (! readFileExactly(file, bytes, limits.maxBytes))
        return nullptr;
    return pairio::parseXmlBytesStrict(bytes, limits);
}

bool isStrictInt(const juce::String& text, int& value)
{
    if (! isStrictIntText(text))
        return false;
    value = text.getIntValue();
    return true;
}

bool hasStrictIntAttribute(const juce::XmlElement& element, const char* name)
{
    return ::hasStrictIntAttribute(element, name);
}

juce::String sha256Hex(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString().toLowerCase();
}
} // namespace pairio
